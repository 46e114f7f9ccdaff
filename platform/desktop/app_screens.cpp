/*
 * Registers the main scene's loader under its class name, then calls the account, lobby and match
 * registration functions for the remaining screens.
 */
#include "app_screens.h"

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
