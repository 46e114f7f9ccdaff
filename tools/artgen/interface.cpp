// interface.cpp — dialogs, buttons, icons, panels, the switch and slider parts, the profile pictures,
// the gift, the logo and the splash.
//
// One look throughout: warm wood and cream like the board, glossy rounded buttons, white outlined text.
#include <cmath>

#include "artgen.h"

namespace artgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Design sizes of the screen classes, in points.
constexpr double kDesignWidth = 480, kDesignHeight = 320;
// The wide class keeps the same design height and only gains width, so drawings that read their
// size from the canvas serve both.
constexpr double kWideDesignWidth = 568;

// Sizes in points.
constexpr double kDialogBoxWidth = 320, kDialogBoxHeight = 200;
constexpr double kDialogButtonWidth = 120, kDialogButtonHeight = 40;
constexpr double kProfileSide = 32;
// Centred on the 32-point frame, the mask's disc of radius 14.5 ends under the frame's ring, which
// covers radii 13.4 to 15.8, so the cut edge is hidden.
constexpr double kProfileMaskSide = 30;
constexpr double kSlotSide = 56;
constexpr double kSwitchWidth = 52, kSwitchHeight = 22;
constexpr double kSliderWidth = 160, kSliderHeight = 12, kSliderThumbSide = 24;
constexpr double kTextFieldWidth = 120, kTextFieldHeight = 24;
constexpr double kGiftSide = 40;
constexpr double kButtonWidth = 140, kButtonHeight = 44;
constexpr double kSmallButtonWidth = 90, kSmallButtonHeight = 32;
constexpr double kIconSide = 40;
constexpr double kPanelWidth = 400, kPanelHeight = 260;
constexpr double kSmallPanelWidth = 260, kSmallPanelHeight = 160;
constexpr double kRowWidth = 300, kRowHeight = 44;
constexpr double kStatusBadgeWidth = 64, kStatusBadgeHeight = 26;
constexpr double kHeaderHeight = 40;
constexpr double kBubbleWidth = 40, kBubbleHeight = 28;
constexpr double kBadgeSide = 20;
constexpr double kLogoWidth = 300, kLogoHeight = 96;
constexpr double kSpinnerSide = 40;

// These are const rather than constexpr because hex is an ordinary function. They are set when the
// program starts, so other static initializers should not depend on them.
const Rgb kWood = hex(0x6B4226);
const Rgb kWoodDark = hex(0x3E2413);
const Rgb kCream = hex(0xFBF3DF);
const Rgb kInk = hex(0x2A1C10);
const Rgb kGold = hex(0xF6C343);

// ---- Buttons ----

void drawGlossyButton(cairo_t* cr, double w, double h, const Rgb& base, bool down) {
    // The corner radius and the insets follow from the given size, so one routine serves the
    // dialog, normal and small buttons in both states.
    const double inset = 1.5, r = h * 0.42;
    // The face leaves 1.5 points free below it for the lip. At a height of 44 it is 39.5 high and
    // spans 1.5 to 41; pressed, it moves down to 2.7 to 42.2 and still fits.
    const double x = inset, y = inset + (down ? 1.2 : 0), bw = w - 2 * inset, bh = h - 2 * inset - 1.5;
    // The lip is painted first so that the face covers all but its lowest 1.5 points. A pressed
    // button has none, which makes it look pushed in.
    if (!down) {
        roundedRect(cr, x, y + 1.5, bw, bh, r);
        setColor(cr, shade(base, -0.55));
        cairo_fill(cr);
    }
    roundedRect(cr, x, y, bw, bh, r);
    // Pressed colors are darker at both ends: the top goes from 25% lighter to 10% darker than the
    // base, the bottom from 20% to 35% darker.
    const Rgb top = down ? shade(base, -0.1) : shade(base, 0.25);
    const Rgb bottom = down ? shade(base, -0.35) : shade(base, -0.2);
    setVerticalGradient(cr, y, y + bh, top, bottom);
    cairo_fill_preserve(cr);
    setColor(cr, shade(base, -0.6));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    gloss(cr, x, y, bw, bh, r, down ? 0.25 : 0.5);
}

// Icons are drawn in white on a 1 × 1 box centred at the origin.
using IconFn = void (*)(cairo_t*);

