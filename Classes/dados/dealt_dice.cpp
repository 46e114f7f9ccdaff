/*
 * Derives repeatable dice and a hex digest from a match seed. dealtRoll takes bytes from one keyed
 * hash block after another until it has enough dice, while seedCommitment hashes the seed alone.
 * No state is kept between calls, so equal arguments give equal results.
 */
#include "dados/dealt_dice.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace quindal {

namespace {

constexpr int kFaces = 6;
// Bytes at or above this are skipped, so that every face is drawn from 42 byte values alike.
constexpr int kUnbiasedBelow = 252;

std::string hmacSha256(std::string_view text, std::string_view key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, &length);
    return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

std::vector<int> dealtRoll(std::string_view seed, int64_t version, int roll, int dice) {
    std::vector<int> out;
    for (int block = 0; static_cast<int>(out.size()) < dice; ++block) {
        // Version 12, roll 0 hashes "12:0:0" first and "12:0:1" only if dice are still wanted.
        std::string message =
            std::to_string(version) + ":" + std::to_string(roll) + ":" + std::to_string(block);
        // Read as unsigned: where char is signed, byte 255 would be -1, pass the test below and
        // give a die of 0.
        for (unsigned char b : hmacSha256(message, seed)) {
            if (b >= kUnbiasedBelow) continue;
            // Byte 251 gives 251 % 6 + 1 = 6.
            out.push_back(b % kFaces + 1);
            if (static_cast<int>(out.size()) == dice) break;
        }
    }
    return out;
}

std::string seedCommitment(std::string_view seed) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(seed.data(), seed.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

}  // namespace quindal
