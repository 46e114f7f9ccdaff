// intro_layer.h — the splash: the game's picture over the whole width, then the main menu.
#pragma once

#include "engine/layer.h"

// How long the splash shows before the main menu loads, in seconds.
constexpr float kSplashSeconds = 3.0f;
constexpr const char* kSplashPicture = "splash.png";
// The screen the splash leads to.
constexpr const char* kFirstScreen = "MainScene";

class IntroLayer : public engine::Layer {
public:
    static IntroLayer* create();
    // A new scene holding one IntroLayer.
    static engine::Scene* scene();
    bool init() override;
    void onEnter() override;

private:
    IntroLayer() = default;
    void loadFirstScreen(float dt);
};
