#include "store/sqlite_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <re2/re2.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/crypto.h"
#include "common/log.h"
#include "store/reader_filter.h"
#include "store/sqlite_query.h"
#include "store/store_base.h"

namespace qserver {

namespace {

// How long a connection waits for a lock held by another before giving up.
constexpr int kBusyTimeoutMs = 10000;
// Most writes committed together; bounds the time the first of them waits for the commit.
constexpr size_t kMaxWriteBatch = 256;
// Prepared statements kept per connection; statements past this many are prepared for one use.
constexpr size_t kMaxCachedStatements = 256;
// A scope through another document's readers lists at most this many of the reader's documents.
constexpr size_t kMaxListedReadDocuments = 256;
// WAL pages that wake the checkpointer; it copies them into the database beside the writer, so commits
// do not wait for it. Under steady writes the log never empties on its own, so once it holds
// kWalRestartPages the writer finishes the copy itself and starts the log again from its beginning.
constexpr int kCheckpointPages = 1000;
// With SQLite's default page of 4096 bytes this is about 32 MB of log, eight times the size that
// wakes the checkpointer.
constexpr int kWalRestartPages = 8000;
// Page cache per connection, and the part of the file read through a shared mapping (the page cache
// of the system, shared by every connection) instead of a copy per read.
constexpr int kCacheKiB = 16 * 1024;
// 1 GiB; the rest of a larger file is read through the page cache above.
constexpr int64_t kMmapBytes = int64_t{1} << 30;
// Memory one compiled $regex may use inside RE2.
constexpr int64_t kRegexMaxMemory = 1 << 20;

// Each entry moves the schema one version up; they run in order inside one transaction each.
const char* const kMigrations[] = {
    // 1: documents, their readers, accounts, sessions, devices, coin grants.
    R"sql(
CREATE TABLE documents(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  doc TEXT NOT NULL,
  owner TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE(collection, id));
CREATE TABLE doc_readers(
  uid TEXT NOT NULL,
  collection TEXT NOT NULL,
  doc_id TEXT NOT NULL,
  PRIMARY KEY(uid, collection, doc_id),
  FOREIGN KEY(collection, doc_id) REFERENCES documents(collection, id) ON DELETE CASCADE) WITHOUT ROWID;
CREATE INDEX doc_readers_doc ON doc_readers(collection, doc_id);
CREATE TABLE credentials(
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  user_id TEXT NOT NULL,
  secret TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  PRIMARY KEY(kind, key)) WITHOUT ROWID;
CREATE INDEX credentials_user ON credentials(user_id);
CREATE TABLE sessions(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE reset_tokens(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE devices(
  id_hash TEXT PRIMARY KEY,
  token TEXT NOT NULL DEFAULT '',
  user_id TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX devices_user ON devices(user_id);
CREATE TABLE coin_grants(
  user_id TEXT PRIMARY KEY,
  day INTEGER NOT NULL) WITHOUT ROWID;
)sql",
    // 2: expression indexes on the members the screens query. Written exactly as the query compiler
    // writes its json_extract() expressions, and partial on the literal collection name.
    R"sql(
CREATE INDEX partidas_red ON documents(json_extract(doc,'$.red.uid')) WHERE collection = 'Partidas';
CREATE INDEX partidas_green ON documents(json_extract(doc,'$.green.uid')) WHERE collection = 'Partidas';
CREATE INDEX partidas_yellow ON documents(json_extract(doc,'$.yellow.uid')) WHERE collection = 'Partidas';
CREATE INDEX partidas_blue ON documents(json_extract(doc,'$.blue.uid')) WHERE collection = 'Partidas';
CREATE INDEX turnos_game ON documents(json_extract(doc,'$.game'), json_extract(doc,'$.version')) WHERE collection = 'Turnos';
CREATE INDEX chats_game ON documents(json_extract(doc,'$.game')) WHERE collection = 'Chats';
CREATE INDEX avatars_uid ON documents(json_extract(doc,'$.uid')) WHERE collection = 'Avatars';
CREATE INDEX aleatorias_sender ON documents(json_extract(doc,'$.sender.uid')) WHERE collection = 'PartidasAleatorias';
CREATE INDEX users_xp ON documents(json_extract(doc,'$.profile.xp')) WHERE collection = '_users';
CREATE INDEX users_nickname ON documents(json_extract(doc,'$.profile.nickname')) WHERE collection = '_users';
)sql",
    // 3: push notifications waiting for their device, with the user they were meant for, so that a
    // device bound to another player since then does not receive them.
    R"sql(
CREATE TABLE push_queue(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  device TEXT NOT NULL,
  user_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX push_queue_device ON push_queue(device, id);
)sql",
    // 4: device tokens are push credentials: only their SHA-256 is kept.
    R"sql(
UPDATE devices SET token = qsha256(token) WHERE token <> '';
)sql",
    // 5: the scheduler's poll, every second on every server: the due actions, in the order they fell
    // due (the rowid, seq, breaks ties as the sort does). The collection leads although the index is
    // partial on it: without statistics SQLite prices the equality on the first column of
    // UNIQUE(collection, id) below a range alone, and would read every action and sort them.
    R"sql(
CREATE INDEX schedule_due ON documents(collection, json_extract(doc,'$.due')) WHERE collection = '_schedule';
)sql",
    // 6: photos by time and by player and time, led by the collection as schedule_due is: a range of
    // times in time order is read from the index, and the lobby's query (a player's photos newer than
    // a time, for several players) is one lookup per player. avatars_uid is their lead, one index
    // fewer for every photo written.
    R"sql(
DROP INDEX IF EXISTS avatars_uid;
CREATE INDEX IF NOT EXISTS avatars_time ON documents(collection, json_extract(doc,'$.timestamp')) WHERE collection = 'Avatars';
CREATE INDEX IF NOT EXISTS avatars_uid_time ON documents(collection, json_extract(doc,'$.uid'), json_extract(doc,'$.timestamp')) WHERE collection = 'Avatars';
)sql",
    // 7: the quotas' counters, each taken in one statement (they were documents read and rewritten).
    R"sql(
CREATE TABLE IF NOT EXISTS counters(
  id TEXT PRIMARY KEY,
  window_start INTEGER NOT NULL,
  used INTEGER NOT NULL) WITHOUT ROWID;
DELETE FROM documents WHERE collection = '_quotas';
)sql",
};

// One more on a counter unless it reached the limit; a row back when counted (the same on both engines).
constexpr const char* kCountUp =
    "INSERT INTO counters AS c(id, window_start, used) VALUES(?1, ?2, 1) "
    "ON CONFLICT(id) DO UPDATE SET used = CASE WHEN c.window_start = excluded.window_start "
    "THEN c.used + 1 ELSE 1 END, window_start = excluded.window_start "
    "WHERE c.window_start <> excluded.window_start OR c.used < ?3 RETURNING used";

int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Has to give the same text as the query compiler's extraction and the index definitions: SQLite
// uses an expression index only for an expression that matches it.
std::string memberExpr(const Path& p) {
    return "json_extract(doc,'" + sqliteJsonPath(p) + "')";
}

