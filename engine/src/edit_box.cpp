// edit_box.cpp — the text field: focus, typing, and what it shows.
#include "engine/edit_box.h"

#include <cstdint>

#include "engine/loaders.h"
#include "engine/renderer.h"

namespace engine {
namespace {

constexpr int kFrameZ = -1;
constexpr int kLabelZ = 1;
// The clip mask is the box's rectangle drawn opaque.
constexpr Color4B kMaskColor{255, 255, 255, 255};

// Held in a function so that it is constructed on first use. The returned reference lets
// setFocusListener replace it and setFocused call it.
std::function<void(EditBox*)>& focusListener() {
    static std::function<void(EditBox*)> listener;
    return listener;
}

// Tests one byte. The bytes of multi-byte UTF-8 characters are 0x80 or above and so never match.
bool isControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// The first n code points of text.
std::string firstCodePoints(const std::string& text, size_t n) {
    size_t i = 0;
    for (size_t count = 0; i < text.size() && count < n; ++count) i = nextCodePoint(text, i);
    return text.substr(0, i);
}

}  // namespace

// The one box that has the keyboard, or null. The pointer holds no reference, so the destructor
// has to clear it.
EditBox* EditBox::focused_ = nullptr;

EditBox* EditBox::create(const Size& size, Scale9Sprite* frame) {
    auto* e = new EditBox();
    if (!e->initWithSizeAndBackgroundSprite(size, frame)) {
        delete e;
        return nullptr;
    }
    e->autorelease();
    return e;
}

EditBox::~EditBox() {
    // No delegate call here: the delegate may already be gone.
    if (focused_ == this) setFocused(nullptr);
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* frame) {
    if (!Control::init()) return false;
    setContentSize(size);
    label_ = Label::create("", fontName_, fontSize_);
    if (!label_) return false;
    addChild(label_, kLabelZ);
    setBackground(frame);
    return true;
}

void EditBox::setFocusListener(std::function<void(EditBox*)> listener) {
    focusListener() = std::move(listener);
}

// Tells the listener, with null when no box has focus. Delegates are not called here; focus and
// closeKeyboard do that, which lets the destructor use this function.
void EditBox::setFocused(EditBox* box) {
    focused_ = box;
    if (focusListener()) focusListener()(box);
}

// Text

void EditBox::setText(const std::string& text) {
    text_ = maxLength_ > 0 ? firstCodePoints(text, static_cast<size_t>(maxLength_)) : text;
    refreshLabel();
}

// The placeholder is shown as it is, even in a password box. A password shows one dot per code
// point, so "né" gives two dots although it has three bytes.
std::string EditBox::getDisplayedText() const {
    if (text_.empty()) return placeholder_;
    if (inputFlag_ != EditBoxInputFlag::Password) return text_;
    std::string dots;
    const size_t n = countCodePoints(text_);
    for (size_t i = 0; i < n; ++i) dots += kPasswordDot;
    return dots;
}

void EditBox::setFont(const std::string& name, float size) {
    fontName_ = name;
    fontSize_ = size;
    refreshLabel();
}

void EditBox::setFontName(const std::string& name) {
    setFont(name, fontSize_);
}
void EditBox::setFontSize(float size) {
    setFont(fontName_, size);
}

void EditBox::setFontColor(const Color3B& color) {
    fontColor_ = color;
    refreshLabel();
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refreshLabel();
}

void EditBox::setPlaceholderFont(const std::string& name, float size) {
    placeholderFontName_ = name;
    placeholderFontSize_ = size;
    refreshLabel();
}

void EditBox::setPlaceholderFontName(const std::string& name) {
    setPlaceholderFont(name, placeholderFontSize_);
}
void EditBox::setPlaceholderFontSize(float size) {
    setPlaceholderFont(placeholderFontName_, size);
}

void EditBox::setPlaceholderFontColor(const Color3B& color) {
    placeholderColor_ = color;
    refreshLabel();
}

void EditBox::setInputFlag(EditBoxInputFlag flag) {
    inputFlag_ = flag;
    refreshLabel();
}

// Shortens text that is already too long by passing it through setText. A higher limit does not
// bring back what was cut.
void EditBox::setMaxLength(int characters) {
    maxLength_ = characters;
    if (maxLength_ > 0 && countCodePoints(text_) > static_cast<size_t>(maxLength_)) setText(text_);
}

// The old frame is removed with cleanup. The new one leaves any former parent first and is then
// stretched to the box by needsLayout; null leaves the box without a frame.
void EditBox::setBackground(Scale9Sprite* frame) {
    if (frame == frame_) return;
    if (frame_) removeChild(frame_, true);
    frame_ = frame;
    if (frame) {
        if (frame->getParent()) frame->removeFromParentAndCleanup(false);
        addChild(frame, kFrameZ);
    }
    needsLayout();
}

void EditBox::setPreferredSize(const Size& size) {
    setContentSize(size);
    needsLayout();
}

void EditBox::needsLayout() {
    const Size s = getContentSize();
    if (frame_) {
        frame_->setAnchorPoint({0.5f, 0.5f});
        frame_->setPosition(s.width / 2, s.height / 2);
        frame_->setPreferredSize(s);
    }
    refreshLabel();
}

// Brings the label in line with the text, the fonts and the box size; the setters end here. The
// comparisons skip label changes that would alter nothing.
void EditBox::refreshLabel() {
    if (!label_) return;
    const bool placeholder = text_.empty();
    const std::string& font = placeholder ? placeholderFontName_ : fontName_;
    const float size = placeholder ? placeholderFontSize_ : fontSize_;
    if (label_->getFontName() != font) label_->setFontName(font);
    if (label_->getFontSize() != size) label_->setFontSize(size);
    const std::string shown = getDisplayedText();
    if (label_->getString() != shown) label_->setString(shown);
    label_->setColor(placeholder ? placeholderColor_ : fontColor_);
    const Size s = getContentSize();
    // Text wider than the box is pinned at its right edge, so the end being typed stays in view.
    const bool overflows = label_->getContentSize().width > s.width - 2 * kEditBoxTextPadding;
    label_->setAnchorPoint({overflows ? 1.0f : 0.0f, 0.5f});
    label_->setPosition(overflows ? s.width - kEditBoxTextPadding : kEditBoxTextPadding, s.height / 2);
}

// Focus

void EditBox::focus() {
    if (focused_ == this) return;
    // The old box loses focus first, so its delegate hears of the end before this box's delegate
    // hears of the beginning.
    if (focused_) focused_->closeKeyboard();
    // The listener or the delegate may drop the last outside reference to the box; this one keeps
    // it alive until the function returns.
    RefPtr<EditBox> keep(this);
    setFocused(this);
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
}

// Does nothing unless this box has the focus, so onExit and insertText can call it without
// checking.
void EditBox::closeKeyboard() {
    if (focused_ != this) return;
    RefPtr<EditBox> keep(this);
    // The focus is gone before the delegate is called, so a delegate that calls closeKeyboard
    // again does not cause a second end message.
    setFocused(nullptr);
    if (delegate_) delegate_->editBoxEditingDidEnd(this);
}

// Typing

void EditBox::insertText(const std::string& utf8) {
    RefPtr<EditBox> keep(this);
    size_t count = countCodePoints(text_);
    const size_t limit = maxLength_ > 0 ? static_cast<size_t>(maxLength_) : SIZE_MAX;
    bool changed = false;
    bool returned = false;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n' || c == '\r') {
            returned = true;
            break;
        }
        const size_t next = nextCodePoint(utf8, i);
        // Control characters and anything beyond the limit are skipped, but the loop goes on, so a
        // line break is still noticed when the box is full.
        if (!isControlByte(c) && count < limit) {
            text_.append(utf8, i, next - i);
            ++count;
            changed = true;
        }
        i = next;
    }
    // One call to the delegate covers the whole insertion, however many characters it added.
    if (changed) {
        refreshLabel();
        if (delegate_) delegate_->editBoxTextChanged(this, text_);
    }
    if (returned) {
        // The delegate gets the end of editing before the return. Both come after the change
        // message, so the text is final by then.
        closeKeyboard();
        if (delegate_) delegate_->editBoxReturn(this);
    }
}

