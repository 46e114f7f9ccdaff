// partidas_scene.h — the online home screen. The scene builds itself from its scene file and wires
// the parts that do the work, each over its own nodes and state: the match list (PartidaList), the
// new-match panel (NuevaPartidaPanel), "Jugar ya" (JugarYaSearch), a match's detail panel
// (PartidaDetail), the friends table (AmigosPanel), Facebook (FacebookShare), the profile
// (ProfilePanel) and the photos (LobbyPhotos). Every part is given the Frame: the session cache and
// the store, the screen, the buttons, the loading and panel animations. The scene itself keeps the
// touches, the notifications and the ways out of the lobby.
#pragma once

#include <optional>
#include <string>

#include "Velmorix.h"
#include "engine/layer.h"
#include "engine/scene_reader.h"
#include "engine/timeline.h"
#include "lobby/amigos_panel.h"
#include "lobby/facebook_share.h"
#include "lobby/frame.h"
#include "lobby/jugar_ya_search.h"
#include "lobby/lobby_photos.h"
#include "lobby/nueva_partida_panel.h"
#include "lobby/partida_detail.h"
#include "lobby/partida_list.h"
#include "lobby/profile_panel.h"
#include "nimbo_callback.h"
#include "nimbo_sdk_push.h"
#include "shell/push_delegate.h"
#include "shell/screens.h"

class PartidasScene : public engine::Layer,
                      public engine::SceneMemberBinder,
                      public engine::SceneHandlerBinder,
                      public engine::SceneLoadListener,
                      public engine::AnimationDelegate,
                      public PushDelegate,
                      public velmorix::LocationDelegate {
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

    // A drag from a photo onto a color, or a tap on the header photo that opens the profile.
    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    void touchCancelled(engine::Touch* touch) override;

    // Notifications
    void didReceiveNotification(const NimboPushDictionary& payload) override;
    void processNotification(const NimboPushDictionary& payload);
    bool abrePartida(const std::string& gameId) override;
    bool muestraPartidas() const override { return true; }
    // What came while the lobby was not showing, told once when it opens.
    void muestraAvisosPendientes();

    // The close button of a panel; the ways out.
    void onCloseDetailPressed(engine::Ref* sender);
    void closeDetail();
    void onBackPressed(engine::Ref* sender);
    void onExitPressed(engine::Ref* sender);
    void onModalAlertCallbackCerrarSesionSi();
    void onNimboCallbackLogoutEnded(bool ok);

    // The place, found by the platform for the profile panel.
    void didLocate(const std::optional<std::string>& location) override { perfil_.didLocate(location); }
    void didFailToLocate(const std::string& errorJson) override { perfil_.didFailToLocate(errorJson); }

    // The parts, for tests and the next screens.
    lobby::PartidaList& lista() { return lista_; }
    lobby::NuevaPartidaPanel& nuevaPartida() { return nueva_; }
    lobby::JugarYaSearch& busqueda() { return busqueda_; }
    lobby::PartidaDetail& detalle() { return detalle_; }
    lobby::AmigosPanel& amigos() { return amigos_; }
    lobby::FacebookShare& facebook() { return facebook_; }
    lobby::ProfilePanel& perfil() { return perfil_; }
    lobby::LobbyPhotos& fotos() { return fotos_; }
    engine::ControlButton* getButton(const std::string& name) const { return frame_.button(name); }
    const std::string& getOpenPanel() const { return frame_.openPanel(); }
    bool isBlocked() const { return frame_.blocked(); }

protected:
    PartidasScene();

private:
    void wire();
    void openTablero(const rapidjson::Value& partida);
    void goToMenu();
    void leave();

    lobby::Frame frame_;
    lobby::PartidaList lista_;
    lobby::NuevaPartidaPanel nueva_;
    lobby::JugarYaSearch busqueda_;
    lobby::PartidaDetail detalle_;
    lobby::AmigosPanel amigos_;
    lobby::FacebookShare facebook_;
    lobby::ProfilePanel perfil_;
    lobby::LobbyPhotos fotos_;
    // A touch began on the header photo while it could open the profile.
    bool tocandoPerfil_ = false;
    std::optional<NimboPushDictionary> lastNotification_;
};

class PartidasSceneLoader : public velmorix::ScreenLoader<PartidasSceneLoader, PartidasScene> {};

void registerLobbyScreens();
