// A player's record, kept by the service in the profile's "stats" from the turns it checked and the
// matches it settled (no client writes it): matches played and won by number of players, captures,
// pieces brought home, coins won and lost, the winning streak and every die dealt to the player.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/economy.h"
#include "game/seats.h"
#include "game/state_text.h"
#include "store/store.h"

namespace qserver::game {

// The profile member that holds the record.
inline constexpr const char* kStatsMember = "stats";

// What one applied turn adds to its sender's record.
struct TurnTally {
    int captures = 0;
    int home = 0;               // pieces that reached their goal
    std::array<int, 6> dice{};  // how often each face 1..6 was dealt
    bool empty() const;
};

// The tally of a turn from the position before it to the one it reached; `dealt` are the rolls the
// turn used, as the service dealt them (a forced five counts as the die dealt).
TurnTally tallyTurn(const MatchState& before, const MatchState& after, int mover,
                    const std::vector<std::vector<int>>& dealt);

// Adds a turn's tally and `xp` experience to the player's profile in one write.
bool recordTurn(StoreTx& tx, const std::string& uid, int64_t xp, const TurnTally& tally);

// A match has ended with `winner` (a color of `seats`) and was settled: when it was played (it paid),
// every seated player played it (also those who left) and the winner won it, with what the settlement
// moved as coins won and lost; a match that was not played counts for nobody.
bool recordMatchEnd(StoreTx& tx, const Seats& seats, int winner, const Settlement& settlement);

}  // namespace qserver::game
