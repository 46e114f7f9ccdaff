// geometry.h — points, sizes, rectangles, affine transforms and colors of the engine.
//
// Coordinates are in points with y up (the design space); the view converts to pixels.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// A plain value type for both positions and offsets, which is why Point is only an alias. The
// operators return new values; only += changes the object it is called on.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // The divisor is not checked, so the caller must rule out 0 first.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    // Exact float comparison with no tolerance: two points that reached the same spot through
    // different arithmetic can compare unequal.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
};
using Point = Vec2;

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// Stored as the lower-left corner plus a size, since y points up. Sizes are not normalised: a
// negative width puts getMaxX() below getMinX(), and containsPoint() is then false for every
// point.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width / 2; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidY() const { return origin.y + size.height / 2; }
    // Edges count as inside, so a touch on a button's border still hits it.
    constexpr bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Tests for a gap on either axis and negates it. The comparisons are strict, so rectangles
    // that merely touch intersect: x ranges 0..10 and 10..15 do, because 10 < 10 is false.
    constexpr bool intersectsRect(const Rect& r) const {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
};

// | a c tx |
// | b d ty |   applied to column vectors (x, y, 1).
struct AffineTransform {
    // The defaults form the identity, so {} leaves points unchanged. Brace initialisation fills
    // column by column: {1, 0, 0, 1, 5, 0} moves a point 5 to the right.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    constexpr Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this after other: apply other first, then this.
    constexpr AffineTransform concat(const AffineTransform& o) const {
        // Order matters. With this scaling by 2 and o moving x by 3, tx becomes 2 * 3 = 6, so x =
        // 1 maps to 2 + 6 = 8, the same as (1 + 3) * 2.
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    AffineTransform inverse() const {
        float det = a * d - b * c;
        // A transform that flattens an axis, such as a scale of 0, cannot be undone. The identity
        // comes back instead of a division by zero, and callers cannot tell it from a real result.
        if (det == 0) return {};
        float id = 1.0f / det;
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
    Rect applyToRect(const Rect& r) const;
};

// The constructors let Color3B(r, g, b) compile where a compiler lacks C++20's parenthesised
// aggregate initialisation (emscripten's clang).
struct Color3B {
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

}  // namespace engine
