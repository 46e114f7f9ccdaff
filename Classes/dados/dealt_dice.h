// The recipe of the dice dealt in online matches, in one place for the service that deals them and
// for every program that checks a finished match (the game on the device, the simulator's verifier).
// Roll k of the turn at match version v: H = HMAC-SHA-256(seed, "v:k:j") for j = 0, 1, 2 …; each byte b
// of H below 252 gives the die 1 + b mod 6, until there are as many dice as the match plays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quindal {

// The dice of roll `roll` of the turn at `version` (one or two values 1..6); `seed` is the raw seed.
std::vector<int> dealtRoll(std::string_view seed, int64_t version, int roll, int dice);

// The seed's commitment: its SHA-256 in 64 lowercase hex digits.
std::string seedCommitment(std::string_view seed);

}  // namespace quindal
