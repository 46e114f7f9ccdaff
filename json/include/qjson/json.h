// json.h — the one JSON helper of the client, the server and the tools, over rapidjson's document model.
//
// Parsing is strict and bounded: UTF-8 checked, nesting at most kMaxDepth levels (or a caller's lower
// limit), at most kMaxTextBytes, and a repeated member name is refused (a check could read one copy
// while a store or a screen reads the other). Nothing here asserts, throws or recurses past the limit.
//
// The lenient readers accept a number where a text is expected and a text where a number is, because
// the backend and older clients wrote ids and counts either way. A "numeric text" is a text that is
// exactly a JSON number: no spaces, no '+', no leading zeros, no trailing characters; it reads as that
// number. Every odd input has one answer ("-" is none: the caller's default):
//
//   value                    lenientText              lenientInt   lenientNumber  lenientBool
//   "abc"                    "abc"                    -            -              -
//   "12"                     "12"                     12           12.0           true
//   "12abc", " 12", "+12"    as written               -            -              -
//   "007", "", "0x1A"        as written               -            -              -
//   "2.7", "-2.7"            as written               2, -2        2.7, -2.7      true
//   "true", "false"          as written               -            -              true, false
//   12                       "12"                     12           12.0           true
//   0                        "0"                      0            0.0            false
//   42.0                     "42"                     42           42.0           true
//   2.7, -2.7                "2.7", "-2.7"            2, -2        2.7, -2.7      true
//   1e300                    "1e300"                  -            1e300          true
//   18446744073709551615     "18446744073709551615"   -            1.8446744e19   true
//   true, false              -                        -            -              true, false
//   null, [..], {..}         -                        -            -              -
//   a missing member         -                        -            -              -
//
// A fraction reads as an integer truncated toward zero; an integer that a 64-bit signed integer cannot
// hold is none rather than clamped. The strict readers take only the JSON type they name.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qjson {

using Value = rapidjson::Value;
using Document = rapidjson::Document;
using Allocator = rapidjson::Document::AllocatorType;

// Deepest nesting of objects and arrays any text may have; the writer and rapidjson's value
// destructor recurse once per level.
inline constexpr int kMaxDepth = 64;
// Largest text parsed; documents, answers and scene files are at most a few hundred kilobytes.
inline constexpr size_t kMaxTextBytes = size_t{64} * 1024 * 1024;

// Parsing

// Parses text into `out`. On failure `out` is null, false is returned and `error` (when given) names
// the fault. `maxDepth` may only lower kMaxDepth.
bool parse(std::string_view text, Document* out, std::string* error = nullptr, int maxDepth = kMaxDepth);

// Writing

// Compact text (no spaces, no line breaks), members in insertion order.
std::string toJson(const Value& value);
// A flat object of text members, in the order given (a map's in its key order).
std::string textObject(std::initializer_list<std::pair<const char*, std::string>> members);
std::string textObject(const std::map<std::string, std::string>& members);
inline Value textValue(std::string_view text, Allocator& allocator) {
    return Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}
// Replaces the member's value in place, or appends the member.
void setMember(Value& object, std::string_view name, Value value, Allocator& allocator);
// Erases the member, keeping the order of the others.
void removeMember(Value& object, std::string_view name);

// Finding: null when `object` is no object, `array` no array, or the member or element is not there.

const Value* findMember(const Value& object, std::string_view name);
const Value* findElement(const Value& array, size_t index);

// Strict readers

std::optional<std::string> stringMember(const Value& object, std::string_view name);
std::optional<int64_t> intMember(const Value& object, std::string_view name);
// The text members of a flat object such as textObject writes; `skipped` counts the members that are
// no text. Empty when `object` is no object.
std::map<std::string, std::string> textMembers(const Value& object, size_t* skipped = nullptr);

// Lenient readers (the table above), of a value and of a member

std::optional<std::string> lenientText(const Value& value);
std::optional<int64_t> lenientInt(const Value& value);
std::optional<double> lenientNumber(const Value& value);
std::optional<bool> lenientBool(const Value& value);
std::optional<std::string> lenientText(const Value& object, std::string_view name);
std::optional<int64_t> lenientInt(const Value& object, std::string_view name);
std::optional<double> lenientNumber(const Value& object, std::string_view name);
std::optional<bool> lenientBool(const Value& object, std::string_view name);

}  // namespace qjson
