// nimbo_sdk_user.cpp — accounts, logins and the session token.
//
// The session token is a secret: it is registered with the log's mask the moment it is known and is
// persisted sealed (NimboSecretBox). A token an older version stored in the clear is still read and
// sealed from then on.
#include "nimbo_sdk_user.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/log.h"
#include "engine/user_default.h"
#include "nimbo_crypto.h"
#include "nimbo_request.h"
#include "nimbo_sdk_data.h"
#include "nimbo_secret_box.h"
#include "nimbo_util.h"
#include "qjson/json.h"

using engine::Ref;

namespace {

// Holds the session token, the player's profile and the login hook in one static state, and sends
// the account requests. Logins join their parts with "|", encode them and go through sendLogin;
// most other calls pass the token from the state. The completions live in
// NimboSDKUserRequestCallbacks, and acceptSessionToken, clearSessionToken, setMe and runLoginHook
// are the points where the state changes or the hook runs. Calls that reject their arguments
// return without sending a request and without calling the handler, unlike those in NimboSDKData.
constexpr const char* kSessionTokenKey = "nb_session_token";

// What is known about the login in memory; the persisted token is separate and outlives it.
struct UserState {
    std::string sessionToken;
    engine::RefPtr<TNBUserProfile> me;
    NimboLoginHook loginHook = nullptr;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
UserState& state() {
    static UserState instance;
    return instance;
}

void persistSessionToken(const std::string& token) {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    if (token.empty()) {
        // An empty token is stored as plain empty text, without going through the box.
        store->setStringForKey(kSessionTokenKey, "");
    } else if (auto sealed = NimboSecretBox::seal(token, kSessionTokenKey)) {
        store->setStringForKey(kSessionTokenKey, *sealed);
    } else {
        // Better no persisted token than one in the clear.
        store->removeKey(kSessionTokenKey);
    }
    // Written out at once, so a process that ends soon after a login or logout does not bring back
    // the old value.
    store->flush();
}

// The persisted token, sealing a clear one left by an older version.
std::string persistedSessionToken() {
    const std::string stored = engine::UserDefault::getInstance()->getStringForKey(kSessionTokenKey);
    bool wasClear = false;
    auto token = NimboSecretBox::open(stored, kSessionTokenKey, &wasClear);
    // A value the box cannot open counts as no token.
    if (!token) return {};
    engine::addSecret(*token);
    // A clear token is stored again through the sealing path, so this conversion is not repeated
    // once sealing has succeeded.
    if (wasClear && !token->empty()) persistSessionToken(*token);
    return *token;
}

void sendLogin(const std::string& credential, Ref* target, NimboBoolHandler handler) {
    const std::string authorization = NimboCrypto::base64Encode(credential);
    engine::addSecret(authorization);
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/login", qjson::textObject({{"Authorization", authorization}}), authorization,
                       "", callbacks, NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onLoginEnded));
}

}  // namespace

// ---- TCredentials ----

TCredentials::TCredentials() {
    doc_.SetObject();
    // setMember appends to this array without looking for it first, so it must exist from the
    // start.
    doc_.AddMember("type", rapidjson::Value(rapidjson::kArrayType), doc_.GetAllocator());
}

TCredentials::TCredentials(const TCredentials& other) {
    // A deep copy into this object's own allocator, so the two credentials share no memory.
    doc_.CopyFrom(other.doc_, doc_.GetAllocator());
}

TCredentials& TCredentials::operator=(const TCredentials& other) {
    if (this != &other) {
        // Copied aside and then swapped in along with its allocator. Copying straight into doc_
        // would leave the old values taking up space in its pool until the object is destroyed.
        rapidjson::Document copy;
        copy.CopyFrom(other.doc_, copy.GetAllocator());
        doc_.Swap(copy);
    }
    return *this;
}

