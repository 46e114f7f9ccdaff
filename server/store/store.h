// The store: one interface over the database engine, SQLite or PostgreSQL. Work is handed in as a
// function over a transaction: reads run on a pooled connection; on SQLite writes are queued to one
// writer that commits several of them together (group commit), each inside its own savepoint so that
// one refused write never undoes another; on PostgreSQL each write is its own transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/limits.h"
#include "query/query.h"

namespace qserver {

// Internal collection that holds the user documents ({"_id", "profile"}), queried like any other.
inline constexpr const char* kUsersCollection = "_users";

enum class StoreCode { Ok, NotFound, Conflict, Failed };

struct StoredDocument {
    std::string id;
    std::string json;   // the whole document, "_id" first
    std::string owner;  // user id of the creator ("" for none)
};

struct FindSpec {
    const QueryNode* query = nullptr;  // null: every document
    std::vector<SortKey> sort;
    int64_t limit = 0;  // 0: the store's cap
    int64_t skip = 0;
    // When set, only documents whose readers include this user id are seen.
    std::optional<std::string> reader;
    // With `reader`: the documents are read by the readers of another document instead of their own,
    // the one of `readerCollection` whose id is their text member `readerMember` (a turn and its match).
    std::string readerMember;
    std::string readerCollection;
};

struct Credential {
    std::string kind;  // "silent", "mail", "facebook"
    std::string key;   // the lookup key (already normalised or hashed by the caller)
    std::string userId;
    std::string secret;  // Argon2id hash for "mail"; empty otherwise
};

// A push notification waiting for one device.
struct QueuedNotification {
    int64_t id = 0;       // grows with every notification queued, so a device acknowledges up to an id
    std::string payload;  // a JSON object
};

// A device keeps at most this many undelivered notifications (the oldest are dropped), and none older
// than this: a device away for weeks learns the state of its matches by fetching them anyway.
constexpr int64_t kMaxQueuedNotifications = 100;
constexpr int64_t kNotificationMaxAgeSeconds = 14 * 24 * 3600;

// What one committed write queued for a user: each row with the device it waits for, so that this
// server's sockets can send it at once instead of reading it back.
struct NotifiedUser {
    std::string userId;
    std::vector<std::pair<std::string, QueuedNotification>> queued;  // (device id hash, notification)
};

struct Device {
    std::string idHash;  // SHA-256 of the device identifier, which is a guest's login secret
    std::string token;   // SHA-256 of the device token, which opens the push socket ("" for none)
    std::string userId;  // "" when bound to nobody
    std::string type;
    std::string language;
    std::string country;
};

// The operations of one transaction. Every method reports failure through its result; a failed
// statement also marks the transaction failed, and the store then rolls it back.
class StoreTx {
public:
    virtual ~StoreTx() = default;

    // Documents (users included, as kUsersCollection).
    virtual StoreCode insertDocument(const std::string& collection, const StoredDocument& doc,
                                     const std::vector<std::string>& readers) = 0;
    virtual std::optional<StoredDocument> getDocument(const std::string& collection,
                                                      const std::string& id) = 0;
    virtual bool isReader(const std::string& collection, const std::string& id,
                          const std::string& userId) = 0;
    virtual std::vector<std::string> readersOf(const std::string& collection, const std::string& id) = 0;
    virtual StoreCode replaceDocument(const std::string& collection, const std::string& id,
                                      const std::string& json) = 0;
    virtual StoreCode deleteDocument(const std::string& collection, const std::string& id) = 0;
    // The document, held by this transaction until it ends; none when it is missing or another
    // transaction holds it (PostgreSQL: FOR UPDATE SKIP LOCKED; SQLite's one writer holds everything).
    // Writes only: it is how one server among several claims a due action.
    virtual std::optional<StoredDocument> claimDocument(const std::string& collection,
                                                        const std::string& id) = 0;
    virtual std::optional<std::vector<std::string>> findDocuments(const std::string& collection,
                                                                  const FindSpec& spec) = 0;
    virtual std::optional<int64_t> countDocuments(const std::string& collection, const FindSpec& spec) = 0;
    // Deletes every document a find with `spec` matches (its sort, limit and skip aside) in one statement;
    // how many it deleted.
    virtual std::optional<int64_t> deleteDocuments(const std::string& collection, const FindSpec& spec) = 0;

    // Credentials.
    virtual StoreCode insertCredential(const Credential& credential) = 0;
    virtual std::optional<Credential> findCredential(const std::string& kind, const std::string& key) = 0;
    virtual std::vector<Credential> credentialsOf(const std::string& userId) = 0;
    virtual StoreCode updateCredentialSecret(const std::string& kind, const std::string& key,
                                             const std::string& secret) = 0;

    // Sessions and password-reset tokens, both stored as hashes; times in seconds since 1970.
    virtual StoreCode insertSession(const std::string& tokenHash, const std::string& userId,
                                    int64_t expiresAt) = 0;
    virtual std::optional<std::string> sessionUser(const std::string& tokenHash, int64_t now) = 0;
    virtual StoreCode deleteSession(const std::string& tokenHash) = 0;
    virtual StoreCode deleteSessionsOf(const std::string& userId) = 0;
    virtual StoreCode insertResetToken(const std::string& tokenHash, const std::string& userId,
                                       int64_t expiresAt) = 0;
    // Removes the token and answers its user when it was valid.
    virtual std::optional<std::string> takeResetToken(const std::string& tokenHash, int64_t now) = 0;
    // Deletes the sessions and reset tokens no longer valid at `now`.
    virtual StoreCode pruneExpiredTokens(int64_t now) = 0;