// The collection and, with a reader, the documents it reads (through the readers table).
bool scopeWhere(const std::string& collection, const FindSpec& spec, CompiledSql* out) {
    if (!scopeClause(
            spec, collection, memberExpr, [] { return std::string("?"); }, &out->sql))
        return false;
    // The reader's "?" stands before those of the query, so its value must be bound before
    // andQuery adds more.
    if (spec.reader) out->binds.push_back(Scalar::ofText(*spec.reader));
    return true;
}

// The members that lead an expression index of their collection (the migrations' indexes).
struct IndexedMember {
    std::string_view collection, member;
};
constexpr IndexedMember kIndexedMembers[] = {
    {"Partidas", "red.uid"},
    {"Partidas", "green.uid"},
    {"Partidas", "yellow.uid"},
    {"Partidas", "blue.uid"},
    {"Turnos", "game"},
    {"Chats", "game"},
    {"Avatars", "uid"},
    {"PartidasAleatorias", "sender.uid"},
    {"_users", "profile.nickname"},
    {"_users", "profile.xp"},
};
// A top $or of at most this many branches is read branch by branch (see andQuery).
constexpr size_t kMaxIndexedBranches = 32;

// True when the node, or a condition it joins with AND, is an equality an index of the collection
// looks up.
bool hasIndexedEquality(const std::string& collection, const QueryNode& node) {
    if (node.kind == QueryNode::Kind::And)
        return std::any_of(node.children.begin(), node.children.end(),
                           [&](const QueryNode& c) { return hasIndexedEquality(collection, c); });
    if (node.kind != QueryNode::Kind::Leaf) return false;
    const Condition& c = node.condition;
    if (c.op != QueryOp::Eq || !(c.value.type == Scalar::Type::Text || c.value.isNumber())) return false;
    if (c.path.isId()) return true;
    std::string dotted = c.path.dotted();
    return std::any_of(std::begin(kIndexedMembers), std::end(kIndexedMembers), [&](const IndexedMember& m) {
        return m.collection == collection && m.member == dotted;
    });
}

// The collection's name was checked by the scope (isSafeCollectionName) before it is written here.
void andQuery(const std::string& collection, const FindSpec& spec, CompiledSql* out) {
    if (spec.query == nullptr) return;
    const std::string inCollection = "collection = '" + collection + "'";
    const QueryNode* top = spec.query;
    while (top->kind == QueryNode::Kind::And && top->children.size() == 1) top = &top->children[0];
    // Without statistics SQLite prices a scan of the collection below one index lookup per branch
    // once an $or has three branches or more (the lobby's query of its players' photos). Where each
    // branch is an indexed lookup, the branches' rows are read one branch after another and the
    // documents then by their seq; the unary + keeps the collection's indexes from reading them.
    bool byBranch = !spec.reader && top->kind == QueryNode::Kind::Or && top->children.size() >= 2 &&
                    top->children.size() <= kMaxIndexedBranches && out->sql.rfind(inCollection, 0) == 0 &&
                    std::all_of(top->children.begin(), top->children.end(),
                                [&](const QueryNode& b) { return hasIndexedEquality(collection, b); });
    if (!byBranch) {
        out->sql += " AND ";
        compileWhere(*spec.query, out, inCollection);
        return;
    }
    out->sql = "+" + out->sql + " AND seq IN (";
    for (size_t i = 0; i < top->children.size(); ++i) {
        out->sql +=
            (i == 0 ? "SELECT seq FROM documents WHERE " : " UNION ALL SELECT seq FROM documents WHERE ") +
            inCollection + " AND ";
        compileWhere(top->children[i], out);
    }
    out->sql += ")";
}

// The find around its WHERE; the limit and the skip are bound after the WHERE's values.
void wrapFind(const FindSpec& spec, CompiledSql* where) {
    // Zero, a negative number and anything above the maximum all mean the maximum, so a search
    // without a limit is still bounded.
    int64_t limit = spec.limit <= 0 || spec.limit > kMaxFindResults ? kMaxFindResults : spec.limit;
    int64_t skip = spec.skip < 0 ? 0 : std::min(spec.skip, kMaxSkip);
    where->sql = "SELECT doc FROM documents WHERE " + where->sql + " ORDER BY " + compileOrderBy(spec.sort) +
                 " LIMIT ? OFFSET ?";
    where->binds.push_back(Scalar::ofInt(limit));
    where->binds.push_back(Scalar::ofInt(skip));
}

// qsha256(text): the SHA-256 of the text, in lower-case hexadecimal.
void sha256Function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Anything but a text gives NULL, not the hash of its text form.
    if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // The length is asked for after sqlite3_value_text, which may convert the value and so change
    // its size in bytes.
    std::string hex = sha256Hex(std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
    // SQLITE_TRANSIENT makes SQLite copy the text, as `hex` is gone when the function returns.
    sqlite3_result_text(ctx, hex.c_str(), static_cast<int>(hex.size()), SQLITE_TRANSIENT);
}

// qregex(pattern, value): 1 when the text value contains a match. The compiled pattern is kept with the
// statement while the pattern argument stays the same.
void regexFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // A value that is not a text answers 0 instead of NULL, so a condition around it stays plainly
    // true or false.
    if (argc != 2 || sqlite3_value_type(argv[1]) != SQLITE_TEXT ||
        sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // Null on the first row of a run and again whenever SQLite has dropped the kept pattern;
    // otherwise the rows share one compilation.
    auto* re = static_cast<RE2*>(sqlite3_get_auxdata(ctx, 0));
    if (re == nullptr) {
        RE2::Options options;
        options.set_log_errors(false);
        options.set_max_mem(kRegexMaxMemory);
        const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        re = new RE2(re2::StringPiece(pattern, sqlite3_value_bytes(argv[0])), options);
        // A pattern that RE2 cannot compile, or not within its memory limit, matches nothing. It
        // was not handed to SQLite yet, so it is deleted here.
        if (!re->ok()) {
            delete re;
            sqlite3_result_int(ctx, 0);
            return;
        }
        // From here SQLite owns the pattern and may run the deleter at any moment, even inside
        // this call. That is why the pointer is read back and not used as it was.
        sqlite3_set_auxdata(ctx, 0, re, [](void* p) { delete static_cast<RE2*>(p); });
        re = static_cast<RE2*>(sqlite3_get_auxdata(ctx, 0));
        if (re == nullptr) {  // SQLite could not keep it; it has already freed it
            sqlite3_result_int(ctx, 0);
            return;
        }
    }
    // A longer text counts as not matching, whatever it holds; this bounds the work spent on one
    // row.
    if (static_cast<size_t>(sqlite3_value_bytes(argv[1])) > kMaxRegexSubjectBytes) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    // PartialMatch looks anywhere in the text: the pattern "an" matches "Juan" without any
    // anchors.
    sqlite3_result_int(ctx,
                       RE2::PartialMatch(re2::StringPiece(text, sqlite3_value_bytes(argv[1])), *re) ? 1 : 0);
}

