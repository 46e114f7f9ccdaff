// The users API: create, login, logout, me, retrieve, update, search, count, password change, reset
// and restore, link.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <tuple>
#include <vector>

#include "auth/credentials.h"
#include "auth/passwords.h"
#include "common/crypto.h"
#include "common/limits.h"
#include "common/log.h"
#include "game/computer_players.h"
#include "qjson/json.h"
#include "service/context.h"
#include "service/mail_outbox.h"
#include "service/quotas.h"
#include "service/users.h"

using namespace qjson;

namespace qserver {

namespace {

// A password-reset token is valid for this long.
constexpr int64_t kResetTokenSeconds = 3600;
// Random bytes in a session or reset token.
constexpr size_t kTokenBytes = 32;

Response ok() {
    return jsonResponse("{}");
}

Response unauthorized() {
    return errorResponse(401, "a valid session token is required");
}

// Gives an empty string when the store has no such document: me() and retrieve() turn that into a
// 404, and login() abandons its write. The owner flag goes on to userView() and is true where the
// account is the caller's own.
std::string userViewOf(StoreTx& tx, const std::string& userId, bool owner) {
    auto stored = tx.getDocument(kUsersCollection, userId);
    return stored ? userView(stored->json, owner) : std::string();
}

// One credential as the create and link bodies name it.
struct NewCredential {
    // readNewCredential() fills in the kind and the key. The caller adds the user id and, for
    // mail, the password's hash as the secret.
    Credential credential;
    std::string accountType;  // what the account becomes with it
    std::string email;        // as typed, for the profile
    std::string password;     // mail only
};

// A body may name several kinds at once, as in {"type": ["mail", "silent"]}. A "type" that is
// missing or not an array names none, and entries that are not strings are skipped.
bool hasType(const rapidjson::Value& credentials, std::string_view kind) {
    const auto* types = findMember(credentials, "type");
    if (types == nullptr || !types->IsArray()) return false;
    for (const auto& t : types->GetArray())
        if (t.IsString() && kind == t.GetString()) return true;
    return false;
}

// Picks the credential a create or link body binds: e-mail first, then Facebook, then the device
// identifier. An e-mail or Facebook account does not also bind the device identifier the client sends
// with it: that would let anyone who knows a device's identifier into an e-mail account.
bool readNewCredential(Context& ctx, const rapidjson::Value& credentials, NewCredential* out,
                       Response* reply) {
    if (!credentials.IsObject()) {
        *reply = errorResponse(400, "\"credentials\" must be an object");
        return false;
    }
    // The order of these branches is the precedence: ["silent", "mail"] is read as mail. A branch
    // that is entered also decides, so a bad e-mail address is refused with 400 and the device
    // identifier is not tried in its place.
    if (hasType(credentials, "mail")) {
        auto email = stringMember(credentials, "email");
        auto password = stringMember(credentials, "password");
        if (!email || !isPlausibleEmail(*email)) {
            *reply = errorResponse(400, "a valid \"email\" is required");
            return false;
        }
        if (!password || password->size() < kMinPasswordLength || password->size() > kMaxPasswordLength) {
            *reply = errorResponse(400, "the password must have 6 to 256 characters");
            return false;
        }
        // The key is the normalised address, and the lookups in login(), changePassword() and
        // resetPassword() normalise in the same way. If one of them stopped doing so, it would
        // miss accounts whose address was typed differently.
        out->credential = {"mail", normaliseEmail(*email), "", ""};
        out->accountType = "nimbo";
        out->email = *email;
        out->password = *password;
        return true;
    }
    if (hasType(credentials, "facebook")) {
        auto uid = stringMember(credentials, "fb_uid");
        auto token = stringMember(credentials, "fb_access_token");
        if (!uid || !token || uid->empty() || uid->size() > kMaxIdentifierBytes || token->empty()) {
            *reply = errorResponse(400, "\"fb_uid\" and \"fb_access_token\" are required");
            return false;
        }
        // A server without a verifier refuses just as a failed check does, so no Facebook account
        // is bound unless verify() has agreed.
        if (!ctx.facebook || !ctx.facebook->verify(*uid, *token)) {
            *reply = errorResponse(403, "Facebook credentials cannot be verified here");
            return false;
        }
        out->credential = {"facebook", *uid, "", ""};
        out->accountType = "facebook";
        return true;
    }
    if (hasType(credentials, "silent")) {
        auto udid = stringMember(credentials, "open_udid");
        if (!udid || udid->empty() || udid->size() > kMaxIdentifierBytes) {
            *reply = errorResponse(400, "\"open_udid\" is required");
            return false;
        }
        // The credential's key is the hash of the device identifier. login() has to hash the
        // identifier the same way to find it again.
        out->credential = {"silent", sha256Hex(*udid), "", ""};
        out->accountType = "guest";
        return true;
    }
    *reply = errorResponse(400, "no credential kind this service accepts");
    return false;
}

// Reads the credential, builds the user document in memory, looks at the quotas, hashes the
// password and then writes the quota counts, the credential and the document in one transaction. A
// refusal or a conflict in that write leaves it uncommitted, so there is no credential without a
// user and no user without a credential.
Response createAccount(Context& ctx, const Request& request) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    const auto* credentials = findMember(body, "credentials");
    if (credentials == nullptr) return errorResponse(400, "\"credentials\" are required");
    NewCredential nc;
    if (!readNewCredential(ctx, *credentials, &nc, &reply)) return reply;

