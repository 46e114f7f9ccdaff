// Turn documents applied to their match. A turn is checked first on its own (outside the write: its
// fields and its state text, read back by the rules core), then against the match inside the write
// that stores it: the match's current "version", the player to move, and a replay by the rules core of
// the dice dealt for that version, which must reach the turn's state by legal moves. The match then
// gets the state reached, the turn's "turn" and "state" and a "version" one higher; the sender's stake,
// the experience earned, the win and the pot are settled and the players notified, all in that one
// transaction.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/state_text.h"
#include "game/turn_replay.h"

namespace qserver::game {

// Databases written by earlier servers hold one document per match here naming the last version
// applied ("<match>.<version>"); it goes with its match. Writes no longer need it: SQLite applies them
// one after another and on PostgreSQL both change the match's row, which only one of them can win, so two
// turns at one version never both commit.
inline constexpr const char* kAppliedVersions = "_applied";

struct TurnCheck {
    int status = 200;  // not 200: refused with `refusal`
    std::string refusal;
    bool resignation = false;
    int64_t version = 0;
    int player = quindal::kNoColor;         // the sender's color
    int turn = quindal::kNoColor;           // ordinary turns: the color to move next
    int64_t state = 0;                      // ordinary turns
    int64_t xp = 0;                         // ordinary turns: what the sender claims
    std::vector<std::vector<int>> tiradas;  // the "dice" of each entry of "tiradas"
    MatchState after;                       // the turn's state text
    std::string canonical;                  // the same, as the rules core writes it
    bool byServer = false;  // the server played it for an absent player (never read from a document)
};

// Checks a turn document on its own.
TurnCheck checkTurn(const rapidjson::Value& turn);

// The replay of an ordinary turn made before the write that applies it, so that a store with one
// writer never waits for the rules core (on other stores it is not made: `ready` stays false);
// `ready` when the match was at the turn's version with the sender to move. The write uses it only
// if the match is still where it was replayed from.
struct PreparedReplay {
    bool ready = false;
    int64_t version = 0;
    int dealt = 0;       // the rolls dealt when it was replayed
    std::string before;  // the match's "data" it was replayed from
    ReplayResult result;
};
void prepareReplay(GameContext& ctx, const std::string& gameId, const std::string& userId,
                   const TurnCheck& check, PreparedReplay* out);

struct TurnResult {
    int status = 200;  // not 200: refused with `refusal`; nothing was changed
    std::string refusal;
    std::optional<std::string> earlier;  // the same turn was applied before: answer this document
    int64_t appliedVersion = 0;          // the match's version the turn was applied to
};

// Applies a checked turn of `gameId` (with its replay made beforehand, if any). False when the turn is
// refused, was sent before (see `result`), or the store failed (result->status stays 200): the write
// must then be undone.
bool applyTurn(GameContext& ctx, StoreTx& tx, const rapidjson::Value& turn, const TurnCheck& check,
               const std::string& gameId, const PreparedReplay* prepared, TurnResult* result);

}  // namespace qserver::game
