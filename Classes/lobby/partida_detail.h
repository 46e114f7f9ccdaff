// partida_detail.h — what the player does with one match: a tapped row opens the match at once (the
// player is to move) or its detail panel; from the panel the match is seen, played again or deleted,
// and a finished match's dice are checked ("Dados justos", "Comprobar"). It keeps the selected match,
// the private copy every action works on.
#pragma once

#include <array>
#include <functional>
#include <string>

#include <rapidjson/document.h>

#include "engine/label.h"
#include "engine/ref.h"
#include "engine/scene_reader.h"
#include "engine/sprite.h"
#include "lobby/frame.h"
#include "rules/colores.h"

namespace lobby {

// The match detail panel's nodes of one color.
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

class PartidaDetail : public engine::Ref {
public:
    explicit PartidaDetail(Frame& frame) : frame_(frame) {}

    // What the detail asks of the other parts, wired by the scene.
    struct Links {
        std::function<void(const rapidjson::Value&)> openTablero;
        // A finished match played again (the record is the selected match, which outlives it).
        std::function<void(const rapidjson::Value&)> replay;
        std::function<void()> reloadPartidas;
    };
    Links links;

    engine::BindResult bind(const std::string& name, engine::Node* node);
    void build();

    // A row of the match table was tapped on this match.
    void rowTouched(const rapidjson::Value& partida);
    void onVerPressed(engine::Ref* sender);
    // The match given (a rematch asked for elsewhere) or the selected one, played again.
    void jugarOtraVez(const rapidjson::Value& terminada);
    void onEliminarPressed(engine::Ref* sender);
    void onModalAlertCallbackEliminarSi();
    void onNimboCallbackEliminarEnded(bool ok);
    void onModalAlertCallbackEliminadaOk();
    // "Comprobar": the finished match's turns fetched page by page, then its dice checked here.
    void onComprobarPressed(engine::Ref* sender);
    void onNimboCallbackTurnosComprobarEnded(bool ok, rapidjson::Document* answer);
    // One match fetched and opened (a notice's tap).
    void getPartida(const std::string& id);
    void onNimboCallbackGetPartidaEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackPartidaErrorOk();
    // Each color's add-friend container: shown for an entry that is neither the player nor a friend.
    void setAddFriendButtons();

    const rapidjson::Value* getSelectedPartida() const { return selected_.IsObject() ? &selected_ : nullptr; }
    engine::Node* getPartidaPanel() const { return panel_; }
    engine::Label* getTurnoTitleLabel() const { return turnoTitleLabel_; }
    engine::Label* getTurnoLabel() const { return turnoLabel_; }
    engine::Sprite* getDetalleFoto(int color) const { return detalle_[color].foto; }
    DetalleColor getDetalle(int color) const { return detalle_[color]; }

private:
    void fillDetail();
    // Under the players: what the player plays for in the match.
    void muestraJuegasPor();
    void fillDadosJustos();
    void pedirTurnosComprobar();

    Frame& frame_;
    rapidjson::Document selected_;
    engine::Node* panel_ = nullptr;
    engine::Label* jugadoresLabel_ = nullptr;
    engine::Label* creatorLabel_ = nullptr;
    engine::Label* turnoTitleLabel_ = nullptr;
    engine::Label* turnoLabel_ = nullptr;
    engine::Node* dadosJustosTitle_ = nullptr;
    engine::Label* dadosJustosLabel_ = nullptr;
    std::array<DetalleColor, quindal::kColorCount> detalle_{};
    // The turns of the selected match read so far for "Comprobar".
    rapidjson::Document turnosComprobar_;
};

}  // namespace lobby
