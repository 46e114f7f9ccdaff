// nueva_partida_panel.h — creating a match by hand: the new-match panel with its color slots filled by
// dragging photos onto them, the settings panel (dice and stake), the match document sent to the
// backend and its answer; and the replay of a finished match through the same path.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "engine/control_slider.h"
#include "engine/label.h"
#include "engine/ref.h"
#include "engine/scene_reader.h"
#include "engine/sprite.h"
#include "engine/touch.h"
#include "lobby/frame.h"
#include "lobby/partidas.h"

namespace lobby {

class NuevaPartidaPanel : public engine::Ref {
public:
    explicit NuevaPartidaPanel(Frame& frame) : frame_(frame) {}
    ~NuevaPartidaPanel() override;

    // What the panel asks of the other parts, wired by the scene.
    struct Links {
        // The match list and its titles, hidden while the panel shows.
        std::function<void(bool)> showList;
        // The controls of the other parts that stay off while the panel shows.
        std::function<void(bool)> enableOthers;
        // The player record under a point of the window: a friends row's photo or the header photo.
        std::function<const rapidjson::Value*(const engine::Vec2&)> recordAt;
        std::function<void()> setupMyProfile;
        std::function<void(const rapidjson::Value&)> openTablero;
    };
    Links links;

    engine::BindResult bind(const std::string& name, engine::Node* node);
    // Every slot empty, as the lobby opens.
    void build();

    // Handlers of the scene file
    void onNuevaPartidaPressed(engine::Ref* sender);
    void onCancelarPressed(engine::Ref* sender);
    void onEmpezarPressed(engine::Ref* sender);
    void unDadoPressed(engine::Ref* sender);
    void dosDadosPressed(engine::Ref* sender);
    void onSliderCallbackCoinsChanged(engine::Ref* sender);
    void onEmpezarConfigPressed(engine::Ref* sender);
    void onCancelarConfigPressed(engine::Ref* sender);

    // Puts the record on the color (as a drop does); null empties it.
    void asignarColor(int color, const rapidjson::Value* record);
    // Dragging a photo onto a color, while the panel shows and the settings do not.
    bool isShown() const;
    bool startDrag(engine::Touch* touch);
    void moveDrag(engine::Touch* touch);
    void dropDrag(engine::Touch* touch);
    void endDrag();

    // The finished match again: its players on their colors, its dice and stake (the record must
    // outlive the request).
    void jugarOtraVez(const rapidjson::Value& terminada);
    void createPartida(bool replay);
    void onNimboCallbackCreatePartidaEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackCreatePartidaError1();
    void onModalAlertCallbackCreatePartidaError2();
    void onModalAlertCallbackCreadaOk();

    engine::Node* getNuevaPartidaPanel() const { return panel_; }
    engine::Node* getConfigPanel() const { return configPanel_; }
    engine::Sprite* getColorIcon(int color) const { return colorIcons_[color]; }
    engine::Label* getColorLabel(int color) const { return colorLabels_[color]; }
    engine::ControlSlider* getCoinsSlider() const { return coinsSlider_; }
    engine::Label* getApuestaLabel() const { return apuestaLabel_; }
    const Huecos& getHuecos() const { return huecos_; }
    int getDados() const { return dados_; }
    int getApuesta() const { return apuesta_; }

private:
    void setCreationButtonsEnabled(bool on);
    void resetColor(int color);
    void marcaDados();
    void muestraApuesta();

    Frame& frame_;
    engine::Node* panel_ = nullptr;
    engine::Node* title_ = nullptr;
    std::array<engine::Sprite*, quindal::kColorCount> colorIcons_{};
    std::array<engine::Label*, quindal::kColorCount> colorLabels_{};
    Huecos huecos_{};
    const rapidjson::Value* arrastrado_ = nullptr;
    engine::Sprite* dragSprite_ = nullptr;
    bool dragging_ = false;
    int dados_ = 0;
    int apuesta_ = 0;
    bool replay_ = false;
    // The finished match a replay takes the place of, deleted once the replay is made.
    std::optional<std::string> replayOf_;
    engine::Node* configPanel_ = nullptr;
    engine::ControlSlider* coinsSlider_ = nullptr;
    engine::Label* apuestaLabel_ = nullptr;
    engine::Node* unDadoMarker_ = nullptr;
    engine::Node* dosDadosMarker_ = nullptr;
};

}  // namespace lobby
