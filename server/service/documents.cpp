// The data API over the five collections, with each collection's rules: who may create, read, change
// and delete which documents.
#include <chrono>
#include <ctime>

#include "common/crypto.h"
#include "common/limits.h"
#include "game/economy.h"
#include "game/hooks.h"
#include "game/match_creation.h"
#include "game/schedule.h"
#include "game/turns.h"
#include "qjson/json.h"
#include "service/context.h"
#include "service/quotas.h"

using namespace qjson;

namespace qserver {

namespace {

enum class Kind { Matches, RandomRequests, Turns, Chats, Avatars };

struct Collection {
    std::string_view name;
    Kind kind;
    size_t maxBytes;  // largest document, as its JSON text
    bool publicRead;  // every logged-in player may read and search it
    // Read by the players of the match its "game" names rather than by readers of its own: a turn or a
    // chat message then costs no reader rows, and the match's players are its readers for good.
    bool readByMatch = false;
};

// Turn and chat documents carry a state text and a few rolls; avatars a Base64 picture.
constexpr Collection kCollections[] = {
    {"Partidas", Kind::Matches, 32 * 1024, false},
    {"PartidasAleatorias", Kind::RandomRequests, 16 * 1024, false},
    {"Turnos", Kind::Turns, 64 * 1024, false, true},
    {"Chats", Kind::Chats, 4 * 1024, false, true},
    {"Avatars", Kind::Avatars, 3 * 1024 * 1024, true},
};

constexpr std::string_view kColors[] = {"red", "green", "yellow", "blue"};
// The match state of a finished match.
constexpr int64_t kStateFinished = 32;

const Collection* findCollection(std::string_view name) {
    for (const auto& c : kCollections)
        if (c.name == name) return &c;
    return nullptr;
}

bool isColor(std::string_view s) {
    for (auto c : kColors)
        if (c == s) return true;
    return false;
}

// The user id under a color entry of a match document, or "".
std::string entryUid(const rapidjson::Value& match, std::string_view color) {
    const auto* entry = findMember(match, color);
    if (entry == nullptr || !entry->IsObject()) return "";
    return stringMember(*entry, "uid").value_or("");
}

std::string isoNow() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

// A document with a fresh "_id" first and the body's other members after it, in their order.
rapidjson::Document withNewId(const rapidjson::Value& body, const std::string& id) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    doc.AddMember("_id", textValue(id, a), a);
    for (const auto& m : body.GetObject()) {
        if (m.name == "_id") continue;
        doc.AddMember(rapidjson::Value(m.name, a), rapidjson::Value(m.value, a), a);
    }
    return doc;
}

struct CreatePlan {
    std::vector<std::string> readers;
    std::string refusal;  // non-empty: 403 with this text
    int refusalStatus = 403;
    int64_t retryAfter = 0;  // a 429's
};

// Takes one of a quota inside the write, or refuses with a 429 saying what was refused; false when the
// write must stop.
bool withinQuota(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now, const char* what,
                 CreatePlan* plan) {
    switch (takeQuota(tx, quota, key, now, &plan->retryAfter)) {
        case QuotaOutcome::Taken:
            return true;
        case QuotaOutcome::Exhausted:
            plan->refusal = what;
            plan->refusalStatus = 429;
            return false;
        case QuotaOutcome::Failed:
            return false;
    }
    return false;
}

// The quotas of a new match: how many its creator makes, and how many unplayed ones wait for each other
// player (a player nobody may flood with matches they never asked for).
bool matchWithinQuotas(Context& ctx, StoreTx& tx, const game::MatchPlan& match, const std::string& userId,
                       CreatePlan* plan) {
    if (!withinQuota(tx, {"matches", ctx.settings.matchesPerPlayerPerHour, 3600}, userId, ctx.now(),
                     "too many matches created in the last hour", plan))
        return false;
    for (const auto& uid : match.players) {
        if (uid == userId) continue;
        auto waiting = game::unplayedInvitations(tx, uid);
        if (!waiting) return false;
        if (*waiting >= ctx.settings.invitationsPerPlayer) {
            plan->refusal = "a player of this match has too many matches waiting for them already";
            plan->refusalStatus = 429;
            plan->retryAfter = 3600;
            return false;
        }
    }
    return true;
}

// A player's random-match requests still waiting to be paired: as many as the quota allows.
bool randomRequestWithinQuota(Context& ctx, StoreTx& tx, const std::string& userId, CreatePlan* plan) {
    FindSpec spec;
    spec.reader = userId;
    auto pending = tx.countDocuments("PartidasAleatorias", spec);
    if (!pending) return false;
    if (*pending < ctx.settings.randomRequestsPerPlayer) return true;
    plan->refusal = "you are waiting for a random match already";
    plan->refusalStatus = 429;
    plan->retryAfter = std::max<int64_t>(1, ctx.settings.computerWaitSeconds);
    return false;
}

// A turn or chat names its match in "game" and its sender's color in "player", which must be the
// sender's own color in that match; it is read by the match's players (see readByMatch).
void planMatchMessage(StoreTx& tx, const rapidjson::Document& doc, const std::string& userId,
                      CreatePlan* plan) {
    auto game = stringMember(doc, "game");
    auto player = stringMember(doc, "player");
    if (!game || !player || !isColor(*player)) {
        plan->refusal = "\"game\" and \"player\" (a color) are required";
        plan->refusalStatus = 400;
        return;
    }
    auto match = tx.getDocument("Partidas", *game);
    if (!match || !tx.isReader("Partidas", *game, userId)) {
        plan->refusal = "no such match of yours";
        plan->refusalStatus = 404;
        return;
    }
    rapidjson::Document m;
    if (!qjson::parse(match->json, &m) || entryUid(m, *player) != userId) {
        plan->refusal = "a player writes only as their own color";
        return;
    }
}

// How far ahead of the server's clock an avatar's "timestamp" may be: screens download a photo whose
// timestamp is newer than the one they stored, so a far-future one would be fetched on every visit.
constexpr int64_t kAvatarClockSlack = 300;

// The avatar's "timestamp" no later than the server's clock allows.
void clampAvatarTimestamp(const Context& ctx, rapidjson::Value& doc, rapidjson::Document::AllocatorType& a) {
    const rapidjson::Value* t = findMember(doc, "timestamp");
    if (t == nullptr || !t->IsNumber()) return;
    const int64_t now = ctx.now();
    if (t->IsInt64() ? t->GetInt64() <= now + kAvatarClockSlack
                     : t->GetDouble() <= double(now + kAvatarClockSlack))
        return;
    setMember(doc, "timestamp", rapidjson::Value(now), a);
}

// A player keeps one avatar: a new one replaces the older ones, deleted in one statement.
bool dropOlderAvatars(StoreTx& tx, const std::string& userId, const std::string& newId) {
    QueryNode mine;
    mine.children.resize(2);
    for (auto& c : mine.children) c.kind = QueryNode::Kind::Leaf;
    mine.children[0].condition.path.segments = {"uid"};
    mine.children[0].condition.op = QueryOp::Eq;
    mine.children[0].condition.value = Scalar::ofText(userId);
    mine.children[1].condition.path.segments = {"_id"};
    mine.children[1].condition.op = QueryOp::Ne;
    mine.children[1].condition.value = Scalar::ofText(newId);
    FindSpec spec;
    spec.query = &mine;
    return tx.deleteDocuments("Avatars", spec).has_value();
}

constexpr const char* kMatchMember = "game";
constexpr const char* kMatchCollection = "Partidas";

Response create(Context& ctx, const Collection& coll, const Request& request, const std::string& userId) {
    if (request.body.size() > coll.maxBytes) return errorResponse(413, "the document is too large");
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    std::string id = newObjectId();
    rapidjson::Document doc = withNewId(body, id);
    auto& a = doc.GetAllocator();

    CreatePlan plan;
    switch (coll.kind) {
        case Kind::Matches:
            break;
        case Kind::RandomRequests: {
            const auto* sender = findMember(doc, "sender");
            if (sender == nullptr || stringMember(*sender, "uid").value_or("") != userId)
                plan.refusal = "a request is sent by its \"sender\" only";
            plan.readers = {userId};
            break;
        }
        case Kind::Chats: {
            auto text = stringMember(doc, "text");
            if (!text || text->size() > kMaxChatText) {
                plan.refusal = "\"text\" must be a text of at most 1000 bytes";
                plan.refusalStatus = 400;
            }
            setMember(doc, "date", textValue(isoNow(), a), a);
            break;
        }
        case Kind::Avatars:
            if (stringMember(doc, "uid").value_or("") != userId)
                plan.refusal = "an avatar is written by its owner only";
            clampAvatarTimestamp(ctx, doc, a);
            break;
        case Kind::Turns:
            // Only the server marks the turns it played.
            removeMember(doc, game::kPlayedByMember);
            break;
    }
    // The game's part: a turn checked on its own before the write (its refusal is told only once the
    // sender is known to be a player of the match).
    if (!plan.refusal.empty()) return errorResponse(plan.refusalStatus, plan.refusal);
    game::TurnCheck turnCheck;
    game::TurnResult turnResult;
    game::PreparedReplay prepared;
    if (coll.kind == Kind::Turns) {
        turnCheck = game::checkTurn(doc);
        if (auto gameId = stringMember(doc, "game"))
            game::prepareReplay(ctx, *gameId, userId, turnCheck, &prepared);
    }

    std::string json;
    game::MatchPlan match;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        // A write run again starts from nothing that an earlier attempt concluded.
        plan.refusal.clear();
        plan.refusalStatus = 403;
        turnResult = game::TurnResult();
        if (coll.kind == Kind::Matches) {
            match = game::MatchPlan();
            if (!game::prepareMatch(tx, doc, userId, &match)) {
                if (match.status != 200) {
                    plan.refusal = match.refusal;
                    plan.refusalStatus = match.status;
                }
                return false;
            }
            plan.readers = match.players;
            if (!matchWithinQuotas(ctx, tx, match, userId, &plan)) return false;
            game::setTurnSeconds(ctx, doc, ctx.settings.friendsTurnSeconds);
        }
        if (coll.kind == Kind::RandomRequests && !randomRequestWithinQuota(ctx, tx, userId, &plan))
            return false;
        if (coll.kind == Kind::Chats) {
            planMatchMessage(tx, doc, userId, &plan);
            if (!plan.refusal.empty()) return false;
            if (!withinQuota(tx, {"chats", ctx.settings.chatsPerMatchPerMinute, 60},
                             *stringMember(doc, "game"), ctx.now(), "too many chat messages in this match",
                             &plan) ||
                !game::writeChatSenders(tx, doc))
                return false;
        }
        if (coll.kind == Kind::Turns) {
            planMatchMessage(tx, doc, userId, &plan);
            if (!plan.refusal.empty()) return false;
        }
        if (coll.kind == Kind::Turns) {
            if (turnCheck.status != 200) {
                plan.refusal = turnCheck.refusal;
                plan.refusalStatus = turnCheck.status;
                return false;
            }
            if (!game::applyTurn(ctx, tx, doc, turnCheck, *stringMember(doc, "game"), &prepared, &turnResult))
                return false;
            // A resignation names any version; the one stored is the version it was applied to.
            if (turnCheck.resignation)
                setMember(doc, "version", rapidjson::Value(turnResult.appliedVersion), a);
        }
        json = toJson(doc);
        if (tx.insertDocument(std::string(coll.name), {id, json, userId}, plan.readers) != StoreCode::Ok)
            return false;
        switch (coll.kind) {
            case Kind::Matches:
                return game::onMatchCreated(ctx, tx, id, doc, userId, match.stake);
            case Kind::Chats:
                return game::onChatCreated(ctx, tx, doc);
            case Kind::RandomRequests:
                return game::onRandomRequestCreated(ctx, tx, id);
            case Kind::Avatars:
                return dropOlderAvatars(tx, userId, id);
            default:
                return true;
        }
    });
    // What a failed store read looked like (no match, no earlier turn) is no answer: the client retries.
    if (outcome == WriteOutcome::Failed) return storeFailure();
    if (plan.refusalStatus == 429 && !plan.refusal.empty())
        return quotaExceeded(plan.refusal, plan.retryAfter);
    if (!plan.refusal.empty()) return errorResponse(plan.refusalStatus, plan.refusal);
    // The same turn sent again was applied once: it answers as it did the first time.
    if (turnResult.earlier) return jsonResponse(*turnResult.earlier);
    if (turnResult.status != 200) return errorResponse(turnResult.status, turnResult.refusal);
    if (outcome != WriteOutcome::Committed) return storeFailure();
    return jsonResponse(json);
}

