// control_button.cpp — the push button's per-state look and its touch cycle.
#include "engine/control_button.h"

#include <algorithm>

namespace engine {
namespace {

// The title font of a button made without a label.
constexpr const char* kButtonDefaultFont = "Helvetica";
constexpr float kButtonDefaultFontSize = 12;
// z of the background, below the title.
constexpr int kBackgroundZ = -1;
constexpr int kTitleZ = 1;

// Takes over the freshly allocated button. If init fails the button is deleted at once and the
// caller gets null. Otherwise its reference goes to the autorelease pool, so a caller that keeps
// the button beyond the next drain must retain it or add it to a parent.
template <class InitFn>
ControlButton* createWith(ControlButton* b, InitFn init) {
    if (!init(b)) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

}  // namespace

ControlButton* ControlButton::create() {
    return createWith(new ControlButton(), [](ControlButton* b) { return b->init(); });
}

// The null title makes initWithLabelAndBackground create an empty label, so text can still be set
// later with setTitleForState.
ControlButton* ControlButton::create(Scale9Sprite* background) {
    return create(nullptr, background);
}

ControlButton* ControlButton::create(Label* title, Scale9Sprite* background) {
    return createWith(new ControlButton(),
                      [&](ControlButton* b) { return b->initWithLabelAndBackground(title, background); });
}

ControlButton* ControlButton::create(const std::string& title, const std::string& fontName, float fontSize) {
    Label* label = Label::create(title, fontName, fontSize);
    return create(label, nullptr);
}

bool ControlButton::init() {
    return initWithLabelAndBackground(nullptr, nullptr);
}

// Sets up the label and the entries for the Normal state, then lays out once. The background is
// only stored here; needsLayout adds it as a child.
bool ControlButton::initWithLabelAndBackground(Label* title, Scale9Sprite* background) {
    if (!Control::init()) return false;
    // The flag also protects the title. A layout inside setTitleLabel would run while titles_ is
    // still empty and overwrite the label's text with an empty string before the text is read
    // below.
    layingOut_ = true;  // one layout at the end, not one per setter
    if (!title) title = Label::create("", kButtonDefaultFont, kButtonDefaultFontSize);
    setTitleLabel(title);
    // The Normal entries are the fallback for states that have no entry of their own, so text and
    // colour are copied from the label given.
    if (title) titles_[ControlState::Normal] = title->getString();
    if (title) titleColors_[ControlState::Normal] = title->getColor();
    if (background) backgrounds_[ControlState::Normal] = background;
    layingOut_ = false;
    needsLayout();
    return true;
}

// An empty string is an entry like any other: the state then shows no title and does not fall back
// to the Normal one.
void ControlButton::setTitleForState(const std::string& title, ControlState state) {
    titles_[state] = title;
    needsLayout();
}

// Looks for the state itself, then for Normal, then gives an empty string. With only Normal set to
// "Play", every other state reads "Play" too.
std::string ControlButton::getTitleForState(ControlState state) const {
    auto it = titles_.find(state);
    if (it == titles_.end()) it = titles_.find(ControlState::Normal);
    return it != titles_.end() ? it->second : std::string();
}

void ControlButton::setTitleColorForState(const Color3B& color, ControlState state) {
    titleColors_[state] = color;
    needsLayout();
}

Color3B ControlButton::getTitleColorForState(ControlState state) const {
    auto it = titleColors_.find(state);
    if (it == titleColors_.end()) it = titleColors_.find(ControlState::Normal);
    return it != titleColors_.end() ? it->second : Color3B::white();
}

// Swaps the label node but not the stored texts. The layout that follows writes the current
// state's title and colour into the new label, so whatever text it arrived with is replaced.
void ControlButton::setTitleLabel(Label* label) {
    if (label == titleLabel_) return;
    if (titleLabel_) removeChild(titleLabel_, true);
    titleLabel_ = label;
    if (label) {
        // The label may still hang under another node, and it has to leave that parent before it
        // is added here.
        if (label->getParent()) label->removeFromParentAndCleanup(false);
        addChild(label, kTitleZ);
    }
    needsLayout();
}

void ControlButton::setTitleFontName(const std::string& name) {
    if (titleLabel_) titleLabel_->setFontName(name);
    needsLayout();
}

void ControlButton::setTitleFontSize(float size) {
    if (titleLabel_) titleLabel_->setFontSize(size);
    needsLayout();
}

// A null sprite erases the entry, and needsLayout then uses the Normal background for that state.
void ControlButton::setBackgroundSpriteForState(Scale9Sprite* sprite, ControlState state) {
    if (sprite) {
        backgrounds_[state] = sprite;
    } else {
        backgrounds_.erase(state);
    }
    needsLayout();
}

// Unlike the title getters this one does not fall back to Normal; needsLayout makes that second
// lookup itself.
Scale9Sprite* ControlButton::getBackgroundSpriteForState(ControlState state) const {
    auto it = backgrounds_.find(state);
    return it != backgrounds_.end() ? it->second.get() : nullptr;
}

void ControlButton::setBackgroundSpriteFrameForState(SpriteFrame* frame, ControlState state) {
    setBackgroundSpriteForState(frame ? Scale9Sprite::createWithSpriteFrame(frame) : nullptr, state);
}

// Each axis counts on its own. A width or height of zero or less leaves that axis to be worked out
// from the title or the background.
void ControlButton::setPreferredSize(const Size& size) {
    preferredSize_ = size;
    needsLayout();
}

void ControlButton::setMargins(float horizontal, float vertical) {
    marginH_ = horizontal;
    marginV_ = vertical;
    needsLayout();
}

// The zoom is applied on a real change of highlight, so a repeated call with the same value
// neither multiplies the scale again nor overwrites the remembered one.
void ControlButton::setHighlighted(bool highlighted) {
    if (zoomOnTouchDown_ && highlighted != isHighlighted()) {
        if (highlighted) {
            scaleBeforeZoom_ = getScaleX();
            setScale(scaleBeforeZoom_ * kButtonZoomScale);
        } else {
            setScale(scaleBeforeZoom_);
        }
    }
    // Must come after the zoom, because the comparison above needs the old highlight.
    Control::setHighlighted(highlighted);
}

// Despite its name it lays out at once. It brings the label, the background child and the content
// size in line with the current state; calls that arrive while it runs return immediately.
void ControlButton::needsLayout() {
    if (layingOut_) return;
    layingOut_ = true;
    const ControlState state = getState();

    Size titleSize;
    if (titleLabel_) {
        std::string title = getTitleForState(state);
        if (titleLabel_->getString() != title) titleLabel_->setString(title);
        titleLabel_->setColor(getTitleColorForState(state));
        titleSize = titleLabel_->getContentSize();
        // The size is measured after the new text is set, and the label's own scale is included,
        // so the margins surround the title as it appears.
        titleSize =
            Size(titleSize.width * titleLabel_->getScaleX(), titleSize.height * titleLabel_->getScaleY());
    }

    Scale9Sprite* bg = getBackgroundSpriteForState(state);
    if (!bg) bg = getBackgroundSpriteForState(ControlState::Normal);
    // A background that goes out of use leaves the child list without cleanup, since it may be
    // shown again when its state returns.
    if (bg != currentBackground_) {
        if (currentBackground_) removeChild(currentBackground_, false);
        currentBackground_ = bg;
        if (bg) {
            if (bg->getParent()) bg->removeFromParentAndCleanup(false);
            addChild(bg, kBackgroundZ);
        }
    }

    // Each axis takes the preferred size if there is one, else the title plus both margins, else
    // the picture's original size. A title of 80 by 20 with margins 10 and 5 gives 100 by 30. A
    // button with neither title nor background is as large as its margins.
    Size bgSize;
    const bool hasTitle = titleLabel_ && !titleLabel_->getString().empty();
    if (preferredSize_.width > 0) {
        bgSize.width = preferredSize_.width;
    } else if (hasTitle || !bg) {
        bgSize.width = titleSize.width + 2 * marginH_;
    } else {
        bgSize.width = bg->getOriginalSize().width;
    }
    if (preferredSize_.height > 0) {
        bgSize.height = preferredSize_.height;
    } else if (hasTitle || !bg) {
        bgSize.height = titleSize.height + 2 * marginV_;
    } else {
        bgSize.height = bg->getOriginalSize().height;
    }
    if (bg) bg->setPreferredSize(bgSize);

    // The button never gets smaller than its title. With a preferred width of 50 and a title 80
    // wide, the background stays 50, the button becomes 80, and both are centred at 40.
    const Size size(std::max(bgSize.width, titleSize.width), std::max(bgSize.height, titleSize.height));
    setContentSize(size);
    const Vec2 middle(size.width / 2, size.height / 2);
    if (bg) {
        bg->setAnchorPoint({0.5f, 0.5f});
        bg->setPosition(middle);
    }
    if (titleLabel_) {
        titleLabel_->setAnchorPoint({0.5f, 0.5f});
        titleLabel_->setPosition(middle);
    }
    layingOut_ = false;
}

// Returning false leaves the touch unclaimed. A button that is already pushed refuses a second
// finger, so one press has one owner.
bool ControlButton::touchBegan(Touch* touch) {
    if (pushed_ || !canTakeTouches() || !isTouchInside(touch)) return false;
    pushed_ = true;
    // The highlight changes before the event goes out, so a listener finds the button in its
    // pressed state.
    setHighlighted(true);
    sendActionsForControlEvents(kControlEventTouchDown);
    return true;
}

void ControlButton::touchMoved(Touch* touch) {
    if (!pushed_) return;
    if (!isEnabled()) {
        // Disabled while pressed: the press is over, nothing fires.
        pushed_ = false;
        setHighlighted(false);
        return;
    }
    // The highlight doubles as the memory of where the finger was at the last move. Comparing it
    // with the new position tells entering and leaving apart from staying inside or outside.
    const bool inside = isTouchInside(touch);
    if (inside && !isHighlighted()) {
        setHighlighted(true);
        sendActionsForControlEvents(kControlEventTouchDragEnter);
    } else if (inside) {
        sendActionsForControlEvents(kControlEventTouchDragInside);
    } else if (isHighlighted()) {
        setHighlighted(false);
        sendActionsForControlEvents(kControlEventTouchDragExit);
    } else {
        sendActionsForControlEvents(kControlEventTouchDragOutside);
    }
}

void ControlButton::touchEnded(Touch* touch) {
    if (!pushed_) return;
    pushed_ = false;
    setHighlighted(false);
    // A button that was disabled or hidden during the press, itself or through an ancestor, ends
    // the press without an event.
    if (!isEnabled() || !isVisibleWithAncestors(this)) return;
    sendActionsForControlEvents(isTouchInside(touch) ? kControlEventTouchUpInside
                                                     : kControlEventTouchUpOutside);
}

void ControlButton::touchCancelled(Touch*) {
    if (!pushed_) return;
    pushed_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(kControlEventTouchCancel);
}

void ControlButton::onExit() {
    // Leaving the scene in mid-press ends the press silently. If pushed_ stayed true, touchBegan
    // would refuse every later touch once the button is shown again.
    if (pushed_) {
        pushed_ = false;
        setHighlighted(false);
    }
    Control::onExit();
}

}  // namespace engine
