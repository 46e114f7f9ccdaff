// nimbo_request.h — builds, signs and sends one backend request; every operation goes through here.
//
// Each call returns at once. The HTTP client keeps the callback object alive until its handler has run
// on the main thread. Absent texts are passed as empty ones.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/http.h"
#include "nimbo_callback.h"

// Name and value pairs of a query, in the order they are sent.
using NimboQueryParams = std::vector<std::pair<std::string, std::string>>;

class NimboRequest {
public:
    using Handler = engine::HttpResponseHandler;

    static constexpr const char* kContentType = "application/json";

    static void get(const std::string& path, NimboCallback* target, Handler handler);
    static void get(const std::string& path, const std::string& sessionToken, NimboCallback* target,
                    Handler handler);
    static void get(const std::string& path, const std::string& query, const std::string& sessionToken,
                    NimboCallback* target, Handler handler);
    // The same with the query as pairs: each name and value is encoded whole (urlEncodeValue), so a
    // value holding "&", "=" or "%" reaches the server as one value and adds no parameter.
    static void get(const std::string& path, const NimboQueryParams& query, const std::string& sessionToken,
                    NimboCallback* target, Handler handler);
    static void post(const std::string& path, const std::string& body, NimboCallback* target,
                     Handler handler);
    static void post(const std::string& path, const std::string& body, const std::string& authorization,
                     const std::string& sessionToken, NimboCallback* target, Handler handler);
    static void put(const std::string& path, const std::string& body, NimboCallback* target, Handler handler);
    static void put(const std::string& path, const std::string& body, const std::string& authorization,
                    const std::string& sessionToken, NimboCallback* target, Handler handler);
    static void del(const std::string& path, const std::string& sessionToken, NimboCallback* target,
                    Handler handler);

    // Local time as "%Y-%m-%d %H:%M:%S", the text both signed and sent as "Date:".
    static std::string getCurrentDate();
};

// Query encoding: "-", digits, letters, "_", "~", "&", "=" and "?" pass; every other byte is %XX.
std::string urlEncode(const std::string& text);
// A name or value of a query pair: digits, letters, "-", "_" and "~" pass; every other byte is %XX.
std::string urlEncodeValue(const std::string& text);
// The pairs joined by "&" and "=": encoded as sent, or plain as logged.
std::string queryText(const NimboQueryParams& query, bool encoded);

// Turns a callback class's completion into the HTTP client's handler type.
#define NIMBO_HTTP_HANDLER(f) static_cast<::engine::HttpResponseHandler>(&f)
