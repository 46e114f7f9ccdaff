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

#include <rapidjson/document.h>

#include "dados/dealt_dice.h"
#include "game/turn_replay.h"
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

// The recipe itself (dados/dealt_dice.h), which the game also runs to check a finished match.
using quindal::dealtRoll;

// The seed of a match, how many rolls of its current version were dealt, and the position each roll
// k >= 1 was asked with (entry k - 1): a turn must pass through those, so nobody reads a roll ahead
// of the moves before it.
struct DiceRecord {
    std::string seed;     // raw bytes
    int64_t version = 0;  // the version `dealt` counts for
    int dealt = 0;
    std::vector<std::string> checkpoints;  // state texts
};
std::optional<DiceRecord> loadDice(StoreTx& tx, const std::string& matchId);
// The rolls dealt so far for `version` (none when the record counts another version).
std::vector<std::vector<int>> rollsDealt(const DiceRecord& record, int64_t version, int dice);

// What a replay of the current turn needs from the match and its dice: the match's preferences, the
// rolls dealt for `version` and the positions they were asked with.
void replayDice(const rapidjson::Value& match, const DiceRecord& record, int64_t version,
                ReplayInput* replay);

// Draws a seed for a new match and stores it; `seedHash` gets its SHA-256 in hex.
bool newDice(StoreTx& tx, const std::string& matchId, std::string* seedHash);

struct DealOutcome {
    int status = 200;  // not 200: refused with `refusal`, nothing changed
    std::string refusal;
    int64_t version = 0;
    std::vector<int> dice;
};
// A request for a roll: roll k >= 1 comes with `position`, the sender's state text after playing
// rolls 0 .. k - 1 and their bonus counts.
struct RollRequest {
    std::string matchId;
    std::string userId;
    int64_t roll = 0;
    std::optional<std::string> position;
};
// The check that the position of a request for the next roll is reachable, made before the write that
// deals it (the store's writer never waits for the rules core); the write uses it only when the match
// and its dice are still where it was made.
struct PreparedDeal {
    bool ready = false;
    std::string key;  // the match's version and data and the rolls dealt it was made from
    ReplayResult result;
};
void prepareDeal(Store& store, const RollRequest& request, PreparedDeal* out);
// Roll k of the current turn for the sender, who must be the player to move. A roll already dealt
// answers the same dice to the same position; the next one is dealt when its position is one the
// rolls before it reach; anything else is refused.
bool dealRoll(StoreTx& tx, const RollRequest& request, const PreparedDeal* prepared, DealOutcome* out);

// Writes the record back (the server deals the rolls of a turn it plays itself this way).
bool saveDice(StoreTx& tx, const std::string& matchId, const DiceRecord& record);

// The seed in hex, to be shown in the match once it has ended.
std::optional<std::string> revealSeed(StoreTx& tx, const std::string& matchId);

}  // namespace qserver::game
