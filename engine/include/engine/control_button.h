// control_button.h — a push button: a title label over a nine-slice background, both per state.
//
// States: normal, highlighted (while a finger is on it), disabled, selected. A state without its own
// title, title color or background uses the normal one. The size: with a preferred size, that size
// (a zero side takes the title's plus margins); without one, the title plus margins. Touch: a
// targeted, swallowing handler at kControlTouchPriority (see control.h); "pressed" is
// kControlEventTouchUpInside, sent when a touch that began on the button ends on it.
#pragma once

#include <map>
#include <string>

#include "engine/control.h"
#include "engine/label.h"
#include "engine/scale9_sprite.h"

namespace engine {

// Space around the title when the button sizes itself, in points.
constexpr float kButtonDefaultMarginH = 24;
constexpr float kButtonDefaultMarginV = 12;
// The scale a button with zoom-on-touch-down grows to while pressed.
constexpr float kButtonZoomScale = 1.1f;

class ControlButton : public Control {
public:
    static ControlButton* create();
    static ControlButton* create(Scale9Sprite* background);
    static ControlButton* create(Label* title, Scale9Sprite* background);
    static ControlButton* create(const std::string& title, const std::string& fontName, float fontSize);
    bool init() override;
    bool initWithLabelAndBackground(Label* title, Scale9Sprite* background);

    // Titles
    void setTitleForState(const std::string& title, ControlState state);
    std::string getTitleForState(ControlState state) const;
    void setTitleColorForState(const Color3B& color, ControlState state);
    Color3B getTitleColorForState(ControlState state) const;
    // The one label that shows the current state's title.
    void setTitleLabel(Label* label);
    Label* getTitleLabel() const { return titleLabel_; }
    void setTitleFontName(const std::string& name);
    void setTitleFontSize(float size);
    // The current state's title.
    std::string getCurrentTitle() const { return getTitleForState(getState()); }

    // Backgrounds
    void setBackgroundSpriteForState(Scale9Sprite* sprite, ControlState state);
    Scale9Sprite* getBackgroundSpriteForState(ControlState state) const;
    void setBackgroundSpriteFrameForState(SpriteFrame* frame, ControlState state);
    // The background shown now.
    Scale9Sprite* getBackgroundSprite() const { return currentBackground_; }

    // Size
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return preferredSize_; }
    void setMargins(float horizontal, float vertical);
    float getHorizontalMargin() const { return marginH_; }
    float getVerticalMargin() const { return marginV_; }
    void setZoomOnTouchDown(bool on) { zoomOnTouchDown_ = on; }
    bool getZoomOnTouchDown() const { return zoomOnTouchDown_; }

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;
    void onExit() override;

    bool isPushed() const { return pushed_; }
    void setHighlighted(bool highlighted) override;

protected:
    ControlButton() = default;
    void needsLayout() override;

private:
    Label* titleLabel_ = nullptr;
    Scale9Sprite* currentBackground_ = nullptr;
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color3B> titleColors_;
    std::map<ControlState, RefPtr<Scale9Sprite>> backgrounds_;
    Size preferredSize_;
    float marginH_ = kButtonDefaultMarginH;
    float marginV_ = kButtonDefaultMarginV;
    bool zoomOnTouchDown_ = false;
    bool pushed_ = false;
    float scaleBeforeZoom_ = 1;
    bool layingOut_ = false;
};

}  // namespace engine
