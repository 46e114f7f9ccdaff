// label.cpp — text layout for labels: font lookup, line breaking, sizes and alignment.
#include "engine/label.h"

#include "engine/renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/loaders.h"
#include "engine/log.h"

namespace engine {
namespace {

// Both faces are bare file names, so they only become usable paths once findFontFile has put a
// folder in front of them.
constexpr const char* kRegularFace = "LiberationSans-Regular.ttf";
constexpr const char* kBoldFace = "LiberationSans-Bold.ttf";
// Where the game's own fonts live among the resources.
constexpr const char* kFontsFolder = "fonts/";
// Debian's fonts-liberation, the fallback when the resources carry no fonts.
constexpr const char* kSystemFontsFolder = "/usr/share/fonts/truetype/liberation/";
// Largest pixel size asked of a font loader; far above any text a screen shows.
constexpr int kMaxFontPixelSize = 1024;
// Slack when comparing a measured width with the wrap width, against rounding after scaling.
constexpr float kWrapTolerance = 0.01f;

// One row of the alias table. The name is compared whole and case-sensitively, so "arial" matches
// no row and gets the regular face.
struct FontAlias {
    const char* name;
    const char* file;
};

// The names screens ask for, mapped to metric-compatible Liberation faces. Unknown names get the
// regular face.
constexpr FontAlias kFontAliases[] = {
    {"Helvetica", kRegularFace},       {"Arial", kRegularFace},       {"Marker Felt", kRegularFace},
    {"MarkerFelt-Thin", kRegularFace}, {"Helvetica-Bold", kBoldFace}, {"Arial-BoldMT", kBoldFace},
    {"Arial Bold", kBoldFace},
};

// The length test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the suffix. The match is case-sensitive, so "A.TTF" does not end with ".ttf".
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Looks in the resources before the system folder, so a font shipped with the game wins over an
// installed one. The result is empty when neither has the file.
std::string findFontFile(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(kFontsFolder + file);
    if (!path.empty()) return path;
    std::string system = kSystemFontsFolder + file;
    std::error_code ec;
    // The overload taking an error code returns false where the other one would throw, so an
    // unreadable folder counts as a missing font.
    return std::filesystem::is_regular_file(system, ec) ? system : std::string();
}

// Pixels per point. Layout and drawing divide by this value, so zero, negative and NaN factors are
// replaced by 1.
float contentScale() {
    float s = Director::getInstance()->getContentScaleFactor();
    return s > 0 ? s : 1.0f;
}

int pixelSizeFor(float points, float scale) {
    float px = std::round(points * scale);
    if (!(px >= 1)) return 1;  // also catches NaN
    // The limit is tested while the value is still a float, because converting a float too large
    // for an int is undefined.
    return px > kMaxFontPixelSize ? kMaxFontPixelSize : static_cast<int>(px);
}

// Breaks one paragraph (no line feeds) into lines no wider than maxWidth.
class ParagraphWrapper {
public:
    // The measure function and the output list are held by reference, so both must outlive the
    // wrapper. wrapText uses it as a temporary within one statement.
    ParagraphWrapper(float maxWidth, const std::function<float(std::string_view)>& measure,
                     std::vector<std::string>& out)
        : maxWidth_(maxWidth), measure_(measure), out_(out) {}

    // Splits at each single space, so a run of spaces yields empty words, and joining those again
    // keeps the extra spaces: "a  b" stays "a  b" if it fits. The space at which a line breaks is
    // dropped.
    void wrap(std::string_view paragraph) {
        size_t i = 0;
        while (true) {
            size_t space = paragraph.find(' ', i);
            placeWord(
                paragraph.substr(i, space == std::string_view::npos ? std::string_view::npos : space - i));
            if (space == std::string_view::npos) break;
            i = space + 1;
        }
        // The line being filled exists only in current_ until this point. Pushing it even when
        // empty gives an empty paragraph its blank line.
        out_.push_back(current_);
    }

private:
    bool fits(std::string_view s) const { return measure_(s) <= maxWidth_ + kWrapTolerance; }