// One database handle with the statements prepared on it, both released together. It does no
// locking of its own, so one thread at a time may use it: a borrower holds a pooled one alone, and
// the writer and the checkpointer each have theirs.
class Connection {
public:
    ~Connection() {
        // Statements go before the handle, since sqlite3_close_v2 keeps a database open for as
        // long as a statement on it remains.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        if (db_ != nullptr) sqlite3_close_v2(db_);
    }

    bool open(const std::string& path, bool powerSafe, std::string* error) {
        // The database holds e-mail addresses and hashes: only its owner reads it. SQLite gives its
        // log and shared-memory files the database file's mode.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // With O_CREAT the mode applies only to a file made here; one that exists keeps the mode
        // it has.
        if (fd < 0) {
            *error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        ::close(fd);
        // NOMUTEX leaves out SQLite's lock per connection, which is what makes the rule of one
        // thread at a time necessary.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        // A failed open can still leave a handle, which carries the error message; the destructor
        // closes it.
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            *error = "cannot open " + path + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // Result codes then carry a detail above their low byte, so a test for a whole class of
        // errors has to mask it, as SqliteTx::done does.
        sqlite3_extended_result_codes(db_, 1);
        // In WAL mode NORMAL keeps every commit across a crash of the process; FULL adds an fsync per
        // commit so it also survives a power loss.
        std::string pragmas =
            std::string("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=") +
            (powerSafe ? "FULL" : "NORMAL") + "; PRAGMA cache_size=-" + std::to_string(kCacheKiB) +
            "; PRAGMA mmap_size=" + std::to_string(kMmapBytes) + ";";
        if (!exec(pragmas.c_str())) {
            *error = "cannot set up " + path + ": " + sqlite3_errmsg(db_);
            return false;
        }
        // Queries need both functions: a connection without them would answer searches wrongly.
        if (sqlite3_create_function_v2(db_, "qregex", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       regexFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_create_function_v2(db_, "qsha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       sha256Function, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *error = "cannot register the query functions on " + path + ": " + sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    // Runs a whole script, statement by statement, and stops at the first error. A transaction the
    // script had begun stays open then, and ending it is the caller's task.
    bool exec(const char* sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            QLOG_ERROR("sqlite: %s", message != nullptr ? message : sqlite3_errstr(rc));
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // A prepared statement for the SQL: cached when there is room (`*owned` false), else a fresh one the
    // caller finalises (`*owned` true), so no statement in use is ever finalised under its user.
    sqlite3_stmt* prepare(const std::string& sql, bool* owned) {
        *owned = false;
        // The key is the full SQL text, so values belong in bindings: a value written into the
        // text would take up a new entry each time it changed.
        auto it = statements_.find(sql);
        // Two Statements alive at once with the same text would share this handle, its position
        // and its bindings, so one must end before the next begins.
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        bool cache = statements_.size() < kMaxCachedStatements;
        // Tells SQLite that the statement will live long, so that it does not take its memory from
        // the small pool meant for short-lived ones.
        unsigned flags = cache ? SQLITE_PREPARE_PERSISTENT : 0;
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), flags, &stmt, nullptr) !=
            SQLITE_OK) {
            // Nothing is cached after a failure, so the next use tries again; the Statement built
            // on the null pointer reports SQLITE_ERROR from step().
            QLOG_ERROR("sqlite prepare: %s", sqlite3_errmsg(db_));
            sqlite3_finalize(stmt);
            return nullptr;
        }
        if (cache)
            statements_.emplace(sql, stmt);
        else
            *owned = true;
        return stmt;
    }

    sqlite3* handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// Binds, steps and resets one cached statement.
class Statement {
public:
    Statement(Connection& conn, const std::string& sql) : stmt_(conn.prepare(sql, &owned_)) {}
    ~Statement() {
        if (stmt_ == nullptr) return;
        // A statement that found no room in the cache ends with this object; a cached one is made
        // ready for its next user instead.
        if (owned_) {
            sqlite3_finalize(stmt_);
            return;
        }
        // The reset also ends a SELECT that was not read to its last row, which would otherwise go
        // on holding its view of the database.
        sqlite3_reset(stmt_);
        // Without this a later user who bound too few values would silently get those of the
        // previous one; it also frees the copied texts.
        sqlite3_clear_bindings(stmt_);
    }
    // A copy would finalise or reset the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }

    // Binds the next "?" from the left, so chained calls must follow the order of the
    // placeholders. The text is copied, so the caller's string may go away before step().
    Statement& bind(const std::string& text) {
        if (stmt_ != nullptr)
            sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int64_t n) {
        if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, ++index_, n);
        return *this;
    }
    Statement& bind(const Scalar& v) {
        if (stmt_ == nullptr) return *this;
        switch (v.type) {
            case Scalar::Type::Text:
                return bind(v.text);
            case Scalar::Type::Int:
                return bind(v.integer);
            case Scalar::Type::Double:
                sqlite3_bind_double(stmt_, ++index_, v.real);
                return *this;
            case Scalar::Type::Bool:
                // Booleans become 1 or 0, the same numbers json_extract gives for JSON true and
                // false.
                return bind(static_cast<int64_t>(v.boolean));
            case Scalar::Type::Null:
                sqlite3_bind_null(stmt_, ++index_);
                return *this;
        }
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return stmt_ == nullptr ? SQLITE_ERROR : sqlite3_step(stmt_); }

    std::string text(int column) const {
        // The text is fetched before its length, because fetching may convert the column. A NULL
        // column reads as an empty string.
        const unsigned char* p = sqlite3_column_text(stmt_, column);
        return p == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, column));
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    // Has to stay declared before stmt_: members are initialised in this order, and prepare()
    // writes this flag while stmt_ is initialised. The other way round, the default false would
    // overwrite it and an uncached statement would never be finalised.
    bool owned_ = false;
    sqlite3_stmt* stmt_;
    // The last position bound; SQLite counts them from 1, hence the increment before each use.
    int index_ = 0;
};

// Runs one cached statement without results (BEGIN, SAVEPOINT …), cheaper than re-parsing it.
bool run(Connection& conn, const char* sql) {
    // Leaving this function resets the statement, so the same text can run again at once, as
    // SAVEPOINT does for each write of a batch.
    Statement s(conn, sql);
    int rc = s.step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        QLOG_ERROR("sqlite: %s: %s", sql, sqlite3_errmsg(conn.handle()));
        return false;
    }
    return true;
}

class SqliteTx final : public StoreTx {
public:
    explicit SqliteTx(Connection& conn) : conn_(conn) {}

    bool failed() const { return failed_; }
    const std::vector<NotifiedUser>& notifiedUsers() const { return notifiedUsers_; }

    StoreCode insertDocument(const std::string& collection, const StoredDocument& doc,
                             const std::vector<std::string>& readers) override {
        int64_t now = nowSeconds();
        Statement s(
            conn_,
            "INSERT INTO documents(collection, id, doc, owner, created_at, updated_at) VALUES(?,?,?,?,?,?)");
        s.bind(collection).bind(doc.id).bind(doc.json).bind(doc.owner).bind(now).bind(now);
        // An id already used in the same collection gives Conflict, before a reader is written.
        StoreCode code = done(s.step());
        if (code != StoreCode::Ok) return code;
        for (const auto& uid : readers) {
            // OR IGNORE lets the list name the same user twice. The document goes in first because
            // these rows refer to it by foreign key.
            Statement r(conn_, "INSERT OR IGNORE INTO doc_readers(uid, collection, doc_id) VALUES(?,?,?)");
            r.bind(uid).bind(collection).bind(doc.id);
            if (done(r.step()) != StoreCode::Ok) return StoreCode::Failed;
        }
        return StoreCode::Ok;
    }

