// nimbo_sdk_push.h — push tokens and notifications between the platform side and the application.
#pragma once

#include <map>
#include <string>

// A notification as text values under text keys.
using NimboPushDictionary = std::map<std::string, std::string>;

class NimboSDKPushListener {
public:
    virtual ~NimboSDKPushListener() = default;
    virtual void didReceiveRemoteNotification(const NimboPushDictionary& dictionary) = 0;
};

class NimboSDKPush {
public:
    // Puts the token on the current device profile (built when there is none) and registers it.
    static void registerDeviceToken(const std::string& token);
    // The listener is not owned; it must outlive the process's use of push (the application delegate).
    static void setDidReceiveRemoteNotificationCallback(NimboSDKPushListener* listener);
    static NimboSDKPushListener* getDidReceiveRemoteNotificationCallback();
    // Dropped when no listener is installed.
    static void didReceiveRemoteNotification(const NimboPushDictionary& dictionary);
};
