/*
 * Turns the text of a query or of a sort into checked structures: a tree of And/Or nodes with one
 * condition per leaf, or a list of sort keys. Text goes through the relaxed JSON parser first,
 * then a recursive walk takes one object at a time, and member names become paths through the same
 * path parser in both cases. The first thing not supported ends the walk with false and a reason
 * in the error text. The output may then be half filled, so callers must look at the result before
 * using it.
 */
#include "query/query.h"

#include <re2/re2.h>

#include "query/relaxed_json.h"

namespace qserver {

namespace {

// Explicit ASCII ranges, so the answer does not depend on the locale. A quote, a space, a dot or a
// '$' can never be part of a segment.
bool isPathChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Sets the type and the one field that goes with it, and leaves the other fields as they were;
// callers pass a fresh Scalar.
bool toScalar(const rapidjson::Value& v, Scalar* out, std::string* error) {
    if (v.IsString()) {
        *out = Scalar::ofText(std::string(v.GetString(), v.GetStringLength()));
        return true;
    }
    // Asked before IsNumber, which is true for integers as well: 5 stays an exact integer, while
    // 5.0 and integers beyond the int64 range become doubles.
    if (v.IsInt64()) {
        *out = Scalar::ofInt(v.GetInt64());
        return true;
    }
    if (v.IsNumber()) {
        out->type = Scalar::Type::Double;
        out->real = v.GetDouble();
        return true;
    }
    if (v.IsBool()) {
        out->type = Scalar::Type::Bool;
        out->boolean = v.GetBool();
        return true;
    }
    if (v.IsNull()) {
        out->type = Scalar::Type::Null;
        return true;
    }
    // {$oid:'…'} names a document id; ids are texts here.
    if (v.IsObject() && v.MemberCount() == 1 && v.MemberBegin()->name == "$oid") {
        // The wrapper is dropped, so {$oid:'ab'} gives the same scalar as the plain text 'ab'.
        const rapidjson::Value& id = v.MemberBegin()->value;
        if (!id.IsString()) {
            *error = "$oid takes a text";
            return false;
        }
        *out = Scalar::ofText(std::string(id.GetString(), id.GetStringLength()));
        return true;
    }
    *error =
        v.IsObject() ? "matching a whole embedded document is not supported" : "arrays cannot be matched";
    return false;
}

// Declared ahead because the two call each other: a filter hands $and and $or to parseClauses,
// which parses each clause as a filter again.
bool parseFilter(const rapidjson::Value& object, QueryNode* out, std::string* error);

// Fills one And or Or node with a child per array item. An empty array is refused, so a node built
// here has at least one child.
bool parseClauses(const rapidjson::Value& list, const char* name, QueryNode::Kind kind, QueryNode* out,
                  std::string* error) {
    if (!list.IsArray() || list.Empty()) {
        *error = std::string(name) + " takes a non-empty array";
        return false;
    }
    if (list.Size() > kMaxQueryClauses) {
        *error = std::string(name) + " has too many clauses";
        return false;
    }
    out->kind = kind;
    for (const auto& item : list.GetArray()) {
        if (!item.IsObject()) {
            *error = std::string(name) + " takes objects";
            return false;
        }
        // Each clause gets its own And node, even with a single member: $or over [{a:1},{b:2}]
        // becomes an Or with two And children of one leaf each.
        QueryNode child;
        if (!parseFilter(item, &child, error)) return false;
        out->children.push_back(std::move(child));
    }
    return true;
}

// Collects the flags in the order given, each letter once: "imi" gives "im". Empty options leave
// the flags empty.
bool parseRegexOptions(std::string_view options, std::string* flags, std::string* error) {
    for (char c : options) {
        if (c != 'i' && c != 'm' && c != 's') {
            *error = std::string("unknown $options flag '") + c + "'";
            return false;
        }
        if (flags->find(c) == std::string::npos) *flags += c;
    }
    return true;
}

// Parses the operators given for one path into an And with a leaf per operator: {$gte:1,$lt:5}
// becomes two leaves on the same path, and both must hold.
bool parseOperators(const Path& path, const rapidjson::Value& ops, QueryNode* out, std::string* error) {
    const rapidjson::Value* options = nullptr;
    // Looked up before the operators are handled, since $options may stand before or after the
    // $regex it belongs to.
    for (const auto& m : ops.GetObject()) {
        if (m.name == "$options") options = &m.value;
    }
    out->kind = QueryNode::Kind::And;
    for (const auto& m : ops.GetObject()) {
        std::string_view op(m.name.GetString(), m.name.GetStringLength());
        if (op == "$options") continue;
        QueryNode leaf;
        leaf.kind = QueryNode::Kind::Leaf;
        // A reference into leaf, valid until leaf is moved into the children at the end of this
        // pass.
        Condition& c = leaf.condition;
        c.path = path;
        static constexpr std::pair<std::string_view, QueryOp> kCompare[] = {
            {"$eq", QueryOp::Eq},   {"$ne", QueryOp::Ne}, {"$gt", QueryOp::Gt},
            {"$gte", QueryOp::Gte}, {"$lt", QueryOp::Lt}, {"$lte", QueryOp::Lte}};
        bool known = false;
        for (const auto& [name, code] : kCompare) {
            if (op != name) continue;
            known = true;
            c.op = code;
            if (!toScalar(m.value, &c.value, error)) return false;
            // $eq and $ne take any scalar, but an order is defined here for numbers and texts
            // only, so {$gt:null} and {$lt:true} are refused.
            bool ordered = code != QueryOp::Eq && code != QueryOp::Ne;
            if (ordered && !c.value.isNumber() && c.value.type != Scalar::Type::Text) {
                *error = std::string(op) + " compares numbers or texts only";
                return false;
            }
        }
        if (!known && (op == "$in" || op == "$nin")) {
            known = true;
            c.op = op == "$in" ? QueryOp::In : QueryOp::Nin;
            if (!m.value.IsArray()) {
                *error = std::string(op) + " takes an array";
                return false;
            }
            if (m.value.Size() > kMaxInValues) {
                *error = std::string(op) + " has too many values";
                return false;
            }
            for (const auto& item : m.value.GetArray()) {
                Scalar s;
                if (!toScalar(item, &s, error)) return false;
                // Stricter than $eq, which does accept booleans and null. The check runs on the
                // converted scalar, so {$oid:'ab'} passes as a text.
                if (s.type == Scalar::Type::Bool || s.type == Scalar::Type::Null) {
                    *error = std::string(op) + " takes numbers and texts only";
                    return false;
                }
                c.values.push_back(std::move(s));
            }
        }
        if (!known && op == "$exists") {
            known = true;
            c.op = QueryOp::Exists;
            // Integers count as well: 0 means false and any other integer true. A double such as
            // 1.0 is refused.
            if (m.value.IsBool())
                c.exists = m.value.GetBool();
            else if (m.value.IsInt64())
                c.exists = m.value.GetInt64() != 0;
            else {
                *error = "$exists takes true or false";
                return false;
            }
        }
        if (!known && op == "$regex") {
            known = true;
            c.op = QueryOp::Regex;
            if (!m.value.IsString()) {
                *error = "$regex takes a text";
                return false;
            }
            if (m.value.GetStringLength() > kMaxRegexPattern) {
                *error = "$regex pattern too long";
                return false;
            }
            std::string flags;
            if (options != nullptr) {
                if (!options->IsString()) {
                    *error = "$options takes a text";
                    return false;
                }
                if (!parseRegexOptions(options->GetString(), &flags, error)) return false;
            }
            std::string pattern(m.value.GetString(), m.value.GetStringLength());
            // The flags travel inside the pattern as an RE2 prefix, so the condition needs no
            // field for them: "^ab" with "i" is stored as "(?i)^ab".
            c.pattern = flags.empty() ? pattern : "(?" + flags + ")" + pattern;
            RE2::Options reOptions;
            // The pattern comes from the query text; a bad one is answered through the error text
            // rather than written to the log by RE2.
            reOptions.set_log_errors(false);
            // Compiled only to check the syntax, flags included. The condition keeps the pattern
            // as text, and this object is gone at the end of the block.
            RE2 re(c.pattern, reOptions);
            if (!re.ok()) {
                *error = "$regex pattern does not compile";
                return false;
            }
        }
        if (!known) {
            *error = "unknown operator " + std::string(op);
            return false;
        }
        out->children.push_back(std::move(leaf));
    }
    if (options != nullptr && out->children.empty()) {
        *error = "$options without $regex";
        return false;
    }
    if (out->children.empty()) {
        *error = "empty operator object";
        return false;
    }
    return true;
}

// Tells {$gt:5}, a set of operators, from a value to match. A mix such as {$gt:5,b:1} and an empty
// object are no operator objects; parseFilter then passes them to toScalar, which refuses them as
// embedded documents.
bool isOperatorObject(const rapidjson::Value& v) {
    if (!v.IsObject() || v.ObjectEmpty()) return false;
    // {$oid:'ab'} starts with '$' too but is a value, so it has to reach toScalar instead of
    // failing as an unknown operator.
    if (v.MemberCount() == 1 && v.MemberBegin()->name == "$oid") return false;
    for (const auto& m : v.GetObject())
        if (m.name.GetStringLength() == 0 || m.name.GetString()[0] != '$') return false;
    return true;
}

// Joins the members of one object under an And, in their order: {a:1,b:{$gt:2}} gives a leaf for a
// and a nested And for b. An empty object gives an And without children. The caller guarantees
// that the value is an object.
bool parseFilter(const rapidjson::Value& object, QueryNode* out, std::string* error) {
    out->kind = QueryNode::Kind::And;
    for (const auto& m : object.GetObject()) {
        std::string_view key(m.name.GetString(), m.name.GetStringLength());
        QueryNode child;
        if (key == "$and" || key == "$or") {
            auto kind = key == "$and" ? QueryNode::Kind::And : QueryNode::Kind::Or;
            if (!parseClauses(m.value, key == "$and" ? "$and" : "$or", kind, &child, error)) return false;
            out->children.push_back(std::move(child));
            continue;
        }
        // Only $and and $or may stand where a member name is expected; {$gt:5} without a path ends
        // here.
        if (!key.empty() && key[0] == '$') {
            *error = "unknown operator " + std::string(key);
            return false;
        }
        Path path;
        if (!Path::parse(key, &path)) {
            *error = "bad member path '" + std::string(key) + "'";
            return false;
        }
        if (isOperatorObject(m.value)) {
            if (!parseOperators(path, m.value, &child, error)) return false;
        } else {
            child.kind = QueryNode::Kind::Leaf;
            child.condition.path = path;
            child.condition.op = QueryOp::Eq;
            // A bare value is short for $eq, so {a:5} and {a:{$eq:5}} test the same thing, though
            // the latter sits one And deeper.
            if (!toScalar(m.value, &child.condition.value, error)) return false;
        }
        out->children.push_back(std::move(child));
    }
    return true;
}

}  // namespace

// Meant for the four ordered comparisons. Gt has no case of its own and shares the default with
// every other operator, so a caller has to handle Eq, In and the like before asking.
const char* sqlComparison(QueryOp op) {
    switch (op) {
        case QueryOp::Gte:
            return ">=";
        case QueryOp::Lt:
            return "<";
        case QueryOp::Lte:
            return "<=";
        default:
            return ">";
    }
}

std::string Path::dotted() const {
    std::string out;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += '.';
        out += segments[i];
    }
    return out;
}

