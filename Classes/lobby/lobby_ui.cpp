/*
 * Fits labels by the rule in escalaAjustada, redraws shadowed texts and looks up colour tints,
 * tolerating null labels so that callers can pass on whatever a scene lookup returned.
 */
#include "lobby/lobby_ui.h"

#include "lobby/amigos.h"
#include "rules/quindal.h"

namespace lobbyui {

namespace {
// These tags let setShadowedText find the copies of its previous call.
constexpr int kSombraTag = 71;
constexpr int kFrenteTag = 72;
const engine::Color3B kNegro{0, 0, 0};
const engine::Color3B kBlanco{255, 255, 255};
}  // namespace

void adaptWidth(engine::Node* label, float width, float baseScale) {
    if (!label) return;
    label->setVisible(false);
    label->setScale(lobby::escalaAjustada(label->getContentSize().width, width, baseScale));
    // The label ends up visible whatever it was before, so a caller that wants it hidden must hide
    // it afterwards.
    label->setVisible(true);
}

void adaptSize(engine::Node* label, float baseScale) {
    if (!label) return;
    const engine::Node* parent = label->getParent();
    // A parent 100 wide and a label at x 30 leave 70. Without a parent the room is 0, which
    // shrinks a non-empty label to scale 0.
    const float room = parent ? parent->getContentSize().width - label->getPositionX() : 0;
    adaptWidth(label, room, baseScale);
}

void setShadowedText(engine::Label* label, const std::string& text) {
    if (!label) return;
    label->setString(text);
    // Table rows are reused, so without this removal the copies of earlier texts would pile up.
    for (int tag : {kSombraTag, kFrenteTag})
        if (engine::Node* old = label->getChildByTag(tag)) old->removeFromParent();
    const struct {
        int tag;
        engine::Vec2 offset;
        engine::Color3B color;
        int z;
    } copias[] = {{kSombraTag, {1, -1}, kNegro, 0}, {kFrenteTag, {0, 0}, label->getColor(), 1}};
    for (const auto& c : copias) {
        engine::Label* copia = engine::Label::create(text, label->getFontName(), label->getFontSize());
        copia->setAnchorPoint({0, 0});
        copia->setPosition(c.offset);
        copia->setColor(c.color);
        copia->setTag(c.tag);
        label->addChild(copia, c.z);
    }
}

engine::Color3B tinte(const std::string& color) {
    const auto& colores = quindal::Quindal::config().coloresJugador;
    auto it = colores.find(color);
    return it == colores.end() ? kBlanco : it->second;
}

}  // namespace lobbyui
