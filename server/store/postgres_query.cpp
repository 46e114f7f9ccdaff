#include "store/postgres_query.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace qserver {

namespace {

std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (auto p : pieces) out.append(p.data(), p.size());
    return out;
}

// Path segments hold only letters, digits, "_" and "-" (Path::parse), so they go into SQL as literals.
// -> with a text key on an array gives NULL, as SQLite's '$.a.0' does.
std::string chain(const Path& path, bool lastAsText) {
    std::string sql = "doc";
    for (size_t i = 0; i < path.segments.size(); ++i) {
        bool last = i + 1 == path.segments.size();
        sql += last && lastAsText ? "->>'" : "->'";
        sql += path.segments[i];
        sql += "'";
    }
    return sql;
}

std::string typeOf(const Path& path) {
    return cat({"jsonb_typeof(", pgJsonExpr(path), ")"});
}

// The member as a number when it is one, else NULL; the CASE keeps the cast from seeing a text.
std::string numberOf(const Path& path) {
    return cat({"(CASE WHEN ", typeOf(path), " = 'number' THEN (", pgJsonExpr(path), ")::numeric END)"});
}

std::string textOf(const Path& path) {
    return cat({"(CASE WHEN ", typeOf(path), " = 'string' THEN ", pgTextExpr(path), " END)"});
}

std::string numberText(const Scalar& v) {
    if (v.type == Scalar::Type::Int) return std::to_string(v.integer);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
    return buffer;
}

std::string valueParam(const Scalar& v, PgCompiledSql* out) {
    if (v.isNumber()) return cat({out->param(numberText(v)), "::numeric"});
    return cat({out->param(v.text), "::text"});
}

// Conditions may be NULL where SQL does not know (a missing member): inside AND and OR that acts as
// false, and $ne and $nin wrap theirs in COALESCE so that NOT of it is exact.
std::string equality(const Condition& c, PgCompiledSql* out) {
    const Scalar& v = c.value;
    if (c.path.isId()) {
        if (v.type != Scalar::Type::Text) return "FALSE";
        return cat({"(id = ", out->param(v.text), "::text)"});
    }
    std::string j = pgJsonExpr(c.path);
    switch (v.type) {
        case Scalar::Type::Null:
            return cat({"(", j, " IS NULL OR ", typeOf(c.path), " = 'null')"});
        case Scalar::Type::Bool:
            return cat({"(", j, " = '", v.boolean ? "true" : "false", "'::jsonb)"});
        case Scalar::Type::Text:
            // Written so that the text expression index serves it.
            return cat({"(", pgTextExpr(c.path), " = ", valueParam(v, out), " AND ", typeOf(c.path),
                        " = 'string')"});
        default:
            break;
    }
    return cat({"(", numberOf(c.path), " = ", valueParam(v, out), ")"});
}

std::string membership(const Condition& c, PgCompiledSql* out) {
    std::vector<std::string> numbers, texts;
    for (const auto& v : c.values) {
        if (v.type == Scalar::Type::Text)
            texts.push_back(cat({out->param(v.text), "::text"}));
        else if (v.isNumber() && !c.path.isId())
            numbers.push_back(cat({out->param(numberText(v)), "::numeric"}));
    }
    if (numbers.empty() && texts.empty()) return "FALSE";
    auto list = [](const std::vector<std::string>& items) {
        std::string sql;
        for (size_t i = 0; i < items.size(); ++i) sql += (i == 0 ? "" : ",") + items[i];
        return sql;
    };
    if (c.path.isId()) return cat({"(id IN (", list(texts), "))"});
    std::string sql = "(";
    if (!numbers.empty()) sql += cat({numberOf(c.path), " IN (", list(numbers), ")"});
    if (!numbers.empty() && !texts.empty()) sql += " OR ";
    if (!texts.empty()) sql += cat({textOf(c.path), " IN (", list(texts), ")"});
    return sql + ")";
}

std::string ordering(const Condition& c, PgCompiledSql* out) {
    const char* op = sqlComparison(c.op);
    const Scalar& v = c.value;
    if (c.path.isId()) {
        if (v.type != Scalar::Type::Text) return "FALSE";
        return cat({"(id COLLATE \"C\" ", op, " ", out->param(v.text), "::text)"});
    }
    if (v.isNumber()) return cat({"(", numberOf(c.path), " ", op, " ", valueParam(v, out), ")"});
    if (v.type != Scalar::Type::Text) return "FALSE";  // SQLite's typed guard matches nothing else either
    return cat({"(", textOf(c.path), " COLLATE \"C\" ", op, " ", valueParam(v, out), ")"});
}

std::string leaf(const Condition& c, PgCompiledSql* out) {
    switch (c.op) {
        case QueryOp::Eq:
            return equality(c, out);
        case QueryOp::Ne:
            return cat({"NOT COALESCE(", equality(c, out), ", FALSE)"});
        case QueryOp::In:
            return membership(c, out);
        case QueryOp::Nin:
            return cat({"NOT COALESCE(", membership(c, out), ", FALSE)"});
        case QueryOp::Gt:
        case QueryOp::Gte:
        case QueryOp::Lt:
        case QueryOp::Lte:
            return ordering(c, out);
        case QueryOp::Exists:
            if (c.path.isId()) return c.exists ? "TRUE" : "FALSE";
            return cat({"(", pgJsonExpr(c.path), c.exists ? " IS NOT NULL)" : " IS NULL)"});
        case QueryOp::Regex: {
            std::string subject = c.path.isId() ? std::string("id") : textOf(c.path);
            // As on SQLite: only texts of a bounded length are looked at (CASE keeps the order).
            return cat({"(CASE WHEN octet_length(", subject, ") <= ", std::to_string(kMaxRegexSubjectBytes),
                        " THEN ", subject, " ~ ", out->param(pgRegexPattern(c.pattern)),
                        "::text ELSE FALSE END)"});
        }
    }
    return "FALSE";
}

