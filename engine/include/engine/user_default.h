// user_default.h — the preference store: string keys and string values in one file of the writable
// folder ("UserDefault.json"). Writes are kept in memory until flush(), which replaces the file
// atomically, so a crash loses at most the writes since the last flush. A file that cannot be read or
// parsed is logged as a warning and read as empty; the next flush replaces it. Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace engine {

class UserDefault {
public:
    static UserDefault* getInstance();
    // Forgets the loaded values (the file stays); the next getInstance reads the file again.
    static void reset();

    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;
    std::optional<std::string> findStringForKey(const std::string& key) const;
    void setStringForKey(const std::string& key, const std::string& value);
    void removeKey(const std::string& key);
    // Writes the file; false when it could not be written.
    bool flush();
    const std::string& getFilePath() const { return path_; }

private:
    UserDefault();
    std::map<std::string, std::string> values_;
    std::string path_;
};

}  // namespace engine