// Sets or replaces one member and, when kind is given, notes that login kind in "type". For
// example, setEmail followed by setPassword gives the members email and password and the type
// ["mail"].
void TCredentials::setMember(const char* name, const std::string& value, const char* kind) {
    auto& allocator = doc_.GetAllocator();
    rapidjson::Value text(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
    auto it = doc_.FindMember(name);
    if (it != doc_.MemberEnd()) {
        // rapidjson assignment moves the value, so text is null afterwards and must not be used
        // again.
        it->value = text;
    } else {
        doc_.AddMember(rapidjson::Value(name, allocator), text, allocator);
    }
    // Kind is null for values that only accompany another one, such as a password beside its
    // email.
    if (kind) doc_["type"].PushBack(rapidjson::Value(kind, allocator), allocator);
}

void TCredentials::setOpen_udid(const std::string& value) {
    setMember("open_udid", value, "silent");
}
void TCredentials::setEmail(const std::string& value) {
    setMember("email", value, "mail");
}
void TCredentials::setPassword(const std::string& value) {
    engine::addSecret(value);
    setMember("password", value, nullptr);
}
void TCredentials::setFb_uid(const std::string& value) {
    setMember("fb_uid", value, "facebook");
}
void TCredentials::setFb_access_token(const std::string& value) {
    engine::addSecret(value);
    setMember("fb_access_token", value, nullptr);
}
std::string TCredentials::getEmail() const {
    return qjson::lenientText(doc_, "email").value_or("");
}
std::string TCredentials::getPassword() const {
    return qjson::lenientText(doc_, "password").value_or("");
}

// ---- TNBUser and TNBUserProfile ----

namespace {

// The document's members, "_id" only once and only when it is a non-empty text.
void writeMembers(const rapidjson::Value& document, rapidjson::Writer<rapidjson::StringBuffer>& writer) {
    // The caller writes the surrounding braces, which lets TNBUser::toJson add its credentials to
    // the same object.
    if (!document.IsObject()) return;
    bool idWritten = false;
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        const std::string_view name(it->name.GetString(), it->name.GetStringLength());
        if (name == "_id") {
            // With the _id values "", "a1" and "b2" in that order, only "a1" is written: the empty
            // one is skipped without counting as written.
            if (idWritten || !it->value.IsString() || it->value.GetStringLength() == 0) continue;
            idWritten = true;
        }
        it->name.Accept(writer);
        it->value.Accept(writer);
    }
}

}  // namespace

// A new user starts with an empty "profile" object, so that member is present in the JSON even if
// nothing is filled in.
TNBUser::TNBUser() {
    doc_.SetObject();
    doc_.AddMember("profile", rapidjson::Value(rapidjson::kObjectType), doc_.GetAllocator());
}

const char* TNBUser::toJson() {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writeMembers(doc_, writer);
    writer.Key("credentials");
    credentials_.getValue().Accept(writer);
    writer.EndObject();
    // The text is kept in the object because a plain pointer is returned. That pointer is good
    // until the next toJson call or the end of the user, so copy it if it is needed longer.
    json_.assign(buffer.GetString(), buffer.GetSize());
    return json_.c_str();
}

TNBUserProfile::TNBUserProfile() {
    doc_.SetObject();
    doc_.AddMember("profile", rapidjson::Value(rapidjson::kObjectType), doc_.GetAllocator());
}

// Returned autoreleased; keep it in a RefPtr, as setMe does, to hold it beyond the current pool.
TNBUserProfile* TNBUserProfile::create() {
    auto* profile = new TNBUserProfile();
    profile->autorelease();
    return profile;
}

bool TNBUserProfile::fromJson(const char* text, size_t length) {
    rapidjson::Document parsed;
    if (!qjson::parse(std::string_view(text ? text : "", text ? length : 0), &parsed) || !parsed.IsObject())
        return false;
    doc_.Swap(parsed);
    return true;
}

// A missing or non-text _id gives an empty string, which the device binding takes as "leave the
// device as it is".
std::string TNBUserProfile::get_Id() const {
    auto it = doc_.FindMember("_id");
    if (it == doc_.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::string TNBUserProfile::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writeMembers(doc_, writer);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// ---- NimboSDKUser ----

void NimboSDKUser::createUser(TNBUser* user, Ref* target, NimboBoolHandler handler) {
    // Also returns before the callbacks object is made, so the handler hears nothing.
    if (!user) {
        ENGINE_LOGE("Missing user, unable to create an account");
        return;
    }
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/create", user->toJson(), callbacks,
                       NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onStatusEnded));
}

