// User documents: {"_id", "profile"}. What the service alone settles in a profile, and the views shown
// to the owner and to everyone else.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

#include "common/limits.h"
#include "game/profiles.h"
#include "query/query.h"
#include "store/store.h"

namespace qserver {

// The built-in pictures a profile's "avatar" names ("avatars1.png" …); 0 for none.
constexpr int64_t kBuiltInAvatars = 40;

// Profile members the service alone writes; an update naming any of them is refused whole.
bool isServerOwnedProfileKey(std::string_view key);

// A query or sort on these paths could read what the views hide (the hidden members, or the whole
// profile that holds them), so it is refused.
bool isHiddenUserPath(const Path& path);

// The document as its owner sees it (everything but the device identifier) or as anyone else does
// (no e-mail either). `storedJson` is the stored document; an unreadable one gives "{}".
std::string userView(std::string_view storedJson, bool owner);

// Checks the members a client may write: "nickname" a short text, "friends" a bounded list of texts,
// and the whole profile within kMaxProfileBytes. Empty when fine, else why not.
std::string checkClientProfile(const rapidjson::Value& profile);

}  // namespace qserver