    rapidjson::Document user(rapidjson::kObjectType);
    auto& a = user.GetAllocator();
    // Made here and not by the store, because the document and the credential that points to it
    // both carry it.
    std::string id = newObjectId();
    user.AddMember("_id", textValue(id, a), a);
    rapidjson::Value profile(rapidjson::kObjectType);
    if (const auto* given = findMember(body, "profile")) {
        std::string why = checkClientProfile(*given);
        if (!why.empty()) return errorResponse(400, why);
        for (const auto& m : given->GetObject()) {
            // Members the service owns are dropped without an error here, while update() answers
            // 403 for them. A client may thus send a whole profile when it creates an account.
            if (isServerOwnedProfileKey(m.name.GetString())) continue;
            // Name and value are deep copies made with the new document's allocator, since the
            // originals belong to the request body's own.
            profile.AddMember(rapidjson::Value(m.name, a), rapidjson::Value(m.value, a), a);
        }
    }
    if (!nc.email.empty()) profile.AddMember("email", textValue(nc.email, a), a);
    profile.AddMember("accountType", textValue(nc.accountType, a), a);
    // Mirrors accountType: true for an account made from a device identifier, false for e-mail and
    // Facebook. link() changes the two together, and other code that changes one has to change the
    // other.
    profile.AddMember("guest", nc.accountType == "guest", a);
    profile.AddMember("coins", ctx.settings.initialCoins, a);
    profile.AddMember("xp", 0, a);
    profile.AddMember("wins", 0, a);
    // AddMember moves its value, so profile is null from here on; a later change would have to go
    // through user.
    user.AddMember("profile", profile, a);

    // Accounts are cheap to make and each starts with coins: one address, one device make few a day.
    const Quota perAddress{"accounts-address", ctx.settings.accountsPerAddressPerDay, 86400};
    const Quota perDevice{"accounts-device", ctx.settings.accountsPerDevicePerDay, 86400};
    // Read whichever kind of credential was chosen, so an e-mail account created with an
    // "open_udid" in its body counts against that device too. Without one the device key below
    // stays empty, and both loops skip it, leaving the address quota alone to decide.
    const std::string device = stringMember(*credentials, "open_udid").value_or("");
    const std::pair<const Quota*, std::string> quotas[] = {
        {&perAddress, "address:" + request.remoteAddress},
        {&perDevice, device.empty() ? "" : sha256Hex(device)}};
    // Tells the two quotas apart by their address in memory, so it has to be given the pointers
    // held in the array above and not pointers to copies.
    auto refusal = [&](const Quota* quota) {
        return quota == &perAddress ? "too many accounts created from this address today"
                                    : "too many accounts created on this device today";
    };
    const int64_t now = ctx.now();
    std::string exhausted;
    int64_t retryAfter = 0;
    // A look before the password is hashed, so that refused attempts cost no hashing.
    if (!ctx.store.read([&](StoreTx& tx) {
            // Stops at the first quota that is used up, so that the message and retryAfter
            // describe the same one. This look does not decide for good: other requests may use up
            // the quota before the write, which therefore tests it again as it counts.
            for (const auto& [quota, key] : quotas)
                if (exhausted.empty() && !key.empty() && quotaUsedUp(tx, *quota, key, now, &retryAfter))
                    exhausted = refusal(quota);
        }))
        return storeFailure();
    if (!exhausted.empty()) return quotaExceeded(exhausted, retryAfter);
    // Empty for a Facebook or device credential, whose secret then stays empty. A mail credential
    // has passed the length check and so has a password here.
    if (!nc.password.empty()) {
        auto hash = hashPassword(nc.password, ctx.passwordCost());
        if (!hash) return errorResponse(500, "cannot hash the password");
        nc.credential.secret = *hash;
    }
    nc.credential.userId = id;
    std::string json = toJson(user);
    bool conflict = false;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        exhausted.clear();
        for (const auto& [quota, key] : quotas) {
            if (key.empty()) continue;
            // Address first, then device. Either refusal returns false, which leaves the write
            // uncommitted: if the address still had room but the device had none, the address is
            // not charged for an account that was not made.
            QuotaOutcome q = takeQuota(tx, *quota, key, now, &retryAfter);
            if (q == QuotaOutcome::Failed) return false;
            if (q == QuotaOutcome::Exhausted) {
                exhausted = refusal(quota);
                return false;
            }
        }
        // No lookup comes before this. The insert's Conflict is itself the test for a credential
        // already in use, made in the same write that creates the account, so two requests for one
        // e-mail address cannot both succeed.
        StoreCode code = tx.insertCredential(nc.credential);
        if (code == StoreCode::Conflict) conflict = true;
        if (code != StoreCode::Ok) return false;
        return tx.insertDocument(kUsersCollection, {id, json, id}, {}) == StoreCode::Ok;
    });
    // A refusal by quota or by conflict also leaves the outcome uncommitted, so both are tested
    // before the general failure. A write that failed in the store is not reported as a used-up
    // quota, even if a message had been set.
    if (!exhausted.empty() && outcome != WriteOutcome::Failed) return quotaExceeded(exhausted, retryAfter);
    if (conflict) return errorResponse(409, "an account with that credential exists");
    if (outcome != WriteOutcome::Committed) return storeFailure();
    QLOG_INFO("account created: %s (%s)", id.c_str(), nc.accountType.c_str());
    return jsonResponse(userView(json, true));
}

