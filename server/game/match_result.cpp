/*
 * Builds the result object from a settlement already made, adds the experience still owed for a
 * win by resignation or deadline, and puts the object into the match only after that succeeded.
 */
#include "game/match_result.h"

#include "game/economy.h"
#include "game/rules_gate.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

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

}  // namespace

bool recordResult(StoreTx& tx, rapidjson::Document& match, const Seats& seats, MatchEnd how, int winner,
                  int by, const Settlement& settlement) {
    auto& a = match.GetAllocator();
    rapidjson::Value result(rapidjson::kObjectType);
    result.AddMember("how", rapidjson::StringRef(endName(how)), a);
    if (seats.has(winner)) result.AddMember("winner", rapidjson::StringRef(quindal::kColorNames[winner]), a);
    // The range check guards the kColorNames index; a color outside it leaves "by" out.
    if (how != MatchEnd::Play && by >= 0 && by < quindal::kColorCount)
        result.AddMember("by", rapidjson::StringRef(quindal::kColorNames[by]), a);
    result.AddMember("paid", settlement.paid, a);
    rapidjson::Value stakes(rapidjson::kObjectType);
    // Each seated loser gets a number, 0 included; empty seats and the winner get none.
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (seats.has(c) && c != winner)
            stakes.AddMember(rapidjson::StringRef(quindal::kColorNames[c]),
                             rapidjson::Value(settlement.lost[static_cast<size_t>(c)]), a);
    result.AddMember("coins", rapidjson::Value(settlement.winnerPaid), a);
    result.AddMember("stakes", stakes, a);
    int64_t xp = rulesFacts().xpGanar;
    // A win by play just reports the points, as adding them here would count them twice. Otherwise
    // an unpaid match, or one without a seated winner, gives 0.
    if (how != MatchEnd::Play) {
        xp = seats.has(winner) && settlement.paid ? xp : 0;
        if (xp > 0 && !addExperience(tx, seats[winner].uid, xp)) return false;
    }
    result.AddMember("xp", rapidjson::Value(xp), a);
    setMember(match, "result", std::move(result), a);
    return true;
}

}  // namespace qserver::game
