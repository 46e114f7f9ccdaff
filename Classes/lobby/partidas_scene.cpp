#include "lobby/partidas_scene.h"

PartidasScene* PartidasScene::create() {
    auto* s = new PartidasScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool PartidasScene::init() {
    return Layer::init();
}

void registerLobbyScreens() {
    velmorix::registerScreenLoader("PartidasScene",
                                   []() -> engine::NodeLoader* { return PartidasSceneLoader::loader(); });
}
