// A display server for the window tests: a private Xvfb on a free display number, or SDL's offscreen
// driver when no X server can be started.
#pragma once

#include <string>

namespace sdltest {

// Starts the display once per process and points SDL at it (DISPLAY, SDL_VIDEODRIVER). Answers what
// is in use ("xvfb", "offscreen"), or "" when no display can be had; the tests then skip.
std::string ensureDisplay();
// Stops the Xvfb started by ensureDisplay, if any.
void stopDisplay();
// Keeps every library loaded now in memory until the process ends. SDL unloads the GL driver when a
// window closes, and what the driver still holds from its globals would then look leaked to the leak
// checker, in frames it cannot name.
void pinLoadedLibraries();

}  // namespace sdltest
