/*
 * Moves coins, wins and experience in and out of player profiles, and keeps one ledger per match
 * of what each player has put in. The creator pays in when the ledger is opened, and another
 * player on the first turn recorded for them. At the end the ledger is either settled, which pays
 * the winner, or refunded, and both delete it. Steps run inside the caller's transaction and
 * answer false when a write fails, possibly after earlier ones went through, so the caller must
 * then abandon the whole write.
 */
#include "game/economy.h"

#include <algorithm>
#include <functional>

#include "game/profiles.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

bool changeProfile(StoreTx& tx, const std::string& uid, const ProfileChange& change) {
    auto user = loadUser(tx, uid);
    // A user who no longer loads counts as success with `change` not run, so a missing player
    // cannot block a settlement or refund for the others.
    if (!user) return true;
    change((*user)["profile"], user->GetAllocator());
    return saveUser(tx, uid, *user) == StoreCode::Ok;
}

void addTo(rapidjson::Value& profile, const char* member, int64_t amount,
           rapidjson::Document::AllocatorType& a) {
    // A missing, unreadable or negative balance counts as 0, and the result is floored at 0 too:
    // 30 with an amount of -50 becomes 0.
    int64_t now = std::max<int64_t>(0, lenientInt(profile, member).value_or(0));
    setMember(profile, member, rapidjson::Value(std::max<int64_t>(0, now + amount)), a);
}

namespace {

bool addCoins(StoreTx& tx, const std::string& uid, int64_t coins) {
    if (uid.empty() || coins <= 0) return true;
    return changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        addTo(profile, "coins", coins, a);
    });
}

struct Stake {
    std::string uid;
    int64_t coins = 0;  // taken from the player
    int64_t turns = 0;  // sent by the player themselves
};

struct Pot {
    int64_t stake = 0;
    std::vector<Stake> stakes;

    // The pointer goes into `stakes`, so it dangles once an entry is added; look the player up
    // again after stakeInto.
    Stake* of(const std::string& uid) {
        for (auto& s : stakes)
            if (s.uid == uid) return &s;
        return nullptr;
    }
};

std::optional<Pot> loadPot(StoreTx& tx, const std::string& matchId) {
    auto stored = tx.getDocument(kPotsCollection, matchId);
    if (!stored) return std::nullopt;
    rapidjson::Document d;
    Pot pot;
    // No ledger gives nullopt, but one that cannot be parsed gives an empty pot, so recordOwnTurn
    // replaces the stored document instead of inserting a second one under the same id.
    if (!qjson::parse(stored->json, &d) || !d.IsObject()) return pot;
    pot.stake = std::max<int64_t>(0, intMember(d, "stake").value_or(0));
    const auto* stakes = findMember(d, "stakes");
    if (stakes != nullptr && stakes->IsArray())
        for (const auto& s : stakes->GetArray())
            pot.stakes.push_back({stringMember(s, "uid").value_or(""),
                                  std::max<int64_t>(0, intMember(s, "coins").value_or(0)),
                                  std::max<int64_t>(0, intMember(s, "turns").value_or(0))});
    return pot;
}

std::string potJson(const std::string& matchId, const Pot& pot) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("_id", textValue(matchId, a), a);
    d.AddMember("stake", rapidjson::Value(pot.stake), a);
    rapidjson::Value stakes(rapidjson::kArrayType);
    for (const auto& s : pot.stakes) {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("uid", textValue(s.uid, a), a);
        entry.AddMember("coins", rapidjson::Value(s.coins), a);
        entry.AddMember("turns", rapidjson::Value(s.turns), a);
        stakes.PushBack(entry, a);
    }
    d.AddMember("stakes", stakes, a);
    return toJson(d);
}

// Takes up to the pot's stake from the player and records what was taken.
bool stakeInto(StoreTx& tx, const std::string& uid, Pot* pot) {
    int64_t taken = 0;
    bool ok = pot->stake <= 0 ||
              changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
                  int64_t coins = std::max<int64_t>(0, lenientInt(profile, "coins").value_or(0));
                  // With a stake of 50, a player holding 30 puts in 30 and is left with 0; the
                  // ledger keeps the 30, not the 50, so a refund never creates coins.
                  taken = std::min(coins, pot->stake);
                  setMember(profile, "coins", rapidjson::Value(coins - taken), a);
              });
    // An entry is added even when nothing was taken, because turns are counted on it and its
    // presence stops a second charge.
    pot->stakes.push_back({uid, taken, 0});
    return ok;
}

// True when each present seat has a ledger entry with at least kOwnTurnsToPay turns; a seated
// player who never got an entry makes it false.
bool played(const Pot& pot, const Seats& seats) {
    for (const auto& seat : seats.seat) {
        if (!seat.present) continue;
        auto s = std::find_if(pot.stakes.begin(), pot.stakes.end(),
                              [&](const Stake& st) { return st.uid == seat.uid; });
        if (s == pot.stakes.end() || s->turns < kOwnTurnsToPay) return false;
    }
    return true;
}

bool addWin(StoreTx& tx, const std::string& uid) {
    return changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        addTo(profile, "wins", 1, a);
    });
}

}  // namespace