// The doorway is a notch in the outline itself, between x -0.07 and 0.07, so the button color
// shows through it without a second fill.
void iconHome(cairo_t* cr) {
    cairo_move_to(cr, 0, -0.36);
    cairo_line_to(cr, 0.36, -0.02);
    cairo_line_to(cr, 0.25, -0.02);
    cairo_line_to(cr, 0.25, 0.32);
    cairo_line_to(cr, 0.07, 0.32);
    cairo_line_to(cr, 0.07, 0.1);
    cairo_line_to(cr, -0.07, 0.1);
    cairo_line_to(cr, -0.07, 0.32);
    cairo_line_to(cr, -0.25, 0.32);
    cairo_line_to(cr, -0.25, -0.02);
    cairo_line_to(cr, -0.36, -0.02);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void iconBack(cairo_t* cr) {
    cairo_move_to(cr, -0.34, 0);
    cairo_line_to(cr, 0.02, -0.3);
    cairo_line_to(cr, 0.02, -0.12);
    cairo_line_to(cr, 0.32, -0.12);
    cairo_line_to(cr, 0.32, 0.12);
    cairo_line_to(cr, 0.02, 0.12);
    cairo_line_to(cr, 0.02, 0.3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Line widths are in the icon's unit box too, so they grow with the scale set by drawRoundIcon.
// The round ends of the bars come from the cap set there.
void iconClose(cairo_t* cr) {
    cairo_set_line_width(cr, 0.13);
    cairo_move_to(cr, -0.22, -0.22);
    cairo_line_to(cr, 0.22, 0.22);
    cairo_move_to(cr, 0.22, -0.22);
    cairo_line_to(cr, -0.22, 0.22);
    cairo_stroke(cr);
}

void iconPlus(cairo_t* cr) {
    cairo_set_line_width(cr, 0.14);
    cairo_move_to(cr, 0, -0.26);
    cairo_line_to(cr, 0, 0.26);
    cairo_move_to(cr, -0.26, 0);
    cairo_line_to(cr, 0.26, 0);
    cairo_stroke(cr);
}

void iconChat(cairo_t* cr) {
    roundedRect(cr, -0.34, -0.28, 0.68, 0.44, 0.14);
    cairo_move_to(cr, -0.16, 0.14);
    cairo_line_to(cr, -0.24, 0.34);
    cairo_line_to(cr, 0.02, 0.14);
    cairo_fill(cr);
    // The source stays translucent black when the icon returns. drawRoundIcon sets its color again
    // before the next pass, so icons are free to change it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    for (int i = -1; i <= 1; ++i) circle(cr, i * 0.16, -0.06, 0.05);
    cairo_fill(cr);
}

void iconDice(cairo_t* cr) {
    // The tilt must not outlive the icon: drawRoundIcon runs it twice on one context, and without
    // the restore the second die would be turned by another 0.2 radians.
    cairo_save(cr);
    cairo_rotate(cr, -0.2);
    roundedRect(cr, -0.3, -0.3, 0.6, 0.6, 0.12);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    const double p[5][2] = {{-0.15, -0.15}, {0.15, -0.15}, {0, 0}, {-0.15, 0.15}, {0.15, 0.15}};
    for (const auto& q : p) circle(cr, q[0], q[1], 0.065);
    cairo_fill(cr);
    cairo_restore(cr);
}

void iconRemove(cairo_t* cr) {
    cairo_set_line_width(cr, 0.14);
    cairo_move_to(cr, -0.24, 0);
    cairo_line_to(cr, 0.24, 0);
    cairo_stroke(cr);
}

void iconGift(cairo_t* cr) {
    cairo_rectangle(cr, -0.28, -0.08, 0.56, 0.38);
    cairo_rectangle(cr, -0.32, -0.2, 0.64, 0.12);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_rectangle(cr, -0.05, -0.2, 0.1, 0.5);
    cairo_fill(cr);
    // The ribbon left a translucent black source, so white is set again for the bow.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 0.07);
    cairo_arc(cr, -0.1, -0.27, 0.08, 0, 2 * kPi);
    // Stroking each loop by itself empties the path in between. A second arc added to the same
    // path would be joined to the first by a line.
    cairo_stroke(cr);
    cairo_arc(cr, 0.1, -0.27, 0.08, 0, 2 * kPi);
    cairo_stroke(cr);
}

// The head's lowest point and the top of the shoulders meet at y - 0.02s: -0.14 + 0.12 for the
// head and 0.2 - 0.22 for the shoulders. Fills with the current source, so callers choose the
// color first.
void person(cairo_t* cr, double x, double y, double s) {
    circle(cr, x, y - 0.14 * s, 0.12 * s);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    // With y down, the angles from pi to 2 pi trace the upper half of the circle, and closing the
    // path gives the flat base.
    cairo_arc(cr, x, y + 0.2 * s, 0.22 * s, kPi, 2 * kPi);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void iconProfile(cairo_t* cr) {
    person(cr, 0, 0, 1.2);
}

void iconInvite(cairo_t* cr) {
    // The figure is moved left and made slightly smaller than in iconProfile, to leave the upper
    // right free for the plus sign.
    person(cr, -0.08, 0, 1.1);
    cairo_set_line_width(cr, 0.09);
    cairo_move_to(cr, 0.24, -0.2);
    cairo_line_to(cr, 0.24, 0.04);
    cairo_move_to(cr, 0.12, -0.08);
    cairo_line_to(cr, 0.36, -0.08);
    cairo_stroke(cr);
}

void iconFacebook(cairo_t* cr) {
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 0.8);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "f", &e);
    // The glyph's inked width is centred and then nudged right by 0.03. The baseline is fixed at
    // 0.3 rather than worked out from the glyph's height.
    cairo_move_to(cr, -e.width / 2 - e.x_bearing + 0.03, 0.3);
    cairo_show_text(cr, "f");
}

void iconMail(cairo_t* cr) {
    cairo_rectangle(cr, -0.32, -0.22, 0.64, 0.44);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 0.06);
    cairo_move_to(cr, -0.32, -0.22);
    cairo_line_to(cr, 0, 0.04);
    cairo_line_to(cr, 0.32, -0.22);
    cairo_stroke(cr);
}

void iconRefresh(cairo_t* cr) {
    cairo_set_line_width(cr, 0.11);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // The arc runs clockwise from -63 to 225 degrees, leaving a gap of 72 degrees at the top. The
    // arrowhead is placed on its starting end, near (0.11, -0.21).
    cairo_arc(cr, 0, 0, 0.24, -kPi * 0.35, kPi * 1.25);
    cairo_stroke(cr);
    double a = -kPi * 0.35;
    double x = 0.24 * std::cos(a), y = 0.24 * std::sin(a);
    cairo_move_to(cr, x + 0.14, y - 0.02);
    cairo_line_to(cr, x - 0.05, y - 0.14);
    cairo_line_to(cr, x - 0.02, y + 0.13);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void iconSend(cairo_t* cr) {
    cairo_move_to(cr, -0.32, -0.28);
    cairo_line_to(cr, 0.34, 0);
    cairo_line_to(cr, -0.32, 0.28);
    // The last three vertices cut a narrow slit from the tail forward to x = 0.06, which parts the
    // two wings while leaving them joined at the nose.
    cairo_line_to(cr, -0.2, 0.02);
    cairo_line_to(cr, 0.06, 0);
    cairo_line_to(cr, -0.2, -0.02);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void iconPlay(cairo_t* cr) {
    // The corners average to x = -0.02, so the triangle's weight sits almost on the centre
    // although its tip reaches further right than its base does left.
    cairo_move_to(cr, -0.18, -0.28);
    cairo_line_to(cr, 0.3, 0);
    cairo_line_to(cr, -0.18, 0.28);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void iconRanking(cairo_t* cr) {
    cairo_move_to(cr, -0.24, -0.3);
    cairo_line_to(cr, 0.24, -0.3);
    // This curve and the one after the foot mirror each other about x = 0; change their control
    // points together to keep the cup symmetrical.
    cairo_curve_to(cr, 0.24, 0.02, 0.1, 0.08, 0.04, 0.1);
    cairo_line_to(cr, 0.04, 0.2);
    cairo_line_to(cr, 0.16, 0.2);
    cairo_line_to(cr, 0.16, 0.3);
    cairo_line_to(cr, -0.16, 0.3);
    cairo_line_to(cr, -0.16, 0.2);
    cairo_line_to(cr, -0.04, 0.2);
    cairo_line_to(cr, -0.04, 0.1);
    cairo_curve_to(cr, -0.1, 0.08, -0.24, 0.02, -0.24, -0.3);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.06);
    cairo_arc(cr, -0.26, -0.14, 0.1, kPi * 0.5, kPi * 1.5);
    cairo_stroke(cr);
    // The right handle needs the decreasing direction. cairo_arc would raise the end angle by a
    // full turn, to 270 degrees, and trace the left half of the circle instead.
    cairo_arc_negative(cr, 0.26, -0.14, 0.1, kPi * 0.5, -kPi * 0.5);
    cairo_stroke(cr);
}

void iconSettings(cairo_t* cr) {
    // Sixteen vertices lie pi / 8 apart, so this turn swaps tips and notches and puts a notch at
    // the top. The close radii, 0.34 and 0.26, make the points read as teeth.
    star(cr, 0, 0, 0.34, 0.26, 8, kPi / 8);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    circle(cr, 0, 0, 0.11);
    cairo_fill(cr);
}

void iconInfo(cairo_t* cr) {
    circle(cr, 0, -0.2, 0.06);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.12);
    // Flat ends keep the stem clear of the dot: it starts at -0.06 and the dot ends at -0.14,
    // while a round cap would reach up to -0.12.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, 0, -0.06);
    cairo_line_to(cr, 0, 0.3);
    cairo_stroke(cr);
}

void iconStar(cairo_t* cr) {
    // A five-pointed star reaches less far down than up, so it is lowered a little: it spans about
    // -0.32 to 0.295.
    star(cr, 0, 0.02, 0.34, 0.15, 5);
    cairo_fill(cr);
}

// Layers go from back to front: lip, disc, icon shadow, icon, highlight. Only the canvas width is
// read, so the picture must be square. At 40 points the radius is 18 and the lip ends at 39.4,
// just inside the picture.
void drawRoundIcon(Canvas& c, const Rgb& base, IconFn icon, bool down) {
    cairo_t* cr = c.cr();
    const double s = c.width(), mid = s / 2, r = s / 2 - 2;
    const double dy = down ? 1 : 0;
    if (!down) {
        circle(cr, mid, mid + 1.4, r);
        setColor(cr, shade(base, -0.55));
        cairo_fill(cr);
    }
    circle(cr, mid, mid + dy, r);
    setVerticalGradient(cr, mid - r, mid + r, shade(base, down ? 0.0 : 0.3),
                        shade(base, down ? -0.4 : -0.25));
    cairo_fill_preserve(cr);
    setColor(cr, shade(base, -0.6));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    // The save keeps the icon's scale, caps and source away from the highlight drawn afterwards.
    cairo_save(cr);
    cairo_translate(cr, mid, mid + dy);
    // The unit box becomes 26.1 points wide on a 40-point picture, so an icon reaching 0.36 from
    // the centre ends about 9.4 points out, well within the disc of radius 18.
    cairo_scale(cr, r * 1.45, r * 1.45);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_translate(cr, 0, 0.03);
    // The same icon is drawn twice, first as a shadow about 0.8 points lower and then in white. An
    // icon function must therefore leave the transform as it found it and must not leave a path
    // behind.
    icon(cr);
    cairo_translate(cr, 0, -0.03);
    cairo_set_source_rgb(cr, 1, 1, 1);
    icon(cr);
    cairo_restore(cr);

    cairo_save(cr);
    cairo_translate(cr, mid, mid - r * 0.45 + dy);
    // Squashing the circle turns it into an ellipse from about 0.85r to 0.05r above the centre, so
    // the shine stays on the upper half. The gradient is made in the same squashed space, and its
    // ends match the ellipse's.
    cairo_scale(cr, 1, 0.55);
    circle(cr, 0, 0, r * 0.72);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, -r * 0.72, 0, r * 0.72);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, down ? 0.2 : 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.02);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// ---- Panels ----

void drawPanel(cairo_t* cr, double w, double h, double r) {
    // The margin is larger below, 4 points against 2 above, because the shadow is dropped by 2.
    roundedRect(cr, 3, 2, w - 6, h - 6, r);
    softShadow(cr, 0, 2, 2.5, 0.45);
    // softShadow used up the path, so the same rectangle is built again for the wood.
    roundedRect(cr, 3, 2, w - 6, h - 6, r);
    setVerticalGradient(cr, 2, h - 4, shade(kWood, 0.12), shade(kWood, -0.25));
    cairo_fill_preserve(cr);
    setColor(cr, kWoodDark);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    // The cream area sits 6 points inside the wood on all four sides, and its smaller radius keeps
    // the two corner curves roughly parallel: 16 outside becomes 9.6 inside.
    roundedRect(cr, 9, 8, w - 18, h - 18, r * 0.6);
    setVerticalGradient(cr, 8, h - 10, kCream, hex(0xEFE1C0));
    cairo_fill_preserve(cr);
    setColor(cr, shade(kWood, -0.2), 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void drawDialogBox(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    // Built in the same order as drawPanel, with a 6-point rim, but dark inside and edged in gold,
    // so text on it has to be light.
    roundedRect(cr, 4, 3, w - 8, h - 8, 16);
    softShadow(cr, 0, 2.5, 3, 0.5);
    roundedRect(cr, 4, 3, w - 8, h - 8, 16);
    setVerticalGradient(cr, 3, h - 5, hex(0x7A4A2A), hex(0x3F2414));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x25140A));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    roundedRect(cr, 10, 9, w - 20, h - 20, 11);
    setVerticalGradient(cr, 9, h - 11, hex(0x5A3620), hex(0x2E1A0E));
    cairo_fill_preserve(cr);
    setColor(cr, kGold, 0.7);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void drawRow(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    // The inset keeps the outline whole: half of its 1-point line lies outside the path, which
    // still leaves a clear point at the picture's edge.
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 8);
    setVerticalGradient(cr, 0, h, hex(0xFFF9EA), hex(0xEADBB8));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0xB89A6A));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// A match row's status badge: nearly white, so the color it is tinted with shows true.
