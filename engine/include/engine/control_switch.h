// control_switch.h — an on/off switch: a sliding strip (on picture, thumb, off picture, labels) seen
// through a mask picture.
//
// Its content size is the mask's. On: the thumb rests at the right end with the on picture and label
// to its left; off: at the left end with the off picture and label to its right. A tap toggles; a
// drag slides the thumb with the finger and, on release, the switch takes the side the thumb is on.
// A change by touch sends kControlEventValueChanged; setOn from code sends nothing.
#pragma once

#include "engine/clipping_node.h"
#include "engine/control.h"
#include "engine/label.h"
#include "engine/sprite.h"

namespace engine {

// A touch that moves less than this (points) before it ends is a tap.
constexpr float kSwitchTapSlop = 5;
// Time the thumb takes to reach its end when animated, in seconds.
constexpr float kSwitchAnimationDuration = 0.2f;

class ControlSwitch : public Control {
public:
    // Null (with a warning) without a mask, on, off and thumb picture; the labels may be null.
    static ControlSwitch* create(Sprite* mask, Sprite* on, Sprite* off, Sprite* thumb,
                                 Label* onLabel = nullptr, Label* offLabel = nullptr);
    bool initWithSprites(Sprite* mask, Sprite* on, Sprite* off, Sprite* thumb, Label* onLabel,
                         Label* offLabel);

    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    bool isOn() const { return on_; }

    // Pictures and labels, replaceable one by one (a scene-file reader sets them after creation).
    void setMaskSprite(Sprite* sprite);
    void setOnSprite(Sprite* sprite);
    void setOffSprite(Sprite* sprite);
    void setThumbSprite(Sprite* sprite);
    void setOnLabel(Label* label);
    void setOffLabel(Label* label);
    Sprite* getMaskSprite() const { return mask_; }
    Sprite* getOnSprite() const { return onSprite_; }
    Sprite* getOffSprite() const { return offSprite_; }
    Sprite* getThumbSprite() const { return thumb_; }
    Label* getOnLabel() const { return onLabel_; }
    Label* getOffLabel() const { return offLabel_; }
    // The thumb's centre, in the switch's space (x from the left edge).
    float getThumbPositionX() const { return thumbX_; }

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;
    void setEnabled(bool enabled) override;

protected:
    ControlSwitch() = default;

private:
    template <class T>
    void replaceInStrip(T*& slot, T* node, bool top);
    float onThumbX() const;
    float offThumbX() const;
    void placeStrip();
    void finishTouch(const Touch* touch, bool cancelled);
    void slideTo(float x, bool animated);

    ClippingNode* clipper_ = nullptr;
    Sprite* mask_ = nullptr;
    Sprite* onSprite_ = nullptr;
    Sprite* offSprite_ = nullptr;
    Sprite* thumb_ = nullptr;
    Label* onLabel_ = nullptr;
    Label* offLabel_ = nullptr;
    bool on_ = true;
    float thumbX_ = 0;
    bool tracking_ = false;
    bool moved_ = false;
    float touchStartX_ = 0;
    float thumbStartX_ = 0;
    float slideFrom_ = 0, slideTarget_ = 0, slideElapsed_ = 0;
};

}  // namespace engine