    std::optional<StoredDocument> getDocument(const std::string& collection, const std::string& id) override {
        Statement s(conn_, "SELECT doc, owner FROM documents WHERE collection = ? AND id = ?");
        s.bind(collection).bind(id);
        int rc = s.step();
        if (rc != SQLITE_ROW) {
            // SQLITE_DONE means there is no such document; anything else is a fault, which the
            // empty result alone would hide.
            if (rc != SQLITE_DONE) markFailed(rc);
            return std::nullopt;
        }
        return StoredDocument{id, s.text(0), s.text(1)};
    }

    // The single writer runs one write at a time: what it reads is held until its commit.
    std::optional<StoredDocument> claimDocument(const std::string& collection,
                                                const std::string& id) override {
        return getDocument(collection, id);
    }

    bool isReader(const std::string& collection, const std::string& id, const std::string& userId) override {
        Statement s(conn_, "SELECT 1 FROM doc_readers WHERE uid = ? AND collection = ? AND doc_id = ?");
        s.bind(userId).bind(collection).bind(id);
        int rc = s.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) markFailed(rc);
        // A fault also answers false, so it denies access, and the flag then fails the
        // transaction.
        return rc == SQLITE_ROW;
    }

    std::vector<std::string> readersOf(const std::string& collection, const std::string& id) override {
        std::vector<std::string> out;
        Statement s(conn_, "SELECT uid FROM doc_readers WHERE collection = ? AND doc_id = ? ORDER BY uid");
        s.bind(collection).bind(id);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) out.push_back(s.text(0));
        // The users read before a fault are still returned, but the transaction counts as failed.
        if (rc != SQLITE_DONE) markFailed(rc);
        return out;
    }

    StoreCode replaceDocument(const std::string& collection, const std::string& id,
                              const std::string& json) override {
        // Owner, creation time and readers stay as they are; only the text and the update time
        // change.
        Statement s(conn_, "UPDATE documents SET doc = ?, updated_at = ? WHERE collection = ? AND id = ?");
        s.bind(json).bind(nowSeconds()).bind(collection).bind(id);
        StoreCode code = done(s.step());
        // The count belongs to the statement that has just run, so it is read before any other.
        // SQLite counts matched rows even when the new text equals the old, so 0 means that no
        // such document exists.
        if (code == StoreCode::Ok && sqlite3_changes(conn_.handle()) == 0) return StoreCode::NotFound;
        return code;
    }

    StoreCode deleteDocument(const std::string& collection, const std::string& id) override {
        // The readers' rows go with the document through ON DELETE CASCADE, which works only
        // because open() turns foreign_keys on. The count below does not include them.
        Statement s(conn_, "DELETE FROM documents WHERE collection = ? AND id = ?");
        s.bind(collection).bind(id);
        StoreCode code = done(s.step());
        if (code == StoreCode::Ok && sqlite3_changes(conn_.handle()) == 0) return StoreCode::NotFound;
        return code;
    }

    std::optional<std::vector<std::string>> findDocuments(const std::string& collection,
                                                          const FindSpec& spec) override {
        CompiledSql find;
        // A name that cannot be written into SQL fails the whole transaction; it does not pass for
        // a search without results.
        if (!buildWhere(collection, spec, &find)) return std::nullopt;
        // Wrapped last, because the limit and the skip take the final two placeholders.
        wrapFind(spec, &find);
        Statement s(conn_, find.sql);
        // prepare() has already logged the reason, so this only sets the flag.
        if (!s.ok()) return fail<std::vector<std::string>>();
        bindAll(s, find);
        std::vector<std::string> out;
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) out.push_back(s.text(0));
        if (rc != SQLITE_DONE) {
            markFailed(rc);
            return std::nullopt;
        }
        return out;
    }

    std::optional<int64_t> countDocuments(const std::string& collection, const FindSpec& spec) override {
        CompiledSql where;
        if (!buildWhere(collection, spec, &where)) return std::nullopt;
        // Counts every match: the limit, the skip and the sort of the spec play no part here.
        Statement s(conn_, "SELECT count(*) FROM documents WHERE " + where.sql);
        if (!s.ok()) return fail<int64_t>();
        bindAll(s, where);
        int rc = s.step();
        if (rc != SQLITE_ROW) {
            markFailed(rc);
            return std::nullopt;
        }
        return s.integer(0);
    }

    std::optional<int64_t> deleteDocuments(const std::string& collection, const FindSpec& spec) override {
        CompiledSql where;
        if (!buildWhere(collection, spec, &where)) return std::nullopt;
        Statement s(conn_, "DELETE FROM documents WHERE " + where.sql);
        if (!s.ok()) return fail<int64_t>();
        bindAll(s, where);
        if (done(s.step()) != StoreCode::Ok) return std::nullopt;
        return sqlite3_changes(conn_.handle());
    }

    StoreCode insertCredential(const Credential& c) override {
        Statement s(conn_,
                    "INSERT INTO credentials(kind, key, user_id, secret, created_at) VALUES(?,?,?,?,?)");
        s.bind(c.kind).bind(c.key).bind(c.userId).bind(c.secret).bind(nowSeconds());
        // Kind and key form the primary key, so a pair already taken gives Conflict and leaves the
        // existing account as it was.
        return done(s.step());
    }

    std::optional<Credential> findCredential(const std::string& kind, const std::string& key) override {
        Statement s(conn_, "SELECT user_id, secret FROM credentials WHERE kind = ? AND key = ?");
        s.bind(kind).bind(key);
        int rc = s.step();
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) markFailed(rc);
            return std::nullopt;
        }
        return Credential{kind, key, s.text(0), s.text(1)};
    }

    std::vector<Credential> credentialsOf(const std::string& userId) override {
        std::vector<Credential> out;
        Statement s(conn_, "SELECT kind, key, secret FROM credentials WHERE user_id = ? ORDER BY kind");
        s.bind(userId);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            out.push_back(Credential{s.text(0), s.text(1), userId, s.text(2)});
        if (rc != SQLITE_DONE) markFailed(rc);
        return out;
    }

    StoreCode updateCredentialSecret(const std::string& kind, const std::string& key,
                                     const std::string& secret) override {
        Statement s(conn_, "UPDATE credentials SET secret = ? WHERE kind = ? AND key = ?");
        s.bind(secret).bind(kind).bind(key);
        StoreCode code = done(s.step());
        // A change of secret does not create a credential: an unknown kind and key give NotFound.
        if (code == StoreCode::Ok && sqlite3_changes(conn_.handle()) == 0) return StoreCode::NotFound;
        return code;
    }

    StoreCode insertSession(const std::string& tokenHash, const std::string& userId,
                            int64_t expiresAt) override {
        Statement s(conn_, "INSERT INTO sessions(token_hash, user_id, expires_at) VALUES(?,?,?)");
        s.bind(tokenHash).bind(userId).bind(expiresAt);
        return done(s.step());
    }

    std::optional<std::string> sessionUser(const std::string& tokenHash, int64_t now) override {
        // A session ends at its expiry second: with expires_at 100 it is found at 99 and no longer
        // at 100. pruneExpiredTokens deletes with the opposite test, so it takes no session that
        // is still found here.
        Statement s(conn_, "SELECT user_id FROM sessions WHERE token_hash = ? AND expires_at > ?");
        s.bind(tokenHash).bind(now);
        int rc = s.step();
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) markFailed(rc);
            return std::nullopt;
        }
        return s.text(0);
    }

    StoreCode deleteSession(const std::string& tokenHash) override {
        Statement s(conn_, "DELETE FROM sessions WHERE token_hash = ?");
        s.bind(tokenHash);
        // Deleting a session that does not exist is Ok, unlike deleting a document.
        return done(s.step());
    }

    StoreCode deleteSessionsOf(const std::string& userId) override {
        Statement s(conn_, "DELETE FROM sessions WHERE user_id = ?");
        s.bind(userId);
        return done(s.step());
    }

    StoreCode insertResetToken(const std::string& tokenHash, const std::string& userId,
                               int64_t expiresAt) override {
        Statement s(conn_, "INSERT INTO reset_tokens(token_hash, user_id, expires_at) VALUES(?,?,?)");
        s.bind(tokenHash).bind(userId).bind(expiresAt);
        return done(s.step());
    }

    StoreCode pruneExpiredTokens(int64_t now) override {
        for (const char* sql : {"DELETE FROM sessions WHERE expires_at <= ?",
                                "DELETE FROM reset_tokens WHERE expires_at <= ?"}) {
            Statement s(conn_, sql);
            s.bind(now);
            if (done(s.step()) != StoreCode::Ok) return StoreCode::Failed;
        }
        return StoreCode::Ok;
    }

    std::optional<std::string> takeResetToken(const std::string& tokenHash, int64_t now) override {
        std::optional<std::string> user;
        {
            // The block ends this SELECT before the DELETE on the same table begins.
            Statement s(conn_, "SELECT user_id, expires_at FROM reset_tokens WHERE token_hash = ?");
            s.bind(tokenHash);
            int rc = s.step();
            // An expired token yields no user, yet the DELETE below still removes it.
            if (rc == SQLITE_ROW && s.integer(1) > now) user = s.text(0);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) markFailed(rc);
        }
        // The token goes whether it was good or expired, so it works once; the other expired ones
        // are cleared on the way.
        Statement d(conn_, "DELETE FROM reset_tokens WHERE token_hash = ? OR expires_at <= ?");
        d.bind(tokenHash).bind(now);
        // The result can be dropped here: a fault sets the flag, and the transaction, with the
        // user it returned, is then not kept.
        done(d.step());
        return user;
    }

    std::optional<Device> getDevice(const std::string& idHash) override {
        Statement s(conn_, "SELECT token, user_id, type, language, country FROM devices WHERE id_hash = ?");
        s.bind(idHash);
        int rc = s.step();
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) markFailed(rc);
            return std::nullopt;
        }
        return Device{idHash, s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
    }

    StoreCode putDevice(const Device& d) override {
        // The row is written whole, so fields left empty in `d` replace what was stored for the
        // device.
        Statement s(conn_,
                    "INSERT INTO devices(id_hash, token, user_id, type, language, country, updated_at) "
                    "VALUES(?,?,?,?,?,?,?) "
                    "ON CONFLICT(id_hash) DO UPDATE SET token = excluded.token, user_id = excluded.user_id, "
                    "type = excluded.type, language = excluded.language, country = excluded.country, "
                    "updated_at = excluded.updated_at");
        s.bind(d.idHash)
            .bind(d.token)
            .bind(d.userId)
            .bind(d.type)
            .bind(d.language)
            .bind(d.country)
            .bind(nowSeconds());
        StoreCode code = done(s.step());
        if (code != StoreCode::Ok) return code;
        // What was queued for a previous player of this device is no longer theirs to receive here.
        Statement drop(conn_, "DELETE FROM push_queue WHERE device = ? AND user_id <> ?");
        // Rows for the same user stay, so a device that merely renews its token or language keeps
        // what waits for it.
        drop.bind(d.idHash).bind(d.userId);
        return done(drop.step());
    }

    // Puts one row into the queue of each device of the user, trims each queue, and notes the rows
    // so that the writer can wake the devices after the commit. A user without devices gets Ok and
    // nothing is queued.
    StoreCode queueNotification(const std::string& userId, const std::string& payload, int64_t now) override {
        std::vector<std::string> devices;
        {
            // Devices without a player have an empty user_id; the second test keeps an empty
            // `userId` from reaching all of them.
            Statement s(conn_, "SELECT id_hash FROM devices WHERE user_id = ? AND user_id <> ''");
            s.bind(userId);
            int rc;
            while ((rc = s.step()) == SQLITE_ROW) devices.push_back(s.text(0));
            if (rc != SQLITE_DONE) return done(rc);
        }
        NotifiedUser notified{userId, {}};
        for (const auto& device : devices) {
            Statement s(conn_,
                        "INSERT INTO push_queue(device, user_id, payload, created_at) VALUES(?,?,?,?)");
            s.bind(device).bind(userId).bind(payload).bind(now);
            if (done(s.step()) != StoreCode::Ok) return StoreCode::Failed;
            // The row id is read straight after its INSERT, as the connection remembers only the
            // latest. It is the number by which the device later acknowledges the notification.
            notified.queued.push_back(
                {device, QueuedNotification{sqlite3_last_insert_rowid(conn_.handle()), payload}});
            // Only the bound in number here, through the (device, id) index alone; old ones are never
            // delivered and go with pruneNotifications.
            Statement trim(conn_,
                           "DELETE FROM push_queue WHERE device = ? AND id <= "
                           "(SELECT id FROM push_queue WHERE device = ? ORDER BY id DESC LIMIT 1 OFFSET ?)");
            // With a bound of 3 and ids 1 to 5, OFFSET 3 from the newest lands on 2, so 1 and 2 go
            // and 3, 4 and 5 stay. With three or fewer rows the subquery is NULL, and a comparison
            // with NULL deletes nothing.
            trim.bind(device).bind(device).bind(kMaxQueuedNotifications);
            if (done(trim.step()) != StoreCode::Ok) return StoreCode::Failed;
        }
        if (!devices.empty()) notifiedUsers_.push_back(std::move(notified));
        return StoreCode::Ok;
    }

    std::vector<QueuedNotification> pendingNotifications(const std::string& idHash, int64_t afterId,
                                                         int64_t notBefore, int64_t limit) override {
        std::vector<QueuedNotification> out;
        // The join gives a row only while the device still belongs to the user it was queued for.
        // Ids grow with each insert, so passing the last id received as `afterId` continues from
        // there.
        Statement s(conn_,
                    "SELECT q.id, q.payload FROM push_queue q JOIN devices d ON d.id_hash = q.device AND "
                    "d.user_id = q.user_id WHERE q.device = ? AND q.id > ? AND q.created_at >= ? ORDER BY "
                    "q.id LIMIT ?");
        s.bind(idHash).bind(afterId).bind(notBefore).bind(limit);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) out.push_back(QueuedNotification{s.integer(0), s.text(1)});
        if (rc != SQLITE_DONE) markFailed(rc);
        return out;
    }

    StoreCode acknowledgeNotifications(const std::string& idHash, const std::vector<int64_t>& ids) override {
        for (int64_t id : ids) {
            // The device is part of the test, so one device cannot remove what waits for another.
            // An id that is already gone is not an error, so an acknowledgement may be repeated.
            Statement s(conn_, "DELETE FROM push_queue WHERE device = ? AND id = ?");
            s.bind(idHash).bind(id);
            if (done(s.step()) != StoreCode::Ok) return StoreCode::Failed;
        }
        return StoreCode::Ok;
    }

    StoreCode pruneNotifications(int64_t olderThan) override {
        // The bound itself is kept: with olderThan 100, a row made at 100 stays, which agrees with
        // the inclusive notBefore of pendingNotifications.
        Statement s(conn_, "DELETE FROM push_queue WHERE created_at < ?");
        s.bind(olderThan);
        return done(s.step());
    }

    int64_t queuedNotificationCount() override {
        Statement s(conn_, "SELECT count(*) FROM push_queue");
        int rc = s.step();
        if (rc == SQLITE_ROW) return s.integer(0);
        // count(*) gives a row even for an empty table, so any other result is a fault.
        markFailed(rc);
        return 0;
    }

    int64_t lastCoinGrantDay(const std::string& userId) override {
        Statement s(conn_, "SELECT day FROM coin_grants WHERE user_id = ?");
        s.bind(userId);
        int rc = s.step();
        if (rc == SQLITE_ROW) return s.integer(0);
        if (rc != SQLITE_DONE) markFailed(rc);
        // A user without a grant reads as day 0, and so does a fault, which also sets the flag.
        return 0;
    }

    StoreCode setCoinGrantDay(const std::string& userId, int64_t day) override {
        Statement s(conn_,
                    "INSERT INTO coin_grants(user_id, day) VALUES(?,?) ON CONFLICT(user_id) DO UPDATE SET "
                    "day = excluded.day");
        s.bind(userId).bind(day);
        return done(s.step());
    }

    StoreCode countUp(const std::string& id, int64_t window, int64_t limit) override {
        Statement s(conn_, kCountUp);
        s.bind(id).bind(window).bind(limit);
        int rc = s.step();
        if (rc == SQLITE_ROW) return StoreCode::Ok;
        if (rc == SQLITE_DONE) return StoreCode::Conflict;
        markFailed(rc);
        return StoreCode::Failed;
    }

    std::optional<int64_t> countOf(const std::string& id, int64_t window) override {
        Statement s(conn_, "SELECT used FROM counters WHERE id = ? AND window_start = ?");
        s.bind(id).bind(window);
        int rc = s.step();
        if (rc == SQLITE_ROW) return s.integer(0);
        if (rc == SQLITE_DONE) return 0;
        markFailed(rc);
        return std::nullopt;
    }

