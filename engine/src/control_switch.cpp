// control_switch.cpp — the switch's strip layout, its slide and its touch cycle.
#include "engine/control_switch.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/scheduler.h"

namespace engine {
namespace {

// The mask's half-transparent edge belongs to the inside.
constexpr float kSwitchMaskAlphaThreshold = 0.5f;
// The thumb's opacity while the switch is disabled.
constexpr uint8_t kSwitchDisabledOpacity = 128;
// Names the slide in the scheduler, so a new slide or a touch can stop the one that is running.
constexpr const char* kSlideKey = "ControlSwitch.slide";

}  // namespace

ControlSwitch* ControlSwitch::create(Sprite* mask, Sprite* on, Sprite* off, Sprite* thumb, Label* onLabel,
                                     Label* offLabel) {
    auto* s = new ControlSwitch();
    if (!s->initWithSprites(mask, on, off, thumb, onLabel, offLabel)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// Order matters here. The clipper must exist before any setter, since all of them use it, and the
// mask comes first because it gives the switch its size. The switch starts in the on position, and
// the labels may be null.
bool ControlSwitch::initWithSprites(Sprite* mask, Sprite* on, Sprite* off, Sprite* thumb, Label* onLabel,
                                    Label* offLabel) {
    if (!mask || !on || !off || !thumb) {
        ENGINE_LOGW("ControlSwitch: needs a mask, an on, an off and a thumb picture");
        return false;
    }
    if (!Control::init()) return false;
    clipper_ = ClippingNode::create();
    clipper_->setAlphaThreshold(kSwitchMaskAlphaThreshold);
    addChild(clipper_);
    setMaskSprite(mask);
    setOnSprite(on);
    setOffSprite(off);
    setOnLabel(onLabel);
    setOffLabel(offLabel);
    setThumbSprite(thumb);
    setOn(true);
    return true;
}

// The strip's parts are children of the clipper, not of the switch, so the mask cuts them off. The
// thumb goes in at z 1, above the pictures and labels.
template <class T>
void ControlSwitch::replaceInStrip(T*& slot, T* node, bool top) {
    if (slot == node) return;
    if (slot) slot->removeFromParentAndCleanup(true);
    slot = node;
    if (node) {
        if (node->getParent()) node->removeFromParentAndCleanup(false);
        clipper_->addChild(node, top ? 1 : 0);
    }
    placeStrip();
}

// Null is ignored, so a mask once set cannot be taken away. The mask is the clipper's stencil and
// sets the switch's size, which is why the thumb's resting place is worked out anew.
void ControlSwitch::setMaskSprite(Sprite* sprite) {
    if (!sprite) return;
    mask_ = sprite;
    if (sprite->getParent()) sprite->removeFromParentAndCleanup(false);
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(0, 0);
    clipper_->setStencil(sprite);
    setContentSize(sprite->getContentSize());
    slideTo(on_ ? onThumbX() : offThumbX(), false);
}

void ControlSwitch::setOnSprite(Sprite* sprite) {
    replaceInStrip(onSprite_, sprite, false);
}
void ControlSwitch::setOffSprite(Sprite* sprite) {
    replaceInStrip(offSprite_, sprite, false);
}
void ControlSwitch::setThumbSprite(Sprite* sprite) {
    replaceInStrip(thumb_, sprite, true);
    // The resting positions depend on the thumb's width, so a new thumb needs a new position.
    slideTo(on_ ? onThumbX() : offThumbX(), false);
}
void ControlSwitch::setOnLabel(Label* label) {
    replaceInStrip(onLabel_, label, false);
}
void ControlSwitch::setOffLabel(Label* label) {
    replaceInStrip(offLabel_, label, false);
}

// The thumb's centre when it touches the right end: a switch 100 wide with a thumb of 40 gives 80,
// and offThumbX gives 20. A thumb as wide as the switch or wider has no travel, and both functions
// return the middle.
float ControlSwitch::onThumbX() const {
    const float w = getContentSize().width, t = thumb_ ? thumb_->getContentSize().width : 0;
    return t >= w ? w / 2 : w - t / 2;
}

float ControlSwitch::offThumbX() const {
    const float w = getContentSize().width, t = thumb_ ? thumb_->getContentSize().width : 0;
    return t >= w ? w / 2 : t / 2;
}

// Places everything relative to thumbX_. The on picture ends and the off picture begins at the
// thumb's centre, so moving that one number slides the whole strip under the mask.
void ControlSwitch::placeStrip() {
    const Size s = getContentSize();
    const float midY = s.height / 2;
    const float t = thumb_ ? thumb_->getContentSize().width : 0;
    const float half = std::max(0.0f, s.width - t) / 2;  // middle of the part beside the thumb
    if (onSprite_) {
        onSprite_->setAnchorPoint({1, 0.5f});
        onSprite_->setPosition(thumbX_, midY);
    }
    if (offSprite_) {
        offSprite_->setAnchorPoint({0, 0.5f});
        offSprite_->setPosition(thumbX_, midY);
    }
    if (thumb_) {
        thumb_->setAnchorPoint({0.5f, 0.5f});
        thumb_->setPosition(thumbX_, midY);
    }
    if (onLabel_) {
        onLabel_->setAnchorPoint({0.5f, 0.5f});
        // With a width of 100, a thumb of 40 and thumbX_ at 80, half is 30 and the on label lands
        // at 30, the middle of the free part. The off label lands at 130, beyond the mask.
        onLabel_->setPosition(thumbX_ - t / 2 - half, midY);
    }
    if (offLabel_) {
        offLabel_->setAnchorPoint({0.5f, 0.5f});
        offLabel_->setPosition(thumbX_ + t / 2 + half, midY);
    }
}

// Sends no event, whether called from code or from finishTouch.
void ControlSwitch::setOn(bool on, bool animated) {
    on_ = on;
    slideTo(on ? onThumbX() : offThumbX(), animated);
}

void ControlSwitch::slideTo(float x, bool animated) {
    // Stopping the old slide first keeps two slides from moving the thumb against each other.
    unschedule(kSlideKey);
    // A switch that is not running jumps to its place instead of sliding, as does a move too small
    // to see.
    if (!animated || !isRunning() || std::fabs(x - thumbX_) < 0.01f) {
        thumbX_ = x;
        placeStrip();
        return;
    }
    // The scheduler calls a copy of the function each time, so the slide's state lives here.
    slideFrom_ = thumbX_;
    slideTarget_ = x;
    slideElapsed_ = 0;
    schedule(
        [this](float dt) {
            slideElapsed_ += dt;
            // Linear progress, capped at 1 so that a long frame cannot overshoot. Sliding from 20
            // to 80, the thumb is at 50 after half the duration.
            const float k = std::min(1.0f, slideElapsed_ / kSwitchAnimationDuration);
            thumbX_ = slideFrom_ + (slideTarget_ - slideFrom_) * k;
            placeStrip();
            if (k >= 1.0f) unschedule(kSlideKey);
        },
        0, kRepeatForever, 0, kSlideKey);
}

void ControlSwitch::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (thumb_) thumb_->setOpacity(enabled ? 255 : kSwitchDisabledOpacity);
}

bool ControlSwitch::touchBegan(Touch* touch) {
    if (tracking_ || !canTakeTouches() || !isTouchInside(touch)) return false;
    tracking_ = true;
    moved_ = false;
    touchStartX_ = convertTouchToNodeSpace(touch).x;
    // A touch catches the thumb in mid-slide, and the drag starts from where it stands.
    unschedule(kSlideKey);
    thumbStartX_ = thumbX_;
    setHighlighted(true);
    return true;
}

void ControlSwitch::touchMoved(Touch* touch) {
    if (!tracking_) return;
    const float dx = convertTouchToNodeSpace(touch).x - touchStartX_;
    // Once the finger has passed the slop the touch stays a drag, even if it returns to its start.
    if (std::fabs(dx) > kSwitchTapSlop) moved_ = true;
    if (!moved_) return;
    // The clamp relies on offThumbX() not exceeding onThumbX(), which holds for any thumb width.
    thumbX_ = std::clamp(thumbStartX_ + dx, offThumbX(), onThumbX());
    placeStrip();
}

void ControlSwitch::touchEnded(Touch* touch) {
    finishTouch(touch, false);
}

void ControlSwitch::touchCancelled(Touch* touch) {
    finishTouch(touch, true);
}

void ControlSwitch::finishTouch(const Touch*, bool cancelled) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    if (cancelled || !isEnabled()) {
        // Slides back to the side that on_ still names, undoing the drag.
        setOn(on_, true);
        return;
    }
    // A tap flips the switch, a drag takes the nearer side. With ends at 20 and 80, a thumb at 50
    // or more counts as on.
    const bool newOn = moved_ ? thumbX_ >= (onThumbX() + offThumbX()) / 2 : !on_;
    const bool changed = newOn != on_;
    // Runs even when nothing changed, because a short drag leaves the thumb away from its end. on_
    // is updated before the event, so listeners read the new state.
    setOn(newOn, true);
    if (changed) sendActionsForControlEvents(kControlEventValueChanged);
}

}  // namespace engine
