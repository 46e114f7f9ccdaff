/*
 * Ties the game's side effects to the writes of matches, chat messages and random-match requests:
 * pots, dice seeds, schedules and notices go through the transaction of the write itself. Each
 * hook calls the other game modules in turn and returns false at the first failure. Cases with
 * nothing to do return true, so that they do not stop the write.
 */
#include "game/hooks.h"

#include "common/json.h"
#include "game/dice.h"
#include "game/economy.h"
#include "game/notifications.h"
#include "game/random_matches.h"
#include "game/schedule.h"
#include "game/seats.h"
#include "game/turns.h"

namespace qserver::game {

bool onMatchCreated(Context& ctx, StoreTx& tx, const std::string& matchId, const rapidjson::Value& match,
                    const std::string& creatorUid, int64_t stake) {
    Seats seats = readSeats(match);
    if (!openPot(tx, matchId, stake, creatorUid)) return false;
    if (!scheduleNext(ctx, tx, matchId, match, quindal::kNoColor, false)) return false;
    return sendNotices(ctx, tx, newMatchNotices(matchId, seats, creatorUid, false));
}

bool onMatchDeleting(StoreTx& tx, const std::string& matchId) {
    // settleWin has already deleted the pot of a won match, so refundPot finds none and nobody is
    // paid twice.
    if (!refundPot(tx, matchId) || !unschedule(tx, matchId)) return false;
    StoreCode seed = tx.deleteDocument(kDiceCollection, matchId);
    // A match without a stored seed can be deleted too.
    if (seed != StoreCode::Ok && seed != StoreCode::NotFound) return false;
    // The mark of the last version applied, left by earlier servers, goes with the match.
    auto stored = tx.getDocument("Partidas", matchId);
    if (!stored) return true;
    rapidjson::Document match;
    match.Parse(stored->json.c_str());
    int64_t version = match.HasParseError() ? 0 : lenientIntMember(match, "version").value_or(0);
    // A match at version 7 has its mark under the match id followed by ".6"; at version 0, or when
    // the match cannot be parsed, there is no mark to look for.
    if (version <= 0) return true;
    StoreCode gone = tx.deleteDocument(kAppliedVersions, matchId + "." + std::to_string(version - 1));
    return gone == StoreCode::Ok || gone == StoreCode::NotFound;
}

bool onChatCreated(Context& ctx, StoreTx& tx, const rapidjson::Value& chat) {
    std::string gameId = stringMember(chat, "game").value_or("");
    int sender = quindal::colorIndex(stringMember(chat, "player").value_or(""));
    auto stored = tx.getDocument("Partidas", gameId);
    // A negative index means that the chat's "player" is not a colour name, so there is no sender
    // to leave out or to quote.
    if (!stored || sender < 0) return true;
    rapidjson::Document match;
    match.Parse(stored->json.c_str());
    if (match.HasParseError()) return true;
    return sendNotices(
        ctx, tx, chatNotices(gameId, readSeats(match), sender, stringMember(chat, "text").value_or("")));
}

bool onRandomRequestCreated(Context& ctx, StoreTx& tx, const std::string& requestId) {
    std::string matchId;
    if (!pairRandomRequests(ctx, tx, requestId, &matchId)) return false;
    // A pairing has already scheduled its new match; only a request still waiting needs a schedule
    // of its own.
    return !matchId.empty() || scheduleRequest(ctx, tx, requestId);
}

}  // namespace qserver::game