Response get(Context& ctx, const Collection& coll, std::string_view id, const std::string& userId) {
    std::optional<StoredDocument> doc;
    std::string key(id);
    bool ran = ctx.store.read([&](StoreTx& tx) {
        if (coll.readByMatch) {
            doc = tx.getDocument(std::string(coll.name), key);
            if (!doc) return;
            rapidjson::Document d;
            auto game = qjson::parse(doc->json, &d) ? stringMember(d, kMatchMember) : std::nullopt;
            if (!game || !tx.isReader(kMatchCollection, *game, userId)) doc.reset();
            return;
        }
        if (!coll.publicRead && !tx.isReader(std::string(coll.name), key, userId)) return;
        doc = tx.getDocument(std::string(coll.name), key);
    });
    if (!ran) return storeFailure();
    // Another player's document answers as a missing one: its id tells nothing.
    if (!doc) return errorResponse(404, "no such document");
    return jsonResponse(doc->json);
}

Response update(Context& ctx, const Collection& coll, const Request& request, const std::string& userId) {
    if (coll.kind != Kind::Avatars)
        return errorResponse(403, "documents of this collection are changed by the service only");
    if (request.body.size() > coll.maxBytes) return errorResponse(413, "the document is too large");
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    auto id = stringMember(body, "_id");
    if (!id) return errorResponse(400, "\"_id\" is required");
    if (const auto* uid = findMember(body, "uid");
        uid != nullptr && (!uid->IsString() || userId != uid->GetString()))
        return errorResponse(403, "an avatar belongs to its owner");
    // POST replaces the document, PUT merges its members (the opposite of the users API).
    bool replace = request.method == "POST";
    int status = 200;
    std::string json;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        status = 200;
        auto stored = tx.getDocument(std::string(coll.name), *id);
        if (!stored) {
            status = 404;
            return false;
        }
        if (stored->owner != userId) {
            status = 403;
            return false;
        }
        rapidjson::Document next;
        if (replace) {
            next.SetObject();
            next.AddMember("_id", textValue(*id, next.GetAllocator()), next.GetAllocator());
        } else {
            if (!qjson::parse(stored->json, &next) || !next.IsObject()) return false;
        }
        auto& a = next.GetAllocator();
        for (const auto& m : body.GetObject()) {
            if (m.name == "_id") continue;
            setMember(next, m.name.GetString(), rapidjson::Value(m.value, a), a);
        }
        setMember(next, "uid", textValue(userId, a), a);
        clampAvatarTimestamp(ctx, next, a);
        json = toJson(next);
        if (json.size() > coll.maxBytes) {
            status = 413;
            return false;
        }
        return tx.replaceDocument(std::string(coll.name), *id, json) == StoreCode::Ok;
    });
    if (outcome == WriteOutcome::Failed) return storeFailure();
    if (status == 404) return errorResponse(404, "no such document");
    if (status == 403) return errorResponse(403, "an avatar belongs to its owner");
    if (status == 413) return errorResponse(413, "the document is too large");
    if (outcome != WriteOutcome::Committed) return storeFailure();
    return jsonResponse(json);
}

