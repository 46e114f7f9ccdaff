#include "game/economy.h"

#include <algorithm>
#include <functional>

#include "common/json.h"
#include "service/users.h"

namespace qserver::game {

namespace {

// Changes one profile; a user who no longer exists is skipped.
bool changeProfile(
    StoreTx& tx, const std::string& uid,
    const std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)>& change) {
    auto user = loadUser(tx, uid);
    if (!user) return true;
    change((*user)["profile"], user->GetAllocator());
    return saveUser(tx, uid, *user) == StoreCode::Ok;
}

void addTo(rapidjson::Value& profile, const char* member, int64_t amount,
           rapidjson::Document::AllocatorType& a) {
    int64_t now = std::max<int64_t>(0, lenientIntMember(profile, member).value_or(0));
    setMember(profile, member, rapidjson::Value(std::max<int64_t>(0, now + amount)), a);
}

struct Pot {
    int64_t stake = 0;
    std::vector<std::pair<std::string, int64_t>> stakes;  // uid, coins taken
};

std::optional<Pot> loadPot(StoreTx& tx, const std::string& matchId) {
    auto stored = tx.getDocument(kPotsCollection, matchId);
    if (!stored) return std::nullopt;
    rapidjson::Document d;
    d.Parse(stored->json.c_str());
    Pot pot;
    if (d.HasParseError() || !d.IsObject()) return pot;
    pot.stake = std::max<int64_t>(0, intMember(d, "stake").value_or(0));
    const auto* stakes = findMember(d, "stakes");
    if (stakes != nullptr && stakes->IsArray())
        for (const auto& s : stakes->GetArray())
            pot.stakes.emplace_back(stringMember(s, "uid").value_or(""),
                                    std::max<int64_t>(0, intMember(s, "coins").value_or(0)));
    return pot;
}

std::string potJson(const std::string& matchId, const Pot& pot) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("_id", textValue(matchId, a), a);
    d.AddMember("stake", rapidjson::Value(pot.stake), a);
    rapidjson::Value stakes(rapidjson::kArrayType);
    for (const auto& [uid, coins] : pot.stakes) {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("uid", textValue(uid, a), a);
        entry.AddMember("coins", rapidjson::Value(coins), a);
        stakes.PushBack(entry, a);
    }
    d.AddMember("stakes", stakes, a);
    return toJson(d);
}

// Takes up to the pot's stake from the player and records what was taken.
bool stakeInto(StoreTx& tx, const std::string& uid, Pot* pot) {
    int64_t taken = 0;
    bool ok = changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        int64_t coins = std::max<int64_t>(0, lenientIntMember(profile, "coins").value_or(0));
        taken = std::min(coins, pot->stake);
        setMember(profile, "coins", rapidjson::Value(coins - taken), a);
    });
    pot->stakes.emplace_back(uid, taken);
    return ok;
}

}  // namespace

bool openPot(StoreTx& tx, const std::string& matchId, int64_t stake, const std::string& creatorUid) {
    if (stake <= 0) return true;
    Pot pot;
    pot.stake = stake;
    if (!stakeInto(tx, creatorUid, &pot)) return false;
    return tx.insertDocument(kPotsCollection, {matchId, potJson(matchId, pot), ""}, {}) == StoreCode::Ok;
}

bool takeStake(StoreTx& tx, const std::string& matchId, const std::string& uid) {
    auto pot = loadPot(tx, matchId);
    if (!pot || pot->stake <= 0) return true;
    for (const auto& s : pot->stakes)
        if (s.first == uid) return true;
    if (!stakeInto(tx, uid, &*pot)) return false;
    return tx.replaceDocument(kPotsCollection, matchId, potJson(matchId, *pot)) == StoreCode::Ok;
}

bool settleWin(StoreTx& tx, const std::string& matchId, const std::string& winnerUid) {
    int64_t total = 0;
    auto pot = loadPot(tx, matchId);
    if (pot) {
        for (const auto& [uid, coins] : pot->stakes) total += coins;
        if (tx.deleteDocument(kPotsCollection, matchId) != StoreCode::Ok) return false;
    }
    return changeProfile(tx, winnerUid,
                         [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
                             addTo(profile, "wins", 1, a);
                             if (total > 0) addTo(profile, "coins", total, a);
                         });
}

bool refundPot(StoreTx& tx, const std::string& matchId) {
    auto pot = loadPot(tx, matchId);
    if (!pot) return true;
    for (const auto& [uid, stake] : pot->stakes) {
        if (uid.empty() || stake == 0) continue;
        const int64_t coins = stake;  // clang 14 lets no lambda capture a structured binding
        bool ok =
            changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
                addTo(profile, "coins", coins, a);
            });
        if (!ok) return false;
    }
    return tx.deleteDocument(kPotsCollection, matchId) == StoreCode::Ok;
}

std::vector<std::pair<std::string, int64_t>> potStakes(StoreTx& tx, const std::string& matchId) {
    auto pot = loadPot(tx, matchId);
    return pot ? pot->stakes : std::vector<std::pair<std::string, int64_t>>{};
}

bool addExperience(StoreTx& tx, const std::string& uid, int64_t points) {
    if (points <= 0) return true;
    return changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        addTo(profile, "xp", points, a);
    });
}

}  // namespace qserver::game
