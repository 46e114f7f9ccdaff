// The credential texts of the login and password requests: Base64 of fields joined by "|", the first
// naming the kind ("silent|id", "email|address|password", "facebook|id|token", "session_token|token",
// "twitter|a|b|c", "gamecenter|id").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/limits.h"

namespace qserver {

struct CredentialText {
    std::string kind;
    std::vector<std::string> fields;  // after the kind
};

// None when the text is not Base64 or not of a known kind with its number of fields. The last field
// takes the rest of the text, so a password may itself hold "|".
std::optional<CredentialText> parseCredentialText(std::string_view base64);

// E-mail addresses are compared without regard to letter case.
std::string normaliseEmail(std::string_view email);
bool isPlausibleEmail(std::string_view email);

}  // namespace qserver
