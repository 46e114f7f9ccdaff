/*
 * Finds the fixed computer players by account or by level, and makes sure that they have accounts
 * in the store. The lookups and the account creation walk the same kComputerPlayers table, so its
 * entries decide who counts as a computer. ensureComputerAccounts can be run repeatedly: accounts
 * that are already complete are left alone.
 */
#include "game/computer_players.h"

#include "game/profiles.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

std::optional<quindal::ai::Nivel> computerLevel(const std::string& uid) {
    for (const auto& c : kComputerPlayers)
        if (uid == c.uid) return c.nivel;
    return std::nullopt;
}

// Falls back to the first entry for a level not in the table, so the reference is valid for every
// argument.
const ComputerPlayer& computerPlayer(quindal::ai::Nivel nivel) {
    for (const auto& c : kComputerPlayers)
        if (c.nivel == nivel) return c;
    return kComputerPlayers[0];
}

bool ensureComputerAccounts(Store& store) {
    WriteOutcome outcome = store.write([](StoreTx& tx) {
        for (const auto& c : kComputerPlayers) {
            // An existing account is patched only where the avatar is missing; its nickname, coins
            // and wins are not reset.
            if (auto user = loadUser(tx, c.uid)) {
                // Accounts of an earlier server get their picture.
                if (findMember((*user)["profile"], "avatar")) continue;
                setMember((*user)["profile"], "avatar", rapidjson::Value(c.avatar), user->GetAllocator());
                if (saveUser(tx, c.uid, *user) != StoreCode::Ok) return false;
                continue;
            }
            rapidjson::Document doc(rapidjson::kObjectType);
            auto& a = doc.GetAllocator();
            doc.AddMember("_id", rapidjson::StringRef(c.uid), a);
            rapidjson::Value profile(rapidjson::kObjectType);
            profile.AddMember("nickname", rapidjson::StringRef(c.nickname), a);
            profile.AddMember("accountType", rapidjson::StringRef(kComputerAccountType), a);
            profile.AddMember("guest", false, a);
            profile.AddMember("coins", 0, a);
            profile.AddMember("xp", 0, a);
            profile.AddMember("wins", 0, a);
            profile.AddMember("avatar", c.avatar, a);
            doc.AddMember("profile", profile, a);
            StoreCode code = tx.insertDocument(kUsersCollection, {c.uid, toJson(doc), c.uid}, {});
            // Another server made it first: it is there all the same.
            if (code != StoreCode::Ok && code != StoreCode::Conflict) return false;
        }
        return true;
    });
    // False from the work above, like a failure of the store itself, ends up as something other
    // than Committed.
    return outcome == WriteOutcome::Committed;
}

}  // namespace qserver::game
