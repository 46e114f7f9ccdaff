// nimbo_platform_desktop.cpp — the push entries and the Facebook adapter on desktop.
//
// Every entry posts its work to the main thread, whatever thread called it: registration builds
// requests and notification routing looks at the running scene, both main-thread only.
#include "nimbo_platform.h"

#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/user_default.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_push.h"

void NimboPushPlatform::tokenStored(const std::string& token) {
    // The token is captured by value because the caller's string may be gone by the time the main
    // thread runs this.
    engine::runOnMainThread([token] {
        // The push token authenticates the device's push channel; it is masked like any credential.
        engine::addSecret(token);
        ENGINE_LOG("REgistration id");
        // Must stay after addSecret, or the token would reach the log unmasked.
        ENGINE_LOG("Stored Registration id %s", token.c_str());
        engine::UserDefault* store = engine::UserDefault::getInstance();
        store->setStringForKey(NimboSDKDevice::kRegistrationIdKey, token);
        // Flushed at once because NimboPushChannel::enableDesktopPush reads this key back and
        // makes a new token when it finds it empty.
        store->flush();
    });
}

void NimboPushPlatform::tokenRegistered(const std::string& token) {
    engine::runOnMainThread([token] {
        // Repeated here because a token loaded from storage arrives without passing through
        // tokenStored in this run.
        engine::addSecret(token);
        NimboSDKPush::registerDeviceToken(token);
    });
}

void NimboPushPlatform::notificationReceived(const std::vector<std::pair<std::string, std::string>>& pairs) {
    engine::runOnMainThread([pairs] {
        NimboPushDictionary dictionary;
        for (const auto& [key, value] : pairs) {
            ENGINE_LOG("Key: %s Value: %s", key.c_str(), value.c_str());
            // A key that occurs twice keeps its last value.
            dictionary[key] = value;
        }
        NimboSDKPush::didReceiveRemoteNotification(dictionary);
    });
}

namespace {

// Session events and request answers both go through onStatus: name is the event's name for the
// former and the caller's request key for the latter.
void answerLater(const std::string& name, const std::string& message) {
    engine::runOnMainThread([name, message] { NimboSDKFacebook::sharedFacebook()->onStatus(name, message); });
}

// Request answers carry JSON text, whereas session events carry the plain kNotAvailable message.
constexpr const char* kNotAvailableAnswer = "{\"error\":\"not available\"}";

}  // namespace

void NimboFacebookPlatform::init(const std::string&, const std::string&) {
    ENGINE_LOG("Facebook is not available on this platform");
}

bool NimboFacebookPlatform::openSessionWithPermissions(const std::vector<std::string>&, const std::string&) {
    answerLater(kOpenErrorEvent, kNotAvailable);
    // True says only that the platform has the method; the failure itself arrives through the
    // posted event.
    return true;
}

bool NimboFacebookPlatform::reauthorizeSessionWithPermissions(const std::vector<std::string>&,
                                                              const std::string&) {
    answerLater(kReauthorizeErrorEvent, kNotAvailable);
    return true;
}

// No session is opened here and no token is kept, so there is nothing to clear.
void NimboFacebookPlatform::closeSessionAndClearTokenInformation() {}

std::optional<std::string> NimboFacebookPlatform::getAccessToken() {
    return std::nullopt;
}

void NimboFacebookPlatform::requestWithGraphPath(const std::string&,
                                                 const std::map<std::string, std::string>&,
                                                 const std::string&, const std::string& key) {
    // The answer goes out under the caller's own key, which ties it to the request that is
    // waiting.
    answerLater(key, kNotAvailableAnswer);
}

void NimboFacebookPlatform::dialog(const std::string&, const std::map<std::string, std::string>&,
                                   const std::string& key) {
    // A dialog ends the same way as a graph request, with the error under its key.
    answerLater(key, kNotAvailableAnswer);
}
