// canvas.cpp — the cairo surface of one picture and the shared drawing helpers.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace artgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Copies stacked to fake a blur in softShadow; more is smoother and slower.
constexpr int kShadowSteps = 6;
// This is a toy-level font request: cairo picks a substitute when the family is not installed, so
// the lettering, and the widths measured from it, depend on the fonts of the machine that draws
// the pictures.
constexpr const char* kFontFamily = "Liberation Sans";

}  // namespace

// Bits above the low 24 are masked off. 0xE88A1A gives r = 232/255, about 0.91.
Rgb hex(unsigned value) {
    return Rgb{((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

// t is not clamped: 0 gives a, 1 gives b, and a value outside that range overshoots the two
// colors.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A channel of 0.8 becomes 0.6 at t = -0.25 and 0.85 at t = 0.25.
Rgb shade(const Rgb& c, double t) {
    return t >= 0 ? mix(c, Rgb{1, 1, 1}, t) : mix(c, Rgb{0, 0, 0}, -t);
}

// The sizes are set in the initializer list because pixelsWide and pixelsHigh read them in the
// body. The scale set here lets drawing code work in points, and the round joins and caps are the
// defaults that the picture code relies on.
Canvas::Canvas(double width, double height, double scale) : width_(width), height_(height), scale_(scale) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide(), pixelsHigh());
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale, scale);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

// cairo_create took its own reference to the surface, so the context and the surface each need
// their release.
Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

int Canvas::pixelsWide() const {
    return static_cast<int>(std::lround(width_ * scale_));
}
int Canvas::pixelsHigh() const {
    return static_cast<int>(std::lround(height_ * scale_));
}

bool Canvas::writePng(const std::string& path) const {
    // Pending drawing has to reach the pixels before the surface is read.
    cairo_surface_flush(surface_);
    cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status == CAIRO_STATUS_SUCCESS) return true;
    std::fprintf(stderr, "artgen: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return false;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Clamping lets callers pass half the full height for round ends. The 52 × 22 switch asks for
    // 11 on a box 21 high and gets 10.5.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path, cairo would join the previous current point to the first arc with a
    // line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

// Vertices alternate between the two radii, starting with an outer tip straight up because y
// points down. Five points give ten vertices, 36 degrees apart.
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        double a = -kPi / 2 + turn + i * kPi / points;
        double r = i % 2 == 0 ? outer : inner;
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

// The first corner points straight up when turn is 0, so three sides make an upright triangle and
// four make a diamond.
void polygon(cairo_t* cr, double cx, double cy, double r, int sides, double turn) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < sides; ++i) {
        double a = -kPi / 2 + turn + i * 2 * kPi / sides;
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Rgb& c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void setVerticalGradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so it stays usable as the source after
    // this release.
    cairo_pattern_destroy(p);
}

void setRadialGradient(cairo_t* cr, double cx, double cy, double r, const Rgb& light, const Rgb& dark) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(p, 1, dark.r, dark.g, dark.b);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// Each layer carries a sixth of alpha, and they build up where they overlap: 0.5 ends at about
// 0.41 inside the shape. The path is gone afterwards, so callers build their shape again before
// filling it.
void softShadow(cairo_t* cr, double dx, double dy, double spread, double alpha) {
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_save(cr);
    for (int i = kShadowSteps; i >= 1; --i) {
        double grow = spread * i / kShadowSteps;
        cairo_save(cr);
        cairo_translate(cr, dx, dy);
        cairo_append_path(cr, path);
        cairo_set_source_rgba(cr, 0, 0, 0, alpha / kShadowSteps);
        // Half of a stroke falls inside the outline, so the width is doubled to spread outwards by
        // the full amount.
        cairo_set_line_width(cr, grow * 2);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    cairo_path_destroy(path);
}

// Expects an empty current path, since the fill would take in anything left there. The highlight
// starts 6% down and is 46% high, so it ends where its gradient does, at 52%.
void gloss(cairo_t* cr, double x, double y, double w, double h, double r, double alpha) {
    cairo_save(cr);
    roundedRect(cr, x + w * 0.06, y + h * 0.06, w * 0.88, h * 0.46, r * 0.8);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h * 0.52);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, alpha * 0.1);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void centredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, bool bold,
                 const Rgb& fill, double outline, const Rgb& outlineColor) {
    cairo_save(cr);
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_font_extents_t fext;
    cairo_font_extents(cr, &fext);
    // Horizontally the inked width is centred, bearing included. Vertically the font's ascent and
    // descent are used, so strings of one size share a baseline whatever letters they contain.
    double x = cx - ext.width / 2 - ext.x_bearing;
    double y = cy + (fext.ascent - fext.descent) / 2;
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text.c_str());
    if (outline > 0) {
        setColor(cr, outlineColor);
        // The fill below covers the inner half of this stroke, so doubling leaves the requested
        // width visible.
        cairo_set_line_width(cr, outline * 2);
        cairo_stroke_preserve(cr);
    }
    setColor(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

void markPath(cairo_t* cr, int color, double cx, double cy, double r) {
    switch (color) {
        case 0:
            star(cr, cx, cy, r, r * 0.45, 5);
            break;
        case 1:
            // A triangle with radius 1.05r reaches 1.05r up but only 0.525r down, so it is lowered
            // to look centred: it spans -0.87r to 0.705r.
            polygon(cr, cx, cy + r * 0.18, r * 1.05, 3);
            break;
        case 2:
            circle(cr, cx, cy, r * 0.9);
            circle(cr, cx, cy, r * 0.42);
            // Both circles run the same way round, so the default winding rule would fill the
            // hole. The rule stays set on the context, so callers should save and restore around
            // this call.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            break;
        default:
            polygon(cr, cx, cy, r, 4);
            break;
    }
}

}  // namespace artgen
