// nimbo_request.cpp — URLs, header lines in their fixed order, signatures and the log lines of a call.
#include "nimbo_request.h"

#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "nimbo_crypto.h"
#include "nimbo_sdk.h"

namespace {

using Type = engine::HttpRequest::Type;

// "%Y-%m-%d %H:%M:%S" is 19 characters; room for a year past 9999 all the same.
constexpr size_t kDateBufferSize = 32;

// Bodies of these paths carry credentials or a session token and are never logged.
bool bodyIsSecret(std::string_view path) {
    // These paths are compared as a whole. A new path whose body holds credentials has to be added
    // here, or sendWithBody will log that body.
    static constexpr std::string_view kSecretPaths[] = {"/account/login", "/account/logout",
                                                        "/account/create", "/account/link"};
    for (std::string_view secret : kSecretPaths) {
        if (path == secret) return true;
    }
    // A starts-with test: rfind from position 0 can match only at the start, so everything below
    // /account/password/ is covered.
    return path.rfind("/account/password/", 0) == 0;
}

// The path must begin with a slash: version "v1" and "/account/login" give "/v1/account/login".
// The same text goes into the URL and into the signature, so the two cannot drift apart.
std::string signedPath(const std::string& path) {
    return "/" + NimboSDK::getApiVersion() + path;
}

std::string requestUrl(const std::string& path) {
    return NimboSDK::getApiServerUrl() + signedPath(path);
}

// Newlines would split the line in the log.
std::string oneLine(std::string text) {
    // The replacement is a backslash and the letter n, which contains no newline, so searching on
    // from the same position always ends.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "\\n");
    return text;
}

// Cuts the body at its first NUL byte. It runs before logging, signing and sending, so all three
// work on the same text and the signature matches the bytes sent.
std::string uptoNul(const std::string& body) {
    return body.substr(0, std::strlen(body.c_str()));
}

// The single way out for all request types. It sets everything on the request before handing it to
// the shared client; an empty body sets no request data at all.
void send(Type type, const std::string& url, std::vector<std::string> headers, const std::string& body,
          NimboCallback* target, NimboRequest::Handler handler) {
    engine::HttpRequest* request = engine::HttpRequest::create();
    request->setUrl(url);
    request->setRequestType(type);
    request->setHeaders(headers);
    if (!body.empty()) request->setRequestData(body.data(), body.size());
    request->setResponseCallback(target, handler);
    engine::HttpClient::getInstance()->send(request);
}

void logSignature(const std::string& signature, const std::string& stringToSign) {
    ENGINE_LOGD("[Api Signature] - %s of %s", signature.c_str(), oneLine(stringToSign).c_str());
}

void sendWithBody(Type type, const char* method, const std::string& path, const std::string& rawBody,
                  const std::string& authorization, const std::string& sessionToken, NimboCallback* target,
                  NimboRequest::Handler handler) {
    // Taken once and used for both the signature and the Date header. Asking twice could cross a
    // second and make the two differ.
    const std::string date = NimboRequest::getCurrentDate();
    const std::string body = uptoNul(rawBody);
    if (bodyIsSecret(path) || body.empty()) {
        ENGINE_LOG("[Api Call] - %s", path.c_str());
    } else {
        ENGINE_LOG("[Api Call] - %s %s", path.c_str(), body.c_str());
    }
    std::vector<std::string> headers = {"X-Nimbo-ApiKey:" + NimboSDK::getApiKey(),
                                        std::string("Content-Type:") + NimboRequest::kContentType};
    // Signature and Date are added only when there is a body; a request without one carries the
    // key and content type, plus whichever of the two optional headers below apply.
    if (!body.empty()) {
        const std::string signature =
            NimboCrypto::sign(method, body, NimboRequest::kContentType, date, signedPath(path));
        logSignature(signature, NimboCrypto::stringToSign(method, body, NimboRequest::kContentType, date,
                                                          signedPath(path)));
        headers.push_back("X-Nimbo-Signature:" + signature);
        headers.push_back("Date:" + date);
    }
    // Authorization and session token are not part of the string to sign, and an empty text means
    // the header is left out, not sent empty.
    if (!authorization.empty()) headers.push_back("Authorization:" + authorization);
    if (!sessionToken.empty()) headers.push_back("X-Nimbo-SessionToken:" + sessionToken);
    send(type, requestUrl(path), std::move(headers), body, target, handler);
}

}  // namespace

namespace {

// Encodes byte by byte, so a UTF-8 character becomes several escapes and a space becomes %20, not
// a plus sign. A percent sign is escaped as well, so text that is already encoded would be encoded
// twice. With keepSeparators "a=b c" becomes "a=b%20c", without it "a%3Db%20c".
std::string percentEncode(const std::string& text, bool keepSeparators) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        // char may be signed; without the cast a byte above 127 would give a negative index into
        // kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_' || byte == '~';
        const bool separator = byte == '&' || byte == '=' || byte == '?';
        if (unreserved || (keepSeparators && separator)) {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0f]);
    }
    return out;
}

}  // namespace

