/*
 * Drives the program frame by frame and owns the running scene. mainLoop measures the time and
 * passes it to tick, which delivers queued main-thread work, updates the scheduler and through it
 * the actions, switches scenes, draws if needed and drains the autorelease pool. Scene changes
 * requested while a scene runs wait in next_ until that point in the tick. The view part derives
 * scale factors and design size from the frame size and the policy, and the size and coordinate
 * queries build on them.
 */
#include "engine/director.h"

#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/renderer.h"
#include "engine/scheduler.h"
#include "engine/transition.h"

namespace engine {
namespace {

Director* gDirector = nullptr;

// A frame longer than this (a debugger stop, a suspended laptop) counts as this long, so animations
// do not jump to their ends.
constexpr float kMaxFrameDt = 0.25f;

}  // namespace

// Creates the director on first use, without a lock. The constructor calls markMainThread(), so
// the first call belongs on the main thread.
Director* Director::getInstance() {
    if (!gDirector) gDirector = new Director();
    return gDirector;
}

bool Director::exists() {
    return gDirector != nullptr;
}

void Director::reset() {
    if (!gDirector) return;
    // The scene is torn down and the pool drained while the director still exists, so exit and
    // destructor code can still reach it through getInstance().
    gDirector->end();
    PoolManager::instance().drain();
    delete gDirector;
    gDirector = nullptr;
    // What the teardown autoreleased.
    PoolManager::instance().drain();
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actions_(std::make_unique<ActionManager>()),
      touches_(std::make_unique<TouchDispatcher>()),
      backKeys_(std::make_unique<BackKeyDispatcher>()) {
    markMainThread();
    // Actions advance inside the scheduler's update, which is why tick has no separate call for
    // them.
    scheduler_->setSystemUpdate([this](float dt) { actions_->update(dt); });
}

Director::~Director() {
    // The callback captures this and uses actions_, so it is removed before anything else is taken
    // apart.
    scheduler_->setSystemUpdate(nullptr);
    actions_->removeAllActions();
    scheduler_->unscheduleAll();
}

void Director::end() {
    if (next_) {
        next_->release();
        next_ = nullptr;
    }
    if (running_) {
        Scene* s = running_;
        // Cleared before the callbacks, so code they call finds no running scene. The local
        // pointer keeps the reference until the final release.
        running_ = nullptr;
        s->onExitTransitionDidStart();
        s->onExit();
        s->cleanup();
        s->release();
    }
}

// View

void Director::setFrameSize(const Size& pixels) {
    frameSize_ = pixels;
    updateView();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    requestedDesign_ = Size(width, height);
    policy_ = policy;
    updateView();
}

// Example for the policies: a frame of 1000 by 600 and a design of 400 by 300 give raw scales of
// 2.5 and 2. The requested design size is kept apart from designSize_, since the fixed policies
// change the latter and each update must start afresh.
void Director::updateView() {
    if (requestedDesign_.width <= 0 || requestedDesign_.height <= 0 || frameSize_.width <= 0 ||
        frameSize_.height <= 0) {
        designSize_ = requestedDesign_;
        scaleX_ = scaleY_ = 1;
        return;
    }
    designSize_ = requestedDesign_;
    scaleX_ = frameSize_.width / designSize_.width;
    scaleY_ = frameSize_.height / designSize_.height;
    switch (policy_) {
        case ResolutionPolicy::ExactFit:
            break;
        case ResolutionPolicy::NoBorder:
            // The larger scale, 2.5 in the example, fills the frame; the design becomes 750 pixels
            // high and 150 of them are cut off.
            scaleX_ = scaleY_ = std::max(scaleX_, scaleY_);
            break;
        case ResolutionPolicy::ShowAll:
            // The smaller scale, 2 in the example, shows the whole design as 800 by 600 and leaves
            // 100 pixels free on each side.
            scaleX_ = scaleY_ = std::min(scaleX_, scaleY_);
            break;
        case ResolutionPolicy::FixedHeight:
            // The design height fills the screen; the width follows the screen's shape.
            scaleX_ = scaleY_;
            // In the example the width becomes 1000 / 2 = 500. Rounding up avoids a gap at the
            // edge.
            designSize_.width = std::ceil(frameSize_.width / scaleX_);
            break;
        case ResolutionPolicy::FixedWidth:
            scaleY_ = scaleX_;
            designSize_.height = std::ceil(frameSize_.height / scaleY_);
            break;
    }
}

Size Director::getWinSize() const {
    if (designSize_.width > 0 && designSize_.height > 0) return designSize_;
    return frameSize_;
}

// Under NoBorder part of the design lies outside the frame. In the example for updateView, 400 by
// 240 of the 400 by 300 remains visible, and getVisibleOrigin gives (0, 30).
Size Director::getVisibleSize() const {
    if (policy_ == ResolutionPolicy::NoBorder && scaleX_ > 0 && scaleY_ > 0) {
        return {frameSize_.width / scaleX_, frameSize_.height / scaleY_};
    }
    return getWinSize();
}

Vec2 Director::getVisibleOrigin() const {
    if (policy_ == ResolutionPolicy::NoBorder) {
        Size v = getVisibleSize();
        return {(designSize_.width - v.width) / 2, (designSize_.height - v.height) / 2};
    }
    return {};
}

Vec2 Director::convertToGL(const Vec2& viewPoint) const {
    // The design area is centred in the frame when the policy leaves borders.
    float offX = (frameSize_.width - designSize_.width * scaleX_) / 2;
    // Negative under NoBorder, where the design is larger than the frame: (600 - 750) / 2 = -75 in
    // the example.
    float offY = (frameSize_.height - designSize_.height * scaleY_) / 2;
    float x = (viewPoint.x - offX) / scaleX_;
    float y = (viewPoint.y - offY) / scaleY_;
    // View points count downwards from the top, GL points upwards from the bottom, hence the flip.
    return {x, getWinSize().height - y};
}

// Scenes

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        ENGINE_LOGE("Director::runWithScene: the scene is null");
        return;
    }
    if (running_) {
        replaceScene(scene);
        return;
    }
    scene->retain();
    running_ = scene;
    running_->onEnter();
    running_->onEnterTransitionDidFinish();
}

