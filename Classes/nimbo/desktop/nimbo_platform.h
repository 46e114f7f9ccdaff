// nimbo_platform.h — the backend client's platform side on desktop: device identifier file, the push
// entries and the Facebook adapter.
//
// The push entries may be called from any thread (the push channel's worker); each hands its work to
// the main thread. The Facebook adapter has no Facebook here: it answers every session request with
// an error event whose message is kNotAvailable, and has no access token.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nimbo_desktop {

// The device identifier's file in the user's data folder; the application's bridge reads the same.
constexpr const char* kDeviceIdFileName = "device_id";
std::string deviceIdFilePath();

}  // namespace nimbo_desktop

class NimboPushPlatform {
public:
    // The platform stored a push token: persisted under "registration_id".
    static void tokenStored(const std::string& token);
    // The platform registered a token: handed to NimboSDKPush::registerDeviceToken.
    static void tokenRegistered(const std::string& token);
    // A notification as key/value text pairs.
    static void notificationReceived(const std::vector<std::pair<std::string, std::string>>& pairs);
};

class NimboFacebookPlatform {
public:
    static constexpr const char* kNotAvailable = "not available";
    static constexpr const char* kOpenErrorEvent = "SESSION_OPEN_ERROR";
    static constexpr const char* kReauthorizeErrorEvent = "SESSION_REAUTHORIZE_ERROR";

    static void init(const std::string& appId, const std::string& second);
    // False when the platform has no such method (never on desktop).
    static bool openSessionWithPermissions(const std::vector<std::string>& permissions,
                                           const std::string& type);
    static bool reauthorizeSessionWithPermissions(const std::vector<std::string>& permissions,
                                                  const std::string& type);
    static void closeSessionAndClearTokenInformation();
    static std::optional<std::string> getAccessToken();
    // Answered with {"error":"not available"} under the request key, so no caller waits forever.
    static void requestWithGraphPath(const std::string& path,
                                     const std::map<std::string, std::string>& parameters,
                                     const std::string& method, const std::string& key);
    static void dialog(const std::string& name, const std::map<std::string, std::string>& parameters,
                       const std::string& key);
};
