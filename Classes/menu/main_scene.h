// main_scene.h — the main menu: local play, the way online, ranking, sharing and rating, and the way
// out of the game. The first screen after the splash and the one every other screen returns to.
#pragma once

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Velmorix.h"
#include "engine/control_button.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/scene_reader.h"
#include "engine/table_view.h"
#include "engine/timeline.h"
#include "menu/ranking.h"
#include "shell/push_delegate.h"
#include "shell/screens.h"

// Every this many visits of the menu the rating question is asked.
constexpr int kVisitasEntreValoraciones = 10;
// One object plays all the roles the menu needs: it is the layer on screen, the binder and handler
// source for its scene file, the listener for load, animation, push and image picker events, and
// the data source and delegate of the ranking table. Those interfaces hold the menu by its base
// types, so a changed signature here must follow the interface it overrides.
class MainScene : public engine::Layer,
                  public engine::SceneMemberBinder,
                  public engine::SceneHandlerBinder,
                  public engine::SceneLoadListener,
                  public engine::AnimationDelegate,
                  public PushDelegate,
                  public engine::TableViewDataSource,
                  public engine::TableViewDelegate,
                  public velmorix::MediaPickerListener {
public:
    static MainScene* create();
    ~MainScene() override;
    bool init() override;

    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    // Scales the root to the window and enables the back key.
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    // The start of the menu's live work, left until the transition is over. Rating questions and
    // the badge refresh start here, not in onSceneLoaded, which only prepares the nodes.
    void onEnterTransitionDidFinish() override;
    // Undoes what entering set up: marks the menu as leaving, leaves online and gives up the
    // animation delegate before passing the call to the base layer.
    void onExitTransitionDidStart() override;
    void completedAnimationSequenceNamed(const std::string& name) override;

    // Shows the notification's text on the next frame.
    void didReceiveNotification(const NimboPushDictionary& dictionary) override;
    // Sets the badge on the online button from the current count of waiting matches. It reads the
    // count afresh on each call, so it can be repeated freely.
    void muestraInsignia();

    void onTableroPressed(engine::Ref* sender);
    void onPartidasPressed(engine::Ref* sender);
    void onGameCenterPressed(engine::Ref* sender);
    void onCloseRankingPressed(engine::Ref* sender);
    void onRedesSocialesPressed(engine::Ref* sender);
    void onRatePressed(engine::Ref* sender);
    void onMoreGamesPressed(engine::Ref* sender);
    void onExitPressed(engine::Ref* sender);
    void onPersonalizarPressed(engine::Ref* sender);
    void onSettingsPressed(engine::Ref* sender);
    // "i": how to play and the credits.
    void onInfoPressed(engine::Ref* sender);
    // Resumes the kept local match.
    void onContinuarPressed(engine::Ref* sender);
    // Takes one step back per press: an open panel is closed first, and only with none open does
    // the exit question appear.
    void keyBackClicked() override;

    // Counts the visit and asks for a rating every tenth one until the player has answered.
    void rateIfNeeded();
    // Asks without looking at the visit count or the "rated" key; those checks belong to
    // rateIfNeeded, so the rate button can call this at any time.
    void askRating();
    // The answers below are handed to ModalAlert as engine::CallFunc member pointers, so they must
    // keep taking no arguments and returning nothing.
    void onModalAlertCallbackSalirSi();
    void onModalAlertCallbackBienSi();
    void onModalAlertCallbackBienNo();
    void onModalAlertCallbackValorarSi();
    void onModalAlertCallbackValorarNo();
    void onModalAlertCallbackMejorarSi();
    void onModalAlertCallbackMejorarNo();

    // Online: going online with the stored account, the version check, the ranking, closing the
    // session (main_scene_online.cpp).
    void onNimboCallbackLoginEnded(bool success);
    void onFacebookSessionOpened(bool success, bool cancelled, const char* error);
    void onNimboCallbackVersionEnded(bool success, rapidjson::Document* result);
    void onNimboCallbackRankingEnded(bool success, rapidjson::Document* users);
    void onNimboCallbackPosicionEnded(bool success, long count);
    void onNimboCallbackRankingFotosEnded(bool success, rapidjson::Document* avatars);
    void onModalAlertCallbackCerrarSesionSi();
    void onNimboCallbackLogoutEnded(bool success);

    unsigned numberOfCells(engine::TableView* table) override;
    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;

    void mediaPickerDidMadeImage(const std::optional<std::string>& uid,
                                 const std::optional<std::string>& original,
                                 const std::optional<std::string>& resized,
                                 const std::optional<std::string>& thumbnail) override;
    // Finishing and cancelling need no work from the menu; of the picker's events it handles only
    // the made image.
    void mediaPickerDidFinish(const std::optional<std::string>&, const std::optional<std::string>&,
                              const std::optional<std::string>&) override {}
    void mediaPickerDidCancel() override {}

    // The getters return plain pointers that the caller does not own, and a bound one is null when
    // the scene file has no node of that name.
    engine::ControlButton* getTableroButton() const { return tableroButton_; }
    engine::ControlButton* getPartidasButton() const { return partidasButton_; }
    engine::ControlButton* getLogrosButton() const { return logrosButton_; }
    engine::ControlButton* getCloseSessionButton() const { return closeSessionButton_; }
    engine::Label* getSessionLabel() const { return sessionLabel_; }
    engine::Label* getPosicionLabel() const { return posicionLabel_; }
    engine::Node* getRanking() const { return ranking_; }
    engine::TableView* getRankingTable() const { return rankingTable_; }
    const std::vector<FilaRanking>& getFilasRanking() const { return filasRanking_; }
    engine::ControlButton* getSettingsButton() const { return settingsButton_; }
    // Shown only while a local match is kept.
    engine::ControlButton* getContinuarButton() const { return continuarButton_; }

protected:
    // Protected so that outside code goes through create(), which also runs init and the
    // autorelease.
    MainScene() = default;

private:
    void layOut(engine::Node* root);
    void mostrarContinuar();
    void preguntarSalir();
    void setActionButtonsEnabled(bool on);
    void runSequence(const std::string& name);
    // The method passed in must be a MainScene member without arguments. Used to open the store,
    // the mail or the exit after an alert has had time to close.
    void later(float seconds, void (MainScene::*call)());
    void exitApp();
    void openRate();
    void openSupportMail();

    // Online (main_scene_online.cpp).
    void readRankingRowSize();
    // Called each time the enter transition finishes, before the visit is counted for the rating
    // question.
    void enterOnline();
    // Called with saliendo_ already true, at the start of the exit transition.
    void leaveOnline();
    void showSessionLabel(const std::string& text);
    void loginFailed();
    void checkVersion();
    void goToScreen(const std::string& screen, float fadeSeconds);
    void loadRanking();
    void getRankingFotos();
    void reloadRanking();
    void finishLogout();

    // True from the start of the exit transition. It makes the back key and the continue button do
    // nothing and keeps a finishing animation from unblocking input.
    bool saliendo_ = false;
    // The pointers from here to tablaContainer_ are filled by bindSceneMember while the scene
    // loads. They are null until then, and stay null for names missing from the scene file, which
    // is why code tests them before use.
    engine::Label* sessionLabel_ = nullptr;
    engine::ControlButton* partidasButton_ = nullptr;
    engine::ControlButton* tableroButton_ = nullptr;
    engine::ControlButton* logrosButton_ = nullptr;
    engine::ControlButton* redesButton_ = nullptr;
    engine::ControlButton* personalizarButton_ = nullptr;
    engine::ControlButton* settingsButton_ = nullptr;
    engine::ControlButton* rateButton_ = nullptr;
    engine::ControlButton* closeSessionButton_ = nullptr;
    engine::Node* loading_ = nullptr;
    engine::Node* ranking_ = nullptr;
    engine::Label* posicionLabel_ = nullptr;
    engine::Node* tablaContainer_ = nullptr;

    engine::TableView* rankingTable_ = nullptr;
    engine::Size rankingRowSize_;
    std::vector<FilaRanking> filasRanking_;
    bool fotosSubscribed_ = false;
    // Created by mostrarContinuar instead of being bound, and null when no local match was kept at
    // layout time. The node tree holds the button; this is only a pointer to it.
    engine::ControlButton* continuarButton_ = nullptr;
};

// Adds nothing of its own: it passes itself and MainScene to the ScreenLoader template, which ties
// the loader to the class it serves.
class MainSceneLoader : public velmorix::ScreenLoader<MainSceneLoader, MainScene> {};
