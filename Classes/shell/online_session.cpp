/*
 * Supports the screens on the way online: it turns the loading spinner, asks the server for the
 * required version and judges the answer, and reads or clears the stored account.
 * versionLetsThrough wraps versionCheckPasses and adds the alert when the version does not match.
 */
#include "shell/online_session.h"

#include "Velmorix.h"
#include "engine/actions.h"
#include "engine/log.h"
#include "nimbo_sdk_script.h"
#include "qjson/json.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"

namespace velmorix {

engine::Node* loadingSpinner(engine::Node* loading) {
    if (!loading || loading->getChildren().empty()) return nullptr;
    engine::Node* holder = loading->getChildren().front();
    return holder->getChildren().empty() ? nullptr : holder->getChildren().front();
}

void startSpinner(engine::Node* loading) {
    engine::Node* spinner = loadingSpinner(loading);
    if (!spinner) return;
    // Drops a rotation already running, so that starting twice does not stack two and spin faster.
    spinner->stopAllActions();
    spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(kSpinnerTurnSeconds, 360)));
}

void stopSpinner(engine::Node* loading) {
    engine::Node* spinner = loadingSpinner(loading);
    if (!spinner) return;
    spinner->stopAllActions();
    // The stopped action leaves the spinner at whatever angle it had reached.
    spinner->setRotation(0);
}

void runVersionCheck(engine::Ref* target, NimboDataHandler handler) {
    rapidjson::Document parameters(rapidjson::kObjectType);
    NimboSDKScript::run(kVersionScript, &parameters, target, handler);
}

bool versionCheckPasses(bool success, const rapidjson::Document* result) {
    ENGINE_LOG("Result version: %d", success ? 1 : 0);
    if (!success) return true;
    rapidjson::Document wrapped(rapidjson::kObjectType);
    rapidjson::Value data;
    // With no result, data stays JSON null, so a successful request without an object answer does
    // not pass.
    if (result) data.CopyFrom(*result, wrapped.GetAllocator());
    wrapped.AddMember("data", data, wrapped.GetAllocator());
    const std::string app = version();
    ENGINE_LOG("Game version: %s, Received required version: %s", app.c_str(),
               qjson::toJson(wrapped).c_str());
    // AddMember moved the value and left data null, so it has to be read back from wrapped.
    const rapidjson::Value& inner = wrapped["data"];
    if (!inner.IsObject()) return false;
    const std::optional<std::string> required = qjson::lenientText(inner, "version");
    // Text is compared, not version order: "1.2" does not match "1.2.0", and a newer application
    // fails as an older one does.
    return required && *required == app;
}

bool versionLetsThrough(engine::Node* screen, bool success, const rapidjson::Document* result) {
    if (versionCheckPasses(success, result)) return true;
    ModalAlert::tell(kNuevaVersionText, screen, nullptr, nullptr);
    return false;
}

void forgetStoredAccount(bool registrationMarks) {
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    for (const char* key : {kKeyUsername, kKeyPassword, kKeyAccountType}) store->removeItem(key);
    // The device id and the Nimbo registration mark are kept in either case.
    if (!registrationMarks) return;
    store->removeItem(kKeyGuestRegistered);
    store->removeItem(kKeyFbRegistered);
}

std::optional<std::string> storedText(const char* key) {
    std::optional<std::string> value = sys::LocalStorage::sharedInstance()->getItem(key);
    if (isEmpty(value)) return std::nullopt;
    return value;
}

}  // namespace velmorix
