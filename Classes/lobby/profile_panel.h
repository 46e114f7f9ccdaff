// profile_panel.h — the player's profile in the lobby: its load with the coins script, the version
// update and push registration; the header (photo, nickname, experience); the profile panel with the
// nickname, the place, the statistics, the three notification switches and saving them.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "engine/control_switch.h"
#include "engine/edit_box.h"
#include "engine/label.h"
#include "engine/ref.h"
#include "engine/scene_reader.h"
#include "engine/sprite.h"
#include "engine/touch.h"
#include "lobby/frame.h"

class TNBUserProfile;

namespace lobby {

class ProfilePanel : public engine::Ref {
public:
    explicit ProfilePanel(Frame& frame) : frame_(frame) {}
    ~ProfilePanel() override;

    // What the profile asks of the other parts, wired by the scene.
    struct Links {
        std::function<void()> getAmigos;  // a loaded profile leads on to the friends
        std::function<void()> reloadAmigos;
        std::function<void()> reloadPartidas;
    };
    Links links;

    engine::BindResult bind(const std::string& name, engine::Node* node);
    // The switches built, and the header drawn from a cached profile.
    void build();
    // Forgets the text box: the lobby is closing.
    void detach();

    // Loading the profile
    void loadMe();
    void onNimboCallbackMeEnded(bool ok, TNBUserProfile* profile);
    void onNimboCallbackLotteryEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackAppVersionEnded(bool ok, TNBUserProfile* profile);
    // The header and the switches from the cached profile, after every change of it.
    void setupMyProfile();
    // The header's and the panel's photos drawn again.
    void redrawPhotos();

    // The panel
    // Whether a point of the window lies on the header photo.
    bool inProfilePhoto(const engine::Vec2& world) const;
    void openProfile();
    void setupProfileDetail();
    // "ProfileIn" ended: the nickname box is built the first time.
    void opened();
    void setSwitchesEnabled(bool on);
    void onSaveProfilePressed(engine::Ref* sender);
    void onNimboCallbackSaveProfileEnded(bool ok, TNBUserProfile* profile);
    void onModalAlertCallbackPerfilGuardadoOk();
    void onLocatePressed(engine::Ref* sender);
    void didLocate(const std::optional<std::string>& location);
    void didFailToLocate(const std::string& errorJson);

    engine::Sprite* getProfileImage() const { return profileImage_; }
    engine::Label* getNicknameLabel() const { return nicknameLabel_; }
    engine::Label* getCoinsLabel() const { return coinsLabel_; }
    engine::Sprite* getProfileFoto() const { return profileFoto_; }
    engine::EditBox* getProfileNicknameBox() const { return nicknameBox_; }
    engine::Label* getProfileLocationLabel() const { return locationLabel_; }
    engine::Label* getProfileLabel(const std::string& name) const;
    // 0 chat, 1 my turn, 2 other turns.
    engine::ControlSwitch* getSwitch(int i) const { return switches_[i]; }

private:
    void buildSwitches();
    void buildNicknameBox();
    void showNode(const char* name, bool on) const;

    Frame& frame_;
    // The header
    engine::Sprite* profileImage_ = nullptr;
    engine::Label* nicknameLabel_ = nullptr;
    engine::Label* coinsLabel_ = nullptr;
    engine::Node* coinsIcon_ = nullptr;
    engine::Label* xpLabel_ = nullptr;
    // The panel
    engine::Node* panel_ = nullptr;
    engine::Sprite* profileFoto_ = nullptr;
    engine::Node* nicknameBg_ = nullptr;
    engine::EditBox* nicknameBox_ = nullptr;
    engine::Label* locationLabel_ = nullptr;
    engine::Node* locating_ = nullptr;
    std::map<std::string, engine::Node*> nodes_;
    std::array<engine::Node*, 3> switchPlaces_{};
    std::array<engine::ControlSwitch*, 3> switches_{};
    // The place located in this lobby visit.
    std::optional<std::string> lugar_;
};

}  // namespace lobby
