/*
 * A turn goes through three stages here. checkTurn reads the document by itself, without the
 * store, and fills a TurnCheck that the other two rely on. prepareReplay copies the match's
 * position in a short read and runs the costly replay after that read has ended, keeping what it
 * started from. applyTurn runs inside the caller's transaction: it reads the match afresh, sets
 * repeats apart from refusals, takes the prepared replay or makes its own, and only then writes
 * the match and everything that follows from the turn.
 */
#include "game/turns.h"

#include <algorithm>

#include "common/crypto.h"
#include "game/dice.h"
#include "game/economy.h"
#include "game/match_result.h"
#include "game/notifications.h"
#include "game/resignation.h"
#include "game/schedule.h"
#include "game/seats.h"
#include "game/stats.h"
#include "game/turn_replay.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

constexpr const char* kMatches = "Partidas";
constexpr const char* kTurns = "Turnos";
// Turns of one match at one version by one player looked at to recognise a turn sent twice.
constexpr int64_t kEarlierTurnsLooked = 10;

// Ends a check in one return statement: the fields read so far are dropped, so a refused TurnCheck
// holds just the status and the reason.
TurnCheck refuse(int status, std::string why) {
    TurnCheck c;
    c.status = status;
    c.refusal = std::move(why);
    return c;
}

// The result is false in every case, so applyTurn can return the call itself. A plain `return
// false` there, with no call to this, is how a store failure is told from a refusal.
bool refuse(TurnResult* r, int status, std::string why) {
    r->status = status;
    r->refusal = std::move(why);
    return false;
}

// The stored turn of this match, version and sender that says the same as `turn`, if any.
std::optional<std::string> sameTurnStored(StoreTx& tx, const rapidjson::Value& turn,
                                          const std::string& gameId, const TurnCheck& check) {
    // A resignation is looked up without its version, because the match may have moved on between
    // the first sending and the second; an ordinary turn has to match the version it was made for.
    QueryNode q;
    q.children.push_back(equalsLeaf("game", Scalar::ofText(gameId)));
    q.children.push_back(equalsLeaf("player", Scalar::ofText(quindal::kColorNames[check.player])));
    if (check.resignation)
        q.children.push_back(equalsLeaf("type", Scalar::ofInt(kTurnResignation)));
    else
        q.children.push_back(equalsLeaf("version", Scalar::ofInt(check.version)));
    FindSpec spec;
    spec.query = &q;
    spec.limit = kEarlierTurnsLooked;
    auto found = tx.findDocuments(kTurns, spec);
    // A failed search looks the same as no match to the caller, which then answers with a refusal
    // rather than an earlier document.
    if (!found) return std::nullopt;
    for (const auto& json : *found) {
        rapidjson::Document d;
        if (!qjson::parse(json, &d)) continue;
        if (check.resignation) return json;
        // The texts are compared as they were sent, not in canonical form. "xp" and "tiradas" take
        // no part, so a turn differing just in those still counts as the same one.
        bool same = stringMember(d, "data") == stringMember(turn, "data") &&
                    stringMember(d, "turn") == stringMember(turn, "turn") &&
                    lenientInt(d, "state") == lenientInt(turn, "state");
        if (same) return json;
    }
    return std::nullopt;
}

// The "dice" of each entry of "tiradas": one or two values each; false when it is not that.
bool readTiradas(const rapidjson::Value& turn, std::vector<std::vector<int>>* out) {
    const auto* tiradas = findMember(turn, "tiradas");
    // An absent list is accepted and leaves `out` empty. On a false return `out` may already hold
    // the entries before the bad one.
    if (tiradas == nullptr) return true;
    if (!tiradas->IsArray() || tiradas->Size() > kMaxTiradas) return false;
    for (const auto& t : tiradas->GetArray()) {
        const auto* dice = t.IsObject() ? findMember(t, "dice") : nullptr;
        if (dice == nullptr || !dice->IsArray() || dice->Size() < 1 || dice->Size() > 2) return false;
        std::vector<int> values;
        for (const auto& d : dice->GetArray()) {
            if (!d.IsInt()) return false;
            values.push_back(d.GetInt());
        }
        out->push_back(std::move(values));
    }
    return true;
}

// What the rules core replays for a turn of this match at `version` from `data`.
ReplayInput replayInput(const rapidjson::Value& match, const std::string& data, int64_t version,
                        const DiceRecord& dice, const TurnCheck& check) {
    // prepareReplay and applyTurn both build their input here, so that a prepared result stands
    // for the very replay applyTurn would run. The claim is the canonical text, since a replay
    // compares what it reaches with text in that form.
    ReplayInput replay;
    replay.before = data;
    replay.mover = check.player;
    replay.claimed = check.canonical;
    replay.tiradas = check.tiradas;
    replayDice(match, dice, version, &replay);
    return replay;
}

}  // namespace