Response tooManyAttempts(int64_t seconds) {
    Response r = errorResponse(429, "too many failed attempts; try again later");
    r.headers.emplace_back("Retry-After", std::to_string(seconds));
    return r;
}

// Finds the user an e-mail and password name; the password is checked outside any transaction.
std::optional<std::string> userByEmailPassword(Context& ctx, const std::string& email,
                                               const std::string& password, bool* storeFailed) {
    std::optional<Credential> cred;
    // The caller has to look at storeFailed before it takes an empty result for wrong credentials.
    // The account text calls this kind "email", but credentials are stored under "mail".
    if (!ctx.store.read([&](StoreTx& tx) { cred = tx.findCredential("mail", normaliseEmail(email)); })) {
        *storeFailed = true;
        return std::nullopt;
    }
    if (!cred) {
        // An unknown address goes through a check at the same cost setting as real hashes instead
        // of returning at once, so that a quick answer does not give away that the address has no
        // account.
        verifyAgainstNothing(password, ctx.passwordCost());
        return std::nullopt;
    }
    if (!verifyPassword(cred->secret, password)) return std::nullopt;
    return cred->userId;
}

// The header wins over an "Authorization" member in the body. A null body, as changePassword()
// passes, leaves the header as the one source. With neither present the text is empty, and the
// callers leave it to parseCredentialText() to judge.
std::string authorizationText(const Request& request, const rapidjson::Document* body) {
    if (const std::string* h = request.header("Authorization")) return *h;
    if (body != nullptr)
        if (auto b = stringMember(*body, "Authorization")) return *b;
    return "";
}

