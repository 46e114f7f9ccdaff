/*
 * Shows one picture scaled to the window's width and, a fixed delay after the layer enters, loads
 * the first screen. scene() wraps a layer from create(), init() builds the picture, and onEnter()
 * starts the one-shot timer that ends in loadFirstScreen().
 */
#include "shell/intro_layer.h"

#include "engine/director.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "shell/screens.h"

IntroLayer* IntroLayer::create() {
    IntroLayer* l = new IntroLayer();
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

engine::Scene* IntroLayer::scene() {
    engine::Scene* s = engine::Scene::create();
    if (IntroLayer* layer = create()) s->addChild(layer);
    return s;
}

bool IntroLayer::init() {
    if (!engine::Layer::init()) return false;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    engine::Sprite* splash = engine::Sprite::create(kSplashPicture);
    if (!splash) {
        // The menu still follows; a missing picture only leaves the splash blank.
        ENGINE_LOGW("IntroLayer: %s is missing; the splash shows nothing", kSplashPicture);
        return true;
    }
    splash->setPosition(win.width / 2, win.height / 2);
    const float pictureWidth = splash->getContentSize().width;
    // The check avoids dividing by zero. One factor serves both axes: a picture 480 wide in a
    // window 960 wide doubles its height too.
    if (pictureWidth > 0) splash->setScale(win.width / pictureWidth);
    addChild(splash);
    return true;
}

void IntroLayer::onEnter() {
    engine::Layer::onEnter();
    scheduleOnce(ENGINE_SCHEDULE(IntroLayer::loadFirstScreen), kSplashSeconds);
}

void IntroLayer::loadFirstScreen(float) {
    velmorix::loadScreen(kFirstScreen);
}