// Leaves the running scene in place until the next tick, so a scene can ask for its own
// replacement from one of its callbacks. Of several requests before that tick, the last one wins.
void Director::replaceScene(Scene* scene) {
    if (!scene) {
        ENGINE_LOGE("Director::replaceScene: the scene is null");
        return;
    }
    if (!running_) {
        runWithScene(scene);
        return;
    }
    // Retained before the pending scene is released, so passing the same scene twice cannot
    // destroy it.
    scene->retain();
    if (next_) next_->release();
    next_ = scene;
}

// Hands next_'s reference over to running_ and drops the one on the old scene at the end, after
// its last callbacks.
void Director::setNextScene() {
    bool runningIsTransition = dynamic_cast<TransitionScene*>(running_) != nullptr;
    bool nextIsTransition = dynamic_cast<TransitionScene*>(next_) != nullptr;
    Scene* old = running_;
    // A transition exits the outgoing scene itself when it ends.
    if (!nextIsTransition && old) {
        old->onExitTransitionDidStart();
        old->onExit();
        if (sendCleanup_) old->cleanup();
    }
    running_ = next_;
    next_ = nullptr;
    if (old) old->release();
    // A scene that follows a transition gets no enter calls here.
    if (!runningIsTransition && running_) {
        running_->onEnter();
        running_->onEnterTransitionDidFinish();
    }
}

void Director::startAnimation() {
    animating_ = true;
    haveLast_ = false;  // the time spent in the background is not a frame
}

// Frames

void Director::tick(float dt) {
    if (!animating_) {
        PoolManager::instance().drain();
        return;
    }
    dt = std::max(0.0f, dt);
    ++frames_;
    totalTime_ += dt;
    const size_t delivered = drainMainThreadQueue();
    scheduler_->update(dt);
    bool sceneChanged = false;
    // A scene change may chain (a transition that ends at once); a few rounds settle it.
    for (int i = 0; i < 4 && next_; ++i) {
        setNextScene();
        sceneChanged = true;
    }
    const bool busy = redrawRequested_ || sceneChanged || delivered > 0 ||
                      scheduler_->getCallsLastUpdate() > 0 || actions_->getStepsLastUpdate() > 0;
    redrawRequested_ = false;
    // After the last activity kSettleFrames more frames are drawn, then drawing stops if idle
    // frames are skipped. The cap keeps the counter from growing without end.
    quietFrames_ = busy ? 0 : std::min(quietFrames_ + 1, kSettleFrames + 1);
    if (!skipsIdleFrames_ || quietFrames_ <= kSettleFrames) drawScene();
    // Drained last, so autoreleased objects made during the frame live until it has been drawn.
    PoolManager::instance().drain();
}

float Director::mainLoop() {
    auto now = std::chrono::steady_clock::now();
    // The first frame after a start has no predecessor and counts as one interval_.
    float dt = haveLast_ ? std::chrono::duration<float>(now - last_).count() : static_cast<float>(interval_);
    last_ = now;
    haveLast_ = true;
    if (!animating_) {
        PoolManager::instance().drain();
        return 0;
    }
    dt = std::clamp(dt, 0.0f, kMaxFrameDt);
    tick(dt);
    return dt;
}

void Director::drawScene() {
    if (!renderer_ || !running_) return;
    ++drawnFrames_;
    renderer_->beginFrame(getWinSize());
    running_->visit(renderer_, AffineTransform::identity(), 255);
    renderer_->endFrame();
}

}  // namespace engine
