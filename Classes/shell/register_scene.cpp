/*
 * Offers the ways into an account: as a guest of this device, with Facebook, or by e-mail on
 * another screen. The guest and Facebook paths have the same shape: a stored flag tells whether
 * the account was created before, creation runs only without it, and a login follows in both
 * cases. The login has the last word, so the result of the creation is not acted on; when the
 * login fails, closing its alert clears the flag and the next press creates the account again. A
 * successful login stores the account's name and type and calls checkVersion. Callbacks that
 * arrive while the screen is leaving are dropped.
 */
#include "shell/register_scene.h"

#include "Velmorix.h"
#include "engine/log.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "shell/app_delegate.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/online_session.h"

namespace {

constexpr const char* kGuestNicknameFormat = "%s@guest";
constexpr const char* kFacebookNicknameFormat = "%s@facebook";

// The format must contain "%s": without it find gives npos and replace throws. With "%s@guest" and
// "ana" the result is "ana@guest".
std::string nickname(const char* format, const std::string& device) {
    std::string out(format);
    out.replace(out.find("%s"), 2, device);
    return out;
}

// Asks the session afresh on each call and gives an empty text when there is no token, so callers
// have a single case to test.
std::string facebookToken() {
    return NimboSDKFacebook::sharedFacebook()->getAccessToken().value_or("");
}

}  // namespace

// The result is autoreleased: whoever keeps the scene has to retain it, and null means that init
// failed.
RegisterScene* RegisterScene::create() {
    auto* s = new RegisterScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

engine::BindResult RegisterScene::bindSceneMember(engine::Ref*, const std::string& name, engine::Node* node) {
    // Names the scene does not supply leave their fields null; a name not listed here is logged
    // and reported back as unknown.
    engine::BindResult r = engine::MemberMatch(name, node)
                               .bind("guestButton", guestButton_)
                               .bind("fbButton", fbButton_)
                               .bind("loginButton", loginButton_)
                               .bind("backButton", backButton_)
                               .bind("botones", botones_)
                               .bind("loading", loading_)
                               .result();
    if (r == engine::BindResult::Unknown) ENGINE_LOGW("RegisterScene: unknown member %s", name.c_str());
    return r;
}

engine::SceneHandler RegisterScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    using R = RegisterScene;
    engine::SceneHandler h = engine::HandlerMatch(name, this)
                                 .bind("onBackPressed", ENGINE_CALLFUNCO(R::onBackPressed))
                                 .bind("onGuestPressed", ENGINE_CALLFUNCO(R::onGuestPressed))
                                 .bind("onLoginPressed", ENGINE_CALLFUNCO(R::onLoginPressed))
                                 .bind("onFacebookPressed", ENGINE_CALLFUNCO(R::onFacebookPressed))
                                 .result();
    if (!h) ENGINE_LOGW("RegisterScene: unknown handler %s", name.c_str());
    return h;
}

// Guest

void RegisterScene::onGuestPressed(engine::Ref*) {
    if (isLeaving()) return;
    playButtonSound();
    velmorix::publishEvent("Register", "Guest", 1);
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    if (velmorix::isEmpty(store->getItem(velmorix::kKeyOpenUdid))) {
        // Without a device identifier the login would send nothing and never answer.
        ENGINE_LOGW("RegisterScene: no device identifier; a guest cannot sign in");
        ModalAlert::tell(kErrorNimboText, this, nullptr, nullptr);
        return;
    }
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    // A device already marked as registered skips the creation and goes straight to the login.
    if (store->isItemEqual(velmorix::kKeyGuestRegistered, "true")) {
        loginAsGuest();
        return;
    }
    TNBUser user;
    // The last argument is empty, where the e-mail screen passes the typed address.
    fillNewAccount(user, velmorix::kAccountGuest, nickname(kGuestNicknameFormat, velmorix::guestName()),
                   std::nullopt);
    TCredentials credentials;
    credentials.setOpen_udid(store->getItem(velmorix::kKeyOpenUdid).value_or(""));
    user.setCredentials(credentials);
    velmorix::publishEvent("Users", "Guest", 1);
    NimboSDKUser::createUser(&user, this, NIMBO_BOOL_HANDLER(RegisterScene::onNimboCallbackGuestCreateEnded));
}

