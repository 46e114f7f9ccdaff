// Request signatures as the client makes them: HMAC-SHA1 under the app's secret of the lines
// method, [MD5 of the body, content type,] date text, signed path — joined by "\n".
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "http/message.h"

namespace qserver {

// The date text carries the device's local time without a zone, so it can only be held to a window
// as wide as the world's zones plus some clock error.
constexpr int64_t kDateWindowSeconds = 14 * 3600 + 15 * 60;

inline constexpr std::string_view kSignedContentType = "application/json";

// bodyMd5 empty: the three-line form of a GET.
std::string stringToSign(std::string_view method, std::string_view bodyMd5, std::string_view date,
                         std::string_view signedPath);

// "%Y-%m-%d %H:%M:%S", read as if it were UTC; false for any other shape or an impossible date.
bool parseRequestDate(std::string_view text, std::time_t* out);

// Whether the request must carry a signature: GET always, POST and PUT when they have a body.
bool needsSignature(const Request& request);

// Empty when the request's signature holds; otherwise why not.
std::string checkSignature(const Request& request, std::string_view secret, std::time_t now);

}  // namespace qserver