    // Devices.
    virtual std::optional<Device> getDevice(const std::string& idHash) = 0;
    virtual StoreCode putDevice(const Device& device) = 0;

    // Push notifications. queueNotification stores the payload for every device bound to the user
    // (bounded as above) and has them woken once the write commits.
    virtual StoreCode queueNotification(const std::string& userId, const std::string& payload,
                                        int64_t now) = 0;
    // Those of the device after `afterId`, oldest first, none older than `notBefore`.
    virtual std::vector<QueuedNotification> pendingNotifications(const std::string& idHash, int64_t afterId,
                                                                 int64_t notBefore, int64_t limit) = 0;
    // Deletes these notifications of the device (those it took).
    virtual StoreCode acknowledgeNotifications(const std::string& idHash,
                                               const std::vector<int64_t>& ids) = 0;
    // Deletes every notification queued before `olderThan` (none of them is delivered any more).
    virtual StoreCode pruneNotifications(int64_t olderThan) = 0;
    virtual int64_t queuedNotificationCount() = 0;

    // The day (days since 1970, UTC) of the last daily coin grant, 0 when never.
    virtual int64_t lastCoinGrantDay(const std::string& userId) = 0;
    virtual StoreCode setCoinGrantDay(const std::string& userId, int64_t day) = 0;

    // Counters of a fixed window (the quotas): one more on `id` for the window starting at `window`
    // (a counter of another window starts again), unless it reached `limit` (at least 1): Ok when
    // counted, Conflict at the limit. One statement, so that writes taking one counter at once queue
    // on it in the database instead of failing each other. It is undone with the write; on PostgreSQL
    // it is committed at once, outside the write's snapshot, and given back when the write is not.
    virtual StoreCode countUp(const std::string& id, int64_t window, int64_t limit) = 0;
    // The count of `id` in the window starting at `window` (0 when none); none when the engine failed.
    virtual std::optional<int64_t> countOf(const std::string& id, int64_t window) = 0;
};

enum class WriteOutcome { Committed, RolledBack, Failed };

class Store {
public:
    virtual ~Store() = default;

    // Runs `work` as a read: in one snapshot on SQLite; on PostgreSQL each statement sees what was
    // committed when it runs. False when the engine failed.
    virtual bool read(const std::function<void(StoreTx&)>& work) = 0;
    // Runs `work` in a write transaction. Its changes are kept when it returns true and undone when it
    // returns false (RolledBack); Failed when the engine could not run or commit it. Blocks until the
    // commit is durable to the configured level.
    virtual WriteOutcome write(const std::function<bool(StoreTx&)>& work) = 0;
    // Stops the writer after the queued writes are committed.
    virtual void close() = 0;
    virtual bool healthy() = 0;
    virtual const char* engineName() const = 0;
    // True when one writer applies the writes one after another (SQLite): work a write can do
    // beforehand (the rules check of a turn) is then done outside it, so the writer never waits for
    // it. Otherwise (PostgreSQL) writes run side by side and a read beforehand is only extra work.
    virtual bool serialWrites() const = 0;
    // Called, on a store thread, once a committed write queued notifications for a user: on this server
    // with what it queued, or on another one sharing the database (PostgreSQL) with the user id alone
    // ("queued" empty; "" for every user after a lost LISTEN connection). Set before serving.
    using NotificationListener = std::function<void(const NotifiedUser& notified)>;
    virtual void setNotificationListener(NotificationListener listener) = 0;
    // Called, on a store thread, once another server sharing the database (PostgreSQL) deleted a
    // session (its token hash, user id "") or every session of a user (token hash "", the user id);
    // both "" after a lost LISTEN connection, when any may have been missed. Set before serving.
    using SessionListener = std::function<void(const std::string& tokenHash, const std::string& userId)>;
    virtual void setSessionListener(SessionListener listener) = 0;
    // Writes committed and commit batches so far (for /metrics).
    virtual uint64_t writesCommitted() const = 0;
    virtual uint64_t commitBatches() const = 0;
};

// An index the operator declares in the settings: the documents of `collection` by `member` (a dotted
// path), for queries that the store's own indexes do not serve. Created at start when missing.
struct DeclaredIndex {
    std::string collection, member;
};

struct SqliteOptions {
    std::string path;
    bool powerSafe = false;  // synchronous=FULL: every commit fsynced
    int readConnections = 8;
    std::vector<DeclaredIndex> indexes;
};

// Opens (creating when needed) and migrates the SQLite database; null with a reason on failure.
std::unique_ptr<Store> openSqliteStore(const SqliteOptions& options, std::string* error);

struct PostgresOptions {
    std::string conninfo;    // a libpq connection string
    int connections = 8;     // pooled connections for reads and writes
    bool powerSafe = false;  // synchronous_commit on; off keeps commits across a crash of this server
    std::vector<DeclaredIndex> indexes;
};

// Connects to PostgreSQL and migrates its schema; null with a reason on failure. Several servers may
// share one database: notifications queued on one wake devices on the others (LISTEN/NOTIFY).
std::unique_ptr<Store> openPostgresStore(const PostgresOptions& options, std::string* error);

}  // namespace qserver
