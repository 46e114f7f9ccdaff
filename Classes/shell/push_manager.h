// push_manager.h — the application's push front.
//
// On this platform the platform side registers for notifications by itself and reports its token
// through the entries below; registerForNotifications only records the wish. Type bits: badge 1,
// sound 2, alert 4.
#pragma once

#include <string>

#include "engine/ref.h"

namespace velmorix {

enum PushNotificationType : int {
    kPushNotificationBadge = 1,
    kPushNotificationSound = 2,
    kPushNotificationAlert = 4,
};
constexpr int kPushNotificationAll = kPushNotificationBadge | kPushNotificationSound | kPushNotificationAlert;

class PushManager : public engine::Ref {
public:
    static PushManager* sharedInstance();

    void registerForNotifications(int types);
    // Always 0 here: the platform side does not report what the user allowed.
    int getEnabledTypes() const { return 0; }
    // The platform's answers.
    void didRegisterForNotifications(const std::string& token);
    void didFailToRegisterForNotifications(const std::string& error);

private:
    PushManager() = default;
};

}  // namespace velmorix
