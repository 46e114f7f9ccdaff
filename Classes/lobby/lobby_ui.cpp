#include "lobby/lobby_ui.h"

#include "lobby/amigos.h"
#include "rules/quindal.h"
#include "shell/contorno.h"

namespace lobbyui {

namespace {
const engine::Color3B kBlanco{255, 255, 255};
}  // namespace

void adaptWidth(engine::Node* label, float width, float baseScale) {
    if (!label) return;
    label->setVisible(false);
    label->setScale(lobby::escalaAjustada(label->getContentSize().width, width, baseScale));
    label->setVisible(true);
}

void adaptSize(engine::Node* label, float baseScale) {
    if (!label) return;
    const engine::Node* parent = label->getParent();
    const float room = parent ? parent->getContentSize().width - label->getPositionX() : 0;
    adaptWidth(label, room, baseScale);
}

void setShadowedText(engine::Label* label, const std::string& text) {
    velmorix::setOutlinedText(label, text);
}

engine::Color3B tinte(const std::string& color) {
    const auto& colores = quindal::Quindal::config().coloresJugador;
    auto it = colores.find(color);
    return it == colores.end() ? kBlanco : it->second;
}

}  // namespace lobbyui
