/*
 * Runs the application's start-up from launch to the main menu and checks what it leaves behind:
 * log lines, the backend client's settings, the push callback and the screen on show. The fixture
 * puts a splash picture, the scene files, a MainScene loader and a 480 x 320 frame in place before
 * start() creates and launches the AppDelegate. Tests then move time on with run() and identify
 * the current screen by casting the running scene's first child.
 */
#include <filesystem>

#include "Velmorix.h"
#include "desktop_bridge.h"
#include "engine/sprite.h"
#include "menu/main_scene.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_push.h"
#include "nimbo_util.h"
#include "screen_fixture.h"
#include "shell/app_delegate.h"
#include "shell/intro_layer.h"
#include "shell/screens.h"

namespace shelltest {
namespace {

engine::NodeLoader* mainSceneLoader() {
    return MainSceneLoader::loader();
}

// Picture width of the stand-in splash: half the window, so it is drawn at scale 2.
constexpr int kSplashWidth = 240;

class StartupTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        writePicture(resources + "splash.png", kSplashWidth, 160);
        // A link lets the tests load the source tree's real scene files without copying them.
        std::filesystem::create_directory_symlink(std::string(QUINDAL_SOURCE_DIR) + "/Resources/scenes",
                                                  resources + "scenes");
        desktop::installBridge({});
        velmorix::registerScreenLoader("MainScene", &mainSceneLoader);
        engine::Director::getInstance()->setFrameSize({480, 320});
    }
    void TearDown() override {
        // The delegate is destroyed first, while the SDK, the loaders and the base fixture it was
        // started with still exist.
        app.reset();
        NimboSDK::shutdown();
        velmorix::clearScreenLoaders();
        velmorix::clearPlatformMethods();
        ScreenTest::TearDown();
    }
    // A failed ASSERT here only leaves this helper; the calling test carries on.
    void start(const velmorix::GameSettings& settings) {
        app = std::make_unique<AppDelegate>(settings);
        ASSERT_TRUE(app->applicationDidFinishLaunching());
        run(kFrame);
    }
    // Gives null when no scene is running or the scene is empty, so a dynamic_cast on the result
    // fails an expectation instead of crashing.
    engine::Node* screenOnShow() {
        engine::Scene* s = engine::Director::getInstance()->getRunningScene();
        return s && !s->getChildren().empty() ? s->getChildren().front() : nullptr;
    }
    // The server is on the loopback interface, so requests stay on this machine. The secret is a
    // distinctive value that the log check can search for.
    static velmorix::GameSettings backend() {
        velmorix::GameSettings s;
        s.apiServerUrl = "http://127.0.0.1:9";
        s.apiKey = "0b8c5bde-3f7c-4c1e-9a55-7d1f0e2c4a10";
        s.apiSecret = "5f6fc3f90a4ed31872f9caa890577acc";
        s.facebookAppId = "123456789012345";
        s.source = "test";
        return s;
    }
    std::unique_ptr<AppDelegate> app;
};

TEST_F(StartupTest, start_up_sets_up_the_client_the_device_and_push_then_shows_the_splash) {
    start(backend());
    EXPECT_TRUE(logged("EAGLView size in pixels: 480.000000 320.000000"));
    EXPECT_TRUE(logged("Found Android"));
    EXPECT_TRUE(logged("Using default"));
    EXPECT_TRUE(logged("Registering for notifications: 7"));
    EXPECT_EQ(NimboSDK::getApiServerUrl(), "http://127.0.0.1:9");
    EXPECT_EQ(NimboSDK::getApiVersion(), "v1");
    EXPECT_TRUE(velmorix::nb::sharedInstance()->getAvailable());
    EXPECT_EQ(NimboSDKPush::getDidReceiveRemoteNotificationCallback(), app.get());

    // The application's identifier is the backend client's.
    const std::string udid = NimboUtil::getOpenUDID();
    ASSERT_FALSE(udid.empty());
    EXPECT_EQ(sys::LocalStorage::sharedInstance()->getItem("openudid"), udid);
    EXPECT_TRUE(logged("Open UDID is " + udid));

    engine::Director* d = engine::Director::getInstance();
    EXPECT_FALSE(d->isDisplayStats());
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60);
    auto* intro = dynamic_cast<IntroLayer*>(screenOnShow());
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->getChildrenCount(), 1u);
    engine::Node* splash = intro->getChildren().front();
    // 480 / 240 = 2, so the picture fills the window's width, and (240, 160) is the window's
    // centre.
    EXPECT_FLOAT_EQ(splash->getScale(), 480.0f / kSplashWidth);
    EXPECT_EQ(splash->getPosition(), engine::Vec2(240, 160));

    // Scans the whole capture at the end, so a line logged at any point of start-up may not
    // contain the API secret.
    for (const auto& line : lines) EXPECT_EQ(line.find(backend().apiSecret), std::string::npos) << line;
}

TEST_F(StartupTest, the_splash_leads_to_the_main_menu_after_three_seconds) {
    start(backend());
    // Stops just short of the three seconds; the further 0.2 s brings the total to about 3.1 s and
    // crosses the change of screen.
    run(2.9f);
    EXPECT_NE(dynamic_cast<IntroLayer*>(screenOnShow()), nullptr);
    run(0.2f);
    EXPECT_NE(dynamic_cast<MainScene*>(screenOnShow()), nullptr);
}

TEST_F(StartupTest, without_settings_the_game_starts_with_the_backend_unavailable) {
    // Empty settings leave the server URL empty and the backend unavailable, yet the push callback
    // is still set and the splash still leads to the menu.
    start({});
    EXPECT_TRUE(logged("the backend is not available"));
    EXPECT_FALSE(velmorix::nb::sharedInstance()->getAvailable());
    EXPECT_TRUE(NimboSDK::getApiServerUrl().empty());
    EXPECT_EQ(NimboSDKPush::getDidReceiveRemoteNotificationCallback(), app.get());
    run(3.1f);
    EXPECT_NE(dynamic_cast<MainScene*>(screenOnShow()), nullptr);
}

TEST_F(StartupTest, background_only_stops_the_animation_and_foreground_restarts_it) {
    start({});
    app->applicationDidEnterBackground();
    EXPECT_FALSE(engine::Director::getInstance()->isAnimating());
    app->applicationWillEnterForeground();
    EXPECT_TRUE(engine::Director::getInstance()->isAnimating());
    EXPECT_NE(dynamic_cast<IntroLayer*>(screenOnShow()), nullptr) << "start-up ran again";
}

TEST_F(StartupTest, a_screen_without_a_loader_or_scene_file_leaves_the_current_one) {
    start({});
    // Two separate failures are tried: a name with no loader, then a name whose borrowed loader
    // exists but whose scene file does not. The frame run afterwards would bring up a wrongly
    // queued screen.
    EXPECT_FALSE(velmorix::loadScreen("PartidasScene"));
    EXPECT_TRUE(logged("no loader registered for PartidasScene"));
    velmorix::registerScreenLoader("NoSuchScene", &mainSceneLoader);
    EXPECT_FALSE(velmorix::loadScreen("NoSuchScene", velmorix::kScreenFadeSeconds));
    run(kFrame);
    EXPECT_NE(dynamic_cast<IntroLayer*>(screenOnShow()), nullptr);
}

}  // namespace
}  // namespace shelltest
