/*
 * Hashes and checks passwords with libsodium while holding one of a fixed number of process-wide
 * slots. A call beyond that number blocks until another finishes. verifyAgainstNothing goes
 * through the same two functions, so it queues for slots as well.
 */
#include "auth/passwords.h"

#include <sodium.h>

#include <mutex>
#include <semaphore>

namespace qserver {

namespace {

// Argon2id hashes computed at the same time; each takes the configured memory.
constexpr int kMaxConcurrentHashes = 4;

std::counting_semaphore<kMaxConcurrentHashes>& hashSlots() {
    static std::counting_semaphore<kMaxConcurrentHashes> slots(kMaxConcurrentHashes);
    return slots;
}

// Gives the slot back on every way out, including an early return.
struct SlotGuard {
    SlotGuard() { hashSlots().acquire(); }
    ~SlotGuard() { hashSlots().release(); }
};

}  // namespace

std::optional<std::string> hashPassword(std::string_view password, PasswordCost cost) {
    char out[crypto_pwhash_STRBYTES];
    SlotGuard slot;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops, cost.memoryKiB * 1024,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

bool verifyPassword(std::string_view hash, std::string_view password) {
    std::string h(hash);  // needs a NUL-terminated text
    SlotGuard slot;
    // The cost is read from the hash text itself, so hashes made under other settings still
    // verify.
    return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstNothing(std::string_view password, PasswordCost cost) {
    static std::once_flag once;
    static std::string dummy;
    // Made once, with the cost passed by the first call; threads arriving meanwhile wait for it.
    std::call_once(once, [&] { dummy = hashPassword("not a password", cost).value_or(""); });
    if (!dummy.empty()) verifyPassword(dummy, password);
}

}  // namespace qserver
