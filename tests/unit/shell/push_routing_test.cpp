/*
 * Follows a push notification from its arrival to the screen that takes it. AppDelegate hands it
 * at once to a PushDelegate layer in the running scene; if the scene has layers but none takes
 * pushes, it keeps the notification and tries once more five seconds later. The tests place
 * arrivals and scene changes on either side of that retry and watch the pending notification, the
 * schedule and what the screen received.
 */
#include "nimbo_platform.h"
#include "nimbo_sdk_push.h"
#include "screen_fixture.h"
#include "shell/app_delegate.h"
#include "shell/push_delegate.h"

namespace shelltest {
namespace {

// A screen that takes notifications and keeps what it got.
class PushScreen : public engine::Layer, public PushDelegate {
public:
    static PushScreen* create() {
        PushScreen* s = new PushScreen();
        s->init();
        s->autorelease();
        return s;
    }
    // at() throws when the key is absent, so a notification that reaches this screen must carry a
    // gameId.
    void didReceiveNotification(const NimboPushDictionary& d) override { received.push_back(d.at("gameId")); }
    std::vector<std::string> received;
};

NimboPushDictionary note(const std::string& gameId) {
    return {{"type", "newTurn"}, {"gameId", gameId}};
}

class PushRoutingTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        showLayer();  // the splash or any screen without push handling
        app = std::make_unique<AppDelegate>();
        // The SDK gets a plain pointer to app, which this fixture owns.
        NimboSDKPush::setDidReceiveRemoteNotificationCallback(app.get());
    }
    void TearDown() override {
        // Destroyed before the base class resets the director, in the reverse order of SetUp.
        app.reset();
        ScreenTest::TearDown();
    }
    // Puts a screen that handles push on show, after the current frame.
    PushScreen* showPushScreen() {
        engine::Scene* scene = engine::Scene::create();
        PushScreen* screen = PushScreen::create();
        scene->addChild(screen);
        engine::Director::getInstance()->replaceScene(scene);
        run(kFrame);
        return screen;
    }
    std::unique_ptr<AppDelegate> app;
};

TEST_F(PushRoutingTest, a_push_screen_on_show_gets_the_notification_at_once) {
    PushScreen* screen = showPushScreen();
    app->didReceiveRemoteNotification(note("m1"));
    EXPECT_EQ(screen->received, std::vector<std::string>{"m1"});
    EXPECT_FALSE(app->isRetryScheduled());
    EXPECT_TRUE(logged("Processing remote notification"));
    EXPECT_TRUE(logged("Found push delegate scene!"));
}

// The menu appears about three seconds after arrival, between the failed first attempt and the
// retry. The 2.1 s that follow bring the total to about 5.13 s, just past the five-second mark.
TEST_F(PushRoutingTest, a_notification_during_the_splash_reaches_the_menu_five_seconds_later) {
    // Through the platform's entry, as the push channel delivers it.
    NimboPushPlatform::notificationReceived({{"type", "newTurn"}, {"gameId", "m1"}});
    run(kFrame);
    EXPECT_TRUE(logged("Push delegate scene *NOT* found"));
    EXPECT_TRUE(logged("Scheduling push!"));
    EXPECT_TRUE(app->hasPendingNotification());
    run(3.0f);
    PushScreen* menu = showPushScreen();
    EXPECT_TRUE(menu->received.empty()) << "delivered before the retry";
    run(2.1f);
    EXPECT_TRUE(logged("Reprocessing notification"));
    EXPECT_EQ(menu->received, std::vector<std::string>{"m1"});
    EXPECT_FALSE(app->hasPendingNotification());
    EXPECT_FALSE(app->isRetryScheduled());
}

// The second arrival cancels the wait without starting its own. Six more seconds cover the mark of
// either notification, m1 at five seconds and m2 at seven, and nothing is delivered.
TEST_F(PushRoutingTest, a_second_notification_within_the_wait_drops_both) {
    app->didReceiveRemoteNotification(note("m1"));
    run(2.0f);
    app->didReceiveRemoteNotification(note("m2"));
    EXPECT_FALSE(app->hasPendingNotification());
    EXPECT_FALSE(app->isRetryScheduled());
    PushScreen* menu = showPushScreen();
    run(6.0f);
    EXPECT_TRUE(menu->received.empty());
    EXPECT_FALSE(logged("Reprocessing notification"));
}

TEST_F(PushRoutingTest, a_notification_still_without_a_push_screen_after_the_retry_is_dropped) {
    app->didReceiveRemoteNotification(note("m1"));
    // Just past the retry, with the same screen without push handling still on show. The retry
    // fails and must not schedule another.
    run(5.1f);
    EXPECT_TRUE(logged("Reprocessing notification"));
    EXPECT_FALSE(app->hasPendingNotification());
    EXPECT_FALSE(app->isRetryScheduled());
    // Routing starts afresh for the next one.
    lines.clear();
    app->didReceiveRemoteNotification(note("m2"));
    EXPECT_TRUE(logged("Scheduling push!"));
}

TEST_F(PushRoutingTest, a_delivery_to_the_lobby_drops_the_waiting_notification) {
    app->didReceiveRemoteNotification(note("m1"));
    run(1.0f);
    PushScreen* lobby = showPushScreen();
    // Delivered directly because the lobby takes pushes, and this also cancels the retry waiting
    // for m1.
    app->didReceiveRemoteNotification(note("m2"));
    EXPECT_EQ(lobby->received, std::vector<std::string>{"m2"});
    EXPECT_FALSE(app->isRetryScheduled());
    // Runs past the moment when m1 would have been retried.
    run(6.0f);
    EXPECT_EQ(lobby->received, std::vector<std::string>{"m2"}) << "the waiting one came after all";
}

// A scene without any layer differs from one whose layers take no pushes: here nothing is kept for
// later.
TEST_F(PushRoutingTest, an_empty_scene_drops_the_notification_without_a_retry) {
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    run(kFrame);
    app->didReceiveRemoteNotification(note("m1"));
    EXPECT_FALSE(app->isRetryScheduled());
    EXPECT_FALSE(app->hasPendingNotification());
}

}  // namespace
}  // namespace shelltest
