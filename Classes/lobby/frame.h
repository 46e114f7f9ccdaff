// frame.h — what every part of the lobby is given: the shared services (the session cache and the
// store), the screen it draws on and tells its alerts over, the buttons of the scene file, the loading
// animations with the input block they hold, the panel scheme (one panel open at a time, a reload
// asked for while one closes) and whether the lobby is on its way to another screen.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "engine/control_button.h"
#include "engine/layer.h"
#include "engine/node.h"

namespace sys {
class LocalStorage;
}
namespace velmorix {
class nb;
}

namespace lobby {

// The services a part reaches, handed in rather than looked up. They are asked for at each use:
// signing in again (or a test that plays two devices in one process) replaces them under a screen
// that still waits for answers.
struct Services {
    std::function<velmorix::nb&()> cache;
    std::function<sys::LocalStorage&()> store;
};

// Panel names of the open panel.
inline constexpr const char* kPanelPartida = "Partida";
inline constexpr const char* kPanelProfile = "Profile";

class Frame {
public:
    Frame(engine::Layer& screen, Services services) : screen_(screen), services_(std::move(services)) {}

    // Services
    engine::Layer& screen() const { return screen_; }
    velmorix::nb& cache() const { return services_.cache(); }
    sys::LocalStorage& store() const { return services_.store(); }

    // The scene file: its root once loaded, its loading node and its buttons by member name.
    void setRoot(engine::Node* root) { root_ = root; }
    engine::Node* root() const { return root_; }
    bool bindButton(const std::string& name, engine::Node* node);
    void setLoadingNode(engine::Node* loading) { loading_ = loading; }
    engine::Node* loadingNode() const { return loading_; }
    engine::ControlButton* button(const std::string& name) const;
    void setButtonEnabled(const char* name, bool on) const;
    void setButtonVisible(const char* name, bool on) const;

    // A message over the screen, closed by its button.
    void tell(const std::string& text) const;

    // Leaving and blocking
    bool leaving() const { return leaving_; }
    void setLeaving(bool on) { leaving_ = on; }
    bool blocked() const { return blocked_; }
    void block();
    void unblock();

    // Animations of the scene file. The loading ones ("LoadingIn", "SaveIn", "DeleteIn") block input
    // from their start; their ends turn the spinner and lift the block.
    void runSequence(const std::string& name);
    // Handles the end of a loading animation; false for any other.
    bool loadingSequenceEnded(const std::string& name);

    // Panels: "Partida" (a match's detail), "Profile" or none.
    const std::string& openPanel() const { return openPanel_; }
    bool panelClosing() const { return closing_; }
    bool panelFree() const { return openPanel_.empty() && !closing_; }
    // "PartidaIn" or "ProfileIn" ended.
    void panelOpened(const char* name);
    // The open panel's closing animation starts; a reload asked for meanwhile waits for its end.
    void closePanel();
    // The closing animation ended: the action buttons come back, and the matches are fetched when a
    // reload was asked for.
    void panelClosed();
    void markReload() { reloadMark_ = true; }
    void clearReload() { reloadMark_ = false; }
    // Fetches the matches now, or once a closing panel has closed (a fetch would stop its animation:
    // one timeline runs at a time).
    void reloadPartidasWhenFree();

    // The action buttons, the tables' touches and the friends rows' buttons, together.
    void setActionButtonsEnabled(bool on);

    // Wired by the scene: the match fetch, and what else the action buttons carry.
    std::function<void()> fetchPartidas;
    std::function<void(bool)> onActionButtons;

private:
    engine::Layer& screen_;
    Services services_;
    engine::Node* root_ = nullptr;
    engine::Node* loading_ = nullptr;
    std::map<std::string, engine::ControlButton*> buttons_;
    bool leaving_ = false;
    bool blocked_ = false;
    std::string openPanel_;
    bool closing_ = false;
    bool reloadMark_ = false;
};

}  // namespace lobby
