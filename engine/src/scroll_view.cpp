// scroll_view.cpp — offsets, dragging, the offset animation and the view's clip.
#include "engine/scroll_view.h"

#include <algorithm>

#include "engine/action.h"
#include "engine/control.h"
#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/scheduler.h"

namespace engine {
namespace {

// One key for the one animation a view can have; starting, stopping and asking about it all go
// through this key.
constexpr const char* kAnimateKey = "ScrollView.animate";
constexpr Color4B kMaskColor{255, 255, 255, 255};

}  // namespace

// Returns null when init fails. The result is autoreleased, and a null container is replaced by an
// empty node.
ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* s = new ScrollView();
    if (!s->initWithViewSize(viewSize, container)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// The touch dispatcher holds a pointer to this view, so it must be taken out before the memory
// goes. Does nothing if onExit already did it.
ScrollView::~ScrollView() {
    unregisterTouch();
}

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Node::init()) return false;
    setViewSize(viewSize);
    setContainer(container ? container : Node::create());
    return true;
}

// The node's own content size is the visible window; the size of what scrolls belongs to the
// container. The Node:: prefix matters, because the plain name would call setContentSize below,
// which comes straight back here.
void ScrollView::setViewSize(const Size& size) {
    Node::setContentSize(size);
}

void ScrollView::setContentSize(const Size& size) {
    setViewSize(size);
}

void ScrollView::setContainer(Node* container) {
    if (!container || container == container_) return;
    if (container_) removeChild(container_, true);
    container_ = container;
    if (container->getParent()) container->removeFromParentAndCleanup(false);
    // With the anchor at the origin and respected, the container's position is the place of its
    // lower left corner. The offset getters and limits depend on that.
    container->setIgnoreAnchorPointForPosition(false);
    container->setAnchorPoint({0, 0});
    addChild(container);
    moveContainer(Vec2());
}

// The current offset is not clamped again here; it stays until the next drag or setContentOffset.
void ScrollView::setContainerSize(const Size& size) {
    if (container_) container_->setContentSize(size);
}

Size ScrollView::getContainerSize() const {
    return container_ ? container_->getContentSize() : Size();
}

Vec2 ScrollView::getContentOffset() const {
    return container_ ? container_->getPosition() : Vec2();
}

Vec2 ScrollView::maxContainerOffset() const {
    return Vec2(0, 0);
}

// Offsets run from this value up to 0. A view 200 high with a container 500 high at scale 1 gives
// -300; a container 150 high gives +50, which is above the maximum.
Vec2 ScrollView::minContainerOffset() const {
    if (!container_) return Vec2();
    const Size v = getViewSize();
    const Size c = container_->getContentSize();
    return Vec2(v.width - c.width * container_->getScaleX(), v.height - c.height * container_->getScaleY());
}

Vec2 ScrollView::clampOffset(const Vec2& offset) const {
    const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    // The minimum wins when the container is smaller than the view: its top stays at the view's top.
    return Vec2(std::max(std::min(offset.x, hi.x), lo.x), std::max(std::min(offset.y, hi.y), lo.y));
}

// The offset is not clamped, so code may place the container outside the limits. A running
// animation is stopped first, or its next step would overwrite the new offset.
void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kScrollAnimationDuration);
        return;
    }
    stopAnimation();
    moveContainer(offset);
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float seconds) {
    // Needed before scheduling: Scheduler::schedule keeps the old function when the key is still
    // live.
    stopAnimation();
    if (seconds <= 0 || !isRunning()) {
        moveContainer(offset);
        return;
    }
    // The scheduler calls a copy of the function each time, so the animation's state lives here.
    animFrom_ = getContentOffset();
    animTo_ = offset;
    animDuration_ = seconds;
    animElapsed_ = 0;
    schedule(
        [this](float dt) {
            animElapsed_ += dt;
            const double k = std::min(1.0, animElapsed_ / animDuration_);
            if (k >= 1.0 - kTimeEpsilon) {
                // Unscheduled before the last move, because the delegate told by moveContainer may
                // start a new animation under the same key, and a later unschedule would cancel
                // that one.
                unschedule(kAnimateKey);
                moveContainer(animTo_);
                return;
            }
            // Linear: going from 0 to -100 in 0.5 seconds, the offset after 0.2 seconds is -40.
            moveContainer(animFrom_ + (animTo_ - animFrom_) * static_cast<float>(k));
        },
        0, kRepeatForever, 0, kAnimateKey);
}

bool ScrollView::isAnimating() const {
    return isScheduled(kAnimateKey);
}

void ScrollView::stopAnimation() {
    unschedule(kAnimateKey);
}

