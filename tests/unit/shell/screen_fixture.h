// A running screen for the shell's tests: a 480 x 320 director on the virtual clock, a resource root
// with small stand-ins for the dialog pictures, and the silent audio back end.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/layer.h"
#include "engine/software_renderer.h"
#include "shell_fixture.h"

namespace shelltest {

// Sizes of the stand-in pictures, in pixels (= points at scale 1).
constexpr int kBoxWidth = 300, kBoxHeight = 200;
constexpr int kButtonWidth = 100, kButtonHeight = 40;
constexpr float kFrame = 1.0f / 60;

inline void writePicture(const std::string& path, int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
    ASSERT_TRUE(engine::writeRgbaPng(path, w, h, rgba)) << path;
}

class ScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        resources = dir + "resources/";
        std::filesystem::create_directories(resources);
        writePicture(resources + "dialogBox.png", kBoxWidth, kBoxHeight);
        writePicture(resources + "dialogButton.png", kButtonWidth, kButtonHeight);
        writePicture(resources + "dialogButton-down.png", kButtonWidth, kButtonHeight);
        engine::FileUtils::getInstance()->setDefaultResourceRoot(resources);
        engine::AudioEngine::getInstance()->setBackend(nullptr);
    }
    void TearDown() override {
        engine::Director::reset();
        engine::FileUtils::reset();
        ShellTest::TearDown();
    }

    // A scene with one layer, shown.
    engine::Layer* showLayer() {
        engine::Director* d = engine::Director::getInstance();
        d->setFrameSize({480, 320});
        d->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::FixedWidth);
        engine::Scene* scene = engine::Scene::create();
        engine::Layer* layer = engine::Layer::create();
        scene->addChild(layer);
        engine::Director::getInstance()->runWithScene(scene);
        return layer;
    }
    // Whole frames of 1/60 s.
    void run(float seconds) {
        const long frames = std::lround(seconds * 60);
        for (long i = 0; i < frames; ++i) engine::Director::getInstance()->tick(kFrame);
    }
    void tap(const engine::Vec2& p) { engine::Director::getInstance()->getTouchDispatcher()->tap(p); }
    const std::vector<std::string>& soundsPlayed() {
        return engine::AudioEngine::getInstance()->getNullBackend()->getPlayedEffects();
    }

    std::string resources;
};

}  // namespace shelltest
