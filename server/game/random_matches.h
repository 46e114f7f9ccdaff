// Random matches. Each request written to "PartidasAleatorias" is paired, in the write that stores it,
// with the oldest pending requests of other players; once enough players wait, their requests are
// used up (deleted: a request serves once) and a new match document is written for them in the form
// the lobby writes, its state from the rules core. The players are told with "newMatch".
#pragma once

#include <string>

#include "game/game_context.h"

namespace qserver::game {

constexpr const char* kRandomRequests = "PartidasAleatorias";
// Pending requests looked at when pairing, oldest first.
constexpr int64_t kPairingWindow = 200;

// Pairs the pending requests once `newRequestId` is stored. On success `matchId` names the match
// made, or stays empty when players are still missing. False when the store failed.
bool pairRandomRequests(GameContext& ctx, StoreTx& tx, const std::string& newRequestId, std::string* matchId);
// A request still pending after the wait gets computer players (of the configured level first) in the
// other seats; `matchId` stays empty when the request is gone or was used. False when the store failed.
bool pairWithComputers(GameContext& ctx, StoreTx& tx, const std::string& requestId, std::string* matchId);

}  // namespace qserver::game
