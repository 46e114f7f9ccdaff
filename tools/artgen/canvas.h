// canvas.h — a cairo image the size of a picture in points times a density, and the drawing helpers
// every picture shares (rounded shapes, gloss, marks, text).
//
// Drawing happens in points with y down; the density only sets how many pixels a point gets, so every
// picture is drawn once and comes out crisp at 1×, 2× and 4×.
#pragma once

#include <cairo.h>

#include <string>

namespace artgen {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// A color from 0xRRGGBB.
Rgb hex(unsigned value);
// Towards white (t > 0) or black (t < 0) by |t| (0..1).
Rgb shade(const Rgb& c, double t);
Rgb mix(const Rgb& a, const Rgb& b, double t);

class Canvas {
public:
    // width × height points at `scale` pixels a point; the surface starts transparent.
    Canvas(double width, double height, double scale);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double scale() const { return scale_; }
    int pixelsWide() const;
    int pixelsHigh() const;

    // False (with the reason on stderr) when the file cannot be written.
    bool writePng(const std::string& path) const;

private:
    double width_, height_, scale_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Path helpers (they only build the path).
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double cx, double cy, double r);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn = 0);
void polygon(cairo_t* cr, double cx, double cy, double r, int sides, double turn = 0);

void setColor(cairo_t* cr, const Rgb& c, double alpha = 1);
// A vertical gradient from top to bottom color over [y0, y1] as the source.
void setVerticalGradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom);
// A soft light spot: radial gradient from `light` at (cx, cy) to `dark` at radius r.
void setRadialGradient(cairo_t* cr, double cx, double cy, double r, const Rgb& light, const Rgb& dark);
// Fills the current path with a blurred-looking shadow by stacking translucent copies, then clears it.
void softShadow(cairo_t* cr, double dx, double dy, double spread, double alpha);
// A white highlight ellipse over the top of a shape of the given box: the "glass" of glossy buttons.
void gloss(cairo_t* cr, double x, double y, double w, double h, double r, double alpha);

// Text in Liberation Sans (the font the game's labels use), centred on (cx, cy).
void centredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, bool bold,
                 const Rgb& fill, double outline = 0, const Rgb& outlineColor = Rgb{});

// The color-blind mark of each color (index in color order: red, green, yellow, blue): a star, a
// triangle, a ring and a diamond, so colors can be told apart by shape alone.
void markPath(cairo_t* cr, int color, double cx, double cy, double r);

}  // namespace artgen