// Resolves a credential to a user id and then opens a new session for that user. The branches for
// the kinds do no more than find the id or note a store failure; counting failed attempts, storing
// the session and building the answer are shared below them. A new kind therefore needs a branch
// that leaves userId empty when it does not match.
Response login(Context& ctx, const Request& request) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    auto cred = parseCredentialText(authorizationText(request, &body));
    if (!cred) return errorResponse(400, "malformed credential text");

    int64_t now = ctx.now();
    // The kind in front keeps equal texts of different kinds apart. Identifiers and tokens are
    // hashed, so the throttle does not hold them in clear; an e-mail address is normalised
    // instead, so that changing its spelling does not start a new count.
    std::string accountKey =
        cred->kind + ":" +
        (cred->kind == "email" ? normaliseEmail(cred->fields[0]) : sha256Hex(cred->fields[0]));
    std::string addressKey = "address:" + request.remoteAddress;
    // The longer wait counts: with 30 seconds left for the account and 120 for the address, the
    // answer is 120. Asking here, before the credential is looked up, means that a throttled
    // attempt costs neither a store read nor a password hash.
    int64_t wait = std::max(ctx.accountThrottle.retryAfter(accountKey, now),
                            ctx.addressThrottle.retryAfter(addressKey, now));
    if (wait > 0) return tooManyAttempts(wait);

    std::optional<std::string> userId;
    std::string oldSessionHash;
    bool storeFailed = false;
    if (cred->kind == "silent") {
        std::string key = sha256Hex(cred->fields[0]);
        storeFailed = !ctx.store.read([&](StoreTx& tx) {
            if (auto c = tx.findCredential("silent", key)) userId = c->userId;
        });
    } else if (cred->kind == "email") {
        userId = userByEmailPassword(ctx, cred->fields[0], cred->fields[1], &storeFailed);
    } else if (cred->kind == "facebook") {
        // Without a verifier the answer is 403 and no failed attempt is recorded. A token that the
        // verifier rejects leaves userId empty instead and so counts as a failure below.
        if (!ctx.facebook) return errorResponse(403, "Facebook credentials cannot be verified here");
        if (ctx.facebook->verify(cred->fields[0], cred->fields[1])) {
            storeFailed = !ctx.store.read([&](StoreTx& tx) {
                if (auto c = tx.findCredential("facebook", cred->fields[0])) userId = c->userId;
            });
        }
    } else if (cred->kind == "session_token") {
        // Kept beyond this lookup, because the write below uses the hash to delete the session
        // that is being replaced.
        oldSessionHash = sha256Hex(cred->fields[0]);
        storeFailed = !ctx.store.read([&](StoreTx& tx) { userId = tx.sessionUser(oldSessionHash, now); });
    } else {
        return errorResponse(400, "credential kind not supported");
    }
    // Has to come before the test for a missing user. Otherwise a store outage would be recorded
    // as failed attempts and could lock people out who gave the right password.
    if (storeFailed) return storeFailure();
    if (!userId) {
        ctx.accountThrottle.recordFailure(accountKey, now);
        ctx.addressThrottle.recordFailure(addressKey, now);
        return errorResponse(401, "wrong credentials");
    }
    // Success is recorded for the account alone. The address keeps its failures, so logging in to
    // one's own account does not wipe out the record of guesses made at others from the same
    // address.
    ctx.accountThrottle.recordSuccess(accountKey);

    // The token itself goes to the client, while the store is given its hash, which is also what
    // later lookups use. Thirty-two random bytes make 64 hex digits.
    std::string token = randomHex(kTokenBytes);
    std::string view;
    // In seconds, like the clock: 30 session days would give now + 30 * 86400 = now + 2592000.
    int64_t expires = now + ctx.settings.sessionDays * 86400;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        // A session token used to log in is replaced by the new one.
        if (!oldSessionHash.empty()) tx.deleteSession(oldSessionHash);
        if (tx.insertSession(sha256Hex(token), *userId, expires) != StoreCode::Ok) return false;
        // An empty view means that the credential points to a user whose document is gone.
        // Returning false then keeps the new session from being stored.
        view = userViewOf(tx, *userId, true);
        return !view.empty();
    });
    if (outcome != WriteOutcome::Committed) return storeFailure();
    // Done after the commit, because a failed write leaves the old session in force.
    if (!oldSessionHash.empty()) ctx.sessions.forget(oldSessionHash);

    rapidjson::Document answer;
    qjson::parse(view, &answer);
    auto& a = answer.GetAllocator();
    rapidjson::Value out(rapidjson::kObjectType);
    out.AddMember("session_token", textValue(token, a), a);
    // AddMember moves names and values out of answer without copying them. That works because out
    // was built with answer's allocator, and it means that answer has to live until out has been
    // turned into text.
    for (auto& m : answer.GetObject()) out.AddMember(m.name, m.value, a);
    return jsonResponse(toJson(out));
}

Response logout(Context& ctx, const Request& request) {
    const std::string* token = request.header("X-Nimbo-SessionToken");
    bool storeFailed = false;
    // This check has to stay ahead of the hashing: the header lookup gives a null pointer when the
    // header is absent, and the dereference below relies on such a request having been turned away
    // here.
    if (!sessionUser(ctx, request, &storeFailed)) return storeFailed ? storeFailure() : unauthorized();
    std::string hash = sha256Hex(*token);
    ctx.sessions.forget(hash);
    if (ctx.store.write([&](StoreTx& tx) { return tx.deleteSession(hash) == StoreCode::Ok; }) !=
        WriteOutcome::Committed)
        return storeFailure();
    return ok();
}

Response me(Context& ctx, const std::string& userId) {
    std::string view;
    if (!ctx.store.read([&](StoreTx& tx) { view = userViewOf(tx, userId, true); })) return storeFailure();
    if (view.empty()) return errorResponse(404, "no such user");
    return jsonResponse(view);
}

Response retrieve(Context& ctx, const Request& request, const std::string& userId) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    auto id = stringMember(body, "_id");
    if (!id) return errorResponse(400, "\"_id\" is required");
    std::string view;
    // A logged-in user may ask for another user's id. The owner's view is given when the id is the
    // caller's own, and the reduced one otherwise.
    if (!ctx.store.read([&](StoreTx& tx) { view = userViewOf(tx, *id, *id == userId); }))
        return storeFailure();
    if (view.empty()) return errorResponse(404, "no such user");
    return jsonResponse(view);
}