void NimboSDKUser::loginUserWithOpenUDID(Ref* target, NimboBoolHandler handler) {
    const std::string udid = NimboUtil::getOpenUDID();
    if (udid.empty()) {
        ENGINE_LOGE("Couldn' resolve OpenUDID for device");
        return;
    }
    // For the device id "abc" the credential is "silent|abc"; the first part names the kind of
    // login.
    sendLogin("silent|" + udid, target, handler);
}

void NimboSDKUser::loginUserWithEmail(const std::string& email, const std::string& password, Ref* target,
                                      NimboBoolHandler handler) {
    if (email.empty() || password.empty()) {
        ENGINE_LOGE("Invalid email credentials");
        return;
    }
    // The raw password is masked here and its encoded form in sendLogin; both are needed, as
    // either text could reach the log.
    engine::addSecret(password);
    sendLogin("email|" + email + "|" + password, target, handler);
}

void NimboSDKUser::loginUserWithFacebook(const std::string& fbUid, const std::string& fbAccessToken,
                                         Ref* target, NimboBoolHandler handler) {
    if (fbUid.empty() || fbAccessToken.empty()) {
        ENGINE_LOGE("Invalid facebook credentials");
        return;
    }
    engine::addSecret(fbAccessToken);
    sendLogin("facebook|" + fbUid + "|" + fbAccessToken, target, handler);
}

void NimboSDKUser::loginUserWithTwitter(const std::string& a, const std::string& b, const std::string& c,
                                        Ref* target, NimboBoolHandler handler) {
    // Only a and b are required. With an empty c the credential still ends in the separator, as in
    // "twitter|a|b|".
    if (a.empty() || b.empty()) {
        ENGINE_LOGE("Invalid twitter credentials");
        return;
    }
    engine::addSecret(b);
    engine::addSecret(c);
    sendLogin("twitter|" + a + "|" + b + "|" + c, target, handler);
}

void NimboSDKUser::loginUserWithSessionToken(Ref* target, NimboBoolHandler handler) {
    // Reads the persisted token, not the one in memory, so a session can be resumed after a
    // restart, when the state is still empty.
    sendLogin("session_token|" + persistedSessionToken(), target, handler);
}

void NimboSDKUser::loginUserWithGameCenterId(const std::string& id, Ref* target, NimboBoolHandler handler) {
    if (id.empty()) {
        ENGINE_LOGE("Invalid game center credentials");
        return;
    }
    sendLogin("gamecenter|" + id, target, handler);
}

void NimboSDKUser::logoutUser(Ref* target, NimboBoolHandler handler) {
    const std::string& token = state().sessionToken;
    if (token.empty()) {
        ENGINE_LOGE("You are not logged in");
        return;
    }
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/logout", qjson::textObject({{"X-Nimbo-SessionToken", token}}), "", token,
                       callbacks, NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onLogoutEnded));
}

void NimboSDKUser::getUser(const std::string& userId, Ref* target, NimboProfileHandler handler) {
    if (userId.empty()) {
        ENGINE_LOGE("Missing userId, unable to request user to server");
        return;
    }
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/retrieve", qjson::textObject({{"_id", userId}}), "", state().sessionToken,
                       callbacks, NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onProfileEnded));
}

// Asks the server, while the overload without arguments returns the profile already held. It needs
// a session, so it can be used only once a token has been accepted.
void NimboSDKUser::getMe(Ref* target, NimboProfileHandler handler) {
    if (state().sessionToken.empty()) {
        ENGINE_LOGE("Unable to getMe, first login to Nimbo");
        return;
    }
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::get("/account/me", state().sessionToken, callbacks,
                      NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onMeEnded));
}

void NimboSDKUser::updateUser(const rapidjson::Value* document, bool overwrite, Ref* target,
                              NimboProfileHandler handler) {
    if (!document) {
        ENGINE_LOGE("Missing document, unable to update user");
        return;
    }
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    const std::string body = qjson::toJson(*document);
    const auto completion = NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onProfileEnded);
    if (overwrite) {
        NimboRequest::put("/account/update", body, "", state().sessionToken, callbacks, completion);
    } else {
        NimboRequest::post("/account/update", body, "", state().sessionToken, callbacks, completion);
    }
}

