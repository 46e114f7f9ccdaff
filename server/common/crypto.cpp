/*
 * Wraps libcrypto and libsodium behind functions that take byte views and return strings, and adds
 * hex and Base64 coding of its own. Digests, MACs and random identifiers all end in toHex, so they
 * come out in lowercase, and texts compared with them must be lowercase too. The decoders return
 * nothing on malformed input rather than a partial result. No state is kept here, but initCrypto
 * has to succeed before the random functions are used.
 */
#include "common/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <ctime>

namespace qserver {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the high half of each byte first, so 0xAF becomes "af".
std::string toHex(const unsigned char* bytes, size_t count) {
    std::string out(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0x0f];
    }
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool initCrypto() {
    // sodium_init returns 1 when the library was already started, so a repeated call also counts
    // as success.
    return sodium_init() >= 0;
}

std::string md5Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    return toHex(digest, length);
}

std::string hmacSha1Hex(std::string_view text, std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    return toHex(digest, length);
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return toHex(digest, sizeof digest);
}

std::string hexEncode(std::string_view bytes) {
    return toHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// An empty text is valid and decodes to an empty string; an odd number of digits is refused.
std::optional<std::string> hexDecode(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out(hex.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<char>(hi * 16 + lo);
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp needs equal lengths. The length is therefore not hidden, only the place where
    // the bytes differ.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string randomUuid() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // The top half of byte 6 becomes the version digit 4, and the top two bits of byte 8 become
    // 10, so that digit is 8, 9, a or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    std::string hex = toHex(b, sizeof b);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

std::string newObjectId() {
    unsigned char b[12];
    uint32_t seconds = static_cast<uint32_t>(std::time(nullptr));
    // The highest byte goes first so that comparing two ids as text compares their seconds first.
    b[0] = static_cast<unsigned char>(seconds >> 24);
    b[1] = static_cast<unsigned char>(seconds >> 16);
    b[2] = static_cast<unsigned char>(seconds >> 8);
    b[3] = static_cast<unsigned char>(seconds);
    randombytes_buf(b + 4, 8);
    return toHex(b, sizeof b);
}

bool isObjectId(std::string_view text) {
    if (text.size() != 24) return false;
    for (char c : text) {
        // Uppercase digits are refused, in keeping with the lowercase ids newObjectId makes.
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
    }
    return true;
}

std::string base64Encode(std::string_view data) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for data shorter than two bytes.
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    size_t rest = data.size() - i;
    // One byte left over fills two characters: "M" is 0x4D, which gives the values 19 and 16, so
    // "TQ==".
    if (rest == 1) {
        uint32_t v = uint8_t(data[i]) << 16;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        // Two bytes are 16 bits, spread over three characters whose last two bits stay zero.
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group. Anywhere else "="
            // falls through to the checks below and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        uint32_t word =
            (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out += static_cast<char>((word >> 16) & 0xff);
        // Each "=" stands for one byte fewer: "TQ==" yields one byte, a group with a single "="
        // yields two.
        if (padding < 2) out += static_cast<char>((word >> 8) & 0xff);
        if (padding < 1) out += static_cast<char>(word & 0xff);
    }
    return out;
}

}  // namespace qserver
