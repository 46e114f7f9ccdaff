/*
 * Turns the query part of a search or count request into a FindRequest, and joins the stored JSON
 * texts found into one array for the answer.
 */
#include <charconv>

#include "http/query_params.h"
#include "service/context.h"

namespace qserver {

namespace {

// Accepts a whole decimal number from 0 up and lowers it to max: with max 100, "250" gives 100.
// "12x", "-1", an empty text and a number beyond int64 are refused, leaving *out untouched.
bool parseCount(const std::string& text, int64_t max, int64_t* out) {
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || ptr != text.data() + text.size() || n < 0) return false;
    *out = std::min(n, max);
    return true;
}

}  // namespace

// On false, reply holds a 400 and out may be partly filled. A parameter that isn't given leaves
// its field of out as it was.
bool parseFindRequestOrReply(const Request& request, FindRequest* out, Response* reply) {
    auto params = parseQueryParams(request.query, {"query", "limit", "sort", "skip"});
    if (!params) {
        *reply = errorResponse(400, "malformed query part");
        return false;
    }
    std::string error;
    for (const auto& [name, value] : *params) {
        bool ok = true;
        if (name == "query")
            ok = parseQuery(value, &out->query, &error);
        else if (name == "sort")
            ok = parseSort(value, &out->sort, &error);
        else if (name == "limit")
            ok = parseCount(value, kMaxFindResults, &out->limit) || (error = "bad limit", false);
        else if (name == "skip")
            ok = parseCount(value, kMaxSkip, &out->skip) || (error = "bad skip", false);
        if (!ok) {
            *reply = errorResponse(400, error);
            return false;
        }
    }
    return true;
}

std::string joinJsonArray(const std::vector<std::string>& items) {
    // Two brackets and a comma per item, so the string is allocated once.
    size_t size = 2;
    for (const auto& s : items) size += s.size() + 1;
    std::string out;
    out.reserve(size);
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        // Items are copied unescaped, so each must already be valid JSON.
        out += items[i];
    }
    out += ']';
    return out;
}

}  // namespace qserver
