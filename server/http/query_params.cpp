/*
 * Turns a query text into decoded pairs in two passes. The first splits the raw text at "&" and
 * rejoins pieces that start no known name; the second decodes names and values. Decoding comes
 * last so that an encoded "&" or "=" never acts as a separator.
 */
#include "http/query_params.h"

namespace qserver {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%4" gives 2 >= 2 and fails, "%41" gives 2 >= 3 and goes on
        // to 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]);
        int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseQueryParams(
    std::string_view text, const std::vector<std::string_view>& names) {
    if (text.size() > kMaxQueryStringBytes) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> raw;
    size_t start = 0;
    // `<=` lets a trailing "&" yield one last empty piece, so "q=a&" with "q" known keeps the
    // value "a&".
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        std::string_view piece =
            text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        size_t eq = piece.find('=');
        std::string_view name = piece.substr(0, eq);
        bool known = false;
        for (auto n : names) known = known || (eq != std::string_view::npos && n == name);
        // The first piece has no value to join, so it starts a pair even when unknown. With "q"
        // and "n" known, "q=a&b=c&n=1" gives q = "a&b=c" and n = "1".
        if (known || raw.empty()) {
            std::string value =
                eq == std::string_view::npos ? std::string() : std::string(piece.substr(eq + 1));
            raw.emplace_back(std::string(name), value);
        } else {
            raw.back().second += "&";
            raw.back().second += piece;
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [name, value] : raw) {
        // An empty text still makes one empty pair, dropped here.
        if (name.empty() && value.empty()) continue;
        auto n = percentDecode(name);
        auto v = percentDecode(value);
        if (!n || !v) return std::nullopt;
        out.emplace_back(std::move(*n), std::move(*v));
    }
    return out;
}

}  // namespace qserver
