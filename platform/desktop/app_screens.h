// app_screens.h — the game's screen classes, registered with their loaders at start-up.
#pragma once

#include <string>

// Registers every screen class of the game under its class name (velmorix::registerScreenLoader).
void registerGameScreens();

// Draws the running scene with the software renderer at the window's own pixels (the design size
// times the view's scale, not the art's density) and writes it as a PNG; false when it cannot.
bool drawScreenshot(const std::string& path);
