// nimbo_callback.cpp — turning HTTP completions into exactly one call of the caller's member function.
//
// Each invoker reads the target last, just before the call: if the target is gone by then, nothing is
// called. A handler of another shape than the one the object was built for is empty and ignored.
#include "nimbo_callback.h"

#include <algorithm>

#include "engine/log.h"
#include "nimbo_answer.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_user.h"
#include "nimbo_util.h"
#include "qjson/json.h"

using engine::HttpClient;
using engine::HttpResponse;
using engine::Ref;
using nimbo_detail::bodyText;
using nimbo_detail::isSuccess;

namespace {
// One slot shared by the whole client and overwritten by each logged answer. It describes a given
// request only until the next answer is logged; inside that request's handler it is current.
NimboRefusal gLastRefusal;
}  // namespace

NimboRefusal NimboSDKUser::lastRefusal() {
    return gLastRefusal;
}

// Besides logging, records the refusal that lastRefusal() returns, so each completion calls it
// before its handler runs. The reset comes first: a null response then leaves status 0 and no
// error text from an earlier answer.
void NimboCallback::printResponseLog(HttpResponse* response) const {
    gLastRefusal = NimboRefusal();
    if (!response) return;
    const std::string body = bodyText(response);
    // A transport failure has a negative status; it is clamped so that -1 reads as 0, no answer,
    // while 404 stays 404.
    gLastRefusal.status = std::max(0, static_cast<int>(response->getResponseCode()));
    rapidjson::Document d;
    if (qjson::parse(body, &d)) gLastRefusal.error = qjson::lenientText(d, "error").value_or("");
    // The whole body is printed, so a secret in it must be known to engine::addSecret before this
    // point.
    ENGINE_LOG("[Api Response] - %d %.*s", static_cast<int>(response->getResponseCode()),
               static_cast<int>(body.size()), body.c_str());
}

namespace {

// Gives the creator's reference to the autorelease pool: callers of create() do not release the
// result, and whoever needs it later must retain it.
template <class Callbacks>
Callbacks* autoreleased(Callbacks* callbacks) {
    callbacks->autorelease();
    return callbacks;
}

// The answer as a document: null when the status is not 200 or the body is not JSON.
struct DocumentAnswer {
    // Tells only that the status was 200. A 200 with a body that is not JSON keeps it true beside
    // a null document, so handlers must check the document's type before reading members.
    bool success = false;
    rapidjson::Document document;
};

void readDocument(HttpResponse* response, DocumentAnswer* answer) {
    answer->success = isSuccess(response);
    if (!answer->success) return;
    const auto& data = response->getResponseData();
    if (!qjson::parse(std::string_view(data.data(), data.size()), &answer->document)) {
        ENGINE_LOGW("[Api Response] - the body is not JSON");
    }
}

// A 200 without a readable "count" counts as a failure: callers treat -1 as "unknown".
std::optional<long> countOf(const DocumentAnswer& answer) {
    // Status 200 with {"count": 12} gives 12; status 500 gives nothing whatever its body says,
    // since that body was never parsed.
    const std::optional<int64_t> count =
        answer.success ? qjson::lenientInt(answer.document, "count") : std::nullopt;
    return count ? std::optional<long>(static_cast<long>(*count)) : std::nullopt;
}

}  // namespace

// ---- Users ----

NimboSDKUserRequestCallbacks* NimboSDKUserRequestCallbacks::create(Ref* target, NimboBoolHandler handler) {
    // The handler's type picks the overload and fills one slot, and the completion given to the
    // request must use the same slot. A bool handler belongs with onLoginEnded, onLogoutEnded or
    // onStatusEnded; paired with onCountEnded it would find longHandler_ empty and the caller
    // would hear nothing.
    auto* callbacks = new NimboSDKUserRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->boolHandler_ = handler;
    return autoreleased(callbacks);
}

NimboSDKUserRequestCallbacks* NimboSDKUserRequestCallbacks::create(Ref* target, NimboProfileHandler handler) {
    auto* callbacks = new NimboSDKUserRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->profileHandler_ = handler;
    return autoreleased(callbacks);
}

NimboSDKUserRequestCallbacks* NimboSDKUserRequestCallbacks::create(Ref* target, NimboDataHandler handler) {
    auto* callbacks = new NimboSDKUserRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->dataHandler_ = handler;
    return autoreleased(callbacks);
}

NimboSDKUserRequestCallbacks* NimboSDKUserRequestCallbacks::create(Ref* target, NimboLongHandler handler) {
    auto* callbacks = new NimboSDKUserRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->longHandler_ = handler;
    return autoreleased(callbacks);
}

