/*
 * Turns a match body sent by a client into the document to store, or fills the plan with a status
 * and reason for refusing it. prepareMatch first checks the body alone (colors, creator, initial
 * state, stake), then loads each player's profile to replace the entries, and last sets version
 * and dice. The body is changed in place from the profile step on, so after a refusal there it may
 * be half rewritten and must not be stored. No coins move here; the stake is only reported in the
 * plan.
 */
#include "game/match_creation.h"

#include "game/computer_players.h"
#include "game/dice.h"
#include "game/profiles.h"
#include "game/rules_gate.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

// Profile members copied into an entry; the rest (e-mail, device, friends, switches) stays private.
constexpr const char* kEntryMembers[] = {"nickname", "language", "app",   "location", "accountType", "coins",
                                         "xp",       "wins",     "loses", "guest",    "avatar"};

// Gives false every time, so a check can refuse and return in one statement.
bool refuse(MatchPlan* plan, int status, std::string why) {
    plan->status = status;
    plan->refusal = std::move(why);
    return false;
}

// The stake per player named by "preferences"; false when it is not a whole number in range.
bool readStake(const rapidjson::Value& doc, int players, int64_t* stake, MatchPlan* plan) {
    *stake = 0;
    const auto* prefs = findMember(doc, "preferences");
    // Without preferences, or without a reward in them, the match is played for no coins.
    if (prefs == nullptr) return true;
    if (!prefs->IsObject()) return refuse(plan, 400, "\"preferences\" must be an object");
    if (const auto* dices = findMember(*prefs, "dices");
        dices != nullptr && !(dices->IsInt() && (dices->GetInt() == 1 || dices->GetInt() == 2)))
        return refuse(plan, 400, "\"dices\" must be 1 or 2");
    for (const char* flag : {"unblock", "seis"})
        if (const auto* v = findMember(*prefs, flag); v != nullptr && !v->IsBool())
            return refuse(plan, 400, std::string("\"") + flag + "\" must be true or false");
    const auto* reward = findMember(*prefs, "reward");
    if (reward == nullptr) return true;
    int64_t most = rulesFacts().apuestaMaxima;
    std::string range =
        "\"reward\" must be the stake times \"players\", the stake a whole number of coins from 0 to " +
        std::to_string(most);
    // IsInt64 goes first because GetInt64 needs an integer; 100.0 parses as a double and is
    // refused. For 4 players a reward of 400 gives a stake of 100, if the maximum allows it, while
    // 402 leaves a remainder of 2 and is refused. The caller has already ensured at least two
    // players, so the divisor is not 0.
    if (!reward->IsInt64() || reward->GetInt64() < 0 || reward->GetInt64() % players != 0 ||
        reward->GetInt64() / players > most)
        return refuse(plan, 400, range);
    *stake = reward->GetInt64() / players;
    return true;
}

}  // namespace

std::optional<rapidjson::Value> playerEntry(StoreTx& tx, const std::string& uid,
                                            rapidjson::Document::AllocatorType& a) {
    auto user = loadUser(tx, uid);
    if (!user) return std::nullopt;
    const rapidjson::Value& profile = (*user)["profile"];
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("uid", textValue(uid, a), a);
    // Members the profile lacks are left out of the entry. Values are copied with the caller's
    // allocator so that they outlive the loaded user; the names are literals and need no copy.
    for (const char* m : kEntryMembers)
        if (const auto* v = findMember(profile, m))
            entry.AddMember(rapidjson::StringRef(m), rapidjson::Value(*v, a), a);
    entry.AddMember("status", 0, a);
    return entry;
}

