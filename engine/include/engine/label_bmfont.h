// label_bmfont.h — a text node drawn from a bitmap font: glyph pictures cut from one atlas picture.
//
// A font is a descriptor file of our own (JSON, named "<font>.fnt"; see docs/bitmap-fonts.md) and its
// atlas. Metrics are in atlas pixels; the descriptor's "scale" says how many make a point, so a font
// keeps its size in points at every density. Fonts are read once and cached by the descriptor's path.
// Line feeds start new lines; with a width > 0 lines are also wrapped by words to that width. A code
// point the font lacks is not drawn and takes no room.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/label.h"
#include "engine/limits.h"
#include "engine/node.h"
#include "engine/sprite.h"

namespace engine {

// The highest Unicode code point.
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// One glyph, in atlas pixels: its rectangle (from the atlas's top-left), where that rectangle sits
// relative to the pen (right of it, down from the line's top), and how far the pen then moves.
struct BMFontGlyph {
    int x = 0, y = 0, w = 0, h = 0;
    int xoffset = 0, yoffset = 0;
    int xadvance = 0;
};

struct BMFontDescriptor {
    std::string atlas;   // picture name, relative to the descriptor's folder
    float scale = 1;     // atlas pixels a point
    int lineHeight = 0;  // pixels from one line's top to the next
    int base = 0;        // pixels from a line's top to its baseline
    std::unordered_map<char32_t, BMFontGlyph> glyphs;
    std::map<std::pair<char32_t, char32_t>, int> kerning;  // extra advance between two code points

    const BMFontGlyph* glyph(char32_t codePoint) const;
    int kerningBetween(char32_t first, char32_t second) const;
};

// Reads a descriptor. Total: any bytes give a descriptor or nothing, with the reason in *error.
std::optional<BMFontDescriptor> parseBMFontDescriptor(std::string_view text, std::string* error);

// The code point at byte i (i < text size) and, in *next, the index just past it. Malformed bytes,
// overlong forms and surrogates give U+FFFD and advance as nextCodePoint does.
char32_t decodeCodePoint(std::string_view utf8, size_t i, size_t* next);

// A descriptor with its atlas texture, shared by every label that uses it.
class BitmapFont : public Ref {
public:
    // The font of that descriptor file (looked up through FileUtils), read on first use. Null, with
    // the reason in *error, when the file is missing or bad, its atlas cannot be found, or a glyph
    // lies outside the atlas.
    static BitmapFont* forFile(const std::string& fntFile, std::string* error);
    // A font from a descriptor already read and its atlas (not cached); null, with the reason in
    // *error, when there is no atlas or a glyph lies outside it. name is for log lines.
    static BitmapFont* create(BMFontDescriptor descriptor, Texture2D* atlas, const std::string& name,
                              std::string* error);
    // Forgets every cached font (labels keep theirs).
    static void purgeCache();

    const BMFontDescriptor& getDescriptor() const { return descriptor_; }
    Texture2D* getTexture() const { return texture_.get(); }
    const std::string& getFile() const { return file_; }

    // True the first time a code point is reported missing from this font.
    bool noteMissing(char32_t codePoint) { return missingReported_.insert(codePoint).second; }

private:
    BitmapFont() = default;
    std::string file_;
    BMFontDescriptor descriptor_;
    RefPtr<Texture2D> texture_;
    std::set<char32_t> missingReported_;
};

class LabelBMFont : public Node {
public:
    // An empty label without a font; setFntFile gives it one.
    static LabelBMFont* create();
    // Null, with an error line naming the file and the reason, when the font cannot be read.
    static LabelBMFont* create(const std::string& text, const std::string& fntFile);
    // width > 0 wraps lines to that width (in points) and makes it the content width.
    static LabelBMFont* create(const std::string& text, const std::string& fntFile, float width,
                               TextHAlignment alignment);
    bool init() override;

    // False (with an error line) when the font cannot be read; the label then keeps its old font.
    bool setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return fntFile_; }
    // A font made with BitmapFont::create; null leaves the label without one.
    void setFont(BitmapFont* font);
    BitmapFont* getFont() const { return font_.get(); }

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setWidth(float width);
    float getWidth() const { return width_; }
    void setAlignment(TextHAlignment alignment);
    TextHAlignment getAlignment() const { return alignment_; }

    // Each glyph's quad in the label's own space (points, y up) and its part of the atlas (0..1, v down).
    struct GlyphQuad {
        char32_t codePoint = 0;
        Rect rect;
        Rect uv;
    };
    const std::vector<GlyphQuad>& getGlyphQuads() const { return quads_; }
    // Width of one line of text in points: the advances of its glyphs and the kerning between them.
    float measureLine(std::string_view line) const;

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

protected:
    LabelBMFont() = default;

private:
    void relayout();
    void layoutLine(std::string_view line, float x, float top);

    RefPtr<BitmapFont> font_;
    std::string fntFile_;
    std::string text_;
    float width_ = 0;
    TextHAlignment alignment_ = TextHAlignment::Left;
    std::vector<GlyphQuad> quads_;
};

}  // namespace engine
