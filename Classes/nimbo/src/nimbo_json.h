// nimbo_json.h — the backend client's own JSON helpers: compact writing, tolerant reading of answers.
#pragma once

#include <rapidjson/document.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "engine/http.h"

namespace nimbo_detail {

// The iterative parser keeps hostile nesting in an answer off the call stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// Compact text, members in insertion order.
std::string toJsonText(const rapidjson::Value& value);
// A flat object of text members, in the order given.
std::string textObject(std::initializer_list<std::pair<const char*, std::string>> members);
// Parses text into document; a text that is not JSON leaves a null document. False then.
bool parseDocument(const char* data, size_t size, rapidjson::Document* document);

// Only 200 is a success; a transport failure has a negative status.
bool isSuccess(const engine::HttpResponse* response);
std::string bodyText(const engine::HttpResponse* response);

// A member read leniently: a number as its decimal text; a text as a decimal integer.
std::string textMember(const rapidjson::Value& object, const char* name);
bool integerMember(const rapidjson::Value& object, const char* name, long* value);

}  // namespace nimbo_detail
