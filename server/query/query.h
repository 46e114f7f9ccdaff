// The query subset the client speaks, as a tree: equality, $ne, $gt, $gte, $lt, $lte, $in, $nin,
// $exists, $regex (with $options), $oid values, $and, $or, dotted member paths; and sort texts. Built
// from the relaxed JSON texts by a strict reader; the store compiles the tree to parameterised SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/limits.h"

namespace qserver {

struct Scalar {
    enum class Type { Null, Bool, Int, Double, Text };
    Type type = Type::Null;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0;
    std::string text;

    static Scalar ofText(std::string s) {
        Scalar v;
        v.type = Type::Text;
        v.text = std::move(s);
        return v;
    }
    static Scalar ofInt(int64_t n) {
        Scalar v;
        v.type = Type::Int;
        v.integer = n;
        return v;
    }
    bool isNumber() const { return type == Type::Int || type == Type::Double; }
};

// A dotted member path. Segments hold only letters, digits, "_" and "-", so the store may write a path
// into SQL text; values always travel as bound parameters.
struct Path {
    std::vector<std::string> segments;

    bool isId() const { return segments.size() == 1 && segments[0] == "_id"; }
    std::string dotted() const;
    // Whether this path is `prefix` or lies below it ("profile.email" is under "profile").
    bool startsWith(const Path& prefix) const;
    static bool parse(std::string_view text, Path* out);
};

enum class QueryOp { Eq, Ne, Gt, Gte, Lt, Lte, In, Nin, Exists, Regex };
// The SQL comparison of an ordering operator (Gt, Gte, Lt, Lte); ">" for any other.
const char* sqlComparison(QueryOp op);

struct Condition {
    Path path;
    QueryOp op = QueryOp::Eq;
    Scalar value;                // Eq, Ne, Gt, Gte, Lt, Lte
    std::vector<Scalar> values;  // In, Nin
    bool exists = true;          // Exists
    std::string pattern;         // Regex, with its options already folded in as inline flags
};

struct QueryNode {
    enum class Kind { And, Or, Leaf };
    Kind kind = Kind::And;
    std::vector<QueryNode> children;  // And, Or; an And without children matches everything
    Condition condition;              // Leaf
};

// The condition "member equals value" as a tree of its own.
inline QueryNode equalsLeaf(std::string member, Scalar value) {
    QueryNode n;
    n.kind = QueryNode::Kind::Leaf;
    n.condition.path.segments = {std::move(member)};
    n.condition.op = QueryOp::Eq;
    n.condition.value = std::move(value);
    return n;
}

struct SortKey {
    Path path;
    bool ascending = true;
};

// An empty text matches every document. False with a reason for anything outside the subset.
bool parseQuery(std::string_view text, QueryNode* out, std::string* error);
// An empty text means no order.
bool parseSort(std::string_view text, std::vector<SortKey>* out, std::string* error);

// Calls `visit` for every path a query reads; stops and returns false when `visit` does.
bool forEachPath(const QueryNode& node, const std::function<bool(const Path&)>& visit);

}  // namespace qserver
