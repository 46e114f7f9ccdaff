// json.cpp — the tolerant JSON dictionary reader over the JSON helper.
//
// One parsed document is shared by every copy and by every dictionary taken from inside it, so copies
// are cheap and never outlive the text they point into.
#include "engine/json.h"

#include <climits>

#include "qjson/json.h"

namespace engine {

// Parses JSON text into a shared document and answers typed lookups by key or by array index,
// giving the caller's default when a value is missing or cannot be converted. A lookup checks
// isValid, finds the value through memberOf and, for arrays, elementOf, then converts it with the
// lenient helpers. Nested dictionaries get their own Impl, which points at an inner object and
// holds the same document alive. An invalid dictionary has either no Impl or one with a null
// object, and its getters still work, so chained lookups need no checks in between.
struct JsonDictionary::Impl {
    std::shared_ptr<const qjson::Document> doc;
    const qjson::Value* object = nullptr;  // an object inside *doc, or null when invalid
    std::string error;
};

namespace {

using qjson::Value;

// getParseError returns a reference, so it needs a string that outlives the call when there is no
// Impl.
const std::string kEmpty;

// Null goes in and comes out as null, so the result can be passed straight to elementOf and the
// converters.
const Value* memberOf(const Value* object, const char* key) {
    return object == nullptr || key == nullptr ? nullptr : qjson::findMember(*object, key);
}

const Value* elementOf(const Value* array, int index) {
    // The negative test must come before the cast, which would turn -1 into a huge index.
    return array == nullptr || index < 0 ? nullptr : qjson::findElement(*array, static_cast<size_t>(index));
}

int toInt(const Value* v, int def) {
    const std::optional<int64_t> n = v ? qjson::lenientInt(*v) : std::nullopt;
    // Out-of-range numbers give the default rather than a truncated value: 3000000000 does not fit
    // an int, so def is returned.
    return n && *n >= INT_MIN && *n <= INT_MAX ? static_cast<int>(*n) : def;
}

double toDouble(const Value* v, double def) {
    return v ? qjson::lenientNumber(*v).value_or(def) : def;
}

std::string toText(const Value* v, const std::string& def) {
    return v ? qjson::lenientText(*v).value_or(def) : def;
}

}  // namespace

// A default-made dictionary has no Impl: it is invalid, yet its parse error is empty.
JsonDictionary::JsonDictionary() = default;
JsonDictionary::~JsonDictionary() = default;
JsonDictionary::JsonDictionary(const JsonDictionary&) = default;
JsonDictionary& JsonDictionary::operator=(const JsonDictionary&) = default;
JsonDictionary::JsonDictionary(JsonDictionary&&) noexcept = default;
JsonDictionary& JsonDictionary::operator=(JsonDictionary&&) noexcept = default;

JsonDictionary JsonDictionary::parse(std::string_view text) {
    JsonDictionary out;
    out.impl_ = std::make_shared<Impl>();
    auto doc = std::make_shared<qjson::Document>();
    // On failure the Impl stays with a null object, so the result is invalid but still carries the
    // error text.
    if (!qjson::parse(text, doc.get(), &out.impl_->error)) return out;
    if (!doc->IsObject()) {
        out.impl_->error = "not a JSON object";
        return out;
    }
    // Must come before the move below, which leaves doc null. The document itself stays at the
    // same address, so the pointer remains good.
    out.impl_->object = doc.get();
    out.impl_->doc = std::move(doc);
    return out;
}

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
        // The explicit length keeps names that contain a null character whole.
        keys.emplace_back(it->name.GetString(), it->name.GetStringLength());
    }
    return keys;
}

int JsonDictionary::getIntValue(const char* key, int def) const {
    return isValid() ? toInt(memberOf(impl_->object, key), def) : def;
}

// No narrowing happens here, so a value such as 3000000000, for which getIntValue falls back to
// def, is returned as it is.
long long JsonDictionary::getInt64Value(const char* key, long long def) const {
    const Value* v = isValid() ? memberOf(impl_->object, key) : nullptr;
    return v ? qjson::lenientInt(*v).value_or(def) : def;
}

double JsonDictionary::getFloatValue(const char* key, double def) const {
    return isValid() ? toDouble(memberOf(impl_->object, key), def) : def;
}

bool JsonDictionary::getBoolValue(const char* key, bool def) const {
    const Value* v = isValid() ? memberOf(impl_->object, key) : nullptr;
    return v ? qjson::lenientBool(*v).value_or(def) : def;
}

std::string JsonDictionary::getStringValue(const char* key, const std::string& def) const {
    return isValid() ? toText(memberOf(impl_->object, key), def) : def;
}

JsonDictionary JsonDictionary::getSubDictionary(const char* key) const {
    JsonDictionary out;
    if (!isValid()) return out;
    const Value* v = memberOf(impl_->object, key);
    // A missing key and a value of another type both give an invalid dictionary with no error
    // text.
    if (v == nullptr || !v->IsObject()) return out;
    out.impl_ = std::make_shared<Impl>();
    // Sharing the document keeps the inner object alive after the parent dictionary is gone.
    out.impl_->doc = impl_->doc;
    out.impl_->object = v;
    return out;
}

// This and the three tests below look at the stored type without lenient conversion, so a getter
// may still convert a value that fails its test. A missing key gives false.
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
    // The size is unsigned and could exceed an int, so it is capped instead of turning negative.
    return v->Size() > static_cast<rapidjson::SizeType>(INT_MAX) ? INT_MAX : static_cast<int>(v->Size());
}

// A missing key and a negative index end in the default as well, because the null passes through
// elementOf into toInt.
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
    return toText(elementOf(memberOf(impl_->object, key), index), def);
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

// Writes only the object this dictionary points at, not the whole shared document. An invalid
// dictionary gives "{}", just as an empty object would, so use isValid to tell them apart.
std::string JsonDictionary::toString() const {
    return isValid() ? qjson::toJson(*impl_->object) : "{}";
}

}  // namespace engine
