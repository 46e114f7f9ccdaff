#include "game/turns.h"

#include "common/json.h"
#include "game/economy.h"
#include "game/notifications.h"
#include "game/resignation.h"
#include "game/seats.h"

namespace qserver::game {

namespace {

constexpr const char* kMatches = "Partidas";
constexpr const char* kTurns = "Turnos";
// Turns of one match at one version by one player looked at to recognise a turn sent twice.
constexpr int64_t kEarlierTurnsLooked = 10;

TurnCheck refuse(int status, std::string why) {
    TurnCheck c;
    c.status = status;
    c.refusal = std::move(why);
    return c;
}

bool refuse(TurnResult* r, int status, std::string why) {
    r->status = status;
    r->refusal = std::move(why);
    return false;
}

QueryNode leaf(const char* member, Scalar value) {
    QueryNode n;
    n.kind = QueryNode::Kind::Leaf;
    n.condition.path.segments = {member};
    n.condition.op = QueryOp::Eq;
    n.condition.value = std::move(value);
    return n;
}

// The stored turn of this match, version and sender that says the same as `turn`, if any.
std::optional<std::string> sameTurnStored(StoreTx& tx, const rapidjson::Value& turn, const std::string& gameId,
                                          const TurnCheck& check) {
    QueryNode q;
    q.children.push_back(leaf("game", Scalar::ofText(gameId)));
    q.children.push_back(leaf("player", Scalar::ofText(quindal::kColorNames[check.player])));
    if (check.resignation) q.children.push_back(leaf("type", Scalar::ofInt(kTurnResignation)));
    else q.children.push_back(leaf("version", Scalar::ofInt(check.version)));
    FindSpec spec;
    spec.query = &q;
    spec.limit = kEarlierTurnsLooked;
    auto found = tx.findDocuments(kTurns, spec);
    if (!found) return std::nullopt;
    for (const auto& json : *found) {
        rapidjson::Document d;
        d.Parse(json.c_str());
        if (d.HasParseError()) continue;
        if (check.resignation) return json;
        bool same = stringMember(d, "data") == stringMember(turn, "data") && stringMember(d, "turn") == stringMember(turn, "turn") &&
                    lenientIntMember(d, "state") == lenientIntMember(turn, "state");
        if (same) return json;
    }
    return std::nullopt;
}

// The next active colour after `colour` in the turn order; the colour itself when alone.
int nextActive(const MatchState& m, int colour) {
    for (int j = 1; j <= quindal::kColorCount; ++j) {
        int c = (colour + j) % quindal::kColorCount;
        const auto& p = m.players[static_cast<size_t>(c)];
        if (p.present && p.status() == rulesFacts().jugadorActivo) return c;
    }
    return quindal::kNoColor;
}

// Whether `after` can follow `before` by the sender's moves alone: the others' pieces stay or were
// sent home, nobody's records change but the sender's barriers and last piece, pieces in a goal stay
// there, and the turn goes where the rules pass it.
std::string followsFrom(const MatchState& before, const TurnCheck& t) {
    const MatchState& after = t.after;
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const auto& was = before.players[static_cast<size_t>(c)];
        const auto& is = after.players[static_cast<size_t>(c)];
        if (!was.present) continue;
        if (is.status() != was.status()) return "a turn does not change who takes part";
        for (size_t i = 0; i < 4; ++i) {
            if (was.squares[i] == rulesFacts().goal[c] && is.squares[i] != was.squares[i])
                return "a piece in its goal stays there";
            if (c == t.player || is.squares[i] == was.squares[i]) continue;
            if (before.onHome(c, was.squares[i]) || !after.onHome(c, is.squares[i]))
                return "another player's piece can only be sent home";
        }
        if (c != t.player && is.records != was.records) return "another player's records cannot change";
    }
    bool won = t.state == rulesFacts().estadoTerminada;
    bool allHome = after.piecesInGoal(t.player) == 4;
    if (won != allHome) return won ? "a match is won with every piece in its goal" : "this turn wins the match: send it as finished";
    int expected = won ? t.player : nextActive(before, t.player);
    if (t.turn != expected)
        return std::string("the turn passes to ") +
               (expected < 0 ? "nobody" : quindal::kColorNames[expected]);
    return "";
}

}  // namespace

