// The dealt-dice recipe, which the service deals by and anyone can check a finished match with.
// Every online match has a secret seed from its creation; roll k of the turn at version v
// is drawn from HMAC-SHA-256(seed, "v:k:j"), so asking again gives the same dice and nobody can draw
// them but the service. The match shows the seed's SHA-256 from its creation and the seed itself once
// it has ended, so that anyone can recompute every roll of a finished match.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qserver::game {

// Members of the match document: the seed's SHA-256 (hex) from creation, the seed (hex) once ended.
inline constexpr const char* kSeedHashMember = "seed_hash";
inline constexpr const char* kSeedMember = "seed";
// Bytes of a seed.
constexpr size_t kSeedBytes = 32;
// Rolls one turn can use: a third six (or third doubles) ends it.
constexpr int kMaxRollsPerTurn = 3;

// The dice of roll `roll` of the turn at `version` (one or two values 1..6). `seed` is the raw seed.
std::vector<int> dealtRoll(std::string_view seed, int64_t version, int roll, int dice);

}  // namespace qserver::game
