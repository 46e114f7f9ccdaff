// edit_box.h — a one-line text field over a nine-slice frame.
//
// At most one edit box is focused at a time: a tap on a box focuses it, focus() does the same from
// code, closeKeyboard() ends it. The window back end feeds the focused box what the user types:
// insertText(utf8) and deleteBackward(); a line feed in the input is the return key, which ends
// editing. It learns of focus changes through setFocusListener, to start and stop the platform's text
// input. The box shows its text in its font, or its placeholder (own font, size and color) while the
// text is empty; a password box shows one dot per character. Text too wide for the box shows its end.
// The maximum length counts characters (UTF-8 code points); input that would pass it is cut.
#pragma once

#include <functional>
#include <string>

#include "engine/control.h"
#include "engine/label.h"
#include "engine/scale9_sprite.h"

namespace engine {

enum class EditBoxInputMode { Any, EmailAddress, Numeric, PhoneNumber, Url, Decimal, SingleLine };
enum class EditBoxInputFlag {
    None,
    Password,
    Sensitive,
    InitialCapsWord,
    InitialCapsSentence,
    InitialCapsAll
};
enum class KeyboardReturnType { Default, Done, Send, Search, Go };

// What replaces each character of a password on screen: U+25CF BLACK CIRCLE.
constexpr const char* kPasswordDot = "\xE2\x97\x8F";
// Space between the frame's left edge and the text, in points.
constexpr float kEditBoxTextPadding = 5;

class EditBox;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox*) {}
    virtual void editBoxEditingDidEnd(EditBox*) {}
    virtual void editBoxTextChanged(EditBox*, const std::string& /*text*/) {}
    virtual void editBoxReturn(EditBox*) {}
};

class EditBox : public Control {
public:
    // The frame may be null (the box is then drawn without one).
    static EditBox* create(const Size& size, Scale9Sprite* frame);
    ~EditBox() override;
    bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* frame);

    // Text
    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    // What the box shows now: the text, its dots, or the placeholder.
    std::string getDisplayedText() const;
    void setFont(const std::string& name, float size);
    void setFontName(const std::string& name);
    void setFontSize(float size);
    void setFontColor(const Color3B& color);
    const std::string& getFontName() const { return fontName_; }
    float getFontSize() const { return fontSize_; }
    const Color3B& getFontColor() const { return fontColor_; }

    // Placeholder
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setPlaceholderFont(const std::string& name, float size);
    void setPlaceholderFontName(const std::string& name);
    void setPlaceholderFontSize(float size);
    void setPlaceholderFontColor(const Color3B& color);
    const std::string& getPlaceholderFontName() const { return placeholderFontName_; }
    float getPlaceholderFontSize() const { return placeholderFontSize_; }
    const Color3B& getPlaceholderFontColor() const { return placeholderColor_; }

    // Input
    void setInputMode(EditBoxInputMode mode) { inputMode_ = mode; }
    EditBoxInputMode getInputMode() const { return inputMode_; }
    void setInputFlag(EditBoxInputFlag flag);
    EditBoxInputFlag getInputFlag() const { return inputFlag_; }
    void setReturnType(KeyboardReturnType type) { returnType_ = type; }
    KeyboardReturnType getReturnType() const { return returnType_; }
    // <= 0: no limit.
    void setMaxLength(int characters);
    int getMaxLength() const { return maxLength_; }
    // Not owned; clear it before the delegate goes away.
    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* getDelegate() const { return delegate_; }

    // Frame and size
    void setBackground(Scale9Sprite* frame);
    Scale9Sprite* getBackground() const { return frame_; }
    void setPreferredSize(const Size& size);

    // Focus
    void focus();
    void closeKeyboard();
    bool isEditing() const { return focused_ == this; }
    static EditBox* getFocused() { return focused_; }
    // Told the focused box (or null) after every focus change.
    static void setFocusListener(std::function<void(EditBox* focused)> listener);

    // Typing, for the focused box.
    void insertText(const std::string& utf8);
    void deleteBackward();

    bool touchBegan(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;

protected:
    EditBox() = default;
    void needsLayout() override;

private:
    void refreshLabel();
    static void setFocused(EditBox* box);

    static EditBox* focused_;

    Scale9Sprite* frame_ = nullptr;
    Label* label_ = nullptr;
    std::string text_;
    std::string fontName_ = "Helvetica";
    float fontSize_ = 12;
    Color3B fontColor_ = Color3B::white();
    std::string placeholder_;
    std::string placeholderFontName_ = "Helvetica";
    float placeholderFontSize_ = 12;
    Color3B placeholderColor_{128, 128, 128};
    EditBoxInputMode inputMode_ = EditBoxInputMode::SingleLine;
    EditBoxInputFlag inputFlag_ = EditBoxInputFlag::InitialCapsSentence;
    KeyboardReturnType returnType_ = KeyboardReturnType::Default;
    int maxLength_ = 0;
    EditBoxDelegate* delegate_ = nullptr;
    bool pressed_ = false;
};

}  // namespace engine