// Mirrors the lobby's delete button: the creator of a finished match, or any player of a match with
// nobody under its "turn" color (a cancelled one).
bool mayDeleteMatch(const rapidjson::Value& match, const std::string& userId) {
    const auto* creator = findMember(match, "creator");
    bool isCreator = creator != nullptr && stringMember(*creator, "uid").value_or("") == userId;
    bool finished = lenientInt(match, "state").value_or(0) == kStateFinished;
    std::string turn = stringMember(match, "turn").value_or("");
    return (isCreator && finished) || entryUid(match, turn).empty();
}

Response remove(Context& ctx, const Collection& coll, std::string_view id, const std::string& userId) {
    if (coll.kind == Kind::Turns || coll.kind == Kind::Chats)
        return errorResponse(403, "turns and chat messages stay with their match");
    std::string key(id);
    std::string name(coll.name);
    int status = 200;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        status = 200;
        auto stored = tx.getDocument(name, key);
        bool visible = stored && (coll.publicRead || tx.isReader(name, key, userId));
        if (!visible) {
            status = 404;
            return false;
        }
        bool allowed = stored->owner == userId;
        if (coll.kind == Kind::Matches) {
            rapidjson::Document m;
            allowed = qjson::parse(stored->json, &m) && mayDeleteMatch(m, userId);
        }
        if (!allowed) {
            status = 403;
            return false;
        }
        if (coll.kind == Kind::Matches && !game::onMatchDeleting(tx, key)) return false;
        return tx.deleteDocument(name, key) == StoreCode::Ok;
    });
    if (outcome == WriteOutcome::Failed) return storeFailure();
    if (status == 404) return errorResponse(404, "no such document");
    if (status == 403) return errorResponse(403, "this document may not be deleted by you");
    if (outcome != WriteOutcome::Committed) return storeFailure();
    return jsonResponse("{}");
}