Response update(Context& ctx, const Request& request, const std::string& userId) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    const rapidjson::Value* profile = nullptr;
    // Goes through the whole body instead of picking out the two known members, so that an
    // unexpected one is refused and not silently ignored. The user's own "_id" may come along;
    // another user's is answered with 403.
    for (const auto& m : body.GetObject()) {
        std::string_view name(m.name.GetString(), m.name.GetStringLength());
        if (name == "profile")
            profile = &m.value;
        else if (name == "_id") {
            if (!m.value.IsString() || userId != m.value.GetString())
                return errorResponse(403, "a user may update only their own profile");
        } else {
            return errorResponse(400, "an update carries {\"profile\": {…}} only");
        }
    }
    if (profile == nullptr) return errorResponse(400, "\"profile\" is required");
    std::string why = checkClientProfile(*profile);
    if (!why.empty()) return errorResponse(400, why);
    // Checked before the write, which is what allows the merge below to set the given members
    // without testing them again.
    for (const auto& m : profile->GetObject())
        if (isServerOwnedProfileKey(m.name.GetString()))
            return errorResponse(403,
                                 std::string("\"") + m.name.GetString() + "\" is settled by the service");

    // PUT replaces the client's part of the profile and POST merges into it. Take two members the
    // client may set, stored as {"a": 1, "b": 2}, and a body with {"b": 3}: POST leaves a = 1 and
    // b = 3, PUT leaves b = 3 alone. The service's own members survive both.
    bool replace = request.method == "PUT";
    std::string view;
    bool missing = false;
    bool tooLarge = false;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        auto user = loadUser(tx, userId);
        if (!user) {
            missing = true;
            return false;
        }
        auto& a = user->GetAllocator();
        // A reference into the loaded document, which therefore has to have a "profile": rapidjson
        // asserts when operator[] does not find the name. The new profile is built beside it with
        // the same allocator and takes its place once it has passed the size check.
        rapidjson::Value& current = (*user)["profile"];
        rapidjson::Value next(rapidjson::kObjectType);
        if (replace) {
            for (auto& m : current.GetObject())
                if (isServerOwnedProfileKey(m.name.GetString()))
                    next.AddMember(rapidjson::Value(m.name, a), rapidjson::Value(m.value, a), a);
        } else {
            next.CopyFrom(current, a);
        }
        for (const auto& m : profile->GetObject())
            setMember(next, m.name.GetString(), rapidjson::Value(m.value, a), a);
        // Measured on the merged result and not on the request, so that a series of small updates
        // cannot grow the profile past the limit.
        if (toJson(next).size() > kMaxProfileBytes) {
            tooLarge = true;
            return false;
        }
        // Assignment moves next into the document and leaves it null, so the size had to be taken
        // before this.
        current = next;
        if (saveUser(tx, userId, *user) != StoreCode::Ok) return false;
        view = userView(toJson(*user), true);
        return true;
    });
    // Both flags explain why the write returned false, so they are tested before the outcome,
    // which would otherwise turn them into a store failure.
    if (missing) return errorResponse(404, "no such user");
    if (tooLarge) return errorResponse(413, "the profile is too large");
    if (outcome != WriteOutcome::Committed) return storeFailure();
    return jsonResponse(view);
}

bool refuseHiddenPaths(const FindRequest& find, Response* reply) {
    // forEachPath() returns false once its visitor does, so a false result means that a hidden
    // path was met. The sort keys are tested as well, because the order of the results would tell
    // something about a hidden member even though its value is not shown.
    bool hidden = !forEachPath(find.query, [](const Path& p) { return !isHiddenUserPath(p); });
    for (const auto& key : find.sort) hidden = hidden || isHiddenUserPath(key.path);
    if (hidden) *reply = errorResponse(400, "that member cannot be searched");
    return hidden;
}