void drawBadge(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    // A radius of half the box height gives fully round ends: 11.5 for the box 23 points high.
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, (h - 3) / 2);
    setVerticalGradient(cr, 0, h, hex(0xFFFFFF), hex(0xD8D8D8));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x5A5A5A));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void drawHeader(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    cairo_rectangle(cr, 0, 0, w, h);
    setVerticalGradient(cr, 0, h, shade(kWood, 0.1), kWoodDark);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h - 2, w, 2);
    setColor(cr, kGold, 0.8);
    cairo_fill(cr);
    // The sheen goes on last and covers the top 45%, 18 of 40 points, so it lightens the wood
    // without touching the gold line at the bottom.
    cairo_rectangle(cr, 0, 0, w, h * 0.45);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    cairo_fill(cr);
}

// A felt table under a soft vignette, with a faint diamond pattern.
void drawBackground(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    cairo_rectangle(cr, 0, 0, w, h);
    // The radius follows the diagonal, so wide pictures darken in the same way. At 480 × 320 it is
    // about 346 points and the farthest corners are about 298 away, so they stop short of the
    // darkest green.
    setRadialGradient(cr, w / 2, h * 0.45, std::hypot(w, h) * 0.6, hex(0x2E8B57), hex(0x0F3B22));
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
    const double step = 24;
    // Both loops run one step past the edge so that the pattern is cut off by the picture's border
    // rather than ending before it.
    for (double y = 0; y < h + step; y += step) {
        // The remainder alternates between 0 and 1 from row to row, which moves odd rows by half a
        // step, 12 points. Diamonds reach 8.4 points from their centres, so they do not touch.
        for (double x = std::fmod(y / step, 2) * step / 2; x < w + step; x += step) {
            polygon(cr, x, y, step * 0.35, 4);
        }
    }
    cairo_fill(cr);
}

