// screen_class.h — the screen classes: the drawing surface's size picks the design size, the
// resource size and the picture directories, and how the design fits the surface.
#pragma once

#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/geometry.h"

// Set at start-up when the surface is taller than 640 pixels; the lobby lays out by it.
extern bool is_tablet;

namespace velmorix {

struct ScreenClass {
    const char* logLine;  // "Using ipadhd" …
    bool tablet;
    engine::Size designSize;
    engine::Size resourceSize;
    // Searched in this order; "" is the root of the resources.
    std::vector<std::string> directories;
    // Resource width over design width: 4, 2 or 1.
    float contentScale;
    engine::ResolutionPolicy policy;
    float designRatio;
    float screenRatio;
};

// The class of a surface of width x height pixels.
ScreenClass chooseScreenClass(float width, float height);

// Applies the class of the director's frame size: is_tablet, the content scale, the resolution order
// of the file lookup (with an empty list of search paths) and the design resolution, logging each step.
ScreenClass applyScreenClass();

}  // namespace velmorix