private:
    // For failures that are already logged: sets the flag and gives the empty optional of the type
    // the caller returns.
    template <typename T>
    std::optional<T> fail() {
        failed_ = true;
        return std::nullopt;
    }

    void markFailed(int rc) {
        failed_ = true;
        QLOG_ERROR("sqlite: %s (%s)", sqlite3_errstr(rc), sqlite3_errmsg(conn_.handle()));
    }

    // Turns the result of a step into the answer for the caller. The mask takes off the extended
    // detail: a uniqueness error is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    StoreCode done(int rc) {
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return StoreCode::Ok;
        // A uniqueness conflict is an answer for the caller, not a fault of the transaction.
        if ((rc & 0xff) == SQLITE_CONSTRAINT) return StoreCode::Conflict;
        markFailed(rc);
        return StoreCode::Failed;
    }

    bool buildWhere(const std::string& collection, const FindSpec& spec, CompiledSql* out) {
        if (!spec.reader || spec.readerMember.empty() || !listReadDocuments(collection, spec, out)) {
            if (!scopeWhere(collection, spec, out)) {
                failed_ = true;
                return false;
            }
        }
        andQuery(collection, spec, out);
        return true;
    }

    // SQLite does not look `expression IN (subquery)` up in an expression index, so a scope read
    // through another document's readers (a match's turns) would parse every document of the
    // collection. The reader's documents are read first and listed instead, which the index serves;
    // the list is padded to a power of two (a repeated id changes nothing) so that the statement's
    // text repeats. False (nothing written) when they are too many: the subquery then serves.
    bool listReadDocuments(const std::string& collection, const FindSpec& spec, CompiledSql* out) {
        Path path;
        // The collection and the path go into the text and are checked here; the reader's
        // collection is bound as a value. After a refusal scopeWhere meets the same names and
        // fails the search.
        if (!isSafeCollectionName(collection) || !Path::parse(spec.readerMember, &path)) return false;
        std::vector<std::string> ids;
        {
            Statement s(conn_, "SELECT doc_id FROM doc_readers WHERE uid = ? AND collection = ? LIMIT ?");
            // Asks for one more than may be listed: 257 rows mean "too many", while exactly 256
            // are still listed.
            s.bind(*spec.reader)
                .bind(spec.readerCollection)
                .bind(static_cast<int64_t>(kMaxListedReadDocuments + 1));
            int rc;
            while ((rc = s.step()) == SQLITE_ROW) ids.push_back(s.text(0));
            // A fault while reading the list also falls back to the subquery.
            if (rc != SQLITE_DONE || ids.size() > kMaxListedReadDocuments) return false;
        }
        out->sql = "collection = '" + collection + "' AND ";
        // A reader with no documents matches nothing. The constant keeps the clause valid for the
        // AND that follows, and no value is bound.
        if (ids.empty()) {
            out->sql += "0";
            return true;
        }
        // Five ids become eight places, the last three holding the fifth id again. With at most
        // 256 ids there are nine possible lengths, so the statement cache is not filled by one
        // text per count.
        size_t padded = std::bit_ceil(ids.size());
        out->sql += memberExpr(path) + " IN (";
        for (size_t i = 0; i < padded; ++i) {
            out->sql += i == 0 ? "?" : ",?";
            out->binds.push_back(Scalar::ofText(ids[std::min(i, ids.size() - 1)]));
        }
        out->sql += ")";
        return true;
    }

    static void bindAll(Statement& s, const CompiledSql& where) {
        for (const auto& v : where.binds) s.bind(v);
    }

    Connection& conn_;
    bool failed_ = false;
    // Gathered while the work runs, but used by the writer only when the transaction has been
    // committed.
    std::vector<NotifiedUser> notifiedUsers_;
};

