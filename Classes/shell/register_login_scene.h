// register_login_scene.h — the e-mail account screen: first the choice between having an account and
// having none, then the account panel with the e-mail and password fields whose button logs in or
// creates the account. In login mode a link asks the server to mail a reset code, which the player
// types with a new password in a third panel.
//
// The screen opens in login mode when an e-mail login succeeded before on this device; the third
// failed login of one visit forgets that, so the next visit opens at the choice again.
#pragma once

#include <string>

#include "engine/control_button.h"
#include "engine/edit_box.h"
#include "engine/scale9_sprite.h"
#include "nimbo_sdk_user.h"
#include "shell/account_scene.h"
#include "shell/screens.h"

constexpr const char* kFaltaLoginText =
    "Introduzca el correo electrónico y la contraseña para entrar en su cuenta";
constexpr const char* kFaltaCrearText =
    "Introduzca el correo electrónico y la contraseña para crear una cuenta";
constexpr const char* kLoginIncorrectoText = "Usuario o contraseña incorrecta";
constexpr const char* kCorreoExisteText = "El correo electrónico ya existe";
constexpr const char* kFaltaCorreoOlvidoText =
    "Escribe tu correo electrónico para recibir una nueva contraseña";
// The same answer whether or not the address has an account.
constexpr const char* kOlvidoEnviadoText =
    "Si hay una cuenta con ese correo, te hemos enviado un código para elegir una contraseña nueva";
constexpr const char* kOlvidoErrorText =
    "No se ha podido pedir una nueva contraseña.\nInténtalo de nuevo más tarde";
constexpr const char* kFaltaCodigoText = "Escribe el código del correo y tu nueva contraseña";
constexpr const char* kCodigoNoValidoText = "El código no es válido o ha caducado";
constexpr const char* kClaveCambiadaText = "Ya tienes tu nueva contraseña.\nEntra con ella";
constexpr const char* kClaveCortaText = "La contraseña debe tener al menos 6 caracteres";
constexpr const char* kCorreoNoValidoText = "Introduce un correo electrónico válido";
constexpr const char* kSinServidorText =
    "No se puede conectar con el servidor.\nInténtalo de nuevo más tarde";
constexpr const char* kDemasiadosIntentosText = "Demasiados intentos.\nEspera un momento y vuelve a probar";
// Why the server refused a registration or a login, in the player's words; `otro` for any other
// refusal.
std::string motivoRechazo(const NimboRefusal& rechazo, const char* otro);
// The server takes passwords of at least this many characters.
constexpr size_t kMinPasswordLength = 6;
// From this failed login of one visit on, the screen stops opening in login mode.
constexpr int kFallosHastaOlvidar = 3;

class RegisterLoginScene : public AccountScene {
public:
    static RegisterLoginScene* create();

    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    // Builds the two text fields over their backgrounds and picks the mode.
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnter() override;

    void onSiTengoPressed(engine::Ref* sender);
    void onNoTengoPressed(engine::Ref* sender);
    void onLoginPressed(engine::Ref* sender);
    void onOlvidoPressed(engine::Ref* sender);
    void onCambiarPressed(engine::Ref* sender);
    void onVolverCuentaPressed(engine::Ref* sender);

    void onNimboCallbackLoginEnded(bool success);
    void onNimboCallbackCreateEnded(bool success);
    void onNimboCallbackResetEnded(bool success);
    void onNimboCallbackRestoreEnded(bool success);
    void onModalAlertCallbackCodigoEnviado();

    bool getLoginMode() const { return loginMode_; }
    int getFallos() const { return fallos_; }
    engine::EditBox* getUsuarioField() const { return usuario_; }
    engine::EditBox* getPasswordField() const { return password_; }
    engine::Node* getBotones() const { return botones_; }
    engine::Node* getCuenta() const { return cuenta_; }
    engine::ControlButton* getLoginButton() const { return loginButton_; }
    engine::ControlButton* getBackButton() const { return backButton_; }
    engine::ControlButton* getOlvidoButton() const { return olvidoButton_; }
    engine::Node* getNuevaClave() const { return nuevaClave_; }
    engine::EditBox* getCodigoField() const { return codigo_; }
    engine::EditBox* getNuevaField() const { return nueva_; }
    engine::ControlButton* getCambiarButton() const { return cambiarButton_; }
    engine::ControlButton* getVolverButton() const { return volverButton_; }

protected:
    RegisterLoginScene() = default;

private:
    void showCuenta(bool loginMode);
    void login();
    engine::EditBox* buildField(engine::Scale9Sprite* background, engine::EditBoxInputMode mode, bool masked);
    void showNuevaClave();

    engine::Node* botones_ = nullptr;
    engine::Node* cuenta_ = nullptr;
    engine::Scale9Sprite* usuarioBg_ = nullptr;
    engine::Scale9Sprite* passwordBg_ = nullptr;
    engine::ControlButton* loginButton_ = nullptr;
    engine::ControlButton* backButton_ = nullptr;
    engine::ControlButton* olvidoButton_ = nullptr;
    engine::Node* nuevaClave_ = nullptr;
    engine::Scale9Sprite* codigoBg_ = nullptr;
    engine::Scale9Sprite* nuevaBg_ = nullptr;
    engine::ControlButton* cambiarButton_ = nullptr;
    engine::ControlButton* volverButton_ = nullptr;
    engine::EditBox* usuario_ = nullptr;
    engine::EditBox* password_ = nullptr;
    engine::EditBox* codigo_ = nullptr;
    engine::EditBox* nueva_ = nullptr;
    bool loginMode_ = false;
    int fallos_ = 0;
};

class RegisterLoginSceneLoader : public velmorix::ScreenLoader<RegisterLoginSceneLoader, RegisterLoginScene> {
};
