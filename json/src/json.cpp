// json.cpp — the bounded parser, the readers and the writer.
//
// The parser drives rapidjson's iterative reader through a handler that counts nesting, so a text of a
// million brackets is refused before anything deep is built and the call stack stays flat.
#include "qjson/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace qjson {

namespace {

// The text is checked as UTF-8 while it is read, but an escape of a lone surrogate ("\udc00") decodes to
// the bytes ED A0..BF, which no UTF-8 reader (nor this parser, when the text is written back) accepts.
bool holdsLoneSurrogate(const char* s, rapidjson::SizeType n) {
    for (rapidjson::SizeType i = 0; i + 1 < n; ++i)
        if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0)
            return true;
    return false;
}

// Forwards SAX events to the document and stops at the first level past the limit.
struct DepthLimitedHandler {
    Document& doc;
    int maxDepth;
    int depth = 0;
    bool tooDeep = false;
    bool loneSurrogate = false;
    bool infinite = false;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    // rapidjson reads some numbers past the double range (-9e322, say) as infinite, which no writer can
    // write back: refused like the numbers it does call too big.
    bool Double(double d) {
        infinite = !std::isfinite(d);
        return !infinite && doc.Double(d);
    }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) {
        return text(s, n) && doc.String(s, n, copy);
    }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return text(s, n) && doc.Key(s, n, copy); }
    bool text(const char* s, rapidjson::SizeType n) {
        loneSurrogate = holdsLoneSurrogate(s, n);
        return !loneSurrogate;
    }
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
        if (++depth > maxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
};

std::string_view nameOf(const Value& name) {
    return {name.GetString(), name.GetStringLength()};
}

// Objects this small compare their names pairwise; a set would cost more than it saves.
constexpr rapidjson::SizeType kPairwiseMembers = 16;

bool repeatsName(const Value& object) {
    const rapidjson::SizeType n = object.MemberCount();
    const auto begin = object.MemberBegin();
    if (n <= kPairwiseMembers) {
        for (rapidjson::SizeType i = 1; i < n; ++i)
            for (rapidjson::SizeType j = 0; j < i; ++j)
                if (nameOf(begin[i].name) == nameOf(begin[j].name)) return true;
        return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(n);
    for (auto it = begin; it != object.MemberEnd(); ++it)
        if (!seen.insert(nameOf(it->name)).second) return true;
    return false;
}

// Recursion is bounded by the depth the parser accepted.
bool hasRepeatedNames(const Value& v) {
    if (v.IsArray()) {
        for (const auto& item : v.GetArray())
            if (hasRepeatedNames(item)) return true;
        return false;
    }
    if (!v.IsObject()) return false;
    if (repeatsName(v)) return true;
    for (const auto& m : v.GetObject())
        if (hasRepeatedNames(m.value)) return true;
    return false;
}

void fail(Document* out, std::string* error, std::string reason) {
    out->SetNull();
    if (error != nullptr) *error = std::move(reason);
}

// Iterative: the call stack stays flat whatever the text. (Not full precision: Debian's rapidjson
// reaches undefined behaviour on that path; a fraction may then read one unit in the last place off.)
constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// 2^63, exactly representable: a double at or beyond it has no int64.
constexpr double kTwo63 = 9223372036854775808.0;

std::optional<int64_t> wholePart(double d) {
    if (!(d >= -kTwo63 && d < kTwo63)) return std::nullopt;  // NaN fails too
    return static_cast<int64_t>(d);                          // truncates toward zero
}

// The number a numeric text holds (a JSON number and nothing else), read as rapidjson reads numbers.
struct NumberHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NumberHandler> {
    Value number;
    bool Default() { return false; }
    bool Int(int i) { return number.SetInt(i), true; }
    bool Uint(unsigned u) { return number.SetUint(u), true; }
    bool Int64(int64_t i) { return number.SetInt64(i), true; }
    bool Uint64(uint64_t u) { return number.SetUint64(u), true; }
    bool Double(double d) { return number.SetDouble(d), true; }
};

std::optional<Value> numberInText(const Value& v) {
    const std::string_view s(v.GetString(), v.GetStringLength());
    // A JSON number starts with '-' or a digit and ends with a digit; the reader would skip spaces.
    if (s.empty() || !(s.front() == '-' || (s.front() >= '0' && s.front() <= '9'))) return std::nullopt;
    if (s.back() < '0' || s.back() > '9') return std::nullopt;
    if (s.find('\0') != std::string_view::npos) return std::nullopt;
    rapidjson::MemoryStream stream(s.data(), s.size());
    rapidjson::Reader reader;
    NumberHandler handler;
    if (reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler).IsError()) return std::nullopt;
    return std::optional<Value>(std::move(handler.number));
}

std::optional<int64_t> intOfNumber(const Value& v) {
    if (v.IsInt64()) return v.GetInt64();
    if (v.IsUint64()) return std::nullopt;  // only values past INT64_MAX are not Int64
    return wholePart(v.GetDouble());
}

}  // namespace

