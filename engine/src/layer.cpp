/*
 * Builds window-sized scenes and layers, keeps a layer's touch and back-key registration in step
 * with whether it is running, and draws plain colour rectangles. Setters store their value at once
 * but reach the dispatchers just while the layer runs; otherwise onEnter applies the stored
 * settings. onExit and the destructor take the registrations back, and registered_ records whether
 * a touch registration is outstanding.
 */
#include "engine/layer.h"

#include "engine/director.h"
#include "engine/renderer.h"

namespace engine {

Scene* Scene::create() {
    Scene* s = new Scene();
    // A failed init is undone with a plain delete because the object has not been given to
    // autorelease yet; callers get null.
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool Scene::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer* Layer::create() {
    Layer* l = new Layer();
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

Layer::~Layer() {
    // Covers a layer destroyed without a preceding onExit, so no dispatcher is left holding a dead
    // pointer. The exists() check keeps late destruction from calling getInstance() once the
    // director is gone.
    unregisterTouch();
    if (Director::exists()) Director::getInstance()->getBackKeyDispatcher()->remove(this);
}

bool Layer::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::setTouchEnabled(bool on) {
    if (touchEnabled_ == on) return;
    touchEnabled_ = on;
    // Off stage the stored flag is enough, since onEnter reads it.
    if (!isRunning()) return;
    if (on) {
        registerWithTouchDispatcher();
    } else {
        unregisterTouch();
    }
}

void Layer::setTouchMode(TouchMode mode) {
    if (touchMode_ == mode) return;
    touchMode_ = mode;
    if (touchEnabled_ && isRunning()) {
        // Mode, priority and swallowing are handed over at registration, so a change on a running
        // layer means removing the delegate and adding it again.
        unregisterTouch();
        registerWithTouchDispatcher();
    }
}

void Layer::setTouchPriority(int priority) {
    if (touchPriority_ == priority) return;
    touchPriority_ = priority;
    if (touchEnabled_ && isRunning()) {
        unregisterTouch();
        registerWithTouchDispatcher();
    }
}

void Layer::setSwallowsTouches(bool on) {
    if (swallows_ == on) return;
    swallows_ = on;
    if (touchEnabled_ && isRunning()) {
        unregisterTouch();
        registerWithTouchDispatcher();
    }
}

void Layer::registerWithTouchDispatcher() {
    TouchDispatcher* d = Director::getInstance()->getTouchDispatcher();
    if (touchMode_ == TouchMode::OneByOne) {
        d->addTargetedDelegate(this, touchPriority_, swallows_);
    } else {
        // swallows_ plays no part in this mode; it is passed on for one-by-one touches alone.
        d->addStandardDelegate(this, touchPriority_);
    }
    registered_ = true;
}

void Layer::unregisterTouch() {
    // Makes repeated calls harmless: after onExit has unregistered, the destructor's call returns
    // here.
    if (!registered_) return;
    if (Director::exists()) Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
    registered_ = false;
}

void Layer::setBackKeyEnabled(bool on) {
    if (backKeyEnabled_ == on) return;
    backKeyEnabled_ = on;
    if (!isRunning()) return;
    BackKeyDispatcher* d = Director::getInstance()->getBackKeyDispatcher();
    if (on) {
        d->add(this);
    } else {
        d->remove(this);
    }
}

void Layer::onEnter() {
    if (touchEnabled_) registerWithTouchDispatcher();
    if (backKeyEnabled_) Director::getInstance()->getBackKeyDispatcher()->add(this);
    Node::onEnter();
}

void Layer::onExit() {
    unregisterTouch();
    if (backKeyEnabled_ && Director::exists()) Director::getInstance()->getBackKeyDispatcher()->remove(this);
    Node::onExit();
}

LayerColor* LayerColor::create() {
    LayerColor* l = new LayerColor();
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(const Color4B& color) {
    Size win = Director::getInstance()->getWinSize();
    return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    LayerColor* l = new LayerColor();
    if (!l->initWithColor(color, width, height)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LayerColor::init() {
    Size win = Director::getInstance()->getWinSize();
    return initWithColor({0, 0, 0, 0}, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    // The colour is split: {10, 20, 30, 128} becomes node colour {10, 20, 30} and opacity 128.
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    // Must follow Layer::init(), which sets the window's size.
    setContentSize({width, height});
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
    if (!renderer || opacity == 0) return;
    const Color3B& c = getColor();
    const Size& size = getContentSize();
    // Alpha comes from the opacity argument, not from the layer's own setting. The rectangle is in
    // local coordinates and nodeToWorld places it.
    renderer->fillRect(nodeToWorld, Rect(0, 0, size.width, size.height), Color4B{c.r, c.g, c.b, opacity});
}

}  // namespace engine