void RegisterScene::onNimboCallbackGuestCreateEnded(bool success) {
    if (isLeaving()) return;
    // The device may be registered already: the login decides.
    ENGINE_LOG("Guest registered result: %d", success ? 1 : 0);
    // Set whatever the result was. If the device has no account after all, the login fails and its
    // alert takes the flag away again.
    sys::LocalStorage::sharedInstance()->setItem(velmorix::kKeyGuestRegistered, "true");
    loginAsGuest();
}

void RegisterScene::loginAsGuest() {
    NimboSDKUser::loginUserWithOpenUDID(this,
                                        NIMBO_BOOL_HANDLER(RegisterScene::onNimboCallbackGuestLoginEnded));
}

void RegisterScene::onNimboCallbackGuestLoginEnded(bool success) {
    if (isLeaving()) return;
    runSequence(velmorix::kLoadingOut);
    if (!success) {
        // The flag is cleared by the alert's callback and not here, so it lasts until the player
        // has dealt with the alert.
        ModalAlert::tell(kErrorNimboText, this, this,
                         static_cast<engine::CallFunc>(&RegisterScene::onModalAlertCallbackGuestError));
        return;
    }
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    // A guest has no name of their own to log in with, so the device identifier is stored as the
    // username.
    store->setItem(velmorix::kKeyUsername, store->getItem(velmorix::kKeyOpenUdid).value_or(""));
    store->setItem(velmorix::kKeyAccountType, velmorix::kAccountGuest);
    checkVersion();
}

void RegisterScene::onModalAlertCallbackGuestError() {
    // Without this a device marked as registered by mistake would skip the creation on every later
    // press. It touches just the store, so it needs no test for leaving.
    sys::LocalStorage::sharedInstance()->removeItem(velmorix::kKeyGuestRegistered);
}

// Facebook

void RegisterScene::onFacebookPressed(engine::Ref*) {
    if (isLeaving()) return;
    playButtonSound();
    velmorix::publishEvent("Register", "Facebook", 1);
    // The step runs after kAccountStepDelay, and facebookStep tests again whether the screen is
    // leaving, as that may change during the wait.
    scheduleOnce([this](float) { facebookStep(); }, kAccountStepDelay, "RegisterScene.facebook");
}

void RegisterScene::facebookStep() {
    if (isLeaving()) return;
    // Takes one of three ways. A token at hand goes straight to asking who the user is; a failure
    // noted earlier in the application shows the alert without opening a session; otherwise a
    // session is opened and onFacebookSessionOpened goes on from there.
    if (!facebookToken().empty()) {
        askFacebookMe();
        return;
    }
    AppDelegate* app = AppDelegate::sharedApplication();
    if (app && app->getErrorFb()) {
        ENGINE_LOG("Showing error alert for errorFb...");
        showFacebookError();
        return;
    }
    NimboSDKFacebook::sharedFacebook()->openSessionWithReadPermissions(
        {}, this, NIMBO_FACEBOOK_SESSION_HANDLER(RegisterScene::onFacebookSessionOpened));
}

void RegisterScene::onFacebookSessionOpened(bool success, bool, const char* error) {
    if (isLeaving()) return;
    AppDelegate* app = AppDelegate::sharedApplication();
    if (success) {
        if (app) app->setErrorFb(false);
        askFacebookMe();
        return;
    }
    // The mark is kept in the application object and not in this scene, so it is still there when
    // the screen is built again.
    if (app) app->setErrorFb(true);
    // A null error must not reach the %s of the log, hence the empty text.
    ENGINE_LOG("Error login FB2: %s", error ? error : "");
    showFacebookError();
}

void RegisterScene::showFacebookError() {
    // The alert waits kAccountStepDelay instead of opening inside the callback that found the
    // error, and is given up if the screen starts to leave meanwhile.
    scheduleOnce(
        [this](float) {
            if (!isLeaving()) ModalAlert::tell(kErrorFacebookText, this, nullptr, nullptr);
        },
        kAccountStepDelay, "RegisterScene.facebookError");
}

