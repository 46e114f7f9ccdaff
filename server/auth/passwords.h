// Password hashing with Argon2id (libsodium), with a bound on how many hashes run at once so that a
// burst of logins cannot take all the memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/limits.h"

namespace qserver {

struct PasswordCost {
    uint64_t ops = 2;
    uint64_t memoryKiB = 64 * 1024;
};

std::optional<std::string> hashPassword(std::string_view password, PasswordCost cost);
bool verifyPassword(std::string_view hash, std::string_view password);
// Spends the time of one verification, so that an unknown account answers as slowly as a known one.
void verifyAgainstNothing(std::string_view password, PasswordCost cost);

}  // namespace qserver