void drawBubble(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    roundedRect(cr, 1, 1, w - 2, h - 2, 10);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x7A6A55));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// ---- Profile pictures ----

void drawProfile(Canvas& c) {
    cairo_t* cr = c.cr();
    const double s = c.width(), mid = s / 2;
    circle(cr, mid, mid, mid - 0.8);
    // The light spot sits up and to the left of the centre, as on the coin and the thumbs, so the
    // round parts look lit from one side.
    setRadialGradient(cr, mid * 0.8, mid * 0.7, mid * 1.3, hex(0xFFF6DD), hex(0xC9B48A));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x6B4A26));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    circle(cr, mid, mid, mid - 3.2);
    setColor(cr, hex(0x8C6B40), 0.6);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

void drawProfileBlack(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2;
    // Translucent rather than solid, so a picture under this disc is darkened to 40% of its
    // brightness instead of being hidden.
    circle(cr, mid, mid, mid - 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
}

void drawProfileMask(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2;
    circle(cr, mid, mid, mid - 0.5);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
}

void drawProfileFrame(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2;
    // The path radius allows for the line width: half of 2.4 is added outside, so the ring ends
    // 0.2 points short of the picture's edge.
    circle(cr, mid, mid, mid - 1.4);
    cairo_set_line_width(cr, 2.4);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, c.height());
    cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.9, 0.55);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.85, 0.62, 0.18);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.36, 0.08);
    cairo_set_source(cr, p);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
    circle(cr, mid, mid, mid - 2.8);
    cairo_set_source_rgba(cr, 0.3, 0.18, 0.05, 0.6);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

