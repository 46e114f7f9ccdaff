// quindal — the process entry on desktop.
//
//   quindal [--headless] [--frames N | --seconds S] [--size WxH] [--window WxH] [--settings FILE]
//           [--window-at X,Y] [--data-dir DIR] [--screenshot FILE] [--scene NAME] [--script FILE]
//
// The drawing surface (a window, or a frame of --size pixels without a display) is made first; then
// the application delegate runs the game's start-up on it. Headless, frames run on the virtual clock
// (exactly 1/60 s each) and the program ends after them; in a window, frames run on the real clock
// until the window closes (or N frames have run). --screenshot writes the last frame as PNG.
//
// --script FILE plays a script of taps, typing and waits (docs/scripting.md) and ends the program when
// it ends: 0 when every step passed, 1 with the failing step's line on stderr.
//
// The desktop hands over one drawing surface for the life of the process, so the start-up runs once
// and there is no lost drawing context to restore.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app_screens.h"
#include "desktop_bridge.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/node_loader.h"
#include "engine/scene_reader.h"
#include "engine/software_renderer.h"
#include "engine_sdl/sdl_audio.h"
#include "engine_sdl/sdl_loaders.h"
#include "engine_sdl/window.h"
#include "nimbo_push_channel.h"
#include "nimbo_sdk.h"
#include "script.h"
#include "script_runner.h"
#include "shell/app_delegate.h"
#include "shell/game_settings.h"
#include "shell/screens.h"

namespace {

// Frames a headless run lasts when neither --frames nor --seconds is given: past the splash.
constexpr long kDefaultHeadlessFrames = 300;
// The frame rate of the virtual clock.
constexpr double kVirtualFramesPerSecond = 60;
// Largest surface side accepted, in pixels.
constexpr int kMaxSurfaceSide = 8192;
// Longest run asked for on the command line, in frames (a day at 60 frames a second).
constexpr long kMaxFrames = 60L * 60 * 60 * 24;
// Real time a headless script leaves to the network and the server between frames: its waits count
// frames, and a frame that took no time at all would make every wait for an answer a busy spin.
constexpr auto kScriptFrameSleep = std::chrono::milliseconds(1);

struct Options {
    bool headless = false;
    bool windowSizeGiven = false;
    // Where the window's top-left corner goes on the desktop; centred when not given.
    int windowX = -1;
    int windowY = -1;
    long frames = -1;
    int width = 960;
    int height = 640;
    std::string settingsFile;
    std::string dataDir;
    std::string screenshot;
    // A scene file shown in place of the splash (a screen class with a loader, or any file).
    std::string scene;
    std::string script;
};

volatile std::sig_atomic_t gStop = 0;
engine::sdl::Window* gWindow = nullptr;

void onSignal(int) {
    gStop = 1;
}

// The game's "exit" (and a signal) end the frame loop at the end of the frame.
void quitGame() {
    gStop = 1;
    if (gWindow) gWindow->requestQuit();
}

void setWindowTitle(const std::string& title) {
    if (gWindow) gWindow->setTitle(title);
}

void usage() {
    std::fprintf(
        stderr,
        "usage: quindal [--headless] [--frames N | --seconds S] [--size WxH] [--window WxH]\n"
        "               [--window-at X,Y]\n"
        "               [--settings FILE] [--data-dir DIR] [--screenshot FILE] [--scene NAME]\n"
        "               [--script FILE]\n"
        "  --headless         run without a window, on the virtual clock\n"
        "  --frames N         stop after N frames (headless default %ld)\n"
        "  --seconds S        stop after S seconds of frames at 60 a second\n"
        "  --size WxH         the drawing surface in pixels (default 960x640)\n"
        "  --window WxH       run in a window of that size\n"
        "  --window-at X,Y    put the window's top-left corner there on the desktop\n"
        "  --settings FILE    the game's settings (default: server.json of quindal-server)\n"
        "  --data-dir DIR     the folder for this player's data (several players on one machine)\n"
        "  --screenshot FILE  write the last frame as PNG\n"
        "  --scene NAME       show the scene file NAME (a screen, or e.g. sample) instead of the splash\n"
        "  --script FILE      play the steps of FILE (docs/scripting.md); exit 1 at a failing step\n",
        kDefaultHeadlessFrames);
}

bool parseSize(const char* text, int& w, int& h) {
    char extra = 0;
    return std::sscanf(text, "%dx%d%c", &w, &h, &extra) == 2 && w > 0 && h > 0 && w <= kMaxSurfaceSide &&
           h <= kMaxSurfaceSide;
}

bool parsePlace(const char* text, int& x, int& y) {
    char extra = 0;
    return std::sscanf(text, "%d,%d%c", &x, &y, &extra) == 2 && x >= 0 && y >= 0 && x <= kMaxSurfaceSide &&
           y <= kMaxSurfaceSide;
}

bool parseFrames(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= 0 && out <= kMaxFrames;
}

bool parseSeconds(const char* text, long& out) {
    char* end = nullptr;
    double s = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(s >= 0) || s * kVirtualFramesPerSecond > kMaxFrames) return false;
    // Rounded, so 0.5 s is exactly 30 frames despite floating point.
    out = static_cast<long>(s * kVirtualFramesPerSecond + 0.5);
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames" && hasValue) {
            if (!parseFrames(argv[++i], o.frames)) return false;
        } else if (a == "--seconds" && hasValue) {
            if (!parseSeconds(argv[++i], o.frames)) return false;
        } else if (a == "--size" && hasValue) {
            if (!parseSize(argv[++i], o.width, o.height)) return false;
        } else if (a == "--window" && hasValue) {
            if (!parseSize(argv[++i], o.width, o.height)) return false;
            o.windowSizeGiven = true;
        } else if (a == "--window-at" && hasValue) {
            if (!parsePlace(argv[++i], o.windowX, o.windowY)) return false;
        } else if (a == "--settings" && hasValue) {
            o.settingsFile = argv[++i];
        } else if (a == "--data-dir" && hasValue) {
            // Once, here: the engine looks a relative path up among its resource folders, not in the
            // working folder, so the device identifier would be written where it is never read again.
            std::error_code ec;
            std::filesystem::path dir = std::filesystem::absolute(argv[++i], ec);
            if (ec) return false;
            o.dataDir = dir.lexically_normal().string();
        } else if (a == "--screenshot" && hasValue) {
            o.screenshot = argv[++i];
        } else if (a == "--scene" && hasValue) {
            o.scene = argv[++i];
        } else if (a == "--script" && hasValue) {
            o.script = argv[++i];
        } else if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        } else {
            return false;
        }
    }
    return true;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The art is drawn into the build's Resources folder; the source tree's holds the scene files only.
