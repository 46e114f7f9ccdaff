/*
 * Puts a count badge on any node and reads it back. The badge is a child found by a fixed name,
 * with a label inside it, so the node tree holds all the state. ponInsignia creates it at the
 * first positive count and afterwards only moves, rewrites, shows or hides it; insigniaDe reads
 * the number from the label.
 */
#include "shell/insignia.h"

#include <cstdlib>
#include <string>

#include "engine/label.h"
#include "engine/sprite.h"

namespace velmorix {

namespace {

const char* const kNombreInsignia = "insignia";
const char* const kNombreCuenta = "insigniaCuenta";
const char* const kDibujoInsignia = "badge.png";
// The badge's size in points, and how far it reaches over the node's corner.
constexpr float kAltoInsignia = 18;
constexpr float kAnchoInsignia = 26;
constexpr float kSobresale = 4;
constexpr float kSeparacion = 6;
const engine::Color3B kRojoInsignia{210, 40, 35};
constexpr float kTamanoCuenta = 12;

engine::Node* insignia(const engine::Node* node) {
    return node ? node->getChildByName(kNombreInsignia) : nullptr;
}

}  // namespace

void ponInsignia(engine::Node* node, int n, bool alLado) {
    if (!node) return;
    engine::Node* b = insignia(node);
    // A node that never had a positive count gets no badge at all.
    if (n <= 0) {
        if (b) b->setVisible(false);
        return;
    }
    if (!b) {
        engine::Sprite* s = engine::Sprite::createWithSpriteFrameName(kDibujoInsignia);
        if (s) {
            s->setColor(kRojoInsignia);
            const engine::Size size = s->getContentSize();
            if (size.height > 0 && size.width > 0) {
                s->setScaleX(kAnchoInsignia / size.width);
                s->setScaleY(kAltoInsignia / size.height);
            }
            b = s;
        } else {
            // Without the picture a plain node takes its place, so the count still shows.
            b = engine::Node::create();
        }
        b->setName(kNombreInsignia);
        engine::Label* l = engine::Label::create("", "Helvetica-Bold", kTamanoCuenta);
        l->setName(kNombreCuenta);
        l->setColor(engine::Color3B::white());
        const engine::Size bs = b->getContentSize();
        l->setPosition(bs.width / 2, bs.height / 2);
        // Undoes the badge's stretching for the text. A 52 by 36 picture is scaled by 0.5, so the
        // label gets 2 and keeps its own size.
        if (b->getScaleX() > 0 && b->getScaleY() > 0) {
            l->setScaleX(1 / b->getScaleX());
            l->setScaleY(1 / b->getScaleY());
        }
        b->addChild(l);
        node->addChild(b, 100);
    }
    // Placed anew on each showing, so the badge follows a node whose size has changed. For a node
    // of 200 by 50 it goes to (196, 46), or to (219, 25) when beside it.
    const engine::Size ns = node->getContentSize();
    if (alLado) {
        b->setPosition(ns.width + kSeparacion + kAnchoInsignia / 2, ns.height / 2);
    } else {
        b->setPosition(ns.width - kSobresale, ns.height - kSobresale);
    }
    if (auto* l = dynamic_cast<engine::Label*>(b->getChildByName(kNombreCuenta)))
        l->setString(n > 99 ? "99+" : std::to_string(n));
    b->setVisible(true);
}

int insigniaDe(const engine::Node* node) {
    const engine::Node* b = insignia(node);
    // A hidden badge keeps its last text, so visibility is tested before the label is read.
    if (!b || !b->isVisible()) return 0;
    auto* l = dynamic_cast<const engine::Label*>(b->getChildByName(kNombreCuenta));
    // Parsing stops at the plus sign, so a badge set to 150 shows "99+" and reads back as 99.
    return l ? std::atoi(l->getString().c_str()) : 0;
}

}  // namespace velmorix
