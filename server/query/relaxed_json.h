// The relaxed JSON the client writes its query and sort texts in: JSON plus single-quoted strings and
// bare (unquoted) member names such as $and, red.uid or profile.xp. A strict recursive-descent parser
// with bounded depth and size; it never crashes and names what it could not read.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

#include "common/limits.h"

namespace qserver {

bool parseRelaxedJson(std::string_view text, rapidjson::Document* out, std::string* error);

}  // namespace qserver
