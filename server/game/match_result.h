// How a finished match ended, written into its match document as "result" for the players' end
// panels: {"how": "play" | "resignation" | "deadline", "winner": color, "by": the color that left or
// ran out of time (not for "play"), "paid": whether the match was played enough to pay, "coins": what
// the pot paid the winner (their own stake back and what they won), "stakes": {color: coins that
// player lost}, "xp": the win's experience the winner got}.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "game/economy.h"
#include "game/seats.h"
#include "store/store.h"

namespace qserver::game {

enum class MatchEnd { Play, Resignation, Deadline };

// Writes "result" into `match` once the pot is settled. A win by resignation or deadline earns the
// win's experience here, when the match was played (economy.h: it paid); a win by play earned it with
// its last turn.
bool recordResult(StoreTx& tx, rapidjson::Document& match, const Seats& seats, MatchEnd how, int winner,
                  int by, const Settlement& settlement);

}  // namespace qserver::game