// Serves both search and count, so that the two apply the same refusals and the same filter and
// differ only in the store call and the form of the answer.
Response search(Context& ctx, const Request& request, bool count) {
    FindRequest find;
    Response reply;
    if (!parseFindRequestOrReply(request, &find, &reply)) return reply;
    if (refuseHiddenPaths(find, &reply)) return reply;
    // The server's computer players are nobody one searches for, befriends or ranks against.
    QueryNode people;
    // A new QueryNode is an And. The client's tree becomes one branch of it and the exclusion
    // another, so an $or in the client's query cannot bring the computer players back in. The move
    // empties find.query, which is why the check for hidden paths has to come first.
    people.children.push_back(std::move(find.query));
    QueryNode notComputer;
    notComputer.kind = QueryNode::Kind::Leaf;
    notComputer.condition.path.segments = {"profile", "accountType"};
    notComputer.condition.op = QueryOp::Ne;
    notComputer.condition.value = Scalar::ofText(game::kComputerAccountType);
    people.children.push_back(std::move(notComputer));
    FindSpec spec;
    // The spec holds a pointer, so people has to stay alive and unchanged until the read is over.
    spec.query = &people;
    spec.sort = find.sort;
    spec.limit = find.limit;
    spec.skip = find.skip;
    std::optional<std::vector<std::string>> docs;
    std::optional<int64_t> n;
    bool ran = ctx.store.read([&](StoreTx& tx) {
        if (count)
            n = tx.countDocuments(kUsersCollection, spec);
        else
            docs = tx.findDocuments(kUsersCollection, spec);
    });
    // The read can fail as a whole, or the one call inside it can come back without a value; both
    // are store failures. A search that matches nothing still has a list, an empty one, and is
    // answered normally.
    if (!ran || (count ? !n : !docs)) return storeFailure();
    if (count) return jsonResponse("{\"count\":" + std::to_string(*n) + "}");
    // The results get the view for others, even where the caller's own account is among them.
    for (auto& d : *docs) d = userView(d, false);
    return jsonResponse(joinJsonArray(*docs));
}

Response changePassword(Context& ctx, const Request& request) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    // The current address and password stand in for a session here. They are taken from the header
    // alone, since the body carries the new password.
    auto cred = parseCredentialText(authorizationText(request, nullptr));
    if (!cred || cred->kind != "email") return errorResponse(400, "an e-mail credential is required");
    auto next = stringMember(body, "password");
    if (!next || next->size() < kMinPasswordLength || next->size() > kMaxPasswordLength)
        return errorResponse(400, "the password must have 6 to 256 characters");

    int64_t now = ctx.now();
    // Spelled as login() builds it for an e-mail credential, so that failures on both paths add up
    // under one key. With a different key here, guessing could go on through this path after login
    // had been throttled.
    std::string accountKey = "email:" + normaliseEmail(cred->fields[0]);
    std::string addressKey = "address:" + request.remoteAddress;
    int64_t wait = std::max(ctx.accountThrottle.retryAfter(accountKey, now),
                            ctx.addressThrottle.retryAfter(addressKey, now));
    if (wait > 0) return tooManyAttempts(wait);
    bool storeFailed = false;
    auto userId = userByEmailPassword(ctx, cred->fields[0], cred->fields[1], &storeFailed);
    if (storeFailed) return storeFailure();
    if (!userId) {
        ctx.accountThrottle.recordFailure(accountKey, now);
        ctx.addressThrottle.recordFailure(addressKey, now);
        return errorResponse(401, "wrong credentials");
    }
    // Hashing is slow by design, so it runs after the current password has been verified and
    // before the write opens, where it would hold up a transaction.
    auto hash = hashPassword(*next, ctx.passwordCost());
    if (!hash) return errorResponse(500, "cannot hash the password");
    std::string key = normaliseEmail(cred->fields[0]);
    if (ctx.store.write([&](StoreTx& tx) {
            return tx.updateCredentialSecret("mail", key, *hash) == StoreCode::Ok;
        }) != WriteOutcome::Committed)
        return storeFailure();
    return ok();
}

// Takes one of each quota in turn inside a write; the message of the first one used up, if any.
std::optional<std::string> takeQuotas(StoreTx& tx,
                                      const std::vector<std::tuple<Quota, std::string, const char*>>& quotas,
                                      int64_t now, int64_t* retryAfter, bool* failed) {
    // Anything but Taken ends the loop. A message comes back after Failed too, so the caller has
    // to test that flag before it reads the result as a used-up quota. Quotas taken earlier in the
    // loop stay counted if the caller commits.
    for (const auto& [quota, key, message] : quotas) {
        QuotaOutcome q = takeQuota(tx, quota, key, now, retryAfter);
        if (q == QuotaOutcome::Failed) *failed = true;
        if (q != QuotaOutcome::Taken) return std::string(message);
    }
    return std::nullopt;
}

