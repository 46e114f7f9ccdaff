// board.cpp — the board picture "tablero.png", drawn over the square shapes of board_layout, and its
// square map for the placement tests.
#include <cmath>
#include <cstdio>
#include <set>

#include "artgen.h"
#include "board_layout.h"
#include "rules/quindal.h"

namespace artgen {
namespace {

// Line widths and mark sizes, in cells.
constexpr double kOutline = 0.05;
constexpr double kSafeMarkRadius = 0.3;
constexpr double kNumberSize = 0.34;
constexpr double kNumberInset = 0.3;
constexpr double kEmblemRadius = 2.2;
// How far drawCorner moves the emblem from the middle of its corner, up or down, to the side away
// from the nests.
constexpr double kEmblemShift = 0.5;
constexpr double kMedallionRadius = 0.55;
// Square numbers are drawn only where a cell has room for legible digits.
constexpr double kMinPixelsPerCellForNumbers = 30;

const Rgb kFieldColor = hex(0xFFF8E7);
const Rgb kLineColor = hex(0x5C4632);
const Rgb kSafeColor = hex(0xE4D9BE);

// The picture's points from cells: y flips, since cairo counts down from the top.
struct View {
    // Size of one cell in canvas units, before the canvas scale; drawBoard multiplies it by that
    // scale when it needs real pixels.
    double cell;
    double x(double cx) const { return cx * cell; }
    double y(double cy) const { return (kGridCells - cy) * cell; }
};

// Leaves the closed path current, so the caller can fill and stroke it. After cairo_new_sub_path
// there is no current point, so the first cairo_line_to acts as a move and no line joins this
// outline to an earlier one.
void outlinePath(cairo_t* cr, const View& v, const std::vector<Pt>& outline) {
    cairo_new_sub_path(cr);
    for (const Pt& p : outline) cairo_line_to(cr, v.x(p.x), v.y(p.y));
    cairo_close_path(cr);
}

// Lookup tables indexed by square number. Zero has to mean "no color", so red, whose index is 0,
// is stored as 1 and readers subtract 1 again.
struct Roles {
    std::set<int> safe;
    int exitColor[quindal::kNumCasillas] = {};   // color + 1 of the square that is a color's exit
    int entryColor[quindal::kNumCasillas] = {};  // color + 1 of a color's entry square
};

Roles rolesFromConfig() {
    const quindal::Config& config = quindal::Quindal::config();
    // The order fixes the color indices 0 to 3. They must agree with colorOf and with the arm
    // numbers of the layout, because squareFill passes these indices to colorOf just as other code
    // passes an arm.
    const char* names[4] = {config.colors.red.c_str(), config.colors.green.c_str(),
                            config.colors.yellow.c_str(), config.colors.blue.c_str()};
    Roles roles;
    for (int c = 0; c < 4; ++c) {
        for (int s : config.tablero.seguros.at(names[c])) roles.safe.insert(s);
        // Should two colors list the same square, the later one in the order above replaces the
        // earlier; the safe set simply merges duplicates.
        for (int s : config.tablero.primerasCasillas.at(names[c])) roles.exitColor[s] = c + 1;
        for (int s : config.tablero.puntosEntrada.at(names[c])) roles.entryColor[s] = c + 1;
    }
    return roles;
}

void drawFrame(cairo_t* cr, const View& v, double border) {
    const double side = v.x(kGridCells);
    roundedRect(cr, 0, 0, side, side, v.cell * 0.5);
    setVerticalGradient(cr, 0, side, hex(0x7A4B2A), hex(0x3B2212));
    cairo_fill(cr);
    roundedRect(cr, v.cell * 0.06, v.cell * 0.06, side - v.cell * 0.12, side - v.cell * 0.12, v.cell * 0.45);
    cairo_set_source_rgba(cr, 1, 0.9, 0.7, 0.25);
    cairo_set_line_width(cr, v.cell * 0.04);
    cairo_stroke(cr);
    // The field is inset by the layout's border on all four sides, and it is painted over the
    // wooden frame, so the frame must be filled first.
    const double b = v.x(border);
    cairo_rectangle(cr, b, b, side - 2 * b, side - 2 * b);
    setColor(cr, kFieldColor);
    cairo_fill_preserve(cr);
    setColor(cr, kLineColor);
    cairo_set_line_width(cr, v.cell * kOutline * 1.5);
    cairo_stroke(cr);
}

void drawCorner(cairo_t* cr, const View& v, const BoardLayout::Corner& k, int color,
                const BoardLayout& layout) {
    const Rgb base = colorOf(color);
    // The flip in View::y swaps the vertical edges: the grid's upper edge k.y1 gives the smaller
    // canvas y. Taking them crosswise keeps y1 - y0 positive for the rectangles below.
    const double x0 = v.x(k.x0), x1 = v.x(k.x1), y0 = v.y(k.y1), y1 = v.y(k.y0);
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    setRadialGradient(cr, cx, cy, (x1 - x0) * 0.75, shade(base, 0.25), shade(base, -0.25));
    cairo_fill_preserve(cr);
    setColor(cr, kLineColor);
    cairo_set_line_width(cr, v.cell * kOutline);
    cairo_stroke(cr);
    const double inset = v.cell * 0.18;
    roundedRect(cr, x0 + inset, y0 + inset, x1 - x0 - 2 * inset, y1 - y0 - 2 * inset, v.cell * 0.4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    cairo_set_line_width(cr, v.cell * 0.06);
    cairo_stroke(cr);

    // The emblem sits clear of the row of nests.
    double nestY = 0;
    int nests = 0;
    for (const SquareShape& s : layout.squares) {
        // Averages the height of this color's nests, in grid units with y upwards.
        if (s.kind == SquareKind::Home && s.arm == color) nestY += s.centre.y, ++nests;
    }
    // With no nests the average falls back to the corner's middle; the comparison below is then
    // false and the emblem moves down.
    nestY = nests ? nestY / nests : (k.y0 + k.y1) / 2;
    const double cornerMid = (k.y0 + k.y1) / 2;
    // For example, with a corner from 0 to 8 and nests at height 2, the middle 4 is above the
    // nests, so the emblem goes to 4.5; with nests at 6 it goes to 3.5.
    const double ey = v.y(cornerMid + (cornerMid > nestY ? kEmblemShift : -kEmblemShift));
    const double er = v.cell * kEmblemRadius;
    circle(cr, cx, ey, er);
    setRadialGradient(cr, cx - er * 0.3, ey - er * 0.3, er * 1.4, shade(base, 0.1), shade(base, -0.45));
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, v.cell * 0.16);
    cairo_stroke(cr);
    circle(cr, cx, ey, er * 0.82);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, v.cell * 0.05);
    cairo_stroke(cr);
    cairo_save(cr);
    markPath(cr, color, cx, ey, er * 0.55);
    setColor(cr, shade(base, -0.65));
    cairo_set_line_width(cr, v.cell * 0.14);
    // Stroked before it is filled: the fill covers the inner half of the 0.14-cell line and leaves
    // a dark rim 0.07 cells wide outside the mark.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_fill(cr);
    cairo_restore(cr);
    gloss(cr, cx - er, ey - er, er * 2, er * 1.6, er, 0.18);
}

void drawNest(cairo_t* cr, const View& v, const SquareShape& s) {
    const Rgb base = colorOf(s.arm);
    const double x = v.x(s.centre.x), y = v.y(s.centre.y), r = v.cell * s.radius;
    circle(cr, x, y, r);
    // The gradient's centre lies below the middle of the circle, whereas the emblem's lies up and
    // to the left, so the nest looks hollow and the emblem raised.
    setRadialGradient(cr, x, y + r * 0.35, r * 1.1, shade(base, -0.05), shade(base, -0.55));
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_set_line_width(cr, v.cell * 0.06);
    cairo_stroke(cr);
}

// The order of the tests sets the priority. Corridor squares take their arm's color before the
// role tables are read, and a square that is both an exit and an entry is painted as an exit.
Rgb squareFill(const SquareShape& s, const Roles& roles) {
    if (s.kind == SquareKind::Corridor) return shade(colorOf(s.arm), 0.2);
    if (int c = roles.exitColor[s.number]) return colorOf(c - 1);
    if (int c = roles.entryColor[s.number]) return shade(colorOf(c - 1), 0.72);
    return kFieldColor;
}

void drawSquare(cairo_t* cr, const View& v, const SquareShape& s, const Roles& roles) {
    outlinePath(cr, v, s.outline);
    const Rgb fill = squareFill(s, roles);
    setColor(cr, fill);
    cairo_fill_preserve(cr);
    setColor(cr, kLineColor);
    cairo_set_line_width(cr, v.cell * kOutline);
    cairo_stroke(cr);

    if (roles.safe.count(s.number)) {
        const double x = v.x(s.centre.x), y = v.y(s.centre.y), r = v.cell * kSafeMarkRadius;
        // Exit squares are already filled with a full color, so their ring is translucent white;
        // the other safe squares get an opaque disc with a darker ring.
        const bool onColor = roles.exitColor[s.number] != 0;
        circle(cr, x, y, r);
        if (onColor) {
            cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
        } else {
            setColor(cr, kSafeColor);
        }
        cairo_fill_preserve(cr);
        if (onColor) {
            cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
        } else {
            setColor(cr, shade(kLineColor, 0.2));
        }
        cairo_set_line_width(cr, v.cell * 0.07);
        cairo_stroke(cr);
    }
}

// The number on the square's outer side. The cut squares where two arms meet have no room for one.
void drawNumber(cairo_t* cr, const View& v, const SquareShape& s, const Roles& roles) {
    if (s.kind != SquareKind::Track || s.outline.size() != 4) return;
    // Seen in the bottom arm, lane 0 has its outer side on the left and the other numbered lanes
    // on the right.
    const double across = s.lane == 0 ? -1 : 1;
    // Offset from the square's centre towards its outer side, in the bottom arm's frame, then turned.
    Pt local{across * (1 - kNumberInset), 0};
    Pt offset = local;
    // Each pass is a quarter turn counterclockwise in grid coordinates, where y points up. Lane 0
    // starts at (-0.7, 0); on arm 1 that becomes (0, -0.7), below the centre, and on arm 2 (0.7,
    // 0).
    for (int i = 0; i < s.arm; ++i) offset = Pt{-offset.y, offset.x};
    const double x = v.x(s.centre.x + offset.x), y = v.y(s.centre.y + offset.y);
    const bool onColor = roles.exitColor[s.number] != 0;
    centredText(cr, std::to_string(s.number), x, y, v.cell * kNumberSize, true,
                onColor ? Rgb{1, 1, 1} : shade(kLineColor, 0.25));
}

void drawGoal(cairo_t* cr, const View& v, const SquareShape& s) {
    const Rgb base = colorOf(s.arm);
    outlinePath(cr, v, s.outline);
    const double mx = v.x(kGridCells / 2), my = v.y(kGridCells / 2);
    // Centred on the board, not on this goal, so the shading of the four goals runs together
    // around the middle.
    setRadialGradient(cr, mx, my, v.cell * 3.5, shade(base, 0.35), shade(base, -0.15));
    cairo_fill_preserve(cr);
    setColor(cr, kLineColor);
    cairo_set_line_width(cr, v.cell * kOutline);
    cairo_stroke(cr);
    // The color's mark between the pieces' row and the centre.
    Pt mark{kGridCells / 2, kGridCells / 2 - 1.05};
    // Made relative to the board's centre, since the turn below is about the origin: (0, -1.05)
    // for arm 0 becomes (1.05, 0) for arm 1. The centre is added back when the mark is drawn.
    mark = Pt{mark.x - kGridCells / 2, mark.y - kGridCells / 2};
    for (int i = 0; i < s.arm; ++i) mark = Pt{-mark.y, mark.x};
    cairo_save(cr);
    markPath(cr, s.arm, v.x(kGridCells / 2 + mark.x), v.y(kGridCells / 2 + mark.y), v.cell * 0.28);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawMedallion(cairo_t* cr, const View& v) {
    const double x = v.x(kGridCells / 2), y = v.y(kGridCells / 2), r = v.cell * kMedallionRadius;
    circle(cr, x, y, r);
    setRadialGradient(cr, x - r * 0.3, y - r * 0.3, r * 1.4, hex(0xFFF1B0), hex(0xC08A1A));
    cairo_fill_preserve(cr);
    setColor(cr, kLineColor);
    cairo_set_line_width(cr, v.cell * kOutline);
    cairo_stroke(cr);
    star(cr, x, y, r * 0.65, r * 0.28, 8);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
}

// Paints from back to front: the nests lie on the corners, and the medallion comes last to cover
// the point where the goals meet.
void drawBoard(Canvas& c, const BoardLayout& layout) {
    cairo_t* cr = c.cr();
    const View v{c.width() / kGridCells};
    const Roles roles = rolesFromConfig();
    drawFrame(cr, v, layout.border);
    for (int arm = 0; arm < 4; ++arm) drawCorner(cr, v, layout.corners[arm], arm, layout);
    // Depends on the output density, not only on the layout: a cell of 20 units gets no numbers at
    // scale 1 (20 pixels) but does at scale 2 (40 pixels).
    const bool numbers = v.cell * c.scale() >= kMinPixelsPerCellForNumbers;
    for (const SquareShape& s : layout.squares) {
        switch (s.kind) {
            case SquareKind::Home:
                drawNest(cr, v, s);
                break;
            case SquareKind::Goal:
                drawGoal(cr, v, s);
                break;
            // Track and corridor squares both come here; drawNumber itself turns away the corridor
            // ones.
            default:
                drawSquare(cr, v, s, roles);
                if (numbers) drawNumber(cr, v, s, roles);
                break;
        }
    }
    drawMedallion(cr, v);
}

}  // namespace

// Reports every layout problem before giving up, and adds no picture if there is one. The geometry
// is configured before the layout is built, as in writeBoardMap.
bool addBoardPictures(std::vector<Picture>& out) {
    configureBoardGeometry();
    BoardLayout layout = buildBoardLayout();
    const std::vector<std::string> problems = checkBoardLayout(layout);
    for (const std::string& p : problems) std::fprintf(stderr, "artgen: %s\n", p.c_str());
    if (!problems.empty()) return false;
    // The layout is captured by value because the drawing function is stored in the list and
    // outlives this call.
    out.push_back({"tablero.png", kBoardSide, kBoardSide, [layout](Canvas& c) { drawBoard(c, layout); }});
    return true;
}

// Paints each square's shape in a flat color that encodes its number, using the same layout, View
// and outlines as the picture, so a position found in one matches the other.
bool writeBoardMap(const std::string& path, double scale) {
    configureBoardGeometry();
    const BoardLayout layout = buildBoardLayout();
    Canvas c(kBoardSide, kBoardSide, scale);
    cairo_t* cr = c.cr();
    // Smoothed edges would blend neighbouring colors into values that read as the number of some
    // other square.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const View v{c.width() / kGridCells};
    for (const SquareShape& s : layout.squares) {
        if (s.kind == SquareKind::Home) {
            circle(cr, v.x(s.centre.x), v.y(s.centre.y), v.cell * s.radius);
        } else {
            outlinePath(cr, v, s.outline);
        }
        // Red carries the number and green a fixed marker, so square 68 gives a red byte of 68.
        // Numbers must stay within 0 to 255 to survive in one channel.
        cairo_set_source_rgb(cr, s.number / 255.0, kBoardMapMarker / 255.0, 0);
        cairo_fill(cr);
    }
    return c.writePng(path);
}

}  // namespace artgen