bool migrate(Connection& conn, const std::vector<DeclaredIndex>& declared, std::string* error) {
    if (!conn.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)")) {
        *error = "cannot create schema_version";
        return false;
    }
    int current = 0;
    {
        Statement s(conn, "SELECT max(version) FROM schema_version");
        if (s.step() == SQLITE_ROW) current = static_cast<int>(s.integer(0));
    }
    int target = sqliteSchemaVersion();
    if (current > target) {
        *error = "the database was written by a newer server (schema " + std::to_string(current) + ")";
        return false;
    }
    for (int v = current; v < target; ++v) {
        std::string sql = std::string("BEGIN IMMEDIATE;") + kMigrations[v] +
                          "INSERT INTO schema_version(version) VALUES(" + std::to_string(v + 1) + ");COMMIT;";
        if (!conn.exec(sql.c_str())) {
            conn.exec("ROLLBACK");
            *error = "schema migration " + std::to_string(v + 1) + " failed";
            return false;
        }
        QLOG_INFO("store: schema migrated to version %d", v + 1);
    }
    for (const auto& d : declared) {
        std::string name;
        Path member;
        if (!declaredIndex(d, &name, &member)) {
            *error = "the declared index of \"" + d.collection + "\" by \"" + d.member + "\" is not usable";
            return false;
        }
        // Led by the collection, as the store's own indexes are.
        std::string sql = "CREATE INDEX IF NOT EXISTS " + name +
                          " ON documents(collection, json_extract(doc,'" + sqliteJsonPath(member) +
                          "')) WHERE collection = '" + d.collection + "'";
        if (!conn.exec(sql.c_str())) {
            *error = "cannot create the declared index " + name;
            return false;
        }
    }
    return true;
}

