/*
 * Passes the platform's push answers on: a token goes to NimboSDKPush, while a registration wish
 * or a failure is only logged.
 */
#include "shell/push_manager.h"

#include "engine/log.h"
#include "nimbo_sdk_push.h"

namespace velmorix {

// Created on first use and not deleted here, so the pointer can be kept between calls.
PushManager* PushManager::sharedInstance() {
    static PushManager* instance = new PushManager();
    return instance;
}

void PushManager::registerForNotifications(int types) {
    ENGINE_LOG("Registering for notifications: %d", types);
}

void PushManager::didRegisterForNotifications(const std::string& token) {
    // The token authenticates the device's push channel.
    engine::addSecret(token);
    ENGINE_LOG("Did register for notifications: %s", token.c_str());
    NimboSDKPush::registerDeviceToken(token);
}

void PushManager::didFailToRegisterForNotifications(const std::string& error) {
    ENGINE_LOG("Did fail to register for notifications: %s", error.c_str());
}

}  // namespace velmorix
