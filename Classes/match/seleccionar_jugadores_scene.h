// seleccionar_jugadores_scene.h — the local set-up: each color that plays gets an avatar from a grid
// of 40, and play starts a match of those colors on this device.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ai/ordenador.h"
#include "engine/control_button.h"
#include "engine/layer.h"
#include "engine/scene_reader.h"
#include "engine/timeline.h"
#include "shell/screens.h"

// The tag of a slot button's picture.
constexpr int kTagAvatarSlot = 99;
// The avatars of the picker; the grid's children from index kPrimerAvatarHijo on are avatars1 … 40.
constexpr int kNumAvatares = 40;
constexpr int kPrimerAvatarHijo = 2;
// The opacity of an avatar another color already has, in the picker.
constexpr uint8_t kOpacidadAvatarOcupado = 70;
// Fewer colors than this cannot start a match.
constexpr int kMinJugadores = 2;
// Who plays a chosen color, as the set-up shows it.
constexpr const char* kTextoPersona = "Persona";
constexpr const char* kTextoOrdenador = "Ordenador";

class SeleccionarJugadoresScene : public engine::Layer,
                                  public engine::SceneMemberBinder,
                                  public engine::SceneHandlerBinder,
                                  public engine::SceneLoadListener,
                                  public engine::AnimationDelegate {
public:
    static SeleccionarJugadoresScene* create();

    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void completedAnimationSequenceNamed(const std::string& name) override;

    // Slot i (0 red … 3 blue) pressed: the picker opens for its color.
    void onJugadorPressed(int slot);
    void onRemovePlayerPressed(int slot);
    void onCloseAvatarPressed(engine::Ref* sender);
    void onPlayPressed(engine::Ref* sender);
    void onBackPressed(engine::Ref* sender);
    void keyBackClicked() override;
    void touchesEnded(const std::vector<engine::Touch*>& touches) override;

    // A chosen color's player: "Persona" <-> "Ordenador", and the computer's level in turn.
    void onTipoPressed(int slot);
    void onNivelPressed(int slot);
    // The colors the computer plays, with their levels.
    std::map<std::string, quindal::ai::Nivel> getOrdenadores() const;
    engine::ControlButton* getTipoButton(int slot) const {
        return slot >= 0 && slot < 4 ? tipoButtons_[slot] : nullptr;
    }
    engine::ControlButton* getNivelButton(int slot) const {
        return slot >= 0 && slot < 4 ? nivelButtons_[slot] : nullptr;
    }

    void canPlay();
    void enableButtons();
    void disableButtons();

    const std::map<std::string, std::string>& getAvatars() const { return avatars_; }
    const std::string& getCurrent() const { return current_; }
    engine::ControlButton* getJugarButton() const { return jugarButton_; }
    engine::ControlButton* getSlotButton(int slot) const;
    engine::ControlButton* getRemoveButton(int slot) const;
    engine::Node* getAvatarLayer() const { return avatarLayer_; }
    engine::Node* getAvatarContainer() const { return avatarContainer_; }

protected:
    SeleccionarJugadoresScene() = default;

private:
    bool avatarOcupado(const std::string& avatar) const;
    void marcarAvataresOcupados();
    void setSlotPicture(engine::ControlButton* slot, const std::string& frameName);
    void runSequence(const std::string& name);
    void crearBotonesJugador();
    // Shows the player buttons of a slot as its color and player are now.
    void mostrarJugador(int slot);

    std::map<std::string, std::string> avatars_;
    std::string current_;
    engine::ControlButton* player_ = nullptr;
    engine::ControlButton* r_ = nullptr;
    bool saliendo_ = false;

    engine::ControlButton* jugarButton_ = nullptr;
    engine::ControlButton* jButtons_[4] = {};
    engine::ControlButton* rButtons_[4] = {};
    engine::ControlButton* homeButton_ = nullptr;
    engine::Node* avatarLayer_ = nullptr;
    engine::Node* avatarContainer_ = nullptr;
    engine::Node* nuevoJuegoContainer_ = nullptr;
    // Made here under each slot: who plays the color, and the computer's level.
    engine::ControlButton* tipoButtons_[4] = {};
    engine::ControlButton* nivelButtons_[4] = {};
    bool ordenador_[4] = {};
    quindal::ai::Nivel nivel_[4] = {quindal::ai::Nivel::Normal, quindal::ai::Nivel::Normal,
                                    quindal::ai::Nivel::Normal, quindal::ai::Nivel::Normal};
};

class SeleccionarJugadoresSceneLoader
    : public velmorix::ScreenLoader<SeleccionarJugadoresSceneLoader, SeleccionarJugadoresScene> {};
