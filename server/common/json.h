// Small helpers on rapidjson: the strict body parser (depth- and size-bounded, UTF-8 checked), the
// compact writer, and typed member readers that never assert.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qserver {

// Deepest nesting of objects and arrays accepted in a body; the client's documents nest three levels.
constexpr int kMaxJsonDepth = 32;

// Parses a request body as strict JSON. On failure returns false and a short reason in `error`.
bool parseJsonBody(std::string_view text, rapidjson::Document* out, std::string* error);

std::string toJson(const rapidjson::Value& value);

const rapidjson::Value* findMember(const rapidjson::Value& object, std::string_view name);
std::optional<std::string> stringMember(const rapidjson::Value& object, std::string_view name);
std::optional<int64_t> intMember(const rapidjson::Value& object, std::string_view name);
// Lenient: an integer, or a text holding a decimal integer.
std::optional<int64_t> lenientIntMember(const rapidjson::Value& object, std::string_view name);

void setMember(rapidjson::Value& object, std::string_view name, rapidjson::Value value,
               rapidjson::Document::AllocatorType& allocator);
void removeMember(rapidjson::Value& object, std::string_view name);

inline rapidjson::Value textValue(std::string_view text, rapidjson::Document::AllocatorType& allocator) {
    return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

}  // namespace qserver
