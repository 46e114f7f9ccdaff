// Shared fixture of the widget tests: a fresh director with a running 480 x 320 scene, generated
// pictures, a handler target that counts its calls, and a modal cover like the screens' input block.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/control.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "support/director_setup.h"

namespace widgetstest {

class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = qtest::runFreshDirector();
        director = engine::Director::getInstance();
    }
    // Tests that run a table of cases call SetUp and TearDown once per case.
    void TearDown() override { qtest::dropDirector(); }
    engine::TouchDispatcher* touches() { return director->getTouchDispatcher(); }
    void tap(engine::Vec2 p) { touches()->tap(p); }
    void ticks(int n, float dt) {
        for (int i = 0; i < n; ++i) director->tick(dt);
    }

    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
};

// A texture of one color, with pixels, so the software renderer can draw it.
inline engine::Texture2D* solidTexture(int w, int h, engine::Color4B c) {
    static int serial = 0;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
        px[i + 3] = c.a;
    }
    return engine::Texture2D::createWithPixels("solid#" + std::to_string(++serial), w, h, std::move(px));
}

inline engine::Sprite* solidSprite(int w, int h, engine::Color4B c = {255, 255, 255, 255}) {
    return engine::Sprite::createWithTexture(solidTexture(w, h, c));
}

// Counts the calls of its handlers, by name.
class Target : public engine::Ref {
public:
    Target() = default;
    void onPressed(engine::Ref*) { calls.push_back("pressed"); }
    void onEvent(engine::Ref*, engine::ControlEvent e) {
        calls.push_back("event" + std::to_string(unsigned(e)));
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) n += c == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> calls;
};

// A layer that claims and swallows every touch at priority 0, as an input block does.
class Cover : public engine::LayerColor {
public:
    static Cover* create() {
        auto* c = new Cover();
        c->initWithColor({0, 0, 0, 0}, 480, 320);
        c->setTouchMode(engine::TouchMode::OneByOne);
        c->setTouchPriority(engine::kLayerTouchPriority);
        c->setSwallowsTouches(true);
        c->setTouchEnabled(true);
        c->autorelease();
        return c;
    }
    bool touchBegan(engine::Touch*) override {
        ++claimed;
        return true;
    }
    int claimed = 0;
};

// A targeted handler after the controls that records the touches that reach it.
class Catcher : public engine::Layer {
public:
    static Catcher* create() {
        auto* c = new Catcher();
        c->init();
        c->setTouchMode(engine::TouchMode::OneByOne);
        c->setTouchPriority(engine::kControlTouchPriority + 1);
        c->setTouchEnabled(true);
        c->autorelease();
        return c;
    }
    bool touchBegan(engine::Touch*) override {
        ++seen;
        return true;
    }
    int seen = 0;
};

}  // namespace widgetstest