std::string compileNode(const QueryNode& node, PgCompiledSql* out) {
    if (node.kind == QueryNode::Kind::Leaf) return leaf(node.condition, out);
    if (node.children.empty()) return node.kind == QueryNode::Kind::And ? "TRUE" : "FALSE";
    const char* joiner = node.kind == QueryNode::Kind::And ? " AND " : " OR ";
    std::string sql = "(";
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) sql += joiner;
        sql += compileNode(node.children[i], out);
    }
    return sql + ")";
}

bool comparesNumber(const Condition& c, const Path& path) {
    if (c.path.isId() || c.path.segments != path.segments) return false;
    switch (c.op) {
        case QueryOp::Eq:
        case QueryOp::Gt:
        case QueryOp::Gte:
        case QueryOp::Lt:
        case QueryOp::Lte:
            return c.value.isNumber();
        case QueryOp::In:
            return !c.values.empty() && std::all_of(c.values.begin(), c.values.end(),
                                                    [](const Scalar& v) { return v.isNumber(); });
        default:
            return false;
    }
}

// True when every document the query matches holds a number at `path`: one of the conditions the
// query's top joins with AND (at any depth of AND) compares it with numbers only.
bool onlyNumbersAt(const QueryNode* query, const Path& path) {
    if (query == nullptr) return false;
    if (query->kind == QueryNode::Kind::Leaf) return comparesNumber(query->condition, path);
    if (query->kind != QueryNode::Kind::And) return false;
    return std::any_of(query->children.begin(), query->children.end(),
                       [&](const QueryNode& child) { return onlyNumbersAt(&child, path); });
}

}  // namespace

std::string PgCompiledSql::param(std::string value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
}

std::string pgJsonExpr(const Path& path) {
    return chain(path, false);
}
std::string pgTextExpr(const Path& path) {
    return chain(path, true);
}

std::string pgNumberExpr(const Path& path) {
    return numberOf(path);
}

std::vector<std::string> pgSortExprs(const Path& path) {
    std::string t = typeOf(path);
    // As SQLite orders json_extract(): NULL (missing or null) first, then numbers with booleans as 0
    // and 1, then texts with objects and arrays as their JSON text.
    return {
        cat({"(CASE ", t,
             " WHEN 'number' THEN 1 WHEN 'boolean' THEN 1 WHEN 'string' THEN 2 WHEN 'object' THEN 2 "
             "WHEN 'array' THEN 2 ELSE 0 END)"}),
        cat({"(CASE ", t, " WHEN 'number' THEN (", pgJsonExpr(path),
             ")::numeric WHEN 'boolean' THEN (CASE WHEN ", pgJsonExpr(path),
             " = 'true'::jsonb THEN 1 ELSE 0 END) END)"}),
        cat({"(CASE ", t, " WHEN 'string' THEN ", pgTextExpr(path), " WHEN 'object' THEN (", pgJsonExpr(path),
             ")::text WHEN 'array' THEN (", pgJsonExpr(path), ")::text END) COLLATE \"C\""}),
    };
}

std::string pgRegexPattern(const std::string& re2Pattern) {
    bool i = false, m = false, s = false;
    std::string rest = re2Pattern;
    if (rest.size() >= 3 && rest.compare(0, 2, "(?") == 0) {
        size_t close = rest.find(')');
        std::string flags = close == std::string::npos ? "" : rest.substr(2, close - 2);
        bool onlyFlags = !flags.empty() && flags.find_first_not_of("ims") == std::string::npos;
        if (onlyFlags) {
            i = flags.find('i') != std::string::npos;
            m = flags.find('m') != std::string::npos;
            s = flags.find('s') != std::string::npos;
            rest = rest.substr(close + 1);
        }
    }
    // RE2's defaults are "." not matching a line feed and ^ $ at the ends of the text: PostgreSQL's
    // "p"; m alone is its "n", s alone its "s", both its "w".
    std::string flags = m ? (s ? "w" : "n") : (s ? "s" : "p");
    if (i) flags += "i";
    return "(?" + flags + ")" + rest;
}

void pgCompileWhere(const QueryNode& node, PgCompiledSql* out) {
    out->sql += compileNode(node, out);
}

std::string pgCompileOrderBy(const std::vector<SortKey>& sort, const QueryNode* query) {
    std::string sql;
    for (const auto& key : sort) {
        const char* dir = key.ascending ? " ASC, " : " DESC, ";
        if (key.path.isId()) {
            sql += cat({"id COLLATE \"C\"", dir});
            continue;
        }
        if (onlyNumbersAt(query, key.path)) {
            sql += cat({numberOf(key.path), dir});
            continue;
        }
        for (const auto& e : pgSortExprs(key.path)) sql += e + dir;
    }
    return sql + "seq ASC";
}

}  // namespace qserver
