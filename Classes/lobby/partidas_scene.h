// partidas_scene.h — the lobby. For now a placeholder that says "lobby": the match screen leads back
// to it, and the account screens' work brings its match list.
#pragma once

#include "engine/layer.h"
#include "shell/screens.h"

class PartidasScene : public engine::Layer {
public:
    static PartidasScene* create();
    bool init() override;

protected:
    PartidasScene() = default;
};

class PartidasSceneLoader : public velmorix::ScreenLoader<PartidasSceneLoader, PartidasScene> {};

// Registers the lobby's screen with the screen loader (at start-up).
void registerLobbyScreens();