void drawEmptyPlayer(Canvas& c) {
    cairo_t* cr = c.cr();
    const double s = c.width(), mid = s / 2;
    // Reads on light and dark panels alike: a grey disc, a dark rim under a dashed white ring.
    circle(cr, mid, mid, mid - 2);
    cairo_set_source_rgba(cr, 0.9, 0.88, 0.84, 0.6);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.2, 0.15, 0.1, 0.45);
    cairo_set_line_width(cr, 3);
    // The path is kept because the dashed white ring follows the same circle. Its line is
    // narrower, 1.6 against 3, so the dark rim shows on both sides of it.
    cairo_stroke_preserve(cr);
    const double dash[] = {4.0, 3.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    // Solid lines are needed again: the badge's rim and its plus sign are stroked further down on
    // this context.
    cairo_set_dash(cr, nullptr, 0, 0);
    // The clip and the scale must end with the figure. The badge's rim reaches about 25.2 points
    // from the centre, past the clip radius of 24.5, and would be shaved off.
    cairo_save(cr);
    circle(cr, mid, mid, mid - 3.5);
    cairo_clip(cr);
    // The figure sits left of the centre and a little low, which leaves the lower right to the
    // badge.
    cairo_translate(cr, mid - 2, mid + 3);
    cairo_scale(cr, s * 0.7, s * 0.7);
    cairo_set_source_rgba(cr, 0.42, 0.4, 0.45, 0.8);
    person(cr, 0, 0, 1);
    cairo_restore(cr);
    // The badge is given in fractions of the side. On the 56-point slot its centre is about (40.3,
    // 39.2) and its radius about 7.8.
    const double px = mid + s * 0.22, py = mid + s * 0.2, pr = s * 0.14;
    circle(cr, px, py, pr);
    setColor(cr, hex(0x2E9E4F));
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, px, py - pr * 0.55);
    cairo_line_to(cr, px, py + pr * 0.55);
    cairo_move_to(cr, px - pr * 0.55, py);
    cairo_line_to(cr, px + pr * 0.55, py);
    cairo_stroke(cr);
}

// ---- Switch and slider ----