    // Adds the word to the current line if the joined text fits, otherwise closes that line and
    // starts another. With room for five equal characters, "ab cdefghij k" becomes "ab", "cdefg"
    // and "hij k": the tail of a broken word stays open for the next word.
    void placeWord(std::string_view word) {
        std::string candidate = hasWord_ ? current_ + " " + std::string(word) : std::string(word);
        if (fits(candidate)) {
            current_ = std::move(candidate);
            hasWord_ = true;
            return;
        }
        // Without the test, a paragraph starting with an overlong word would get an empty line
        // before it.
        if (hasWord_) out_.push_back(current_);
        // A word wider than the line is broken between characters; a single character wider than the
        // line stands alone and overflows.
        while (!word.empty() && !fits(word)) {
            size_t cut = longestFittingPrefix(word);
            // Reached when one code point is left and it is too wide by itself. It becomes the
            // current line below; emitting it here instead would leave an empty line after it.
            if (cut == word.size()) break;
            out_.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        current_ = std::string(word);
        hasWord_ = true;
    }

    // Bytes of the longest prefix, whole code points, that fits; at least one code point.
    size_t longestFittingPrefix(std::string_view word) const {
        // Holds the byte offset just past each code point, so a cut never splits a UTF-8 sequence.
        // The word must not be empty, or the size minus one below would wrap.
        std::vector<size_t> ends;
        for (size_t i = 0; i < word.size(); i = nextCodePoint(word, i))
            ends.push_back(nextCodePoint(word, i));
        size_t lo = 0, hi = ends.size() - 1;  // ends[lo] is always taken
        while (lo < hi) {
            // Rounding up is what lets the search finish: with lo 0 and hi 1, rounding down would
            // pick 0 again and loop forever. The search assumes that a longer prefix is never
            // narrower. With eight characters and room for five, mid goes 4, 6, 5 and lo ends at
            // 4, the fifth character.
            size_t mid = (lo + hi + 1) / 2;
            if (fits(word.substr(0, ends[mid])))
                lo = mid;
            else
                hi = mid - 1;
        }
        return ends[lo];
    }

    float maxWidth_;
    const std::function<float(std::string_view)>& measure_;
    std::vector<std::string>& out_;
    std::string current_;
    // Tells a line that holds an empty word from one that holds nothing yet, which current_ being
    // empty cannot do.
    bool hasWord_ = false;
};

}  // namespace

// Each line feed ends a paragraph, and each paragraph gives at least one line: "a\n" yields "a"
// and an empty line, and empty text yields one empty line. A maxWidth of 0 or less turns wrapping
// off but still splits at line feeds.
std::vector<std::string> wrapText(std::string_view text, float maxWidth,
                                  const std::function<float(std::string_view)>& measureWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t feed = text.find('\n', start);
        std::string_view paragraph =
            text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        // Handles CRLF line ends by dropping one carriage return, which would otherwise be
        // measured and drawn as part of the line.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        if (maxWidth > 0)
            ParagraphWrapper(maxWidth, measureWidth, lines).wrap(paragraph);
        else
            lines.emplace_back(paragraph);
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    return lines;
}

// A name ending in ".ttf" is tried as given, then in the font folders. If that fails, or for other
// names, the alias table decides, with the regular face as default. The result can be empty when
// no face is found.
std::string Label::fontFileForName(const std::string& fontName) {
    if (endsWith(fontName, ".ttf")) {
        std::string path = FileUtils::getInstance()->fullPathForFilename(fontName);
        if (!path.empty()) return path;
        path = findFontFile(fontName);
        if (!path.empty()) return path;
    }
    const char* face = kRegularFace;
    for (const FontAlias& alias : kFontAliases) {
        if (fontName == alias.name) face = alias.file;
    }
    return findFontFile(face);
}

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize) {
    return create(text, fontName, fontSize, Size(), TextHAlignment::Center, TextVAlignment::Top);
}

// Fields are set directly instead of through the setters, so the layout runs once, after all of
// them are in place. The label returned is autoreleased: a caller that keeps it must retain it.
Label* Label::create(const std::string& text, const std::string& fontName, float fontSize,
                     const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new Label();
    if (!label->init()) {
        delete label;
        return nullptr;
    }
    label->text_ = text;
    label->fontName_ = fontName;
    label->fontFile_ = fontFileForName(fontName);
    label->fontSize_ = fontSize;
    label->dimensions_ = dimensions;
    label->hAlignment_ = hAlignment;
    label->vAlignment_ = vAlignment;
    label->relayout();
    label->autorelease();
    return label;
}

bool Label::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

// Unchanged text returns early, which keeps the line textures that relayout would throw away.
void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

void Label::setFontName(const std::string& name) {
    fontName_ = name;
    fontFile_ = fontFileForName(name);
    relayout();
}

void Label::setFontSize(float size) {
    fontSize_ = size;
    relayout();
}

void Label::setDimensions(const Size& dimensions) {
    dimensions_ = dimensions;
    relayout();
}

void Label::setHorizontalAlignment(TextHAlignment a) {
    hAlignment_ = a;
    relayout();
}

void Label::setVerticalAlignment(TextVAlignment a) {
    vAlignment_ = a;
    relayout();
}

// Measures in pixels, divides by the content scale and stores line boxes in points, with y growing
// upwards from the label's bottom. Every field that affects the text must be followed by a call to
// this.
void Label::relayout() {
    // draw rebuilds textures only when their count differs from the line count, so stale ones must
    // go here; new text with as many lines would otherwise show the old images.
    lineTextures_.clear();
    const float scale = contentScale();
    const int px = pixelSizeFor(fontSize_, scale);
    FontLoader* loader = &getFontLoader();
    static FixedAdvanceFontLoader estimate;
    // Measuring an empty string checks that the font loads and gives its heights before there are
    // any lines.
    TextMetrics font = loader->measure(fontFile_, px, "");
    if (!font.ok()) {
        ENGINE_LOGW("Label: font \"%s\" (%s) is %s; estimating the text's size", fontName_.c_str(),
                    fontFile_.c_str(), loadErrorText(font.error));
        loader = &estimate;
        font = loader->measure(fontFile_, px, "");
    }
    // The loader is captured by reference, so the widths come from the estimate if the font failed
    // above.
    auto widthOf = [&](std::string_view s) { return loader->measure(fontFile_, px, s).width / scale; };

    std::vector<std::string> texts;
    // Empty text must skip wrapText, which would return one blank line and give the label a
    // height.
    if (!text_.empty()) texts = wrapText(text_, dimensions_.width > 0 ? dimensions_.width : 0, widthOf);
    const float fontHeight = font.height / scale;
    const float lineSkip = font.lineHeight / scale;

    std::vector<float> widths;
    float widest = 0;
    for (const std::string& t : texts) {
        widths.push_back(widthOf(t));
        widest = std::max(widest, widths.back());
    }
    // The last line adds its font height, not a full skip: three lines with skip 24 and height 20
    // take 2 * 24 + 20 = 68. The empty case is split off because size() - 1 would wrap.
    const float blockHeight = texts.empty() ? 0 : float(texts.size() - 1) * lineSkip + fontHeight;
    const float w = dimensions_.width > 0 ? dimensions_.width : widest;
    const float h = dimensions_.height > 0 ? dimensions_.height : blockHeight;

    // The y of the first line's upper edge. For a height of 100 and a block of 68, it is 100 for
    // top, 84 for centre (16 free above and below) and 68 for bottom.
    float top = h;
    if (vAlignment_ == TextVAlignment::Center)
        top = (h + blockHeight) / 2;
    else if (vAlignment_ == TextVAlignment::Bottom)
        top = blockHeight;

    lines_.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
        float x = 0;
        if (hAlignment_ == TextHAlignment::Center)
            x = (w - widths[i]) / 2;
        else if (hAlignment_ == TextHAlignment::Right)
            x = w - widths[i];
        // The lower edge of the line's box. Continuing with top 84, height 20 and skip 24, the
        // three lines sit at 64, 40 and 16.
        float y = top - fontHeight - float(i) * lineSkip;
        lines_.push_back({std::move(texts[i]), Rect(x, y, widths[i], fontHeight)});
    }
    setContentSize(Size(w, h));
}

