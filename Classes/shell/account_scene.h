// account_scene.h — what both account screens (RegisterScene, RegisterLoginScene) share: touches and
// the back key, the stretched background, the loading indicator that blocks the screen while a
// request runs, the way back to the menu, and the version check that opens the lobby after a login.
//
// The loading indicator: "LoadingIn" when a request starts, "LoadingOut" when its answer arrives; once
// "LoadingIn" has played the screen is blocked and the spinner turns, after any other timeline it is
// unblocked and the spinner stops. A screen that has begun to leave ignores every answer.
#pragma once

#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "engine/layer.h"
#include "engine/scene_reader.h"
#include "engine/timeline.h"

class TNBUser;

// Seconds the Facebook steps wait, so an alert just closed is gone first.
constexpr float kAccountStepDelay = 0.1f;

class AccountScene : public engine::Layer,
                     public engine::SceneMemberBinder,
                     public engine::SceneHandlerBinder,
                     public engine::SceneLoadListener,
                     public engine::AnimationDelegate {
public:
    bool init() override;
    // Stretches the background (the root's first child's first child) over the window.
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnter() override;
    void onExitTransitionDidStart() override;
    void completedAnimationSequenceNamed(const std::string& name) override;
    void keyBackClicked() override;

    // Back to the menu (the back button and the back key).
    void onBackPressed(engine::Ref* sender);
    // The answer of the version check: the lobby, or the update text.
    void onNimboCallbackVersionEnded(bool success, rapidjson::Document* result);

    bool isLeaving() const { return leaving_; }
    engine::Node* getLoading() const { return loading_; }

    // The profile and credentials every new account carries; the e-mail only for e-mail accounts.
    static void fillNewAccount(TNBUser& user, const std::string& accountType, const std::string& nickname,
                               const std::optional<std::string>& email);
    static void playButtonSound();

protected:
    AccountScene() = default;

    void runSequence(const std::string& name);
    // "LoadingIn", then the server's "version" script.
    void checkVersion();
    // Blocks input and replaces the screen (fadeSeconds 0: directly).
    void leaveFor(const std::string& screen, float fadeSeconds);

    engine::Node* loading_ = nullptr;

private:
    bool leaving_ = false;
};

// Registers both account screens under their class names.
void registerAccountScreens();