void NimboSDKUserRequestCallbacks::invoke(bool success) {
    Ref* target = target_.get();
    if (target && boolHandler_) (target->*boolHandler_)(success);
}

// On failure the profile is null. On success the completion's RefPtr holds it during the call; a
// handler that keeps it must retain it.
void NimboSDKUserRequestCallbacks::invoke(bool success, TNBUserProfile* profile) {
    Ref* target = target_.get();
    if (target && profileHandler_) (target->*profileHandler_)(success, profile);
}

// The document is a local variable of the completion, gone soon after the handler returns, so the
// handler must copy what it wants to keep.
void NimboSDKUserRequestCallbacks::invokeData(bool success, rapidjson::Document* document) {
    Ref* target = target_.get();
    if (target && dataHandler_) (target->*dataHandler_)(success, document);
}

void NimboSDKUserRequestCallbacks::invokeLong(bool success, long value) {
    Ref* target = target_.get();
    if (target && longHandler_) (target->*longHandler_)(success, value);
}

void NimboSDKUserRequestCallbacks::onLoginEnded(HttpClient*, HttpResponse* response) {
    // The token is masked before the answer that carries it reaches the log.
    DocumentAnswer answer;
    readDocument(response, &answer);
    std::string token;
    // FindMember needs an object: a 200 whose body is an array or not JSON must skip the lookup
    // and leave the token empty.
    if (answer.success && answer.document.IsObject()) {
        // Only a text is a token; a number here is a broken answer, not a token to send back.
        auto it = answer.document.FindMember("session_token");
        if (it != answer.document.MemberEnd() && it->value.IsString()) {
            token.assign(it->value.GetString(), it->value.GetStringLength());
        }
    }
    if (!token.empty()) engine::addSecret(token);
    printResponseLog(response);
    if (!answer.success) {
        invoke(false);
        return;
    }
    if (token.empty()) {
        // A login answer without a token is no login: the previous token stays.
        ENGINE_LOGW("Login answer without session_token");
        invoke(false);
        return;
    }
    // The token is in place before the hook runs, so requests started there can use it, and the
    // caller hears of the login last.
    NimboSDKUser::acceptSessionToken(token);
    NimboSDKUser::runLoginHook();
    invoke(true);
}

void NimboSDKUserRequestCallbacks::onLogoutEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    const bool success = isSuccess(response);
    // Only a confirmed logout drops the token; after a 500 or a lost connection it stays for
    // another try. It is cleared before the handler runs, which thus already sees the logged-out
    // state.
    if (success) NimboSDKUser::clearSessionToken();
    invoke(success);
}

void NimboSDKUserRequestCallbacks::onStatusEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    invoke(isSuccess(response));
}

void NimboSDKUserRequestCallbacks::onProfileEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    if (!isSuccess(response)) {
        invoke(false, nullptr);
        return;
    }
    engine::RefPtr<TNBUserProfile> profile(TNBUserProfile::create());
    const auto& data = response->getResponseData();
    // A 200 with an unreadable body still reports success, with the profile as create() made it,
    // so handlers need to check get_Id() as DeviceLoginReceiver::onMeArrived does.
    if (!profile->fromJson(data.data(), data.size())) ENGINE_LOGW("[Api Response] - the body is not a user");
    invoke(true, profile.get());
}

void NimboSDKUserRequestCallbacks::onMeEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    if (!isSuccess(response)) {
        invoke(false, nullptr);
        return;
    }
    engine::RefPtr<TNBUserProfile> profile(TNBUserProfile::create());
    const auto& data = response->getResponseData();
    if (!profile->fromJson(data.data(), data.size())) ENGINE_LOGW("[Api Response] - the body is not a user");
    // Stored before the handler runs, so the parameterless getMe() gives this profile inside it. A
    // failed fetch has returned earlier and leaves the stored one untouched.
    NimboSDKUser::setMe(profile.get());
    invoke(true, profile.get());
}

void NimboSDKUserRequestCallbacks::onDocumentEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    DocumentAnswer answer;
    readDocument(response, &answer);
    invokeData(answer.success, answer.success ? &answer.document : nullptr);
}

void NimboSDKUserRequestCallbacks::onCountEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    DocumentAnswer answer;
    readDocument(response, &answer);
    const std::optional<long> value = countOf(answer);
    // A refused request and a 200 without a count end alike, as false with -1. A count of 0 is a
    // success, because the test asks whether there is a value, not whether it is nonzero.
    if (!value) {
        invokeLong(false, -1);
        return;
    }
    invokeLong(true, *value);
}

// ---- Data ----

NimboSDKDataRequestCallbacks* NimboSDKDataRequestCallbacks::create(Ref* target, NimboBoolHandler handler) {
    auto* callbacks = new NimboSDKDataRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->boolHandler_ = handler;
    return autoreleased(callbacks);
}

