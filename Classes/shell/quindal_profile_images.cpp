// The profile picture records of Quindal, over the persistent store.
#include <cstdio>
#include <ctime>

#include "rules/quindal.h"
#include "shell/local_storage.h"

namespace quindal {
namespace {

// Builds the store key shared by setProfileImage and the getters: uid "42" with "thumbnail" gives
// "image_42_thumbnail". Changing the pattern would leave the pictures already stored on a device
// out of reach.
std::string imageKey(const std::string& uid, const char* which) {
    return "image_" + uid + "_" + which;
}

}  // namespace

void Quindal::setProfileImage(const std::string& uid, const std::string& original, const std::string& resized,
                              const std::string& thumbnail) {
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    store->setItem(imageKey(uid, "original"), original);
    store->setItem(imageKey(uid, "resized"), resized);
    store->setItem(imageKey(uid, "thumbnail"), thumbnail);
    // 32 bytes hold any 64-bit long in decimal, which takes at most 20 characters with its sign,
    // plus the terminator. One stamp covers all three pictures, as they are written together.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%ld", static_cast<long>(std::time(nullptr)));
    store->setItem(imageKey(uid, "ts"), stamp);
}

std::optional<std::string> Quindal::getProfileOriginalImage(const std::string& uid) {
    return sys::LocalStorage::sharedInstance()->getItem(imageKey(uid, "original"));
}

std::optional<std::string> Quindal::getProfileResizedImage(const std::string& uid) {
    return sys::LocalStorage::sharedInstance()->getItem(imageKey(uid, "resized"));
}

std::optional<std::string> Quindal::getProfileThumbnailImage(const std::string& uid) {
    return sys::LocalStorage::sharedInstance()->getItem(imageKey(uid, "thumbnail"));
}

// Returns the stamp as decimal text, so a caller has to parse it before comparing ages.
std::optional<std::string> Quindal::getProfileTimestamp(const std::string& uid) {
    return sys::LocalStorage::sharedInstance()->getItem(imageKey(uid, "ts"));
}

}  // namespace quindal
