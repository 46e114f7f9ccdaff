// sdl_loaders.h — image and font loaders on SDL2_image and SDL2_ttf.
//
// They give the real pixel sizes and pixels of pictures (any format SDL2_image reads) and the real
// metrics of fonts, and need neither a window nor video initialisation, so headless runs and tests
// lay out exactly as the game does.
#pragma once

#include <mutex>

namespace engine::sdl {

// SDL2, SDL2_image and SDL2_ttf keep process-wide state (their initialisation, the bookkeeping behind
// each thread's error text) that is not safe to change from two threads at once. Code that calls them
// off the main thread holds this, as the loaders do.
std::mutex& libraryMutex();

// Installs both loaders as the engine's current ones (engine::setImageLoader / setFontLoader).
void installLoaders();

}  // namespace engine::sdl
