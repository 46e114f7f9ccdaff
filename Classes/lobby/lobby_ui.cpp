/*
 * Scales and colors labels, tests whether a point falls on a node, and builds the lobby's tables
 * and rows. adaptSize only works out the room and leaves the scaling to adaptWidth. cellFrom asks
 * the table for a free row first and reads the scene file only when there is none. Nothing here
 * keeps state between calls.
 */
#include "lobby/lobby_ui.h"

#include "engine/scene_reader.h"
#include "lobby/amigos.h"
#include "rules/quindal.h"
#include "shell/contorno.h"

namespace lobbyui {

namespace {
const engine::Color3B kBlanco{255, 255, 255};
}  // namespace

// Leaves the label visible whatever it was before, so a caller that wants it hidden must say so
// afterwards, as PartidaDetail::fillDadosJustos does.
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

bool contains(const engine::Node* node, const engine::Vec2& world) {
    // Only the node's own flag is asked, not its parents'. The edges count as inside: on a node 40
    // wide, x = 40 hits and x = 41 misses.
    if (!node || !node->isVisible()) return false;
    const engine::Vec2 p = node->convertToNodeSpace(world);
    const engine::Size s = node->getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

engine::Size rowSizeOf(const char* file) {
    auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    engine::Node* cell = reader->readNodeGraphFromFile(file);
    return cell ? cell->getContentSize() : engine::Size(300, 44);
}

engine::TableView* tableIn(engine::Node* container, engine::TableViewDataSource* source,
                           engine::TableViewDelegate* delegate) {
    if (!container) return nullptr;
    auto* table = engine::TableView::create(source, container->getContentSize());
    table->setDirection(engine::ScrollViewDirection::Vertical);
    table->setVerticalFillOrder(engine::TableViewFillOrder::BottomUp);
    table->setDelegate(delegate);
    container->addChild(table);
    return table;
}

engine::TableViewCell* cellFrom(engine::TableView* table, const char* file, bool* nuevo) {
    engine::TableViewCell* cell = table->dequeueCell();
    *nuevo = !cell;
    // A reused row still holds what it last showed, so the caller has to refill it.
    if (cell) return cell;
    cell = engine::TableViewCell::create();
    auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    if (engine::Node* root = reader->readNodeGraphFromFile(file)) {
        if (!root->getChildren().empty()) {
            engine::Node* content = root->getChildren().front();
            // The extra reference keeps the content alive between leaving root and joining the
            // cell; once the cell holds it, that reference is given back.
            content->retain();
            content->removeFromParent();
            cell->addChild(content);
            content->release();
        }
    }
    return cell;
}

}  // namespace lobbyui
