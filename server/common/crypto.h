// Digests, MACs, random identifiers and Base64 for the server. libcrypto gives MD5 and HMAC-SHA1 (the
// request signature); libsodium gives SHA-256 (stored token hashes) and the CSPRNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qserver {

// Must run once before any random value is drawn; false when libsodium cannot start.
bool initCrypto();

std::string md5Hex(std::string_view data);
std::string hmacSha1Hex(std::string_view text, std::string_view key);
std::string sha256Hex(std::string_view data);
// Bytes as lowercase hex.
std::string hexEncode(std::string_view bytes);
// The bytes of a lowercase or uppercase hex text; none when it is not one.
std::optional<std::string> hexDecode(std::string_view hex);

// Equal length and equal bytes, in time independent of where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// `bytes` random bytes as lowercase hex.
std::string randomHex(size_t bytes);
// A 36-character UUID text (version 4).
std::string randomUuid();
// A 24-hex-digit document id: 4 bytes of seconds (so ids sort roughly by creation) and 8 random bytes.
std::string newObjectId();
bool isObjectId(std::string_view text);

std::string base64Encode(std::string_view data);
// Standard alphabet with "=" padding; none when the text is not canonical Base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace qserver