void drawTrack(cairo_t* cr, double w, double h, const Rgb& top, const Rgb& bottom, const Rgb& edge) {
    // Half the full height is more than the box allows, so roundedRect reduces it and the ends
    // become half circles. The switch and the slider share this outline, so their states differ in
    // color alone.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2);
    setVerticalGradient(cr, 0, h, top, bottom);
    cairo_fill_preserve(cr);
    setColor(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A faint dark band along the upper part works as an inner shadow and makes the track look
    // sunken.
    roundedRect(cr, 1.5, 1.2, w - 3, h * 0.4, h * 0.2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    cairo_fill(cr);
}

void drawThumb(Canvas& c, const Rgb& tint) {
    cairo_t* cr = c.cr();
    // The radius leaves room for the shadow. At 24 points it is 10.8, and the shadow, lowered by
    // 0.6 and spread by 0.6, ends exactly at the lower edge.
    const double mid = c.width() / 2, r = mid - 1.2;
    circle(cr, mid, mid + 0.6, r);
    softShadow(cr, 0, 0, 0.6, 0.35);
    circle(cr, mid, mid, r);
    // The spot fades from a lighter to a darker shade of the tint. A white tint cannot get
    // lighter, so it is the darker end that gives such a thumb its roundness.
    setRadialGradient(cr, mid - r * 0.3, mid - r * 0.4, r * 1.6, shade(tint, 0.6), shade(tint, -0.2));
    cairo_fill_preserve(cr);
    setColor(cr, shade(tint, -0.5));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

void drawTextField(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    // The gradient runs from dark to light, opposite to the raised buttons, so that with the dark
    // strip added below the field looks cut into the surface.
    setVerticalGradient(cr, 0, h, hex(0xE9E4DA), hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x8A7A62));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    roundedRect(cr, 1.5, 1.5, w - 3, 3, 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    cairo_fill(cr);
}

// ---- Odds and ends ----

void drawGift(Canvas& c) {
    cairo_t* cr = c.cr();
    // Positions are fractions of the side, while corner radii, shadow and a few other sizes are
    // fixed in points, so a much larger gift would need those adjusted.
    const double s = c.width();
    const Rgb box = hex(0xC2185B), ribbon = kGold;
    roundedRect(cr, s * 0.14, s * 0.4, s * 0.72, s * 0.52, 3);
    softShadow(cr, 0, 1, 1, 0.4);
    roundedRect(cr, s * 0.14, s * 0.4, s * 0.72, s * 0.52, 3);
    setVerticalGradient(cr, s * 0.4, s * 0.92, shade(box, 0.2), shade(box, -0.3));
    cairo_fill(cr);
    // The lid is wider than the box, 0.84 against 0.72 of the side, and overlaps its top edge by
    // 0.04, so no gap shows between them.
    roundedRect(cr, s * 0.08, s * 0.28, s * 0.84, s * 0.16, 3);
    setVerticalGradient(cr, s * 0.28, s * 0.44, shade(box, 0.35), shade(box, -0.1));
    cairo_fill(cr);
    // The band is drawn after the lid and the box because it crosses both, from the lid's top at
    // 0.28 to the box's bottom at 0.92.
    cairo_rectangle(cr, s * 0.44, s * 0.28, s * 0.12, s * 0.64);
    setVerticalGradient(cr, s * 0.28, s * 0.92, shade(ribbon, 0.3), shade(ribbon, -0.25));
    cairo_fill(cr);
    cairo_set_line_width(cr, s * 0.07);
    setColor(cr, ribbon);
    // Both loops start and end at the knot, and their control points mirror each other about x =
    // 0.5. The second move_to starts the other loop from the same place.
    cairo_move_to(cr, s * 0.5, s * 0.28);
    cairo_curve_to(cr, s * 0.3, s * 0.02, s * 0.12, s * 0.22, s * 0.5, s * 0.28);
    cairo_move_to(cr, s * 0.5, s * 0.28);
    cairo_curve_to(cr, s * 0.7, s * 0.02, s * 0.88, s * 0.22, s * 0.5, s * 0.28);
    cairo_stroke(cr);
}

void drawCoin(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2, r = mid - 1;
    circle(cr, mid, mid, r);
    setRadialGradient(cr, mid - r * 0.3, mid - r * 0.4, r * 1.5, hex(0xFFF1A8), hex(0xC58B12));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x8A5A00));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    circle(cr, mid, mid, r * 0.72);
    setColor(cr, hex(0xA8740A), 0.8);
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
    // The letter takes the color of the coin's rim, so it looks struck into the metal. Its size
    // follows the radius, about 9.9 points on the 20-point coin.
    centredText(cr, "Q", mid, mid, r * 1.1, true, hex(0x8A5A00));
}

void drawXp(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2, r = mid - 0.8;
    // The star is lowered slightly because its lower tips reach less far from the centre than the
    // top one. The context's round joins soften the outline at the tips.
    star(cr, mid, mid + 0.6, r, r * 0.5, 5);
    setRadialGradient(cr, mid - r * 0.2, mid - r * 0.3, r * 1.4, hex(0xFFF59D), hex(0xF29E0C));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x9A5800));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

void drawSpinner(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2;
    constexpr int kSpokes = 12;
    cairo_set_line_width(cr, c.width() * 0.09);
    for (int i = 0; i < kSpokes; ++i) {
        const double a = i * 2 * kPi / kSpokes;
        // Opacity climbs from 0.15 on the first spoke to 1 on the last; dividing by kSpokes - 1 is
        // what lets the last reach full white. The angles grow clockwise, so when the picture is
        // turned clockwise the brightest spoke leads and the fade trails.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.15 + 0.85 * i / (kSpokes - 1));
        cairo_move_to(cr, mid + std::cos(a) * mid * 0.45, mid + std::sin(a) * mid * 0.45);
        cairo_line_to(cr, mid + std::cos(a) * mid * 0.85, mid + std::sin(a) * mid * 0.85);
        cairo_stroke(cr);
    }
}

// The given centre is that of the title alone. The pieces hang below it, at 0.72 of the size, so
// callers place the title above the middle to leave them room.
void drawLogoAt(cairo_t* cr, double cx, double cy, double size) {
    cairo_save(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    // Cairo reads text as UTF-8, so the accented letter depends on this source being saved and
    // compiled in that encoding.
    const char* title = "Quindál";
    cairo_text_extents_t e;
    cairo_text_extents(cr, title, &e);
    // The inked box is centred in both directions, unlike in centredText. The y term reduces to cy
    // - height / 2 - y_bearing, which places the ink's top exactly half its height above cy.
    const double x = cx - e.width / 2 - e.x_bearing, y = cy + e.height / 2 - (e.height + e.y_bearing);
    cairo_move_to(cr, x + size * 0.03, y + size * 0.05);
    cairo_text_path(cr, title);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, title);
    setColor(cr, kWoodDark);
    cairo_set_line_width(cr, size * 0.1);
    // The dark outline goes under the fill, which hides its inner half, so about 5% of the size
    // stays visible around the letters.
    cairo_stroke_preserve(cr);
    setVerticalGradient(cr, y - e.height, y, hex(0xFFF3B0), hex(0xF0A818));
    cairo_fill(cr);
    // Restoring here returns the caller's font, line width and source before the pieces are drawn.
    cairo_restore(cr);
    // The four colors' pieces underline the name.
    for (int i = 0; i < 4; ++i) drawPiece(cr, i, cx + (i - 1.5) * size * 0.42, cy + size * 0.72, size * 0.17);
}

