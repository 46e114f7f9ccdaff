// The query part of a request target: name=value pairs joined by "&", values percent-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/limits.h"

namespace qserver {

// Decodes "%XX" sequences ("+" stays "+": the client encodes "+" and spaces itself). None on a bad
// sequence.
std::optional<std::string> percentDecode(std::string_view text);

// Splits and decodes the pairs. The client leaves "&" and "=" unencoded inside its values, so a piece
// whose name is not one of `names` is joined back to the value before it: a searched nickname holding
// "&" stays one value. None when a piece does not decode or the text is too long.
std::optional<std::vector<std::pair<std::string, std::string>>> parseQueryParams(
    std::string_view text, const std::vector<std::string_view>& names);

}  // namespace qserver
