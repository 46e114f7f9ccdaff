// lenient.h — reading members of backend documents that may hold a number or a text.
//
// As text, a number gives its decimal form; as an integer, a text is parsed as a decimal integer;
// anything else (or a missing member) gives no text or 0. Ids are compared as texts.
#pragma once

#include <optional>
#include <string>

#include <rapidjson/document.h>

namespace velmorix {

std::optional<std::string> memberText(const rapidjson::Value& object, const char* key);
long long memberInt(const rapidjson::Value& object, const char* key);
// The same for a value itself (an array element, say).
std::optional<std::string> valueText(const rapidjson::Value& v);
long long valueInt(const rapidjson::Value& v);

// Compact JSON text of a value.
std::string toJson(const rapidjson::Value& v);

}  // namespace velmorix
