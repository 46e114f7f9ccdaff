// app_screens.h — the game's screen classes, registered with their loaders at start-up.
#pragma once

// Registers every screen class of the game under its class name (velmorix::registerScreenLoader).
void registerGameScreens();
