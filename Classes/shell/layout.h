// layout.h — fitting a screen's design to any window: the content keeps its proportions and is
// centred; only backgrounds stretch, separately in width and height, to fill the window.
#pragma once

#include "engine/geometry.h"
#include "engine/node.h"

namespace velmorix {

// The name scene files give a picture that must fill the whole window behind a screen.
constexpr const char* kFondoName = "fondo";

// The window's rectangle in the node's own space.
engine::Rect windowInNode(const engine::Node* node);

// Scales the node by one factor, the largest at which its content size fits the window, and centres
// it on the window (the node's parent must not be rotated). Its children named kFondoName then fill
// the window. Returns the scale.
float fitToWindow(engine::Node* content);

// Stretches the node, separately in width and height, over the window as its parent sees it.
void fillWindow(engine::Node* background);

// Stretches the node in width only over the whole window (a header band), keeping its height and place.
void fillWindowWidth(engine::Node* band);

// Fills the window with every child of the node named kFondoName.
void fillWindowWithBackgrounds(engine::Node* node);

// The node's content rectangle in world (window) space.
engine::Rect worldBox(const engine::Node* node);

}  // namespace velmorix
