// bitmap_font.cpp — the game's bitmap font: Liberation Sans Bold, white with a dark outline, drawn
// into one atlas per picture directory with its descriptor ("quindal-bold.fnt", docs/bitmap-fonts.md).
//
// Glyphs are measured and placed in whole pixels of each density, so the descriptor's rectangles are
// exact; the fill is white (a label's color tints it) and the outline stays dark under any tint.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artgen.h"

namespace artgen {
namespace {

constexpr const char* kFontFamily = "Liberation Sans";
constexpr const char* kDescriptorName = "quindal-bold.fnt";
constexpr const char* kAtlasName = "quindal-bold.png";
// Size of the font and width of its outline, in points.
constexpr double kFontPoints = 24;
constexpr double kOutlinePoints = 2;
// Atlas width in points; its height follows from the glyphs.
constexpr double kAtlasPoints = 512;
// Transparent pixels around each glyph's ink inside its rectangle, and between rectangles, so bilinear
// sampling at a glyph's edge never reaches its neighbour.
constexpr int kGlyphPadding = 1;
constexpr int kGlyphGap = 2;
// Printable ASCII, then what Spanish text needs beyond it.
constexpr char32_t kFirstAscii = 0x20, kLastAscii = 0x7E;
constexpr char32_t kSpanish[] = {U'¡', U'¿', U'á', U'é', U'í', U'ó', U'ú', U'ü', U'ñ', U'Á',
                                 U'É', U'Í', U'Ó', U'Ú', U'Ü', U'Ñ', U'ª', U'º', U'«', U'»'};

struct Glyph {
    char32_t id = 0;
    std::string utf8;
    int x = 0, y = 0, w = 0, h = 0, xoffset = 0, yoffset = 0, xadvance = 0;
};

std::string toUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::vector<Glyph> characterSet() {
    std::vector<Glyph> glyphs;
    for (char32_t c = kFirstAscii; c <= kLastAscii; ++c) glyphs.push_back({c, toUtf8(c)});
    for (char32_t c : kSpanish) glyphs.push_back({c, toUtf8(c)});
    return glyphs;
}

// Unhinted metrics, so advances scale exactly from one density to the next.
void selectFont(cairo_t* cr, double pixels) {
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, pixels);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

struct Layout {
    int width = 0, height = 0, lineHeight = 0, base = 0;
    double outline = 0;
};

// Measures every glyph at this density and packs the rectangles in rows. Line metrics and advances
// are whole points, the same at every density, so a text is as wide at 1x as at 4x; only the glyphs'
// rectangles are measured in this density's pixels.
Layout measureAndPack(std::vector<Glyph>& glyphs, double scale) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    selectFont(cr, kFontPoints);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const int k = static_cast<int>(std::lround(scale));
    Layout l;
    l.outline = kOutlinePoints * scale;
    l.width = static_cast<int>(std::lround(kAtlasPoints * scale));
    l.base = static_cast<int>(std::ceil(font.ascent + kOutlinePoints)) * k;
    l.lineHeight = static_cast<int>(std::ceil(font.ascent + font.descent + 2 * kOutlinePoints)) * k;
    for (Glyph& g : glyphs) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, g.utf8.c_str(), &e);
        g.xadvance = static_cast<int>(std::lround(e.x_advance + kOutlinePoints / 2)) * k;
    }
    selectFont(cr, kFontPoints * scale);
    int penX = kGlyphGap, penY = kGlyphGap, rowHeight = 0;
    for (Glyph& g : glyphs) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, g.utf8.c_str(), &e);
        if (e.width <= 0 || e.height <= 0) continue;  // a space: advance only
        g.xoffset = static_cast<int>(std::floor(e.x_bearing - l.outline)) - kGlyphPadding;
        g.yoffset = static_cast<int>(std::floor(l.base + e.y_bearing - l.outline)) - kGlyphPadding;
        g.w = static_cast<int>(std::ceil(e.x_bearing + e.width + l.outline)) + kGlyphPadding - g.xoffset;
        g.h = static_cast<int>(std::ceil(l.base + e.y_bearing + e.height + l.outline)) + kGlyphPadding -
              g.yoffset;
        if (penX + g.w + kGlyphGap > l.width) {
            penX = kGlyphGap;
            penY += rowHeight + kGlyphGap;
            rowHeight = 0;
        }
        g.x = penX;
        g.y = penY;
        penX += g.w + kGlyphGap;
        rowHeight = std::max(rowHeight, g.h);
    }
    l.height = penY + rowHeight + kGlyphGap;
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return l;
}

bool drawAtlas(const std::vector<Glyph>& glyphs, const Layout& l, double scale, const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, l.width, l.height);
    cairo_t* cr = cairo_create(surface);
    selectFont(cr, kFontPoints * scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const Rgb outline = hex(0x24170C);
    for (const Glyph& g : glyphs) {
        if (g.w == 0 || g.h == 0) continue;
        cairo_save(cr);
        cairo_rectangle(cr, g.x, g.y, g.w, g.h);
        cairo_clip(cr);
        // The pen sits xoffset left of the rectangle and the baseline base - yoffset below its top.
        cairo_move_to(cr, g.x - g.xoffset, g.y - g.yoffset + l.base);
        cairo_text_path(cr, g.utf8.c_str());
        setColor(cr, outline);
        cairo_set_line_width(cr, l.outline * 2);
        cairo_stroke_preserve(cr);
        const double top = g.y - g.yoffset;
        setVerticalGradient(cr, top, top + l.base, Rgb{1, 1, 1}, Rgb{0.84, 0.84, 0.84});
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_surface_flush(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    std::fprintf(stderr, "artgen: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return false;
}

bool writeDescriptor(const std::vector<Glyph>& glyphs, const Layout& l, double scale,
                     const std::string& path) {
    std::ofstream f(path);
    f << "{\n  \"format\": 1,\n  \"atlas\": \"" << kAtlasName << "\",\n  \"scale\": " << scale
      << ",\n  \"lineHeight\": " << l.lineHeight << ",\n  \"base\": " << l.base << ",\n  \"glyphs\": [\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        f << "    {\"id\": " << static_cast<unsigned>(g.id) << ", \"x\": " << g.x << ", \"y\": " << g.y
          << ", \"w\": " << g.w << ", \"h\": " << g.h << ", \"xoffset\": " << g.xoffset
          << ", \"yoffset\": " << g.yoffset << ", \"xadvance\": " << g.xadvance << "}"
          << (i + 1 < glyphs.size() ? ",\n" : "\n");
    }
    f << "  ]\n}\n";
    if (f) return true;
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

bool writeBitmapFonts(const std::string& folder, double scale) {
    std::vector<Glyph> glyphs = characterSet();
    const Layout layout = measureAndPack(glyphs, scale);
    const std::filesystem::path dir(folder);
    return drawAtlas(glyphs, layout, scale, (dir / kAtlasName).string()) &&
           writeDescriptor(glyphs, layout, scale, (dir / kDescriptorName).string());
}

}  // namespace artgen
