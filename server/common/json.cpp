/*
 * Parses JSON bodies into rapidjson documents under stricter rules than the library's defaults,
 * and reads and edits members of the result. parseJsonBody sends the reader's events through
 * DepthLimitedHandler into the document, then walks the finished tree for repeated names. The
 * typed readers go through findMember, so a value that is not an object looks to them like one
 * without the member. setMember and removeMember change the object in place.
 */
#include "common/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <limits>
#include <unordered_set>

namespace qserver {

namespace {

// Forwards SAX events to the document and refuses nesting past kMaxJsonDepth, so a body of a million
// brackets is turned away without building anything deep.
struct DepthLimitedHandler {
    // Borrowed from the caller of parseJsonBody; the events build the tree on its internal stack.
    rapidjson::Document& doc;
    int depth = 0;
    bool tooDeep = false;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    // The reader calls this only under kParseNumbersAsStringsFlag, which parseJsonBody does not
    // set.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return enter() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return enter() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth;
        return doc.EndArray(n);
    }
    bool enter() {
        // Counted before the comparison, so kMaxJsonDepth levels pass and the next one fails.
        // Returning false makes the reader stop at once, and tooDeep keeps the reason.
        if (++depth > kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
};

// A repeated key would let a check read one member while the store's queries read another.
bool hasDuplicateKeys(const rapidjson::Value& v) {
    if (v.IsArray()) {
        for (const auto& item : v.GetArray())
            if (hasDuplicateKeys(item)) return true;
        return false;
    }
    if (!v.IsObject()) return false;
    // One set per object, so {"a":{"a":1}} passes while {"a":1,"a":2} does not. The views point
    // into the document, which does not change during the walk.
    std::unordered_set<std::string_view> seen;
    for (const auto& m : v.GetObject()) {
        if (!seen.emplace(m.name.GetString(), m.name.GetStringLength()).second) return true;
        if (hasDuplicateKeys(m.value)) return true;
    }
    return false;
}

}  // namespace

bool parseJsonBody(std::string_view text, rapidjson::Document* out, std::string* error) {
    // The iterative parser does not recurse, so nesting cannot use up the call stack; the other
    // flag refuses invalid UTF-8.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    rapidjson::Reader reader;
    // Bounded by the size, so the text needs no terminating NUL.
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(stream);
    DepthLimitedHandler handler{*out};
    rapidjson::ParseResult result;
    auto generator = [&](rapidjson::Document& d) -> bool {
        (void)d;
        result = reader.Parse<kFlags>(input, handler);
        return !result.IsError();
    };
    // Populate takes over the finished root only when the generator returns true, so a parse
    // failure leaves the former value of *out. A repeated name is found later, when *out already
    // holds the new body: rely on *out only after a true result.
    out->Populate(generator);
    // Tested before the general error, because a handler that stops the reader also leaves a
    // termination error in result, which would hide the reason.
    if (handler.tooDeep) {
        *error = "body nests too deeply";
        return false;
    }
    if (result.IsError()) {
        *error = std::string("body is not JSON: ") + rapidjson::GetParseError_En(result.Code()) +
                 " at offset " + std::to_string(result.Offset());
        return false;
    }
    // This walk recurses, so it has to come after the depth limit has held.
    if (hasDuplicateKeys(*out)) {
        *error = "body repeats a member name";
        return false;
    }
    return true;
}

std::string toJson(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

const rapidjson::Value* findMember(const rapidjson::Value& object, std::string_view name) {
    // FindMember asserts on a value that is not an object.
    if (!object.IsObject()) return nullptr;
    // StringRef points at the name without copying it, which is enough for a lookup.
    auto it = object.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::optional<std::string> stringMember(const rapidjson::Value& object, std::string_view name) {
    const rapidjson::Value* v = findMember(object, name);
    if (v == nullptr || !v->IsString()) return std::nullopt;
    return std::string(v->GetString(), v->GetStringLength());
}

std::optional<int64_t> intMember(const rapidjson::Value& object, std::string_view name) {
    const rapidjson::Value* v = findMember(object, name);
    // A number written as 2.0 is stored as a double and gives none, as does an integer above the
    // int64_t range.
    if (v == nullptr || !v->IsInt64()) return std::nullopt;
    return v->GetInt64();
}

std::optional<int64_t> lenientIntMember(const rapidjson::Value& object, std::string_view name) {
    const rapidjson::Value* v = findMember(object, name);
    if (v == nullptr) return std::nullopt;
    if (v->IsInt64()) return v->GetInt64();
    if (v->IsDouble()) {
        // Its whole part when an integer holds it; a number past any integer is none.
        double d = v->GetDouble();
        // -2^63 is exact as a double but the highest int64_t is not, so the range runs up to 2^63,
        // excluded. The negated test below also turns away NaN.
        constexpr double kLowest = static_cast<double>(std::numeric_limits<int64_t>::min());
        if (!(d >= kLowest && d < -kLowest)) return std::nullopt;
        // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(d);
    }
    if (!v->IsString()) return std::nullopt;
    int64_t n = 0;
    const char* begin = v->GetString();
    const char* end = begin + v->GetStringLength();
    auto [ptr, ec] = std::from_chars(begin, end, n);
    // The whole text has to be the number: "12" gives 12, while "12a" leaves a rest and "+12" or "
    // 12" does not parse at all.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

// The value must already be an object, and the allocator that of the document owning it, since
// added members live in its memory.
void setMember(rapidjson::Value& object, std::string_view name, rapidjson::Value value,
               rapidjson::Document::AllocatorType& allocator) {
    auto it = object.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    if (it != object.MemberEnd()) {
        // Assignment in rapidjson moves the value, and the member keeps its place among the
        // others.
        it->value = value;
        return;
    }
    object.AddMember(textValue(name, allocator), value, allocator);
}

void removeMember(rapidjson::Value& object, std::string_view name) {
    if (!object.IsObject()) return;
    // Erase keeps the order of the other members, which the stored documents preserve.
    auto it = object.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    // RemoveMember would be quicker but moves the last member into the gap.
    if (it != object.MemberEnd()) object.EraseMember(it);
}

}  // namespace qserver
