// A user's stored document ({"_id", "profile"}) as the game reads and changes it: the coins, the
// experience, the wins and the notification switches of its profile.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string>

#include "store/store.h"

namespace qserver {

// The user's document, with "profile" an object (an empty one when it was missing or not an object);
// none when the user is unknown or the document unreadable.
std::optional<rapidjson::Document> loadUser(StoreTx& tx, const std::string& userId);
StoreCode saveUser(StoreTx& tx, const std::string& userId, const rapidjson::Value& doc);

}  // namespace qserver
