/*
 * Fits nodes to the window by measuring it in their parent's coordinates, so the scale and offset
 * of the ancestors are already counted. The fitting functions share one pattern: set the scale,
 * move the node to the origin, see where its lower-left corner lands, then choose the position
 * that brings that corner to its place. fitToWindow() uses one factor for both axes and then
 * stretches the background children.
 */
#include "shell/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"

namespace velmorix {

engine::Rect windowInNode(const engine::Node* node) {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    // Without a node, as for content that has no parent, the window's own coordinates serve.
    if (!node) return engine::Rect(0, 0, win.width, win.height);
    const engine::Vec2 a = node->convertToNodeSpace(engine::Vec2(0, 0));
    const engine::Vec2 b = node->convertToNodeSpace(engine::Vec2(win.width, win.height));
    // Min and abs keep the origin at the lower left and the size non-negative even when an
    // ancestor flips an axis.
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

engine::Rect worldBox(const engine::Node* node) {
    const engine::Size s = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace(engine::Vec2(0, 0));
    const engine::Vec2 b = node->convertToWorldSpace(engine::Vec2(s.width, s.height));
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

float fitToWindow(engine::Node* content) {
    if (!content) return 1;
    const engine::Size size = content->getContentSize();
    if (size.width <= 0 || size.height <= 0) return 1;
    const engine::Rect room = windowInNode(content->getParent());
    // The smaller ratio wins so that both sides fit: 480x320 content in a 1024x768 room gets
    // min(2.13, 2.4) = 2.13, fills the width and leaves about 85 of the height, split evenly above
    // and below.
    const float scale = std::min(room.size.width / size.width, room.size.height / size.height);
    content->setScale(scale);
    // Where the content's lower-left corner lands with no offset, then the offset that centres it.
    content->setPosition(0, 0);
    const engine::Vec2 corner = content->nodeToParentTransform().apply(engine::Vec2(0, 0));
    content->setPosition(room.origin.x + (room.size.width - size.width * scale) / 2 - corner.x,
                         room.origin.y + (room.size.height - size.height * scale) / 2 - corner.y);
    // This comes last because the backgrounds measure the window through the content's final scale
    // and position.
    fillWindowWithBackgrounds(content);
    return scale;
}

void fillWindow(engine::Node* background) {
    if (!background) return;
    const engine::Size size = background->getContentSize();
    if (size.width <= 0 || size.height <= 0) return;
    const engine::Rect room = windowInNode(background->getParent());
    background->setScaleX(room.size.width / size.width);
    background->setScaleY(room.size.height / size.height);
    background->setPosition(0, 0);
    const engine::Vec2 corner = background->nodeToParentTransform().apply(engine::Vec2(0, 0));
    background->setPosition(room.origin.x - corner.x, room.origin.y - corner.y);
}

void fillWindowWidth(engine::Node* band) {
    if (!band || band->getContentSize().width <= 0) return;
    const engine::Rect room = windowInNode(band->getParent());
    const float y = band->getPositionY();
    band->setScaleX(room.size.width / band->getContentSize().width);
    band->setPositionX(0);
    const engine::Vec2 corner = band->nodeToParentTransform().apply(engine::Vec2(0, 0));
    // Only x is corrected; y goes back exactly as it was read.
    band->setPosition(room.origin.x - corner.x, y);
}

void fillWindowWithBackgrounds(engine::Node* node) {
    if (!node) return;
    for (engine::Node* child : node->getChildren()) {
        if (child->getName() == kFondoName) fillWindow(child);
    }
}

}  // namespace velmorix
