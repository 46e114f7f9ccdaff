// user_default.cpp — the preference store: a map in memory, one JSON object of strings on disk.
//
// A file that cannot be read or parsed is reported and treated as empty: losing preferences is better
// than refusing to start. The next flush replaces it.
#include "engine/user_default.h"

#include <rapidjson/document.h>

#include <memory>

#include "engine/file_utils.h"
#include "engine/log.h"
#include "qjson/json.h"

namespace engine {
namespace {

// The file is read once, when getInstance first builds the shared object; lookups after that are
// answered from the map. Setting or removing a key changes just the map, so flush must be called
// for the change to reach the disk.
constexpr const char* kFileName = "UserDefault.json";

std::unique_ptr<UserDefault> gInstance;

std::map<std::string, std::string> parseValues(const std::string& path, const std::string& text) {
    std::map<std::string, std::string> values;
    rapidjson::Document doc;
    std::string error;
    if (!qjson::parse(text, &doc, &error)) {
        ENGINE_LOGW("UserDefault: %s is corrupt (%s); starting empty", path.c_str(), error.c_str());
        return values;
    }
    if (!doc.IsObject()) {
        ENGINE_LOGW("UserDefault: %s is not a JSON object; starting empty", path.c_str());
        return values;
    }
    size_t skipped = 0;
    // Values that are not strings are dropped and counted: {"a":"x","b":3} yields only a, with
    // skipped at 1. The next successful flush then writes the file without b.
    values = qjson::textMembers(doc, &skipped);
    if (skipped > 0)
        ENGINE_LOGW("UserDefault: skipped %zu values of %s that are not texts", skipped, path.c_str());
    return values;
}

}  // namespace

UserDefault::UserDefault() : path_(FileUtils::getInstance()->getWritablePath() + kFileName) {
    const FileUtils* files = FileUtils::getInstance();
    // A missing file is normal, so the map stays empty without a warning.
    if (!files->isFileExist(path_)) return;
    auto text = files->getStringFromFile(path_);
    if (!text) {
        ENGINE_LOGW("UserDefault: cannot read %s; starting empty", path_.c_str());
        return;
    }
    values_ = parseValues(path_, *text);
}

UserDefault* UserDefault::getInstance() {
    if (!gInstance) gInstance.reset(new UserDefault());
    return gInstance.get();
}

// Destroys the shared object, so pointers obtained from getInstance earlier dangle. The next
// getInstance call reads the file again.
void UserDefault::reset() {
    gInstance.reset();
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

// Tells an absent key from one stored as an empty text, which getStringForKey cannot do when the
// default is empty too.
std::optional<std::string> UserDefault::findStringForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    values_[key] = value;
}

void UserDefault::removeKey(const std::string& key) {
    values_.erase(key);
}

// Writes the whole map, not just what changed. On failure the map keeps its values, so the caller
// can try again.
bool UserDefault::flush() {
    const std::string text = qjson::textObject(values_);
    if (FileUtils::getInstance()->writeFileAtomically(path_, text)) {
        return true;
    }
    ENGINE_LOGE("UserDefault: cannot write %s", path_.c_str());
    return false;
}

}  // namespace engine
