// particles.cpp — the three effects the match screen plays and the particle pictures they use: a burst
// of sparks where a piece is captured ("explosion2.plist"), a golden sparkle over the experience icon
// ("pickup.plist") and rings pulsing out of the destination square ("target.plist").
//
// The descriptors are the engine's JSON particle format; sizes and speeds are in the effect's own
// space, which the screens scale (0.5 for the burst and the sparkle, 0.25 for the target).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "artgen.h"

namespace artgen {
namespace {

constexpr double kParticleSide = 16;

const char* const kExplosion = R"({
  "totalParticles": 70,
  "emissionRate": 500,
  "duration": 0.14,
  "life": 0.6, "lifeVariance": 0.25,
  "speed": 95, "speedVariance": 45,
  "angle": 90, "angleVariance": 180,
  "gravity": [0, -70],
  "positionVariance": [4, 4],
  "startSize": 20, "startSizeVariance": 6,
  "endSize": 4, "endSizeVariance": 2,
  "startColor": [1.0, 0.88, 0.45, 1.0], "startColorVariance": [0.0, 0.1, 0.1, 0.0],
  "endColor": [0.85, 0.2, 0.05, 0.0],
  "texture": "particle-spark.png"
}
)";

const char* const kPickup = R"({
  "totalParticles": 40,
  "emissionRate": 140,
  "duration": 0.3,
  "life": 0.8, "lifeVariance": 0.3,
  "speed": 55, "speedVariance": 25,
  "angle": 90, "angleVariance": 70,
  "gravity": [0, -45],
  "positionVariance": [6, 3],
  "startSize": 16, "startSizeVariance": 5,
  "endSize": 3,
  "startColor": [1.0, 0.96, 0.55, 1.0],
  "endColor": [1.0, 0.75, 0.15, 0.0],
  "texture": "particle-star.png"
}
)";

const char* const kTarget = R"({
  "totalParticles": 3,
  "emissionRate": 2.5,
  "duration": -1,
  "life": 1.1,
  "speed": 0,
  "startSize": 24,
  "endSize": 120,
  "startColor": [1.0, 1.0, 0.7, 0.95],
  "endColor": [1.0, 0.85, 0.25, 0.0],
  "texture": "particle-ring.png"
}
)";

bool writeText(const std::filesystem::path& path, const char* text) {
    std::ofstream f(path);
    f << text;
    if (f) return true;
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
}

// White pictures: the effect's colors tint them.
void drawSpark(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2;
    cairo_pattern_t* p = cairo_pattern_create_radial(mid, mid, 0, mid, mid, mid);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.35, 1, 1, 1, 0.7);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

void drawStar(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2;
    drawSpark(c);
    star(cr, mid, mid, mid * 0.98, mid * 0.22, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
}

void drawRing(Canvas& c) {
    cairo_t* cr = c.cr();
    const double mid = c.width() / 2;
    circle(cr, mid, mid, mid * 0.78);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, mid * 0.36);
    cairo_stroke(cr);
    circle(cr, mid, mid, mid * 0.78);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, mid * 0.14);
    cairo_stroke(cr);
}

}  // namespace

void addParticlePictures(std::vector<Picture>& out) {
    out.push_back({"particle-spark.png", kParticleSide, kParticleSide, drawSpark});
    out.push_back({"particle-star.png", kParticleSide, kParticleSide, drawStar});
    out.push_back({"particle-ring.png", kParticleSide * 2, kParticleSide * 2, drawRing});
}

bool writeParticles(const std::string& folder) {
    const std::filesystem::path dir(folder);
    bool ok = writeText(dir / "explosion2.plist", kExplosion);
    ok = writeText(dir / "pickup.plist", kPickup) && ok;
    ok = writeText(dir / "target.plist", kTarget) && ok;
    return ok;
}

}  // namespace artgen
