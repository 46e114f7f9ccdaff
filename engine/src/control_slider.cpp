// control_slider.cpp — the slider's value, its layout and its touch cycle.
#include "engine/control_slider.h"

#include <algorithm>

#include "engine/log.h"

namespace engine {
namespace {

// The thumb is tinted this grey while a finger holds it.
constexpr Color3B kSliderThumbHeld{200, 200, 200};
// The span a range gets when its maximum would not exceed its minimum.
constexpr float kSliderMinimumSpan = 1;

// An empty name gives null, which initWithSprites then refuses with a warning.
Sprite* pictureNamed(const std::string& name) {
    return name.empty() ? nullptr : Sprite::createWithSpriteFrameName(name);
}

}  // namespace

ControlSlider* ControlSlider::create(const std::string& trackFile, const std::string& progressFile,
                                     const std::string& thumbFile) {
    return create(pictureNamed(trackFile), pictureNamed(progressFile), pictureNamed(thumbFile));
}

ControlSlider* ControlSlider::create(Sprite* track, Sprite* progress, Sprite* thumb) {
    auto* s = new ControlSlider();
    if (!s->initWithSprites(track, progress, thumb)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// All three pictures are required, and they are checked before anything is set up. The setters add
// them as children in the order track, progress, thumb, with rising z.
bool ControlSlider::initWithSprites(Sprite* track, Sprite* progress, Sprite* thumb) {
    if (!track || !progress || !thumb) {
        ENGINE_LOGW("ControlSlider: needs a track, a progress and a thumb picture");
        return false;
    }
    if (!Control::init()) return false;
    setBackgroundSprite(track);
    setProgressSprite(progress);
    setThumbSprite(thumb);
    return true;
}

// Puts a node into one of the picture slots and keeps the child list in step. The early return
// matters: setting the same node again would otherwise remove it with cleanup first.
template <class T>
void ControlSlider::replace(T*& slot, T* node, int z) {
    if (slot == node) return;
    if (slot) slot->removeFromParentAndCleanup(true);
    slot = node;
    if (node) {
        if (node->getParent()) node->removeFromParentAndCleanup(false);
        addChild(node, z);
    }
}

void ControlSlider::setBackgroundSprite(Sprite* sprite) {
    replace(track_, sprite, 0);
    // The track's size is the slider's size, and every mapping between position and value is based
    // on it.
    if (track_) setContentSize(track_->getContentSize());
    needsLayout();
}

void ControlSlider::setProgressSprite(Sprite* sprite) {
    replace(progress_, sprite, 1);
    // Keeps the whole frame, because needsLayout gives the sprite a cut one. Cutting from the
    // sprite's current frame would shrink the picture further at each layout.
    progressFrame_ = progress_ ? progress_->getSpriteFrame() : nullptr;
    needsLayout();
}

void ControlSlider::setThumbSprite(Sprite* sprite) {
    replace(thumb_, sprite, 2);
    needsLayout();
}

// The upper bound is raised to the lower one if the limits cross, since std::clamp needs lo <= hi.
// With a range of 0 to 100 and 20 to 80 allowed, 90 becomes 80 and 5 becomes 20; allowed limits of
// 60 and 40 pin the value to 60.
float ControlSlider::clampToAllowed(float v) const {
    const float lo = std::max(minimum_, minimumAllowed_);
    const float hi = std::max(lo, std::min(maximum_, maximumAllowed_));
    return std::clamp(v, lo, hi);
}

// Sends no event; kControlEventValueChanged comes from setValueByTouch alone.
void ControlSlider::setValue(float value) {
    value_ = clampToAllowed(value);
    needsLayout();
}

// Also resets the allowed minimum, so a narrower limit has to be set after this call.
void ControlSlider::setMinimumValue(float v) {
    minimum_ = v;
    minimumAllowed_ = v;
    if (maximum_ <= minimum_) maximum_ = minimum_ + kSliderMinimumSpan;
    setValue(value_);
}

void ControlSlider::setMaximumValue(float v) {
    maximum_ = v;
    maximumAllowed_ = v;
    if (maximum_ <= minimum_) minimum_ = maximum_ - kSliderMinimumSpan;
    setValue(value_);
}

void ControlSlider::setMinimumAllowedValue(float v) {
    minimumAllowed_ = v;
    setValue(value_);
}

void ControlSlider::setMaximumAllowedValue(float v) {
    maximumAllowed_ = v;
    setValue(value_);
}

// Maps the x position linearly onto the range, then applies the allowed limits. On a track 200
// wide with a range of 0 to 50, x = 50 gives 0.25 and so 12.5. A slider without width yields the
// lowest allowed value.
float ControlSlider::valueForLocation(const Vec2& local) const {
    const float w = getContentSize().width;
    const float f = w > 0 ? std::clamp(local.x / w, 0.0f, 1.0f) : 0;
    return clampToAllowed(minimum_ + f * (maximum_ - minimum_));
}

void ControlSlider::needsLayout() {
    const Size s = getContentSize();
    const float midY = s.height / 2;
    // The fraction is taken over the full range, not the allowed part, so an allowed limit stops
    // the thumb short of the track's end. An empty range gives 0 instead of a division by zero.
    const float f =
        maximum_ > minimum_ ? std::clamp((value_ - minimum_) / (maximum_ - minimum_), 0.0f, 1.0f) : 0;
    if (track_) {
        track_->setAnchorPoint({0.5f, 0.5f});
        track_->setPosition(s.width / 2, midY);
    }
    if (progress_ && progressFrame_) {
        // The filled part is the left fraction of the progress picture, not a squeezed whole.
        const Rect& r = progressFrame_->getRectInPixels();
        // With a frame 120 pixels wide and a fraction of 0.25, the sprite shows the left 30
        // pixels.
        progress_->setSpriteFrame(SpriteFrame::create(
            progressFrame_->getTexture(), Rect(r.origin.x, r.origin.y, r.size.width * f, r.size.height)));
        // Anchored at its left edge, so the bar grows to the right.
        progress_->setAnchorPoint({0, 0.5f});
        progress_->setPosition(0, midY);
    }
    if (thumb_) {
        thumb_->setAnchorPoint({0.5f, 0.5f});
        thumb_->setPosition(s.width * f, midY);
        thumb_->setColor(tracking_ ? kSliderThumbHeld : Color3B::white());
    }
}

bool ControlSlider::isTouchInside(const Touch* touch) const {
    const Vec2 p = convertTouchToNodeSpace(touch);
    const Size s = getContentSize();
    const Size t = thumb_ ? thumb_->getContentSize() : Size();
    // The thumb overhangs both ends and may be taller than the track.
    const float h = std::max(s.height, t.height);
    // With a track of 200 by 10 and a thumb of 30 by 40, the area runs from -15 to 215 across and
    // from -15 to 25 upwards.
    return Rect(-t.width / 2, s.height / 2 - h / 2, s.width + t.width, h).containsPoint(p);
}

void ControlSlider::setValueByTouch(const Touch* touch) {
    const float v = valueForLocation(convertTouchToNodeSpace(touch));
    if (v == value_) return;
    // valueForLocation has already clamped the value, so it is stored directly. The layout is done
    // before the event, and listeners see the thumb in its new place.
    value_ = v;
    needsLayout();
    sendActionsForControlEvents(kControlEventValueChanged);
}

bool ControlSlider::touchBegan(Touch* touch) {
    if (tracking_ || !canTakeTouches() || !isTouchInside(touch)) return false;
    tracking_ = true;
    setHighlighted(true);
    // The value jumps to the finger on the press itself, without waiting for a move.
    setValueByTouch(touch);
    return true;
}

void ControlSlider::touchMoved(Touch* touch) {
    // A slider disabled while held ignores the moves but keeps tracking_ set until the touch ends.
    if (!tracking_ || !isEnabled()) return;
    setValueByTouch(touch);
}

void ControlSlider::touchEnded(Touch*) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
}

void ControlSlider::touchCancelled(Touch* touch) {
    // A cancelled touch keeps the value it had reached.
    touchEnded(touch);
}

}  // namespace engine
