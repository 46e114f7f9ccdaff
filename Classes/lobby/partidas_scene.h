// partidas_scene.h — the online home screen: the player's matches (fetched, ordered, counted for the
// badge), creating matches by dragging players onto colours or asking for a random one, the match
// detail panel with its actions, notifications, and the ways back to the menu; the friends table with
// the user search, adding and removing friends, Facebook and sharing; the player's profile: its load
// with the coins script, the header and the profile panel with its switches.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Velmorix.h"
#include "engine/control_button.h"
#include "engine/control_slider.h"
#include "engine/control_switch.h"
#include "engine/edit_box.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/scene_reader.h"
#include "engine/sprite.h"
#include "engine/table_view.h"
#include "engine/timeline.h"
#include "lobby/partidas.h"
#include "nimbo_callback.h"
#include "nimbo_sdk_push.h"
#include "shell/push_delegate.h"
#include "shell/screens.h"

class TNBUserProfile;

// The match detail panel's nodes of one colour.
struct DetalleColor {
    engine::Sprite* foto = nullptr;
    engine::Label* nickname = nullptr;
    engine::Label* location = nullptr;
    engine::Label* coins = nullptr;
    engine::Node* coinsIcon = nullptr;
    engine::Label* xp = nullptr;
    engine::Node* xpIcon = nullptr;
    engine::Node* addFriend = nullptr;
};

