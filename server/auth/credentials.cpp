/*
 * Checks the shape of a login text and tidies e-mail addresses. parseCredentialText decodes the
 * Base64, takes the kind up to the first bar, asks fieldCount how many fields follow and cuts the
 * rest to match. Whether a password or token is right is not decided here.
 */
#include "auth/credentials.h"

#include "common/crypto.h"
#include "common/limits.h"

namespace qserver {

namespace {

int fieldCount(std::string_view kind) {
    if (kind == "silent" || kind == "session_token" || kind == "gamecenter") return 1;
    if (kind == "email" || kind == "facebook") return 2;
    if (kind == "twitter") return 3;
    return -1;
}

}  // namespace

std::optional<CredentialText> parseCredentialText(std::string_view base64) {
    if (base64.size() > kMaxCredentialText) return std::nullopt;
    auto plain = base64Decode(base64);
    if (!plain) return std::nullopt;
    std::string_view text(*plain);
    size_t bar = text.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    CredentialText out;
    out.kind = std::string(text.substr(0, bar));
    int count = fieldCount(out.kind);
    // An unknown kind came back as -1 and ends here, before its fields are looked at.
    if (count < 0) return std::nullopt;
    text.remove_prefix(bar + 1);
    for (int i = 0; i < count; ++i) {
        if (i == count - 1) {
            out.fields.emplace_back(text);
            break;
        }
        size_t next = text.find('|');
        if (next == std::string_view::npos) return std::nullopt;
        out.fields.emplace_back(text.substr(0, next));
        text.remove_prefix(next + 1);
    }
    // The loop above lets empty fields through, as in "silent|", so they are refused here.
    for (const auto& f : out.fields)
        if (f.empty()) return std::nullopt;
    return out;
}

std::string normaliseEmail(std::string_view email) {
    std::string out(email);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isPlausibleEmail(std::string_view email) {
    if (email.empty() || email.size() > kMaxEmailLength) return false;
    size_t at = email.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 >= email.size()) return false;
    for (char c : email)
        if (static_cast<unsigned char>(c) < 0x20 || c == '|') return false;
    return true;
}

}  // namespace qserver
