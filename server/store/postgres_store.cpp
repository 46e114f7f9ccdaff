#include "store/postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "common/crypto.h"
#include "common/log.h"
#include "store/postgres_query.h"
#include "store/reader_filter.h"
#include "store/store_base.h"

namespace qserver {

namespace {

// How long a request waits for a pooled connection before the store answers "not available".
constexpr std::chrono::seconds kPoolWait{10};
// A statement running longer than this is cancelled (a pathological $regex, a stuck lock).
constexpr int kStatementTimeoutMs = 10000;
// A write that lost a race for a row is run again this many times before it fails, after a random
// pause of up to kRetryPauseMicros doubled per attempt (at most kMaxRetryDoublings times).
constexpr int kMaxWriteAttempts = 8;
constexpr int64_t kRetryPauseMicros = 500;
constexpr int kMaxRetryDoublings = 5;
// Payloads on the notification channel after "<instance>:": a user id (notifications queued for them),
// or a revoked session ("!s:" and its token hash) or every session of a user ("!u:" and the id). Ids
// and hashes are hexadecimal, so the prefixes never start one.
constexpr const char* kRevokedSession = "!s:";
constexpr const char* kRevokedUser = "!u:";
// The LISTEN connection checks for stop this often, and waits this long before reconnecting.
constexpr int kListenPollMs = 200;
constexpr std::chrono::seconds kListenRetry{1};
// Any value; every server migrating at the same moment takes this lock first.
constexpr int64_t kMigrationLock = 0x71756e64616c;
// Statements each pooled connection keeps prepared; further texts are parsed and planned every time.
constexpr size_t kMaxPreparedStatements = 256;
// Documents one transaction keeps after reading them, to answer a second read of the same.
constexpr size_t kMaxSeenDocuments = 64;
// SQLSTATE of a prepared statement the server does not know.
constexpr const char* kUnknownStatement = "26000";

int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// A PostgreSQL array literal of texts.
std::string textArray(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& item : items) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (char c : item) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// The WHERE of a find or a count: the collection, the reader's documents, the query.
bool scopedWhere(const std::string& collection, const FindSpec& spec, PgCompiledSql* out) {
    auto member = [](const Path& p) { return "(" + pgTextExpr(p) + ")"; };
    auto reader = [&] { return out->param(*spec.reader) + "::text"; };
    if (!scopeClause(spec, collection, member, reader, &out->sql)) return false;
    if (spec.query != nullptr) {
        out->sql += " AND ";
        pgCompileWhere(*spec.query, out);
    }
    return true;
}

// The find around its WHERE; the limit and the skip are its last parameters.
void wrapFind(const FindSpec& spec, PgCompiledSql* where) {
    int64_t limit = spec.limit <= 0 || spec.limit > kMaxFindResults ? kMaxFindResults : spec.limit;
    int64_t skip = spec.skip < 0 ? 0 : std::min(spec.skip, kMaxSkip);
    std::string l = where->param(std::to_string(limit));
    std::string o = where->param(std::to_string(skip));
    where->sql = "SELECT raw FROM documents WHERE " + where->sql + " ORDER BY " +
                 pgCompileOrderBy(spec.sort, spec.query) + " LIMIT " + l + "::bigint OFFSET " + o +
                 "::bigint";
}

// The expression indexes, from the compiler's own expressions so that the planner recognises them.
std::string textIndex(const char* name, const char* collection, const char* dotted) {
    Path p;
    Path::parse(dotted, &p);
    return std::string("CREATE INDEX ") + name + " ON documents((" + pgTextExpr(p) +
           ")) WHERE collection = '" + collection + "';\n";
}

std::string sortIndex(const char* name, const char* collection, const char* dotted) {
    Path p;
    Path::parse(dotted, &p);
    auto e = pgSortExprs(p);
    return std::string("CREATE INDEX ") + name + " ON documents((" + e[0] + "), (" + e[1] + "), (" + e[2] +
           "), seq) WHERE collection = '" + collection + "';\n";
}

// With statistics of the expression: PostgreSQL keeps none for a partial index's, and would guess that
// a third of the documents compare.
// `leadingText` (a member) comes before the number in the index, `trailing` (a column) after it.
std::string numberIndex(const char* name, const char* collection, const char* dotted,
                        const char* trailing = "", const char* leadingText = "") {
    Path p;
    Path::parse(dotted, &p);
    std::string e = pgNumberExpr(p);
    std::string columns = "(" + e + ")";
    if (*leadingText != '\0') {
        Path lead;
        Path::parse(leadingText, &lead);
        columns = "(" + pgTextExpr(lead) + "), " + columns;
    }
    if (*trailing != '\0') columns += std::string(", ") + trailing;
    std::string index = std::string("CREATE INDEX IF NOT EXISTS ") + name + " ON documents(" + columns +
                        ") WHERE collection = '" + collection + "';\n";
    if (*leadingText != '\0') return index;  // the number's statistics come with its own index
    return index + "CREATE STATISTICS IF NOT EXISTS " + name + "_stats ON (" + e + ") FROM documents;\n";
}

std::vector<std::string> migrations() {
    return {
        // 1: documents (JSONB for queries, the exact text for answers), their readers, accounts,
        // sessions, devices, coin grants, push notifications.
        R"sql(
CREATE TABLE documents(
  seq BIGSERIAL PRIMARY KEY,
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  doc JSONB NOT NULL,
  raw TEXT NOT NULL,
  owner TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  UNIQUE(collection, id));
CREATE TABLE doc_readers(
  uid TEXT NOT NULL,
  collection TEXT NOT NULL,
  doc_id TEXT NOT NULL,
  PRIMARY KEY(uid, collection, doc_id),
  FOREIGN KEY(collection, doc_id) REFERENCES documents(collection, id) ON DELETE CASCADE);
CREATE INDEX doc_readers_doc ON doc_readers(collection, doc_id);
CREATE TABLE credentials(
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  user_id TEXT NOT NULL,
  secret TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL,
  PRIMARY KEY(kind, key));
CREATE INDEX credentials_user ON credentials(user_id);
CREATE TABLE sessions(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at BIGINT NOT NULL);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE reset_tokens(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at BIGINT NOT NULL);
CREATE TABLE devices(
  id_hash TEXT PRIMARY KEY,
  token TEXT NOT NULL DEFAULT '',
  user_id TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  updated_at BIGINT NOT NULL);
CREATE INDEX devices_user ON devices(user_id);
CREATE TABLE coin_grants(
  user_id TEXT PRIMARY KEY,
  day BIGINT NOT NULL);
CREATE TABLE push_queue(
  id BIGSERIAL PRIMARY KEY,
  device TEXT NOT NULL,
  user_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE INDEX push_queue_device ON push_queue(device, id);
)sql",
        // 2: the members the screens query and sort on.
        textIndex("partidas_red", "Partidas", "red.uid") +
            textIndex("partidas_green", "Partidas", "green.uid") +
            textIndex("partidas_yellow", "Partidas", "yellow.uid") +
            textIndex("partidas_blue", "Partidas", "blue.uid") + textIndex("turnos_game", "Turnos", "game") +
            textIndex("chats_game", "Chats", "game") + textIndex("avatars_uid", "Avatars", "uid") +
            textIndex("aleatorias_sender", "PartidasAleatorias", "sender.uid") +
            textIndex("users_nickname", "_users", "profile.nickname") +
            sortIndex("users_xp", "_users", "profile.xp"),
        // 3: device tokens are push credentials: only their SHA-256 is kept.
        R"sql(
UPDATE devices SET token = encode(sha256(convert_to(token, 'UTF8')), 'hex') WHERE token <> '';
)sql",
        // 4: the scheduler's poll, every second on every server: the due actions. The comparison with
        // a number is on the member's number, so the range is read from this index and only the due
        // actions are sorted.
        numberIndex("schedule_due", "_schedule", "due"),
        // 5: photos by time (the number with the insertion order: a range of times read in time
        // order) and by player and time (the lobby's query, a player's photos newer than a time), which
        // leads with avatars_uid's member: one index fewer for every photo written.
        numberIndex("avatars_time", "Avatars", "timestamp", "seq") +
            numberIndex("avatars_uid_time", "Avatars", "timestamp", "", "uid") +
            "DROP INDEX IF EXISTS avatars_uid;\n",
        // 7: the quotas' counters, each taken in one statement (they were documents read and rewritten).
        R"sql(
CREATE TABLE IF NOT EXISTS counters(
  id TEXT PRIMARY KEY,
  window_start BIGINT NOT NULL,
  used BIGINT NOT NULL);
DELETE FROM documents WHERE collection = '_quotas';
)sql",
    };
}