NimboSDKDataRequestCallbacks* NimboSDKDataRequestCallbacks::create(Ref* target, NimboDataHandler handler) {
    auto* callbacks = new NimboSDKDataRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->dataHandler_ = handler;
    return autoreleased(callbacks);
}

NimboSDKDataRequestCallbacks* NimboSDKDataRequestCallbacks::create(Ref* target, NimboLongHandler handler) {
    auto* callbacks = new NimboSDKDataRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->longHandler_ = handler;
    return autoreleased(callbacks);
}

void NimboSDKDataRequestCallbacks::invoke(bool success) {
    Ref* target = target_.get();
    if (target && boolHandler_) (target->*boolHandler_)(success);
}

void NimboSDKDataRequestCallbacks::invokeData(bool success, rapidjson::Document* document) {
    Ref* target = target_.get();
    if (target && dataHandler_) (target->*dataHandler_)(success, document);
}

// Told apart from the other invoke by its second argument: invoke(true) reaches the bool handler,
// invoke(true, 5L) the long one. The user callbacks name the latter invokeLong.
void NimboSDKDataRequestCallbacks::invoke(bool success, long value) {
    Ref* target = target_.get();
    if (target && longHandler_) (target->*longHandler_)(success, value);
}

void NimboSDKDataRequestCallbacks::onStatusEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    invoke(isSuccess(response));
}

void NimboSDKDataRequestCallbacks::onDocumentEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    DocumentAnswer answer;
    readDocument(response, &answer);
    invokeData(answer.success, answer.success ? &answer.document : nullptr);
}

void NimboSDKDataRequestCallbacks::onCountEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    DocumentAnswer answer;
    readDocument(response, &answer);
    const std::optional<long> value = countOf(answer);
    if (!value) {
        invoke(false, -1L);
        return;
    }
    invoke(true, *value);
}

// ---- Scripts ----

NimboSDKScriptRequestCallbacks* NimboSDKScriptRequestCallbacks::create(Ref* target,
                                                                       NimboDataHandler handler) {
    auto* callbacks = new NimboSDKScriptRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->dataHandler_ = handler;
    return autoreleased(callbacks);
}

void NimboSDKScriptRequestCallbacks::invokeData(bool success, rapidjson::Document* document) {
    Ref* target = target_.get();
    if (target && dataHandler_) (target->*dataHandler_)(success, document);
}

// A script refused by the server arrives as false with a null document; the handler finds the
// error text in lastRefusal().
void NimboSDKScriptRequestCallbacks::onDocumentEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    DocumentAnswer answer;
    readDocument(response, &answer);
    invokeData(answer.success, answer.success ? &answer.document : nullptr);
}

// ---- Devices ----

NimboSDKDeviceRequestCallbacks::~NimboSDKDeviceRequestCallbacks() = default;

// Holds the profile until these callbacks go. While it is held no newer profile can take its
// address, so the pointer comparison in onRegisterEnded does tell the two apart.
void NimboSDKDeviceRequestCallbacks::setDeviceProfile(TNBDeviceProfile* profile) {
    profile_.reset(profile);
}

NimboSDKDeviceRequestCallbacks* NimboSDKDeviceRequestCallbacks::create(Ref* target,
                                                                       NimboBoolHandler handler) {
    auto* callbacks = new NimboSDKDeviceRequestCallbacks();
    callbacks->target_ = NimboCallbackTarget(target);
    callbacks->boolHandler_ = handler;
    return autoreleased(callbacks);
}

void NimboSDKDeviceRequestCallbacks::invoke(bool success) {
    Ref* target = target_.get();
    if (target && boolHandler_) (target->*boolHandler_)(success);
}

// Forgetting a profile that failed to register lets the next login try again:
// DeviceLoginReceiver::onMeArrived skips registration when the uid already matches, and create()
// sets no uid on a fresh profile.
void NimboSDKDeviceRequestCallbacks::onRegisterEnded(HttpClient*, HttpResponse* response) {
    printResponseLog(response);
    const bool success = isSuccess(response);
    // Only the profile this request registered is forgotten; a newer one may already be current.
    if (!success && NimboSDKDevice::getDeviceProfile() == profile_.get())
        NimboSDKDevice::setDeviceProfile(nullptr);
    // Only a device bound to a player with a token can hold a push channel.
    if (success && profile_ && !profile_->getUid().empty() && !profile_->getDeviceToken().empty())
        NimboUtil::deviceRegistered(profile_->getDeviceId(), profile_->getDeviceToken());
    // Told last, so the handler already sees the profile dropped or the push side informed.
    invoke(success);
}
