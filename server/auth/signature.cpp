/*
 * Rebuilds the text a client should have signed and compares its MAC with the one sent.
 * checkSignature reads the headers, has parseRequestDate hold the date to the window, hashes the
 * body and passes the pieces to stringToSign. The cheap header and date checks come before any
 * hashing, and the first one that fails names the reason. needsSignature is a separate question
 * that checkSignature does not ask itself.
 */
#include "auth/signature.h"

#include "common/crypto.h"

namespace qserver {

namespace {

// Does no bounds check, so the caller must have made sure that at + count lies within the text.
bool readDigits(std::string_view text, size_t at, size_t count, int* out) {
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *out = v;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string stringToSign(std::string_view method, std::string_view bodyMd5, std::string_view date,
                         std::string_view signedPath) {
    std::string s(method);
    s += '\n';
    // The hash and the content type go in together or not at all, giving five lines or three.
    if (!bodyMd5.empty()) {
        s += bodyMd5;
        s += '\n';
        s += kSignedContentType;
        s += '\n';
    }
    s += date;
    s += '\n';
    s += signedPath;
    return s;
}

bool parseRequestDate(std::string_view text, std::time_t* out) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return false;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, 0, 4, &year) || !readDigits(text, 5, 2, &month) || !readDigits(text, 8, 2, &day) ||
        !readDigits(text, 11, 2, &hour) || !readDigits(text, 14, 2, &minute) ||
        !readDigits(text, 17, 2, &second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    // timegm rolls an impossible day over instead of failing: 31 April becomes 1 May, so the day
    // comes back as 1 and not 31.
    if (back.tm_mday != day) return false;  // 31 April and the like
    *out = t;
    return true;
}

bool needsSignature(const Request& request) {
    if (request.method == "GET") return true;
    return (request.method == "POST" || request.method == "PUT") && !request.body.empty();
}

std::string checkSignature(const Request& request, std::string_view secret, std::time_t now) {
    const std::string* signature = request.header("X-Nimbo-Signature");
    const std::string* date = request.header("Date");
    // A browser may not set Date itself; the web game sends the signed date under this name instead.
    if (date == nullptr) date = request.header("X-Nimbo-Date");
    if (signature == nullptr || date == nullptr) return "missing signature or date";
    std::time_t when = 0;
    if (!parseRequestDate(trimmed(*date), &when)) return "bad date text";
    // The window reaches 51300 seconds to either side of now, both ends included.
    if (when > now + kDateWindowSeconds || when < now - kDateWindowSeconds) return "date out of range";
    std::string md5;
    // A GET leaves md5 empty, which makes stringToSign choose its short form.
    if (request.method != "GET") {
        const std::string* type = request.header("Content-Type");
        if (type == nullptr || trimmed(*type) != kSignedContentType)
            return "content type must be application/json";
        md5 = md5Hex(request.body);
    }
    // The date goes in as the text that was sent, not as the parsed time, since the MAC covers its
    // exact characters.
    std::string expected =
        hmacSha1Hex(stringToSign(request.method, md5, trimmed(*date), request.path), secret);
    if (!constantTimeEquals(expected, trimmed(*signature))) return "bad signature";
    return "";
}

}  // namespace qserver