// Textures are rendered on the first draw after a relayout, so several changes between two frames
// cost one rendering.
void Label::draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
    if (!renderer || lines_.empty() || opacity == 0) return;
    const float scale = contentScale();
    if (lineTextures_.size() != lines_.size()) {
        lineTextures_.clear();
        const int px = pixelSizeFor(fontSize_, scale);
        for (const Line& line : lines_) {
            ImageData image = getFontLoader().render(fontFile_, px, line.text);
            Texture2D* t = nullptr;
            if (image.ok() && image.width > 0 && image.height > 0) {
                // Keys are unique: the same text in another font or size is another texture.
                static unsigned long serial = 0;
                t = Texture2D::createWithPixels("label#" + std::to_string(++serial), image.width,
                                                image.height, std::move(image.rgba));
            }
            // A line without an image still gets a null entry. That keeps the indices in step with
            // lines_ and stops the rendering from being tried again on every draw.
            lineTextures_.emplace_back(t);
        }
    }
    const Color3B& c = getColor();
    for (size_t i = 0; i < lines_.size(); ++i) {
        Texture2D* t = lineTextures_[i].get();
        if (!t) continue;
        // The rendered line keeps its own pixel size; it sits at the line's left, centred on its box.
        const Rect& box = lines_[i].rect;
        float w = t->getPixelsWide() / scale, h = t->getPixelsHigh() / scale;
        Rect at(box.getMinX(), box.getMidY() - h / 2, w, h);
        renderer->drawQuad(t, nodeToWorld, at, Rect(0, 0, 1, 1), Color4B{c.r, c.g, c.b, opacity});
    }
}

}  // namespace engine
