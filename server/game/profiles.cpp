/*
 * Reads and writes a user's whole document in the caller's transaction; a change made to what
 * loadUser returns lasts once saveUser has replaced the stored text.
 */
#include "game/profiles.h"

#include "qjson/json.h"

using namespace qjson;

namespace qserver {

std::optional<rapidjson::Document> loadUser(StoreTx& tx, const std::string& userId) {
    auto stored = tx.getDocument(kUsersCollection, userId);
    if (!stored) return std::nullopt;
    rapidjson::Document doc;
    if (!qjson::parse(stored->json, &doc) || !doc.IsObject()) return std::nullopt;
    if (!doc.HasMember("profile") || !doc["profile"].IsObject()) {
        // AddMember does not look for an existing name, so a "profile" of another type has to go
        // first.
        removeMember(doc, "profile");
        doc.AddMember("profile", rapidjson::Value(rapidjson::kObjectType), doc.GetAllocator());
    }
    return doc;
}

StoreCode saveUser(StoreTx& tx, const std::string& userId, const rapidjson::Value& doc) {
    return tx.replaceDocument(kUsersCollection, userId, toJson(doc));
}

}  // namespace qserver
