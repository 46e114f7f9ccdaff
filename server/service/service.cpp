/*
 * Takes a request from arrival to its handler, timing it and recording the result in the metrics
 * on the way. Health, metrics and web files are answered before the API key is looked at; the
 * other paths need the key and, where required, a signature. Session tokens are resolved through a
 * short-lived cache in front of the store, whose generation counter keeps a lookup that overlaps a
 * revocation from being cached.
 */
#include "service/service.h"

#include <chrono>

#include "auth/signature.h"
#include "common/crypto.h"
#include "common/limits.h"
#include "common/log.h"
#include "http/query_params.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver {

namespace {

// The pieces are views into `rest`, so its text must outlive them. After a false return `out` may
// hold the pieces found so far.
bool splitSegments(std::string_view rest, Segments* out) {
    size_t start = 0;
    // The <= lets an empty last piece be seen: for "a/" the second round starts at 2, the size,
    // finds nothing there and refuses. An empty `rest` is refused the same way, so success means
    // at least one segment.
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        std::string_view seg =
            rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg.empty() || seg.find('%') != std::string_view::npos) return false;
        out->push_back(seg);
        if (out->size() > kMaxRouteSegments) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::string routeNameOf(const Segments& s) {
    if (s.empty()) return "other";
    if (s[0] == "account" && s.size() >= 2) {
        if (s[1] == "password" && s.size() >= 3) return "account/password/" + std::string(s[2]);
        return "account/" + std::string(s[1]);
    }
    // The second piece is left out of the name: "data/x/users" is recorded as "data/users".
    if (s[0] == "data" && s.size() >= 3) return "data/" + std::string(s[2]);
    if (s[0] == "run" && s.size() == 2 && (s[1] == "version" || s[1] == "coins"))
        return "run/" + std::string(s[1]);
    if (s[0] == "device" && s.size() >= 2) return "device/" + std::string(s[1]);
    return "other";
}

}  // namespace

std::optional<std::string> SessionCache::find(const std::string& tokenHash, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(tokenHash);
    // An expired entry counts as missing but stays in the map until it is overwritten or removed.
    if (it == entries_.end() || it->second.until <= now) return std::nullopt;
    return it->second.userId;
}

uint64_t SessionCache::generation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

// `lookedUpAt` is the generation read before the store was asked. If it was 7 and a revocation has
// since made it 8, the result is dropped and the next request asks the store again.
void SessionCache::put(const std::string& tokenHash, const std::string& userId, int64_t now,
                       uint64_t lookedUpAt) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A session revoked while it was being looked up may have been read before it went.
    if (lookedUpAt != generation_) return;
    if (entries_.size() >= kMaxCachedSessions) entries_.clear();  // rare; the store still answers
    entries_[tokenHash] = Entry{userId, now + kSessionCacheSeconds};
}

void SessionCache::forget(const std::string& tokenHash) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised even when the token has no entry, because a lookup under way may be about to put one.
    ++generation_;
    entries_.erase(tokenHash);
}

void SessionCache::forgetUser(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    // Entries are keyed by token hash, so finding a user's sessions, of which there may be
    // several, takes a walk over the whole map.
    std::erase_if(entries_, [&](const auto& e) { return e.second.userId == userId; });
}

void SessionCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    entries_.clear();
}

// An empty result means either no valid session or a store that failed; only `storeFailed` tells
// them apart. It is set to true on failure and never reset, so the caller must start it at false.
std::optional<std::string> sessionUser(Context& ctx, const Request& request, bool* storeFailed) {
    const std::string* token = request.header("X-Nimbo-SessionToken");
    if (token == nullptr || token->empty() || token->size() > 256) return std::nullopt;
    std::string hash = sha256Hex(*token);
    int64_t now = ctx.now();
    if (auto cached = ctx.sessions.find(hash, now)) return cached;
    // Must be read before the store is: read afterwards, it would already include a revocation
    // made during the lookup, and put would accept the stale user.
    const uint64_t generation = ctx.sessions.generation();
    std::optional<std::string> user;
    if (!ctx.store.read([&](StoreTx& tx) { user = tx.sessionUser(hash, now); })) {
        if (storeFailed != nullptr) *storeFailed = true;
        return std::nullopt;
    }
    // Only sessions that were found are cached; an unknown token goes to the store each time.
    if (user) ctx.sessions.put(hash, *user, now, generation);
    return user;
}

