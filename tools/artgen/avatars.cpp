// avatars.cpp — forty friendly avatars, "avatars1.png" to "avatars40.png": thirty-two smiling people
// (hair style, skin, hair color, background and extras varied so no two are alike) and eight animals.
#include <cmath>

#include "artgen.h"

namespace artgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// An avatar, in points (the board shows it at half size).
constexpr double kAvatarSide = 56;
constexpr int kAvatarCount = 40;
constexpr int kPeopleCount = 32;
constexpr int kHairStyles = 8;

// The lengths of these four palettes, 8, 5, 5 and 6, reappear as the divisors in personFor.
// Changing the length of one means changing its divisor too, or colors go unused or an index runs
// past the end.
const Rgb kBackgrounds[8] = {hex(0x8ECDF0), hex(0xF7B7A3), hex(0xB5E3A1), hex(0xF9E07F),
                             hex(0xC9B3F0), hex(0x9FE0D6), hex(0xF5A8C8), hex(0xFFC98B)};
const Rgb kSkins[5] = {hex(0xFFE0C4), hex(0xF2C29B), hex(0xD9A074), hex(0xA86F48), hex(0x7A4A2C)};
const Rgb kHairs[5] = {hex(0x2B2220), hex(0x6B3E1F), hex(0xE8C25A), hex(0xB5471E), hex(0xA7A7A7)};
const Rgb kShirts[6] = {hex(0x2B6CD4), hex(0xD7263D), hex(0x23A455),
                        hex(0xF2A01E), hex(0x7B4FC9), hex(0x16A3A3)};

// The middle of the square, used for y as well as x when drawing the disc. The features are placed
// relative to it and to kHeadY, so the head spans x 14.8 to 41.2 and y 12.4 to 41.6.
constexpr double kMidX = kAvatarSide / 2;
constexpr double kHeadY = 27;
constexpr double kHeadRx = 13.2, kHeadRy = 14.6;

// Appends an ellipse to the path as a scaled unit circle. The scale is undone before returning
// because cairo applies the current transform to the pen too, and an outline drawn under it would
// be thicker on one axis. The new sub-path avoids a line from the previous point.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Paints the current path and uses it up. The fill has to preserve the path for the stroke, and
// the stroke then clears it, so the next shape starts afresh. The outline color is derived from
// the fill, so it suits any palette entry.
void fillOutlined(cairo_t* cr, const Rgb& fill, double line = 0.9) {
    setColor(cr, fill);
    cairo_fill_preserve(cr);
    setColor(cr, shade(fill, -0.55), 0.9);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
}

void background(cairo_t* cr, const Rgb& bg) {
    circle(cr, kMidX, kMidX, kMidX - 1);
    setRadialGradient(cr, kMidX * 0.8, kMidX * 0.6, kMidX * 1.3, shade(bg, 0.45), shade(bg, -0.12));
    cairo_fill(cr);
}