// An early return leaves `out` not ready, which costs only time: applyTurn then runs the replay
// itself and is the one to give any refusal.
void prepareReplay(GameContext& ctx, const std::string& gameId, const std::string& userId,
                   const TurnCheck& check, PreparedReplay* out) {
    *out = PreparedReplay();
    if (check.status != 200 || check.resignation || !ctx.store.serialWrites()) return;
    std::optional<ReplayInput> replay;
    int64_t version = 0;
    int dealt = 0;
    // The lambda copies all the replay needs into the locals outside it, since replayTurn runs
    // after the read is over and cannot use `tx` or `match`.
    ctx.store.read([&](StoreTx& tx) {
        auto stored = tx.getDocument(kMatches, gameId);
        if (!stored || !tx.isReader(kMatches, gameId, userId)) return;
        rapidjson::Document match;
        if (!qjson::parse(stored->json, &match) || !match.IsObject()) return;
        version = lenientInt(match, "version").value_or(0);
        if (version != check.version ||
            quindal::colorIndex(stringMember(match, "turn").value_or("")) != check.player)
            return;
        auto dice = loadDice(tx, gameId);
        if (!dice) return;
        dealt = dice->dealt;
        replay = replayInput(match, stringMember(match, "data").value_or(""), version, *dice, check);
    });
    if (!replay) return;
    // The version, the dealt count and the state text form the key by which applyTurn decides
    // whether this result still holds.
    out->ready = true;
    out->version = version;
    out->dealt = dealt;
    out->before = replay->before;
    out->result = replayTurn(*replay);
}

TurnCheck checkTurn(const rapidjson::Value& turn) {
    // An absent "version" counts as 0, the version of a match before its first turn, while one
    // that is present but unreadable is refused. "type" is treated alike.
    auto version = findMember(turn, "version") ? lenientInt(turn, "version") : std::optional<int64_t>(0);
    if (!version || *version < 0) return refuse(400, "\"version\" must be the match's version");
    auto type = findMember(turn, "type") ? lenientInt(turn, "type") : std::optional<int64_t>(0);
    if (!type || (*type != 0 && *type != kTurnResignation))
        return refuse(400, "\"type\" is 1 for a resignation or absent");
    TurnCheck c;
    c.version = *version;
    c.resignation = *type == kTurnResignation;
    c.player = quindal::colorIndex(stringMember(turn, "player").value_or(""));
    if (c.player < 0) return refuse(400, "\"player\" must be a color");
    auto data = stringMember(turn, "data");
    std::string why;
    if (!data) return refuse(400, "\"data\" must be the match's state text");
    if (!checkStateText(*data, &c.after, &c.canonical, &why)) return refuse(400, "\"data\": " + why);
    if (!c.after.players[static_cast<size_t>(c.player)].present)
        return refuse(400, "\"data\" must hold the sender's color");
    // A resignation ends here: it needs no next color, state, experience or rolls. Its "data" has
    // still been parsed above, because applyTurn compares the players in it with the seats for
    // both kinds of turn.
    if (c.resignation) return c;

    c.turn = quindal::colorIndex(stringMember(turn, "turn").value_or(""));
    auto state = lenientInt(turn, "state");
    if (c.turn < 0 || !state) return refuse(400, "\"turn\" (a color) and \"state\" are required");
    c.state = *state;
    // These two fields repeat what "data" holds. applyTurn copies them to the match beside the
    // replayed text, so a difference let through here would leave the stored match contradicting
    // itself.
    if (c.turn != c.after.turno || c.state != c.after.estado)
        return refuse(400, "\"turn\" and \"state\" must be those of \"data\"");
    // Without the member the claim stays 0, which applyTurn accepts only for a turn that earned
    // nothing.
    if (const auto* xp = findMember(turn, "xp")) {
        if (!xp->IsInt64()) return refuse(400, "\"xp\" must be a whole number");
        c.xp = xp->GetInt64();
    }
    if (!readTiradas(turn, &c.tiradas))
        return refuse(400, "\"tiradas\" must be a list of rolls, each with one or two \"dice\"");
    return c;
}

