// A player leaves a match. Their status becomes retired in their match entry and in the state text's
// records (the text rewritten by the rules core); when they were to move the turn passes on; when one
// active player remains the match ends with that player as the winner ("turn" their color, "state" the
// finished state), who gets the pot and the win.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "game/game_context.h"
#include "game/seats.h"

namespace qserver::game {

struct ResignOutcome {
    int status = 200;  // not 200: refused with `refusal`
    std::string refusal;
};

// Rewrites `match` (its "data", "turn", "state", the color's status, "version" + 1) and settles and
// notifies inside the transaction; `byServer` when the player ran out of time. False when refused or
// when the store failed.
bool applyResignation(GameContext& ctx, StoreTx& tx, const std::string& gameId, rapidjson::Document& match,
                      int color, bool byServer, ResignOutcome* outcome);

}  // namespace qserver::game