Response resetPassword(Context& ctx, const Request& request) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    auto email = stringMember(body, "email");
    if (!email || !isPlausibleEmail(*email)) return errorResponse(400, "a valid \"email\" is required");
    // Made before it is known whether the address has an account, and dropped unused if it has
    // none.
    std::string token = randomHex(kTokenBytes);
    std::string key = normaliseEmail(*email);
    bool known = false;
    const int64_t now = ctx.now();
    int64_t expires = now + kResetTokenSeconds;
    int64_t retryAfter = 0;
    std::optional<std::string> exhausted;
    // Counted whether or not the address has an account, so that the limit reveals nothing either.
    const std::vector<std::tuple<Quota, std::string, const char*>> quotas = {
        {{"resets-address", ctx.settings.resetsPerAddressPerHour, 3600},
         "address:" + request.remoteAddress,
         "too many password resets asked from this address; try again later"},
        {{"resets-email", ctx.settings.resetsPerEmailPerHour, 3600},
         key,
         "too many password resets asked for this e-mail address; try again later"}};
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        // Results that outlive the write are set afresh at its start, so that they describe the
        // run that ended, should the store run the body more than once.
        known = false;
        bool failed = false;
        exhausted = takeQuotas(tx, quotas, now, &retryAfter, &failed);
        if (failed) return false;
        // Returns true so that the counts are committed. If the address quota had room and the
        // e-mail quota had none, the address is still charged for the attempt. False is kept for
        // store errors.
        if (exhausted) return true;
        auto cred = tx.findCredential("mail", key);
        if (!cred) return true;
        known = true;
        // The store is given the hash and the mail carries the token, so reading the store does
        // not yield a usable one. It runs out 3600 seconds after the request.
        return tx.insertResetToken(sha256Hex(token), cred->userId, expires) == StoreCode::Ok;
    });
    if (outcome != WriteOutcome::Committed) return storeFailure();
    if (exhausted) return quotaExceeded(*exhausted, retryAfter);
    // The same answer whether or not the address has an account, so the request reveals nothing.
    if (!known) return ok();
    std::string error;
    // Written after the commit, so that a token which reaches the user is one the store already
    // knows.
    if (!writeResetMail(ctx.settings.mailOutbox, *email, token, &error)) {
        QLOG_ERROR("%s", error.c_str());
        return errorResponse(500, "cannot send the reset mail");
    }
    return ok();
}

// Works in two writes with the slow hashing between them: the first counts the attempt and takes
// the token, the second stores the new secret and ends the user's sessions. Nothing after the
// first write puts the token back.
Response restorePassword(Context& ctx, const Request& request, std::string_view token) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    auto next = stringMember(body, "password");
    // Checked before the token is taken, so that a password of the wrong length costs neither the
    // quota nor the token.
    if (!next || next->size() < kMinPasswordLength || next->size() > kMaxPasswordLength)
        return errorResponse(400, "the password must have 6 to 256 characters");
    std::string tokenHash = sha256Hex(token);
    const int64_t now = ctx.now();
    int64_t retryAfter = 0;
    std::optional<std::string> exhausted;
    std::string resetUser;
    const std::vector<std::tuple<Quota, std::string, const char*>> quotas = {
        {{"restores-address", ctx.settings.restoresPerAddressPerHour, 3600},
         "address:" + request.remoteAddress,
         "too many password restores tried from this address; try again later"}};
    // The token first, and counted: the password is hashed only for a valid one.
    WriteOutcome taken = ctx.store.write([&](StoreTx& tx) {
        resetUser.clear();
        bool failed = false;
        exhausted = takeQuotas(tx, quotas, now, &retryAfter, &failed);
        if (failed) return false;
        if (exhausted) return true;
        // Taking the token also cleans up the expired ones.
        if (auto userId = tx.takeResetToken(tokenHash, now)) resetUser = *userId;
        // An unknown or expired token commits as well, so that the attempt stays counted. The
        // empty resetUser tells it apart after the write.
        return true;
    });
    if (taken != WriteOutcome::Committed) return storeFailure();
    if (exhausted) return quotaExceeded(*exhausted, retryAfter);
    if (resetUser.empty()) return errorResponse(400, "the reset token is not valid");
    auto hash = hashPassword(*next, ctx.passwordCost());
    if (!hash) return errorResponse(500, "cannot hash the password");
    bool valid = false;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        valid = false;
        // A user may have Facebook or device credentials besides the mail one, and these have no
        // password to replace. If there is no mail credential at all, valid stays false and the
        // answer is the same 400 as for a bad token.
        for (const auto& c : tx.credentialsOf(resetUser)) {
            if (c.kind != "mail") continue;
            if (tx.updateCredentialSecret("mail", c.key, *hash) != StoreCode::Ok) return false;
            valid = true;
        }
        // Whoever held a session before the reset is logged out.
        return tx.deleteSessionsOf(resetUser) == StoreCode::Ok;
    });
    // Runs before the outcome is looked at. Dropping cached sessions for nothing costs a fresh
    // lookup, while keeping them after a commit would let an old session go on working here.
    ctx.sessions.forgetUser(resetUser);
    if (outcome != WriteOutcome::Committed) return storeFailure();
    if (!valid) return errorResponse(400, "the reset token is not valid");
    return ok();
}

