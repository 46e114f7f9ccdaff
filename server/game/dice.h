// Dealt dice. Every online match has a secret seed from its creation; roll k of the turn at version v
// is drawn from HMAC-SHA-256(seed, "v:k:j"), so asking again gives the same dice and nobody can draw
// them but the service. The match shows the seed's SHA-256 from its creation and the seed itself once
// it has ended, so that anyone can recompute every roll of a finished match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace qserver::game {

// The seeds of the matches, one document per match ("_id" the match's), read by nobody.
inline constexpr const char* kDiceCollection = "_dice";
// Members of the match document: the seed's SHA-256 (hex) from creation, the seed (hex) once ended.
inline constexpr const char* kSeedHashMember = "seed_hash";
inline constexpr const char* kSeedMember = "seed";
// Bytes of a seed.
constexpr size_t kSeedBytes = 32;
// Rolls one turn can use: a third six (or third doubles) ends it.
constexpr int kMaxRollsPerTurn = 3;

// The dice of roll `roll` of the turn at `version` (one or two values 1..6). `seed` is the raw seed.
std::vector<int> dealtRoll(std::string_view seed, int64_t version, int roll, int dice);

// The seed of a match and how many rolls of its current version were dealt.
struct DiceRecord {
    std::string seed;     // raw bytes
    int64_t version = 0;  // the version `dealt` counts for
    int dealt = 0;
};
std::optional<DiceRecord> loadDice(StoreTx& tx, const std::string& matchId);
// The rolls dealt so far for `version` (none when the record counts another version).
std::vector<std::vector<int>> rollsDealt(const DiceRecord& record, int64_t version, int dice);

// Draws a seed for a new match and stores it; `seedHash` gets its SHA-256 in hex.
bool newDice(StoreTx& tx, const std::string& matchId, std::string* seedHash);

struct DealOutcome {
    int status = 200;  // not 200: refused with `refusal`, nothing changed
    std::string refusal;
    int64_t version = 0;
    std::vector<int> dice;
};
// Roll `roll` of the current turn of `matchId`, for `userId`, who must be the player to move. A roll
// already dealt answers the same dice; the next one is dealt; one further ahead is refused.
bool dealRoll(StoreTx& tx, const std::string& matchId, const std::string& userId, int64_t roll,
              DealOutcome* out);

// The seed in hex, to be shown in the match once it has ended.
std::optional<std::string> revealSeed(StoreTx& tx, const std::string& matchId);

}  // namespace qserver::game