// One more on a counter unless it reached the limit; a row back when counted (the same on both engines).
constexpr const char* kCountUp =
    "INSERT INTO counters AS c(id, window_start, used) VALUES($1, $2::bigint, 1) "
    "ON CONFLICT(id) DO UPDATE SET used = CASE WHEN c.window_start = excluded.window_start "
    "THEN c.used + 1 ELSE 1 END, window_start = excluded.window_start "
    "WHERE c.window_start <> excluded.window_start OR c.used < $3::bigint RETURNING used";
constexpr const char* kCountDown =
    "UPDATE counters SET used = used - 1 WHERE id = $1 AND window_start = $2::bigint AND used > 0";

// One result, cleared on scope exit.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&&) = delete;

    bool ok() const {
        auto s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    std::string sqlState() const {
        const char* s = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
        return s == nullptr ? std::string() : std::string(s);
    }
    const char* message() const { return PQresultErrorMessage(r_); }
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    int64_t integer(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    int64_t affected() const {
        const char* n = PQcmdTuples(r_);
        return n == nullptr || *n == '\0' ? 0 : std::strtoll(n, nullptr, 10);
    }

private:
    PGresult* r_;
};

std::vector<const char*> valuesOf(const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    return values;
}

Result exec(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> values = valuesOf(params);
    return Result(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
}

// The statements one pooled connection has prepared, by their text. PostgreSQL then parses and
// plans each of them once per connection instead of once per call. Used only by the request that
// holds the connection; forgotten when the connection is opened again (the server forgot them too).
class PreparedStatements {
public:
    Result exec(PGconn* conn, const std::string& sql, const std::vector<std::string>& params) {
        const std::string* name = nullptr;
        if (std::optional<Result> failed = prepare(conn, sql, &name)) return std::move(*failed);
        if (name == nullptr) return qserver::exec(conn, sql, params);
        std::vector<const char*> values = valuesOf(params);
        return checked(Result(PQexecPrepared(conn, name->c_str(), static_cast<int>(values.size()),
                                             values.data(), nullptr, nullptr, 0)));
    }

    // `lead` (a write's BEGIN) and then the statement, in one round trip: libpq's pipeline mode sends
    // both before it reads either answer. The statement's answer, or the lead's when that failed.
    Result execAfter(PGconn* conn, const char* lead, const std::string& sql,
                     const std::vector<std::string>& params) {
        const std::string* name = nullptr;
        if (std::optional<Result> failed = prepare(conn, sql, &name)) return std::move(*failed);
        if (name == nullptr || PQenterPipelineMode(conn) != 1) {
            Result begun(PQexec(conn, lead));
            if (!begun.ok()) return begun;
            return exec(conn, sql, params);
        }
        std::vector<const char*> values = valuesOf(params);
        bool sent = PQsendQueryParams(conn, lead, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                    PQsendQueryPrepared(conn, name->c_str(), static_cast<int>(values.size()), values.data(),
                                        nullptr, nullptr, 0) == 1 &&
                    PQpipelineSync(conn) == 1;
        std::optional<Result> begun, answer;
        if (sent) {
            begun.emplace(nextResult(conn));
            answer.emplace(nextResult(conn));
            // Up to the sync; a connection that broke ends it early.
            while (PGresult* r = PQgetResult(conn)) {
                bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
                PQclear(r);
                if (sync) break;
            }
        }
        PQexitPipelineMode(conn);
        if (!sent) return Result(nullptr);
        if (!begun->ok()) return std::move(*begun);
        return checked(std::move(*answer));
    }

    void forget() { names_.clear(); }

private:
    // The name `sql` is prepared under, preparing it when new (null past kMaxPreparedStatements: run
    // it unprepared); the failure when it cannot be prepared.
    std::optional<Result> prepare(PGconn* conn, const std::string& sql, const std::string** name) {
        auto it = names_.find(sql);
        if (it == names_.end()) {
            if (names_.size() >= kMaxPreparedStatements) return std::nullopt;
            std::string fresh = "q" + std::to_string(++named_);
            Result prepared(PQprepare(conn, fresh.c_str(), sql.c_str(), 0, nullptr));
            if (!prepared.ok()) return std::optional<Result>(std::move(prepared));
            it = names_.emplace(sql, std::move(fresh)).first;
        }
        *name = &it->second;
        return std::nullopt;
    }

    // The server no longer has them (a DISCARD, a pooler between): this call fails, the next prepares
    // again.
    Result checked(Result r) {
        if (r.sqlState() == kUnknownStatement) forget();
        return r;
    }

    // One command's result in pipeline mode, and the null that ends it.
    static Result nextResult(PGconn* conn) {
        Result r(PQgetResult(conn));
        while (PGresult* more = PQgetResult(conn)) {
            if (PQresultStatus(more) == PGRES_PIPELINE_SYNC) {
                PQclear(more);
                break;
            }
            PQclear(more);
        }
        return r;
    }

    std::unordered_map<std::string, std::string> names_;
    uint64_t named_ = 0;  // names are never reused on one connection
};

Result setUp(PGconn* conn, const PostgresOptions& options);

// The connection the quotas' counters are taken on, each statement committed at once. Inside a
// write's snapshot two writes taking one counter fail each other (first updater wins), and a crowd
// behind one address would use up the retries; outside it they queue on the row for one statement.
// A write that is not committed gives back what it counted.
class CounterLine {
public:
    using Taken = std::vector<std::pair<std::string, int64_t>>;  // (id, window)

    explicit CounterLine(const PostgresOptions& options) : options_(options) {}
    ~CounterLine() {
        if (conn_ != nullptr) PQfinish(conn_);
    }
    CounterLine(const CounterLine&) = delete;
    CounterLine& operator=(const CounterLine&) = delete;

    void open(PGconn* conn) { conn_ = conn; }

    StoreCode countUp(const std::string& id, int64_t window, int64_t limit) {
        std::lock_guard<std::mutex> lock(mutex_);
        Result r = exec(kCountUp, {id, std::to_string(window), std::to_string(limit)});
        if (!r.ok()) {
            QLOG_ERROR("postgres: a counter: %s", r.message());
            return StoreCode::Failed;
        }
        return r.rows() > 0 ? StoreCode::Ok : StoreCode::Conflict;
    }

    void giveBack(const Taken& taken) {
        if (taken.empty()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, window] : taken) {
            Result r = exec(kCountDown, {id, std::to_string(window)});
            // Lost only towards refusing: the counter ends its window one too high.
            if (!r.ok()) QLOG_ERROR("postgres: giving back a counter: %s", r.message());
        }
    }

private:
    // Holds mutex_. A connection the server cut is opened again once.
    Result exec(const char* sql, const std::vector<std::string>& params) {
        if (PQstatus(conn_) != CONNECTION_OK) reopen();
        Result r = qserver::exec(conn_, sql, params);
        if (r.ok() || PQstatus(conn_) != CONNECTION_BAD) return r;
        reopen();
        return qserver::exec(conn_, sql, params);
    }

    void reopen() {
        PQreset(conn_);
        setUp(conn_, options_);
    }

    const PostgresOptions& options_;
    std::mutex mutex_;
    PGconn* conn_ = nullptr;
};

class PgTx final : public StoreTx {
public:
    PgTx(PGconn* conn, PreparedStatements& statements, const std::string& channel,
         const std::string& instance)
        : conn_(conn), statements_(statements), channel_(channel), instance_(instance) {}

    // A first statement that finds its connection cut by the server runs again once `reconnect` opened
    // it anew.
    void reconnectWith(std::function<bool()> reconnect) { reconnect_ = std::move(reconnect); }
    // A write: `begin` goes out with its first statement, in the same round trip.
    void beginWith(const char* begin) { begin_ = begin; }
    // Whether a statement was sent (in a write: whether its transaction began).
    bool ran() const { return ran_; }

    bool failed() const { return failed_; }
    // A serialization failure or deadlock: the whole write may be run again.
    bool retryable() const { return retryable_; }
    const std::vector<NotifiedUser>& notifiedUsers() const { return notifiedUsers_; }
    // A write: counters are taken on `line`; counted() is what it took.
    void countOn(CounterLine* line) { counters_ = line; }
    const CounterLine::Taken& counted() const { return counted_; }

    StoreCode insertDocument(const std::string& collection, const StoredDocument& doc,
                             const std::vector<std::string>& readers) override {
        std::string now = std::to_string(nowSeconds());
        auto r =
            run("INSERT INTO documents(collection, id, doc, raw, owner, created_at, updated_at) "
                "VALUES($1, $2, $3::jsonb, $4::text, $5, $6::bigint, $6::bigint) ON CONFLICT DO NOTHING",
                {collection, doc.id, doc.json, doc.json, doc.owner, now});
        if (!r) return StoreCode::Failed;
        if (*r == 0) return StoreCode::Conflict;
        seen_.erase(collection + '\n' + doc.id);
        if (readers.empty()) return StoreCode::Ok;
        // All the readers in one statement.
        if (!run("INSERT INTO doc_readers(uid, collection, doc_id) SELECT unnest($1::text[]), $2, $3 "
                 "ON CONFLICT DO NOTHING",
                 {textArray(readers), collection, doc.id}))
            return StoreCode::Failed;
        return StoreCode::Ok;
    }

    // A document read again by the same write (a turn reads its match to check the sender, then to
    // apply the turn) is answered from what the write read or wrote.
    std::optional<StoredDocument> getDocument(const std::string& collection, const std::string& id) override {
        std::string key = collection + '\n' + id;
        if (auto it = seen_.find(key); it != seen_.end()) return it->second;
        auto r =
            query("SELECT raw, owner FROM documents WHERE collection = $1 AND id = $2", {collection, id});
        if (!r) return std::nullopt;
        std::optional<StoredDocument> doc;
        if (r->rows() > 0) doc = StoredDocument{id, r->text(0, 0), r->text(0, 1)};
        if (seen_.size() < kMaxSeenDocuments) seen_.emplace(std::move(key), doc);
        return doc;
    }

    std::optional<StoredDocument> claimDocument(const std::string& collection,
                                                const std::string& id) override {
        auto r =
            query("SELECT raw, owner FROM documents WHERE collection = $1 AND id = $2 FOR UPDATE SKIP LOCKED",
                  {collection, id});
        if (!r || r->rows() == 0) return std::nullopt;
        return StoredDocument{id, r->text(0, 0), r->text(0, 1)};
    }

    bool isReader(const std::string& collection, const std::string& id, const std::string& userId) override {
        auto r = query("SELECT 1 FROM doc_readers WHERE uid = $1 AND collection = $2 AND doc_id = $3",
                       {userId, collection, id});
        return r && r->rows() > 0;
    }

    std::vector<std::string> readersOf(const std::string& collection, const std::string& id) override {
        std::vector<std::string> out;
        auto r = query(
            "SELECT uid FROM doc_readers WHERE collection = $1 AND doc_id = $2 ORDER BY uid COLLATE \"C\"",
            {collection, id});
        if (r)
            for (int i = 0; i < r->rows(); ++i) out.push_back(r->text(i, 0));
        return out;
    }

    StoreCode replaceDocument(const std::string& collection, const std::string& id,
                              const std::string& json) override {
        // The text travels twice: once parsed for the queries, once exactly as it is answered.
        StoreCode code =
            changed(run("UPDATE documents SET doc = $1::jsonb, raw = $2::text, updated_at = $3::bigint "
                        "WHERE collection = $4 AND id = $5",
                        {json, json, std::to_string(nowSeconds()), collection, id}));
        auto it = seen_.find(collection + '\n' + id);
        if (it != seen_.end()) {
            if (code == StoreCode::Ok && it->second)
                it->second->json = json;
            else
                seen_.erase(it);
        }
        return code;
    }

    StoreCode deleteDocument(const std::string& collection, const std::string& id) override {
        seen_.erase(collection + '\n' + id);
        return changed(run("DELETE FROM documents WHERE collection = $1 AND id = $2", {collection, id}));
    }

    std::optional<std::vector<std::string>> findDocuments(const std::string& collection,
                                                          const FindSpec& spec) override {
        PgCompiledSql find;
        if (!buildWhere(collection, spec, &find)) return std::nullopt;
        wrapFind(spec, &find);
        auto r = query(find.sql, find.params);
        if (!r) return std::nullopt;
        std::vector<std::string> out;
        out.reserve(static_cast<size_t>(r->rows()));
        for (int i = 0; i < r->rows(); ++i) out.push_back(r->text(i, 0));
        return out;
    }

    std::optional<int64_t> countDocuments(const std::string& collection, const FindSpec& spec) override {
        PgCompiledSql where;
        if (!buildWhere(collection, spec, &where)) return std::nullopt;
        auto r = query("SELECT count(*) FROM documents WHERE " + where.sql, where.params);
        if (!r || r->rows() == 0) return std::nullopt;
        return r->integer(0, 0);
    }

    std::optional<int64_t> deleteDocuments(const std::string& collection, const FindSpec& spec) override {
        PgCompiledSql where;
        if (!buildWhere(collection, spec, &where)) return std::nullopt;
        seen_.clear();
        return run("DELETE FROM documents WHERE " + where.sql, where.params);
    }

    StoreCode insertCredential(const Credential& c) override {
        auto r = run(
            "INSERT INTO credentials(kind, key, user_id, secret, created_at) VALUES($1,$2,$3,$4,$5::bigint) "
            "ON CONFLICT DO NOTHING",
            {c.kind, c.key, c.userId, c.secret, std::to_string(nowSeconds())});
        if (!r) return StoreCode::Failed;
        return *r == 0 ? StoreCode::Conflict : StoreCode::Ok;
    }

    std::optional<Credential> findCredential(const std::string& kind, const std::string& key) override {
        auto r = query("SELECT user_id, secret FROM credentials WHERE kind = $1 AND key = $2", {kind, key});
        if (!r || r->rows() == 0) return std::nullopt;
        return Credential{kind, key, r->text(0, 0), r->text(0, 1)};
    }

    std::vector<Credential> credentialsOf(const std::string& userId) override {
        std::vector<Credential> out;
        auto r =
            query("SELECT kind, key, secret FROM credentials WHERE user_id = $1 ORDER BY kind COLLATE \"C\"",
                  {userId});
        if (r)
            for (int i = 0; i < r->rows(); ++i)
                out.push_back(Credential{r->text(i, 0), r->text(i, 1), userId, r->text(i, 2)});
        return out;
    }

    StoreCode updateCredentialSecret(const std::string& kind, const std::string& key,
                                     const std::string& secret) override {
        return changed(
            run("UPDATE credentials SET secret = $1 WHERE kind = $2 AND key = $3", {secret, kind, key}));
    }

    StoreCode insertSession(const std::string& tokenHash, const std::string& userId,
                            int64_t expiresAt) override {
        auto r =
            run("INSERT INTO sessions(token_hash, user_id, expires_at) VALUES($1,$2,$3::bigint) ON CONFLICT "
                "DO NOTHING",
                {tokenHash, userId, std::to_string(expiresAt)});
        if (!r) return StoreCode::Failed;
        return *r == 0 ? StoreCode::Conflict : StoreCode::Ok;
    }

    std::optional<std::string> sessionUser(const std::string& tokenHash, int64_t now) override {
        auto r = query("SELECT user_id FROM sessions WHERE token_hash = $1 AND expires_at > $2::bigint",
                       {tokenHash, std::to_string(now)});
        if (!r || r->rows() == 0) return std::nullopt;
        return r->text(0, 0);
    }

    // Other servers of the database drop what they cached of the sessions once this commits.
    StoreCode deleteSession(const std::string& tokenHash) override {
        StoreCode code = done(run("DELETE FROM sessions WHERE token_hash = $1", {tokenHash}));
        return code == StoreCode::Ok ? revoked(std::string(kRevokedSession) + tokenHash) : code;
    }

    StoreCode deleteSessionsOf(const std::string& userId) override {
        StoreCode code = done(run("DELETE FROM sessions WHERE user_id = $1", {userId}));
        return code == StoreCode::Ok ? revoked(std::string(kRevokedUser) + userId) : code;
    }

    StoreCode insertResetToken(const std::string& tokenHash, const std::string& userId,
                               int64_t expiresAt) override {
        auto r =
            run("INSERT INTO reset_tokens(token_hash, user_id, expires_at) VALUES($1,$2,$3::bigint) "
                "ON CONFLICT DO NOTHING",
                {tokenHash, userId, std::to_string(expiresAt)});
        if (!r) return StoreCode::Failed;
        return *r == 0 ? StoreCode::Conflict : StoreCode::Ok;
    }

    StoreCode pruneExpiredTokens(int64_t now) override {
        std::string t = std::to_string(now);
        if (!run("DELETE FROM sessions WHERE expires_at <= $1::bigint", {t})) return StoreCode::Failed;
        return done(run("DELETE FROM reset_tokens WHERE expires_at <= $1::bigint", {t}));
    }

    std::optional<std::string> takeResetToken(const std::string& tokenHash, int64_t now) override {
        std::optional<std::string> user;
        auto r = query("SELECT user_id, expires_at FROM reset_tokens WHERE token_hash = $1", {tokenHash});
        if (r && r->rows() > 0 && r->integer(0, 1) > now) user = r->text(0, 0);
        run("DELETE FROM reset_tokens WHERE token_hash = $1 OR expires_at <= $2::bigint",
            {tokenHash, std::to_string(now)});
        return user;
    }

    std::optional<Device> getDevice(const std::string& idHash) override {
        auto r =
            query("SELECT token, user_id, type, language, country FROM devices WHERE id_hash = $1", {idHash});
        if (!r || r->rows() == 0) return std::nullopt;
        return Device{idHash, r->text(0, 0), r->text(0, 1), r->text(0, 2), r->text(0, 3), r->text(0, 4)};
    }

    StoreCode putDevice(const Device& d) override {
        auto r = run(
            "INSERT INTO devices(id_hash, token, user_id, type, language, country, updated_at) "
            "VALUES($1,$2,$3,$4,$5,$6,$7::bigint) ON CONFLICT(id_hash) DO UPDATE SET token = excluded.token, "
            "user_id = excluded.user_id, type = excluded.type, language = excluded.language, "
            "country = excluded.country, updated_at = excluded.updated_at",
            {d.idHash, d.token, d.userId, d.type, d.language, d.country, std::to_string(nowSeconds())});
        if (!r) return StoreCode::Failed;
        // What was queued for a previous player of this device is no longer theirs to receive here.
        return done(run("DELETE FROM push_queue WHERE device = $1 AND user_id <> $2", {d.idHash, d.userId}));
    }

    // Kept until the write is done, then stored with all the others of the write in one statement just
    // before its commit (flushNotifications).
    StoreCode queueNotification(const std::string& userId, const std::string& payload, int64_t now) override {
        if (failed_) return StoreCode::Failed;
        if (userId.empty()) return StoreCode::Ok;
        pendingUsers_.push_back(userId);
        pendingPayloads_.push_back(payload);
        pendingAt_ = now;
        return StoreCode::Ok;
    }

    // Stores the write's notifications for every device of their users and bounds each device's queue,
    // in one statement; the other servers are told after the commit (Announcer). Each device is locked
    // (an advisory lock, held until the commit) before its rows take their ids, so a device's ids grow
    // in the order their writes commit: a queue read never finds a gap that an older id fills later.
    // The devices are locked in one order, so two writes never wait for each other's.
    bool flushNotifications() {
        if (failed_) return false;
        if (pendingUsers_.empty()) return true;
        auto r = query(
            "WITH n AS MATERIALIZED (SELECT u, p, k FROM unnest($1::text[], $2::text[]) WITH ORDINALITY "
            "AS n(u, p, k)), "
            "d AS MATERIALIZED (SELECT d.id_hash, n.u, n.p, n.k FROM n JOIN devices d ON d.user_id = n.u), "
            "l AS MATERIALIZED (SELECT id_hash, c, pg_advisory_xact_lock(hashtextextended(id_hash, 0)) "
            "FROM (SELECT id_hash, count(*) AS c FROM d GROUP BY id_hash ORDER BY id_hash COLLATE \"C\") s), "
            "q AS (INSERT INTO push_queue(device, user_id, payload, created_at) "
            "SELECT d.id_hash, d.u, d.p, $3::bigint FROM d JOIN l ON l.id_hash = d.id_hash "
            "ORDER BY d.k, d.id_hash RETURNING id, device, user_id, payload), "
            "t AS (DELETE FROM push_queue o USING l WHERE o.device = l.id_hash AND o.id <= (SELECT e.id "
            "FROM push_queue e WHERE e.device = l.id_hash ORDER BY e.id DESC LIMIT 1 "
            "OFFSET greatest($4::bigint - l.c, 0))) "
            "SELECT q.device, q.id, q.user_id, q.payload FROM q ORDER BY q.id",
            {textArray(pendingUsers_), textArray(pendingPayloads_), std::to_string(pendingAt_),
             std::to_string(kMaxQueuedNotifications)});
        if (!r) return false;
        for (int i = 0; i < r->rows(); ++i) {
            std::string user = r->text(i, 2);
            auto it = std::find_if(notifiedUsers_.begin(), notifiedUsers_.end(),
                                   [&](const NotifiedUser& u) { return u.userId == user; });
            if (it == notifiedUsers_.end())
                it = notifiedUsers_.insert(notifiedUsers_.end(), NotifiedUser{user, {}});
            it->queued.push_back({r->text(i, 0), QueuedNotification{r->integer(i, 1), r->text(i, 3)}});
        }
        pendingUsers_.clear();
        pendingPayloads_.clear();
        return true;
    }

    std::vector<QueuedNotification> pendingNotifications(const std::string& idHash, int64_t afterId,
                                                         int64_t notBefore, int64_t limit) override {
        std::vector<QueuedNotification> out;
        auto r = query(
            "SELECT q.id, q.payload FROM push_queue q JOIN devices d ON d.id_hash = q.device AND "
            "d.user_id = q.user_id WHERE q.device = $1 AND q.id > $2::bigint AND q.created_at >= $3::bigint "
            "ORDER BY q.id LIMIT $4::bigint",
            {idHash, std::to_string(afterId), std::to_string(notBefore), std::to_string(limit)});
        if (r)
            for (int i = 0; i < r->rows(); ++i)
                out.push_back(QueuedNotification{r->integer(i, 0), r->text(i, 1)});
        return out;
    }

    StoreCode acknowledgeNotifications(const std::string& idHash, const std::vector<int64_t>& ids) override {
        if (ids.empty()) return StoreCode::Ok;
        std::string list = "{";
        for (int64_t id : ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
        return done(
            run("DELETE FROM push_queue WHERE device = $1 AND id = ANY($2::bigint[])", {idHash, list + "}"}));
    }

    StoreCode pruneNotifications(int64_t olderThan) override {
        return done(run("DELETE FROM push_queue WHERE created_at < $1::bigint", {std::to_string(olderThan)}));
    }

    int64_t queuedNotificationCount() override {
        auto r = query("SELECT count(*) FROM push_queue", {});
        return r && r->rows() > 0 ? r->integer(0, 0) : 0;
    }

    int64_t lastCoinGrantDay(const std::string& userId) override {
        auto r = query("SELECT day FROM coin_grants WHERE user_id = $1", {userId});
        return r && r->rows() > 0 ? r->integer(0, 0) : 0;
    }

    StoreCode setCoinGrantDay(const std::string& userId, int64_t day) override {
        return done(
            run("INSERT INTO coin_grants(user_id, day) VALUES($1, $2::bigint) "
                "ON CONFLICT(user_id) DO UPDATE SET day = excluded.day",
                {userId, std::to_string(day)}));
    }

    StoreCode countUp(const std::string& id, int64_t window, int64_t limit) override {
        if (failed_) return StoreCode::Failed;
        if (counters_ == nullptr) {
            QLOG_ERROR("postgres: a counter taken outside a write");
            failed_ = true;
            return StoreCode::Failed;
        }
        StoreCode code = counters_->countUp(id, window, limit);
        if (code == StoreCode::Ok) counted_.emplace_back(id, window);
        if (code == StoreCode::Failed) failed_ = true;
        return code;
    }

    std::optional<int64_t> countOf(const std::string& id, int64_t window) override {
        auto r = query("SELECT used FROM counters WHERE id = $1 AND window_start = $2::bigint",
                       {id, std::to_string(window)});
        if (!r) return std::nullopt;
        return r->rows() > 0 ? r->integer(0, 0) : 0;
    }

private:
    // Once a statement failed, PostgreSQL refuses the rest of the transaction: nothing more is sent.
    StoreCode revoked(const std::string& what) {
        return query("SELECT pg_notify($1, $2)", {channel_, instance_ + ":" + what}) ? StoreCode::Ok
                                                                                     : StoreCode::Failed;
    }

    std::optional<Result> query(const std::string& sql, const std::vector<std::string>& params) {
        if (failed_) return std::nullopt;
        Result r = exec(sql, params);
        if (!r.ok()) {
            fail(r);
            return std::nullopt;
        }
        return std::optional<Result>(std::move(r));
    }

    // Affected rows, or none on failure.
    std::optional<int64_t> run(const std::string& sql, const std::vector<std::string>& params) {
        if (failed_) return std::nullopt;
        Result r = exec(sql, params);
        if (!r.ok()) {
            fail(r);
            return std::nullopt;
        }
        return r.affected();
    }

    Result exec(const std::string& sql, const std::vector<std::string>& params) {
        bool first = !ran_;
        ran_ = true;
        auto run = [&] {
            return first && begin_ != nullptr ? statements_.execAfter(conn_, begin_, sql, params)
                                              : statements_.exec(conn_, sql, params);
        };
        Result r = run();
        if (r.ok() || !first || !reconnect_ || PQstatus(conn_) != CONNECTION_BAD) return r;
        QLOG_WARN("postgres: a pooled connection was lost (%s); opening it again", r.message());
        if (!reconnect_()) return r;
        return run();
    }

    void fail(const Result& r) {
        failed_ = true;
        std::string state = r.sqlState();
        retryable_ = state == "40001" || state == "40P01";
        if (!retryable_) QLOG_ERROR("postgres: %s (%s)", r.message(), state.c_str());
    }

    StoreCode done(std::optional<int64_t> affected) { return affected ? StoreCode::Ok : StoreCode::Failed; }
    StoreCode changed(std::optional<int64_t> affected) {
        if (!affected) return StoreCode::Failed;
        return *affected == 0 ? StoreCode::NotFound : StoreCode::Ok;
    }

    bool buildWhere(const std::string& collection, const FindSpec& spec, PgCompiledSql* out) {
        if (scopedWhere(collection, spec, out)) return true;
        failed_ = true;
        return false;
    }

    PGconn* conn_;
    PreparedStatements& statements_;
    const std::string& channel_;
    const std::string& instance_;
    std::function<bool()> reconnect_;
    const char* begin_ = nullptr;
    // Documents this transaction read, by collection and id (none: it does not exist).
    std::unordered_map<std::string, std::optional<StoredDocument>> seen_;
    bool ran_ = false;  // a statement was sent
    bool failed_ = false;
    bool retryable_ = false;
    std::vector<std::string> pendingUsers_, pendingPayloads_;  // queued, not stored yet
    int64_t pendingAt_ = 0;
    std::vector<NotifiedUser> notifiedUsers_;
    CounterLine* counters_ = nullptr;
    CounterLine::Taken counted_;
};

// Hands each device's notifications to the listener in the order of their ids, which is the order
// their writes committed (flushNotifications): writes finish on several threads, and the one that
// committed first may reach the listener last. A notification waits while an older one of its device
// is still between its statement and the end of its write.
class DeliveryOrder {
public:
    void begin(const std::vector<NotifiedUser>& users) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& user : users)
            for (const auto& [device, n] : user.queued) devices_[device].inFlight.insert(n.id);
    }

    // The write is over: committed, its notifications go out once nothing older of their devices is
    // in flight; otherwise they were never stored.
    void end(const std::vector<NotifiedUser>& users, bool committed, const Store::NotificationListener& fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& user : users)
            for (const auto& [device, n] : user.queued) {
                auto& d = devices_[device];
                d.inFlight.erase(n.id);
                if (committed) d.ready.emplace(n.id, std::make_pair(user.userId, n));
            }
        for (const auto& user : users)
            for (const auto& entry : user.queued) {
                auto it = devices_.find(entry.first);
                if (it == devices_.end()) continue;
                auto& d = it->second;
                while (!d.ready.empty() &&
                       (d.inFlight.empty() || d.ready.begin()->first < *d.inFlight.begin())) {
                    auto& [id, ready] = *d.ready.begin();
                    // Under the lock, so that two threads never hand one device's rows over crossed.
                    if (fn) fn(NotifiedUser{ready.first, {{entry.first, ready.second}}});
                    d.ready.erase(d.ready.begin());
                }
                if (d.ready.empty() && d.inFlight.empty()) devices_.erase(it);
            }
    }

private:
    struct PerDevice {
        std::set<int64_t> inFlight;
        std::map<int64_t, std::pair<std::string, QueuedNotification>> ready;  // id -> (user, row)
    };
    std::mutex mutex_;
    std::unordered_map<std::string, PerDevice> devices_;
};