// For a whole query written as one text: '&', '=' and '?' keep their meaning. A value that
// contains one of them needs urlEncodeValue.
std::string urlEncode(const std::string& text) {
    return percentEncode(text, true);
}

std::string urlEncodeValue(const std::string& text) {
    return percentEncode(text, false);
}

// The pairs q = "a&b" and limit = "5" give "q=a%26b&limit=5" encoded and "q=a&b&limit=5" plain.
// The plain form is for reading in the log only, since its values can no longer be told apart. An
// empty value still leaves "name=".
std::string queryText(const NimboQueryParams& query, bool encoded) {
    std::string out;
    for (const auto& [name, value] : query) {
        if (!out.empty()) out += '&';
        out += encoded ? urlEncodeValue(name) : name;
        out += '=';
        out += encoded ? urlEncodeValue(value) : value;
    }
    return out;
}

// Local time without a zone, such as "2024-03-09 07:05:00". Both the Date header and the signature
// use this text.
std::string NimboRequest::getCurrentDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[kDateBufferSize];
    const size_t size = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, size);
}

void NimboRequest::get(const std::string& path, NimboCallback* target, Handler handler) {
    get(path, "", "", target, handler);
}

void NimboRequest::get(const std::string& path, const std::string& sessionToken, NimboCallback* target,
                       Handler handler) {
    get(path, "", sessionToken, target, handler);
}

namespace {

// The query takes no part in a GET's signature: what is signed is the method, the date and the path.
void sendGet(const std::string& path, const std::string& plainQuery, const std::string& encodedQuery,
             const std::string& sessionToken, NimboCallback* target, NimboRequest::Handler handler) {
    // One date for the header and the signature, as in sendWithBody. The plain query goes only to
    // the log, the encoded one into the URL.
    const std::string date = NimboRequest::getCurrentDate();
    std::string url = requestUrl(path);
    if (!encodedQuery.empty()) url += "?" + encodedQuery;
    ENGINE_LOG("[Api Call] - %s%s%s", path.c_str(), plainQuery.empty() ? "" : "?", plainQuery.c_str());
    ENGINE_LOG("URL: %s", url.c_str());
    std::vector<std::string> headers = {"X-Nimbo-ApiKey:" + NimboSDK::getApiKey(), "Date:" + date};
    if (!sessionToken.empty()) headers.push_back("X-Nimbo-SessionToken:" + sessionToken);
    const std::string signature = NimboCrypto::sign("GET", date, signedPath(path));
    logSignature(signature, NimboCrypto::stringToSign("GET", date, signedPath(path)));
    headers.push_back("X-Nimbo-Signature:" + signature);
    send(Type::Get, url, std::move(headers), "", target, handler);
}

}  // namespace

void NimboRequest::get(const std::string& path, const std::string& query, const std::string& sessionToken,
                       NimboCallback* target, Handler handler) {
    // The query arrives as one text, so its separators are kept and only the rest is escaped.
    sendGet(path, query, query.empty() ? "" : urlEncode(query), sessionToken, target, handler);
}

void NimboRequest::get(const std::string& path, const NimboQueryParams& query,
                       const std::string& sessionToken, NimboCallback* target, Handler handler) {
    // Names and values are escaped one by one here, so a value may contain '&' or '='. Prefer this
    // form for text typed by a user.
    sendGet(path, queryText(query, false), queryText(query, true), sessionToken, target, handler);
}

void NimboRequest::post(const std::string& path, const std::string& body, NimboCallback* target,
                        Handler handler) {
    // The two empty texts stand for no Authorization and no session token header.
    post(path, body, "", "", target, handler);
}

void NimboRequest::post(const std::string& path, const std::string& body, const std::string& authorization,
                        const std::string& sessionToken, NimboCallback* target, Handler handler) {
    sendWithBody(Type::Post, "POST", path, body, authorization, sessionToken, target, handler);
}

void NimboRequest::put(const std::string& path, const std::string& body, NimboCallback* target,
                       Handler handler) {
    put(path, body, "", "", target, handler);
}

void NimboRequest::put(const std::string& path, const std::string& body, const std::string& authorization,
                       const std::string& sessionToken, NimboCallback* target, Handler handler) {
    // Differs from post only in the method, which is given twice: as the request type for the
    // client and as the text that is signed. The two must agree.
    sendWithBody(Type::Put, "PUT", path, body, authorization, sessionToken, target, handler);
}

// The path alone addresses what is deleted: there is no query, and the empty body makes send set
// no request data. An empty session token leaves its header out.
void NimboRequest::del(const std::string& path, const std::string& sessionToken, NimboCallback* target,
                       Handler handler) {
    ENGINE_LOG("[Api Call] - %s", path.c_str());
    std::vector<std::string> headers = {"X-Nimbo-ApiKey:" + NimboSDK::getApiKey(),
                                        "Date:" + getCurrentDate()};
    if (!sessionToken.empty()) headers.push_back("X-Nimbo-SessionToken:" + sessionToken);
    send(Type::Delete, requestUrl(path), std::move(headers), "", target, handler);
}