void drawLogo(Canvas& c) {
    // On the 300 × 96 logo the title is 48 points in size, centred at y 38.4, and the pieces are
    // placed at about y 73, some 20 points apart.
    drawLogoAt(c.cr(), c.width() / 2, c.height() * 0.4, c.height() * 0.5);
}

void drawSplash(Canvas& c) {
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    drawBackground(c);
    // A fan of dice and pieces around the title.
    cairo_save(cr);
    cairo_translate(cr, w / 2, h * 0.45);
    // Twelve wedges start 30 degrees apart and are 15 degrees wide, so rays and gaps alternate
    // evenly. Their radius is the picture's width, which carries them past the corners.
    for (int i = 0; i < 12; ++i) {
        const double a = i * 2 * kPi / 12;
        cairo_move_to(cr, 0, 0);
        cairo_arc(cr, 0, 0, w, a, a + kPi / 12);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 0.8, 0.05);
    // One fill covers all the rays, with a tint so weak that the background pattern still shows
    // through.
    cairo_fill(cr);
    cairo_restore(cr);
    drawLogoAt(cr, w / 2, h * 0.4, h * 0.24);
    // The line's centre is at 78% of the height, below the row of pieces: on a 320-point picture
    // that is about y 250 against 183.
    centredText(cr, "Parchís para 2 a 4 jugadores", w / 2, h * 0.78, h * 0.055, true, kCream, 1.0, kWoodDark);
}

// ---- Catalogue ----

struct ButtonColor {
    const char* name;
    unsigned rgb;
};
// The names become part of the file names, such as button-green-small-down.png, so renaming an
// entry renames four pictures.
constexpr ButtonColor kButtonColors[] = {
    {"green", 0x2E9E4F}, {"red", 0xC62A36}, {"blue", 0x2B6CD4}, {"orange", 0xE88A1A}, {"grey", 0x8A8F96},
};

struct Icon {
    const char* name;
    IconFn draw;
    unsigned rgb;
};
// The name sets the file name and need not match the drawing function: "rate" uses the star. Icons
// share base colors with the buttons in several places, but the values are repeated here, so a
// change of palette has to be made in both tables.
const Icon kIcons[] = {
    {"home", iconHome, 0xE88A1A},         {"back", iconBack, 0xE88A1A},
    {"close", iconClose, 0xC62A36},       {"plus", iconPlus, 0x2E9E4F},
    {"remove", iconRemove, 0xC62A36},     {"chat", iconChat, 0x2B6CD4},
    {"dice", iconDice, 0x2E9E4F},         {"gift", iconGift, 0xC2185B},
    {"invite", iconInvite, 0x2E9E4F},     {"profile", iconProfile, 0x2B6CD4},
    {"facebook", iconFacebook, 0x3B5998}, {"mail", iconMail, 0xE88A1A},
    {"refresh", iconRefresh, 0x2B6CD4},   {"send", iconSend, 0x2E9E4F},
    {"play", iconPlay, 0x2E9E4F},         {"ranking", iconRanking, 0xE8A317},
    {"settings", iconSettings, 0x8A8F96}, {"info", iconInfo, 0x2B6CD4},
    {"rate", iconStar, 0xE8A317},
};

}  // namespace

