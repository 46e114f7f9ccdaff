// nimbo_sdk_push.cpp — push token arrival and notification hand-over.
#include "nimbo_sdk_push.h"

#include "engine/log.h"
#include "nimbo_sdk_device.h"

namespace {

// Passes a new push token to device registration and incoming notifications to a single listener.
// The listener is a plain pointer that is not owned, so it must be unset with null before it is
// destroyed.
NimboSDKPushListener* gListener = nullptr;

}  // namespace

void NimboSDKPush::registerDeviceToken(const std::string& token) {
    TNBDeviceProfile* profile = NimboSDKDevice::getDeviceProfile();
    // The fresh profile becomes the current one inside registerDevice.
    if (!profile) profile = TNBDeviceProfile::create();
    profile->setDeviceToken(token);
    NimboSDKDevice::registerDevice(profile, nullptr, nullptr);
}

void NimboSDKPush::setDidReceiveRemoteNotificationCallback(NimboSDKPushListener* listener) {
    gListener = listener;
    if (listener) ENGINE_LOG("Registered push callback");
}

NimboSDKPushListener* NimboSDKPush::getDidReceiveRemoteNotificationCallback() {
    return gListener;
}

void NimboSDKPush::didReceiveRemoteNotification(const NimboPushDictionary& dictionary) {
    // Without a listener the notification is dropped, not queued.
    if (gListener) gListener->didReceiveRemoteNotification(dictionary);
}