Response search(Context& ctx, const Collection& coll, const Request& request, const std::string& userId,
                bool count) {
    FindRequest find;
    Response reply;
    if (!parseFindRequestOrReply(request, &find, &reply)) return reply;
    FindSpec spec;
    spec.query = &find.query;
    spec.sort = find.sort;
    spec.limit = find.limit;
    spec.skip = find.skip;
    if (!coll.publicRead) spec.reader = userId;
    if (coll.readByMatch) {
        spec.readerMember = kMatchMember;
        spec.readerCollection = kMatchCollection;
    }
    std::optional<std::vector<std::string>> docs;
    std::optional<int64_t> n;
    std::string name(coll.name);
    bool ran = ctx.store.read([&](StoreTx& tx) {
        if (count)
            n = tx.countDocuments(name, spec);
        else
            docs = tx.findDocuments(name, spec);
    });
    if (!ran || (count ? !n : !docs)) return storeFailure();
    if (count) return jsonResponse("{\"count\":" + std::to_string(*n) + "}");
    return jsonResponse(joinJsonArray(*docs));
}

}  // namespace

Response handleData(Context& ctx, const Request& request, const Segments& s) {
    if (s.size() < 3) return errorResponse(404, "no such path");
    const Collection* coll = findCollection(s[1]);
    if (coll == nullptr) return errorResponse(404, "no such collection");
    std::string_view op = s[2];
    bool withId = op == "get" || op == "delete";
    if (s.size() != (withId ? 4u : 3u)) return errorResponse(404, "no such path");
    if (op != "create" && op != "get" && op != "update" && op != "delete" && op != "search" && op != "count")
        return errorResponse(404, "no such path");
    bool storeFailed = false;
    auto userId = sessionUser(ctx, request, &storeFailed);
    if (storeFailed) return storeFailure();
    if (!userId) return errorResponse(401, "a valid session token is required");
    const std::string& m = request.method;
    if (op == "create")
        return m == "POST" ? create(ctx, *coll, request, *userId) : errorResponse(405, "use POST");
    if (op == "get") return m == "GET" ? get(ctx, *coll, s[3], *userId) : errorResponse(405, "use GET");
    if (op == "update")
        return m == "POST" || m == "PUT" ? update(ctx, *coll, request, *userId)
                                         : errorResponse(405, "use POST or PUT");
    if (op == "delete")
        return m == "DELETE" ? remove(ctx, *coll, s[3], *userId) : errorResponse(405, "use DELETE");
    if (op == "search")
        return m == "GET" ? search(ctx, *coll, request, *userId, false) : errorResponse(405, "use GET");
    return m == "GET" ? search(ctx, *coll, request, *userId, true) : errorResponse(405, "use GET");
}

}  // namespace qserver
