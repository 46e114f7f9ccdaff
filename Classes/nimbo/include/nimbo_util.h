// nimbo_util.h — the backend client's platform functions; each platform folder implements them.
#pragma once

#include <string>

class NimboUtil {
public:
    // Makes sure the device identifier exists (created once, then stable).
    static void initOpenUDID();
    // The device identifier; the empty text when the platform cannot give one.
    static std::string getOpenUDID();
    static std::string getLanguage();
    static std::string getCountry();
    static int getTimezone();
    static void enablePush();
    // The device is registered for a player with this push token: the platform's push side may now
    // listen for that device's notifications.
    static void deviceRegistered(const std::string& deviceId, const std::string& deviceToken);
};
