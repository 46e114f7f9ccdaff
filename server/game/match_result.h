// How a finished match ended, written into its match document as "result" for the players' end
// panels: {"how": "play" | "resignation" | "deadline", "winner": colour, "by": the colour that left or
// ran out of time (not for "play"), "coins": what the pot paid the winner, "stakes": {colour: coins
// taken from that player}, "xp": the win's experience the winner got}.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "game/seats.h"
#include "store/store.h"

namespace qserver::game {

enum class MatchEnd { Play, Resignation, Deadline };

// Writes "result" into `match` before the pot is settled. A win by resignation or deadline earns the
// win's experience here, when the match was played (the winner sent a turn of their own in it); a
// win by play earned it with its last turn.
bool recordResult(StoreTx& tx, const std::string& gameId, rapidjson::Document& match, const Seats& seats,
                  MatchEnd how, int winner, int by);

}  // namespace qserver::game