bool prepareMatch(StoreTx& tx, rapidjson::Document& doc, const std::string& creatorUid, MatchPlan* plan) {
    auto& a = doc.GetAllocator();
    std::vector<int> colors;
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const auto* entry = findMember(doc, quindal::kColorNames[c]);
        if (entry == nullptr) continue;
        // An entry that is no object, or whose uid is missing or empty, gives the empty string and
        // so gets the same refusal.
        std::string uid = entry->IsObject() ? stringMember(*entry, "uid").value_or("") : "";
        if (uid.empty()) return refuse(plan, 400, "every color entry needs a \"uid\"");
        // The server seats its computer players itself, in random matches that play for no coins.
        if (computerLevel(uid)) return refuse(plan, 403, "computer players join random matches only");
        for (const auto& u : plan->players)
            if (u == uid) return refuse(plan, 400, "a player holds one color only");
        plan->players.push_back(uid);
        colors.push_back(c);
    }
    int n = static_cast<int>(colors.size());
    if (n < 2) return refuse(plan, 400, "a match needs two to four players");
    if (intMember(doc, "players") != n)
        return refuse(plan, 400, "\"players\" must be the number of color entries");
    const auto* creator = findMember(doc, "creator");
    int creatorColor =
        creator != nullptr ? quindal::colorIndex(stringMember(*creator, "color").value_or("")) : -1;
    // The order matters: the color must be a known one before it indexes kColorNames, and its
    // entry must exist before doc[...] reads it.
    if (creator == nullptr || stringMember(*creator, "uid").value_or("") != creatorUid || creatorColor < 0 ||
        !findMember(doc, quindal::kColorNames[creatorColor]) ||
        stringMember(doc[quindal::kColorNames[creatorColor]], "uid").value_or("") != creatorUid)
        return refuse(plan, 403, "a match is created by one of its players, as its creator");

    InitialState init = initialState(colors);
    // A missing member reads as an empty optional, which equals no value, so leaving one out is
    // refused too.
    if (stringMember(doc, "data") != init.data || intMember(doc, "state") != init.state ||
        stringMember(doc, "turn") != init.turn)
        return refuse(plan, 400,
                      "\"data\", \"state\" and \"turn\" must be those of a new match of these colors");
    if (!readStake(doc, n, &plan->stake, plan)) return false;

    // The entries are the service's: nickname, coins and the rest come from the players' profiles.
    for (int c : colors) {
        // The first loop found this uid, so the optional is not empty.
        std::string uid = *stringMember(doc[quindal::kColorNames[c]], "uid");
        auto entry = playerEntry(tx, uid, a);
        if (!entry) return refuse(plan, 400, "no such player: " + uid);
        if (uid == creatorUid) {
            // A missing or negative balance counts as 0, which still allows a match without a
            // stake.
            int64_t coins = std::max<int64_t>(0, lenientInt(*entry, "coins").value_or(0));
            // The creator agrees to the stake by creating the match: what they cannot cover, they
            // cannot agree to.
            if (coins < plan->stake)
                return refuse(plan, 409,
                              "a stake of " + std::to_string(plan->stake) +
                                  " coins needs that many; you have " + std::to_string(coins));
            // Shows the balance as it will be once the stake is taken: 500 coins and a stake of
            // 100 give 400. The profile itself is not touched.
            setMember(*entry, "coins", rapidjson::Value(std::max<int64_t>(0, coins - plan->stake)), a);
            // What the creator stakes is taken as the match is stored.
            if (plan->stake > 0) setMember(*entry, "stake", rapidjson::Value(plan->stake), a);
            rapidjson::Value who(rapidjson::kObjectType);
            who.AddMember("uid", textValue(uid, a), a);
            who.AddMember("color", rapidjson::StringRef(quindal::kColorNames[c]), a);
            who.AddMember("nickname", textValue(stringMember(*entry, "nickname").value_or(""), a), a);
            setMember(doc, "creator", std::move(who), a);
        }
        setMember(doc, quindal::kColorNames[c], std::move(*entry), a);
    }
    // The service owns the version and the dice from here on.
    setMember(doc, "version", rapidjson::Value(0), a);
    // A seed sent in the body must not reach the stored document; only the hash from newDice does.
    removeMember(doc, kSeedMember);
    std::string seedHash;
    // A failure here leaves the plan's status at 200, which tells it from a refusal.
    if (!newDice(tx, stringMember(doc, "_id").value_or(""), &seedHash)) return false;
    setMember(doc, kSeedHashMember, textValue(seedHash, a), a);
    return true;
}

}  // namespace qserver::game