// Offset changes all pass through here. didScroll and then the delegate are told even if the
// offset is the same as before.
void ScrollView::moveContainer(const Vec2& offset) {
    if (!container_) return;
    container_->setPosition(offset);
    didScroll();
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

// Switching off in mid-drag drops the drag without the return to the bounds that touchEnded makes.
// When the view is not running, registration is left to onEnter.
void ScrollView::setTouchEnabled(bool on) {
    if (touchEnabled_ == on) return;
    touchEnabled_ = on;
    if (!on) {
        dragging_ = false;
        unregisterTouch();
    } else if (isRunning()) {
        registerTouch();
    }
}

bool ScrollView::isTouchInView(const Touch* touch) const {
    const Vec2 p = convertTouchToNodeSpace(touch);
    const Size v = getViewSize();
    return Rect(0, 0, v.width, v.height).containsPoint(p);
}

// Follows one touch at a time; a second one is refused while dragging_ is set. An accepted touch
// stops a running animation at its current offset.
bool ScrollView::touchBegan(Touch* touch) {
    if (dragging_ || !touchEnabled_ || !isRunning() || !isVisibleWithAncestors(this)) return false;
    if (!isTouchInView(touch)) return false;
    stopAnimation();
    dragging_ = true;
    touchMoved_ = false;
    touchId_ = touch->getId();
    touchStart_ = convertTouchToNodeSpace(touch);
    offsetAtTouch_ = getContentOffset();
    return true;
}

void ScrollView::touchMoved(Touch* touch) {
    if (!dragging_ || touch->getId() != touchId_) return;
    const Vec2 p = convertTouchToNodeSpace(touch);
    if (!touchMoved_) {
        if (p.distance(touchStart_) <= kScrollDragThreshold) return;
        // Scrolling starts here, so the view does not jump by the threshold.
        touchMoved_ = true;
        touchStart_ = p;
        offsetAtTouch_ = getContentOffset();
        return;
    }
    // Measured from the start of the drag in the view's own space, which does not move with the
    // container. After pulling past a limit, the way back is therefore taken from the finger's
    // position: from offset -20, moving +50 gives 0, and returning to +10 gives -10.
    Vec2 delta = p - touchStart_;
    if (direction_ == ScrollViewDirection::Vertical || direction_ == ScrollViewDirection::None) delta.x = 0;
    if (direction_ == ScrollViewDirection::Horizontal || direction_ == ScrollViewDirection::None) delta.y = 0;
    moveContainer(clampOffset(offsetAtTouch_ + delta));
}

void ScrollView::touchEnded(Touch* touch) {
    if (!dragging_ || touch->getId() != touchId_) return;
    dragging_ = false;
    touchId_ = -1;
    // An offset set from code beyond the bounds comes back once the user lets go.
    const Vec2 inside = clampOffset(getContentOffset());
    // The comparison avoids starting an animation that would go nowhere, which is the usual case
    // since drags are clamped.
    if (!(inside == getContentOffset())) setContentOffset(inside, true);
}

void ScrollView::touchCancelled(Touch* touch) {
    touchEnded(touch);
}

void ScrollView::onEnter() {
    // Registered before the children, so controls in the view hear a touch after it does.
    if (touchEnabled_) registerTouch();
    Node::onEnter();
}

// A drag in progress ends here without touchEnded, so its state is cleared for the next time the
// view enters.
void ScrollView::onExit() {
    dragging_ = false;
    touchId_ = -1;
    unregisterTouch();
    Node::onExit();
}

// Both setTouchEnabled and onEnter can get here; the flag keeps the view from being added twice.
void ScrollView::registerTouch() {
    if (registered_) return;
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, kControlTouchPriority, false);
    registered_ = true;
}

void ScrollView::unregisterTouch() {
    if (!registered_) return;
    // The destructor can run after the director is gone, so its existence is checked before asking
    // for the instance.
    if (Director::exists()) Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
    registered_ = false;
}

void ScrollView::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!isVisible()) return;
    if (!renderer) {
        Node::visit(renderer, parentToWorld, parentOpacity);
        return;
    }
    // The mask is drawn with the view's full transform, so the clip follows its scale and
    // rotation. Node::visit below still gets the parent's transform.
    const AffineTransform toWorld = parentToWorld.concat(nodeToParentTransform());
    const Size v = getViewSize();
    renderer->beginClipMask(0, false);
    renderer->fillRect(toWorld, Rect(0, 0, v.width, v.height), kMaskColor);
    renderer->endClipMask();
    Node::visit(renderer, parentToWorld, parentOpacity);
    // Must follow the visit of the children and match the mask begun above, or the clip would also
    // apply to nodes drawn later.
    renderer->popClip();
}

}  // namespace engine
