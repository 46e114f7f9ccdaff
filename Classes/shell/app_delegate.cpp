/*
 * Brings the game up to its first scene and passes push notifications on to the screen on show.
 * Start-up applies the screen class and the audio settings, prepares the backend and push, and
 * only then runs the splash. A notification first goes to avisos for the notice and the counts,
 * then to route, which delivers it, keeps it for one retry or drops it. pending_ holds the waiting
 * notification and retryScheduled_ tells that its retry is outstanding; route, the retry and
 * cancelRetry work on this pair together.
 */
#include "shell/app_delegate.h"

#include "Velmorix.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/scheduler.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_facebook.h"
#include "shell/ajustes.h"
#include "shell/avisos.h"
#include "shell/intro_layer.h"
#include "shell/local_storage.h"
#include "shell/nb.h"
#include "shell/push_delegate.h"
#include "shell/push_manager.h"

namespace {

// Not owned: the constructor sets it, and the destructor clears it only if no later delegate has
// taken its place.
AppDelegate* gDelegate = nullptr;

// The scheduler key of the push retry.
constexpr const char* kRetryKey = "AppDelegate.reprocessNotification";

}  // namespace

AppDelegate::AppDelegate(velmorix::GameSettings settings) : settings_(std::move(settings)) {
    if (gDelegate) ENGINE_LOGW("AppDelegate: a second delegate replaces the first");
    gDelegate = this;
}

AppDelegate::~AppDelegate() {
    // The scheduled callback captures this, so it has to be unscheduled before the object goes.
    cancelRetry();
    // Another listener may have been set since; it is left in place.
    if (NimboSDKPush::getDidReceiveRemoteNotificationCallback() == this) {
        NimboSDKPush::setDidReceiveRemoteNotificationCallback(nullptr);
    }
    if (gDelegate == this) gDelegate = nullptr;
}

AppDelegate* AppDelegate::sharedApplication() {
    return gDelegate;
}

bool AppDelegate::applicationDidFinishLaunching() {
    // The advertising and analytics plug-ins have nothing to start on this platform.
    engine::Director* director = engine::Director::getInstance();
    const engine::Size frame = director->getFrameSize();
    ENGINE_LOG("EAGLView size in pixels: %f %f", frame.width, frame.height);

    ENGINE_LOG("Found Android");
    velmorix::publishEvent("Platform", "Android", 1);

    screenClass_ = velmorix::applyScreenClass();
    // The player's sound and music settings, from the first screen on.
    velmorix::aplicarAjustes(velmorix::leerAjustes());

    NimboSDKFacebook::sharedFacebook()->init(settings_.facebookAppId, "");
    startBackend();

    const std::string udid = velmorix::openUDID();
    ENGINE_LOG("Open UDID is %s", udid.c_str());
    sys::LocalStorage::sharedInstance()->setItem("openudid", udid);

    velmorix::PushManager::sharedInstance()->registerForNotifications(kPushNotificationMask);
    NimboSDKPush::setDidReceiveRemoteNotificationCallback(this);

    director->setDisplayStats(false);
    director->setAnimationInterval(kFrameInterval);
    engine::Scene* first = IntroLayer::scene();
    // runWithScene is for a director that has no scene yet; one that already runs a scene gets the
    // splash as a replacement.
    if (director->getRunningScene()) {
        director->replaceScene(first);
    } else {
        director->runWithScene(first);
    }
    return true;
}

void AppDelegate::startBackend() {
    // Both outcomes set the availability flag, so the screens can ask nb whether there is a
    // backend. Without one, start-up simply goes on.
    if (!settings_.backendAvailable()) {
        // Local play needs no backend; the online screens tell the player it is not available.
        ENGINE_LOGW(
            "AppDelegate: no API server address, key and secret in the settings (%s); the backend is not "
            "available in this run. Start quindal-server or give --settings FILE.",
            settings_.source.empty() ? "no settings file" : settings_.source.c_str());
        velmorix::nb::sharedInstance()->setAvailable(false);
        return;
    }
    ENGINE_LOG("AppDelegate: backend at %s (settings from %s)", settings_.apiServerUrl.c_str(),
               settings_.source.empty() ? "the command line" : settings_.source.c_str());
    TNBOptions options;
    options.setPush(true);
    options.setDebug(false);
    NimboSDK::initializeWithOptions(settings_.apiKey, settings_.apiSecret, settings_.apiServerUrl,
                                    settings_.apiVersion, &options);
    velmorix::nb::sharedInstance()->setAvailable(true);
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
}

// Takes back the scheduled retry but leaves pending_ alone; callers that also want the
// notification gone reset it themselves. The flag is cleared even when there is no director left
// to unschedule from.
void AppDelegate::cancelRetry() {
    if (retryScheduled_ && engine::Director::exists()) {
        engine::Director::getInstance()->getScheduler()->unschedule(kRetryKey, this);
    }
    retryScheduled_ = false;
}

// The counts and reload flags are updated before the screen gets the notification. The retry
// enters through route instead, so a notification is told to the player and counted once, even
// when it is delivered late.
void AppDelegate::didReceiveRemoteNotification(const NimboPushDictionary& dictionary) {
    engine::Scene* scene =
        engine::Director::exists() ? engine::Director::getInstance()->getRunningScene() : nullptr;
    // Told on whatever screen shows, whether or not that screen takes notifications.
    if (scene && !scene->getChildren().empty())
        velmorix::avisos::alRecibir(dictionary, dynamic_cast<PushDelegate*>(scene->getChildren().front()));
    route(dictionary);
}

void AppDelegate::route(const NimboPushDictionary& dictionary) {
    ENGINE_LOG("Processing remote notification");
    engine::Scene* scene =
        engine::Director::exists() ? engine::Director::getInstance()->getRunningScene() : nullptr;
    if (!scene || scene->getChildren().empty()) return;
    if (auto* screen = dynamic_cast<PushDelegate*>(scene->getChildren().front())) {
        // A delivery also ends any wait: an older notification still pending is dropped in favour
        // of this one.
        cancelRetry();
        ENGINE_LOG("Found push delegate scene!");
        // The screen may show another scene or another notification may come meanwhile.
        const NimboPushDictionary delivered = dictionary;
        pending_.reset();
        screen->didReceiveNotification(delivered);
        return;
    }
    ENGINE_LOG("Push delegate scene *NOT* found");
    // retryScheduled_ is still true while the retry itself runs. A retry that again finds no
    // PushDelegate therefore skips this block and drops the notification below: kept at 0 s, tried
    // at 5 s, then gone.
    if (!retryScheduled_) {
        ENGINE_LOG("Scheduling push!");
        pending_ = dictionary;
        retryScheduled_ = true;
        // The key and this are the pair that cancelRetry unschedules with, so both places must use
        // the same ones.
        engine::Director::getInstance()->getScheduler()->schedule(
            [this](float dt) { reprocessNotificationAfterDelay(dt); }, this, 0, 0, kPushRetrySeconds, false,
            kRetryKey);
        return;
    }
    // A second notification while one waits: neither is kept.
    cancelRetry();
    pending_.reset();
}

void AppDelegate::reprocessNotificationAfterDelay(float) {
    ENGINE_LOG("Reprocessing notification");
    if (!pending_) {
        retryScheduled_ = false;
        return;
    }
    // A copy, because route resets pending_ while it is still working with the dictionary it was
    // given.
    const NimboPushDictionary again = *pending_;
    route(again);
}
