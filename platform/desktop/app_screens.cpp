/*
 * Fills the screen registry with the game's loaders, and captures the running scene by lending the
 * director another renderer for a single draw.
 */
#include "app_screens.h"

#include "engine/director.h"
#include "engine/software_renderer.h"

#include "lobby/partidas_scene.h"
#include "match/tablero_scene.h"
#include "menu/main_scene.h"
#include "shell/account_scene.h"
#include "shell/screens.h"

namespace {

engine::NodeLoader* mainSceneLoader() {
    return MainSceneLoader::loader();
}

}  // namespace

void registerGameScreens() {
    velmorix::registerScreenLoader("MainScene", &mainSceneLoader);
    registerAccountScreens();
    registerLobbyScreens();
    registerMatchScreens();
}

bool drawScreenshot(const std::string& path) {
    engine::Director* director = engine::Director::getInstance();
    engine::SoftwareRenderer renderer(director->getViewScaleX());
    engine::Renderer* previous = director->getRenderer();
    director->setRenderer(&renderer);
    director->drawScene();
    // The software renderer lives on this stack frame, so the director must have its own back
    // before the return; the PNG needs only the local one.
    director->setRenderer(previous);
    return renderer.writePng(path);
}