PGconn* connect(const PostgresOptions& options, std::string* error);

// Tells the other servers of the database whose notifications were committed, so that they wake those
// users' devices: one NOTIFY transaction, on a connection of its own, for every user of the writes
// committed since the last one. A NOTIFY inside each write would take the database's notification
// lock at its commit, and every write that notifies, on every server, would commit one after another.
// The users of a NOTIFY that failed are kept and sent again once the connection is back.
class Announcer {
public:
    Announcer(const PostgresOptions& options, std::string channel, std::string instance)
        : options_(options), channel_(std::move(channel)), prefix_(std::move(instance) + ":") {}
    ~Announcer() { stop(); }

    void start() {
        thread_ = std::thread([this] { loop(); });
    }

    // After a commit: the users it queued notifications for.
    void add(const std::vector<NotifiedUser>& users) {
        if (users.empty()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& u : users)
                if (!u.userId.empty()) pending_.insert(u.userId);
        }
        wake_.notify_one();
    }

    // Sends what is pending, then stops.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        PGconn* conn = nullptr;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) break;
            std::vector<std::string> users(pending_.begin(), pending_.end());
            pending_.clear();
            lock.unlock();
            bool sent = send(&conn, users);
            lock.lock();
            if (!sent) {
                pending_.insert(users.begin(), users.end());
                if (stopping_) break;
                wake_.wait_for(lock, kListenRetry, [&] { return stopping_; });
            }
        }
        lock.unlock();
        if (conn != nullptr) PQfinish(conn);
    }

    bool send(PGconn** conn, const std::vector<std::string>& users) {
        if (*conn == nullptr || PQstatus(*conn) != CONNECTION_OK) {
            if (*conn != nullptr) PQfinish(*conn);
            std::string error;
            *conn = connect(options_, &error);
            if (*conn == nullptr) {
                QLOG_WARN("postgres: cannot tell the other servers of new notifications: %s", error.c_str());
                return false;
            }
        }
        Result r = exec(*conn, "SELECT pg_notify($1, $2 || u) FROM unnest($3::text[]) AS u",
                        {channel_, prefix_, textArray(users)});
        if (r.ok()) return true;
        QLOG_WARN("postgres: cannot tell the other servers of new notifications: %s", r.message());
        PQfinish(*conn);
        *conn = nullptr;
        return false;
    }

    const PostgresOptions& options_;
    const std::string channel_, prefix_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

