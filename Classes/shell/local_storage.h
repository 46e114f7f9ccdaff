// local_storage.h — the persistent store: small text values under text keys, kept across runs in
// "quindal_db" in the writable folder.
//
// "password" is a credential: it is stored sealed (AES-256-GCM under the user's key file) and never
// logged; a value an older version left in the clear is still read, and sealed from then on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/kv_store.h"

namespace sys {

class LocalStorage {
public:
    static LocalStorage* sharedInstance();
    // Closes the store; the next sharedInstance opens it again (tests, a changed writable folder).
    static void reset();

    std::optional<std::string> getItem(const std::string& key);
    bool isItemEqual(const std::string& key, const std::string& value);
    void setItem(const std::string& key, const std::string& value);
    void removeItem(const std::string& key);
    const std::string& getPath() const { return path_; }

private:
    LocalStorage();
    std::unique_ptr<engine::KeyValueStore> store_;
    std::string path_;
};

// The keys whose values are credentials.
bool isCredentialKey(const std::string& key);

}  // namespace sys
