// label.h — a text node in a system font, with an optional text area and alignment.
//
// The content size comes from the current font loader: the real font through SDL2_ttf in the game, an
// estimate in programs without SDL (see loaders.h). Sizes are in points; text is measured at
// fontSize x content scale factor pixels and divided back. Line feeds start new lines; with a text area
// of width > 0 lines are also wrapped by words to that width.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "engine/sprite.h"

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Node {
public:
    static Label* create(const std::string& text, const std::string& fontName, float fontSize);
    // dimensions is the text area in points; a height of 0 grows with the text, a width of 0 does
    // not wrap and takes the widest line.
    static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                         const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment);
    bool init() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return fontName_; }
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return dimensions_; }
    void setHorizontalAlignment(TextHAlignment a);
    TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
    void setVerticalAlignment(TextVAlignment a);
    TextVAlignment getVerticalAlignment() const { return vAlignment_; }

    // The font file the name resolved to ("" when none was found; text is then only estimated).
    const std::string& getFontFile() const { return fontFile_; }

    // Where each line sits, in the label's own space (points, y up), after wrapping and alignment.
    struct Line {
        std::string text;
        Rect rect;
    };
    const std::vector<Line>& getLines() const { return lines_; }

    // The font file for a font name. Known names map to Liberation Sans (regular or bold), unknown
    // ones to the regular face; a name ending in ".ttf" is first looked up as a file. Files are looked
    // for under "fonts/" through FileUtils, then among the system's Liberation fonts. "" when none.
    static std::string fontFileForName(const std::string& fontName);

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

protected:
    Label() = default;

private:
    void relayout();

    std::string text_;
    std::string fontName_;
    std::string fontFile_;
    float fontSize_ = 0;
    Size dimensions_;
    TextHAlignment hAlignment_ = TextHAlignment::Center;
    TextVAlignment vAlignment_ = TextVAlignment::Top;
    std::vector<Line> lines_;
    // Each line drawn by the font loader, made when first drawn and dropped on every relayout.
    std::vector<RefPtr<Texture2D>> lineTextures_;
};

// Breaks text into lines: at every line feed, and when maxWidth > 0 also between words so that each
// line's measured width stays within maxWidth; a word wider than that is broken between characters.
// Total for any bytes, invalid UTF-8 included.
std::vector<std::string> wrapText(std::string_view text, float maxWidth,
                                  const std::function<float(std::string_view)>& measureWidth);

}  // namespace engine