Response link(Context& ctx, const Request& request, const std::string& userId) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    NewCredential nc;
    // The body is itself the credentials object here, where createAccount() expects it under
    // "credentials".
    if (!readNewCredential(ctx, body, &nc, &reply)) return reply;
    if (!nc.password.empty()) {
        auto hash = hashPassword(nc.password, ctx.passwordCost());
        if (!hash) return errorResponse(500, "cannot hash the password");
        nc.credential.secret = *hash;
    }
    nc.credential.userId = userId;
    bool conflict = false;
    std::string view;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        // As in createAccount(), the insert doubles as the test for a credential already in use.
        // If the user then cannot be loaded or saved, returning false keeps the credential from
        // being bound without the matching change to the profile.
        StoreCode code = tx.insertCredential(nc.credential);
        if (code == StoreCode::Conflict) conflict = true;
        if (code != StoreCode::Ok) return false;
        auto user = loadUser(tx, userId);
        if (!user) return false;
        auto& a = user->GetAllocator();
        rapidjson::Value& profile = (*user)["profile"];
        // Linking a real credential turns a guest into a full account.
        if (nc.accountType != "guest") {
            // Skipped when the new credential is a device identifier, so a full account that links
            // a device does not fall back to being a guest.
            setMember(profile, "accountType", textValue(nc.accountType, a), a);
            setMember(profile, "guest", rapidjson::Value(false), a);
        }
        if (!nc.email.empty()) setMember(profile, "email", textValue(nc.email, a), a);
        if (saveUser(tx, userId, *user) != StoreCode::Ok) return false;
        view = userView(toJson(*user), true);
        return true;
    });
    // Tested before the outcome, since a conflict also leaves the write uncommitted. The message
    // does not say whose account holds the credential, which may be the caller's own.
    if (conflict) return errorResponse(409, "that credential belongs to an account");
    if (outcome != WriteOutcome::Committed) return storeFailure();
    return jsonResponse(view);
}

}  // namespace

// Routes by path first and by method second, so a known path with the wrong method gets 405. The
// paths used by someone who has no session yet are handled first; the rest share one session
// check, which hands the user's id to the handlers that need it.
Response handleAccount(Context& ctx, const Request& request, const Segments& s) {
    const std::string& m = request.method;
    // Matches the whole path after its first segment, which is not looked at here: {"password",
    // "reset"} matches exactly three segments, the last two being these.
    auto is = [&](std::initializer_list<std::string_view> path) {
        if (s.size() != path.size() + 1) return false;
        size_t i = 1;
        for (auto p : path)
            if (s[i++] != p) return false;
        return true;
    };
    // Without a session.
    if (is({"create"})) return m == "POST" ? createAccount(ctx, request) : errorResponse(405, "use POST");
    if (is({"login"})) return m == "POST" ? login(ctx, request) : errorResponse(405, "use POST");
    if (is({"password", "change"}))
        return m == "POST" ? changePassword(ctx, request) : errorResponse(405, "use POST");
    if (is({"password", "reset"}))
        return m == "POST" ? resetPassword(ctx, request) : errorResponse(405, "use POST");
    // Written out because the last segment is the reset token and so has no fixed text to compare
    // with.
    if (s.size() == 4 && s[1] == "password" && s[2] == "restore")
        return m == "POST" ? restorePassword(ctx, request, s[3]) : errorResponse(405, "use POST");
    // Placed ahead of the shared check because logout() does its own: it needs the token as well
    // as the user behind it.
    if (is({"logout"})) return m == "POST" ? logout(ctx, request) : errorResponse(405, "use POST");

    // Settled before the session is looked up, so an unknown path is answered with 404 whether or
    // not the caller is logged in. A new path that needs a session has to be added here and also
    // get its own line below, because whatever is left at the end is treated as link.
    bool known =
        is({"me"}) || is({"retrieve"}) || is({"update"}) || is({"search"}) || is({"count"}) || is({"link"});
    if (!known) return errorResponse(404, "no such path");
    bool storeFailed = false;
    auto userId = sessionUser(ctx, request, &storeFailed);
    // Comes before the 401, so that a store outage does not tell clients that their session has
    // ended.
    if (storeFailed) return storeFailure();
    if (!userId) return unauthorized();
    if (is({"me"})) return m == "GET" ? me(ctx, *userId) : errorResponse(405, "use GET");
    if (is({"retrieve"}))
        return m == "POST" ? retrieve(ctx, request, *userId) : errorResponse(405, "use POST");
    if (is({"update"}))
        return m == "POST" || m == "PUT" ? update(ctx, request, *userId)
                                         : errorResponse(405, "use POST or PUT");
    if (is({"search"})) return m == "GET" ? search(ctx, request, false) : errorResponse(405, "use GET");
    if (is({"count"})) return m == "GET" ? search(ctx, request, true) : errorResponse(405, "use GET");
    return m == "POST" ? link(ctx, request, *userId) : errorResponse(405, "use POST");
}

}  // namespace qserver
