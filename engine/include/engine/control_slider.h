// control_slider.h — a horizontal slider: a track picture, the filled part of a progress picture and
// a thumb.
//
// The value runs from the minimum (thumb at the left end) to the maximum (right end). The allowed
// range narrows what touches and setValue may reach: the value always lies within
// [max(minimum, minimum allowed), min(maximum, maximum allowed)]. Setting the minimum or the maximum
// also sets the matching allowed bound, so set the range first and the allowed bounds after it.
// A touch on the slider (the track or the thumb) sets the value at the finger and a drag follows it;
// each change by touch sends kControlEventValueChanged. setValue from code sends nothing.
#pragma once

#include <string>

#include "engine/control.h"
#include "engine/sprite.h"

namespace engine {

class ControlSlider : public Control {
public:
    // Pictures by file or sprite frame name; null (with a warning) when one is missing.
    static ControlSlider* create(const std::string& trackFile, const std::string& progressFile,
                                 const std::string& thumbFile);
    static ControlSlider* create(Sprite* track, Sprite* progress, Sprite* thumb);
    bool initWithSprites(Sprite* track, Sprite* progress, Sprite* thumb);

    void setValue(float value);
    float getValue() const { return value_; }
    void setMinimumValue(float v);
    float getMinimumValue() const { return minimum_; }
    void setMaximumValue(float v);
    float getMaximumValue() const { return maximum_; }
    void setMinimumAllowedValue(float v);
    float getMinimumAllowedValue() const { return minimumAllowed_; }
    void setMaximumAllowedValue(float v);
    float getMaximumAllowedValue() const { return maximumAllowed_; }

    void setBackgroundSprite(Sprite* sprite);
    void setProgressSprite(Sprite* sprite);
    void setThumbSprite(Sprite* sprite);
    Sprite* getBackgroundSprite() const { return track_; }
    Sprite* getProgressSprite() const { return progress_; }
    Sprite* getThumbSprite() const { return thumb_; }

    // The value a point in the slider's space stands for, clamped to the allowed range.
    float valueForLocation(const Vec2& local) const;

    bool isTouchInside(const Touch* touch) const override;
    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;

protected:
    ControlSlider() = default;
    void needsLayout() override;

private:
    template <class T>
    void replace(T*& slot, T* node, int z);
    float clampToAllowed(float v) const;
    void setValueByTouch(const Touch* touch);

    Sprite* track_ = nullptr;
    Sprite* progress_ = nullptr;
    Sprite* thumb_ = nullptr;
    // The progress picture's whole frame; the shown part is cut from it.
    RefPtr<SpriteFrame> progressFrame_;
    float value_ = 0;
    float minimum_ = 0, maximum_ = 1;
    float minimumAllowed_ = 0, maximumAllowed_ = 1;
    bool tracking_ = false;
};

}  // namespace engine
