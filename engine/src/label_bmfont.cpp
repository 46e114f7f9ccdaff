// label_bmfont.cpp — the bitmap-font descriptor reader, the font cache and the label's layout.
#include "engine/label_bmfont.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <rapidjson/document.h>

#include "engine/file_utils.h"
#include "engine/loaders.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "qjson/json.h"

namespace engine {
namespace {

using Json = rapidjson::Value;

// decodeCodePoint returns this for malformed bytes. It is then looked up like any other code
// point, so it shows only in a font that has a glyph for it.
constexpr char32_t kReplacementCharacter = 0xFFFD;
// The only descriptor version.
constexpr int kBMFontFormat = 1;

// Reads the members of one JSON object; the first failure is kept in *error, naming where it was.
class MemberReader {
public:
    // Keeps a reference to the object, so the reader must not outlive the parsed document. The
    // prefix carries its own separator: "glyph 3: " yields the message glyph 3: "x" is missing.
    MemberReader(const Json& object, std::string where, std::string* error)
        : object_(object), where_(std::move(where)), error_(error) {}

    // A whole number in [min, max]; a missing member keeps out unless required.
    bool integer(const char* key, int& out, int min, int max, bool required) {
        auto it = object_.FindMember(key);
        // A missing optional member counts as success and leaves out untouched, so the caller's
        // initial value acts as the default.
        if (it == object_.MemberEnd()) return !required || fail(key, "is missing");
        if (!it->value.IsInt64()) return fail(key, "must be a whole number");
        // The value is read in 64 bits and range-checked before the cast, so a number too large
        // for int is refused instead of being cut.
        const int64_t v = it->value.GetInt64();
        if (v < min || v > max) return fail(key, "is out of range");
        out = static_cast<int>(v);
        return true;
    }
    // Has no required flag: a missing member keeps the default. The range test runs on the double,
    // before narrowing to float.
    bool number(const char* key, float& out, float min, float max) {
        auto it = object_.FindMember(key);
        if (it == object_.MemberEnd()) return true;
        if (!it->value.IsNumber()) return fail(key, "must be a number");
        const double d = it->value.GetDouble();
        if (!std::isfinite(d) || d < min || d > max) return fail(key, "is out of range");
        out = static_cast<float>(d);
        return true;
    }
    bool codePoint(const char* key, char32_t& out) {
        int v = 0;
        if (!integer(key, v, 0, static_cast<int>(kMaxCodePoint), true)) return false;
        out = static_cast<char32_t>(v);
        return true;
    }
    bool text(const char* key, std::string& out, bool required) {
        auto it = object_.FindMember(key);
        if (it == object_.MemberEnd()) return !required || fail(key, "is missing");
        if (!it->value.IsString()) return fail(key, "must be a text");
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }
    // The result is false in every case, so callers can return it directly or use it in a
    // condition. Each call overwrites *error; the first failure survives because callers stop
    // there.
    bool fail(const char* key, const char* what) {
        if (error_) *error_ = where_ + "\"" + key + "\" " + what;
        return false;
    }

private:
    const Json& object_;
    std::string where_;
    std::string* error_;
};

bool failWith(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Fills d in place, so a failure can leave some glyphs behind; parseBMFontDescriptor then drops
// the whole descriptor.
bool readGlyphs(const Json& list, BMFontDescriptor& d, std::string* error) {
    if (!list.IsArray()) return failWith(error, "\"glyphs\" must be an array");
    if (list.Size() > kMaxBMFontGlyphs) return failWith(error, "more than 4096 glyphs");
    constexpr int kMax = kMaxBMFontCoordinate;
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
        const std::string where = "glyph " + std::to_string(i) + ": ";
        if (!list[i].IsObject()) return failWith(error, where + "must be an object");
        MemberReader r(list[i], where, error);
        char32_t id = 0;
        BMFontGlyph g;
        // The chain stops at the first bad member, which is the one reported. Only the two offsets
        // are optional and may be negative. Since xadvance cannot be negative, only kerning can
        // move the pen backwards.
        const bool ok = r.codePoint("id", id) && r.integer("x", g.x, 0, kMax, true) &&
                        r.integer("y", g.y, 0, kMax, true) && r.integer("w", g.w, 0, kMax, true) &&
                        r.integer("h", g.h, 0, kMax, true) &&
                        r.integer("xoffset", g.xoffset, -kMax, kMax, false) &&
                        r.integer("yoffset", g.yoffset, -kMax, kMax, false) &&
                        r.integer("xadvance", g.xadvance, 0, kMax, true);
        if (!ok) return false;
        // emplace does not replace an existing entry, so a repeated code point is noticed here and
        // refuses the whole descriptor.
        if (!d.glyphs.emplace(id, g).second)
            return failWith(error, where + "code point " + std::to_string(id) + " is given twice");
    }
    return true;
}

bool readKerning(const Json& list, BMFontDescriptor& d, std::string* error) {
    if (!list.IsArray()) return failWith(error, "\"kerning\" must be an array");
    if (list.Size() > kMaxBMFontKerningPairs) return failWith(error, "more than 16384 kerning pairs");
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
        const std::string where = "kerning pair " + std::to_string(i) + ": ";
        if (!list[i].IsObject()) return failWith(error, where + "must be an object");
        MemberReader r(list[i], where, error);
        char32_t first = 0, second = 0;
        int amount = 0;
        if (!r.codePoint("first", first) || !r.codePoint("second", second) ||
            !r.integer("amount", amount, -kMaxBMFontCoordinate, kMaxBMFontCoordinate, true)) {
            return false;
        }
        // Unlike glyphs, a repeated pair is accepted and the last amount wins. Code points without
        // a glyph are accepted too, but layout never asks for such a pair.
        d.kerning[{first, second}] = amount;
    }
    return true;
}

// The descriptor's folder, so its atlas is taken from the same resolution directory.
std::string siblingPath(const std::string& fntPath, const std::string& name) {
    // "fonts/hd/a.fnt" with the atlas "a.png" gives "fonts/hd/a.png". An absolute atlas name
    // replaces the folder altogether.
    return (std::filesystem::path(fntPath).parent_path() / name).string();
}

// Converts atlas pixels to layout points: 30 pixels at scale 2 are 15 points. The scale must not
// be zero, which parseBMFontDescriptor ensures for what it reads.
float pointsOf(int pixels, float scale) {
    return static_cast<float>(pixels) / scale;
}

// Keyed by the resolved full path. The RefPtr keeps a font alive while no label uses it, until
// purgeCache.
std::map<std::string, RefPtr<BitmapFont>>& fontCache() {
    static std::map<std::string, RefPtr<BitmapFont>> cache;
    return cache;
}

}  // namespace

