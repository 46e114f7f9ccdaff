// Layout checks read from the node tree: every shown button of a screen inside the window and drawn
// with its own proportions. Header-only: its users link the engine and the shell already.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/control_button.h"
#include "engine/director.h"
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

}  // namespace layoutcheck
