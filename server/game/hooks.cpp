/*
 * Chains the game's side effects onto a document write, through the caller's transaction. A new
 * match gets its ledger, then its schedule, then its notices; a deleted one gives up its ledger,
 * schedule, dice seed and old version mark. For a chat message the color members are written
 * before it is stored and the notices sent after, both from the seats of the stored match.
 */
#include "game/hooks.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "game/dice.h"
#include "game/economy.h"
#include "game/notifications.h"
#include "game/profiles.h"
#include "game/random_matches.h"
#include "game/schedule.h"
#include "game/seats.h"
#include "game/turns.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

bool onMatchCreated(GameContext& ctx, StoreTx& tx, const std::string& matchId, const rapidjson::Value& match,
                    const std::string& creatorUid, int64_t stake) {
    Seats seats = readSeats(match);
    if (!openPot(tx, matchId, stake, creatorUid)) return false;
    if (!scheduleNext(ctx, tx, matchId, match, quindal::kNoColor, false)) return false;
    return sendNotices(ctx, tx, newMatchNotices(matchId, seats, creatorUid, false));
}

// Must run while the match is still stored, because its version is read from the document further
// down.
bool onMatchDeleting(StoreTx& tx, const std::string& matchId) {
    if (!refundPot(tx, matchId) || !unschedule(tx, matchId)) return false;
    StoreCode seed = tx.deleteDocument(kDiceCollection, matchId);
    if (seed != StoreCode::Ok && seed != StoreCode::NotFound) return false;
    // The mark of the last version applied, left by earlier servers, goes with the match.
    auto stored = tx.getDocument("Partidas", matchId);
    if (!stored) return true;
    rapidjson::Document match;
    int64_t version = qjson::parse(stored->json, &match) ? lenientInt(match, "version").value_or(0) : 0;
    if (version <= 0) return true;
    // The mark is keyed by the version before the stored one: match "m1" at version 7 removes
    // "m1.6".
    StoreCode gone = tx.deleteDocument(kAppliedVersions, matchId + "." + std::to_string(version - 1));
    return gone == StoreCode::Ok || gone == StoreCode::NotFound;
}

namespace {

// The seats of the match a chat message names and the sender's color; false when either is missing.
bool chatSeats(StoreTx& tx, const rapidjson::Value& chat, Seats* seats, int* sender) {
    auto stored = tx.getDocument("Partidas", stringMember(chat, "game").value_or(""));
    *sender = quindal::colorIndex(stringMember(chat, "player").value_or(""));
    if (!stored || *sender < 0) return false;
    rapidjson::Document match;
    if (!qjson::parse(stored->json, &match)) return false;
    *seats = readSeats(match);
    return true;
}

}  // namespace

bool writeChatSenders(StoreTx& tx, rapidjson::Document& chat) {
    Seats seats;
    int sender = quindal::kNoColor;
    if (!chatSeats(tx, chat, &seats, &sender)) return false;
    // The sender's current nickname replaces the one copied into the match, in this local copy
    // only; the copied one stays if the user or nickname is missing.
    if (auto user = loadUser(tx, seats[sender].uid))
        if (auto nickname = stringMember((*user)["profile"], "nickname"))
            seats.seat[static_cast<size_t>(sender)].nickname = *nickname;

    auto& a = chat.GetAllocator();
    constexpr std::string_view kKept[] = {"_id", "version", "app", "game", "player", "text", "date"};
    // Color members sent with the message go here too, so those added below cannot become
    // duplicates. EraseMember returns the next member, hence no ++m after it.
    for (auto m = chat.MemberBegin(); m != chat.MemberEnd();) {
        std::string_view name(m->name.GetString(), m->name.GetStringLength());
        if (std::find(std::begin(kKept), std::end(kKept), name) == std::end(kKept))
            m = chat.EraseMember(m);
        else
            ++m;
    }
    // In the order of the rules core's player map: by color name.
    for (const char* name : {"blue", "green", "red", "yellow"}) {
        int c = quindal::colorIndex(name);
        if (!seats.has(c)) continue;
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("uid", textValue(seats[c].uid, a), a);
        entry.AddMember("nickname", textValue(seats[c].nickname, a), a);
        chat.AddMember(rapidjson::StringRef(name), entry, a);
    }
    return true;
}

bool onChatCreated(GameContext& ctx, StoreTx& tx, const rapidjson::Value& chat) {
    Seats seats;
    int sender = quindal::kNoColor;
    // The missing match or color that makes writeChatSenders fail is no error here: there is just
    // nobody to tell.
    if (!chatSeats(tx, chat, &seats, &sender)) return true;
    return sendNotices(ctx, tx,
                       chatNotices(stringMember(chat, "game").value_or(""), seats, sender,
                                   stringMember(chat, "text").value_or("")));
}

bool onRandomRequestCreated(GameContext& ctx, StoreTx& tx, const std::string& requestId) {
    std::string matchId;
    if (!pairRandomRequests(ctx, tx, requestId, &matchId)) return false;
    // An empty matchId means no pairing was made, and only then is the waiting request scheduled.
    return !matchId.empty() || scheduleRequest(ctx, tx, requestId);
}

}  // namespace qserver::game
