/*
 * Runs the real game inside the test process and drives it as a player would, against the server
 * of the base fixture. SetUp points the engine at this test's folder, puts recorders in place of
 * platform calls and registers the screens; startGame then builds the app, and stopGame takes it
 * apart but leaves its files for a restart. The game's clock is virtual and moves on when run or
 * runUntil ticks the Director, so the helpers that tap or wait run frames too. Alerts are looked
 * up in the live scene tree at each call and no pointer to them is kept.
 */
#include "online_fixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "Velmorix.h"
#include "desktop_bridge.h"
#include "engine/audio.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/menu.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "engine/user_default.h"
#include "engine_sdl/sdl_loaders.h"
#include "lobby/partidas_scene.h"
#include "match/tablero_scene.h"
#include "menu/main_scene.h"
#include "nimbo_push_channel.h"
#include "nimbo_sdk.h"
#include "service/users.h"
#include "shell/account_scene.h"
#include "shell/aviso.h"
#include "shell/local_storage.h"
#include "shell/nb.h"
#include "shell/screens.h"
#include "store/store.h"

namespace onlinetest {
namespace {

// Real time given to the server and the HTTP worker each frame.
constexpr auto kFrameSleep = std::chrono::microseconds(500);

// Looks among the direct children of the running screen, which is the scene's first child, for a
// cover that holds a dialog box. One that is already closing is passed over, so a wait started
// right after an answer does not find the old alert again.
CoverLayer* openAlert() {
    engine::Scene* s = engine::Director::getInstance()->getRunningScene();
    if (!s || s->getChildren().empty()) return nullptr;
    for (engine::Node* c : s->getChildren().front()->getChildren()) {
        auto* cover = dynamic_cast<CoverLayer*>(c);
        if (cover && cover->getChildByTag(kDialogBoxTag) && !cover->isClosing()) return cover;
    }
    return nullptr;
}

// Keeps child order, which is what makes front and back the first and last button in answerAlert.
// The cover must hold a dialog box.
std::vector<engine::MenuItem*> buttonsOf(CoverLayer* cover) {
    std::vector<engine::MenuItem*> out;
    for (engine::Node* c : cover->getChildByTag(kDialogBoxTag)->getChildren()) {
        if (auto* menu = dynamic_cast<engine::Menu*>(c)) {
            for (engine::Node* item : menu->getChildren())
                out.push_back(dynamic_cast<engine::MenuItem*>(item));
        }
    }
    return out;
}

engine::Vec2 centreOf(engine::Node* n) {
    const engine::Size s = n->getContentSize();
    return n->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
}

}  // namespace

void OnlineTest::SetUp() {
    ServerTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns from that call alone, so it has to be
    // checked here before the rest builds on it.
    if (HasFatalFailure() || IsSkipped()) return;
    gameDir_ = (dir_ / "game").string() + "/";
    std::filesystem::create_directories(gameDir_);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(gameDir_);
    files->setDefaultResourceRoot(QUINDAL_ART_DIR);
    engine::UserDefault::reset();
    sys::LocalStorage::reset();
    velmorix::nb::reset();
    engine::sdl::installLoaders();
    engine::AudioEngine::getInstance()->setBackend(nullptr);
    // The sink holds this fixture's address, so TearDown has to reset it before the fixture goes.
    engine::setLogSink([this](engine::LogLevel, std::string_view line) { lines_.emplace_back(line); });

    desktop::BridgeSettings bridge;
    bridge.useFileChooser = false;
    // The "gallery": the picture a test writes there is the one the player chooses.
    bridge.photoPath = (dir_ / kGalleryPicture).string();
    desktop::installBridge(bridge);
    // Nothing leaves the test: links, the store page, the share sheet and quitting are recorded.
    using Args = const std::vector<velmorix::PlatformArg>&;
    // Registered after installBridge so that the test's handler takes the place of the desktop's.
    // appVersion_ is read when the game asks, so a test can still change it after SetUp.
    velmorix::registerPlatformMethod(velmorix::kDeviceLibraryClass, "getVersion", "()Ljava/lang/String;",
                                     [this](Args) { return appVersion_; });
    velmorix::registerPlatformMethod(velmorix::kDeviceLibraryClass, "getDeviceName", "()Ljava/lang/String;",
                                     [](Args) { return std::string("pc-de-ana"); });
    velmorix::registerPlatformMethod(velmorix::kActivityClass, "finishAppStatic", "()V", [this](Args) {
        ++exits_;
        return std::string();
    });
    velmorix::registerPlatformMethod(velmorix::kActivityClass, "rateStatic", "()V", [this](Args) {
        opened_.push_back("rate");
        return std::string();
    });
    velmorix::registerPlatformMethod(velmorix::kActivityClass, "nativeShareStatic", "()V", [this](Args) {
        opened_.push_back("share");
        return std::string();
    });
    velmorix::registerPlatformMethod(velmorix::kActivityClass, "openExternalURLStatic",
                                     "(Ljava/lang/String;)V", [this](Args a) {
                                         opened_.push_back(a.empty() ? "" : std::get<std::string>(a[0]));
                                         return std::string();
                                     });

    velmorix::clearScreenLoaders();
    velmorix::registerScreenLoader("MainScene",
                                   []() -> engine::NodeLoader* { return MainSceneLoader::loader(); });
    registerAccountScreens();
    registerLobbyScreens();
    registerMatchScreens();
}

// Closes the game while its log sink, loaders and platform handlers are still in place, and the
// server last. stopGame returns at once when no game is open, hence the separate stop of the push
// channel.
void OnlineTest::TearDown() {
    stopGame();
    NimboPushChannel::shared().stop();
    engine::resetLogSink();
    velmorix::clearScreenLoaders();
    velmorix::clearPlatformMethods();
    engine::FileUtils::reset();
    engine::UserDefault::reset();
    ServerTest::TearDown();
}

void OnlineTest::startGame(float w, float h) {
    engine::Director::getInstance()->setFrameSize({w, h});
    velmorix::GameSettings settings;
    if (withBackend_) {
        settings.apiServerUrl = "http://127.0.0.1:" + std::to_string(app_ ? app_->port() : 9);
        settings.apiKey = nimbotest::kApiKey;
        settings.apiSecret = nimbotest::kSecret;
    }
    settings.supportMail = "soporte@quindal.test";
    settings.developerPageAndroid = "market://search?q=pub:Velmorix";
    if (withPush_ && withBackend_) NimboPushChannel::enableDesktopPush();
    app = std::make_unique<AppDelegate>(settings);
    app->applicationDidFinishLaunching();
    // ASSERT leaves this function and not the calling test. The wait is at most 600 frames.
    ASSERT_NE(waitFor<MainScene>(10), nullptr) << "the menu does not show after the splash";
}

void OnlineTest::stopGame() {
    if (!app) return;
    // Answers still on their way are dropped with the run.
    run(0.1f);
    // The push socket closes with the program.
    NimboPushChannel::shared().stop();
    // The app goes before the Director it runs on. The queue is emptied after the SDK has shut
    // down, so nothing posted by the old run is left for the next.
    app.reset();
    engine::Director::reset();
    NimboSDK::shutdown();
    engine::drainMainThreadQueue();
    engine::PoolManager::instance().drain();
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAllTextures();
    engine::UserDefault::reset();
    sys::LocalStorage::reset();
    velmorix::nb::reset();
}

void OnlineTest::run(float seconds) {
    // Rounded to the nearest frame: 0.1 s gives 6 frames, and less than half a frame gives none.
    // With the sleep, a virtual second takes at least 30 ms of real time.
    const long frames = std::lround(seconds / kFrame);
    for (long i = 0; i < frames; ++i) {
        engine::Director::getInstance()->tick(kFrame);
        std::this_thread::sleep_for(kFrameSleep);
    }
}

// Tests pred before each frame and once after the last, so an answer that lands in the final frame
// counts. The default 30 s are 1800 frames.
bool OnlineTest::runUntil(const std::function<bool()>& pred, float maxSeconds) {
    const long frames = std::lround(maxSeconds / kFrame);
    for (long i = 0; i < frames; ++i) {
        if (pred()) return true;
        engine::Director::getInstance()->tick(kFrame);
        std::this_thread::sleep_for(kFrameSleep);
    }
    return pred();
}

void OnlineTest::tap(engine::Node* node) {
    ASSERT_NE(node, nullptr);
    engine::Director::getInstance()->getTouchDispatcher()->tap(centreOf(node));
    run(kFrame);
}

std::string OnlineTest::alertText() const {
    CoverLayer* cover = openAlert();
    if (!cover) return "";
    for (engine::Node* c : cover->getChildByTag(kDialogBoxTag)->getChildren()) {
        if (auto* l = dynamic_cast<engine::Label*>(c)) return l->getString();
    }
    return "";
}

// A timeout does not fail the test: the extra 0.3 s still run and the text comes back empty, so
// the caller has to check it.
std::string OnlineTest::waitForAlert(float maxSeconds) {
    runUntil([] { return openAlert() != nullptr; }, maxSeconds);
    // Let it finish opening, so its buttons are where they are drawn.
    run(0.3f);
    return alertText();
}

std::string OnlineTest::waitForAviso(float maxSeconds) {
    runUntil([] { return velmorix::Aviso::actual() != nullptr; }, maxSeconds);
    // Let it slide in, so it is where it is drawn.
    run(0.3f);
    // Fetched again after those frames, because the notice the wait saw may have gone or been
    // replaced.
    velmorix::Aviso* a = velmorix::Aviso::actual();
    return a ? a->getTexto() : "";
}

void OnlineTest::tapAviso() {
    velmorix::Aviso* a = velmorix::Aviso::actual();
    ASSERT_NE(a, nullptr) << "no notice is on screen";
    const engine::Size s = a->getContentSize();
    engine::Director::getInstance()->getTouchDispatcher()->tap(
        a->convertToWorldSpace({s.width / 2, s.height / 2}));
    run(0.1f);
}

void OnlineTest::answerAlert(bool first) {
    CoverLayer* cover = openAlert();
    ASSERT_NE(cover, nullptr) << "no alert is open";
    std::vector<engine::MenuItem*> buttons = buttonsOf(cover);
    // front and back are undefined on an empty vector. With a single button both are the same one,
    // whatever first says.
    ASSERT_FALSE(buttons.empty());
    engine::MenuItem* button = first ? buttons.front() : buttons.back();
    engine::Director::getInstance()->getTouchDispatcher()->tap(centreOf(button));
    run(0.5f);
}

std::string OnlineTest::stored(const std::string& key) const {
    return sys::LocalStorage::sharedInstance()->getItem(key).value_or("");
}

bool OnlineTest::hasStored(const std::string& key) const {
    return sys::LocalStorage::sharedInstance()->getItem(key).has_value();
}

// Searches every line since SetUp, those of earlier runs included, as stopGame does not empty
// lines_.
bool OnlineTest::logged(const std::string& text) const {
    for (const auto& l : lines_) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

void OnlineTest::screenshot(const std::string& name) {
    const std::string folder = std::string(QUINDAL_BINARY_DIR) + "/online-screens/";
    std::filesystem::create_directories(folder);
    engine::SoftwareRenderer renderer;
    engine::Director* d = engine::Director::getInstance();
    // The renderer lives on this stack frame, so the Director must let go of it before the
    // function returns.
    d->setRenderer(&renderer);
    d->drawScene();
    d->setRenderer(nullptr);
    EXPECT_TRUE(renderer.writePng(folder + name));
}

std::string OnlineTest::userJson(const std::string& uid) {
    std::string out;
    app_->store().read([&](qserver::StoreTx& tx) {
        auto user = qserver::loadUser(tx, uid);
        if (user) out = qjson::toJson(*user);
    });
    return out;
}

void OnlineTest::setXp(const std::string& uid, int xp) {
    // An unknown id or a failed save returns false, which the check below turns into a test
    // failure. The record must already have profile and xp, as RapidJSON's operator[] does not add
    // members.
    auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
        auto user = qserver::loadUser(tx, uid);
        if (!user) return false;
        (*user)["profile"]["xp"].SetInt(xp);
        return qserver::saveUser(tx, uid, *user) == qserver::StoreCode::Ok;
    });
    ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
}

}  // namespace onlinetest
