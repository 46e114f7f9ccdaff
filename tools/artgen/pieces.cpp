// pieces.cpp — the four pieces and the highlight frames of the piece to move.
//
// A piece is a glossy round token seen from above with its color's mark embossed in white, so the
// four colors stay apart without color vision. The board scene shows the piece pictures at half
// scale; the highlight frame is shown at full scale, so it is drawn at the drawn piece size plus a glow.
#include <cmath>

#include "artgen.h"

namespace artgen {
namespace {

// The piece picture, in points (shown at scale 0.5 by the board, so pieces are 13 points across).
constexpr double kPieceSide = 26;
// The highlight frame holds a piece of the drawn size (13 points) and its glow.
constexpr double kHighlightSide = 22;
constexpr double kHighlightPieceRadius = 6.5;

// The ring under a piece that can move, the mark of a destination (drawn white, tinted by the game
// with the player's color) and the frame round the corner of the player whose turn it is.
constexpr double kRingSide = 20;
constexpr double kTargetSide = 22;
constexpr double kCornerSide = 128;

const Rgb kPieceColors[4] = {hex(0xD7263D), hex(0x23A455), hex(0xF2C12E), hex(0x2B6CD4)};

}  // namespace

const char* const kColorNames[4] = {"red", "green", "yellow", "blue"};
const char* const kSpanishColorNames[4] = {"roja", "verde", "amarilla", "azul"};

Rgb colorOf(int color) {
    return kPieceColors[color & 3];
}

// A piece of radius r centred on (cx, cy).
void drawPiece(cairo_t* cr, int color, double cx, double cy, double r) {
    const Rgb body = colorOf(color);
    const double line = r * 0.07;

    cairo_save(cr);
    cairo_new_path(cr);
    circle(cr, cx + r * 0.04, cy + r * 0.08, r * 0.98);
    softShadow(cr, 0, 0, r * 0.06, 0.45);

    circle(cr, cx, cy, r);
    setRadialGradient(cr, cx - r * 0.35, cy - r * 0.4, r * 1.45, shade(body, 0.45), shade(body, -0.45));
    cairo_fill_preserve(cr);
    setColor(cr, shade(body, -0.6));
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);

    // The raised rim around a sunken face.
    circle(cr, cx, cy + r * 0.03, r * 0.72);
    setColor(cr, shade(body, 0.55), 0.75);
    cairo_set_line_width(cr, line * 1.2);
    cairo_stroke(cr);
    circle(cr, cx, cy - r * 0.02, r * 0.72);
    setColor(cr, shade(body, -0.55), 0.8);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
    circle(cr, cx, cy, r * 0.69);
    setRadialGradient(cr, cx + r * 0.2, cy + r * 0.25, r * 0.9, shade(body, 0.1), shade(body, -0.2));
    cairo_fill(cr);

    // The mark: white, outlined dark, so it reads on every body color.
    cairo_save(cr);
    markPath(cr, color, cx, cy + (color == 1 ? r * 0.02 : 0), r * 0.42);
    setColor(cr, shade(body, -0.7));
    cairo_set_line_width(cr, line * 1.6);
    cairo_stroke_preserve(cr);
    setColor(cr, Rgb{1, 1, 1}, 0.95);
    cairo_fill(cr);
    cairo_restore(cr);

    // Specular highlight.
    cairo_save(cr);
    cairo_translate(cr, cx - r * 0.32, cy - r * 0.45);
    cairo_scale(cr, 1.0, 0.55);
    circle(cr, 0, 0, r * 0.42);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, r * 0.42);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.85);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    cairo_restore(cr);
}

namespace {

void drawHighlight(Canvas& c, int color) {
    cairo_t* cr = c.cr();
    const double mid = kHighlightSide / 2;
    const double glowOuter = kHighlightSide / 2;
    cairo_pattern_t* p =
        cairo_pattern_create_radial(mid, mid, kHighlightPieceRadius * 0.9, mid, mid, glowOuter);
    cairo_pattern_add_color_stop_rgba(p, 0, 1.0, 0.95, 0.55, 0.95);
    cairo_pattern_add_color_stop_rgba(p, 0.45, 1.0, 0.85, 0.2, 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, 1.0, 0.8, 0.1, 0);
    circle(cr, mid, mid, glowOuter);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    circle(cr, mid, mid, kHighlightPieceRadius + 0.9);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    drawPiece(cr, color, mid, mid, kHighlightPieceRadius);
}

void drawRing(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = kRingSide / 2;
    circle(cr, mid, mid, mid - 1.6);
    cairo_set_source_rgba(cr, 0.1, 0.08, 0.05, 0.55);
    cairo_set_line_width(cr, 2.6);
    cairo_stroke(cr);
    circle(cr, mid, mid, mid - 1.6);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
}

void drawTarget(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = kTargetSide / 2;
    circle(cr, mid, mid, mid - 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
    circle(cr, mid, mid, mid - 2);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.05, 0.8);
    cairo_set_line_width(cr, 3.2);
    cairo_stroke(cr);
    circle(cr, mid, mid, mid - 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    circle(cr, mid, mid, 2.6);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.05, 0.8);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

void drawCorner(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    // A soft glow inside a bright frame.
    for (int i = 0; i < 6; ++i) {
        const double inset = 3 + i * 2.0;
        roundedRect(cr, inset, inset, w - 2 * inset, h - 2 * inset, 10);
        cairo_set_source_rgba(cr, 1, 0.92, 0.55, 0.16 - i * 0.025);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
    }
    roundedRect(cr, 2.5, 2.5, w - 5, h - 5, 10);
    cairo_set_source_rgba(cr, 1, 0.85, 0.3, 1);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
}

}  // namespace

void addPiecePictures(std::vector<Picture>& out) {
    out.push_back({"marcaFicha.png", kRingSide, kRingSide, drawRing});
    out.push_back({"marcaDestino.png", kTargetSide, kTargetSide, drawTarget});
    out.push_back({"esquinaTurno.png", kCornerSide, kCornerSide, drawCorner});
    for (int i = 0; i < 4; ++i) {
        out.push_back(
            {std::string("chip_") + kColorNames[i] + ".png", kPieceSide, kPieceSide, [i](Canvas& c) {
                 drawPiece(c.cr(), i, kPieceSide / 2, kPieceSide / 2 - 0.4, kPieceSide / 2 - 1.0);
             }});
        out.push_back({std::string("ficha") + kSpanishColorNames[i] + ".png", kHighlightSide, kHighlightSide,
                       [i](Canvas& c) { drawHighlight(c, i); }});
    }
}

}  // namespace artgen