// Descriptor

const BMFontGlyph* BMFontDescriptor::glyph(char32_t codePoint) const {
    // The pointer leads into the glyphs container, so it must not be kept beyond the descriptor or
    // a change of its glyphs.
    auto it = glyphs.find(codePoint);
    return it == glyphs.end() ? nullptr : &it->second;
}

int BMFontDescriptor::kerningBetween(char32_t first, char32_t second) const {
    // Spares fonts without kerning a lookup per character. The order of a pair matters: an amount
    // for (A, V) says nothing about (V, A).
    if (kerning.empty()) return 0;
    auto it = kerning.find({first, second});
    return it == kerning.end() ? 0 : it->second;
}

// Checks the size before parsing, then the header members, the glyphs and the optional kerning.
// Any failure returns nullopt, so a caller never sees a half-filled descriptor.
std::optional<BMFontDescriptor> parseBMFontDescriptor(std::string_view text, std::string* error) {
    if (text.size() > kMaxBMFontDescriptorBytes) {
        failWith(error, "descriptor is larger than 1 MiB");
        return std::nullopt;
    }
    rapidjson::Document doc;
    std::string why;
    if (!qjson::parse(text, &doc, &why)) {
        failWith(error, why);
        return std::nullopt;
    }
    if (!doc.IsObject()) {
        failWith(error, "descriptor must be a JSON object");
        return std::nullopt;
    }
    BMFontDescriptor d;
    MemberReader r(doc, "", error);
    // Starting at the supported version lets a descriptor without "format" pass. As the minimum
    // and maximum are equal, 2 is reported as out of range.
    int format = kBMFontFormat;
    bool ok = r.integer("format", format, kBMFontFormat, kBMFontFormat, false) &&
              r.text("atlas", d.atlas, true) && r.number("scale", d.scale, 0, kMaxBMFontScale) &&
              r.integer("lineHeight", d.lineHeight, 1, kMaxBMFontCoordinate, true) &&
              r.integer("base", d.base, 0, kMaxBMFontCoordinate, true);
    if (ok && d.atlas.empty()) ok = r.fail("atlas", "is empty");
    // The range check above lets 0 through because its minimum is inclusive, but pointsOf divides
    // by the scale, so 0 has to be refused separately.
    if (ok && !(d.scale > 0)) ok = r.fail("scale", "must be above 0");
    if (!ok) return std::nullopt;
    auto glyphs = doc.FindMember("glyphs");
    if (glyphs == doc.MemberEnd()) {
        r.fail("glyphs", "is missing");
        return std::nullopt;
    }
    if (!readGlyphs(glyphs->value, d, error)) return std::nullopt;
    auto kerning = doc.FindMember("kerning");
    if (kerning != doc.MemberEnd() && !readKerning(kerning->value, d, error)) return std::nullopt;
    return d;
}

