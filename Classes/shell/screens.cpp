/*
 * Maps class names to loader factories and builds scenes from them. Two process-wide tables hold
 * the factories, one for screens and one for node classes, and must be filled before a screen is
 * asked for. loadScreen gets its scene from createScreenScene and then hands it to the director.
 */
#include "shell/screens.h"

#include <map>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/scene_reader.h"
#include "engine/transition.h"

namespace velmorix {
namespace {

// A local static is built on first use, so a registration made during another source file's static
// initialisation still finds a table.
std::map<std::string, NodeLoaderFactory>& screenLoaders() {
    static std::map<std::string, NodeLoaderFactory> table;
    return table;
}

std::map<std::string, NodeLoaderFactory>& nodeClassLoaders() {
    static std::map<std::string, NodeLoaderFactory> table;
    return table;
}

}  // namespace

void registerScreenLoader(const std::string& className, NodeLoaderFactory factory) {
    // A null factory is dropped and leaves an earlier registration standing, so the stored
    // pointers can be called without a check.
    if (!factory) return;
    screenLoaders()[className] = factory;
}

void registerNodeClassLoader(const std::string& className, NodeLoaderFactory factory) {
    if (!factory) return;
    nodeClassLoaders()[className] = factory;
}

bool hasScreenLoader(const std::string& className) {
    return screenLoaders().count(className) != 0;
}

void clearScreenLoaders() {
    screenLoaders().clear();
    nodeClassLoaders().clear();
}

engine::Scene* createScreenScene(const std::string& className) {
    auto it = screenLoaders().find(className);
    if (it == screenLoaders().end()) {
        ENGINE_LOGE("screens: no loader registered for %s; register its loader() at start-up",
                    className.c_str());
        return nullptr;
    }
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::createDefault();
    for (const auto& [name, factory] : nodeClassLoaders()) library->registerNodeLoader(name, factory());
    // Only the requested screen's loader is added; the other registered screens are not.
    library->registerNodeLoader(className, it->second());
    engine::SceneReader* reader = engine::SceneReader::create(library);
    engine::Scene* scene = reader->createSceneWithNodeGraphFromFile(className);
    if (!scene) ENGINE_LOGE("screens: the scene file of %s cannot be read", className.c_str());
    return scene;
}

bool loadScreen(const std::string& className, float fadeSeconds) {
    engine::Scene* scene = createScreenScene(className);
    if (!scene) return false;
    engine::Director* director = engine::Director::getInstance();
    // With nothing running there is no scene to fade from, so fadeSeconds is ignored.
    if (!director->getRunningScene()) {
        director->runWithScene(scene);
        return true;
    }
    if (fadeSeconds > 0) {
        director->replaceScene(engine::TransitionFade::create(fadeSeconds, scene));
    } else {
        director->replaceScene(scene);
    }
    return true;
}

}  // namespace velmorix
