// dice.cpp — the six die faces: ivory cubes with rounded corners and sunken pips.
#include "artgen.h"

namespace artgen {
namespace {

// A die face, in points.
constexpr double kDieSide = 36;
// The face inside the picture, leaving room for the shadow.
constexpr double kFaceInset = 2.5;
constexpr double kCornerRadius = 7;
constexpr double kPipRadius = 3.2;

// Pip positions on a 3 × 3 grid (0..2), per value.
struct PipGrid {
    int count;
    int cells[6][2];
};
constexpr PipGrid kPips[6] = {
    {1, {{1, 1}}},
    {2, {{0, 0}, {2, 2}}},
    {3, {{0, 0}, {1, 1}, {2, 2}}},
    {4, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}},
    {5, {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}}},
    {6, {{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}, {2, 2}}},
};

void drawPip(cairo_t* cr, double cx, double cy, double r, const Rgb& ink) {
    circle(cr, cx, cy + 0.35, r);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill(cr);
    circle(cr, cx, cy, r);
    setRadialGradient(cr, cx + r * 0.3, cy + r * 0.35, r * 1.2, shade(ink, 0.25), shade(ink, -0.3));
    cairo_fill(cr);
}

void drawDie(Canvas& c, int value) {
    cairo_t* cr = c.cr();
    const double x = kFaceInset, y = kFaceInset * 0.7;
    const double side = kDieSide - 2 * kFaceInset;
    roundedRect(cr, x, y, side, side, kCornerRadius);
    softShadow(cr, 0.6, 1.4, 1.2, 0.5);

    // Body: the cube's lower edge shows as a darker band under the face.
    roundedRect(cr, x, y, side, side, kCornerRadius);
    setVerticalGradient(cr, y, y + side, hex(0xFFFDF6), hex(0xD9CFB8));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x8C7F66));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    roundedRect(cr, x + 2.2, y + 1.6, side - 4.4, side - 4.6, kCornerRadius - 2);
    setRadialGradient(cr, x + side * 0.35, y + side * 0.3, side * 0.9, hex(0xFFFFFF), hex(0xEFE7D6));
    cairo_fill(cr);

    // The one is red, as on Spanish dice; the others near black.
    const Rgb ink = value == 1 ? hex(0xC0182A) : hex(0x1E1A16);
    const double r = value == 1 ? kPipRadius * 1.35 : kPipRadius;
    const double step = (side - 4.4) / 3.4;
    const double gx = x + side / 2 - step, gy = y + side / 2 - 0.4 - step;
    const PipGrid& g = kPips[value - 1];
    for (int i = 0; i < g.count; ++i)
        drawPip(cr, gx + g.cells[i][0] * step, gy + g.cells[i][1] * step, r, ink);
    gloss(cr, x + 1, y + 1, side - 2, side * 0.8, kCornerRadius, 0.35);
}

}  // namespace

void addDicePictures(std::vector<Picture>& out) {
    for (int v = 1; v <= 6; ++v) {
        out.push_back(
            {"dado" + std::to_string(v) + ".png", kDieSide, kDieSide, [v](Canvas& c) { drawDie(c, v); }});
    }
}

}  // namespace artgen
