/*
 * Turns waiting requests into a stored match. One entry point matches the new request with older
 * ones, the other fills the seats with computer accounts; both pass the players in seat order to
 * createPairedMatch. That claims the requests, builds the document, prepares the dice, sets the
 * turn clock, then inserts, schedules and notifies. All of it runs in the caller's transaction, so
 * after false the earlier steps must be undone with it; true with an empty match id means that
 * nothing was paired.
 */
#include "game/random_matches.h"

#include <algorithm>
#include <ctime>

#include "common/crypto.h"
#include "game/computer_players.h"
#include "game/dice.h"
#include "game/match_creation.h"
#include "game/notifications.h"
#include "game/rules_gate.h"
#include "game/schedule.h"
#include "game/seats.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

// Computer players use this with an empty `id` and `doc`. The chosen players are pointers to these
// objects, so a vector of them must not grow once pointers are taken.
struct Request {
    std::string id;
    std::string uid;
    rapidjson::Document doc;
};

// Seats for a number of players: two face each other (red and yellow), three take red, green, yellow.
std::vector<int> seatsFor(int players) {
    if (players <= 2) return {0, 2};
    if (players == 3) return {0, 1, 2};
    return {0, 1, 2, 3};
}

std::string dateText(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// The entry of a seated player, from their profile (the request's copy of it is not trusted).
rapidjson::Value entryOf(StoreTx& tx, const Request& r, rapidjson::Document::AllocatorType& a) {
    // Without an entry from playerEntry the seat still gets one, with the uid and status 0, and
    // the match can be made.
    if (auto entry = playerEntry(tx, r.uid, a)) return std::move(*entry);
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("uid", textValue(r.uid, a), a);
    entry.AddMember("status", 0, a);
    return entry;
}

// A match document of the form the lobby writes, the requests seated in order.
rapidjson::Document matchFor(StoreTx& tx, const std::vector<const Request*>& players,
                             const std::vector<int>& colors, int64_t now) {
    InitialState initial = initialState(colors);
    rapidjson::Document m(rapidjson::kObjectType);
    auto& a = m.GetAllocator();
    m.AddMember("version", 0, a);
    m.AddMember("type", "turn-based", a);
    m.AddMember("players", static_cast<int>(players.size()), a);
    m.AddMember("creation_date", textValue(dateText(now), a), a);
    rapidjson::Value prefs(rapidjson::kObjectType);
    prefs.AddMember("dices", 1, a);
    prefs.AddMember("reward", 0, a);
    prefs.AddMember("unblock", true, a);
    prefs.AddMember("seis", true, a);
    m.AddMember("preferences", prefs, a);
    m.AddMember("state", initial.state, a);
    m.AddMember("data", textValue(initial.data, a), a);
    m.AddMember("turn", textValue(initial.turn, a), a);
    for (size_t i = 0; i < players.size(); ++i) {
        rapidjson::Value entry = entryOf(tx, *players[i], a);
        if (i == 0) {
            // The request waiting longest stands as the creator.
            rapidjson::Value creator(rapidjson::kObjectType);
            creator.AddMember("uid", textValue(players[i]->uid, a), a);
            creator.AddMember("color", rapidjson::StringRef(quindal::kColorNames[colors[i]]), a);
            // The nickname is read before `entry` joins the match below, because AddMember moves
            // the value and leaves `entry` null.
            std::string nick = stringMember(entry, "nickname").value_or("");
            creator.AddMember("nickname", textValue(nick, a), a);
            m.AddMember("creator", creator, a);
        }
        m.AddMember(rapidjson::StringRef(quindal::kColorNames[colors[i]]), entry, a);
    }
    return m;
}

QueryNode pendingQuery() {
    QueryNode q;
    q.kind = QueryNode::Kind::Leaf;
    q.condition.path.segments = {"status"};
    q.condition.op = QueryOp::Eq;
    q.condition.value = Scalar::ofInt(0);
    return q;
}

// The match of the chosen requests, in order (the first stands as the creator); each request with an
// id is used up. Computer players come without a request.
bool createPairedMatch(GameContext& ctx, StoreTx& tx, const std::vector<const Request*>& chosen,
                       std::string* matchId) {
    // Deleting claims a request: one already used elsewhere is gone, and the pairing is undone.
    for (const auto* r : chosen)
        if (!r->id.empty() && tx.deleteDocument(kRandomRequests, r->id) != StoreCode::Ok) return false;
    std::vector<int> colors = seatsFor(static_cast<int>(chosen.size()));
    rapidjson::Document match = matchFor(tx, chosen, colors, ctx.now());
    std::string id = newObjectId();
    rapidjson::Document stored(rapidjson::kObjectType);
    auto& a = stored.GetAllocator();
    stored.AddMember("_id", textValue(id, a), a);
    for (auto& m : match.GetObject())
        stored.AddMember(rapidjson::Value(m.name, a), rapidjson::Value(m.value, a), a);
    // The dice need the match's id, so it is made before the insert. The document carries the
    // seed's hash from the start; applyResignation adds the seed itself when it ends a match.
    std::string seedHash;
    if (!newDice(tx, id, &seedHash)) return false;
    stored.AddMember(rapidjson::StringRef(kSeedHashMember), textValue(seedHash, a), a);
    // The clock must be set before toJson below: the stored text and scheduleNext both take the
    // deadline from `stored`.
    setTurnSeconds(ctx, stored, ctx.settings.randomTurnSeconds);
    std::vector<std::string> readers;
    for (const auto* r : chosen) readers.push_back(r->uid);
    if (tx.insertDocument("Partidas", {id, toJson(stored), ""}, readers) != StoreCode::Ok) return false;
    *matchId = id;
    // The sender is quindal::kNoColor because nobody has acted yet, so no count of missed turns
    // changes.
    if (!scheduleNext(ctx, tx, id, stored, quindal::kNoColor, false)) return false;
    return sendNotices(ctx, tx, newMatchNotices(id, readSeats(stored), "", true));
}

}  // namespace

