// nimbo_sdk_facebook.cpp — routing the Facebook adapter's answers back to the screens that asked.
//
// Request keys start with the request's local time and end with a serial number, so two requests in
// the same second no longer share a key and each caller gets its own answer.
#include "nimbo_sdk_facebook.h"

#include "engine/log.h"
#include "nimbo_platform.h"
#include "nimbo_request.h"
#include "qjson/json.h"

using engine::Ref;

namespace {

// Forwards Facebook calls to the platform adapter and matches its later answers to the waiting
// handlers. Session calls wait in two slots, one for opening and one for reauthorizing, while
// graph requests and dialogs wait in a map under a generated key. The adapter's answers enter
// through onStatus, which picks the slot or map entry from the event name. A waiting entry is
// removed before its handler runs, so it is answered at most once and the handler may start new
// calls or purge the shared instance.
NimboSDKFacebook* gShared = nullptr;

// A case-sensitive substring test; event names are recognised by the words they hold, not by full
// equality.
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The text entries of the caller's dictionary; entries that are not texts are skipped.
std::map<std::string, std::string> textEntries(const rapidjson::Value* parameters) {
    std::map<std::string, std::string> entries;
    // Null or a non-object gives an empty map, so callers may leave the parameters out.
    if (!parameters || !parameters->IsObject()) return entries;
    for (auto it = parameters->MemberBegin(); it != parameters->MemberEnd(); ++it) {
        if (!it->value.IsString()) continue;
        // Copied by length, so a text with an embedded zero byte is kept whole. If a name occurs
        // twice, the later text replaces the earlier one.
        entries[std::string(it->name.GetString(), it->name.GetStringLength())] =
            std::string(it->value.GetString(), it->value.GetStringLength());
    }
    return entries;
}

}  // namespace

// The object comes back autoreleased, so whoever needs it beyond the current pool has to retain
// it. The target is held weakly: a waiting request does not keep its screen alive.
NimboSDKFacebookRequestWithGraphPathResponseCallback*
NimboSDKFacebookRequestWithGraphPathResponseCallback::create(Ref* target, NimboFacebookGraphHandler handler) {
    auto* callback = new NimboSDKFacebookRequestWithGraphPathResponseCallback();
    callback->target_ = engine::WeakRef<Ref>(target);
    callback->handler_ = handler;
    callback->autorelease();
    return callback;
}

// If the target is gone or no handler was given, the answer is dropped silently. The document
// belongs to the caller and lives only for this call, so a handler must copy what it wants to
// keep.
void NimboSDKFacebookRequestWithGraphPathResponseCallback::invoke(rapidjson::Document* document) {
    Ref* target = target_.get();
    if (target && handler_) (target->*handler_)(document);
}

// Created on first use, also after a purge. The reference from new is the one purgeSharedFacebook
// releases.
NimboSDKFacebook* NimboSDKFacebook::sharedFacebook() {
    if (!gShared) gShared = new NimboSDKFacebook();
    return gShared;
}

void NimboSDKFacebook::purgeSharedFacebook() {
    NimboSDKFacebook* shared = gShared;
    // Cleared before the release, so code running during destruction that asks for the shared
    // instance does not get the dying one.
    gShared = nullptr;
    if (shared) shared->release();
}

void NimboSDKFacebook::init(const std::string& appId, const std::string& second) {
    NimboFacebookPlatform::init(appId, second);
}

void NimboSDKFacebook::openSessionWithReadPermissions(const std::vector<std::string>& permissions,
                                                      Ref* target, NimboFacebookSessionHandler callback) {
    openSession(permissions, "read", target, callback);
}

void NimboSDKFacebook::openSessionWithPermissions(const std::vector<std::string>& permissions, Ref* target,
                                                  NimboFacebookSessionHandler callback) {
    openSession(permissions, "readAndPublish", target, callback);
}

void NimboSDKFacebook::reauthorizeSessionWithReadPermissions(const std::vector<std::string>& permissions,
                                                             Ref* target,
                                                             NimboFacebookSessionHandler callback) {
    reauthorize(permissions, "read", target, callback);
}

void NimboSDKFacebook::reauthorizeSessionWithPublishPermissions(const std::vector<std::string>& permissions,
                                                                Ref* target,
                                                                NimboFacebookSessionHandler callback) {
    reauthorize(permissions, "publish", target, callback);
}

void NimboSDKFacebook::openSession(const std::vector<std::string>& permissions, const std::string& type,
                                   Ref* target, NimboFacebookSessionHandler callback) {
    // Stored before the platform is called, so an answer that arrives during that call already
    // finds its slot. There is one slot for opening: a second open replaces the first, whose
    // handler is then never called.
    openCallback_ = SessionCallback{engine::WeakRef<Ref>(target), callback, true};
    ENGINE_LOG("Processing Open Session");
    if (!NimboFacebookPlatform::openSessionWithPermissions(permissions, type)) {
        ENGINE_LOG("Open Session Not Doing anything");
        return;
    }
    ENGINE_LOG("Open Session Working");
}

