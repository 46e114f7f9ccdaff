/*
 * Decides what clients may write, query and see of a user document. The functions work on their
 * arguments alone and never touch the store, so callers must apply them before saving, querying or
 * answering.
 */
#include "service/users.h"

#include "qjson/json.h"

using namespace qjson;

namespace qserver {

namespace {

constexpr std::string_view kServerOwned[] = {"coins", "xp",    "wins",  "level",   "accountType",
                                             "guest", "email", "stats", "deviceId"};

}  // namespace

bool isServerOwnedProfileKey(std::string_view key) {
    for (auto k : kServerOwned)
        if (k == key) return true;
    return false;
}

bool isHiddenUserPath(const Path& path) {
    if (path.segments.empty() || path.segments[0] != "profile") return false;
    // The whole profile holds the hidden members too.
    if (path.segments.size() == 1) return true;
    // Only the second segment is compared, so anything below a hidden member is hidden as well:
    // "profile.email.x" is refused like "profile.email".
    return path.segments[1] == "email" || path.segments[1] == "deviceId";
}

std::string userView(std::string_view storedJson, bool owner) {
    rapidjson::Document doc;
    if (!qjson::parse(storedJson, &doc) || !doc.IsObject()) return "{}";
    auto it = doc.FindMember("profile");
    if (it != doc.MemberEnd() && it->value.IsObject()) {
        removeMember(it->value, "deviceId");
        if (!owner) removeMember(it->value, "email");
    }
    return toJson(doc);
}

// Stops at the first problem found. Members that are absent pass, and server-owned keys are not
// looked for here; isServerOwnedProfileKey tells those.
std::string checkClientProfile(const rapidjson::Value& profile) {
    if (!profile.IsObject()) return "\"profile\" must be an object";
    // Measured on the text toJson writes, not on the body as it was sent.
    if (toJson(profile).size() > kMaxProfileBytes) return "the profile is too large";
    if (const auto* nick = findMember(profile, "nickname")) {
        // The length is in bytes, so an accented letter in UTF-8 counts as two or more.
        if (!nick->IsString() || nick->GetStringLength() > kMaxNicknameBytes)
            return "\"nickname\" must be a short text";
    }
    if (const auto* avatar = findMember(profile, "avatar")) {
        if (!avatar->IsInt64() || avatar->GetInt64() < 0 || avatar->GetInt64() > kBuiltInAvatars)
            return "\"avatar\" must be 0 or the number of a built-in picture, 1 to " +
                   std::to_string(kBuiltInAvatars);
    }
    if (const auto* friends = findMember(profile, "friends")) {
        if (!friends->IsArray() || friends->Size() > kMaxFriends)
            return "\"friends\" must be a list of user ids";
        // Only the form is checked: an id may be repeated or name nobody.
        for (const auto& f : friends->GetArray())
            if (!f.IsString() || f.GetStringLength() > 64) return "\"friends\" must be a list of user ids";
    }
    return "";
}

}  // namespace qserver