TurnCheck checkTurn(const rapidjson::Value& turn) {
    auto version = findMember(turn, "version") ? lenientIntMember(turn, "version") : std::optional<int64_t>(0);
    if (!version || *version < 0) return refuse(400, "\"version\" must be the match's version");
    auto type = findMember(turn, "type") ? lenientIntMember(turn, "type") : std::optional<int64_t>(0);
    if (!type || (*type != 0 && *type != kTurnResignation)) return refuse(400, "\"type\" is 1 for a resignation or absent");
    TurnCheck c;
    c.version = *version;
    c.resignation = *type == kTurnResignation;
    c.player = quindal::colorIndex(stringMember(turn, "player").value_or(""));
    if (c.player < 0) return refuse(400, "\"player\" must be a colour");
    auto data = stringMember(turn, "data");
    std::string why;
    if (!data) return refuse(400, "\"data\" must be the match's state text");
    if (!checkStateText(*data, &c.after, &c.canonical, &why)) return refuse(400, "\"data\": " + why);
    if (!c.after.players[static_cast<size_t>(c.player)].present) return refuse(400, "\"data\" must hold the sender's colour");
    if (c.resignation) return c;

    c.turn = quindal::colorIndex(stringMember(turn, "turn").value_or(""));
    auto state = lenientIntMember(turn, "state");
    if (c.turn < 0 || !state) return refuse(400, "\"turn\" (a colour) and \"state\" are required");
    c.state = *state;
    if (c.turn != c.after.turno || c.state != c.after.estado)
        return refuse(400, "\"turn\" and \"state\" must be those of \"data\"");
    c.xp = std::max<int64_t>(0, lenientIntMember(turn, "xp").value_or(0));
    return c;
}

bool applyTurn(Context& ctx, StoreTx& tx, const rapidjson::Value& turn, const TurnCheck& check,
               const std::string& gameId, TurnResult* result) {
    auto stored = tx.getDocument(kMatches, gameId);
    if (!stored) return refuse(result, 404, "no such match of yours");
    rapidjson::Document match;
    match.Parse(stored->json.c_str());
    if (match.HasParseError() || !match.IsObject()) return refuse(result, 409, "the match cannot be read");
    Seats seats = readSeats(match);
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (seats.has(c) != check.after.players[static_cast<size_t>(c)].present)
            return refuse(result, 400, "\"data\" must hold exactly the match's players");

    const RulesFacts& f = rulesFacts();
    int64_t version = lenientIntMember(match, "version").value_or(0);
    bool finished = lenientIntMember(match, "state").value_or(0) == f.estadoTerminada;
    bool retired = seats[check.player].status == f.jugadorRetirado;
    bool repeated = check.resignation ? retired : check.version != version;
    if (repeated) {
        if ((result->earlier = sameTurnStored(tx, turn, gameId, check))) return false;
        if (check.resignation) return refuse(result, 409, "you have left this match already");
        return refuse(result, 409, "the match has moved on since version " + std::to_string(check.version) + ": reload it");
    }
    if (finished) return refuse(result, 409, "the match has ended");
    if (retired) return refuse(result, 403, "you have left this match");
    if (check.resignation) {
        ResignOutcome outcome;
        bool ok = applyResignation(ctx, tx, gameId, match, check.player, &outcome);
        if (!ok && outcome.status != 200) return refuse(result, outcome.status, outcome.refusal);
        return ok;
    }

    int mover = quindal::colorIndex(stringMember(match, "turn").value_or(""));
    if (mover != check.player) return refuse(result, 409, "it is not your turn");
    MatchState before;
    std::string why;
    if (!parseStateText(stringMember(match, "data").value_or(""), &before, &why))
        return refuse(result, 409, "the match's state cannot be read: " + why);
    if (std::string e = followsFrom(before, check); !e.empty()) return refuse(result, 400, e);

    bool won = check.state == f.estadoTerminada;
    auto& a = match.GetAllocator();
    setMember(match, "data", textValue(check.canonical, a), a);
    setMember(match, "turn", textValue(quindal::kColorNames[check.turn], a), a);
    setMember(match, "state", rapidjson::Value(check.state), a);
    setMember(match, "version", rapidjson::Value(version + 1), a);
    if (tx.replaceDocument(kMatches, gameId, toJson(match)) != StoreCode::Ok) return false;

    const std::string& sender = seats[check.player].uid;
    int64_t xp = std::min(check.xp, experienceBound(findMember(turn, "tiradas"), before, check.after, check.player, won));
    if (!addExperience(tx, sender, xp)) return false;
    if (won) {
        if (!settleWin(tx, gameId, sender)) return false;
        return sendNotices(ctx, tx, endNotices(gameId, seats, check.player, check.player, false));
    }
    return sendNotices(ctx, tx, turnNotices(gameId, seats, check.player, mover, check.turn, false));
}

}  // namespace qserver::game