// "process" durability: a commit is kept across a crash of this server (PostgreSQL has it) but may
// be lost, with the last fraction of a second, if PostgreSQL itself crashes; "power" waits for the flush.
Result setUp(PGconn* conn, const PostgresOptions& options) {
    std::string setup = std::string("SET statement_timeout = ") + std::to_string(kStatementTimeoutMs) +
                        "; SET synchronous_commit = " + (options.powerSafe ? "on" : "off") +
                        "; SET client_min_messages = warning";
    return Result(PQexec(conn, setup.c_str()));
}

// A pooled connection, set up for the store's statements.
PGconn* connect(const PostgresOptions& options, std::string* error) {
    PGconn* conn = PQconnectdb(options.conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(conn);
        PQfinish(conn);
        return nullptr;
    }
    Result r = setUp(conn, options);
    if (!r.ok()) {
        *error = std::string("cannot set up a PostgreSQL connection: ") + r.message();
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

bool migrate(PGconn* conn, const std::vector<DeclaredIndex>& declared, std::string* error) {
    auto all = migrations();
    Result begin(PQexec(conn, "BEGIN"));
    std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")";
    Result locked = exec(conn, lock);
    Result table(PQexec(conn, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)"));
    Result current = exec(conn, "SELECT coalesce(max(version), 0) FROM schema_version");
    if (!locked.ok() || !table.ok() || !current.ok()) {
        *error = std::string("cannot read the schema version: ") + current.message();
        Result rollback(PQexec(conn, "ROLLBACK"));
        return false;
    }
    int version = static_cast<int>(current.integer(0, 0));
    int target = static_cast<int>(all.size());
    if (version > target) {
        *error = "the database was written by a newer server (schema " + std::to_string(version) + ")";
        Result rollback(PQexec(conn, "ROLLBACK"));
        return false;
    }
    for (int v = version; v < target; ++v) {
        std::string sql = all[static_cast<size_t>(v)] + "INSERT INTO schema_version(version) VALUES(" +
                          std::to_string(v + 1) + ");";
        Result step(PQexec(conn, sql.c_str()));
        if (!step.ok()) {
            *error = "schema migration " + std::to_string(v + 1) + " failed: " + step.message();
            Result rollback(PQexec(conn, "ROLLBACK"));
            return false;
        }
        QLOG_INFO("store: PostgreSQL schema migrated to version %d", v + 1);
    }
    // Under the migration lock too, so that servers starting together create each once. The member
    // as a text (equality, $in of texts) and as a number with seq (comparisons with numbers, and an
    // order by it, see pgCompileOrderBy).
    for (const auto& d : declared) {
        std::string name;
        Path member;
        if (!declaredIndex(d, &name, &member)) {
            *error = "the declared index of \"" + d.collection + "\" by \"" + d.member + "\" is not usable";
            Result rollback(PQexec(conn, "ROLLBACK"));
            return false;
        }
        std::string where = ") WHERE collection = '" + d.collection + "';\n";
        std::string sql = "CREATE INDEX IF NOT EXISTS " + name + "_t ON documents((" + pgTextExpr(member) +
                          ")" + where + "CREATE INDEX IF NOT EXISTS " + name + "_n ON documents((" +
                          pgNumberExpr(member) + "), seq" + where;
        Result step(PQexec(conn, sql.c_str()));
        if (!step.ok()) {
            *error = "cannot create the declared index " + name + ": " + step.message();
            Result rollback(PQexec(conn, "ROLLBACK"));
            return false;
        }
    }
    Result commit(PQexec(conn, "COMMIT"));
    if (!commit.ok()) {
        *error = std::string("cannot commit the schema: ") + commit.message();
        return false;
    }
    return true;
}

class PostgresStore final : public StoreBase {
public:
    explicit PostgresStore(PostgresOptions options) : options_(std::move(options)), counters_(options_) {}
    ~PostgresStore() override { close(); }

    bool start(std::string* error) {
        PGconn* first = connect(options_, error);
        if (first == nullptr) return false;
        pool_.push_back(first);
        prepared_[first];
        total_ = 1;
        if (!migrate(first, options_.indexes, error)) return false;
        Result schema(PQexec(first, "SELECT current_schema()"));
        if (!schema.ok() || schema.rows() == 0) {
            *error = "cannot read the current schema";
            return false;
        }
        // Channels are per database; servers on other schemas of it must not wake each other.
        channel_ = "quindal_push_" + schema.text(0, 0);
        instance_ = randomHex(8);
        for (int i = 1; i < options_.connections; ++i) {
            PGconn* conn = connect(options_, error);
            if (conn == nullptr) return false;
            pool_.push_back(conn);
            prepared_[conn];
            total_ = pool_.size();
        }
        PGconn* counters = connect(options_, error);
        if (counters == nullptr) return false;
        counters_.open(counters);
        listenThread_ = std::thread([this] { listenLoop(); });
        announcer_ = std::make_unique<Announcer>(options_, channel_, instance_);
        announcer_->start();
        return true;
    }

    // A read is no transaction: each statement sees what was committed when it runs, one round trip
    // each, without a BEGIN and a COMMIT around them. No read here needs its statements to share one
    // snapshot: each asks for rows a later statement would find changed or gone just as a later
    // request would.
    bool read(const std::function<void(StoreTx&)>& work) override {
        PGconn* conn = borrow();
        if (conn == nullptr) return false;
        PgTx tx(conn, prepared_.at(conn), channel_, instance_);
        tx.reconnectWith([this, conn] {
            reopen(conn);
            return PQstatus(conn) == CONNECTION_OK;
        });
        work(tx);
        giveBack(conn);
        return !tx.failed();
    }

    // Every write that reads a row to change it changes that very row (a match, a profile, a request it
    // pairs), so snapshot isolation with first-updater-wins keeps them as if run one after another, as
    // SQLite's single writer does: the loser of a race on a row is run again from the start, after a
    // short random pause. Serializable added false conflicts between turns of different matches
    // sharing index pages, failing valid turns under load.
    WriteOutcome write(const std::function<bool(StoreTx&)>& work) override {
        PGconn* conn = borrow();
        if (conn == nullptr) {
            noteWrites(false, true);
            return WriteOutcome::Failed;
        }
        WriteOutcome outcome = WriteOutcome::Failed;
        for (int attempt = 0; attempt < kMaxWriteAttempts; ++attempt) {
            if (attempt > 0) backOff(attempt);
            PgTx tx(conn, prepared_.at(conn), channel_, instance_);
            tx.countOn(&counters_);
            // Whatever ends this attempt without its commit gives back what it counted.
            struct GiveBack {
                CounterLine& line;
                const PgTx& tx;
                bool committed = false;
                ~GiveBack() {
                    if (!committed) line.giveBack(tx.counted());
                }
            } giveBack{counters_, tx};
            // BEGIN goes out with the first statement; a connection the server cut while it sat in the
            // pool shows only then, and is opened again once for it.
            tx.beginWith("BEGIN ISOLATION LEVEL REPEATABLE READ");
            tx.reconnectWith([this, conn] {
                reopen(conn);
                return PQstatus(conn) == CONNECTION_OK;
            });
            // Ends the transaction when one began.
            auto rollback = [&] {
                if (tx.ran()) simple(conn, "ROLLBACK");
            };
            bool keep = false;
            // A write that throws fails alone, and its connection goes back to the pool clean.
            try {
                keep = work(tx);
            } catch (const std::exception& e) {
                QLOG_ERROR("postgres: a write failed: %s", e.what());
                rollback();
                break;
            } catch (...) {
                QLOG_ERROR("postgres: a write failed");
                rollback();
                break;
            }
            if (tx.failed()) {
                rollback();
                if (tx.retryable()) continue;
                break;
            }
            if (!keep) {
                rollback();
                outcome = WriteOutcome::RolledBack;
                break;
            }
            if (!tx.flushNotifications()) {
                rollback();
                if (tx.retryable()) continue;
                break;
            }
            // A write that sent nothing has nothing to commit.
            if (!tx.ran()) {
                giveBack.committed = true;
                outcome = WriteOutcome::Committed;
                break;
            }
            order_.begin(tx.notifiedUsers());
            Result commit(PQexec(conn, "COMMIT"));
            bool committed = commit.ok();
            order_.end(tx.notifiedUsers(), committed, listener());
            if (committed && announcer_) announcer_->add(tx.notifiedUsers());
            if (committed) {
                giveBack.committed = true;
                outcome = WriteOutcome::Committed;
                break;
            }
            std::string state = commit.sqlState();
            if (state != "40001" && state != "40P01") {
                QLOG_ERROR("postgres: commit: %s", commit.message());
                break;
            }
        }
        giveBack(conn);
        noteWrites(outcome == WriteOutcome::Committed, outcome == WriteOutcome::Failed);
        if (outcome == WriteOutcome::Committed) {
            ++writesCommitted_;
            ++commitBatches_;
        }
        return outcome;
    }

    void close() override {
        if (closed_.exchange(true)) return;
        if (announcer_) announcer_->stop();
        if (listenThread_.joinable()) listenThread_.join();
        std::unique_lock<std::mutex> lock(poolMutex_);
        // Requests still running give their connections back first.
        poolReady_.wait_for(lock, kPoolWait, [&] { return pool_.size() >= total_; });
        for (PGconn* c : pool_) PQfinish(c);
        pool_.clear();
    }

    const char* engineName() const override { return "postgres"; }
    bool serialWrites() const override { return false; }

private:
    // Up to kRetryPauseMicros << attempt, at random, so that writes that collided do not meet again.
    static void backOff(int attempt) {
        thread_local std::minstd_rand random(std::random_device{}());
        int64_t most = kRetryPauseMicros << std::min(attempt, kMaxRetryDoublings);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, most)(random)));
    }

    static bool simple(PGconn* conn, const char* sql) {
        Result r(PQexec(conn, sql));
        if (!r.ok()) QLOG_ERROR("postgres: %s: %s", sql, r.message());
        return r.ok();
    }

    PGconn* borrow() {
        std::unique_lock<std::mutex> lock(poolMutex_);
        if (!poolReady_.wait_for(lock, kPoolWait, [&] { return closed_.load() || !pool_.empty(); })) {
            QLOG_WARN("postgres: no pooled connection free within %d s", static_cast<int>(kPoolWait.count()));
            return nullptr;
        }
        if (closed_ || pool_.empty()) return nullptr;
        PGconn* conn = pool_.back();
        pool_.pop_back();
        lock.unlock();
        // A connection known to be dropped (restart, idle cut) is opened again.
        if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) reopen(conn);
        return conn;
    }

    // The connection again, with none of the statements it had prepared (the new backend has none).
    void reopen(PGconn* conn) {
        PQreset(conn);
        prepared_.at(conn).forget();
        setUp(conn, options_);
    }

    void giveBack(PGconn* conn) {
        {
            std::lock_guard<std::mutex> lock(poolMutex_);
            pool_.push_back(conn);
        }
        poolReady_.notify_all();
    }

    void callListener(const NotifiedUser& notified) {
        if (NotificationListener fn = listener()) fn(notified);
    }

    // Holds one connection on LISTEN and wakes the local hub for notifications queued by other
    // servers. After a reconnection it wakes everyone ("" user), since some may have been missed.
    void listenLoop() {
        PGconn* conn = nullptr;
        bool missed = false;
        while (!closed_) {
            if (conn == nullptr) {
                std::string error;
                conn = connect(options_, &error);
                std::string sql = conn == nullptr ? "" : "LISTEN " + quoteIdent(conn, channel_);
                if (conn == nullptr || !simple(conn, sql.c_str())) {
                    if (conn != nullptr) PQfinish(conn);
                    conn = nullptr;
                    QLOG_WARN("postgres: the notification listener cannot connect; retrying");
                    missed = true;
                    std::this_thread::sleep_for(kListenRetry);
                    continue;
                }
                if (missed) {
                    callListener(NotifiedUser{});
                    // Logouts may have been missed too: every cached session is looked up again.
                    callSessionListener("", "");
                }
                missed = false;
            }
            pollfd fd{PQsocket(conn), POLLIN, 0};
            int ready = ::poll(&fd, 1, kListenPollMs);
            if (ready < 0) continue;
            if (ready > 0 && PQconsumeInput(conn) == 0) {
                QLOG_WARN("postgres: the notification listener lost its connection: %s",
                          PQerrorMessage(conn));
                PQfinish(conn);
                conn = nullptr;
                missed = true;
                continue;
            }
            while (PGnotify* n = PQnotifies(conn)) {
                std::string payload = n->extra != nullptr ? n->extra : "";
                PQfreemem(n);
                size_t colon = payload.find(':');
                if (colon == std::string::npos) continue;
                // This server already woke its own devices (and dropped its sessions) after its commit.
                if (payload.compare(0, colon, instance_) == 0) continue;
                std::string what = payload.substr(colon + 1);
                if (what.rfind(kRevokedSession, 0) == 0)
                    callSessionListener(what.substr(std::strlen(kRevokedSession)), "");
                else if (what.rfind(kRevokedUser, 0) == 0)
                    callSessionListener("", what.substr(std::strlen(kRevokedUser)));
                else
                    callListener(NotifiedUser{what, {}});
            }
        }
        if (conn != nullptr) PQfinish(conn);
    }

    static std::string quoteIdent(PGconn* conn, const std::string& name) {
        char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
        if (quoted == nullptr) return "\"quindal_push\"";
        std::string out = quoted;
        PQfreemem(quoted);
        return out;
    }

    PostgresOptions options_;
    CounterLine counters_;
    std::string channel_;
    std::string instance_;
    std::mutex poolMutex_;
    std::condition_variable poolReady_;
    std::vector<PGconn*> pool_;
    // One per pooled connection, all made in start(): the map is only read after that.
    std::unordered_map<PGconn*, PreparedStatements> prepared_;
    DeliveryOrder order_;
    size_t total_ = 0;
    std::atomic<bool> closed_{false};
    std::thread listenThread_;
    std::unique_ptr<Announcer> announcer_;
};

}  // namespace

bool postgresFindStatement(const std::string& collection, const FindSpec& spec, PgCompiledSql* out) {
    if (!scopedWhere(collection, spec, out)) return false;
    wrapFind(spec, out);
    return true;
}

int postgresSchemaVersion() {
    return static_cast<int>(migrations().size());
}

std::unique_ptr<Store> openPostgresStore(const PostgresOptions& options, std::string* error) {
    auto store = std::make_unique<PostgresStore>(options);
    if (!store->start(error)) return nullptr;
    return store;
}

}  // namespace qserver
