// What every handler shares: the game's context (settings, store, push, clock), the login throttles
// and the metrics; and the small helpers that several handler files use.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "auth/passwords.h"
#include "auth/throttle.h"
#include "config/settings.h"
#include "game/game_context.h"
#include "http/message.h"
#include "http/server.h"
#include "push/notifier.h"
#include "service/facebook_verifier.h"
#include "service/metrics.h"
#include "store/store.h"

namespace qserver {

// Valid sessions seen lately, so most requests skip the store's session lookup. An entry lives at most
// kSessionCacheSeconds; a logout or a password reset drops it at once, on this server and (through the
// store's session listener) on every other one of the database.
class SessionCache {
public:
    static constexpr int64_t kSessionCacheSeconds = 60;
    static constexpr size_t kMaxCachedSessions = 100000;

    std::optional<std::string> find(const std::string& tokenHash, int64_t now);
    // The count of revocations so far: taken before a store lookup and handed to put, which keeps
    // nothing when a revocation came in between.
    uint64_t generation();
    void put(const std::string& tokenHash, const std::string& userId, int64_t now, uint64_t lookedUpAt);
    void forget(const std::string& tokenHash);
    void forgetUser(const std::string& userId);
    void clear();

private:
    struct Entry {
        std::string userId;
        int64_t until;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    uint64_t generation_ = 0;
};

// The game's context (settings, store, push delivery, clock) and what only the handlers use.
struct Context : game::GameContext {
    Context(const Settings& s, Store& st)
        : GameContext(s, st),
          accountThrottle(s.loginFreeFailures, s.loginBackoffSeconds),
          // An address may fail for several accounts (players sharing a network) before it is slowed.
          addressThrottle(s.loginFreeFailures * 4, s.loginBackoffSeconds) {}

    LoginThrottle accountThrottle;
    LoginThrottle addressThrottle;
    Metrics metrics;
    SessionCache sessions;
    std::unique_ptr<FacebookVerifier> facebook;  // null: Facebook credentials are refused
    const HttpStats* httpStats = nullptr;
    std::function<std::string()> pushMetrics;      // the push hub's /metrics lines, when there is one
    std::function<std::string()> scheduleMetrics;  // the scheduler's, likewise

    PasswordCost passwordCost() const { return {settings.argon2Ops, settings.argon2MemoryKiB}; }
};

// The path segments after "/<version>/", split on "/".
using Segments = std::vector<std::string_view>;

// The user id of a valid session named by "X-Nimbo-SessionToken", or none; `storeFailed` (when given)
// is set when the store could not look the session up, which is no answer about it.
std::optional<std::string> sessionUser(Context& ctx, const Request& request, bool* storeFailed = nullptr);

// Parses the body as a JSON object or answers why not (a 400).
bool parseObjectBodyOrReply(const Request& request, rapidjson::Document* out, Response* reply);

Response storeFailure();

// Handlers, one file each.
Response handleAccount(Context& ctx, const Request& request, const Segments& segments);
Response handleData(Context& ctx, const Request& request, const Segments& segments);
Response handleScript(Context& ctx, const Request& request, const Segments& segments);
Response handleDevice(Context& ctx, const Request& request, const Segments& segments);
Response handleHealth(Context& ctx);
Response handleMetrics(Context& ctx);
// The web game's files (web_files.cpp), when "webRoot" names their folder.
bool isWebFileRequest(const Context& ctx, const Request& request);
Response handleWebFile(Context& ctx, const Request& request);

}  // namespace qserver

namespace qserver {

// The parameters of a search or count: query, limit, sort, skip.
struct FindRequest {
    QueryNode query;
    std::vector<SortKey> sort;
    int64_t limit = 0;
    int64_t skip = 0;
};

// Reads them from the request's query part, or answers why not (a 400).
bool parseFindRequestOrReply(const Request& request, FindRequest* out, Response* reply);

// A JSON array of already-serialised documents.
std::string joinJsonArray(const std::vector<std::string>& items);

}  // namespace qserver
