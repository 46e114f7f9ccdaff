// The profile picture records of Quindal, over the persistent store it is given.
#include <cstdio>
#include <ctime>

#include "engine/log.h"
#include "rules/quindal.h"

namespace quindal {
namespace {

// The setter and the getters build their keys here, so a record is found again only while both
// pass the same suffix. For uid 42 and "ts" the key is image_42_ts.
std::string imageKey(const std::string& uid, const char* which) {
    return "image_" + uid + "_" + which;
}

// Warns on each call made without a store, so callers need only test for null.
AlmacenClaves* almacen() {
    AlmacenClaves* a = Quindal::getAlmacen();
    if (!a) ENGINE_LOGW("Quindal: no store for the profile picture records");
    return a;
}

// Without a store the answer is nullopt, which the getters hand on unchanged.
std::optional<std::string> leer(const std::string& key) {
    AlmacenClaves* a = almacen();
    return a ? a->getItem(key) : std::nullopt;
}

}  // namespace

void Quindal::setProfileImage(const std::string& uid, const std::string& original, const std::string& resized,
                              const std::string& thumbnail) {
    AlmacenClaves* store = almacen();
    if (!store) return;
    store->setItem(imageKey(uid, "original"), original);
    store->setItem(imageKey(uid, "resized"), resized);
    store->setItem(imageKey(uid, "thumbnail"), thumbnail);
    // The store is given text, so the time is written in decimal; 32 bytes hold the longest 64-bit
    // long, 20 characters with its sign, and the terminator.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%ld", static_cast<long>(std::time(nullptr)));
    store->setItem(imageKey(uid, "ts"), stamp);
}

std::optional<std::string> Quindal::getProfileOriginalImage(const std::string& uid) {
    return leer(imageKey(uid, "original"));
}

std::optional<std::string> Quindal::getProfileResizedImage(const std::string& uid) {
    return leer(imageKey(uid, "resized"));
}

std::optional<std::string> Quindal::getProfileThumbnailImage(const std::string& uid) {
    return leer(imageKey(uid, "thumbnail"));
}

std::optional<std::string> Quindal::getProfileTimestamp(const std::string& uid) {
    return leer(imageKey(uid, "ts"));
}

}  // namespace quindal
