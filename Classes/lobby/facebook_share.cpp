/*
 * Connects the player to Facebook and shares the game there, through one button for each. A press
 * asks in a modal alert, a yes schedules the SDK request on the lobby's screen, and the SDK
 * answers through a callback on this object, which changes the buttons, opens the next dialog or
 * schedules a message. Time passes between these steps, so each handler first checks whether the
 * lobby is leaving. The app delegate's error flag, set and cleared by the session callback, is
 * read before later requests.
 */
#include "lobby/facebook_share.h"

#include <string>

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "nimbo_sdk_facebook.h"
#include "qjson/json.h"
#include "shell/app_delegate.h"
#include "shell/game_settings.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"

namespace lobby {

namespace {

// Seconds, used for messages and requests alike, so both run from the scheduler and not inside the
// callback that asked for them.
constexpr float kFacebookDelay = 0.1f;
constexpr const char* kFacebookError = "Error de Facebook.\nRevisa tus permisos e inténtalo de nuevo";

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// The flag counts on Android only; elsewhere a failed session does not stop the next request.
bool facebookFailedBefore() {
    AppDelegate* app = AppDelegate::sharedApplication();
    return app && app->getErrorFb() && velmorix::IsAndroid();
}

}  // namespace

// Exactly one of the two buttons is shown, depending on whether the SDK holds an access token. A
// session opened later swaps them in onFacebookSessionOpened.
void FacebookShare::build() {
    const bool conFacebook = NimboSDKFacebook::sharedFacebook()->getAccessToken().has_value();
    frame_.setButtonVisible("facebookButton", !conFacebook);
    frame_.setButtonVisible("redesButton", conFacebook);
}

// The text is copied because the lambda runs after the caller has returned. The weak reference
// lets this object go away during the delay, in which case nothing is told.
void FacebookShare::tellLater(const char* text, const char* key) {
    engine::WeakRef<FacebookShare> self(this);
    const std::string texto = text;
    frame_.screen().scheduleOnce(
        [self, texto](float) {
            if (FacebookShare* s = self.get(); s && !s->frame_.leaving()) s->frame_.tell(texto);
        },
        kFacebookDelay, key);
}

// The request is a plain function pointer, so callers pass lambdas without captures and get the
// object as an argument, already checked to be alive. The error flag is read when the delay ends,
// not at the press.
void FacebookShare::askFacebookLater(const char* key, void (*ask)(FacebookShare*)) {
    engine::WeakRef<FacebookShare> self(this);
    frame_.screen().scheduleOnce(
        [self, ask](float) {
            FacebookShare* s = self.get();
            if (!s || s->frame_.leaving()) return;
            // A platform that refused before refuses again: it is told, not asked.
            if (facebookFailedBefore()) {
                s->frame_.tell(kFacebookError);
                return;
            }
            ask(s);
        },
        kFacebookDelay, key);
}

// A null sender means a call from code rather than a press, and plays no sound.
void FacebookShare::onFbPressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    ModalAlert::ask("¿Quieres conectar con Facebook?", &frame_.screen(), this,
                    ENGINE_CALLFUNC(FacebookShare::onModalAlertCallbackFacebookSi), nullptr);
}

// The empty list asks for no particular read permissions.
void FacebookShare::onModalAlertCallbackFacebookSi() {
    askFacebookLater("PartidasScene.facebook", [](FacebookShare* s) {
        NimboSDKFacebook::sharedFacebook()->openSessionWithReadPermissions(
            {}, s, NIMBO_FACEBOOK_SESSION_HANDLER(FacebookShare::onFacebookSessionOpened));
    });
}

void FacebookShare::onFacebookSessionOpened(bool ok, bool, const char* error) {
    if (frame_.leaving()) return;
    AppDelegate* app = AppDelegate::sharedApplication();
    if (ok) {
        if (app) app->setErrorFb(false);
        frame_.setButtonVisible("facebookButton", false);
        frame_.setButtonVisible("redesButton", true);
        return;
    }
    // The error may be null, and a null pointer must not reach %s.
    ENGINE_LOG("PartidasScene: Facebook session failed: %s", error ? error : "");
    if (app) app->setErrorFb(true);
    tellLater(kFacebookError, "PartidasScene.facebookError");
}

// Where the native share is available it does the whole job; the alert and the publish request
// below serve the remaining platforms.
void FacebookShare::onRedesPressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    if (velmorix::IsAndroid() || velmorix::IsIOS6orGreater()) {
        velmorix::nativeShare();
        return;
    }
    ModalAlert::ask("¿Quieres compartir el Quindál en Facebook con tus amigos?", &frame_.screen(), this,
                    ENGINE_CALLFUNC(FacebookShare::onModalAlertCallbackCompartirSi), nullptr);
}

void FacebookShare::onModalAlertCallbackCompartirSi() {
    askFacebookLater("PartidasScene.compartir", [](FacebookShare* s) {
        NimboSDKFacebook::sharedFacebook()->reauthorizeSessionWithPublishPermissions(
            {"publish_actions"}, s, NIMBO_FACEBOOK_SESSION_HANDLER(FacebookShare::onFacebookPublishGranted));
    });
}

// Unlike a failed session, a refusal here leaves the error flag alone and only shows the message.
void FacebookShare::onFacebookPublishGranted(bool ok, bool, const char*) {
    if (frame_.leaving()) return;
    if (!ok) {
        tellLater(kFacebookError, "PartidasScene.facebookError");
        return;
    }
    AppDelegate* app = AppDelegate::sharedApplication();
    // Without an app delegate the settings are defaults, and without the player's record the
    // nickname is empty; the dialog is opened either way.
    const velmorix::GameSettings settings = app ? app->getSettings() : velmorix::GameSettings{};
    const rapidjson::Value* me = frame_.cache().getMe();
    const std::string nick = me ? qjson::lenientText(*me, "nickname").value_or("") : "";
    rapidjson::Document params(rapidjson::kObjectType);
    auto& a = params.GetAllocator();
    // Key and value are both copied into the document's allocator, since the strings passed in may
    // be temporaries that end with the call.
    auto put = [&](const char* key, const std::string& value) {
        params.AddMember(rapidjson::Value(key, a), rapidjson::Value(value.c_str(), a), a);
    };
    put("app_id", settings.facebookAppId);
    put("description", nick + " está jugando al Quindál. ¡Descubre cómo!");
    put("link", settings.webPageUrl);
    // Here the platform's own share sheet is not available.
    put("picture", settings.sharePictureUrl);
    NimboSDKFacebook::sharedFacebook()->dialog(
        "feed", &params, this, NIMBO_FACEBOOK_GRAPH_HANDLER(FacebookShare::onFacebookFeedEnded));
}

// The presence of one of the three keys is enough to end without thanks, whatever its value.
void FacebookShare::onFacebookFeedEnded(rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    if (answer && answer->IsObject())
        for (const char* key : {"cancel", "cancelled", "error"})
            if (answer->HasMember(key)) return;
    tellLater("¡Gracias!.\nHas compartido el Quindál en Facebook", "PartidasScene.gracias");
}

}  // namespace lobby
