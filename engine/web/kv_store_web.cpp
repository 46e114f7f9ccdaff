// kv_store_web.cpp — the key/value store in the browser: one JSON file in the writable folder, which
// the page keeps in the browser's IndexedDB (platform/web). The store holds a few dozen short texts,
// so every write rewrites the file atomically; a write the file system refuses leaves the map and the
// file as they were and reports the failure, as the desktop store does.
#include <rapidjson/document.h>

#include "engine/file_utils.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "qjson/json.h"

namespace engine {

KeyValueStore::KeyValueStore(const std::string& path) : path_(path) {
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(path)) {
        open_ = true;
        return;
    }
    const std::string text = files->getStringFromFile(path).value_or("");
    rapidjson::Document doc;
    if (!qjson::parse(text, &doc) || !doc.IsObject()) {
        ENGINE_LOGE("KeyValueStore: %s is not a store; left untouched", path.c_str());
        return;
    }
    items_ = qjson::textMembers(doc);
    open_ = true;
}

KeyValueStore::~KeyValueStore() = default;

std::optional<std::string> KeyValueStore::getItem(const std::string& key) const {
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool KeyValueStore::save() const {
    const std::string text = qjson::textObject(items_);
    return FileUtils::getInstance()->writeFileAtomically(path_, text);
}

bool KeyValueStore::setItem(const std::string& key, const std::string& value) {
    if (!open_) return false;
    auto previous = getItem(key);
    items_[key] = value;
    if (save()) return true;
    if (previous) {
        items_[key] = *previous;
    } else {
        items_.erase(key);
    }
    ENGINE_LOGE("KeyValueStore: cannot write %s", path_.c_str());
    return false;
}

bool KeyValueStore::removeItem(const std::string& key) {
    if (!open_) return false;
    auto previous = getItem(key);
    if (!previous) return true;
    items_.erase(key);
    if (save()) return true;
    items_[key] = *previous;
    ENGINE_LOGE("KeyValueStore: cannot write %s", path_.c_str());
    return false;
}

}  // namespace engine
