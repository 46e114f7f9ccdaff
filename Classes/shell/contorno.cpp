/*
 * Draws outlined text as nine child labels over the given label: eight copies in the outline
 * color, each shifted by up to one unit, and the face above them.
 */
#include "shell/contorno.h"

namespace velmorix {

namespace {

// The copies' tags: the eight around, then the face.
constexpr int kPrimeraCopia = 7100;
// Must match the number of copies made below, or the removal loop would leave old ones behind.
constexpr int kCopias = 9;

}  // namespace

void setOutlinedText(engine::Label* label, const std::string& text, engine::Color3B contorno) {
    if (!label) return;
    label->setString(text);
    for (int tag = kPrimeraCopia; tag < kPrimeraCopia + kCopias; ++tag)
        if (engine::Node* old = label->getChildByTag(tag)) old->removeFromParent();
    if (text.empty()) return;
    const engine::Vec2 alrededor[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    int tag = kPrimeraCopia;
    auto copia = [&](engine::Vec2 offset, engine::Color3B color, int z) {
        engine::Label* c = engine::Label::create(text, label->getFontName(), label->getFontSize());
        // A failed copy uses up no tag, so the tags stay consecutive from kPrimeraCopia.
        if (!c) return;
        c->setAnchorPoint({0, 0});
        c->setPosition(offset);
        c->setColor(color);
        c->setTag(tag++);
        label->addChild(c, z);
    };
    for (const engine::Vec2& o : alrededor) copia(o, contorno, 0);
    copia({0, 0}, label->getColor(), 1);
}

}  // namespace velmorix