void RegisterScene::askFacebookMe() {
    // The loading sequence started here spans the whole chain of request, creation and login; the
    // step where the chain stops has to end it.
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    NimboSDKFacebook::sharedFacebook()->requestWithGraphPath(
        "/me", nullptr, "GET", this, NIMBO_FACEBOOK_GRAPH_HANDLER(RegisterScene::onFacebookMeEnded));
}

void RegisterScene::onFacebookMeEnded(rapidjson::Document* answer) {
    if (isLeaving()) return;
    // A null answer, one that is not an object and one without "id" all end up as the same empty
    // value.
    const std::optional<std::string> id =
        answer && answer->IsObject() ? qjson::lenientText(*answer, "id") : std::nullopt;
    if (velmorix::isEmpty(id)) {
        // An answer without a user id would make a login that sends nothing and never answers.
        runSequence(velmorix::kLoadingOut);
        showFacebookError();
        return;
    }
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    store->setItem(velmorix::kKeyUsername, *id);
    // Kept in a member because the creation callback brings only a bool, and the login that
    // follows needs the id.
    fbUid_ = *id;
    if (store->isItemEqual(velmorix::kKeyFbRegistered, "true")) {
        loginWithFacebook();
        return;
    }
    TNBUser user;
    fillNewAccount(user, velmorix::kAccountFacebook, nickname(kFacebookNicknameFormat, velmorix::guestName()),
                   std::nullopt);
    TCredentials credentials;
    credentials.setOpen_udid(velmorix::openUDID());
    credentials.setFb_access_token(facebookToken());
    credentials.setFb_uid(fbUid_);
    user.setCredentials(credentials);
    velmorix::publishEvent("Users", "Facebook", 1);
    NimboSDKUser::createUser(&user, this,
                             NIMBO_BOOL_HANDLER(RegisterScene::onNimboCallbackFacebookCreateEnded));
}

void RegisterScene::onNimboCallbackFacebookCreateEnded(bool) {
    if (isLeaving()) return;
    // As with the guest, the account may exist already, so the flag is set without looking at the
    // result.
    sys::LocalStorage::sharedInstance()->setItem(velmorix::kKeyFbRegistered, "true");
    loginWithFacebook();
}

void RegisterScene::loginWithFacebook() {
    // The token is read again, since the session may have lost it while the creation was under
    // way. With either part missing the chain ends here with the alert, as no login callback would
    // come to end the loading.
    const std::string token = facebookToken();
    if (fbUid_.empty() || token.empty()) {
        runSequence(velmorix::kLoadingOut);
        showFacebookError();
        return;
    }
    NimboSDKUser::loginUserWithFacebook(fbUid_, token, this,
                                        NIMBO_BOOL_HANDLER(RegisterScene::onNimboCallbackFacebookLoginEnded));
}

void RegisterScene::onNimboCallbackFacebookLoginEnded(bool success) {
    if (isLeaving()) return;
    runSequence(velmorix::kLoadingOut);
    if (!success) {
        ModalAlert::tell(kErrorFacebookLoginText, this, this,
                         static_cast<engine::CallFunc>(&RegisterScene::onModalAlertCallbackFacebookError));
        return;
    }
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    // For this account type the password entry holds the access token; the username was stored
    // earlier, when the user id arrived.
    store->setItem(velmorix::kKeyPassword, facebookToken());
    store->setItem(velmorix::kKeyAccountType, velmorix::kAccountFacebook);
    checkVersion();
}

void RegisterScene::onModalAlertCallbackFacebookError() {
    // The next press then goes through the creation again before the login.
    sys::LocalStorage::sharedInstance()->removeItem(velmorix::kKeyFbRegistered);
}

// E-mail

void RegisterScene::onLoginPressed(engine::Ref*) {
    if (isLeaving()) return;
    playButtonSound();
    velmorix::publishEvent("Register", "Nimbo", 1);
    // No request is made here: the e-mail screen does its own registration and login.
    leaveFor("RegisterLoginScene", 0);
}
