#include "game/dealt_dice.h"

#include <string>

#include "common/crypto.h"

namespace qserver::game {

namespace {

constexpr int kFaces = 6;
// Bytes at or above this are skipped, so that every face is drawn from 42 byte values alike.
constexpr int kUnbiasedBelow = 252;

}  // namespace

std::vector<int> dealtRoll(std::string_view seed, int64_t version, int roll, int dice) {
    std::vector<int> out;
    for (int block = 0; static_cast<int>(out.size()) < dice; ++block) {
        std::string message =
            std::to_string(version) + ":" + std::to_string(roll) + ":" + std::to_string(block);
        for (unsigned char b : hmacSha256(message, seed)) {
            if (b >= kUnbiasedBelow) continue;
            out.push_back(b % kFaces + 1);
            if (static_cast<int>(out.size()) == dice) break;
        }
    }
    return out;
}

}  // namespace qserver::game
