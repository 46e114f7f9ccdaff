// The dealt dice of online matches, as the match document shows them. Every online match has a secret
// seed from its creation; the recipe that draws each roll from it (dados/dealt_dice.h) is shared with
// the game, which checks a finished match on the device. The match shows the seed's SHA-256 from its
// creation and the seed itself once it has ended, so that anyone can recompute every roll.
#pragma once

#include <cstddef>

#include "dados/dealt_dice.h"

namespace qserver::game {

// Members of the match document: the seed's SHA-256 (hex) from creation, the seed (hex) once ended.
inline constexpr const char* kSeedHashMember = "seed_hash";
inline constexpr const char* kSeedMember = "seed";
// Bytes of a seed.
constexpr size_t kSeedBytes = 32;
// Rolls one turn can use: a third six (or third doubles) ends it.
constexpr int kMaxRollsPerTurn = 3;

using quindal::dealtRoll;

}  // namespace qserver::game