bool parse(std::string_view text, Document* out, std::string* error, int maxDepth) {
    if (text.size() > kMaxTextBytes) {
        fail(out, error, "text longer than " + std::to_string(kMaxTextBytes) + " bytes");
        return false;
    }
    maxDepth = std::clamp(maxDepth, 1, kMaxDepth);
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(stream);
    DepthLimitedHandler handler{*out, maxDepth};
    rapidjson::ParseResult result;
    auto generator = [&](Document&) {
        result = reader.Parse<kFlags>(input, handler);
        return !result.IsError();
    };
    out->Populate(generator);
    if (handler.tooDeep) {
        fail(out, error, "nested too deeply (nests deeper than " + std::to_string(maxDepth) + " levels)");
        return false;
    }
    if (handler.infinite) {
        fail(out, error, "a number is too big for a double");
        return false;
    }
    if (handler.loneSurrogate) {
        fail(out, error, "a text escapes half of a surrogate pair");
        return false;
    }
    if (result.IsError()) {
        fail(out, error,
             std::string("not JSON: ") + rapidjson::GetParseError_En(result.Code()) + " at offset " +
                 std::to_string(result.Offset()));
        return false;
    }
    if (hasRepeatedNames(*out)) {
        fail(out, error, "a member name is repeated");
        return false;
    }
    return true;
}

std::string toJson(const Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace {

template <class Members>
std::string writeTextObject(const Members& members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : members) {
        const std::string_view key(name);
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string textObject(std::initializer_list<std::pair<const char*, std::string>> members) {
    return writeTextObject(members);
}

std::string textObject(const std::map<std::string, std::string>& members) {
    return writeTextObject(members);
}

std::map<std::string, std::string> textMembers(const Value& object, size_t* skipped) {
    std::map<std::string, std::string> out;
    if (skipped != nullptr) *skipped = 0;
    if (!object.IsObject()) return out;
    for (const auto& m : object.GetObject()) {
        if (m.value.IsString()) {
            out.emplace(std::string(nameOf(m.name)),
                        std::string(m.value.GetString(), m.value.GetStringLength()));
        } else if (skipped != nullptr) {
            ++*skipped;
        }
    }
    return out;
}

void setMember(Value& object, std::string_view name, Value value, Allocator& allocator) {
    if (!object.IsObject()) return;
    auto it = object.FindMember(Value(rapidjson::StringRef(name.data(), name.size())));
    if (it != object.MemberEnd()) {
        it->value = value;
        return;
    }
    object.AddMember(textValue(name, allocator), value, allocator);
}

void removeMember(Value& object, std::string_view name) {
    if (!object.IsObject()) return;
    auto it = object.FindMember(Value(rapidjson::StringRef(name.data(), name.size())));
    if (it != object.MemberEnd()) object.EraseMember(it);
}

const Value* findMember(const Value& object, std::string_view name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(Value(rapidjson::StringRef(name.data(), name.size())));
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const Value* findElement(const Value& array, size_t index) {
    if (!array.IsArray() || index >= array.Size()) return nullptr;
    return &array[static_cast<rapidjson::SizeType>(index)];
}

std::optional<std::string> stringMember(const Value& object, std::string_view name) {
    const Value* v = findMember(object, name);
    if (v == nullptr || !v->IsString()) return std::nullopt;
    return std::string(v->GetString(), v->GetStringLength());
}

std::optional<int64_t> intMember(const Value& object, std::string_view name) {
    const Value* v = findMember(object, name);
    if (v == nullptr || !v->IsInt64()) return std::nullopt;
    return v->GetInt64();
}

std::optional<std::string> lenientText(const Value& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (!v.IsDouble()) return std::nullopt;
    const double d = v.GetDouble();
    // A whole number keeps its integer form ("42", not "42.0").
    if (d == std::trunc(d) && d > -kTwo63 && d < kTwo63) return std::to_string(static_cast<int64_t>(d));
    return toJson(v);  // the shortest text that reads back the same
}

std::optional<int64_t> lenientInt(const Value& v) {
    if (v.IsNumber()) return intOfNumber(v);
    if (!v.IsString()) return std::nullopt;
    const std::optional<Value> n = numberInText(v);
    return n ? intOfNumber(*n) : std::nullopt;
}

std::optional<double> lenientNumber(const Value& v) {
    if (v.IsNumber()) return v.GetDouble();
    if (!v.IsString()) return std::nullopt;
    const std::optional<Value> n = numberInText(v);
    return n ? std::optional<double>(n->GetDouble()) : std::nullopt;
}

std::optional<bool> lenientBool(const Value& v) {
    if (v.IsBool()) return v.GetBool();
    if (v.IsNumber()) return v.GetDouble() != 0.0;
    if (!v.IsString()) return std::nullopt;
    const std::string_view s(v.GetString(), v.GetStringLength());
    if (s == "true") return true;
    if (s == "false") return false;
    const std::optional<Value> n = numberInText(v);
    return n ? std::optional<bool>(n->GetDouble() != 0.0) : std::nullopt;
}

std::optional<std::string> lenientText(const Value& object, std::string_view name) {
    const Value* v = findMember(object, name);
    return v ? lenientText(*v) : std::nullopt;
}

std::optional<int64_t> lenientInt(const Value& object, std::string_view name) {
    const Value* v = findMember(object, name);
    return v ? lenientInt(*v) : std::nullopt;
}

std::optional<double> lenientNumber(const Value& object, std::string_view name) {
    const Value* v = findMember(object, name);
    return v ? lenientNumber(*v) : std::nullopt;
}

std::optional<bool> lenientBool(const Value& object, std::string_view name) {
    const Value* v = findMember(object, name);
    return v ? lenientBool(*v) : std::nullopt;
}

}  // namespace qjson
