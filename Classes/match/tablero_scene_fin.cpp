// The end panel of an online match, on every player's screen: who won and how the match ended, what
// this player won or lost in coins and experience as the server settled it, and the rematch.
#include "engine/control_button.h"
#include "engine/label.h"
#include "match/fin_online.h"
#include "match/tablero_scene.h"
#include "qjson/json.h"
#include "shell/nb.h"

namespace {

// Green for a win, red for a loss, on the light panel.
const engine::Color3B kColorGanado{30, 120, 40};
const engine::Color3B kColorPerdido{170, 40, 30};
const char* const kTextoRevancha = "Revancha";
const char* const kTextoPartidas = "Mis partidas";
// Players' names in the places fit this width of the rows.
constexpr float kAnchoNombrePuesto = 150;

void ponTexto(engine::Node* panel, const std::string& name, const std::string& text) {
    if (auto* l = dynamic_cast<engine::Label*>(panel ? panel->getChildByName(name) : nullptr)) {
        l->setString(text);
        l->setVisible(!text.empty());
    }
}

}  // namespace

std::string TableroScene::ganadorFin() const {
    if (isLocal() || !partida_.IsObject() || !partida_.HasMember("result")) return "";
    return finOnline(partida_, getMyColor()).ganador;
}

std::string TableroScene::nombrePuesto(const std::string& color, const std::string& local) const {
    if (isLocal()) return local;
    const rapidjson::Value* e = entrada(color);
    const std::string n = e ? qjson::lenientText(*e, "nickname").value_or("") : "";
    return n.empty() ? local : n;
}

void TableroScene::muestraFinOnline() {
    if (!finPanel_ || isLocal()) return;
    const FinOnline f = finOnline(partida_, getMyColor());
    if (ganadorLabel_) {
        ganadorLabel_->setString(f.titular);
        ganadorLabel_->setColor(f.ganado ? kColorGanado : kColorPerdido);
    }
    ponTexto(finPanel_, "comoFinLabel", f.como);
    ponTexto(finPanel_, "premioFinLabel", f.premio);
    if (engine::Node* rows = finPanel_->getChildByName("puestos")) {
        for (engine::Node* n : rows->getChildren()) {
            auto* l = dynamic_cast<engine::Label*>(n);
            if (l && l->getName().rfind("nombre", 0) == 0) adaptWidth(l, kAnchoNombrePuesto, 1);
        }
    }
    if (auto* revancha =
            dynamic_cast<engine::ControlButton*>(finPanel_->getChildByName("jugarOtraVezButton"))) {
        revancha->setTitleForState(kTextoRevancha, engine::ControlState::Normal);
        revancha->setVisible(true);
        revancha->setEnabled(true);
    }
    // Online it leads back to the player's matches.
    if (auto* salir = dynamic_cast<engine::ControlButton*>(finPanel_->getChildByName("menuFinButton")))
        salir->setTitleForState(kTextoPartidas, engine::ControlState::Normal);
    muestraFinalizada();
}
