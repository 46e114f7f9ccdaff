// Shared fixture of the match screens' tests: the game's own start-up on the virtual clock (splash,
// menu), the drawn art as resources, real picture sizes, silent audio, and helpers that touch buttons
// and look at what the board shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/dado.h"
#include "board/tablero.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "engine/transition.h"
#include "engine_sdl/sdl_loaders.h"
#include "match/seleccionar_jugadores_scene.h"
#include "match/tablero_scene.h"
#include "menu/main_scene.h"
#include "rules/quindal.h"
#include "shell/app_delegate.h"
#include "shell/local_storage.h"
#include "shell/nb.h"
#include "shell/screens.h"

namespace matchtest {

// A frame of the virtual clock.
constexpr float kFrame = 1.0f / 30;

// The centre of a node in design space, and a tap on it.
inline engine::Vec2 centreOf(engine::Node* n) {
    const engine::Size s = n->getContentSize();
    return n->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
}
inline void tap(engine::Node* n) {
    engine::Director::getInstance()->getTouchDispatcher()->tap(centreOf(n));
}

class MatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quindal-match-XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/";
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setWritablePath(dir);
        files->setDefaultResourceRoot(QUINDAL_ART_DIR);
        sys::LocalStorage::reset();
        velmorix::nb::reset();
        engine::sdl::installLoaders();
        engine::AudioEngine::getInstance()->setBackend(nullptr);
        engine::setLogSink([this](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
        engine::setLogLevel(engine::LogLevel::Debug);
        velmorix::clearScreenLoaders();
        velmorix::registerScreenLoader("MainScene",
                                       []() -> engine::NodeLoader* { return MainSceneLoader::loader(); });
        registerMatchScreens();
    }
    void TearDown() override {
        app.reset();
        engine::resetLogSink();
        engine::setLogLevel(engine::LogLevel::Info);
        engine::Director::reset();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::reset();
        sys::LocalStorage::reset();
        velmorix::nb::reset();
        velmorix::clearScreenLoaders();
        std::filesystem::remove_all(dir);
    }

    // The game's start-up on a surface of w x h pixels; the splash shows.
    void startGame(float w, float h) {
        engine::Director::getInstance()->setFrameSize({w, h});
        app = std::make_unique<AppDelegate>();
        app->applicationDidFinishLaunching();
    }
    void run(float seconds, float dt = kFrame) {
        const long frames = std::lround(seconds / dt);
        for (long i = 0; i < frames; ++i) engine::Director::getInstance()->tick(dt);
    }
    // The running screen (the first child of the running scene), once no transition runs.
    template <class T>
    T* screen() const {
        engine::Scene* s = engine::Director::getInstance()->getRunningScene();
        if (!s || dynamic_cast<engine::TransitionScene*>(s) || s->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(s->getChildren().front());
    }
    // Chooses avatars by touch: slot i gets the avatar picture at grid index avatars[i] (0-based).
    void chooseAvatars(SeleccionarJugadoresScene* setUp, const std::vector<std::pair<int, int>>& picks) {
        for (auto [slot, avatar] : picks) {
            tap(setUp->getSlotButton(slot));
            run(0.5f);
            ASSERT_TRUE(setUp->getAvatarLayer()->isVisible());
            engine::Node* picture = setUp->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + avatar];
            tap(picture);
            run(0.5f);
            ASSERT_FALSE(setUp->getAvatarLayer()->isVisible());
        }
    }
    bool logged(const std::string& text) const {
        for (const auto& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // A screenshot of what shows now, at the window's size in pixels; left for people to look at.
    void screenshot(const std::string& name) {
        std::filesystem::create_directories(std::string(QUINDAL_BINARY_DIR) + "/match-screens");
        engine::Director* d = engine::Director::getInstance();
        engine::SoftwareRenderer renderer(d->getViewScaleX());
        d->setRenderer(&renderer);
        d->drawScene();
        d->setRenderer(nullptr);
        EXPECT_TRUE(renderer.writePng(std::string(QUINDAL_BINARY_DIR) + "/match-screens/" + name));
    }

    // Every piece picture stands where the rules put its piece; the first difference is reported.
    static std::string picturesOffTheirSquares(quindal::Game* game) {
        for (auto& [color, j] : game->getJugadores()) {
            quindal::DatosJugador* d = j->getDatosJugador();
            for (quindal::Ficha* f : {d->getFicha1(), d->getFicha2(), d->getFicha3(), d->getFicha4()}) {
                if (!f->getSprite() || !f->getCasilla()) return color + " piece without picture or square";
                const engine::Point want = f->getCasilla()->getPosicion(f);
                const engine::Point got = f->getSprite()->getPosition();
                if (std::fabs(want.x - got.x) > 0.01f || std::fabs(want.y - got.y) > 0.01f) {
                    return color + " " + std::to_string(f->getNumero()) + " on " +
                           std::to_string(f->getCasilla()->getNumero()) + " drawn at (" +
                           std::to_string(got.x) + ", " + std::to_string(got.y) + ") instead of (" +
                           std::to_string(want.x) + ", " + std::to_string(want.y) + ")";
                }
            }
        }
        return "";
    }

    std::string dir;
    std::vector<std::string> lines;
    std::unique_ptr<AppDelegate> app;
};

}  // namespace matchtest
