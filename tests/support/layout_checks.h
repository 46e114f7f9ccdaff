// Layout checks read from the node tree: every shown button of a screen inside the window and drawn
// with its own proportions, every shown text inside the window, and whether two nodes cover each
// other. Header-only: its users link the engine and the shell already.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/control_button.h"
#include "engine/director.h"
#include "engine/label.h"
#include "shell/layout.h"

namespace layoutcheck {

// How far, in points, a box may cross the window's edge (rounding of the design size).
constexpr float kEdgeSlack = 0.5f;
// How far a button's drawn width-to-height ratio may differ from its own.
constexpr float kAspectSlack = 0.01f;

inline bool shown(const engine::Node* n) {
    for (; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

inline void collectButtons(engine::Node* n, std::vector<engine::ControlButton*>& out) {
    if (auto* b = dynamic_cast<engine::ControlButton*>(n); b && shown(b)) out.push_back(b);
    for (engine::Node* c : n->getChildren()) collectButtons(c, out);
}

// Every shown button of the screen lies inside the window and is not stretched; the first fault.
inline std::string buttonFaults(engine::Node* screen) {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    std::vector<engine::ControlButton*> buttons;
    collectButtons(screen, buttons);
    if (buttons.empty()) return "no buttons shown";
    for (engine::ControlButton* b : buttons) {
        const engine::Rect box = velmorix::worldBox(b);
        const engine::Size own = b->getContentSize();
        const std::string name = b->getName().empty() ? b->getCurrentTitle() : b->getName();
        if (box.getMinX() < -kEdgeSlack || box.getMinY() < -kEdgeSlack ||
            box.getMaxX() > win.width + kEdgeSlack || box.getMaxY() > win.height + kEdgeSlack) {
            return name + " outside the window: (" + std::to_string(box.getMinX()) + ", " +
                   std::to_string(box.getMinY()) + ") to (" + std::to_string(box.getMaxX()) + ", " +
                   std::to_string(box.getMaxY()) + ") in " + std::to_string(win.width) + " x " +
                   std::to_string(win.height);
        }
        if (own.width <= 0 || own.height <= 0) continue;
        const float stretch = (box.size.width / own.width) / (box.size.height / own.height);
        if (std::fabs(stretch - 1) > kAspectSlack) return name + " stretched by " + std::to_string(stretch);
    }
    return "";
}

inline std::string outside(const engine::Rect& box) {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    if (box.getMinX() >= -kEdgeSlack && box.getMinY() >= -kEdgeSlack &&
        box.getMaxX() <= win.width + kEdgeSlack && box.getMaxY() <= win.height + kEdgeSlack)
        return "";
    return " outside the window: (" + std::to_string(box.getMinX()) + ", " + std::to_string(box.getMinY()) +
           ") to (" + std::to_string(box.getMaxX()) + ", " + std::to_string(box.getMaxY()) + ") in " +
           std::to_string(win.width) + " x " + std::to_string(win.height);
}

// Every shown, non-empty text of the screen lies wholly inside the window; the first that does not.
inline std::string labelFaults(engine::Node* n) {
    if (!shown(n)) return "";
    if (auto* l = dynamic_cast<engine::Label*>(n); l && !l->getString().empty()) {
        const std::string where = outside(velmorix::worldBox(l));
        if (!where.empty()) return "\"" + l->getString() + "\"" + where;
    }
    for (engine::Node* c : n->getChildren()) {
        const std::string fault = labelFaults(c);
        if (!fault.empty()) return fault;
    }
    return "";
}

// Their drawn boxes share more than a sliver (kEdgeSlack) both ways; with onlyShown, only when both
// show (without, the places they take whenever they show).
inline bool overlap(const engine::Node* a, const engine::Node* b, bool onlyShown = true) {
    if (onlyShown && (!shown(a) || !shown(b))) return false;
    const engine::Rect p = velmorix::worldBox(a), q = velmorix::worldBox(b);
    const float w = std::min(p.getMaxX(), q.getMaxX()) - std::max(p.getMinX(), q.getMinX());
    const float h = std::min(p.getMaxY(), q.getMaxY()) - std::max(p.getMinY(), q.getMinY());
    return w > kEdgeSlack && h > kEdgeSlack;
}

inline void collectShown(engine::Node* n, std::vector<engine::Node*>& labels,
                         std::vector<engine::Node*>& buttons) {
    if (!n->isVisible()) return;
    if (auto* b = dynamic_cast<engine::ControlButton*>(n)) {
        buttons.push_back(b);
        // Its title is its own; what else it holds (a countdown on a face) is checked like any text.
        for (engine::Node* c : n->getChildren())
            if (c != b->getTitleLabel()) collectShown(c, labels, buttons);
        return;
    }
    if (auto* l = dynamic_cast<engine::Label*>(n); l && !l->getString().empty()) {
        labels.push_back(l);
        return;  // the copies that outline or shadow it are its own
    }
    for (engine::Node* c : n->getChildren()) collectShown(c, labels, buttons);
}

// Every shown, non-empty text under `container` lies inside its box (a table row's parts in their row);
// the first that does not.
inline std::string textOutside(engine::Node* container, engine::Node* n = nullptr) {
    if (!n) n = container;
    if (!n->isVisible()) return "";
    if (auto* l = dynamic_cast<engine::Label*>(n); l && !l->getString().empty()) {
        const engine::Rect in = velmorix::worldBox(container), box = velmorix::worldBox(l);
        if (box.getMinX() < in.getMinX() - kEdgeSlack || box.getMinY() < in.getMinY() - kEdgeSlack ||
            box.getMaxX() > in.getMaxX() + kEdgeSlack || box.getMaxY() > in.getMaxY() + kEdgeSlack)
            return "\"" + l->getString() + "\" runs out of its place";
        return "";
    }
    for (engine::Node* c : n->getChildren())
        if (std::string fault = textOutside(container, c); !fault.empty()) return fault;
    return "";
}

// No shown, non-empty text lies under another shown text (a shadow copy of the same text aside) or
// under a shown button (its middle inside the button: a caption tucked under its icon is no fault); the
// first pair that does.
// `except` are nodes whose subtree is left out (an open panel, drawn over everything on purpose);
// `clear` are pictures no text may lie on at all (the players' faces).
inline std::string coveredText(engine::Node* screen, const std::vector<engine::Node*>& except = {},
                               const std::vector<engine::Node*>& clear = {}) {
    std::vector<engine::Node*> labels, buttons;
    collectShown(screen, labels, buttons);
    auto excluded = [&](const engine::Node* n) {
        for (; n; n = n->getParent())
            for (const engine::Node* e : except)
                if (n == e) return true;
        return false;
    };
    auto name = [](const engine::Node* n) {
        if (auto* l = dynamic_cast<const engine::Label*>(n)) return "\"" + l->getString() + "\"";
        if (auto* b = dynamic_cast<const engine::ControlButton*>(n))
            return b->getName().empty() ? b->getCurrentTitle() : b->getName();
        return n->getName();
    };
    for (size_t i = 0; i < labels.size(); ++i) {
        if (excluded(labels[i])) continue;
        for (size_t j = i + 1; j < labels.size(); ++j)
            if (!excluded(labels[j]) && overlap(labels[i], labels[j]) && name(labels[i]) != name(labels[j]))
                return name(labels[i]) + " and " + name(labels[j]) + " cover each other";
        const engine::Rect box = velmorix::worldBox(labels[i]);
        const engine::Vec2 middle(box.getMidX(), box.getMidY());
        auto inside = [](const engine::Node* n, const engine::Node* b) {
            for (; n; n = n->getParent())
                if (n == b) return true;
            return false;
        };
        for (engine::Node* b : buttons)
            if (!excluded(b) && !inside(labels[i], b) && velmorix::worldBox(b).containsPoint(middle))
                return name(b) + " covers " + name(labels[i]);
        for (engine::Node* c : clear)
            if (overlap(labels[i], c)) return name(labels[i]) + " lies on " + c->getName();
    }
    return "";
}

// The shown faces of a board's players (for coveredText's `clear`).
template <class Board>
std::vector<engine::Node*> faces(const Board* board) {
    std::vector<engine::Node*> out;
    for (const auto& [color, face] : board->getPerfilAvatars())
        if (face && shown(face)) out.push_back(face);
    return out;
}

// The window's pixels to a point (2 on a window twice the design's size).
inline float pixelsPerPoint() {
    return engine::Director::getInstance()->getViewScaleY();
}

// A text's font size as the window draws it, in pixels.
inline float drawnFontSize(const engine::Label* l) {
    const engine::Rect box = velmorix::worldBox(l);
    const float own = l->getContentSize().height;
    return own > 0 ? l->getFontSize() * box.size.height / own * pixelsPerPoint() : 0;
}

// The smaller side of a node's drawn box, in pixels.
inline float drawnSide(const engine::Node* n) {
    const engine::Rect box = velmorix::worldBox(n);
    return std::min(box.size.width, box.size.height) * pixelsPerPoint();
}

}  // namespace layoutcheck
