/*
 * Runs the e-mail account screen as three panels, one visible at a time: the choice, the account
 * fields and the new password. The button handlers check the typed texts first, then start the
 * loading sequence and send one request; the matching callback ends the sequence and shows the
 * result or goes on to the next step. Creating an account and logging in share the same fields and
 * button, told apart by loginMode_, and a created account goes straight on to login(). A reset
 * code leads back to the account panel with the new password filled in. The callbacks do nothing
 * once the screen is leaving.
 */
#include "shell/register_login_scene.h"

#include <cctype>

#include "Velmorix.h"
#include "engine/log.h"
#include "nimbo_sdk_user.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/online_session.h"

namespace {

constexpr const char* kFieldFont = "Helvetica";
constexpr float kFieldFontSize = 12;
constexpr float kPlaceholderFontSize = 10;
constexpr const char* kUsuarioPlaceholder = "Correo electrónico";
constexpr const char* kPasswordPlaceholder = "Contraseña";
constexpr const char* kCodigoPlaceholder = "Código del correo";
constexpr const char* kNuevaPlaceholder = "Contraseña nueva";
constexpr const char* kEntrarTitle = "Entrar";
constexpr const char* kCrearTitle = "Crear cuenta";

std::string trimmed(std::string text) {
    return velmorix::trim(text);
}

// Reset codes are hexadecimal; anything else never reaches the request's path.
bool isResetCode(const std::string& code) {
    // Without this test an empty code would pass, since the loop would find nothing to refuse.
    if (code.empty()) return false;
    for (unsigned char c : code)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace

// Returns an autoreleased scene, so the caller must retain it or add it to a parent to keep it,
// and must not delete it. A failed init gives null.
RegisterLoginScene* RegisterLoginScene::create() {
    auto* s = new RegisterLoginScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

engine::BindResult RegisterLoginScene::bindSceneMember(engine::Ref*, const std::string& name,
                                                       engine::Node* node) {
    // The strings are the member names used by the scene being loaded, so renaming one here breaks
    // its link. A name the scene does not supply leaves its field null, which is why the code
    // below tests the nodes before using them.
    engine::BindResult r = engine::MemberMatch(name, node)
                               .bind("botones", botones_)
                               .bind("cuenta", cuenta_)
                               .bind("usuarioBg", usuarioBg_)
                               .bind("passwordBg", passwordBg_)
                               .bind("loginButton", loginButton_)
                               .bind("backButton", backButton_)
                               .bind("olvidoButton", olvidoButton_)
                               .bind("nuevaClave", nuevaClave_)
                               .bind("codigoBg", codigoBg_)
                               .bind("nuevaBg", nuevaBg_)
                               .bind("cambiarButton", cambiarButton_)
                               .bind("volverButton", volverButton_)
                               .bind("loading", loading_)
                               .result();
    if (r == engine::BindResult::Unknown) ENGINE_LOGW("RegisterLoginScene: unknown member %s", name.c_str());
    return r;
}

engine::SceneHandler RegisterLoginScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    using R = RegisterLoginScene;
    // A name that matches nothing gives an empty handler, which is logged and returned as it is.
    engine::SceneHandler h = engine::HandlerMatch(name, this)
                                 .bind("onBackPressed", ENGINE_CALLFUNCO(R::onBackPressed))
                                 .bind("onSiTengoPressed", ENGINE_CALLFUNCO(R::onSiTengoPressed))
                                 .bind("onNoTengoPressed", ENGINE_CALLFUNCO(R::onNoTengoPressed))
                                 .bind("onLoginPressed", ENGINE_CALLFUNCO(R::onLoginPressed))
                                 .bind("onOlvidoPressed", ENGINE_CALLFUNCO(R::onOlvidoPressed))
                                 .bind("onCambiarPressed", ENGINE_CALLFUNCO(R::onCambiarPressed))
                                 .bind("onVolverCuentaPressed", ENGINE_CALLFUNCO(R::onVolverCuentaPressed))
                                 .result();
    if (!h) ENGINE_LOGW("RegisterLoginScene: unknown handler %s", name.c_str());
    return h;
}

engine::EditBox* RegisterLoginScene::buildField(engine::Scale9Sprite* background,
                                                engine::EditBoxInputMode mode, bool masked) {
    // Null here means that the layout lacks this field; the handlers that need the box then return
    // at once.
    if (!background || !background->getParent()) return nullptr;
    engine::Node* parent = background->getParent();
    // The box takes the background as its frame, which leaves the parent: keep it alive meanwhile.
    engine::RefPtr<engine::Scale9Sprite> keep(background);
    // The placement is read before the background is moved and handed over, because the box must
    // take its exact place in the parent.
    const engine::Vec2 position = background->getPosition();
    const engine::Vec2 anchor = background->getAnchorPoint();
    const engine::Size size = background->getContentSize();
    // From here on the position counts inside the box: a background of 200 by 40 is put at (100,
    // 20), its centre.
    background->setPosition(engine::Vec2(size.width / 2, size.height / 2));
    engine::EditBox* box = engine::EditBox::create(size, background);
    if (!box) return nullptr;
    box->setAnchorPoint(anchor);
    box->setPosition(position);
    box->setFont(kFieldFont, kFieldFontSize);
    box->setFontColor(engine::Color3B{0, 0, 0});
    box->setInputMode(mode);
    // Passwords show as dots in every mode.
    if (masked) box->setInputFlag(engine::EditBoxInputFlag::Password);
    parent->addChild(box);
    return box;
}

void RegisterLoginScene::onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) {
    // The base class goes first, then the fields, whose backgrounds must already be bound. The
    // stored flag is looked at last, because showCuenta has to undo the hiding of the account
    // panel.
    AccountScene::onSceneLoaded(node, loader);
    usuario_ = buildField(usuarioBg_, engine::EditBoxInputMode::EmailAddress, false);
    password_ = buildField(passwordBg_, engine::EditBoxInputMode::SingleLine, true);
    codigo_ = buildField(codigoBg_, engine::EditBoxInputMode::SingleLine, false);
    nueva_ = buildField(nuevaBg_, engine::EditBoxInputMode::SingleLine, true);
    if (cuenta_) cuenta_->setVisible(false);
    if (nuevaClave_) nuevaClave_->setVisible(false);
    if (sys::LocalStorage::sharedInstance()->isItemEqual(velmorix::kKeyNimboRegistered, "true"))
        showCuenta(true);
}

void RegisterLoginScene::onEnter() {
    AccountScene::onEnter();
    for (auto [box, text] :
         {std::pair{usuario_, kUsuarioPlaceholder}, std::pair{password_, kPasswordPlaceholder}}) {
        if (!box) continue;
        box->setPlaceholderFont(kFieldFont, kPlaceholderFontSize);
        box->setPlaceHolder(text);
    }
}

// Brings up the account panel from any other state: from the choice, from the new password panel
// or while the scene loads. It hides both other panels, so callers need not know which one was
// showing. The typed texts are left alone, so an address survives a trip to the reset panel.
void RegisterLoginScene::showCuenta(bool loginMode) {
    loginMode_ = loginMode;
    if (botones_) botones_->setVisible(false);
    if (nuevaClave_) nuevaClave_->setVisible(false);
    if (cuenta_) cuenta_->setVisible(true);
    if (loginButton_)
        loginButton_->setTitleForState(loginMode ? kEntrarTitle : kCrearTitle, engine::ControlState::Normal);
    // Only an existing account can have forgotten its password.
    if (olvidoButton_) olvidoButton_->setVisible(loginMode);
}

void RegisterLoginScene::onSiTengoPressed(engine::Ref*) {
    playButtonSound();
    showCuenta(true);
}

void RegisterLoginScene::onNoTengoPressed(engine::Ref*) {
    showCuenta(false);
}

void RegisterLoginScene::onLoginPressed(engine::Ref*) {
    // The button serves both modes. Blank fields are refused in either, and a password of three
    // spaces counts as blank. The length is tested just for a new account; a login sends whatever
    // was typed and lets the server decide.
    if (isLeaving() || !usuario_ || !password_) return;
    playButtonSound();
    const bool missing = trimmed(usuario_->getText()).empty() || trimmed(password_->getText()).empty();
    if (loginMode_) {
        if (missing) {
            ModalAlert::tell(kFaltaLoginText, this, nullptr, nullptr);
            return;
        }
        // The loading sequence starts before the request, since the callback is what ends it.
        ModalAlert::block(this);
        runSequence(velmorix::kLoadingIn);
        login();
        return;
    }
    if (missing) {
        ModalAlert::tell(kFaltaCrearText, this, nullptr, nullptr);
        return;
    }
    // The server refuses shorter ones; the player should not read that the address is taken.
    if (password_->getText().size() < kMinPasswordLength) {
        ModalAlert::tell(kClaveCortaText, this, nullptr, nullptr);
        return;
    }
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    // The user is a local object handed over by pointer, so it must be complete before createUser
    // and is gone when this handler returns.
    TNBUser user;
    fillNewAccount(user, velmorix::kAccountNimbo, velmorix::guestName(), usuario_->getText());
    TCredentials credentials;
    credentials.setOpen_udid(velmorix::openUDID());
    credentials.setEmail(usuario_->getText());
    credentials.setPassword(password_->getText());
    user.setCredentials(credentials);
    velmorix::publishEvent("Users", "Nimbo", 1);
    NimboSDKUser::createUser(&user, this, NIMBO_BOOL_HANDLER(RegisterLoginScene::onNimboCallbackCreateEnded));
}

// Turns a refusal into a text, from the general to the particular. A status of 0 or less, or from
// 500 up, speaks of the server and not of what was typed. A 400 is told apart by the words in its
// error: one that mentions "password" gives kClaveCortaText, one that mentions "email" gives
// kCorreoNoValidoText. A 400 with neither word, or a status such as 401, falls through to `otro`,
// so each caller passes the text that fits its own request.
std::string motivoRechazo(const NimboRefusal& rechazo, const char* otro) {
    constexpr int kConflicto = 409, kPeticionMala = 400, kDemasiadas = 429, kErrorServidor = 500;
    if (rechazo.status <= 0 || rechazo.status >= kErrorServidor) return kSinServidorText;
    if (rechazo.status == kDemasiadas) return kDemasiadosIntentosText;
    if (rechazo.status == kConflicto) return kCorreoExisteText;
    if (rechazo.status == kPeticionMala) {
        if (rechazo.error.find("password") != std::string::npos) return kClaveCortaText;
        if (rechazo.error.find("email") != std::string::npos) return kCorreoNoValidoText;
    }
    return otro;
}

// The texts go exactly as typed: only the emptiness test trims them.
void RegisterLoginScene::login() {
    // Both the button in login mode and a successful creation come here, so the fields are read
    // again at this moment.
    NimboSDKUser::loginUserWithEmail(usuario_->getText(), password_->getText(), this,
                                     NIMBO_BOOL_HANDLER(RegisterLoginScene::onNimboCallbackLoginEnded));
}

void RegisterLoginScene::onNimboCallbackCreateEnded(bool success) {
    if (isLeaving()) return;
    // Only a failure ends the loading sequence here. After a success it keeps running through
    // login(), whose callback ends it.
    if (!success) {
        runSequence(velmorix::kLoadingOut);
        ModalAlert::tell(motivoRechazo(NimboSDKUser::lastRefusal(), kCorreoExisteText), this, nullptr,
                         nullptr);
        return;
    }
    login();
}

void RegisterLoginScene::onNimboCallbackLoginEnded(bool success) {
    if (isLeaving()) return;
    runSequence(velmorix::kLoadingOut);
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    if (!success) {
        // Kept in a local so that the count and the text are judged on the same refusal.
        const NimboRefusal rechazo = NimboSDKUser::lastRefusal();
        // A server that did not answer says nothing of the password.
        if (rechazo.status > 0) ++fallos_;
        // With a limit of 3, the refusals count 1, 2, 3 and the third removes the flag. Unanswered
        // requests in between leave the count where it was. The current panel stays in login mode,
        // as loginMode_ is not touched, and a later successful login sets the flag again.
        if (fallos_ >= kFallosHastaOlvidar) store->removeItem(velmorix::kKeyNimboRegistered);
        ModalAlert::tell(motivoRechazo(rechazo, kLoginIncorrectoText), this, nullptr, nullptr);
        return;
    }
    // Written after the server accepts, so a refused login leaves the stored name, password and
    // account type as they were.
    store->setItem(velmorix::kKeyNimboRegistered, "true");
    store->setItem(velmorix::kKeyUsername, usuario_->getText());
    store->setItem(velmorix::kKeyPassword, password_->getText());
    store->setItem(velmorix::kKeyAccountType, velmorix::kAccountNimbo);
    checkVersion();
}

// Forgotten password

void RegisterLoginScene::onOlvidoPressed(engine::Ref*) {
    if (isLeaving() || !usuario_) return;
    playButtonSound();
    // Here the trimmed address is what gets sent, unlike in login(), which sends the field as
    // typed. The password field plays no part and may be blank.
    const std::string email = trimmed(usuario_->getText());
    if (email.empty()) {
        ModalAlert::tell(kFaltaCorreoOlvidoText, this, nullptr, nullptr);
        return;
    }
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    NimboSDKUser::resetPassword(email, this,
                                NIMBO_BOOL_HANDLER(RegisterLoginScene::onNimboCallbackResetEnded));
}

void RegisterLoginScene::onNimboCallbackResetEnded(bool success) {
    if (isLeaving()) return;
    runSequence(velmorix::kLoadingOut);
    if (!success) {
        ModalAlert::tell(kOlvidoErrorText, this, nullptr, nullptr);
        return;
    }
    // The code panel opens from the alert's callback, so the player gets to read that a code was
    // mailed before being asked for it.
    ModalAlert::tell(kOlvidoEnviadoText, this, this,
                     static_cast<engine::CallFunc>(&RegisterLoginScene::onModalAlertCallbackCodigoEnviado));
}

void RegisterLoginScene::onModalAlertCallbackCodigoEnviado() {
    // Tested again because the screen may have begun to leave while the alert was up.
    if (!isLeaving()) showNuevaClave();
}

void RegisterLoginScene::showNuevaClave() {
    // Returning before anything is hidden keeps the account panel usable in a layout without the
    // third panel.
    if (!nuevaClave_) return;
    // Clears what an earlier attempt left, since a new code was asked for.
    if (codigo_) codigo_->setText("");
    if (nueva_) nueva_->setText("");
    if (cuenta_) cuenta_->setVisible(false);
    nuevaClave_->setVisible(true);
}

void RegisterLoginScene::onVolverCuentaPressed(engine::Ref*) {
    playButtonSound();
    // Goes back to login mode, the one mode that shows the reset link.
    showCuenta(true);
}

void RegisterLoginScene::onCambiarPressed(engine::Ref*) {
    if (isLeaving() || !codigo_ || !nueva_) return;
    playButtonSound();
    // The code is trimmed both for the tests and for the request, so " 3fa9 " pasted with spaces
    // is sent as "3fa9", while "3fg9" is refused here without a request. The new password is sent
    // as typed.
    const std::string code = trimmed(codigo_->getText());
    if (code.empty() || trimmed(nueva_->getText()).empty()) {
        ModalAlert::tell(kFaltaCodigoText, this, nullptr, nullptr);
        return;
    }
    if (!isResetCode(code)) {
        ModalAlert::tell(kCodigoNoValidoText, this, nullptr, nullptr);
        return;
    }
    if (nueva_->getText().size() < kMinPasswordLength) {
        ModalAlert::tell(kClaveCortaText, this, nullptr, nullptr);
        return;
    }
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    NimboSDKUser::restorePassword(code, nueva_->getText(), this,
                                  NIMBO_BOOL_HANDLER(RegisterLoginScene::onNimboCallbackRestoreEnded));
}

void RegisterLoginScene::onNimboCallbackRestoreEnded(bool success) {
    if (isLeaving()) return;
    runSequence(velmorix::kLoadingOut);
    // After a refusal the panel stays open with its texts, so the player can correct the code and
    // try again.
    if (!success) {
        ModalAlert::tell(kCodigoNoValidoText, this, nullptr, nullptr);
        return;
    }
    // The new password is ready to log in with.
    if (password_ && nueva_) password_->setText(nueva_->getText());
    // Changing the password does not log in by itself: the player presses the button, which
    // showCuenta has set to login.
    showCuenta(true);
    ModalAlert::tell(kClaveCambiadaText, this, nullptr, nullptr);
}