// Needs i < s.size(). nextCodePoint moves at least one byte, so loops built on this function end
// even on broken text. As i is taken by value, a caller may pass the same variable as next.
char32_t decodeCodePoint(std::string_view s, size_t i, size_t* next) {
    const size_t end = nextCodePoint(s, i);
    if (next) *next = end;
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return lead;
    size_t length = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        // A stray continuation byte or an impossible lead byte consumes one byte and becomes one
        // replacement character.
        return kReplacementCharacter;
    }
    // nextCodePoint stops early when continuation bytes are missing. E2 82 at the end of the text
    // spans 2 bytes where its lead byte asks for 3.
    if (end - i != length) return kReplacementCharacter;
    for (size_t k = i + 1; k < end; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return kReplacementCharacter;
        // Each continuation byte adds six bits. For C3 A9 the lead byte leaves 3, and (3 << 6) |
        // 0x29 gives 0xE9.
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    // Indexed by sequence length, this refuses values written with more bytes than needed: C0 80
    // decodes to 0, below the 0x80 a two-byte form must reach. Surrogate values are refused as
    // well.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacementCharacter;
    return cp;
}

// BitmapFont

BitmapFont* BitmapFont::forFile(const std::string& fntFile, std::string* error) {
    // Resolving first means that different names for the same file share one cached font.
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fntFile);
    if (path.empty()) {
        failWith(error, "not found in the search paths");
        return nullptr;
    }
    auto& cache = fontCache();
    if (auto it = cache.find(path); it != cache.end()) return it->second.get();
    std::optional<std::string> text = FileUtils::getInstance()->getStringFromFile(path);
    if (!text) {
        failWith(error, "cannot be read");
        return nullptr;
    }
    std::optional<BMFontDescriptor> d = parseBMFontDescriptor(*text, error);
    if (!d) return nullptr;
    // Next to the descriptor first, so both come from the same resolution directory.
    const std::string sibling = siblingPath(path, d->atlas);
    const bool besideIt = FileUtils::getInstance()->isFileExist(sibling);
    // Without a file beside the descriptor, the bare atlas name is handed to the texture cache
    // instead.
    Texture2D* texture = TextureCache::instance().addImage(besideIt ? sibling : d->atlas);
    if (!texture) {
        failWith(error, "atlas \"" + d->atlas + "\" cannot be found or read");
        return nullptr;
    }
    BitmapFont* font = create(std::move(*d), texture, path, error);
    // Only successes are stored, so a failed load is tried again on the next call. The cache's
    // reference keeps the font alive after the autorelease pool lets go.
    if (font) cache[path] = font;
    return font;
}