bool applyTurn(GameContext& ctx, StoreTx& tx, const rapidjson::Value& turn, const TurnCheck& check,
               const std::string& gameId, const PreparedReplay* prepared, TurnResult* result) {
    auto stored = tx.getDocument(kMatches, gameId);
    if (!stored) return refuse(result, 404, "no such match of yours");
    rapidjson::Document match;
    if (!qjson::parse(stored->json, &match) || !match.IsObject())
        return refuse(result, 409, "the match cannot be read");
    Seats seats = readSeats(match);
    // Presence must agree both ways: a color missing from the text is refused just like one the
    // match does not seat.
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (seats.has(c) != check.after.players[static_cast<size_t>(c)].present)
            return refuse(result, 400, "\"data\" must hold exactly the match's players");

    const RulesFacts& f = rulesFacts();
    int64_t version = lenientInt(match, "version").value_or(0);
    bool finished = lenientInt(match, "state").value_or(0) == f.estadoTerminada;
    bool retired = seats[check.player].status == f.jugadorRetirado;
    // A turn made at version 7 leaves the match at 8, so the same document sent again finds 7 != 8
    // and counts as repeated. A resignation leaves its mark in the seat's status instead.
    bool repeated = check.resignation ? retired : check.version != version;
    // This comes before the test for an ended match: when the winning turn is sent again the match
    // is already over, and the sender must still get the stored document back.
    if (repeated) {
        if ((result->earlier = sameTurnStored(tx, turn, gameId, check))) return false;
        if (check.resignation) return refuse(result, 409, "you have left this match already");
        return refuse(
            result, 409,
            "the match has moved on since version " + std::to_string(check.version) + ": reload it");
    }
    if (finished) return refuse(result, 409, "the match has ended");
    if (retired) return refuse(result, 403, "you have left this match");
    result->appliedVersion = version;
    if (check.resignation) {
        ResignOutcome outcome;
        bool ok = applyResignation(ctx, tx, gameId, match, check.player, check.byServer, &outcome);
        // A false outcome whose status is still 200 is a store failure and is passed up unchanged.
        if (!ok && outcome.status != 200) return refuse(result, outcome.status, outcome.refusal);
        return ok;
    }

    int mover = quindal::colorIndex(stringMember(match, "turn").value_or(""));
    if (mover != check.player) return refuse(result, 409, "it is not your turn");
    // The replay works from the text; this parsed form is needed later, when tallyTurn compares
    // the position before the turn with the one after.
    MatchState before;
    std::string why;
    std::string data = stringMember(match, "data").value_or("");
    if (!parseStateText(data, &before, &why))
        return refuse(result, 409, "the match's state cannot be read: " + why);
    auto dice = loadDice(tx, gameId);
    if (!dice) return refuse(result, 409, "this match has no dealt dice");

    // Built even when the prepared result is used, because the dealt rolls are read from it again
    // for the statistics. The version alone would not show a change in the number of rolls dealt,
    // hence the separate comparison of that count.
    ReplayInput replay = replayInput(match, data, version, *dice, check);
    // The replay made before the write holds when the match has not moved since; else it runs here.
    ReplayResult played = prepared != nullptr && prepared->ready && prepared->version == version &&
                                  prepared->dealt == dice->dealt && prepared->before == data
                              ? prepared->result
                              : replayTurn(replay);
    if (!played.ok) return refuse(result, 400, played.refusal);
    // The claim must be exact, and even then the replay's own figure is the one credited below.
    if (check.xp != played.xp)
        return refuse(result, 400, "\"xp\" must be what the turn earned: " + std::to_string(played.xp));

    bool won = played.won;
    auto& a = match.GetAllocator();
    setMember(match, "data", textValue(played.data, a), a);
    setMember(match, "turn", textValue(quindal::kColorNames[check.turn], a), a);
    setMember(match, "state", rapidjson::Value(check.state), a);
    // Raising the version is what makes a second sending of this turn show up as repeated above.
    setMember(match, "version", rapidjson::Value(version + 1), a);
    restartTurnClock(ctx, match);
    // The seed is shown only once the match is won, since every roll of the match can be derived
    // from it; verifyMatch needs it for that purpose.
    if (won) setMember(match, kSeedMember, textValue(hexEncode(dice->seed), a), a);
    const std::string& sender = seats[check.player].uid;
    // A turn the server played for an absent player is no consent of theirs to stake, and no play.
    // The entry shows what was staked, so the screens can tell what each player plays for.
    std::optional<int64_t> staked;
    if (!check.byServer && !recordOwnTurn(tx, gameId, sender, &staked)) return false;
    if (staked) setSeatNumber(match, check.player, "stake", *staked);
    if (won) {
        // settleMatch fills `settlement`, which the two records after it read, so it has to come
        // first; the chain stops at the first failure.
        Settlement settlement;
        if (!settleMatch(tx, gameId, seats, check.player, &settlement) ||
            !recordResult(tx, match, seats, MatchEnd::Play, check.player, quindal::kNoColor, settlement) ||
            !recordMatchEnd(tx, seats, check.player, settlement))
            return false;
    }
    // The changes above were made to the document in memory and reach the store in this one
    // replacement, so a member set further down would not be part of it.
    if (tx.replaceDocument(kMatches, gameId, toJson(match)) != StoreCode::Ok) return false;
    if (!scheduleNext(ctx, tx, gameId, match, check.player, check.byServer)) return false;

    // Experience and the record are for playing: a turn the server played for an absent player adds
    // nothing to them.
    if (!check.byServer) {
        // Only the rolls the play used are tallied: with 3 dealt and 2 used, the first 2 count.
        // The bounds keep the range valid if the count is negative or above the number dealt.
        size_t used = std::min(replay.dealt.size(), static_cast<size_t>(std::max(0, played.rolls)));
        std::vector<std::vector<int>> dealt(replay.dealt.begin(), replay.dealt.begin() + used);
        if (!recordTurn(tx, sender, played.xp, tallyTurn(before, check.after, check.player, dealt)))
            return false;
    }
    // Queuing the notices is the last step and its result is the turn's: if it fails, the caller
    // undoes the whole turn.
    if (won) {
        return sendNotices(ctx, tx, endNotices(gameId, seats, check.player, check.player, false));
    }
    return sendNotices(ctx, tx, turnNotices(gameId, seats, check.player, mover, check.turn, false));
}

}  // namespace qserver::game
