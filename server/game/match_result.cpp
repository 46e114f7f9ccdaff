#include "game/match_result.h"

#include "common/json.h"
#include "game/economy.h"
#include "game/rules_gate.h"
#include "game/schedule.h"

namespace qserver::game {

namespace {

constexpr const char* kTurns = "Turnos";
// A player's own turns among the first this many of theirs in the match are enough to tell.
constexpr int64_t kTurnsLooked = 50;

const char* endName(MatchEnd how) {
    switch (how) {
        case MatchEnd::Resignation:
            return "resignation";
        case MatchEnd::Deadline:
            return "deadline";
        case MatchEnd::Play:
            break;
    }
    return "play";
}

// The winner played: a turn of theirs that was neither a resignation nor played by the server.
bool playedOwnTurn(StoreTx& tx, const std::string& gameId, int colour) {
    QueryNode q;
    q.children.push_back(equalsLeaf("game", Scalar::ofText(gameId)));
    q.children.push_back(equalsLeaf("player", Scalar::ofText(quindal::kColorNames[colour])));
    FindSpec spec;
    spec.query = &q;
    spec.limit = kTurnsLooked;
    auto found = tx.findDocuments(kTurns, spec);
    if (!found) return false;
    for (const auto& json : *found) {
        rapidjson::Document d;
        d.Parse(json.c_str());
        if (d.HasParseError() || !d.IsObject()) continue;
        if (lenientIntMember(d, "type").value_or(0) != 0) continue;
        if (stringMember(d, kPlayedByMember)) continue;
        return true;
    }
    return false;
}

}  // namespace

bool recordResult(StoreTx& tx, const std::string& gameId, rapidjson::Document& match, const Seats& seats,
                  MatchEnd how, int winner, int by) {
    auto& a = match.GetAllocator();
    rapidjson::Value result(rapidjson::kObjectType);
    result.AddMember("how", rapidjson::StringRef(endName(how)), a);
    if (seats.has(winner)) result.AddMember("winner", rapidjson::StringRef(quindal::kColorNames[winner]), a);
    if (how != MatchEnd::Play && by >= 0 && by < quindal::kColorCount)
        result.AddMember("by", rapidjson::StringRef(quindal::kColorNames[by]), a);
    int64_t pot = 0;
    rapidjson::Value stakes(rapidjson::kObjectType);
    for (const auto& [uid, coins] : potStakes(tx, gameId)) {
        pot += coins;
        const int colour = seats.colourOf(uid);
        if (colour != quindal::kNoColor)
            stakes.AddMember(rapidjson::StringRef(quindal::kColorNames[colour]), rapidjson::Value(coins), a);
    }
    result.AddMember("coins", rapidjson::Value(pot), a);
    result.AddMember("stakes", stakes, a);
    int64_t xp = rulesFacts().xpGanar;
    if (how != MatchEnd::Play) {
        xp = seats.has(winner) && playedOwnTurn(tx, gameId, winner) ? xp : 0;
        if (xp > 0 && !addExperience(tx, seats[winner].uid, xp)) return false;
    }
    result.AddMember("xp", rapidjson::Value(xp), a);
    setMember(match, "result", std::move(result), a);
    return true;
}

}  // namespace qserver::game
