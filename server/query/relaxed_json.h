// The relaxed JSON the client writes its query and sort texts in: JSON plus single-quoted strings and
// bare (unquoted) member names such as $and, red.uid or profile.xp. A strict recursive-descent parser
// with bounded depth and size; it never crashes and names what it could not read.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace qserver {

// Longest query or sort text read; a friends query of 500 object ids fits comfortably.
constexpr size_t kMaxRelaxedJsonBytes = 64 * 1024;
// Deepest nesting of objects and arrays; the screens' queries nest five levels.
constexpr int kMaxRelaxedJsonDepth = 16;

bool parseRelaxedJson(std::string_view text, rapidjson::Document* out, std::string* error);

}  // namespace qserver