// Compares whole segments, not characters: "a.b" starts with "a", but "ab" does not. A path starts
// with itself, and an empty prefix fits any path.
bool Path::startsWith(const Path& prefix) const {
    if (prefix.segments.size() > segments.size()) return false;
    for (size_t i = 0; i < prefix.segments.size(); ++i)
        if (segments[i] != prefix.segments[i]) return false;
    return true;
}

// Splits at the dots and checks each segment: "a.b" gives two. On failure the segments read so far
// stay in the output.
bool Path::parse(std::string_view text, Path* out) {
    out->segments.clear();
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view seg =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The empty check refuses an empty text as well as a leading, trailing or doubled dot:
        // "a." leaves an empty last segment.
        if (seg.empty() || seg.size() > kMaxPathSegment) return false;
        for (char c : seg)
            if (!isPathChar(c)) return false;
        out->segments.emplace_back(seg);
        // Counted after the segment is added, so a path of exactly kMaxPathSegments passes and one
        // more fails.
        if (out->segments.size() > kMaxPathSegments) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

bool parseQuery(std::string_view text, QueryNode* out, std::string* error) {
    *out = QueryNode{};
    // No text is no error: the output stays the freshly reset node.
    if (text.empty()) return true;
    rapidjson::Document doc;
    if (!parseRelaxedJson(text, &doc, error)) return false;
    if (!doc.IsObject()) {
        *error = "a query is an object";
        return false;
    }
    return parseFilter(doc, out, error);
}

// Keeps the keys in the order they are written, which is their precedence: {a:1,b:-1} gives a
// ascending, then b descending. An empty text gives no keys.
bool parseSort(std::string_view text, std::vector<SortKey>* out, std::string* error) {
    out->clear();
    if (text.empty()) return true;
    rapidjson::Document doc;
    if (!parseRelaxedJson(text, &doc, error)) return false;
    if (!doc.IsObject()) {
        *error = "a sort text is an object";
        return false;
    }
    if (doc.MemberCount() > kMaxSortKeys) {
        *error = "too many sort keys";
        return false;
    }
    for (const auto& m : doc.GetObject()) {
        SortKey key;
        if (!Path::parse(std::string_view(m.name.GetString(), m.name.GetStringLength()), &key.path)) {
            *error = "bad sort path";
            return false;
        }
        // Only integers pass, so 1.0, true and "1" are refused along with 0 and 2.
        if (!m.value.IsInt64() || (m.value.GetInt64() != 1 && m.value.GetInt64() != -1)) {
            *error = "a sort direction is 1 or -1";
            return false;
        }
        key.ascending = m.value.GetInt64() == 1;
        out->push_back(std::move(key));
    }
    return true;
}

// Walks the leaves depth first, left to right, and stops at the first path the visitor turns down;
// true means that none was. A path used by several conditions is visited once for each, and a tree
// without leaves gives true.
bool forEachPath(const QueryNode& node, const std::function<bool(const Path&)>& visit) {
    if (node.kind == QueryNode::Kind::Leaf) return visit(node.condition.path);
    for (const auto& child : node.children)
        if (!forEachPath(child, visit)) return false;
    return true;
}

}  // namespace qserver