BitmapFont* BitmapFont::create(BMFontDescriptor descriptor, Texture2D* atlas, const std::string& name,
                               std::string* error) {
    if (!atlas) {
        failWith(error, "no atlas");
        return nullptr;
    }
    // Runs before anything is allocated, and keeps the texture coordinates made in layoutLine
    // within 0 to 1. Touching the edge is allowed: x 240 plus w 16 fits an atlas 256 pixels wide.
    for (const auto& [id, g] : descriptor.glyphs) {
        if (g.x + g.w > atlas->getPixelsWide() || g.y + g.h > atlas->getPixelsHigh()) {
            failWith(error, "glyph " + std::to_string(id) + " lies outside the atlas (" +
                                std::to_string(atlas->getPixelsWide()) + "x" +
                                std::to_string(atlas->getPixelsHigh()) + " pixels)");
            return nullptr;
        }
    }
    auto* font = new BitmapFont();
    font->file_ = name;
    font->descriptor_ = std::move(descriptor);
    font->texture_ = atlas;
    font->autorelease();
    return font;
}

void BitmapFont::purgeCache() {
    // Drops only the cache's references. A font held elsewhere lives on, and the next forFile
    // reads the descriptor again.
    fontCache().clear();
}

// LabelBMFont

LabelBMFont* LabelBMFont::create() {
    auto* label = new LabelBMFont();
    if (!label->init()) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile) {
    return create(text, fntFile, 0, TextHAlignment::Left);
}

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment) {
    LabelBMFont* label = create();
    if (!label || !label->setFntFile(fntFile)) return nullptr;  // the pool frees it
    // The fields are set directly because each setter would lay the text out again; one relayout
    // below covers them all.
    label->text_ = text;
    label->width_ = width > 0 ? width : 0;
    label->alignment_ = alignment;
    label->relayout();
    return label;
}

bool LabelBMFont::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

// On failure the problem is logged and the label keeps its previous font, file name and layout.
bool LabelBMFont::setFntFile(const std::string& fntFile) {
    std::string error;
    BitmapFont* font = BitmapFont::forFile(fntFile, &error);
    if (!font) {
        ENGINE_LOGE("LabelBMFont: font \"%s\": %s", fntFile.c_str(), error.c_str());
        return false;
    }
    fntFile_ = fntFile;
    font_ = font;
    relayout();
    return true;
}

void LabelBMFont::setFont(BitmapFont* font) {
    font_ = font;
    // A font given directly did not come from the remembered file, so the name is cleared. Passing
    // null keeps the name, and relayout then empties the quads.
    if (font) fntFile_.clear();
    relayout();
}

void LabelBMFont::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

void LabelBMFont::setWidth(float width) {
    // A negative width becomes 0, which makes the box as wide as its widest line.
    width_ = width > 0 ? width : 0;
    relayout();
}

void LabelBMFont::setAlignment(TextHAlignment alignment) {
    alignment_ = alignment;
    relayout();
}

// Must move the pen exactly as layoutLine does, or wrapping and alignment would not match what is
// drawn. Advances 10 and 12 with kerning -2 at scale 2 measure (10 - 2 + 12) / 2 = 10 points.
float LabelBMFont::measureLine(std::string_view line) const {
    if (!font_) return 0;
    const BMFontDescriptor& d = font_->getDescriptor();
    int pen = 0;
    char32_t previous = 0;
    bool first = true;
    for (size_t i = 0; i < line.size();) {
        const char32_t cp = decodeCodePoint(line, i, &i);
        const BMFontGlyph* g = d.glyph(cp);
        // A character without a glyph takes no space and does not become previous, so its
        // neighbours are kerned as if they were adjacent.
        if (!g) continue;
        if (!first) pen += d.kerningBetween(previous, cp);
        pen += g->xadvance;
        previous = cp;
        first = false;
    }
    // Strong negative kerning can leave the pen below zero, and a line's width must not be
    // negative.
    return pointsOf(std::max(pen, 0), d.scale);
}

