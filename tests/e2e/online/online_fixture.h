// The game's online screens against a real quindal-server on loopback with a fresh SQLite file: the
// game's own start-up with settings that point at the server, the drawn art, the desktop platform
// side (with its version replaced by the test's), and helpers that touch buttons, type, answer alerts
// and run frames until the server's answers have arrived. Screenshots are left in
// <build>/online-screens/ to be looked at.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/transition.h"
#include "qjson/json.h"
#include "shell/app_delegate.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/profile_thumbnail.h"
#include "support/server_fixture.h"

namespace onlinetest {

// The face drawn in a photo's place: "foto" for a photo of the player's, else the built-in
// picture's file ("avatars7.png"); empty for the bare frame.
inline std::string caraDibujada(engine::Node* n) {
    if (!n) return "";
    const std::string& name = n->getName();
    if (name == velmorix::kProfilePhotoName || name.rfind("avatars", 0) == 0) return name;
    for (engine::Node* c : n->getChildren())
        if (std::string found = caraDibujada(c); !found.empty()) return found;
    return "";
}
// Whether a photo of the player's own is drawn there (not a built-in face, not the bare frame).
inline bool hasPhoto(engine::Node* n) {
    return caraDibujada(n) == velmorix::kProfilePhotoName;
}

// The file in the test's folder that the photo picker takes.
constexpr const char* kGalleryPicture = "gallery.png";

// A frame of the virtual clock.
constexpr float kFrame = 1.0f / 60;

class OnlineTest : public nimbotest::ServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Start-up on a surface of w x h pixels, through the splash to the menu.
    void startGame(float w = 960, float h = 640);
    // As the player closing the game and opening it again: the store stays, the run's state goes.
    void stopGame();
    void restartGame() {
        stopGame();
        startGame();
    }

    // Frames of virtual time; a little real time passes each frame so the server's answers arrive.
    void run(float seconds);
    // Frames until pred holds; false after maxSeconds of virtual time.
    bool runUntil(const std::function<bool()>& pred, float maxSeconds = 30);

    // The running screen, once no transition runs.
    template <class T>
    T* screen() const {
        engine::Scene* s = engine::Director::getInstance()->getRunningScene();
        if (!s || dynamic_cast<engine::TransitionScene*>(s) || s->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(s->getChildren().front());
    }
    template <class T>
    T* waitFor(float maxSeconds = 30) {
        T* found = nullptr;
        runUntil([&] { return (found = screen<T>()) != nullptr; }, maxSeconds);
        return found;
    }

    void tap(engine::Node* node);
    // The text of the open alert on the running screen ("" when none is open), and its buttons.
    std::string alertText() const;
    // Presses the alert's first ("Ok" / "Sí") or second ("No") button and lets it close.
    void answerAlert(bool first = true);
    // Waits for an alert and returns its text.
    std::string waitForAlert(float maxSeconds = 30);
    // Waits for the notice on top of the screen and returns its text ("" when none came).
    std::string waitForAviso(float maxSeconds = 30);
    // A tap on the notice on screen.
    void tapAviso();

    std::string stored(const std::string& key) const;
    bool hasStored(const std::string& key) const;
    bool logged(const std::string& text) const;
    // The running screen drawn to <build>/online-screens/NAME.
    void screenshot(const std::string& name);

    // The server's user record of an id, as JSON text, and experience set as the service would.
    std::string userJson(const std::string& uid);
    void setXp(const std::string& uid, int xp);

    std::string gameDir_;
    std::string appVersion_ = nimbotest::kRequiredVersion;
    // False: the game starts with no backend in its settings.
    bool withBackend_ = true;
    // True: the game starts the desktop's push service as the game program does, so a signed-in
    // device holds the server's push socket.
    bool withPush_ = false;
    std::vector<std::string> lines_;
    std::vector<std::string> opened_;
    int exits_ = 0;
    std::unique_ptr<AppDelegate> app;
};

}  // namespace onlinetest