void EditBox::deleteBackward() {
    if (text_.empty()) return;
    size_t last = 0;
    // Code points differ in length, so the start of the last one is found by walking from the
    // front. In "aé" the starts are 0 and 1, and erasing from 1 removes both bytes of the "é".
    for (size_t i = 0; i < text_.size(); i = nextCodePoint(text_, i)) last = i;
    text_.erase(last);
    refreshLabel();
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

// Touch and drawing

bool EditBox::touchBegan(Touch* touch) {
    if (pressed_ || !canTakeTouches() || !isTouchInside(touch)) return false;
    pressed_ = true;
    return true;
}

void EditBox::touchEnded(Touch* touch) {
    if (!pressed_) return;
    pressed_ = false;
    // Focus comes when the finger lifts inside the box, not on the press, so sliding off gives it
    // up.
    if (isEnabled() && isTouchInside(touch)) focus();
}

void EditBox::onExit() {
    pressed_ = false;
    // A box leaving the scene gives up the keyboard, and its delegate is told that editing ended.
    closeKeyboard();
    Control::onExit();
}

// Draws the box and its children clipped to the box's rectangle, so overflowing text is cut at the
// edges. Without a renderer there is nothing to clip, and the plain visit is used.
void EditBox::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!isVisible()) return;
    if (!renderer) {
        Node::visit(renderer, parentToWorld, parentOpacity);
        return;
    }
    // Needed for the mask alone; Node::visit is given the parent's transform, not this one.
    const AffineTransform toWorld = parentToWorld.concat(nodeToParentTransform());
    const Size s = getContentSize();
    renderer->beginClipMask(0, false);
    renderer->fillRect(toWorld, Rect(0, 0, s.width, s.height), kMaskColor);
    renderer->endClipMask();
    Node::visit(renderer, parentToWorld, parentOpacity);
    // Pairs with the mask above. Without it the clip would also apply to whatever is drawn after
    // this box.
    renderer->popClip();
}

}  // namespace engine