// Appends the quads of one line, with y growing upwards and top as the line's upper edge. It uses
// font_ unchecked; relayout calls it only with a font set.
void LabelBMFont::layoutLine(std::string_view line, float x, float top) {
    const BMFontDescriptor& d = font_->getDescriptor();
    const float atlasW = static_cast<float>(font_->getTexture()->getPixelsWide());
    const float atlasH = static_cast<float>(font_->getTexture()->getPixelsHigh());
    int pen = 0;
    char32_t previous = 0;
    bool first = true;
    for (size_t i = 0; i < line.size();) {
        const char32_t cp = decodeCodePoint(line, i, &i);
        const BMFontGlyph* g = d.glyph(cp);
        if (!g) {
            // The level is tested first, so noteMissing is not called while debug logging is off.
            if (logEnabled(LogLevel::Debug) && font_->noteMissing(cp))
                ENGINE_LOGD("LabelBMFont: font %s has no glyph for U+%04X", font_->getFile().c_str(),
                            unsigned(cp));
            continue;
        }
        if (!first) pen += d.kerningBetween(previous, cp);
        previous = cp;
        first = false;
        // A glyph without area, such as a space, makes no quad but still advances the pen below.
        // The atlas test guards the divisions.
        if (g->w > 0 && g->h > 0 && atlasW > 0 && atlasH > 0) {
            const float left = x + pointsOf(pen + g->xoffset, d.scale);
            // yoffset counts downwards from the line's top, hence the subtraction. With top 40,
            // yoffset 4, height 20 and scale 2, the glyph spans from 38 down to 28.
            const float glyphTop = top - pointsOf(g->yoffset, d.scale);
            const float h = pointsOf(g->h, d.scale);
            GlyphQuad q;
            q.codePoint = cp;
            q.rect = Rect(left, glyphTop - h, pointsOf(g->w, d.scale), h);
            q.uv = Rect(g->x / atlasW, g->y / atlasH, g->w / atlasW, g->h / atlasH);
            quads_.push_back(q);
        }
        pen += g->xadvance;
    }
}

// Rebuilds every quad and the content size. draw only replays quads_, so any change to font, text,
// width or alignment has to end here.
void LabelBMFont::relayout() {
    quads_.clear();
    if (!font_ || text_.empty()) {
        setContentSize(Size(width_, 0));
        return;
    }
    const BMFontDescriptor& d = font_->getDescriptor();
    auto widthOf = [this](std::string_view s) { return measureLine(s); };
    const std::vector<std::string> lines = wrapText(text_, width_, widthOf);
    std::vector<float> widths;
    float widest = 0;
    for (const std::string& line : lines) {
        widths.push_back(measureLine(line));
        widest = std::max(widest, widths.back());
    }
    const float lineHeight = pointsOf(d.lineHeight, d.scale);
    // Lines are aligned within this width. In a box of 100, a line of 60 starts at 20 when centred
    // and at 40 when right-aligned.
    const float w = width_ > 0 ? width_ : widest;
    const float h = lineHeight * static_cast<float>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        float x = 0;
        if (alignment_ == TextHAlignment::Center)
            x = (w - widths[i]) / 2;
        else if (alignment_ == TextHAlignment::Right)
            x = w - widths[i];
        // The first line is at the top: three lines of height 20 have their tops at 60, 40 and 20.
        layoutLine(lines[i], x, h - lineHeight * static_cast<float>(i));
    }
    setContentSize(Size(w, h));
}

void LabelBMFont::draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
    if (!renderer || !font_ || quads_.empty() || opacity == 0) return;
    Texture2D* texture = font_->getTexture();
    const Color3B& c = getColor();
    const Color4B tint{c.r, c.g, c.b, opacity};
    for (const GlyphQuad& q : quads_) renderer->drawQuad(texture, nodeToWorld, q.rect, q.uv, tint);
}

}  // namespace engine
