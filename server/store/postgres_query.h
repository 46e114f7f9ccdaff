// Compiles a query tree and sort keys into PostgreSQL SQL over the documents table, with the same
// meaning as the SQLite compiler: numbers never equal or order against texts, true is not 1, $ne and
// $nin match missing members, missing members sort first, then numbers, then texts (byte order).
// Member paths are written as chains of -> from their checked segments (so they match the expression
// indexes); every value is a numbered parameter passed as text and cast in the SQL.
#pragma once

#include <string>
#include <vector>

#include "query/query.h"

namespace qserver {

struct PgCompiledSql {
    std::string sql;
    std::vector<std::string> params;  // $1, $2, … in order

    // Adds a parameter and answers its placeholder ("$3").
    std::string param(std::string value);
};

// The member as jsonb (doc->'a'->'b') and as text (doc->'a'->>'b').
std::string pgJsonExpr(const Path& path);
std::string pgTextExpr(const Path& path);
// The member as a number when it is one, else NULL: what a comparison with a number compares.
std::string pgNumberExpr(const Path& path);
// The three sort expressions of a member: its type rank, its number, its text.
std::vector<std::string> pgSortExprs(const Path& path);
// The regular expression to give PostgreSQL for an RE2 pattern whose options lead it as "(?ims)".
std::string pgRegexPattern(const std::string& re2Pattern);

// A WHERE fragment for the tree; an empty And compiles to "TRUE".
void pgCompileWhere(const QueryNode& node, PgCompiledSql* out);
// An ORDER BY list ending with the insertion order. A key on a member that `query` (when given) only
// matches as a number orders by that number alone (pgNumberExpr), the same order for such documents,
// which an index on the number with seq serves together with the query's comparison.
std::string pgCompileOrderBy(const std::vector<SortKey>& sort, const QueryNode* query = nullptr);

}  // namespace qserver
