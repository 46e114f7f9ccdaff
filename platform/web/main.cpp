// quindal in the browser — the process entry of the web build.
//
// The page (shell.html) has, before this runs: mounted the player's folder /data from the browser's
// IndexedDB, written the settings the server handed it to /settings/server.json (when it had any) and
// a play script to /script.qs (tests only). Here the game starts on a window the size of the page,
// and the browser runs its frames (emscripten_set_main_loop): the frame loop never blocks.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app_screens.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/software_renderer.h"
#include "engine_sdl/sdl_audio.h"
#include "engine_sdl/sdl_loaders.h"
#include "engine_sdl/window.h"
#include "nimbo_push_channel.h"
#include "script.h"
#include "script_runner.h"
#include "shell/app_delegate.h"
#include "shell/game_settings.h"
#include "web_bridge.h"

namespace {

constexpr const char* kResourceRoot = "/Resources";
constexpr const char* kDataFolder = "/data";
constexpr const char* kSettingsFile = "/settings/server.json";
constexpr const char* kScriptFile = "/script.qs";

engine::sdl::Window* gWindow = nullptr;
AppDelegate* gApp = nullptr;
ScriptRunner* gRunner = nullptr;
bool gScriptReported = false;

// The page's view of the game: shown in its status line, read by the browser tests. JavaScript, so
// the formatter keeps out.
// clang-format off
EM_JS(void, jsStatus, (const char* what, const char* detail), {
    if (typeof Quindal !== "undefined") Quindal.status(UTF8ToString(what), UTF8ToString(detail));
});
// Frames of the virtual clock per browser frame while a script plays (the page's QUINDAL_FAST, for
// tests); 0: the script plays on the real clock.
EM_JS(int, jsFastFrames, (), { return typeof QUINDAL_FAST === "number" ? QUINDAL_FAST : 0; });
// A script's screenshot: the file is handed to the page, which keeps it for whoever drives it.
EM_JS(void, jsShotTaken, (const char* name, const char* path), {
    Quindal.shotTaken(UTF8ToString(name), UTF8ToString(path));
});
// How long each frame's work took, for the page's benchmark (QUINDAL_BENCH); nothing otherwise.
EM_JS(void, jsFrameTime, (double ms), { if (Quindal.frameTimes) Quindal.frameTimes.push(ms); });
EM_JS(int, jsViewportWidth, (), { return Quindal.viewport()[0]; });
EM_JS(int, jsViewportHeight, (), { return Quindal.viewport()[1]; });
// clang-format on

int gFastFrames = 0;

bool writeScreenshot(const std::string& name) {
    const std::string path = "/tmp/quindal-shot.png";
    if (!drawScreenshot(path)) return false;
    jsShotTaken(name.c_str(), path.c_str());
    return true;
}

// False once the script has ended (its verdict is with the page).
bool scriptStep() {
    if (!gRunner || gScriptReported) return false;
    const ScriptRunner::Status status = gRunner->beforeFrame();
    if (status == ScriptRunner::Status::Running) return true;
    gScriptReported = true;
    const bool passed = status == ScriptRunner::Status::Passed;
    jsStatus(passed ? "script-passed" : "script-failed", passed ? "" : gRunner->failure().c_str());
    return false;
}

void frame() {
    engine::Director* director = engine::Director::getInstance();
    if (gRunner && !gScriptReported && gFastFrames > 0) {
        // A test's script on the virtual clock, as headless on the desktop: frames of exactly 1/60 s,
        // only the last of each batch drawn.
        engine::Renderer* renderer = director->getRenderer();
        director->setRenderer(nullptr);
        for (int i = 1; i < gFastFrames && scriptStep(); ++i) {
            gWindow->pumpEvents();
            director->tick(1.0f / 60);
        }
        director->setRenderer(renderer);
        gWindow->pumpEvents();
        if (scriptStep()) director->tick(1.0f / 60);
        return;
    }
    const double started = emscripten_get_now();
    scriptStep();
    gWindow->runFrame();
    jsFrameTime(emscripten_get_now() - started);
}

velmorix::GameSettings loadSettings() {
    if (!engine::FileUtils::getInstance()->isFileExist(kSettingsFile)) {
        ENGINE_LOGW("quindal: the page came without settings; playing without the backend");
        jsStatus("no-settings", "");
        return {};
    }
    velmorix::GameSettingsResult r = velmorix::loadGameSettingsFile(kSettingsFile);
    if (!r.ok) {
        ENGINE_LOGW("quindal: %s; playing without the backend (online play is not available)",
                    r.error.c_str());
        jsStatus("no-settings", r.error.c_str());
        return {};
    }
    return r.settings;
}

std::unique_ptr<ScriptRunner> loadScript() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(kScriptFile)) return nullptr;
    std::string text = files->getStringFromFile(kScriptFile).value_or("");
    script::ParseResult parsed = script::parse(text);
    if (!parsed.ok) {
        jsStatus("script-failed", parsed.error.c_str());
        return nullptr;
    }
    return std::make_unique<ScriptRunner>(std::move(parsed.script), writeScreenshot);
}

}  // namespace

int main() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(kDataFolder);
    files->setDefaultResourceRoot(kResourceRoot);
    engine::sdl::installLoaders();
    engine::sdl::installAudio();
    static velmorix::GameSettings settings = loadSettings();
    web::installBridge();
    registerGameScreens();
    if (settings.backendAvailable()) NimboPushChannel::enableDesktopPush();

    static std::unique_ptr<ScriptRunner> runner = loadScript();
    gRunner = runner.get();
    gFastFrames = jsFastFrames();

    static engine::sdl::Window window;
    engine::sdl::WindowOptions wo;
    wo.width = jsViewportWidth();
    wo.height = jsViewportHeight();
    if (!window.open(wo)) {
        jsStatus("failed", "the browser gave no drawing surface (WebGL or canvas)");
        return 1;
    }
    gWindow = &window;
    static AppDelegate app(settings);
    gApp = &app;
    app.applicationDidFinishLaunching();
    if (gRunner) gRunner->listenForPushes();
    jsStatus("started", "");
    // 0: the browser's own frame rate (requestAnimationFrame); simulate_infinite_loop keeps main's statics.
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}

// The browser's back button (shell.html) is the game's back key.
extern "C" EMSCRIPTEN_KEEPALIVE void webBackKey() {
    engine::Director::getInstance()->getBackKeyDispatcher()->dispatchBackKey();
}
