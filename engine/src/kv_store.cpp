// kv_store.cpp — the key/value store on SQLite.
//
// WAL with synchronous FULL makes every committed write durable before setItem returns; each statement
// runs in its own implicit transaction, so a crash rolls back at most the write in flight.
#include "engine/kv_store.h"

#ifndef __EMSCRIPTEN__

#include <sqlite3.h>

#include "engine/log.h"

namespace engine {
namespace {

// How long a statement waits for another connection's lock before it gives up.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSetupSql =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);";
constexpr const char* kGetSql = "SELECT value FROM kv WHERE key = ?1";
constexpr const char* kSetSql =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kRemoveSql = "DELETE FROM kv WHERE key = ?1";

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return ok_; }
    sqlite3_stmt* get() const { return stmt_; }
    bool bindText(int index, const std::string& text) {
        ok_ = ok_ && sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC,
                                         SQLITE_UTF8) == SQLITE_OK;
        return ok_;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

}  // namespace

KeyValueStore::KeyValueStore(const std::string& path) : path_(path) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        ENGINE_LOGE("KeyValueStore: cannot open %s: %s", path.c_str(),
                    db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The pragmas are the first statements that read the file, so a file that is not a database fails here.
    char* error = nullptr;
    if (sqlite3_exec(db, kSetupSql, nullptr, nullptr, &error) != SQLITE_OK) {
        ENGINE_LOGE("KeyValueStore: cannot use %s: %s", path.c_str(), error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close(db);
        return;
    }
    db_ = db;
}

KeyValueStore::~KeyValueStore() {
    sqlite3_close(db_);
}

std::optional<std::string> KeyValueStore::getItem(const std::string& key) const {
    if (db_ == nullptr) return std::nullopt;
    Statement stmt(db_, kGetSql);
    if (!stmt.bindText(1, key)) {
        ENGINE_LOGE("KeyValueStore: cannot read %s: %s", path_.c_str(), sqlite3_errmsg(db_));
        return std::nullopt;
    }
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
        ENGINE_LOGE("KeyValueStore: cannot read %s: %s", path_.c_str(), sqlite3_errmsg(db_));
        return std::nullopt;
    }
    const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt.get(), 0));
    const int size = sqlite3_column_bytes(stmt.get(), 0);
    return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(size));
}

bool KeyValueStore::setItem(const std::string& key, const std::string& value) {
    if (db_ == nullptr) return false;
    Statement stmt(db_, kSetSql);
    if (!stmt.bindText(1, key) || !stmt.bindText(2, value) || sqlite3_step(stmt.get()) != SQLITE_DONE) {
        ENGINE_LOGE("KeyValueStore: cannot write to %s: %s", path_.c_str(), sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

bool KeyValueStore::removeItem(const std::string& key) {
    if (db_ == nullptr) return false;
    Statement stmt(db_, kRemoveSql);
    if (!stmt.bindText(1, key) || sqlite3_step(stmt.get()) != SQLITE_DONE) {
        ENGINE_LOGE("KeyValueStore: cannot remove from %s: %s", path_.c_str(), sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

}  // namespace engine

#endif  // The browser's store is engine/web/kv_store_web.cpp.
