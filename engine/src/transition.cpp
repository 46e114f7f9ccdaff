/*
 * Runs the change from the running scene to an incoming one as a scene of its own. It retains both
 * scenes, enters the incoming one at the start, draws the outgoing one for the first half and the
 * incoming one after that, and hands over with replaceScene once the time is up. Touch dispatch is
 * off from onEnter to onExit. The fade variant adds a coloured cover that is densest at the swap.
 */
#include "engine/transition.h"

#include <algorithm>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace engine {

TransitionScene::~TransitionScene() {
    if (in_) in_->release();
    if (out_) out_->release();
}

bool TransitionScene::initWithDuration(float seconds, Scene* incoming) {
    if (!Scene::init()) return false;
    if (!incoming) {
        ENGINE_LOGE("Transition: the incoming scene is null");
        return false;
    }
    duration_ = std::max(0.0f, seconds);
    in_ = incoming;
    in_->retain();
    out_ = Director::getInstance()->getRunningScene();
    if (out_ == incoming) {
        ENGINE_LOGE("Transition: the incoming scene is already running");
        // With out_ null the transition still runs and shows the incoming scene throughout.
        out_ = nullptr;
    }
    if (out_) out_->retain();
    return true;
}

float TransitionScene::progress() const {
    // Avoids a division by zero; a transition of no length counts as done from the start.
    if (duration_ <= 0) return 1;
    return static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    Director::getInstance()->getTouchDispatcher()->setDispatchEvents(false);
    if (out_) out_->onExitTransitionDidStart();
    in_->onEnter();
    scheduleUpdate();
}

void TransitionScene::update(float dt) {
    if (finished_) return;
    elapsed_ += dt;
    // The tolerance lets frame times that add up to slightly less than the duration still end it.
    if (elapsed_ + kTimeEpsilon >= duration_) finish();
}

void TransitionScene::finish() {
    finished_ = true;
    unscheduleUpdate();
    Director* d = Director::getInstance();
    d->replaceScene(in_);
}

void TransitionScene::onExit() {
    Scene::onExit();
    Director::getInstance()->getTouchDispatcher()->setDispatchEvents(true);
    if (out_) out_->onExit();
    // in_ was entered in onEnter, so here it gets either the final enter call or the calls that
    // undo that enter.
    if (Director::getInstance()->getNextScene() == in_) {
        in_->onEnterTransitionDidFinish();
    } else {
        // Replaced by another scene before it finished: the incoming scene never gets to show.
        in_->onExitTransitionDidStart();
        in_->onExit();
    }
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    if (out_ && Director::getInstance()->isSendCleanupToScene()) out_->cleanup();
}

void TransitionScene::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    Scene* shown = progress() < 0.5f && out_ ? out_ : in_;
    shown->visit(renderer, parentToWorld, parentOpacity);
}

TransitionFade* TransitionFade::create(float seconds, Scene* incoming) {
    return create(seconds, incoming, Color3B::black());
}

TransitionFade* TransitionFade::create(float seconds, Scene* incoming, const Color3B& color) {
    auto* t = new TransitionFade();
    t->fadeColor_ = color;
    if (!t->initWithDuration(seconds, incoming)) {
        // Not autoreleased yet, so it is deleted directly; the destructor releases the scenes that
        // init retained.
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

uint8_t TransitionFade::getCoverOpacity() const {
    float p = progress();
    // Rises, then falls: progress 0.25 gives 0.5 and opacity 128, 0.5 gives 255, 0.75 gives 128
    // again and 1 gives 0.
    float a = p < 0.5f ? p * 2 : (1 - p) * 2;
    return static_cast<uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255 + 0.5f);
}

void TransitionFade::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    TransitionScene::visit(renderer, parentToWorld, parentOpacity);
    if (!renderer) return;
    Size win = Director::getInstance()->getWinSize();
    renderer->fillRect(parentToWorld, Rect(0, 0, win.width, win.height),
                       Color4B{fadeColor_.r, fadeColor_.g, fadeColor_.b, getCoverOpacity()});
}

}  // namespace engine
