// nimbo_sdk.cpp — the client's settings and start-up.
#include "nimbo_sdk.h"

#include "engine/log.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_push.h"
#include "nimbo_sdk_user.h"
#include "nimbo_util.h"

namespace {

// Keeps the keys and server address in one function-local object that the getters read by
// reference, and drives start-up and shutdown of the other SDK parts. Initialising without options
// stores the settings and prepares the device id but registers nothing. With options, the push
// flag decides whether the device is registered at once or after a login or token arrival.
struct Settings {
    std::string apiKey;
    std::string secret;
    std::string apiServerUrl;
    std::string apiVersion;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

}  // namespace

void NimboSDK::initialize(const std::string& apiKey, const std::string& secret,
                          const std::string& apiServerUrl, const std::string& apiVersion) {
    initializeWithOptions(apiKey, secret, apiServerUrl, apiVersion, nullptr);
}

void NimboSDK::initializeWithOptions(const std::string& apiKey, const std::string& secret,
                                     const std::string& apiServerUrl, const std::string& apiVersion,
                                     TNBOptions* options) {
    Settings& s = settings();
    s.apiKey = apiKey;
    s.secret = secret;
    s.apiServerUrl = apiServerUrl;
    s.apiVersion = apiVersion;
    engine::addSecret(secret);

    // Must come before the profile is created, because TNBDeviceProfile::create reads the
    // OpenUDID.
    NimboUtil::initOpenUDID();
    TNBDeviceProfile* profile = TNBDeviceProfile::create();
    if (!options) return;
    if (!options->getPush()) {
        NimboSDKDevice::registerDevice(profile, nullptr, nullptr);
        return;
    }
    // With push on, the login hook registers the device once the player's id is known.
    NimboSDKUser::setLoginCallback(&NimboSDKDevice::onLoginSuccess);
    NimboUtil::enablePush();
}

const std::string& NimboSDK::getApiKey() {
    return settings().apiKey;
}
const std::string& NimboSDK::getSecret() {
    return settings().secret;
}
const std::string& NimboSDK::getApiServerUrl() {
    return settings().apiServerUrl;
}
const std::string& NimboSDK::getApiVersion() {
    return settings().apiVersion;
}

void NimboSDK::shutdown() {
    // References handed out earlier by the getters stay valid but now read as empty strings.
    settings() = Settings{};
    NimboSDKUser::reset();
    NimboSDKDevice::reset();
    NimboSDKPush::setDidReceiveRemoteNotificationCallback(nullptr);
    NimboSDKFacebook::purgeSharedFacebook();
}
