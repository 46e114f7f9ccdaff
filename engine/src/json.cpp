// json.cpp — the tolerant JSON dictionary reader over rapidjson.
//
// One parsed document is shared by every copy and by every dictionary taken from inside it, so copies
// are cheap and never outlive the text they point into. Readers never assert: each one checks the type
// before touching a value, and conversions clamp instead of overflowing.
#include "engine/json.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/float_text.h"

namespace engine {

// Deepest nesting of objects and arrays accepted; toString and rapidjson's writer recurse per level.
constexpr int kMaxJsonDepth = 64;
// Largest text parse() accepts; state texts and answers are a few kilobytes.
constexpr size_t kMaxJsonTextBytes = size_t{64} * 1024 * 1024;

struct JsonDictionary::Impl {
    std::shared_ptr<const rapidjson::Document> doc;
    const rapidjson::Value* object = nullptr;  // an object inside *doc, or null when invalid
    std::string error;
};

namespace {

using Value = rapidjson::Value;

// The iterative parser keeps the call stack flat whatever the input.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

const std::string kEmpty;

// The nesting depth of a text, outside strings; stops counting once past the limit.
bool nestingWithinLimit(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxJsonDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtoll-like: leading white space, an optional sign, digits up to the first non-digit; clamps.
long long parseDecimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulate as a negative number: its range includes LLONG_MIN.
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const int digit = s[i] - '0';
        if (value < (LLONG_MIN + digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

std::optional<double> parseFloat(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double value = 0;
    const auto [end, ec] = parseDouble(s.data() + i, s.data() + s.size(), value);
    (void)end;
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

long long clampDouble(double d) {
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return LLONG_MAX;
    if (d <= -kTwo63) return LLONG_MIN;
    return static_cast<long long>(d);  // truncates toward zero
}

std::optional<long long> toInt64(const Value* v) {
    if (v == nullptr) return std::nullopt;
    if (v->IsInt64()) return v->GetInt64();
    if (v->IsUint64()) return LLONG_MAX;  // only values above LLONG_MAX are not Int64
    if (v->IsDouble()) return clampDouble(v->GetDouble());
    if (v->IsString()) return parseDecimal({v->GetString(), v->GetStringLength()});
    if (v->IsBool()) return v->GetBool() ? 1 : 0;
    return std::nullopt;
}

int clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int toInt(const Value* v, int def) {
    auto value = toInt64(v);
    if (!value) return def;
    // A double beyond the int range clamps to it rather than through LLONG_MAX first.
    return clampToInt(*value);
}

double toDouble(const Value* v, double def) {
    if (v == nullptr) return def;
    if (v->IsNumber()) return v->GetDouble();
    if (v->IsString()) return parseFloat({v->GetString(), v->GetStringLength()}).value_or(def);
    if (v->IsBool()) return v->GetBool() ? 1.0 : 0.0;
    return def;
}

std::string doubleToText(double d) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (d == std::trunc(d) && d > -kTwo63 && d < kTwo63) return std::to_string(static_cast<long long>(d));
    char buffer[64];
    const auto [end, ec] = formatDouble(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::optional<std::string> toText(const Value* v) {
    if (v == nullptr) return std::nullopt;
    if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
    if (v->IsInt64()) return std::to_string(v->GetInt64());
    if (v->IsUint64()) return std::to_string(v->GetUint64());
    if (v->IsDouble()) return doubleToText(v->GetDouble());
    return std::nullopt;  // bool, null, object and array are no text
}

bool toBool(const Value* v, bool def) {
    if (v == nullptr) return def;
    if (v->IsBool()) return v->GetBool();
    if (v->IsNumber()) return v->GetDouble() != 0.0;
    if (v->IsString()) {
        const std::string_view s(v->GetString(), v->GetStringLength());
        if (s == "true") return true;
        if (s == "false") return false;
        return parseDecimal(s) != 0;
    }
    return def;
}

}  // namespace

JsonDictionary::JsonDictionary() = default;
JsonDictionary::~JsonDictionary() = default;
JsonDictionary::JsonDictionary(const JsonDictionary&) = default;
JsonDictionary& JsonDictionary::operator=(const JsonDictionary&) = default;
JsonDictionary::JsonDictionary(JsonDictionary&&) noexcept = default;
JsonDictionary& JsonDictionary::operator=(JsonDictionary&&) noexcept = default;

JsonDictionary JsonDictionary::parse(std::string_view text) {
    JsonDictionary out;
    out.impl_ = std::make_shared<Impl>();
    if (text.size() > kMaxJsonTextBytes) {
        out.impl_->error = "text too long";
        return out;
    }
    if (!nestingWithinLimit(text)) {
        out.impl_->error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return out;
    }
    auto doc = std::make_shared<rapidjson::Document>();
    doc->Parse<kParseFlags>(text.data(), text.size());
    if (doc->HasParseError()) {
        out.impl_->error = std::string(rapidjson::GetParseError_En(doc->GetParseError())) + " at offset " +
                           std::to_string(doc->GetErrorOffset());
        return out;
    }
    if (!doc->IsObject()) {
        out.impl_->error = "not a JSON object";
        return out;
    }
    out.impl_->object = doc.get();
    out.impl_->doc = std::move(doc);
    return out;
}

namespace {

const Value* memberOf(const Value* object, const char* key) {
    if (object == nullptr || key == nullptr || !object->IsObject()) return nullptr;
    auto it = object->FindMember(key);
    return it == object->MemberEnd() ? nullptr : &it->value;
}

const Value* elementOf(const Value* array, int index) {
    if (array == nullptr || !array->IsArray() || index < 0) return nullptr;
    if (static_cast<rapidjson::SizeType>(index) >= array->Size()) return nullptr;
    return &(*array)[static_cast<rapidjson::SizeType>(index)];
}

}  // namespace

bool JsonDictionary::isValid() const {
    return impl_ && impl_->object != nullptr;
}

const std::string& JsonDictionary::getParseError() const {
    return impl_ ? impl_->error : kEmpty;
}

bool JsonDictionary::hasKey(const char* key) const {
    return isValid() && memberOf(impl_->object, key) != nullptr;
}

std::vector<std::string> JsonDictionary::getKeys() const {
    std::vector<std::string> keys;
    if (!isValid()) return keys;
    for (auto it = impl_->object->MemberBegin(); it != impl_->object->MemberEnd(); ++it) {
        keys.emplace_back(it->name.GetString(), it->name.GetStringLength());
    }
    return keys;
}

int JsonDictionary::getIntValue(const char* key, int def) const {
    return isValid() ? toInt(memberOf(impl_->object, key), def) : def;
}

long long JsonDictionary::getInt64Value(const char* key, long long def) const {
    if (!isValid()) return def;
    return toInt64(memberOf(impl_->object, key)).value_or(def);
}

double JsonDictionary::getFloatValue(const char* key, double def) const {
    return isValid() ? toDouble(memberOf(impl_->object, key), def) : def;
}

bool JsonDictionary::getBoolValue(const char* key, bool def) const {
    return isValid() ? toBool(memberOf(impl_->object, key), def) : def;
}

std::string JsonDictionary::getStringValue(const char* key, const std::string& def) const {
    if (!isValid()) return def;
    return toText(memberOf(impl_->object, key)).value_or(def);
}

JsonDictionary JsonDictionary::getSubDictionary(const char* key) const {
    JsonDictionary out;
    if (!isValid()) return out;
    const Value* v = memberOf(impl_->object, key);
    if (v == nullptr || !v->IsObject()) return out;
    out.impl_ = std::make_shared<Impl>();
    out.impl_->doc = impl_->doc;
    out.impl_->object = v;
    return out;
}

bool JsonDictionary::isNumber(const char* key) const {
    const Value* v = isValid() ? memberOf(impl_->object, key) : nullptr;
    return v != nullptr && v->IsNumber();
}

bool JsonDictionary::isString(const char* key) const {
    const Value* v = isValid() ? memberOf(impl_->object, key) : nullptr;
    return v != nullptr && v->IsString();
}

bool JsonDictionary::isArray(const char* key) const {
    const Value* v = isValid() ? memberOf(impl_->object, key) : nullptr;
    return v != nullptr && v->IsArray();
}

bool JsonDictionary::isObject(const char* key) const {
    const Value* v = isValid() ? memberOf(impl_->object, key) : nullptr;
    return v != nullptr && v->IsObject();
}

int JsonDictionary::getArrayCount(const char* key) const {
    const Value* v = isValid() ? memberOf(impl_->object, key) : nullptr;
    if (v == nullptr || !v->IsArray()) return 0;
    return v->Size() > static_cast<rapidjson::SizeType>(INT_MAX) ? INT_MAX : static_cast<int>(v->Size());
}

int JsonDictionary::getIntAt(const char* key, int index, int def) const {
    if (!isValid()) return def;
    return toInt(elementOf(memberOf(impl_->object, key), index), def);
}

double JsonDictionary::getFloatAt(const char* key, int index, double def) const {
    if (!isValid()) return def;
    return toDouble(elementOf(memberOf(impl_->object, key), index), def);
}

std::string JsonDictionary::getStringAt(const char* key, int index, const std::string& def) const {
    if (!isValid()) return def;
    return toText(elementOf(memberOf(impl_->object, key), index)).value_or(def);
}

JsonDictionary JsonDictionary::getDictionaryAt(const char* key, int index) const {
    JsonDictionary out;
    if (!isValid()) return out;
    const Value* v = elementOf(memberOf(impl_->object, key), index);
    if (v == nullptr || !v->IsObject()) return out;
    out.impl_ = std::make_shared<Impl>();
    out.impl_->doc = impl_->doc;
    out.impl_->object = v;
    return out;
}

std::string JsonDictionary::toString() const {
    if (!isValid()) return "{}";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    impl_->object->Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace engine