// Nothing is drawn here: each entry pairs a file name and a size in points with a function that
// paints a canvas. The drawing functions mostly take their size from that canvas, so an entry's
// size can change without touching them.
void addInterfacePictures(std::vector<Picture>& out) {
    out.push_back({"dialogBox.png", kDialogBoxWidth, kDialogBoxHeight, drawDialogBox});
    out.push_back({"dialogButton.png", kDialogButtonWidth, kDialogButtonHeight,
                   [](Canvas& c) { drawGlossyButton(c.cr(), c.width(), c.height(), hex(0xE88A1A), false); }});
    out.push_back({"dialogButton-down.png", kDialogButtonWidth, kDialogButtonHeight,
                   [](Canvas& c) { drawGlossyButton(c.cr(), c.width(), c.height(), hex(0xE88A1A), true); }});
    out.push_back({"profile.png", kProfileSide, kProfileSide, drawProfile});
    out.push_back({"profile_black.png", kProfileSide, kProfileSide, drawProfileBlack});
    out.push_back({"profile_mask.png", kProfileMaskSide, kProfileMaskSide, drawProfileMask});
    out.push_back({"profile_marco.png", kProfileSide, kProfileSide, drawProfileFrame});
    out.push_back({"emptyplayer.png", kSlotSide, kSlotSide, drawEmptyPlayer});

    out.push_back({"switch-mask.png", kSwitchWidth, kSwitchHeight, [](Canvas& c) {
                       // The same inset and radius as in drawTrack, so the mask's outline matches
                       // the on and off tracks exactly.
                       roundedRect(c.cr(), 0.5, 0.5, c.width() - 1, c.height() - 1, c.height() / 2);
                       cairo_set_source_rgb(c.cr(), 1, 1, 1);
                       cairo_fill(c.cr());
                   }});
    out.push_back({"switch-on.png", kSwitchWidth, kSwitchHeight, [](Canvas& c) {
                       drawTrack(c.cr(), c.width(), c.height(), hex(0x3FBF63), hex(0x1F8A42), hex(0x176B33));
                   }});
    out.push_back({"switch-off.png", kSwitchWidth, kSwitchHeight, [](Canvas& c) {
                       drawTrack(c.cr(), c.width(), c.height(), hex(0xB9BDC2), hex(0x8E949B), hex(0x6B7078));
                   }});
    // The thumb is as wide as the switch is high, so it fills one round end of the track.
    out.push_back(
        {"switch-thumb.png", kSwitchHeight, kSwitchHeight, [](Canvas& c) { drawThumb(c, hex(0xF2F2F2)); }});
    out.push_back(
        {"switch-thumb2.png", kSwitchHeight, kSwitchHeight, [](Canvas& c) { drawThumb(c, hex(0xF6C343)); }});
    out.push_back({"sliderTrack.png", kSliderWidth, kSliderHeight, [](Canvas& c) {
                       drawTrack(c.cr(), c.width(), c.height(), hex(0x8E949B), hex(0xC9CDD2), hex(0x5E636A));
                   }});
    // The same size and outline as the track picture, so the colored part lies exactly over the
    // grey one.
    out.push_back({"sliderProgress.png", kSliderWidth, kSliderHeight, [](Canvas& c) {
                       drawTrack(c.cr(), c.width(), c.height(), hex(0xF6C343), hex(0xE08A12), hex(0x9A5800));
                   }});
    out.push_back({"sliderThumb.png", kSliderThumbSide, kSliderThumbSide,
                   [](Canvas& c) { drawThumb(c, hex(0xFFFFFF)); }});
    out.push_back({"textfield.png", kTextFieldWidth, kTextFieldHeight, drawTextField});
    out.push_back({"303.png", kGiftSide, kGiftSide, drawGift});

    for (const ButtonColor& b : kButtonColors) {
        const std::string base = std::string("button-") + b.name;
        const Rgb rgb = hex(b.rgb);
        for (bool down : {false, true}) {
            const std::string suffix = down ? "-down.png" : ".png";
            // The color and the state are captured by value because the function is stored in the
            // list and can run after this loop's variables are gone.
            out.push_back({base + suffix, kButtonWidth, kButtonHeight, [rgb, down](Canvas& c) {
                               drawGlossyButton(c.cr(), c.width(), c.height(), rgb, down);
                           }});
            out.push_back(
                {base + "-small" + suffix, kSmallButtonWidth, kSmallButtonHeight,
                 [rgb, down](Canvas& c) { drawGlossyButton(c.cr(), c.width(), c.height(), rgb, down); }});
        }
    }
    for (const Icon& icon : kIcons) {
        const Rgb rgb = hex(icon.rgb);
        // Copying the pointer lets the lambda below hold the function itself rather than refer to
        // the table entry.
        IconFn fn = icon.draw;
        for (bool down : {false, true}) {
            out.push_back({std::string("icon-") + icon.name + (down ? "-down.png" : ".png"), kIconSide,
                           kIconSide, [rgb, fn, down](Canvas& c) { drawRoundIcon(c, rgb, fn, down); }});
        }
    }

    // The two panels differ in size and in corner radius; the inner cream area follows with 9.6
    // and 7.2.
    out.push_back({"panel.png", kPanelWidth, kPanelHeight,
                   [](Canvas& c) { drawPanel(c.cr(), c.width(), c.height(), 16); }});
    out.push_back({"panel-small.png", kSmallPanelWidth, kSmallPanelHeight,
                   [](Canvas& c) { drawPanel(c.cr(), c.width(), c.height(), 12); }});
    out.push_back({"row.png", kRowWidth, kRowHeight, drawRow});
    out.push_back({"badge.png", kStatusBadgeWidth, kStatusBadgeHeight, drawBadge});
    out.push_back({"header.png", kDesignWidth, kHeaderHeight, drawHeader});
    out.push_back({"chat-bubble.png", kBubbleWidth, kBubbleHeight, drawBubble});
    out.push_back({"coin.png", kBadgeSide, kBadgeSide, drawCoin});
    out.push_back({"xp.png", kBadgeSide, kBadgeSide, drawXp});
    out.push_back({"loading.png", kSpinnerSide, kSpinnerSide, drawSpinner});
    out.push_back({"logo.png", kLogoWidth, kLogoHeight, drawLogo});
    out.push_back({"fondo.png", kDesignWidth, kDesignHeight, drawBackground});
    out.push_back({"splash.png", kDesignWidth, kDesignHeight, drawSplash});
}

// These entries repeat three file names from addInterfacePictures, so the two lists need separate
// output folders or one set would overwrite the other. The drawing functions are the same and fill
// the extra width by themselves.
void addWidePictures(std::vector<Picture>& out) {
    out.push_back({"fondo.png", kWideDesignWidth, kDesignHeight, drawBackground});
    out.push_back({"splash.png", kWideDesignWidth, kDesignHeight, drawSplash});
    out.push_back({"header.png", kWideDesignWidth, kHeaderHeight, drawHeader});
}

}  // namespace artgen
