/*
 * Turns a query tree into WHERE text by recursion: the entry point decides how a top Or is
 * written, inner nodes join their children in parentheses, and a leaf becomes a test on the id
 * column or on a JSON member. Text and binds grow together from left to right, because each "?"
 * takes its value by position. Member tests look at json_type() as well as json_extract(), since
 * an extracted value no longer tells its JSON type.
 */
#include "store/sqlite_query.h"

#include <initializer_list>
#include <string_view>

namespace qserver {

namespace {

// Joins pieces by appending (GCC 12 warns falsely on some chains of operator+ at -O3).
std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (auto p : pieces) out.append(p.data(), p.size());
    return out;
}

// SQLite uses an expression index only for a query that writes the same expression, so a change
// here needs the same change in the index definitions.
std::string extractExpr(const Path& path) {
    return cat({"json_extract(doc,'", sqliteJsonPath(path), "')"});
}
std::string typeExpr(const Path& path) {
    return cat({"json_type(doc,'", sqliteJsonPath(path), "')"});
}

// The json_type() names a bound value must have for a comparison to hold: numbers never equal or order
// against texts, and true is not the number 1.
const char* typeGuard(const Scalar& v) {
    return v.isNumber() ? "IN ('integer','real')" : "= 'text'";
}

void appendPlaceholders(size_t count, std::string* sql) {
    for (size_t i = 0; i < count; ++i) *sql += i == 0 ? "?" : ",?";
}

// Equality that is never NULL, so NOT() of it is exact (missing members are "not equal").
std::string equality(const Condition& c, CompiledSql* out) {
    const Scalar& v = c.value;
    if (c.path.isId()) {
        if (v.type != Scalar::Type::Text) return "0";
        out->binds.push_back(v);
        return "id = ?";
    }
    std::string t = typeExpr(c.path);
    switch (v.type) {
        // json_type() gives SQL NULL for a missing member and 'null' for a JSON null; both count
        // as equal to null.
        case Scalar::Type::Null:
            return cat({"(", t, " IS NULL OR ", t, " = 'null')"});
        case Scalar::Type::Bool:
            // json_extract() would give 1 or 0 here, so the type name alone decides and nothing is
            // bound. IS yields false rather than NULL when the member is missing.
            return cat({"(", t, " IS '", v.boolean ? "true" : "false", "')"});
        default:
            break;
    }
    out->binds.push_back(v);
    return cat({"(", extractExpr(c.path), " = ? AND ", t, " ", typeGuard(v), ")"});
}

std::string membership(const Condition& c, CompiledSql* out) {
    std::vector<Scalar> usable;
    // Ids are text, so other values can never match one and are dropped: [1, "a"] on the id leaves
    // a single placeholder. If none remain, the test is the constant 0.
    for (const auto& v : c.values)
        if (!c.path.isId() || v.type == Scalar::Type::Text) usable.push_back(v);
    if (usable.empty()) return "0";
    std::string sql = c.path.isId() ? std::string("id IN (") : cat({extractExpr(c.path), " IN ("});
    appendPlaceholders(usable.size(), &sql);
    sql += ")";
    // Keeps out true, which extracts as 1, and objects and arrays, which extract as their JSON
    // text.
    if (!c.path.isId()) sql = cat({"(", sql, " AND ", typeExpr(c.path), " IN ('integer','real','text'))"});
    for (auto& v : usable) out->binds.push_back(std::move(v));
    return sql;
}

std::string ordering(const Condition& c, CompiledSql* out) {
    const char* op = sqlComparison(c.op);
    if (c.path.isId()) {
        if (c.value.type != Scalar::Type::Text) return "0";
        out->binds.push_back(c.value);
        return cat({"id ", op, " ?"});
    }
    out->binds.push_back(c.value);
    return cat(
        {"(", typeExpr(c.path), " ", typeGuard(c.value), " AND ", extractExpr(c.path), " ", op, " ?)"});
}

std::string leaf(const Condition& c, CompiledSql* out) {
    switch (c.op) {
        case QueryOp::Eq:
            return equality(c, out);
        case QueryOp::Ne:
            return cat({"NOT ", equality(c, out)});
        case QueryOp::In:
            return membership(c, out);
        case QueryOp::Nin:
            // A missing member makes the list test NULL. COALESCE turns that into 0, so the
            // document counts as not in the list.
            return cat({"NOT COALESCE(", membership(c, out), ", 0)"});
        case QueryOp::Gt:
        case QueryOp::Gte:
        case QueryOp::Lt:
        case QueryOp::Lte:
            return ordering(c, out);
        case QueryOp::Exists:
            if (c.path.isId()) return c.exists ? "1" : "0";
            return cat({typeExpr(c.path), c.exists ? " IS NOT NULL" : " IS NULL"});
        case QueryOp::Regex:
            out->binds.push_back(Scalar::ofText(c.pattern));
            // Only a text matches: an object or array would be matched against its JSON text, hidden
            // members and all.
            if (c.path.isId()) return "qregex(?, id)";
            return cat({"(", typeExpr(c.path), " = 'text' AND qregex(?, ", extractExpr(c.path), "))"});
    }
    return "0";
}

std::string compileNode(const QueryNode& node, CompiledSql* out) {
    if (node.kind == QueryNode::Kind::Leaf) return leaf(node.condition, out);
    // An empty And holds for every document, an empty Or for none.
    if (node.children.empty()) return node.kind == QueryNode::Kind::And ? "1" : "0";
    const char* joiner = node.kind == QueryNode::Kind::And ? " AND " : " OR ";
    std::string sql = "(";
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) sql += joiner;
        sql += compileNode(node.children[i], out);
    }
    return sql + ")";
}

}  // namespace

std::string sqliteJsonPath(const Path& path) {
    return cat({"$.", path.dotted()});
}

void compileWhere(const QueryNode& node, CompiledSql* out, const std::string& branchScope) {
    // The parser wraps the query's members in an And: one member that is an $or is the top's Or.
    if (!branchScope.empty() && node.kind == QueryNode::Kind::And && node.children.size() == 1) {
        compileWhere(node.children[0], out, branchScope);
        return;
    }
    // An empty Or also goes this way, to become "0"; the loop below would leave "()", which is not
    // valid SQL.
    if (branchScope.empty() || node.kind != QueryNode::Kind::Or || node.children.empty()) {
        out->sql += compileNode(node, out);
        return;
    }
    // Branches A and B become "((scope AND A) OR (scope AND B))". The scope is repeated as plain
    // text and must contain no "?", as no value is bound for it.
    std::string sql = "(";
    for (size_t i = 0; i < node.children.size(); ++i)
        sql += cat({i > 0 ? " OR (" : "(", branchScope, " AND ", compileNode(node.children[i], out), ")"});
    out->sql += sql + ")";
}

std::string compileOrderBy(const std::vector<SortKey>& sort) {
    std::string sql;
    // One descending key on timestamp gives "json_extract(doc,'$.timestamp') DESC, seq ASC";
    // without keys only "seq ASC" remains.
    for (const auto& key : sort) {
        sql += key.path.isId() ? "id" : extractExpr(key.path);
        sql += key.ascending ? " ASC, " : " DESC, ";
    }
    return sql + "seq ASC";
}

}  // namespace qserver