bool pairRandomRequests(GameContext& ctx, StoreTx& tx, const std::string& newRequestId,
                        std::string* matchId) {
    matchId->clear();
    int wanted = std::clamp(ctx.settings.randomMatchPlayers, 2, quindal::kColorCount);
    // `spec` keeps a pointer to `pending`, which therefore has to live until the search returns.
    QueryNode pending = pendingQuery();
    FindSpec spec;
    spec.query = &pending;
    spec.limit = kPairingWindow;
    auto found = tx.findDocuments(kRandomRequests, spec);
    if (!found) return false;

    std::vector<Request> requests;
    for (const auto& json : *found) {
        Request r;
        if (!qjson::parse(json, &r.doc) || !r.doc.IsObject()) continue;
        r.id = stringMember(r.doc, "_id").value_or("");
        const auto* sender = findMember(r.doc, "sender");
        r.uid = sender != nullptr ? stringMember(*sender, "uid").value_or("") : "";
        if (!r.id.empty() && !r.uid.empty()) requests.push_back(std::move(r));
    }
    // The new request and the oldest ones of other players, one request per player.
    const Request* newest = nullptr;
    for (const auto& r : requests)
        if (r.id == newRequestId) newest = &r;
    // A new request that is not among those read is no failure: it stays as it is and nothing is
    // paired.
    if (newest == nullptr) return true;
    std::vector<const Request*> chosen;
    for (const auto& r : requests) {
        // The 1 counts the new request, which joins last. With three wanted, pending requests from
        // A, A and B and a new one from C, the first of A and that of B are chosen, the second of
        // A is skipped, and C takes the third seat.
        if (static_cast<int>(chosen.size()) + 1 >= wanted) break;
        if (r.uid == newest->uid) continue;
        bool taken = false;
        for (const auto* c : chosen) taken = taken || c->uid == r.uid;
        if (!taken) chosen.push_back(&r);
    }
    if (static_cast<int>(chosen.size()) + 1 < wanted) return true;
    // Joining last leaves the request waiting longest in first place, as creator and in red.
    chosen.push_back(newest);

    return createPairedMatch(ctx, tx, chosen, matchId);
}

bool pairWithComputers(GameContext& ctx, StoreTx& tx, const std::string& requestId, std::string* matchId) {
    matchId->clear();
    auto stored = tx.getDocument(kRandomRequests, requestId);
    // The request may have been paired during the wait, since pairing deletes it; that is a
    // success without a match.
    if (!stored) return true;
    Request human;
    if (!qjson::parse(stored->json, &human.doc) || !human.doc.IsObject() ||
        lenientInt(human.doc, "status").value_or(0) != 0)
        return true;
    human.id = requestId;
    const auto* sender = findMember(human.doc, "sender");
    human.uid = sender != nullptr ? stringMember(*sender, "uid").value_or("") : "";
    if (human.uid.empty()) return true;
    // The level of the settings first, then the others, one account each.
    quindal::ai::Nivel first = quindal::ai::Nivel::Normal;
    quindal::ai::nivelDeNombre(ctx.settings.computerLevel, first);
    int wanted = std::clamp(ctx.settings.randomMatchPlayers, 2, quindal::kColorCount);
    std::vector<Request> computers;
    // At least two players are wanted, so the configured level gets its seat without a check.
    // Computers keep an empty id, which tells createPairedMatch that there is no request to
    // delete.
    computers.emplace_back();
    computers.back().uid = computerPlayer(first).uid;
    // With two players wanted this adds nobody; with three it adds one computer of another level.
    for (const auto& c : kComputerPlayers)
        if (static_cast<int>(computers.size()) + 1 < wanted && c.nivel != first) {
            computers.emplace_back();
            computers.back().uid = c.uid;
        }
    // Pointers are taken once `computers` has stopped growing, as emplace_back may move its
    // elements. The human comes first and so is the creator, in red.
    std::vector<const Request*> chosen = {&human};
    for (const auto& c : computers) chosen.push_back(&c);
    return createPairedMatch(ctx, tx, chosen, matchId);
}

}  // namespace qserver::game
