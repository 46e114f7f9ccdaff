// app_delegate.h — the application delegate: start-up, background and foreground, and the routing of
// push notifications to the screen on show.
//
// One delegate per process, made by the process entry once the drawing surface (the director's frame
// size) is known; the screens reach it through sharedApplication(). It is the backend client's push
// listener: a notification goes to the running scene's first child when that is a PushDelegate, and is
// otherwise tried once more after kPushRetrySeconds. Main thread only.
#pragma once

#include <optional>

#include "nimbo_sdk_push.h"
#include "shell/game_settings.h"
#include "shell/screen_class.h"

// A notification no screen could take is tried once more after this long, in seconds.
constexpr float kPushRetrySeconds = 5.0f;
// The frame interval the game runs at.
constexpr double kFrameInterval = 1.0 / 60;
// Push notifications of all three kinds (badge, sound, alert).
constexpr int kPushNotificationMask = 7;

class AppDelegate : public NimboSDKPushListener {
public:
    explicit AppDelegate(velmorix::GameSettings settings = {});
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The delegate of this process, or null before it is made.
    static AppDelegate* sharedApplication();

    // Start-up, once the director has the frame size: screen class, backend client, device
    // identifier, push, and the splash as the first scene. Always true: whatever is missing (the
    // settings, the art) is logged and the game starts without it.
    bool applicationDidFinishLaunching();
    // Only the frame loop's animation stops and restarts; nothing is saved or reloaded.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    virtual bool getErrorFb() const { return errorFb_; }
    virtual void setErrorFb(bool errorFb) { errorFb_ = errorFb; }
    virtual int getScreenLoads() const { return screenLoads_; }
    virtual void setScreenLoads(int screenLoads) { screenLoads_ = screenLoads; }

    void didReceiveRemoteNotification(const NimboPushDictionary& dictionary) override;
    // The scheduled retry of the pending notification.
    void reprocessNotificationAfterDelay(float seconds);

    bool hasPendingNotification() const { return pending_.has_value(); }
    bool isRetryScheduled() const { return retryScheduled_; }
    const velmorix::GameSettings& getSettings() const { return settings_; }
    const velmorix::ScreenClass& getScreenClass() const { return screenClass_; }

private:
    // Hands a notification to the screen on show (or keeps it for one retry).
    void route(const NimboPushDictionary& dictionary);
    void startBackend();
    void cancelRetry();

    velmorix::GameSettings settings_;
    velmorix::ScreenClass screenClass_{};
    bool errorFb_ = false;
    int screenLoads_ = 0;
    std::optional<NimboPushDictionary> pending_;
    bool retryScheduled_ = false;
};
