#include "game/economy.h"

#include <algorithm>
#include <functional>

#include "common/json.h"
#include "service/users.h"

namespace qserver::game {

namespace {

// The bonus counts the rules grant after a capture and after a goal arrival.
constexpr int kCuentaMatar = 20;
constexpr int kCuentaFinal = 10;

// Changes one profile; a user who no longer exists is skipped.
bool changeProfile(StoreTx& tx, const std::string& uid, const std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)>& change) {
    auto user = loadUser(tx, uid);
    if (!user) return true;
    change((*user)["profile"], user->GetAllocator());
    return saveUser(tx, uid, *user) == StoreCode::Ok;
}

void addTo(rapidjson::Value& profile, const char* member, int64_t amount, rapidjson::Document::AllocatorType& a) {
    int64_t now = std::max<int64_t>(0, lenientIntMember(profile, member).value_or(0));
    setMember(profile, member, rapidjson::Value(std::max<int64_t>(0, now + amount)), a);
}

int bonusCounts(const rapidjson::Value* tiradas, int count) {
    if (tiradas == nullptr || !tiradas->IsArray()) return 0;
    int n = 0;
    for (const auto& t : tiradas->GetArray()) {
        const auto* dice = findMember(t, "dice");
        if (dice != nullptr && dice->IsArray() && dice->Size() == 1 && (*dice)[0].IsInt() && (*dice)[0].GetInt() == count) ++n;
    }
    return n;
}

// Another colour's pieces that were out and are home now: the captures of the turn.
int capturesBetween(const MatchState& before, const MatchState& after, int sender) {
    int n = 0;
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (c == sender || !before.players[static_cast<size_t>(c)].present) continue;
        for (size_t i = 0; i < 4; ++i) {
            int was = before.players[static_cast<size_t>(c)].squares[i];
            int is = after.players[static_cast<size_t>(c)].squares[i];
            if (was != is && !before.onHome(c, was) && after.onHome(c, is)) ++n;
        }
    }
    return n;
}

}  // namespace

bool readReward(const rapidjson::Value& match, int64_t* reward, std::string* error) {
    *reward = 0;
    const auto* prefs = findMember(match, "preferences");
    if (prefs == nullptr || findMember(*prefs, "reward") == nullptr) return true;
    auto r = lenientIntMember(*prefs, "reward");
    if (!r || *r < 0 || *r > kMaxReward) {
        *error = "\"reward\" must be a whole number of coins from 0 to " + std::to_string(kMaxReward);
        return false;
    }
    *reward = *r;
    return true;
}

bool takeStakes(StoreTx& tx, const std::string& matchId, const Seats& seats, int64_t reward) {
    int players = 0;
    for (const auto& s : seats.seat) players += s.present;
    int64_t stake = players > 0 ? reward / players : 0;
    if (stake <= 0) return true;
    rapidjson::Document pot(rapidjson::kObjectType);
    auto& pa = pot.GetAllocator();
    pot.AddMember("_id", textValue(matchId, pa), pa);
    rapidjson::Value stakes(rapidjson::kArrayType);
    for (const auto& s : seats.seat) {
        if (!s.present) continue;
        int64_t taken = 0;
        bool ok = changeProfile(tx, s.uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
            int64_t coins = std::max<int64_t>(0, lenientIntMember(profile, "coins").value_or(0));
            taken = std::min(coins, stake);
            setMember(profile, "coins", rapidjson::Value(coins - taken), a);
        });
        if (!ok) return false;
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("uid", textValue(s.uid, pa), pa);
        entry.AddMember("coins", rapidjson::Value(taken), pa);
        stakes.PushBack(entry, pa);
    }
    pot.AddMember("stakes", stakes, pa);
    return tx.insertDocument(kPotsCollection, {matchId, toJson(pot), ""}, {}) == StoreCode::Ok;
}

namespace {

// The pot's stakes, uid and coins, or none.
std::optional<std::vector<std::pair<std::string, int64_t>>> loadPot(StoreTx& tx, const std::string& matchId) {
    auto stored = tx.getDocument(kPotsCollection, matchId);
    if (!stored) return std::nullopt;
    rapidjson::Document pot;
    pot.Parse(stored->json.c_str());
    std::vector<std::pair<std::string, int64_t>> out;
    const auto* stakes = pot.HasParseError() ? nullptr : findMember(pot, "stakes");
    if (stakes != nullptr && stakes->IsArray())
        for (const auto& s : stakes->GetArray())
            out.emplace_back(stringMember(s, "uid").value_or(""), std::max<int64_t>(0, intMember(s, "coins").value_or(0)));
    return out;
}

}  // namespace

bool settleWin(StoreTx& tx, const std::string& matchId, const std::string& winnerUid) {
    int64_t total = 0;
    auto pot = loadPot(tx, matchId);
    if (pot) {
        for (const auto& [uid, coins] : *pot) total += coins;
        if (tx.deleteDocument(kPotsCollection, matchId) != StoreCode::Ok) return false;
    }
    return changeProfile(tx, winnerUid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        addTo(profile, "wins", 1, a);
        if (total > 0) addTo(profile, "coins", total, a);
    });
}

bool refundPot(StoreTx& tx, const std::string& matchId) {
    auto pot = loadPot(tx, matchId);
    if (!pot) return true;
    for (const auto& [uid, coins] : *pot) {
        if (uid.empty() || coins == 0) continue;
        bool ok = changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
            addTo(profile, "coins", coins, a);
        });
        if (!ok) return false;
    }
    return tx.deleteDocument(kPotsCollection, matchId) == StoreCode::Ok;
}

int64_t experienceBound(const rapidjson::Value* tiradas, const MatchState& before, const MatchState& after,
                        int sender, bool won) {
    const RulesFacts& f = rulesFacts();
    int captures = std::min(bonusCounts(tiradas, kCuentaMatar), capturesBetween(before, after, sender));
    int goals = std::min(bonusCounts(tiradas, kCuentaFinal), after.piecesInGoal(sender) - before.piecesInGoal(sender));
    int64_t bound = static_cast<int64_t>(captures) * f.xpMatar + static_cast<int64_t>(std::max(0, goals)) * f.xpCasillaFinal;
    if (won) bound += f.xpGanar;
    return bound;
}

bool addExperience(StoreTx& tx, const std::string& uid, int64_t points) {
    if (points <= 0) return true;
    return changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        addTo(profile, "xp", points, a);
    });
}

}  // namespace qserver::game