// On false, `reply` holds the 400 to send. An empty body is refused too, so a handler for which
// the body is optional has to test for that first, as handleScript does.
bool parseObjectBodyOrReply(const Request& request, rapidjson::Document* out, Response* reply) {
    std::string error;
    if (request.body.empty()) {
        *reply = errorResponse(400, "a JSON body is required");
        return false;
    }
    if (!qjson::parse(request.body, out, &error, kMaxBodyDepth)) {
        *reply = errorResponse(400, error);
        return false;
    }
    if (!out->IsObject()) {
        *reply = errorResponse(400, "the body must be a JSON object");
        return false;
    }
    return true;
}

Response storeFailure() {
    return errorResponse(503, "the store is not available");
}

Service::Service(const Settings& settings, Store& store) : ctx_(settings, store) {
    if (!settings.facebookVerifierUrl.empty()) {
        ctx_.facebook = makeHttpFacebookVerifier(settings.facebookVerifierUrl);
        if (!ctx_.facebook)
            QLOG_WARN("facebookVerifierUrl is not an http:// address; Facebook logins are refused");
    }
}

Response Service::handle(const Request& request) {
    auto started = std::chrono::steady_clock::now();
    // Stays "other" for requests refused before route() names them. A wrong API key is counted
    // under its route, since the name is set before the key is checked.
    std::string routeName = "other";
    Response response = route(request, &routeName);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ctx_.metrics.record(routeName, response.status, ms);
    QLOG_DEBUG("%s %s %d %.2fms", request.method.c_str(), request.path.c_str(), response.status, ms);
    return response;
}

Response Service::route(const Request& request, std::string* routeName) {
    if (request.path == "/healthz" && request.method == "GET") {
        *routeName = "healthz";
        return handleHealth(ctx_);
    }
    if (request.path == "/metrics" && request.method == "GET") {
        *routeName = "metrics";
        return handleMetrics(ctx_);
    }
    // The closing slash makes the version match whole: with version "1", "/10/data" is not taken
    // for an API path.
    std::string prefix = "/" + ctx_.settings.apiVersion + "/";
    if (request.path.compare(0, prefix.size(), prefix) != 0) {
        if (!isWebFileRequest(ctx_, request)) return errorResponse(404, "no such path");
        *routeName = "web";
        return handleWebFile(ctx_, request);
    }
    Segments segments;
    if (!splitSegments(std::string_view(request.path).substr(prefix.size()), &segments))
        return errorResponse(404, "no such path");
    *routeName = routeNameOf(segments);

    const std::string* apiKey = request.header("X-Nimbo-ApiKey");
    // The constant-time comparison keeps the response time from telling how much of the key
    // matched.
    if (apiKey == nullptr || !constantTimeEquals(*apiKey, ctx_.settings.apiKey))
        return errorResponse(401, "unknown API key");
    if (needsSignature(request)) {
        std::string why = checkSignature(request, ctx_.settings.apiSecret, ctx_.now());
        if (!why.empty()) return errorResponse(401, why);
    }

    // The first segment exists because splitSegments refuses an empty path.
    std::string_view area = segments[0];
    if (area == "account") return handleAccount(ctx_, request, segments);
    if (area == "data") return handleData(ctx_, request, segments);
    if (area == "run") return handleScript(ctx_, request, segments);
    if (area == "device") return handleDevice(ctx_, request, segments);
    return errorResponse(404, "no such path");
}

}  // namespace qserver
