/*
 * Applies one player's leaving to a match: the rules core rewrites the state text, the results go
 * back into the match document, and a finished match is settled and recorded before it is stored,
 * scheduled and announced. Refusals come before the first write and fill `outcome`; a later false
 * leaves `outcome` alone and means that the store failed.
 */
#include "game/resignation.h"

#include "game/dice.h"
#include "game/economy.h"
#include "game/match_result.h"
#include "game/notifications.h"
#include "game/rules_gate.h"
#include "game/schedule.h"
#include "game/state_text.h"
#include "game/stats.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

bool applyResignation(GameContext& ctx, StoreTx& tx, const std::string& gameId, rapidjson::Document& match,
                      int color, bool byServer, ResignOutcome* outcome) {
    const RulesFacts& f = rulesFacts();
    // Taken before any change, so settlement and result see the leaving player's status as it was.
    Seats seats = readSeats(match);
    MatchState before;
    std::string why;
    std::string data = stringMember(match, "data").value_or("");
    if (!parseStateText(data, &before, &why)) {
        outcome->status = 409;
        outcome->refusal = "the match's state cannot be read: " + why;
        return false;
    }
    auto after = resign(data, color);
    if (!after) {
        outcome->status = 409;
        outcome->refusal = "the rules cannot read the match's state";
        return false;
    }
    int moverBefore = before.turno;
    // Once the match has ended the turn names the winner, so `moverAfter` serves as the winner
    // below.
    int moverAfter = quindal::colorIndex(after->turn);
    auto& a = match.GetAllocator();
    setMember(match, "data", textValue(after->data, a), a);
    setMember(match, "turn", textValue(after->turn, a), a);
    if (after->ended) {
        setMember(match, "state", rapidjson::Value(f.estadoTerminada), a);
        if (auto seed = revealSeed(tx, gameId)) setMember(match, kSeedMember, textValue(*seed, a), a);
    }
    setMember(match, "version", rapidjson::Value(lenientInt(match, "version").value_or(0) + 1), a);
    setSeatStatus(match, color, f.jugadorRetirado);
    if (after->ended) {
        Settlement settlement;
        if (!settleMatch(tx, gameId, seats, moverAfter, &settlement) ||
            !recordResult(tx, match, seats, byServer ? MatchEnd::Deadline : MatchEnd::Resignation, moverAfter,
                          color, settlement) ||
            !recordMatchEnd(tx, seats, moverAfter, settlement))
            return false;
    }
    // If someone else was to move, their deadline keeps running; a new mover gets a full turn.
    if (!after->ended && moverAfter != moverBefore) restartTurnClock(ctx, match);
    if (tx.replaceDocument("Partidas", gameId, toJson(match)) != StoreCode::Ok) return false;
    // With `byServer` false here, the missed turns of `color` are cleared; for a finished match
    // the pending action is removed.
    if (!scheduleNext(ctx, tx, gameId, match, color, false)) return false;

    if (after->ended) {
        return sendNotices(ctx, tx, endNotices(gameId, seats, color, moverAfter, true));
    }
    // Notices go by the statuses after the resignation.
    seats.seat[static_cast<size_t>(color)].status = f.jugadorRetirado;
    return sendNotices(ctx, tx, turnNotices(gameId, seats, color, moverBefore, moverAfter, true));
}

}  // namespace qserver::game