void NimboSDKUser::changePassword(const std::string& email, const std::string& password,
                                  const std::string& newPassword, Ref* target, NimboBoolHandler handler) {
    if (email.empty() || password.empty() || newPassword.empty()) {
        ENGINE_LOGE("Unable to perform change password, new credentials are incomplete");
        return;
    }
    engine::addSecret(password);
    engine::addSecret(newPassword);
    const std::string authorization = NimboCrypto::base64Encode("email|" + email + "|" + password);
    engine::addSecret(authorization);
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/password/change", qjson::textObject({{"password", newPassword}}),
                       authorization, "", callbacks,
                       NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onStatusEnded));
}

void NimboSDKUser::resetPassword(const std::string& email, Ref* target, NimboBoolHandler handler) {
    if (email.empty()) return;
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/password/reset", qjson::textObject({{"email", email}}), callbacks,
                       NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onStatusEnded));
}

void NimboSDKUser::restorePassword(const std::string& resetToken, const std::string& newPassword, Ref* target,
                                   NimboBoolHandler handler) {
    if (resetToken.empty() || newPassword.empty()) {
        ENGINE_LOGE("Couldn't restorePassword, missing token or newPassword");
        return;
    }
    engine::addSecret(resetToken);
    engine::addSecret(newPassword);
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/password/restore/" + resetToken,
                       qjson::textObject({{"password", newPassword}}), "", state().sessionToken, callbacks,
                       NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onStatusEnded));
}

void NimboSDKUser::search(const std::string& query, int limit, Ref* target, NimboDataHandler handler) {
    // An empty sort and a skip of 0 are left out of the query by nimboSearchParams.
    search(query, limit, "", 0, target, handler);
}

void NimboSDKUser::search(const std::string& query, int limit, const std::string& sort, Ref* target,
                          NimboDataHandler handler) {
    search(query, limit, sort, 0, target, handler);
}

void NimboSDKUser::search(const std::string& query, int limit, const std::string& sort, int skip, Ref* target,
                          NimboDataHandler handler) {
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::get("/account/search", nimboSearchParams(query, limit, sort, skip), state().sessionToken,
                      callbacks, NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onDocumentEnded));
}

void NimboSDKUser::count(const std::string& query, Ref* target, NimboLongHandler handler) {
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::get("/account/count", NimboQueryParams{{"query", query}}, state().sessionToken, callbacks,
                      NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onCountEnded));
}

void NimboSDKUser::linkUser(TCredentials* credentials, Ref* target, NimboProfileHandler handler) {
    if (!credentials) {
        ENGINE_LOGE("Missing credentials, unable to link user");
        return;
    }
    auto* callbacks = NimboSDKUserRequestCallbacks::create(target, handler);
    NimboRequest::post("/account/link", qjson::toJson(credentials->getValue()), "", state().sessionToken,
                       callbacks, NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onProfileEnded));
}

// The reference stays valid for the whole process, but its text changes with login, logout and
// reset; copy it to keep one value.
const std::string& NimboSDKUser::getSessionToken() {
    return state().sessionToken;
}

// Borrowed from the state and null until setMe is given a profile. The next setMe or reset may
// free it, so retain it to keep it longer.
TNBUserProfile* NimboSDKUser::getMe() {
    return state().me.get();
}

// There is a single hook: a new one replaces the old, and null turns it off.
void NimboSDKUser::setLoginCallback(NimboLoginHook hook) {
    state().loginHook = hook;
}

void NimboSDKUser::acceptSessionToken(const std::string& token) {
    // Masked first, before the token is stored anywhere or used in a request.
    engine::addSecret(token);
    state().sessionToken = token;
    persistSessionToken(token);
}

void NimboSDKUser::clearSessionToken() {
    // Clears memory and the store together; clearing memory alone would let
    // loginUserWithSessionToken bring the session back.
    state().sessionToken.clear();
    persistSessionToken("");
}

void NimboSDKUser::setMe(TNBUserProfile* profile) {
    state().me.reset(profile);
}

void NimboSDKUser::runLoginHook() {
    // Running without a hook is normal, for instance when push is not enabled.
    if (state().loginHook) state().loginHook();
}

void NimboSDKUser::reset() {
    // Drops the token, profile and hook from memory but leaves the persisted token, so a later
    // start can still log in with it. The hook has to be set again.
    state() = UserState{};
}