class SqliteStore final : public StoreBase {
public:
    explicit SqliteStore(SqliteOptions options) : options_(std::move(options)) {}

    // The threads use members of this object and must be joined before those go; close() does
    // nothing when it has already run.
    ~SqliteStore() override { close(); }

    bool start(std::string* error) {
        // SQLite's memory statistics take one process-wide mutex around every allocation, which all
        // readers and the writer then queue on; nothing here reads them. It has to be set before
        // SQLite's first connection in the process, and is left as it is after that.
        static std::once_flag configured;
        std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
        writer_ = std::make_unique<Connection>();
        if (!writer_->open(options_.path, options_.powerSafe, error)) return false;
        if (!migrate(*writer_, options_.indexes, error)) return false;
        checkpointer_ = std::make_unique<Connection>();
        if (!checkpointer_->open(options_.path, options_.powerSafe, error)) return false;
        // Replaces SQLite's own checkpoint after a commit, which would run on the writer.
        sqlite3_wal_hook(writer_->handle(), &SqliteStore::onWalCommit, this);
        writerThread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "sqlite-writer");
            writerLoop();
        });
        checkpointThread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "sqlite-ckpt");
            checkpointLoop();
        });
        return true;
    }

    // Runs on the caller's thread, so many reads can go on together. If the work throws, the
    // connection is closed during unwinding and does not return to the pool.
    bool read(const std::function<void(StoreTx&)>& work) override {
        std::unique_ptr<Connection> conn = borrow();
        if (!conn) return false;
        // In WAL mode the first SELECT fixes the view of the database, and the later ones in the
        // same work see that state whatever is committed meanwhile.
        bool ok = run(*conn, "BEGIN");
        if (ok) {
            SqliteTx tx(*conn);
            work(tx);
            ok = !tx.failed();
            // Either way the transaction ends before the connection goes back. A pooled connection
            // left inside one would keep its old view and hold up the restart of the log.
            run(*conn, ok ? "COMMIT" : "ROLLBACK");
        }
        giveBack(std::move(conn));
        return ok;
    }

    // Queues the work and waits for its outcome. The work runs on the writer thread, so it must
    // not call write() itself: it would wait for the thread it is running on.
    WriteOutcome write(const std::function<bool(StoreTx&)>& work) override {
        // The job lives on this stack and the queue holds only its address; that holds because the
        // function does not return until the writer has set the outcome.
        Job job{&work, {}};
        std::future<WriteOutcome> done = job.outcome.get_future();
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            // Tested under the lock that close() takes to set the flag, so no job can enter the
            // queue after the writer has found it empty and left.
            if (stopping_) return WriteOutcome::Failed;
            queue_.push_back(&job);
        }
        queueReady_.notify_one();
        return done.get();
    }

    // Stops in the order of dependence: the writer first, since its commits still signal the
    // checkpointer, then the checkpointer, then the connections both used. Reads should have ended
    // by then, as a later one would open a new connection.
    void close() override {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        queueReady_.notify_all();
        // The writer leaves only when the queue is empty, so writes accepted before this call are
        // still run and answered.
        if (writerThread_.joinable()) writerThread_.join();
        {
            std::lock_guard<std::mutex> lock(checkpointMutex_);
            // Set under the mutex, so the checkpointer cannot test its condition and then miss the
            // signal.
            checkpointStopping_ = true;
        }
        checkpointWanted_.notify_all();
        if (checkpointThread_.joinable()) checkpointThread_.join();
        checkpointer_.reset();
        std::lock_guard<std::mutex> lock(poolMutex_);
        pool_.clear();
        writer_.reset();
    }

    const char* engineName() const override { return "sqlite"; }
    bool serialWrites() const override { return true; }