// $QUINDAL_RESOURCES, when set, is what FileUtils uses already.
void chooseResourceRoot() {
    const char* env = std::getenv("QUINDAL_RESOURCES");
    if (env && *env) return;
    engine::FileUtils* files = engine::FileUtils::getInstance();
#ifdef QUINDAL_BUILD_RESOURCES_DIR
    if (isDirectory(QUINDAL_BUILD_RESOURCES_DIR)) {
        files->setDefaultResourceRoot(QUINDAL_BUILD_RESOURCES_DIR);
        return;
    }
#endif
    // An installed game carries its Resources next to the executable, which FileUtils finds itself.
    if (isDirectory(files->getDefaultResourceRoot())) return;
#ifdef QUINDAL_SOURCE_RESOURCES_DIR
    if (isDirectory(QUINDAL_SOURCE_RESOURCES_DIR)) {
        ENGINE_LOGW("quindal: no drawn art found; using %s (pictures will be missing)",
                    QUINDAL_SOURCE_RESOURCES_DIR);
        files->setDefaultResourceRoot(QUINDAL_SOURCE_RESOURCES_DIR);
    }
#endif
}

velmorix::GameSettings loadSettings(const Options& o) {
    velmorix::GameSettingsResult r = o.settingsFile.empty()
                                         ? velmorix::findGameSettings(velmorix::defaultGameSettingsPaths())
                                         : velmorix::loadGameSettingsFile(o.settingsFile);
    if (!r.ok) {
        ENGINE_LOGW("quindal: %s; playing without the backend (online play is not available)",
                    r.error.c_str());
        return {};
    }
    ENGINE_LOG("quindal: settings from %s", r.settings.source.c_str());
    return r.settings;
}

void installPlatform(const velmorix::GameSettings& s) {
    desktop::BridgeSettings bridge;
    bridge.storeUrl = s.ratePageUrl;
    bridge.shareUrl = s.webPageUrl;
    bridge.location = s.location;
    bridge.photoPath = s.photoPath;
    bridge.quit = &quitGame;
    bridge.title = &setWindowTitle;
    desktop::installBridge(bridge);
    registerGameScreens();
}

bool writeScreenshot(const std::string& path) {
    if (!drawScreenshot(path)) {
        ENGINE_LOGE("quindal: cannot write the screenshot %s", path.c_str());
        return false;
    }
    ENGINE_LOG("quindal: screenshot of frame %llu in %s",
               static_cast<unsigned long long>(engine::Director::getInstance()->getFrameCount()),
               path.c_str());
    return true;
}

// Replaces the splash with the scene the command line names; false when it cannot be read.
bool showRequestedScene(const Options& o) {
    if (o.scene.empty()) return true;
    if (velmorix::hasScreenLoader(o.scene)) return velmorix::loadScreen(o.scene);
    auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    engine::Scene* scene = reader->createSceneWithNodeGraphFromFile(o.scene);
    if (!scene) {
        ENGINE_LOGE("quindal: cannot show the scene %s", o.scene.c_str());
        return false;
    }
    engine::Director::getInstance()->replaceScene(scene);
    return true;
}

