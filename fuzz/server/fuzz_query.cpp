// Fuzzes the query part of a search: the pair splitter, the relaxed JSON reader, the query and sort
// readers, and the SQL compiler behind them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/query_params.h"
#include "query/query.h"
#include "query/relaxed_json.h"
#include "store/sqlite_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    qserver::QueryNode query;
    std::string error;
    if (qserver::parseQuery(text, &query, &error)) {
        qserver::CompiledSql sql;
        qserver::compileWhere(query, &sql);
    }
    std::vector<qserver::SortKey> sort;
    if (qserver::parseSort(text, &sort, &error)) (void)qserver::compileOrderBy(sort);
    (void)qserver::parseQueryParams(text, {"query", "limit", "sort", "skip"});
    return 0;
}