void NimboSDKFacebook::reauthorize(const std::vector<std::string>& permissions, const std::string& type,
                                   Ref* target, NimboFacebookSessionHandler callback) {
    // A separate slot from opening, so one open and one reauthorization can wait at the same time.
    reauthorizeCallback_ = SessionCallback{engine::WeakRef<Ref>(target), callback, true};
    NimboFacebookPlatform::reauthorizeSessionWithPermissions(permissions, type);
}

void NimboSDKFacebook::closeSessionAndClearTokenInformation() {
    NimboFacebookPlatform::closeSessionAndClearTokenInformation();
}

std::optional<std::string> NimboSDKFacebook::getAccessToken() {
    auto token = NimboFacebookPlatform::getAccessToken();
    // An empty token counts as no token, so callers have a single case to test.
    if (token && token->empty()) token.reset();
    // Registered with the log's mask before the caller can log it.
    if (token) engine::addSecret(*token);
    return token;
}

std::string NimboSDKFacebook::makeRequestKey(Ref* target, NimboFacebookGraphHandler callback) {
    // The serial is raised first, so with requestSerial_ at 6 the key is the date followed by "
    // #7".
    const std::string key = NimboRequest::getCurrentDate() + " #" + std::to_string(++requestSerial_);
    pending_[key] = NimboSDKFacebookRequestWithGraphPathResponseCallback::create(target, callback);
    return key;
}

std::string NimboSDKFacebook::requestWithGraphPath(const std::string& path,
                                                   const rapidjson::Value* parameters,
                                                   const std::string& method, Ref* target,
                                                   NimboFacebookGraphHandler callback) {
    // The entry must be in pending_ before the platform sees the key, or an immediate answer would
    // find nobody waiting.
    const std::string key = makeRequestKey(target, callback);
    NimboFacebookPlatform::requestWithGraphPath(path, textEntries(parameters), method, key);
    return key;
}

std::string NimboSDKFacebook::dialog(const std::string& name, const rapidjson::Value* parameters, Ref* target,
                                     NimboFacebookGraphHandler callback) {
    const std::string key = makeRequestKey(target, callback);
    NimboFacebookPlatform::dialog(name, textEntries(parameters), key);
    return key;
}

void NimboSDKFacebook::onStatus(const std::string& name, const std::string& message) {
    ENGINE_LOG("Facebook event received with name: %s and message: %s", name.c_str(), message.c_str());
    // The order of the tests matters: a name containing SESSION goes to the session slots, LOGGING
    // is only logged, and whatever is left is taken as a request key.
    if (contains(name, "SESSION")) {
        answerSession(name, message);
        return;
    }
    if (name == "LOGGING") {
        ENGINE_LOG("%s", message.c_str());
        return;
    }
    answerRequest(name, message);
}

void NimboSDKFacebook::answerSession(const std::string& name, const std::string& message) {
    const bool success = contains(name, "SUCCESS");
    const bool cancelled = contains(name, "CANCEL");
    // Points into message, so a handler may read it only during the call. It stays null unless the
    // name holds ERROR.
    const char* error = contains(name, "ERROR") ? message.c_str() : nullptr;
    SessionCallback* slot = nullptr;
    // A name holding SESSION, OPEN and SUCCESS selects openCallback_ with success true, cancelled
    // false and a null error. OPEN is tested first, so it wins if both words occur.
    if (contains(name, "OPEN")) {
        slot = &openCallback_;
    } else if (contains(name, "REAUTHORIZE")) {
        slot = &reauthorizeCallback_;
    }
    // Repeated events, and those nobody asked for, end here, since a used slot is no longer
    // pending.
    if (!slot || !slot->pending) return;
    // Cleared before the call, which may well open a new session.
    const SessionCallback callback = *slot;
    *slot = SessionCallback{};
    // The handler may call purgeSharedFacebook; this reference keeps the object alive until the
    // method returns.
    engine::RefPtr<NimboSDKFacebook> keepAlive(this);
    Ref* target = callback.target.get();
    if (target && callback.handler) (target->*callback.handler)(success, cancelled, error);
}

void NimboSDKFacebook::answerRequest(const std::string& key, const std::string& message) {
    auto it = pending_.find(key);
    if (it == pending_.end()) return;
    ENGINE_LOG("A invocar al callback");
    engine::RefPtr<NimboSDKFacebookRequestWithGraphPathResponseCallback> callback = it->second;
    pending_.erase(it);
    rapidjson::Document document;
    qjson::parse(message, &document);
    if (auto token = getAccessToken(); token && document.IsObject()) {
        document.AddMember("accessToken", rapidjson::Value(token->c_str(), document.GetAllocator()),
                           document.GetAllocator());
    }
    engine::RefPtr<NimboSDKFacebook> keepAlive(this);
    callback->invoke(&document);
}