// The white ring covers radii 25.3 to 27.5 and hides the edge of the background disc. The thin
// dark one covers 27.1 to 27.9, just inside the picture's edge at 28.
void frame(cairo_t* cr) {
    circle(cr, kMidX, kMidX, kMidX - 1.6);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    circle(cr, kMidX, kMidX, kMidX - 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

// Two eyes mirrored about the middle, at "spread" from it. The highlights are not mirrored: both
// sit up and to the right, as under a single light.
void eyes(cairo_t* cr, double y, double spread, double size, bool happy) {
    for (int side : {-1, 1}) {
        const double x = kMidX + side * spread;
        if (happy) {
            cairo_set_source_rgb(cr, 0.15, 0.1, 0.08);
            cairo_set_line_width(cr, 1.3);
            // Angles grow clockwise on screen because y points down, so 1.15 to 1.85 pi is the
            // upper part of the circle: an arch, like an eye closed in a smile.
            cairo_arc(cr, x, y + size * 0.5, size, kPi * 1.15, kPi * 1.85);
            cairo_stroke(cr);
            continue;
        }
        ellipse(cr, x, y, size * 0.75, size);
        cairo_set_source_rgb(cr, 0.13, 0.09, 0.07);
        cairo_fill(cr);
        circle(cr, x + size * 0.25, y - size * 0.35, size * 0.3);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    }
}

// Kind 0 is a stroked smile. The other kinds are a filled half disc, with teeth for 1 and a tongue
// for 2.
void mouth(cairo_t* cr, int kind, double y) {
    cairo_set_source_rgb(cr, 0.45, 0.12, 0.1);
    if (kind == 0) {
        cairo_set_line_width(cr, 1.3);
        cairo_arc(cr, kMidX, y - 3, 4.5, kPi * 0.22, kPi * 0.78);
        cairo_stroke(cr);
        return;
    }
    cairo_new_path(cr);
    cairo_arc(cr, kMidX, y - 1.2, kind == 1 ? 4.2 : 3.2, 0, kPi);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    // The clip keeps the teeth or tongue inside the mouth, and it also consumes the path, so the
    // next shape starts clean. A clip can only be narrowed, so the saved state is what brings the
    // full area back.
    cairo_save(cr);
    cairo_clip(cr);
    if (kind == 1) {
        cairo_rectangle(cr, kMidX - 4.2, y - 1.2, 8.4, 1.3);
        cairo_set_source_rgb(cr, 1, 1, 1);
    } else {
        circle(cr, kMidX, y + 1.8, 2.2);
        setColor(cr, hex(0xF08080));
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

void cheeks(cairo_t* cr, double y) {
    // Both cheeks are gathered into one path and painted by the single fill below.
    for (int side : {-1, 1}) circle(cr, kMidX + side * 8.2, y, 2.3);
    cairo_set_source_rgba(cr, 1.0, 0.45, 0.45, 0.35);
    cairo_fill(cr);
}

// The numbers style to mouth choose a drawing variant or a palette entry; the flags add extras on
// top.
struct Person {
    int style, skin, hair, bg, shirt, mouth;
    bool glasses, beard, freckles, happyEyes;
};

// Derives every trait from the index alone, so a given avatar looks the same on every run. Within
// one group of eight the styles differ; from group to group the background shifts by 3, so no pair
// of style and background repeats among 32 people. Person 11, for example, gets style 3, skin 4,
// hair 3, background 6, shirt 3 and mouth 2, with freckles and happy eyes.
Person personFor(int i) {
    Person p;
    p.style = i % kHairStyles;
    p.skin = (i * 3 + i / kHairStyles) % 5;
    p.hair = (i * 2 + i / kHairStyles) % 5;
    p.bg = (i + (i / kHairStyles) * 3) % 8;
    p.shirt = (i * 5 + 2) % 6;
    p.mouth = i % 3;
    p.glasses = i % 5 == 2;
    p.beard = (p.style == 0 || p.style == 5) && i % 4 == 3;
    p.freckles = i % 7 == 4;
    p.happyEyes = i % 6 == 5;
    return p;
}

// The top of the head covered by hair, with a fringe.
void hairCap(cairo_t* cr, double fringe) {
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, kMidX, kHeadY);
    cairo_scale(cr, kHeadRx + 1.2, kHeadRy + 1.2);
    // Runs from the left temple over the top to the right one, slightly outside the head so that
    // no skin shows above it. The scale is undone before the curves, whose coordinates are in
    // points.
    cairo_arc(cr, 0, 0, 1, kPi * 1.02, kPi * 1.98);
    cairo_restore(cr);
    // Comes back from right to left along the forehead. A larger fringe lifts the hair line: 7
    // ends this first curve at y 19, 6 at y 20.
    cairo_curve_to(cr, kMidX + 9, kHeadY - fringe, kMidX + 2, kHeadY - fringe - 4, kMidX - 4,
                   kHeadY - fringe - 1);
    cairo_curve_to(cr, kMidX - 9, kHeadY - fringe + 1, kMidX - 12, kHeadY - 3, kMidX - kHeadRx - 1.2, kHeadY);
    cairo_close_path(cr);
}

// The hair that lies behind the head. It must be drawn before the head, which then covers its
// middle. Styles that are not listed have nothing there and get all their hair from hairFront.
void hairBehind(cairo_t* cr, const Person& p, const Rgb& hair) {
    switch (p.style) {
        case 1:  // long
            roundedRect(cr, kMidX - kHeadRx - 2.5, kHeadY - kHeadRy, 2 * kHeadRx + 5, kHeadRy * 2 + 8, 10);
            fillOutlined(cr, hair);
            break;
        case 2:  // bun
            circle(cr, kMidX, kHeadY - kHeadRy - 3, 6);
            fillOutlined(cr, hair);
            break;
        case 6:  // pigtails
            for (int side : {-1, 1}) {
                ellipse(cr, kMidX + side * (kHeadRx + 4), kHeadY + 2, 4.5, 7);
                fillOutlined(cr, hair);
            }
            break;
        case 7:  // bob
            roundedRect(cr, kMidX - kHeadRx - 2.2, kHeadY - kHeadRy - 1, 2 * kHeadRx + 4.4, kHeadRy * 2 - 2,
                        9);
            fillOutlined(cr, hair);
            break;
        default:
            break;
    }
}

// The hair over the forehead, drawn once the head is in place. Styles 0, 1, 2 and 6 share the
// plain cap of hair, so long hair, bun and pigtails are that cap plus their part from hairBehind.
void hairFront(cairo_t* cr, const Person& p, const Rgb& hair) {
    switch (p.style) {
        case 3:  // curly
            // Nine overlapping circles, one every 22.5 degrees over the upper half of the head.
            // They are filled as one path and outlined afterwards, so the outlines stay visible
            // inside the mass and read as curls.
            for (int k = 0; k < 9; ++k) {
                const double a = kPi * (1.0 + k / 8.0);
                circle(cr, kMidX + std::cos(a) * (kHeadRx + 0.5), kHeadY - 2 + std::sin(a) * (kHeadRy - 1),
                       4.2);
            }
            fillOutlined(cr, hair, 0.7);
            break;
        case 4: {  // cap
            // Two places further on in the six shirt colors, so the cap never matches the shirt.
            const Rgb capColor = kShirts[(p.shirt + 2) % 6];
            cairo_new_path(cr);
            cairo_save(cr);
            cairo_translate(cr, kMidX, kHeadY - 3);
            cairo_scale(cr, kHeadRx + 1.5, kHeadRy);
            cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
            cairo_restore(cr);
            cairo_close_path(cr);
            fillOutlined(cr, capColor);
            // The peak is centred to the right of the head, which makes the cap look turned to
            // that side.
            ellipse(cr, kMidX + 6, kHeadY - 3, 11, 2.6);
            fillOutlined(cr, shade(capColor, -0.2));
            circle(cr, kMidX, kHeadY - kHeadRy - 2.5, 1.5);
            fillOutlined(cr, shade(capColor, 0.3), 0.5);
            break;
        }
        case 5:  // spiky
            cairo_new_path(cr);
            cairo_move_to(cr, kMidX - kHeadRx - 1, kHeadY - 2);
            // Each step adds a tip and a notch further right. Tips alternate between y 8.4 and
            // 10.4, and the notches lie at 17.4, below the top of the head at 12.4, so no gap
            // opens between the spikes.
            for (int k = 0; k <= 6; ++k) {
                const double x = kMidX - kHeadRx + k * (2 * kHeadRx / 6);
                cairo_line_to(cr, x - 2, kHeadY - kHeadRy - 4 + (k % 2) * 2);
                cairo_line_to(cr, x + 1, kHeadY - kHeadRy + 5);
            }
            cairo_line_to(cr, kMidX + kHeadRx + 1, kHeadY - 2);
            cairo_curve_to(cr, kMidX + 6, kHeadY - 9, kMidX - 6, kHeadY - 9, kMidX - kHeadRx - 1, kHeadY - 2);
            cairo_close_path(cr);
            fillOutlined(cr, hair);
            break;
        case 7:  // bob: a straight fringe
            cairo_new_path(cr);
            cairo_save(cr);
            cairo_translate(cr, kMidX, kHeadY);
            cairo_scale(cr, kHeadRx + 1.2, kHeadRy + 1.2);
            cairo_arc(cr, 0, 0, 1, kPi * 1.05, kPi * 1.95);
            cairo_restore(cr);
            // The straight lower edge lies at y 22, above the eyes at y 28.
            cairo_line_to(cr, kMidX + kHeadRx - 1, kHeadY - 5);
            cairo_line_to(cr, kMidX - kHeadRx + 1, kHeadY - 5);
            cairo_close_path(cr);
            fillOutlined(cr, hair);
            break;
        default:
            hairCap(cr, p.style == 1 ? 6 : 7);
            fillOutlined(cr, hair);
            break;
    }
}

// Paints from back to front, each part hiding the joins of the one before: hair behind, shoulders,
// neck, ears, head, front hair, then the features. Moving a step changes what covers what; the
// head, for instance, has to follow the ears and the neck to hide their inner ends.
void drawPerson(Canvas& c, int index) {
    cairo_t* cr = c.cr();
    const Person p = personFor(index);
    const Rgb skin = kSkins[p.skin], hair = kHairs[p.hair], shirt = kShirts[p.shirt];
    background(cr, kBackgrounds[p.bg]);

    // Everything up to the matching restore is cut to the background disc. The shoulders need it:
    // their ellipse is centred below the picture, at y 59, and just its top, from y 45 down, comes
    // into view.
    cairo_save(cr);
    circle(cr, kMidX, kMidX, kMidX - 1);
    cairo_clip(cr);
    hairBehind(cr, p, hair);
    // Shoulders and neck.
    ellipse(cr, kMidX, kAvatarSide + 3, 21, 14);
    fillOutlined(cr, shirt);
    roundedRect(cr, kMidX - 4, kHeadY + 9, 8, 8, 3);
    setColor(cr, shade(skin, -0.12));
    cairo_fill(cr);
    // Ears and head.
    for (int side : {-1, 1}) {
        // Centred on the edge of the head, so the head drawn next leaves only the outer half
        // visible.
        ellipse(cr, kMidX + side * kHeadRx, kHeadY + 1, 2.6, 3.4);
        fillOutlined(cr, skin, 0.7);
    }
    ellipse(cr, kMidX, kHeadY, kHeadRx, kHeadRy);
    fillOutlined(cr, skin);
    if (p.beard) {
        cairo_new_path(cr);
        cairo_save(cr);
        cairo_translate(cr, kMidX, kHeadY);
        cairo_scale(cr, kHeadRx, kHeadRy);
        cairo_arc(cr, 0, 0, 1, kPi * 0.05, kPi * 0.95);
        cairo_restore(cr);
        cairo_curve_to(cr, kMidX - 8, kHeadY + 4, kMidX + 8, kHeadY + 4, kMidX + kHeadRx * 0.99, kHeadY + 2);
        cairo_close_path(cr);
        fillOutlined(cr, hair, 0.6);
    }
    hairFront(cr, p, hair);

    // Shared by the eyes and the glasses, so that the lenses stay centred on the eyes.
    const double eyeY = kHeadY + 1;
    eyes(cr, eyeY, 5, 2.0, p.happyEyes);
    cheeks(cr, kHeadY + 6);
    if (p.freckles) {
        cairo_set_source_rgba(cr, 0.55, 0.3, 0.15, 0.6);
        // Three dots on each cheek, 6.5, 8 and 9.5 from the middle, the central one a point lower
        // so that they do not form a line.
        for (int side : {-1, 1}) {
            for (int k = 0; k < 3; ++k)
                circle(cr, kMidX + side * (6.5 + k * 1.5), kHeadY + 4.2 + (k % 2), 0.55);
        }
        cairo_fill(cr);
    }
    if (p.glasses) {
        cairo_set_source_rgb(cr, 0.15, 0.12, 0.1);
        cairo_set_line_width(cr, 1.1);
        for (int side : {-1, 1}) {
            circle(cr, kMidX + side * 5, eyeY, 3.6);
            cairo_stroke(cr);
        }
        // The bridge joins the inner edges of the lenses: centre 5 less radius 3.6 leaves 1.4 on
        // each side.
        cairo_move_to(cr, kMidX - 1.4, eyeY - 0.5);
        cairo_line_to(cr, kMidX + 1.4, eyeY - 0.5);
        cairo_stroke(cr);
    }
    // Nose.
    ellipse(cr, kMidX, kHeadY + 4.5, 1.4, 1.0);
    setColor(cr, shade(skin, -0.25));
    cairo_fill(cr);
    mouth(cr, p.mouth, kHeadY + 9.5);
    // Lifts the clip before the frame is drawn, because the frame reaches radius 27.9 and the clip
    // would cut it at 27.
    cairo_restore(cr);
    frame(cr);
}

// ---- Animals ----

struct Animal {
    Rgb fur, muzzle, bg;
    int ears;  // 0 round, 1 pointed, 2 long, 3 none (frog eyes on top), 4 tufts, 5 floppy
};

// Draws any of the eight heads from the same parts. "ears" selects the ear shape, while "kind",
// the row in drawAnimal's table, switches on details of single animals: 3 the panda's dark parts,
// 7 the owl's face, 0 and 6 the whiskers. The frog and the owl return early with faces of their
// own and get neither the common nose and mouth nor the cheeks.
void animalFace(cairo_t* cr, const Animal& a, int kind) {
    // Three points lower than a person's head, which leaves more room for the ears.
    const double hy = kHeadY + 3;
    // These ears come before the head, which hides where they join it. Floppy ears hang over the
    // face instead, so they are skipped here and drawn after the head.
    switch (a.ears == 5 ? -1 : a.ears) {
        case 0:
            for (int side : {-1, 1}) {
                circle(cr, kMidX + side * 11, hy - 12, 5.5);
                fillOutlined(cr, kind == 3 ? hex(0x222222) : a.fur);
                circle(cr, kMidX + side * 11, hy - 12, 3);
                setColor(cr, kind == 3 ? hex(0x444444) : a.muzzle);
                cairo_fill(cr);
            }
            break;
        case 1:
            for (int side : {-1, 1}) {
                cairo_move_to(cr, kMidX + side * 4, hy - 12);
                cairo_line_to(cr, kMidX + side * 14, hy - 20);
                cairo_line_to(cr, kMidX + side * 14, hy - 5);
                cairo_close_path(cr);
                fillOutlined(cr, a.fur);
            }
            break;
        case 2:
            for (int side : {-1, 1}) {
                // The ears reach up to y 0, so the disc's clip trims their tips.
                ellipse(cr, kMidX + side * 6, hy - 19, 4, 11);
                fillOutlined(cr, a.fur);
                ellipse(cr, kMidX + side * 6, hy - 19, 2, 8);
                setColor(cr, hex(0xF5B5C5));
                cairo_fill(cr);
            }
            break;
        case 4:
            for (int side : {-1, 1}) {
                cairo_move_to(cr, kMidX + side * 6, hy - 11);
                cairo_line_to(cr, kMidX + side * 13, hy - 19);
                cairo_line_to(cr, kMidX + side * 13, hy - 8);
                cairo_close_path(cr);
                fillOutlined(cr, shade(a.fur, -0.15));
            }
            break;
        default:
            break;
    }
    ellipse(cr, kMidX, hy, 15, 13.5);
    fillOutlined(cr, a.fur);
    if (a.ears == 5) {
        for (int side : {-1, 1}) {
            // Each ear is turned about its own centre, in opposite directions on the two sides.
            // The transform is undone before painting; the path already holds the turned shape.
            cairo_save(cr);
            cairo_translate(cr, kMidX + side * 13, hy - 3);
            cairo_rotate(cr, side * 0.3);
            ellipse(cr, 0, 0, 4.5, 9.5);
            cairo_restore(cr);
            fillOutlined(cr, shade(a.fur, -0.4));
        }
    }
    ellipse(cr, kMidX, hy + 5, 8, 6);
    setColor(cr, a.muzzle);
    cairo_fill(cr);
    // Placed at the same centres as the common eyes below, which are painted later and so lie on
    // top of the patches.
    if (kind == 3) {  // panda eye patches
        for (int side : {-1, 1}) {
            ellipse(cr, kMidX + side * 5.5, hy - 2, 3.8, 4.6);
            setColor(cr, hex(0x222222));
            cairo_fill(cr);
        }
    }
    // The eyes sit on the upper edge of the head and bring their own bulge in fur color. The
    // pupils are 0.4 lower than the whites, which gives a slight downward look.
    if (a.ears == 3) {  // frog: eyes on top
        for (int side : {-1, 1}) {
            circle(cr, kMidX + side * 6.5, hy - 11, 4.6);
            fillOutlined(cr, a.fur);
            circle(cr, kMidX + side * 6.5, hy - 11, 3.2);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
            circle(cr, kMidX + side * 6.5, hy - 10.6, 1.8);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.1);
        cairo_set_line_width(cr, 1.2);
        cairo_arc(cr, kMidX, hy, 8, kPi * 0.2, kPi * 0.8);
        cairo_stroke(cr);
        return;
    }
    if (kind == 7) {  // owl: big round eyes and a beak
        for (int side : {-1, 1}) {
            circle(cr, kMidX + side * 6, hy - 2, 5.2);
            fillOutlined(cr, hex(0xFFF6E0), 0.7);
            circle(cr, kMidX + side * 6, hy - 2, 2.6);
            cairo_set_source_rgb(cr, 0.1, 0.08, 0.05);
            cairo_fill(cr);
            circle(cr, kMidX + side * 6 + 0.9, hy - 3, 0.8);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
        }
        cairo_move_to(cr, kMidX - 2, hy + 3);
        cairo_line_to(cr, kMidX + 2, hy + 3);
        cairo_line_to(cr, kMidX, hy + 7);
        cairo_close_path(cr);
        fillOutlined(cr, hex(0xF2A01E), 0.6);
        return;
    }
    for (int side : {-1, 1}) {
        ellipse(cr, kMidX + side * 5.5, hy - 2, 1.7, 2.2);
        cairo_set_source_rgb(cr, 0.1, 0.08, 0.05);
        cairo_fill(cr);
        circle(cr, kMidX + side * 5.5 + 0.6, hy - 2.8, 0.6);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    }
    ellipse(cr, kMidX, hy + 2.6, 2.4, 1.7);
    cairo_set_source_rgb(cr, 0.15, 0.1, 0.1);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, kMidX, hy + 4);
    cairo_line_to(cr, kMidX, hy + 6);
    cairo_stroke(cr);
    // Two small arcs form the mouth. The left one starts and the right one ends at the point (28,
    // 36), exactly where the line down from the nose stops, so the three strokes meet.
    cairo_arc(cr, kMidX - 2, hy + 6, 2, 0, kPi * 0.9);
    cairo_stroke(cr);
    cairo_arc(cr, kMidX + 2, hy + 6, 2, kPi * 0.1, kPi);
    cairo_stroke(cr);
    if (kind == 0 || kind == 6) {  // whiskers
        cairo_set_line_width(cr, 0.5);
        for (int side : {-1, 1}) {
            // Three whiskers a side that fan outwards: they start at y 33, 34 and 35 and end at
            // 30.8, 33 and 35.2. All six are collected in one path and stroked together.
            for (int k = -1; k <= 1; ++k) {
                cairo_move_to(cr, kMidX + side * 5, hy + 4 + k);
                cairo_line_to(cr, kMidX + side * 13, hy + 3 + k * 2.2);
            }
        }
        cairo_stroke(cr);
    }
    cheeks(cr, hy + 4);
}

void drawAnimal(Canvas& c, int kind) {
    // The order matters: animalFace recognises the panda, the owl, the cat and the fox by their
    // row number. A new animal belongs at the end, or those numbers must be changed as well.
    static const Animal kAnimals[8] = {
        {hex(0xB8BCC6), hex(0xF4F1EE), hex(0x9FE0D6), 1},  // cat
        {hex(0xE3C08F), hex(0xFFF3E0), hex(0xF9E07F), 5},  // dog
        {hex(0x8B5A2B), hex(0xD9B38C), hex(0xB5E3A1), 0},  // bear
        {hex(0xFAFAFA), hex(0xFFFFFF), hex(0xC9B3F0), 0},  // panda
        {hex(0x6CC24A), hex(0xA8E07F), hex(0xF7B7A3), 3},  // frog
        {hex(0xEDE6E0), hex(0xFFFFFF), hex(0x8ECDF0), 2},  // rabbit
        {hex(0xE8742A), hex(0xFFF3E6), hex(0xC9B3F0), 1},  // fox
        {hex(0x9C7B5B), hex(0xD8C3A5), hex(0xFFC98B), 4},  // owl
    };
    cairo_t* cr = c.cr();
    const Animal& a = kAnimals[kind];
    background(cr, a.bg);
    cairo_save(cr);
    circle(cr, kMidX, kMidX, kMidX - 1);
    cairo_clip(cr);
    ellipse(cr, kMidX, kAvatarSide + 4, 19, 14);
    fillOutlined(cr, shade(a.fur, -0.1));
    animalFace(cr, a, kind);
    cairo_restore(cr);
    frame(cr);
}

}  // namespace

// Appends the avatars in file-name order. Every fifth one is an animal, and each group is numbered
// on its own without gaps: i = 3 is person 3, i = 4 animal 0, i = 5 person 4, and the last two, 38
// and 39, are person 31 and animal 7.
void addAvatarPictures(std::vector<Picture>& out) {
    for (int i = 0; i < kAvatarCount; ++i) {
        const std::string name = "avatars" + std::to_string(i + 1) + ".png";
        // Animals are spread through the grid rather than bunched at its end.
        const bool animal = i % 5 == 4;
        const int index = animal ? i / 5 : i - (i + 1) / 5;
        // The values are captured by copy because the drawing function runs later, when the loop
        // variables are gone.
        out.push_back({name, kAvatarSide, kAvatarSide, [animal, index](Canvas& c) {
                           if (animal) {
                               drawAnimal(c, index);
                           } else {
                               drawPerson(c, index);
                           }
                       }});
    }
    // Ties the total to the number of people. With 45 avatars this would give 36 and stop the
    // build, where animal 8 would otherwise be read past the end of its table.
    static_assert(kAvatarCount - kAvatarCount / 5 == kPeopleCount, "one avatar in five is an animal");
}

}  // namespace artgen
