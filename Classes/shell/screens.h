// screens.h — how screens are built from their scene files and shown.
//
// Every screen class has a static create() (built, initialised and autoreleased, or null) and a loader
// class named after it with "Loader" appended, whose static loader() gives a new autoreleased loader
// that builds the screen through create(). The process registers each screen's loader() here by class
// name; loading a screen makes a fresh default loader library, registers that screen's loader (and the
// game's own node classes), reads the scene file of the same name and replaces the running scene.
// Main thread only.
#pragma once

#include <string>

#include "engine/layer.h"
#include "engine/node_loader.h"

namespace velmorix {

using NodeLoaderFactory = engine::NodeLoader* (*)();

// The screen transition most navigations use, in seconds.
constexpr float kScreenFadeSeconds = 1.0f;

// A screen class ("MainScene") and its loader; a later registration under the same name wins.
void registerScreenLoader(const std::string& className, NodeLoaderFactory factory);
// A class that scene files use inside screens ("Tablero", "Dado"): registered into every library.
void registerNodeClassLoader(const std::string& className, NodeLoaderFactory factory);
bool hasScreenLoader(const std::string& className);
void clearScreenLoaders();

// The scene of a screen built from its scene file; null (with an error line) when the class has no
// loader or the file cannot be read.
engine::Scene* createScreenScene(const std::string& className);
// Replaces the running scene with the screen, directly (fadeSeconds 0) or through a fade; runs it as
// the first scene when none runs. False when the screen cannot be built (the current one stays).
bool loadScreen(const std::string& className, float fadeSeconds = 0);

// The usual screen loader: a layer loader whose node is T::create().
//   class MainSceneLoader : public velmorix::ScreenLoader<MainSceneLoader, MainScene> {};
template <class Self, class T, class Base = engine::LayerLoader>
class ScreenLoader : public engine::ClassLoader<T, Base> {
public:
    static Self* loader() { return engine::makeNodeLoader<Self>(); }
};

}  // namespace velmorix
