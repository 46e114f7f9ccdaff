// register_scene.h — the account choice: play as a guest (an account bound to this device), sign in
// with Facebook, or go on to the e-mail screen. Each successful sign-in stores the account, runs the
// version check and opens the lobby.
#pragma once

#include <string>

#include "engine/control_button.h"
#include "shell/account_scene.h"
#include "shell/screens.h"

constexpr const char* kErrorNimboText = "Error de Nimbo.\nInténtalo de nuevo más tarde";
// The first form shows when no session can be opened, the second when the backend refuses the login.
constexpr const char* kErrorFacebookText = "Error de Facebook.\nRevisa tus permisos e inténtalo de nuevo";
constexpr const char* kErrorFacebookLoginText =
    "Error de Facebook.\nRevisa tus permisos e Inténtalo de nuevo";

class RegisterScene : public AccountScene {
public:
    static RegisterScene* create();

    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;

    void onGuestPressed(engine::Ref* sender);
    void onFacebookPressed(engine::Ref* sender);
    void onLoginPressed(engine::Ref* sender);

    void onNimboCallbackGuestCreateEnded(bool success);
    void onNimboCallbackGuestLoginEnded(bool success);
    void onFacebookSessionOpened(bool success, bool cancelled, const char* error);
    void onFacebookMeEnded(rapidjson::Document* answer);
    void onNimboCallbackFacebookCreateEnded(bool success);
    void onNimboCallbackFacebookLoginEnded(bool success);
    void onModalAlertCallbackGuestError();
    void onModalAlertCallbackFacebookError();

    engine::ControlButton* getGuestButton() const { return guestButton_; }
    engine::ControlButton* getFbButton() const { return fbButton_; }
    engine::ControlButton* getLoginButton() const { return loginButton_; }
    engine::ControlButton* getBackButton() const { return backButton_; }
    engine::Node* getBotones() const { return botones_; }

protected:
    RegisterScene() = default;

private:
    void loginAsGuest();
    void facebookStep();
    void askFacebookMe();
    void loginWithFacebook();
    void showFacebookError();

    engine::ControlButton* guestButton_ = nullptr;
    engine::ControlButton* fbButton_ = nullptr;
    engine::ControlButton* loginButton_ = nullptr;
    engine::ControlButton* backButton_ = nullptr;
    engine::Node* botones_ = nullptr;
    // The Facebook user id of the account being registered.
    std::string fbUid_;
};

class RegisterSceneLoader : public velmorix::ScreenLoader<RegisterSceneLoader, RegisterScene> {};