// The end of a scripted run: its verdict on stderr, and the exit code.
int scriptVerdict(const ScriptRunner& runner, long frames) {
    switch (runner.status()) {
        case ScriptRunner::Status::Passed:
            ENGINE_LOG("quindal: script passed after %ld frames", frames);
            return 0;
        case ScriptRunner::Status::Failed:
            std::fprintf(stderr, "quindal: script failed at %s\n", runner.failure().c_str());
            return 1;
        case ScriptRunner::Status::Running:
            break;
    }
    std::fprintf(stderr, "quindal: script not finished when the program stopped after %ld frames\n", frames);
    return 1;
}

int runHeadless(const Options& o, AppDelegate& app, ScriptRunner* runner) {
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize({static_cast<float>(o.width), static_cast<float>(o.height)});
    app.applicationDidFinishLaunching();
    if (!showRequestedScene(o)) return 1;
    if (runner) runner->listenForPushes();
    const long frames = o.frames >= 0 ? o.frames : runner ? kMaxFrames : kDefaultHeadlessFrames;
    const float dt = static_cast<float>(1.0 / kVirtualFramesPerSecond);
    long ran = 0;
    for (; ran < frames && !gStop; ++ran) {
        if (runner) {
            if (runner->beforeFrame() != ScriptRunner::Status::Running) break;
            std::this_thread::sleep_for(kScriptFrameSleep);
        }
        director->tick(dt);
    }
    ENGINE_LOG("quindal: ran %ld frames headless (%.2f s of virtual time)", ran,
               ran / kVirtualFramesPerSecond);
    if (!o.screenshot.empty() && !writeScreenshot(o.screenshot)) return 1;
    return runner ? scriptVerdict(*runner, ran) : 0;
}

int runInWindow(const Options& o, AppDelegate& app, ScriptRunner* runner) {
    engine::sdl::installAudio();
    engine::sdl::Window window;
    engine::sdl::WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.x = o.windowX;
    wo.y = o.windowY;
    if (!window.open(wo)) return -1;
    gWindow = &window;
    app.applicationDidFinishLaunching();
    if (!showRequestedScene(o)) {
        gWindow = nullptr;
        window.close();
        return 1;
    }
    if (runner) runner->listenForPushes();
    const uint64_t maxFrames = o.frames < 0 ? 0 : static_cast<uint64_t>(o.frames);
    uint64_t ran = 0;
    while ((maxFrames == 0 || ran < maxFrames) && !gStop) {
        if (runner && runner->beforeFrame() != ScriptRunner::Status::Running) break;
        if (!window.runFrame()) break;
        ++ran;
    }
    int result = 0;
    if (!o.screenshot.empty() && !window.screenshot(o.screenshot)) {
        ENGINE_LOGE("quindal: cannot write the screenshot %s", o.screenshot.c_str());
        result = 1;
    }
    if (runner && result == 0) result = scriptVerdict(*runner, static_cast<long>(ran));
    gWindow = nullptr;
    window.close();
    engine::AudioEngine::getInstance()->setBackend(nullptr);
    return result;
}

bool haveDisplay() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    // An explicit SDL video driver (offscreen, kmsdrm …) needs no display variable.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && *driver && std::strcmp(driver, "dummy") != 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!o.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.dataDir, ec);
        engine::FileUtils::getInstance()->setWritablePath(o.dataDir);
    }
    chooseResourceRoot();
    // Real picture sizes and font metrics, with or without a window.
    engine::sdl::installLoaders();
    velmorix::GameSettings settings = loadSettings(o);
    installPlatform(settings);
    // The desktop's push service: the device makes its token and, once registered for a player,
    // holds the server's push socket (its answers reach the main thread).
    if (settings.backendAvailable()) NimboPushChannel::enableDesktopPush();

    std::unique_ptr<ScriptRunner> runner;
    if (!o.script.empty()) {
        std::string text, error;
        if (!script::readFile(o.script, text, error)) {
            std::fprintf(stderr, "quindal: %s\n", error.c_str());
            return 2;
        }
        script::ParseResult parsed = script::parse(text);
        if (!parsed.ok) {
            std::fprintf(stderr, "quindal: %s: %s\n", o.script.c_str(), parsed.error.c_str());
            return 2;
        }
        // The screenshot of the frame as it stands: from the window when there is one.
        runner = std::make_unique<ScriptRunner>(std::move(parsed.script), [](const std::string& path) {
            return gWindow ? gWindow->screenshot(path) : writeScreenshot(path);
        });
    }

    AppDelegate app(settings);
    int result = -1;
    if (!o.headless && !o.windowSizeGiven && !haveDisplay()) {
        ENGINE_LOGW("quindal: no display found (DISPLAY / WAYLAND_DISPLAY); running headless");
        o.headless = true;
    }
    if (!o.headless) {
        result = runInWindow(o, app, runner.get());
        if (result < 0) {
            ENGINE_LOGW("quindal: the window cannot open; running headless instead");
            engine::Director::reset();
        }
    }
    if (result < 0) result = runHeadless(o, app, runner.get());
    NimboSDK::shutdown();
    engine::Director::reset();
    return result;
}