bool openPot(StoreTx& tx, const std::string& matchId, int64_t stake, const std::string& creatorUid) {
    Pot pot;
    pot.stake = std::max<int64_t>(0, stake);
    if (!stakeInto(tx, creatorUid, &pot)) return false;
    return tx.insertDocument(kPotsCollection, {matchId, potJson(matchId, pot), ""}, {}) == StoreCode::Ok;
}

bool recordOwnTurn(StoreTx& tx, const std::string& matchId, const std::string& uid,
                   std::optional<int64_t>* staked) {
    // Matches paired from random requests have no ledger until their first turn.
    auto pot = loadPot(tx, matchId);
    bool fresh = !pot;
    // A fresh pot has stake 0, so joining it takes no coins and `*staked` becomes 0.
    if (fresh) pot = Pot();
    // `*staked` is written only when the player enters the ledger here; on later turns, and for
    // the creator, it keeps the caller's value.
    if (pot->of(uid) == nullptr) {
        if (!stakeInto(tx, uid, &*pot)) return false;
        *staked = pot->of(uid)->coins;
    }
    pot->of(uid)->turns += 1;
    std::string json = potJson(matchId, *pot);
    StoreCode code = fresh ? tx.insertDocument(kPotsCollection, {matchId, json, ""}, {})
                           : tx.replaceDocument(kPotsCollection, matchId, json);
    return code == StoreCode::Ok;
}

bool matchPlayed(StoreTx& tx, const std::string& matchId, const Seats& seats) {
    auto pot = loadPot(tx, matchId);
    return pot && played(*pot, seats);
}

bool settleMatch(StoreTx& tx, const std::string& matchId, const Seats& seats, int winner,
                 Settlement* settlement) {
    *settlement = Settlement();
    auto pot = loadPot(tx, matchId);
    // With no valid winner, or when someone has played too few turns, everyone gets back what they
    // put in, no win is counted and `settlement` stays at its defaults.
    if (!pot || !seats.has(winner) || !played(*pot, seats)) return refundPot(tx, matchId);
    settlement->paid = true;
    if (tx.deleteDocument(kPotsCollection, matchId) != StoreCode::Ok) return false;
    const std::string& winnerUid = seats[winner].uid;
    const Stake* own = pot->of(winnerUid);
    const int64_t covered = own != nullptr ? own->coins : 0;
    // Side pots: from each other player the winner takes at most what the winner put at risk.
    int64_t won = 0;
    for (const auto& s : pot->stakes) {
        if (s.uid == winnerUid) continue;
        int64_t taken = std::min(s.coins, covered);
        // If the winner put in 40 and the others 100 and 30, 40 and 30 are taken, 60 goes back to
        // the first, and the winner receives 40 + 70 = 110; the 170 put in is all paid out.
        won += taken;
        // Someone in the ledger without a seat still pays, but has no colour to report the loss
        // under.
        if (int color = seats.colorOf(s.uid); color >= 0)
            settlement->lost[static_cast<size_t>(color)] = taken;
        if (!addCoins(tx, s.uid, s.coins - taken)) return false;
    }
    settlement->winnerPaid = covered + won;
    return addCoins(tx, winnerUid, covered + won) && addWin(tx, winnerUid);
}

bool refundPot(StoreTx& tx, const std::string& matchId) {
    auto pot = loadPot(tx, matchId);
    // No ledger means nothing is owed, so refunding again after a settlement or refund changes
    // nothing.
    if (!pot) return true;
    for (const auto& s : pot->stakes)
        if (!addCoins(tx, s.uid, s.coins)) return false;
    return tx.deleteDocument(kPotsCollection, matchId) == StoreCode::Ok;
}

// Counts unfinished matches created by someone else where the player's seat has status 0 and the
// ledger shows no turn of theirs. Having no ledger or no entry counts as unplayed; nullopt means
// the search itself failed, which differs from 0.
std::optional<int64_t> unplayedInvitations(StoreTx& tx, const std::string& uid) {
    auto leaf = [](std::vector<std::string> path, QueryOp op, Scalar value) {
        QueryNode n;
        n.kind = QueryNode::Kind::Leaf;
        n.condition.path.segments = std::move(path);
        n.condition.op = op;
        n.condition.value = std::move(value);
        return n;
    };
    QueryNode open;
    open.children.push_back(leaf({"state"}, QueryOp::Ne, Scalar::ofInt(rulesFacts().estadoTerminada)));
    open.children.push_back(leaf({"creator", "uid"}, QueryOp::Ne, Scalar::ofText(uid)));
    FindSpec spec;
    // The spec only points to `open`, which must therefore outlive the search.
    spec.query = &open;
    spec.reader = uid;
    auto found = tx.findDocuments("Partidas", spec);
    if (!found) return std::nullopt;
    int64_t n = 0;
    for (const auto& json : *found) {
        rapidjson::Document m;
        auto id = qjson::parse(json, &m) ? stringMember(m, "_id") : std::nullopt;
        if (!id) continue;
        Seats seats = readSeats(m);
        int color = seats.colorOf(uid);
        if (color < 0 || seats[color].status != 0) continue;
        auto pot = loadPot(tx, *id);
        const Stake* own = pot ? pot->of(uid) : nullptr;
        if (own == nullptr || own->turns == 0) ++n;
    }
    return n;
}

bool addExperience(StoreTx& tx, const std::string& uid, int64_t points) {
    if (points <= 0) return true;
    return changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        addTo(profile, "xp", points, a);
    });
}

}  // namespace qserver::game
