// partidas_scene.h — the online home screen, for now a placeholder: it says "lobby", loads the
// player's own record into the session cache (so the menu knows who is signed in) and leads back to
// the menu. The lobby proper replaces it.
#pragma once

#include <string>

#include "engine/label.h"
#include "engine/layer.h"
#include "engine/scene_reader.h"
#include "shell/screens.h"

class TNBUserProfile;

class PartidasScene : public engine::Layer,
                      public engine::SceneMemberBinder,
                      public engine::SceneHandlerBinder {
public:
    static PartidasScene* create();
    bool init() override;

    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void keyBackClicked() override;

    void onHomePressed(engine::Ref* sender);
    void onNimboCallbackMeEnded(bool success, TNBUserProfile* profile);

    engine::Label* getTitleLabel() const { return titleLabel_; }

protected:
    PartidasScene() = default;

private:
    engine::Label* titleLabel_ = nullptr;
    bool saliendo_ = false;
};

class PartidasSceneLoader : public velmorix::ScreenLoader<PartidasSceneLoader, PartidasScene> {};

void registerLobbyScreens();