private:
    // A waiting write. It points to the caller's function and does not copy it.
    struct Job {
        const std::function<bool(StoreTx&)>* work;
        std::promise<WriteOutcome> outcome;
    };

    std::unique_ptr<Connection> borrow() {
        {
            std::unique_lock<std::mutex> lock(poolMutex_);
            if (!pool_.empty()) {
                // The connection returned last is taken first, as its page cache and prepared
                // statements are the most likely to be useful.
                auto conn = std::move(pool_.back());
                pool_.pop_back();
                return conn;
            }
        }
        // Opened outside the lock, so other readers need not wait for the file. There is no limit
        // on how many are in use at once, only on how many are kept.
        auto conn = std::make_unique<Connection>();
        std::string error;
        if (!conn->open(options_.path, options_.powerSafe, &error)) {
            QLOG_ERROR("store: %s", error.c_str());
            return nullptr;
        }
        return conn;
    }

    void giveBack(std::unique_ptr<Connection> conn) {
        std::lock_guard<std::mutex> lock(poolMutex_);
        // Past the limit the connection is closed: with readConnections at 4, ten reads together
        // use ten connections and four remain.
        if (pool_.size() < static_cast<size_t>(options_.readConnections)) pool_.push_back(std::move(conn));
    }

    void writerLoop() {
        while (true) {
            std::vector<Job*> batch;
            {
                std::unique_lock<std::mutex> lock(queueMutex_);
                queueReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;  // stopping, and every queued write is done
                // Takes what has gathered, up to the limit: 600 waiting writes become batches of
                // 256, 256 and 88. A lone write is not held back to wait for company.
                while (!queue_.empty() && batch.size() < kMaxWriteBatch) {
                    batch.push_back(queue_.front());
                    queue_.pop_front();
                }
            }
            // Runs without the queue lock, so callers can line up the next batch meanwhile.
            runBatch(batch);
            // Done between batches because a checkpoint cannot run inside a transaction of its own
            // connection.
            if (walRestartDue_) restartWal();
        }
    }

    // Waits (within the busy time-out) for readers of the log's older pages, copies what is left and
    // rewinds the log; the readers starting meanwhile read the database file.
    void restartWal() {
        // Cleared first; if the log is still long, the next commit sets it again.
        walRestartDue_ = false;
        int rc = sqlite3_wal_checkpoint_v2(writer_->handle(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr,
                                           nullptr);
        // SQLITE_BUSY means that readers did not finish in time. That is expected under load, and
        // a later commit asks again.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) QLOG_WARN("sqlite: log restart: %s", sqlite3_errstr(rc));
    }

    // Runs the writes in queue order, each seeing what those before it kept, and commits them
    // together, so they share one sync of the log. An outcome is given only after that commit.
    void runBatch(const std::vector<Job*>& batch) {
        // Failed is the starting point, so a batch that cannot begin and a write without a
        // savepoint need no further handling.
        std::vector<WriteOutcome> outcomes(batch.size(), WriteOutcome::Failed);
        std::vector<std::vector<NotifiedUser>> notified(batch.size());
        // IMMEDIATE takes the write lock now, so waiting for another process happens here and not
        // halfway, when a first read would have to turn into a write.
        if (run(*writer_, "BEGIN IMMEDIATE")) {
            for (size_t i = 0; i < batch.size(); ++i) {
                // The savepoint lets one write be undone while its neighbours in the batch stay.
                if (!run(*writer_, "SAVEPOINT w")) continue;
                SqliteTx tx(*writer_);
                bool keep = false;
                bool threw = false;
                // A write that throws fails alone; nothing may end the writer thread.
                try {
                    keep = (*batch[i]->work)(tx);
                } catch (const std::exception& e) {
                    QLOG_ERROR("sqlite: a write failed: %s", e.what());
                    threw = true;
                } catch (...) {
                    QLOG_ERROR("sqlite: a write failed");
                    threw = true;
                }
                // A fault outweighs the work's own answer: work that ignored a failed statement
                // and returned true is still Failed and undone. RolledBack is for work that ran
                // well and chose false.
                outcomes[i] = tx.failed() || threw ? WriteOutcome::Failed
                              : keep               ? WriteOutcome::Committed
                                                   : WriteOutcome::RolledBack;
                if (outcomes[i] != WriteOutcome::Committed)
                    run(*writer_, "ROLLBACK TO w");
                else
                    notified[i] = tx.notifiedUsers();
                // Needed after a rollback too, because ROLLBACK TO undoes the changes but leaves
                // the savepoint open, and the next one would then nest inside it.
                run(*writer_, "RELEASE w");
            }
            // When the commit fails, nothing of the batch is stored, so each Committed becomes
            // Failed. RolledBack stays, since those writes were not to be kept anyway.
            if (!run(*writer_, "COMMIT")) {
                run(*writer_, "ROLLBACK");
                for (auto& o : outcomes)
                    if (o == WriteOutcome::Committed) o = WriteOutcome::Failed;
            }
        }
        uint64_t committed = 0;
        bool failed = false;
        for (auto o : outcomes) {
            committed += o == WriteOutcome::Committed;
            failed = failed || o == WriteOutcome::Failed;
        }
        writesCommitted_ += committed;
        ++commitBatches_;
        noteWrites(committed > 0, failed);
        // An exception from the listener must not stop the writer thread or keep the callers below
        // from their answers.
        try {
            wakeNotified(outcomes, notified);
        } catch (const std::exception& e) {
            QLOG_ERROR("sqlite: waking devices failed: %s", e.what());
        }
        // The last use of each job: once its outcome is set, write() may return and the job on its
        // stack is gone.
        for (size_t i = 0; i < batch.size(); ++i) batch[i]->outcome.set_value(outcomes[i]);
    }

    // SQLite calls this on the writer thread after each commit, with the length of the log in
    // pages. At 1200 pages it wakes the checkpointer; at 8000 it also asks the writer to restart
    // the log once its batch is done.
    static int onWalCommit(void* self, sqlite3*, const char*, int pages) {
        auto* store = static_cast<SqliteStore*>(self);
        if (pages >= kWalRestartPages) store->walRestartDue_ = true;
        if (pages >= kCheckpointPages) {
            {
                std::lock_guard<std::mutex> lock(store->checkpointMutex_);
                store->checkpointDue_ = true;
            }
            store->checkpointWanted_.notify_one();
        }
        // Another value would be reported as an error of the commit that has just succeeded.
        return SQLITE_OK;
    }

    void checkpointLoop() {
        while (true) {
            {
                std::unique_lock<std::mutex> lock(checkpointMutex_);
                checkpointWanted_.wait(lock, [&] { return checkpointStopping_ || checkpointDue_; });
                // Leaving without a last copy loses nothing, as the commits are already in the
                // log.
                if (checkpointStopping_) return;
                // Cleared before the copy, so a commit during it sets the flag again and brings
                // another round. Several signals before this point become one round.
                checkpointDue_ = false;
            }
            // Passive: it never blocks the writer or the readers, and copies what they no longer need.
            int rc = sqlite3_wal_checkpoint_v2(checkpointer_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                               nullptr, nullptr);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY) QLOG_WARN("sqlite: checkpoint: %s", sqlite3_errstr(rc));
        }
    }

    // Devices are woken only for writes that are durable now.
    void wakeNotified(const std::vector<WriteOutcome>& outcomes,
                      const std::vector<std::vector<NotifiedUser>>& notified) {
        // Runs on the writer thread, so a slow listener delays the answers of this batch and the
        // writes behind it, and a listener must not call write().
        NotificationListener listener = this->listener();
        if (!listener) return;
        for (size_t i = 0; i < outcomes.size(); ++i)
            if (outcomes[i] == WriteOutcome::Committed)
                for (const auto& user : notified[i]) listener(user);
    }

    SqliteOptions options_;
    std::unique_ptr<Connection> writer_;
    std::thread writerThread_;
    // Guards queue_ and stopping_.
    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    // Guards pool_, which holds idle connections only; a borrowed one belongs to its reader.
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> pool_;
    std::unique_ptr<Connection> checkpointer_;
    std::thread checkpointThread_;
    // Guards checkpointDue_ and checkpointStopping_.
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    bool walRestartDue_ = false;  // writer thread only
    bool checkpointStopping_ = false;
};

}  // namespace

bool sqliteFindStatement(const std::string& collection, const FindSpec& spec, CompiledSql* out) {
    if (spec.reader || !scopeWhere(collection, spec, out)) return false;
    andQuery(collection, spec, out);
    wrapFind(spec, out);
    return true;
}

int sqliteSchemaVersion() {
    // The number of migrations is the version, so a new entry at the end of the list raises it by
    // one; moving or removing one would break databases that already count it.
    return static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);
}

std::unique_ptr<Store> openSqliteStore(const SqliteOptions& options, std::string* error) {
    auto store = std::make_unique<SqliteStore>(options);
    // On failure the half-started store is destroyed here, which closes what was opened, and
    // `error` holds the reason.
    if (!store->start(error)) return nullptr;
    return store;
}

}  // namespace qserver
