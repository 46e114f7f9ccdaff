// The request and answer as the service sees them, free of the HTTP library's types.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qserver {

struct Request {
    std::string method;                                        // "GET", "POST", …
    std::string path;                                          // the target before "?", not decoded
    std::string query;                                         // the target after "?", not decoded
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
    std::string remoteAddress;

    // The first header of that name (names compare case-insensitively), or null.
    const std::string* header(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A JSON error answer: {"error": message, "code": status}.
Response errorResponse(int status, std::string_view message);
Response jsonResponse(std::string body);

}  // namespace qserver
