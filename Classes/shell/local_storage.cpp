#include "shell/local_storage.h"

#include "engine/file_utils.h"
#include "engine/log.h"
#include "nimbo_secret_box.h"
#include "rules/almacen.h"
#include "rules/quindal.h"

namespace sys {
namespace {

LocalStorage* gStorage = nullptr;

// The store as the rules see it (Quindal's profile picture records): always the open instance, so a
// reset between two calls changes nothing for them.
struct AlmacenTienda final : quindal::AlmacenClaves {
    std::optional<std::string> getItem(const std::string& key) override {
        return LocalStorage::sharedInstance()->getItem(key);
    }
    void setItem(const std::string& key, const std::string& value) override {
        LocalStorage::sharedInstance()->setItem(key, value);
    }
};

AlmacenTienda gAlmacen;
// Given at start-up, before anything can ask Quindal for a record.
[[maybe_unused]] const bool gAlmacenDado = (quindal::Quindal::setAlmacen(&gAlmacen), true);

constexpr const char* kPasswordKey = "password";

}  // namespace

// A further credential needs only to be matched here: its values are then sealed, and setItem()
// logs its name without the value.
bool isCredentialKey(const std::string& key) {
    return key == kPasswordKey;
}

LocalStorage* LocalStorage::sharedInstance() {
    if (!gStorage) gStorage = new LocalStorage();
    return gStorage;
}

// Pointers taken from sharedInstance() earlier dangle after this, so callers must fetch the
// instance again.
void LocalStorage::reset() {
    delete gStorage;
    gStorage = nullptr;
}

LocalStorage::LocalStorage() {
    path_ = engine::FileUtils::getInstance()->getWritablePath() + "quindal_db";
    ENGINE_LOG("Full storage path: %s", path_.c_str());
    store_ = std::make_unique<engine::KeyValueStore>(path_);
    if (!store_->isOpen()) ENGINE_LOGE("LocalStorage: cannot open %s; nothing will be kept", path_.c_str());
}

std::optional<std::string> LocalStorage::getItem(const std::string& key) {
    std::optional<std::string> stored = store_->getItem(key);
    if (!stored || !isCredentialKey(key)) return stored;
    bool wasClear = false;
    std::optional<std::string> plain = NimboSecretBox::open(*stored, key, &wasClear);
    if (!plain) {
        ENGINE_LOGW("LocalStorage: the stored %s cannot be opened (another key?); treating it as absent",
                    key.c_str());
        return std::nullopt;
    }
    engine::addSecret(*plain);
    // If sealing fails, setItem() removes the entry; this call still returns the value, but the
    // next read finds none.
    if (wasClear) setItem(key, *plain);  // seal what an older version left in the clear
    return plain;
}

bool LocalStorage::isItemEqual(const std::string& key, const std::string& value) {
    // Going through getItem() compares credentials in their plain form. An absent key equals
    // nothing, not even an empty text.
    std::optional<std::string> v = getItem(key);
    return v && *v == value;
}

void LocalStorage::setItem(const std::string& key, const std::string& value) {
    if (isCredentialKey(key)) {
        engine::addSecret(value);
        ENGINE_LOG("LocalStorage: setting %s", key.c_str());
        std::optional<std::string> sealed = NimboSecretBox::seal(value, key);
        if (!sealed) {
            // Better to ask for the credential again than to keep it in the clear.
            ENGINE_LOGE("LocalStorage: no key to protect %s; it is not stored", key.c_str());
            // Removing the entry also drops an earlier value, so a failed change does not leave
            // the old credential in force.
            store_->removeItem(key);
            return;
        }
        store_->setItem(key, *sealed);
        return;
    }
    ENGINE_LOG("LocalStorage: setting %s = %s", key.c_str(), value.c_str());
    store_->setItem(key, value);
}

void LocalStorage::removeItem(const std::string& key) {
    store_->removeItem(key);
}

}  // namespace sys
