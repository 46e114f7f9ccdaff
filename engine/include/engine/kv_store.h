// kv_store.h — the persistent key/value store behind the game's store: one SQLite file, text keys and
// text values. Every set and remove is its own transaction (WAL, synchronous FULL), so a crash loses at
// most that write. A file that is not a database is left untouched and the store stays closed: every
// read gives nothing and every write fails, with the error in the log.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;

namespace engine {

class KeyValueStore {
public:
    // Opens (creating if needed) the store at path; isOpen() tells whether that worked.
    explicit KeyValueStore(const std::string& path);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

#ifdef __EMSCRIPTEN__
    bool isOpen() const {
        return open_;
    }
#else
    bool isOpen() const {
        return db_ != nullptr;
    }
#endif
    const std::string& getPath() const {
        return path_;
    }
    std::optional<std::string> getItem(const std::string& key) const;
    bool setItem(const std::string& key, const std::string& value);
    bool removeItem(const std::string& key);

private:
#ifdef __EMSCRIPTEN__
    // In the browser (engine/web): the whole map in memory, the file rewritten atomically per write.
    bool save() const;
    bool open_ = false;
    std::map<std::string, std::string> items_;
#else
    sqlite3* db_ = nullptr;
#endif
    std::string path_;
};

}  // namespace engine