class PartidasScene : public engine::Layer,
                      public engine::SceneMemberBinder,
                      public engine::SceneHandlerBinder,
                      public engine::SceneLoadListener,
                      public engine::AnimationDelegate,
                      public PushDelegate,
                      public engine::TableViewDataSource,
                      public engine::TableViewDelegate,
                      public velmorix::LocationDelegate,
                      public velmorix::MediaPickerListener {
public:
    static PartidasScene* create();
    ~PartidasScene() override;
    bool init() override;

    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void completedAnimationSequenceNamed(const std::string& name) override;
    void keyBackClicked() override;

    // Match list
    void getPartidas();
    void onNimboCallbackSearchPartidasEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackMeEnded(bool ok, TNBUserProfile* profile);
    void onModalAlertCallbackPartidasSi();
    void reloadPartidas();
    unsigned partidasCount() const;
    void onReloadPartidasPressed(engine::Ref* sender);

    // Tables
    unsigned numberOfCells(engine::TableView* table) override;
    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void cellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // Creating matches (partidas_scene_crear.cpp)
    void onNuevaPartidaPressed(engine::Ref* sender);
    void onCancelarPressed(engine::Ref* sender);
    void onEmpezarPressed(engine::Ref* sender);
    void unDadoPressed(engine::Ref* sender);
    void dosDadosPressed(engine::Ref* sender);
    void onSliderCallbackCoinsChanged(engine::Ref* sender);
    void onEmpezarConfigPressed(engine::Ref* sender);
    void onCancelarConfigPressed(engine::Ref* sender);
    void onJugarYaPressed(engine::Ref* sender);
    void createPartida(bool replay);
    void onNimboCallbackCreatePartidaEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackCreatePartidaError1();
    void onModalAlertCallbackCreatePartidaError2();
    void onModalAlertCallbackCreadaOk();
    void onNimboCallbackRandomGameEnded(bool ok, rapidjson::Document* answer);
    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    void touchCancelled(engine::Touch* touch) override;
    // Puts the record on the colour (as a drop does); null empties it.
    void asignarColor(int color, const rapidjson::Value* record);

    // Match actions (partidas_scene_detalle.cpp)
    void onVerPressed(engine::Ref* sender);
    void jugarOtraVez();
    void muestraApuesta();
    void onEliminarPressed(engine::Ref* sender);
    void onModalAlertCallbackEliminarSi();
    void onNimboCallbackEliminarEnded(bool ok);
    void onModalAlertCallbackEliminadaOk();
    void onCloseDetailPressed(engine::Ref* sender);
    void closeDetail();
    void getPartida(const std::string& id);
    void onNimboCallbackGetPartidaEnded(bool ok, rapidjson::Document* answer);
    void didReceiveNotification(const NimboPushDictionary& payload) override;
    void processNotification(const NimboPushDictionary& payload);
    bool abrePartida(const std::string& gameId) override;
    bool muestraPartidas() const override { return true; }
    void muestraAvisosPendientes();
    void muestraInsignia();
    // "Jugar ya" searching (partidas_scene_busqueda.cpp).
    static std::string textoBusqueda(long long segundos);
    bool isBuscando() const;
    void empiezaBusqueda(const rapidjson::Value& peticion);
    void muestraBusqueda();
    void actualizaReloj();
    void onCancelarBusquedaPressed(engine::Ref* sender);
    void onNimboCallbackCancelarBusquedaEnded(bool ok);
    void compruebaBusqueda();
    void onNimboCallbackCompruebaBusquedaEnded(bool ok, rapidjson::Document* answer);
    void onBackPressed(engine::Ref* sender);
    void onExitPressed(engine::Ref* sender);
    void onModalAlertCallbackCerrarSesionSi();
    void onNimboCallbackLogoutEnded(bool ok);

    // Friends and user search (partidas_scene_amigos.cpp)
    void getAmigos();
    void onNimboCallbackFriendsEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackAmigosSi();
    void onModalAlertCallbackAmigosNo();
    void onReloadAmigosPressed(engine::Ref* sender);
    void onNimboCallbackReloadAmigosEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackReloadAmigosSi();
    void onBuscarPressed(engine::Ref* sender);
    void onNimboCallbackSearchUsersEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackBuscarSi();
    void onCancelAddFriendPressed(engine::Ref* sender);
    void onAddFriendPressed(engine::Ref* sender);
    void onNimboCallbackAddFriendEnded(bool ok, TNBUserProfile* profile);
    void onRemoveFriendPressed(engine::Ref* sender);
    void onNimboCallbackRemoveFriendEnded(bool ok, TNBUserProfile* profile);
    void onAddFriendFromGamePressed(engine::Ref* sender);
    void onNimboCallbackAddFriendFromGameEnded(bool ok, TNBUserProfile* profile);
    void reloadAmigos();
    bool isFriend(const std::optional<std::string>& uid) const;
    unsigned amigosCount() const;
    void onFbPressed(engine::Ref* sender);
    void onModalAlertCallbackFacebookSi();
    void onFacebookSessionOpened(bool ok, bool cancelled, const char* error);
    void onRedesPressed(engine::Ref* sender);
    void onModalAlertCallbackCompartirSi();
    void onFacebookPublishGranted(bool ok, bool cancelled, const char* error);
    void onFacebookFeedEnded(rapidjson::Document* answer);

    // The player's profile (partidas_scene_perfil.cpp)
    void onNimboCallbackLotteryEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackAppVersionEnded(bool ok, TNBUserProfile* profile);
    void setupMyProfile();
    void setupProfileDetail();
    void openProfile();
    void onSaveProfilePressed(engine::Ref* sender);
    void onNimboCallbackSaveProfileEnded(bool ok, TNBUserProfile* profile);
    void onModalAlertCallbackPerfilGuardadoOk();
    void onLocatePressed(engine::Ref* sender);
    void didLocate(const std::optional<std::string>& location) override;
    void didFailToLocate(const std::string& errorJson) override;

    // Photos (partidas_scene_fotos.cpp): choosing the player's, uploading it, downloading changed ones.
    void onCambiarFotoPressed(engine::Ref* sender);
    void mediaPickerDidFinish(const std::optional<std::string>& original,
                              const std::optional<std::string>& resized,
                              const std::optional<std::string>& thumbnail) override;
    void mediaPickerDidCancel() override {}
    void mediaPickerDidMadeImage(const std::optional<std::string>& uid,
                                 const std::optional<std::string>& original,
                                 const std::optional<std::string>& resized,
                                 const std::optional<std::string>& thumbnail) override;
    void onNimboCallbackSearchAvatarEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackSaveAvatarEnded(bool ok, rapidjson::Document* answer);
    void getFriendProfileFotos();
    void onNimboCallbackFriendFotosEnded(bool ok, rapidjson::Document* answer);

    // For tests and the next screens.
    engine::TableView* getPartidasTable() const { return partidasTable_; }
    engine::Node* getPartidasTitle() const { return partidasTitle_; }
    engine::TableView* getAmigosTable() const { return amigosTable_; }
    engine::Node* getNuevaPartidaPanel() const { return nuevaPartidaPanel_; }
    engine::Node* getConfigPanel() const { return configPanel_; }
    engine::Node* getPartidaPanel() const { return partidaPanel_; }
    engine::Sprite* getProfileImage() const { return profileImage_; }
    engine::Label* getNicknameLabel() const { return nicknameLabel_; }
    engine::Sprite* getProfileFoto() const { return profileFoto_; }
    engine::Sprite* getDetalleFoto(int color) const { return detalle_[color].foto; }
    engine::Sprite* getColorIcon(int color) const { return colorIcons_[color]; }
    engine::Label* getColorLabel(int color) const { return colorLabels_[color]; }
    engine::ControlSlider* getCoinsSlider() const { return coinsSlider_; }
    engine::Label* getApuestaLabel() const { return apuestaLabel_; }
    engine::ControlButton* getButton(const std::string& name) const;
    engine::Label* getTurnoTitleLabel() const { return turnoTitleLabel_; }
    engine::Label* getTurnoLabel() const { return turnoLabel_; }
    const lobby::Huecos& getHuecos() const { return huecos_; }
    int getDados() const { return dados_; }
    int getApuesta() const { return apuesta_; }
    const std::string& getOpenPanel() const { return openPanel_; }
    bool isBlocked() const { return blocked_; }
    const rapidjson::Value* getSelectedPartida() const { return selected_.IsObject() ? &selected_ : nullptr; }
    // The friends table shows the search results.
    bool isSearchMode() const { return modoBusqueda_; }
    // The list the friends table shows: the search results in search mode, else the friends.
    std::vector<const rapidjson::Value*> shownList() const;
    const rapidjson::Value* getSelectedAmigo() const { return amigo_.IsObject() ? &amigo_ : nullptr; }
    engine::EditBox* getSearchBox() const { return dynamic_cast<engine::EditBox*>(searchBox_); }
    engine::Node* getProfilePanel() const { return profilePanel_; }
    engine::EditBox* getProfileNicknameBox() const { return profileNickname_; }
    engine::Label* getProfileLocationLabel() const { return profileLocationLabel_; }
    engine::Label* getXpLabel() const { return xpLabel_; }
    engine::Label* getCoinsLabel() const { return coinsLabel_; }
    engine::Label* getProfileLabel(const std::string& name) const;
    // 0 chat, 1 my turn, 2 other turns.
    engine::ControlSwitch* getSwitch(int i) const { return switches_[i]; }
    DetalleColor getDetalle(int color) const { return detalle_[color]; }
    // A friends row's parts: the front with the photo, nickname and location; the back with the
    // remove and add buttons and the experience.
    static engine::Node* amigoFrente(engine::Node* content);
    static engine::Node* amigoDorso(engine::Node* content);
    static engine::Node* amigoFoto(engine::Node* content);

protected:
    PartidasScene() = default;

private:
    void runSequence(const std::string& name);
    void setActionButtonsEnabled(bool on);
    void setCreationButtonsEnabled(bool on);
    void muestraPlazo(engine::Node* vista, engine::Node* badge, const rapidjson::Value& partida,
                      const rapidjson::Value* me);
    void fillPartidaRow(engine::Node* content, unsigned idx);
    void fillAmigoRow(engine::Node* content, unsigned idx);
    void fillDetail();
    // Each colour's add-friend container: shown for an entry that is neither the player nor a friend.
    void setAddFriendButtons();
    void amigoTocado(engine::TableViewCell* cell);
    void mostrarDorso(engine::Node* content, const rapidjson::Value& record);
    void allRowsToFront();
    void buscar();
    void fetchAmigos(bool reload);
    void actualizarAmigos(const std::vector<std::string>& ids, NimboProfileHandler handler);
    void refillAmigos(rapidjson::Document* answer);
    void buildSwitches();
    void buildProfileNicknameBox();
    void setSwitchesEnabled(bool on);
    void showFacebookError();
    bool inProfilePhoto(engine::Touch* touch) const;
    void openTablero(const rapidjson::Value& partida);
    void goToMenu();
    void leave();
    void resetColor(int color);
    void endDrag();
    const rapidjson::Value* recordAt(const engine::Vec2& world) const;
    // Fetches the matches now, or once a closing panel has closed.
    void recargarPartidas();
    // The header's and the profile panel's photos drawn again, then both tables.
    void redrawFotos();
    void subscribeFotos(bool on);

    bool saliendo_ = false;
    bool blocked_ = false;
    bool loadingPartidas_ = true;
    bool loadingAmigos_ = true;
    bool reloadMark_ = false;
    // A panel's closing animation runs: a fetch now would stop it (one timeline runs at a time), so
    // it waits for the end through the reload mark.
    bool cerrandoPanel_ = false;
    std::string openPanel_;
    rapidjson::Document selected_;
    std::optional<NimboPushDictionary> lastNotification_;
    engine::Size partidaRowSize_;
    engine::Size amigoRowSize_;

    engine::Node* root_ = nullptr;
    engine::Node* loading_ = nullptr;
    engine::Node* partidasContainer_ = nullptr;
    engine::Node* amigosContainer_ = nullptr;
    engine::TableView* partidasTable_ = nullptr;
    engine::TableView* amigosTable_ = nullptr;
    engine::Node* partidasTitle_ = nullptr;
    engine::Node* partidasSubtitle_ = nullptr;
    engine::Sprite* profileImage_ = nullptr;
    engine::Label* nicknameLabel_ = nullptr;
    engine::Label* coinsLabel_ = nullptr;
    engine::Label* xpLabel_ = nullptr;
    // Every button of the file, by member name.
    std::map<std::string, engine::ControlButton*> buttons_;
    engine::Node* searchBox_ = nullptr;
    engine::Node* coinsIcon_ = nullptr;
    engine::Node* xpIcon_ = nullptr;

    // Friends and search
    std::vector<std::unique_ptr<rapidjson::Document>> resultados_;
    bool modoBusqueda_ = false;
    // A copy of the selected record (of the shown list, or a match entry being added).
    rapidjson::Document amigo_;
    // The text of the last search, for its retry.
    std::string buscado_;

    // Profile
    engine::Node* profilePanel_ = nullptr;
    engine::Sprite* profileFoto_ = nullptr;
    engine::Node* profileNicknameBg_ = nullptr;
    engine::EditBox* profileNickname_ = nullptr;
    engine::Label* profileLocationLabel_ = nullptr;
    engine::Node* profileLocating_ = nullptr;
    std::map<std::string, engine::Node*> profileNodes_;
    std::array<engine::Node*, 3> switchPlaces_{};
    std::array<engine::ControlSwitch*, 3> switches_{};
    // The place located in this lobby visit.
    std::optional<std::string> lugar_;
    // A touch began on the header photo while it could open the profile.
    bool tocandoPerfil_ = false;
    bool fotosSubscribed_ = false;

    // New match
    engine::Node* nuevaPartidaPanel_ = nullptr;
    engine::Node* nuevaPartidaTitle_ = nullptr;
    std::array<engine::Sprite*, quindal::kColorCount> colorIcons_{};
    std::array<engine::Label*, quindal::kColorCount> colorLabels_{};
    lobby::Huecos huecos_{};
    const rapidjson::Value* arrastrado_ = nullptr;
    engine::Sprite* dragSprite_ = nullptr;
    bool dragging_ = false;
    int dados_ = 0;
    int apuesta_ = 0;
    bool replay_ = false;
    engine::Node* configPanel_ = nullptr;
    engine::ControlSlider* coinsSlider_ = nullptr;
    engine::Label* apuestaLabel_ = nullptr;
    engine::Node* unDadoMarker_ = nullptr;
    engine::Node* dosDadosMarker_ = nullptr;

    // Detail
    engine::Node* partidaPanel_ = nullptr;
    engine::Label* jugadoresLabel_ = nullptr;
    engine::Label* creatorLabel_ = nullptr;
    engine::Label* turnoTitleLabel_ = nullptr;
    engine::Label* turnoLabel_ = nullptr;
    std::array<DetalleColor, quindal::kColorCount> detalle_{};
};

class PartidasSceneLoader : public velmorix::ScreenLoader<PartidasSceneLoader, PartidasScene> {};

void registerLobbyScreens();
