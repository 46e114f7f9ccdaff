// Compiles a query tree and sort keys into SQLite SQL over the documents table: member paths become
// json_extract() expressions written from their checked segments (so they match the expression
// indexes), every value a bound parameter.
#pragma once

#include <string>
#include <vector>

#include "query/query.h"

namespace qserver {

struct CompiledSql {
    std::string sql;
    std::vector<Scalar> binds;  // in the order of the "?" in sql
};

// The path as the text of a JSON path ('$.red.uid'); segments are checked by Path::parse.
std::string sqliteJsonPath(const Path& path);
// A WHERE fragment for the tree; an empty And compiles to "1". With `branchScope` (a condition such as
// "collection = 'Avatars'") an Or at the top repeats it in each of its branches: SQLite then looks each
// branch up in a partial index of its own (a multi-index OR) rather than reading the whole collection.
void compileWhere(const QueryNode& node, CompiledSql* out, const std::string& branchScope = "");
// An ORDER BY list ending with the insertion order, so equal keys keep a stable order.
std::string compileOrderBy(const std::vector<SortKey>& sort);

}  // namespace qserver
