// The main menu's online half: going online with the stored account and the version check.
#include "engine/audio.h"
#include "engine/log.h"
#include "menu/main_scene.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"

namespace {

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

}  // namespace

void MainScene::goToScreen(const std::string& screen, float fadeSeconds) {
    ModalAlert::block(this);
    saliendo_ = true;
    if (velmorix::loadScreen(screen, fadeSeconds)) return;
    saliendo_ = false;
    ModalAlert::unblock(this);
}

void MainScene::showSessionLabel(const std::string& text) {
    if (!sessionLabel_) return;
    sessionLabel_->setString(text);
    sessionLabel_->setVisible(true);
}

// Going online

void MainScene::onPartidasPressed(engine::Ref*) {
    if (saliendo_) return;
    playButtonSound();
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    if (cache->getMe()) {
        checkVersion();
        return;
    }
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    const std::optional<std::string> username = velmorix::storedText(velmorix::kKeyUsername);
    const std::string accountType = store->getItem(velmorix::kKeyAccountType).value_or("");
    if (!username) {
        goToScreen("RegisterScene", 0);
        return;
    }
    if (!cache->getAvailable()) {
        ModalAlert::tell("Nimbo no está disponible en estos momentos", this, nullptr, nullptr);
        return;
    }
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    if (accountType == velmorix::kAccountNimbo) {
        showSessionLabel("Iniciando sesión como " + *username);
        const std::string password = store->getItem(velmorix::kKeyPassword).value_or("");
        // A login without a password sends nothing and would never answer.
        if (password.empty()) {
            loginFailed();
            return;
        }
        NimboSDKUser::loginUserWithEmail(*username, password, this,
                                         NIMBO_BOOL_HANDLER(MainScene::onNimboCallbackLoginEnded));
    } else if (accountType == velmorix::kAccountFacebook) {
        NimboSDKFacebook::sharedFacebook()->openSessionWithReadPermissions(
            {}, this, NIMBO_FACEBOOK_SESSION_HANDLER(MainScene::onFacebookSessionOpened));
    } else if (accountType == velmorix::kAccountGuest) {
        showSessionLabel("Iniciando sesión como 'Invitado'");
        if (velmorix::openUDID().empty()) {
            loginFailed();
            return;
        }
        NimboSDKUser::loginUserWithOpenUDID(this, NIMBO_BOOL_HANDLER(MainScene::onNimboCallbackLoginEnded));
    } else {
        goToScreen("RegisterScene", 0);
    }
}

void MainScene::onFacebookSessionOpened(bool success, bool, const char*) {
    if (saliendo_) return;
    const std::string token = NimboSDKFacebook::sharedFacebook()->getAccessToken().value_or("");
    const std::optional<std::string> username = velmorix::storedText(velmorix::kKeyUsername);
    if (!success || token.empty() || !username) {
        goToScreen("RegisterScene", 0);
        return;
    }
    showSessionLabel("Iniciando sesión con 'Facebook'");
    NimboSDKUser::loginUserWithFacebook(*username, token, this,
                                        NIMBO_BOOL_HANDLER(MainScene::onNimboCallbackLoginEnded));
}

void MainScene::onNimboCallbackLoginEnded(bool success) {
    if (saliendo_) return;
    if (!success) {
        loginFailed();
        return;
    }
    runSequence(velmorix::kLoadingOut);
    if (sessionLabel_) sessionLabel_->setVisible(false);
    checkVersion();
}

// The stored account no longer signs in: forget it and let the player choose again.
void MainScene::loginFailed() {
    runSequence(velmorix::kLoadingOut);
    if (sessionLabel_) sessionLabel_->setVisible(false);
    velmorix::forgetStoredAccount(true);
    goToScreen("RegisterScene", 0);
}

void MainScene::checkVersion() {
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    velmorix::runVersionCheck(this, NIMBO_DATA_HANDLER(MainScene::onNimboCallbackVersionEnded));
}

void MainScene::onNimboCallbackVersionEnded(bool success, rapidjson::Document* result) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    if (velmorix::versionLetsThrough(this, success, result))
        goToScreen(velmorix::kLobbyScreen, velmorix::kScreenFadeSeconds);
}
