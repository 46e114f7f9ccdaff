#include "lobby/partidas_scene.h"

#include "engine/audio.h"
#include "engine/log.h"
#include "nimbo_sdk_user.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"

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
    if (!engine::Layer::init()) return false;
    setTouchEnabled(true);
    setBackKeyEnabled(true);
    return true;
}

engine::BindResult PartidasScene::bindSceneMember(engine::Ref*, const std::string& name, engine::Node* node) {
    engine::BindResult r = engine::MemberMatch(name, node).bind("titleLabel", titleLabel_).result();
    if (r == engine::BindResult::Unknown) ENGINE_LOGW("PartidasScene: unknown member %s", name.c_str());
    return r;
}

engine::SceneHandler PartidasScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    engine::SceneHandler h = engine::HandlerMatch(name, this)
                                 .bind("onHomePressed", ENGINE_CALLFUNCO(PartidasScene::onHomePressed))
                                 .result();
    if (!h) ENGINE_LOGW("PartidasScene: unknown handler %s", name.c_str());
    return h;
}

void PartidasScene::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    if (!velmorix::nb::sharedInstance()->getMe() && !NimboSDKUser::getSessionToken().empty())
        NimboSDKUser::getMe(this, NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackMeEnded));
}

void PartidasScene::onExitTransitionDidStart() {
    saliendo_ = true;
    engine::Layer::onExitTransitionDidStart();
}

void PartidasScene::onNimboCallbackMeEnded(bool success, TNBUserProfile* profile) {
    if (saliendo_ || !success || !profile) return;
    velmorix::nb::sharedInstance()->buildMe(profile->toJson());
}

void PartidasScene::keyBackClicked() {
    onHomePressed(nullptr);
}

void PartidasScene::onHomePressed(engine::Ref*) {
    if (saliendo_) return;
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
    ModalAlert::block(this);
    saliendo_ = true;
    if (!velmorix::loadScreen("MainScene", velmorix::kScreenFadeSeconds)) {
        saliendo_ = false;
        ModalAlert::unblock(this);
    }
}

void registerLobbyScreens() {
    velmorix::registerScreenLoader("PartidasScene",
                                   []() -> engine::NodeLoader* { return PartidasSceneLoader::loader(); });
}
