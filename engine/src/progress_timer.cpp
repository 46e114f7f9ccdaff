/*
 * Draws part of a sprite's picture to show a percentage, as a growing bar or as a clock-like
 * sweep. The setters clamp their input, so draw can rely on a midpoint and change rate within 0 to
 * 1. Draw works in unit coordinates over the content, and its vertex helper turns them into world
 * positions and texture coordinates. The sprite lends its frame, colour and opacity but is not
 * drawn itself.
 */
#include "engine/progress_timer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/renderer.h"

namespace engine {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new ProgressTimer();
    if (!timer->initWithSprite(sprite)) {
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    sprite_ = sprite;
    // The size is copied at this moment; a later change of the sprite's size is not followed until
    // setSprite is called again.
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage) {
    percentage_ = std::clamp(percentage, kProgressMin, kProgressMax);
}

void ProgressTimer::setMidpoint(const Vec2& midpoint) {
    midpoint_ = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setBarChangeRate(const Vec2& rate) {
    barChangeRate_ = Vec2(std::clamp(rate.x, 0.0f, 1.0f), std::clamp(rate.y, 0.0f, 1.0f));
}

namespace {

// Where a ray from the midpoint at angle a (radians, clockwise from straight up) leaves the unit square.
Vec2 edgePoint(const Vec2& m, double a) {
    // Sine for x and cosine for y put angle 0 at the top and a quarter turn at the right.
    double dx = std::sin(a), dy = std::cos(a);
    double t = 1e9;
    // The smallest distance t to an edge ahead of the ray wins. The 1e-9 tests skip edges the ray
    // runs parallel to, which would divide by nearly zero. From (0.5, 0.5) at angle 0 the top edge
    // gives t = 0.5 and the point (0.5, 1).
    if (dx > 1e-9) t = std::min(t, (1 - m.x) / dx);
    if (dx < -1e-9) t = std::min(t, -m.x / dx);
    if (dy > 1e-9) t = std::min(t, (1 - m.y) / dy);
    if (dy < -1e-9) t = std::min(t, -m.y / dy);
    return {static_cast<float>(m.x + dx * t), static_cast<float>(m.y + dy * t)};
}

}  // namespace

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
    if (!renderer || !sprite_ || percentage_ <= 0) return;
    SpriteFrame* frame = sprite_->getSpriteFrame();
    Texture2D* texture = frame ? frame->getTexture() : nullptr;
    if (!texture || texture->getPixelsWide() == 0 || texture->getPixelsHigh() == 0) return;
    const Rect& fr = frame->getRectInPixels();
    const float tw = static_cast<float>(texture->getPixelsWide()),
                th = static_cast<float>(texture->getPixelsHigh());
    const Size size = getContentSize();
    const Color3B& c = sprite_->getColor();
    // The two opacities multiply: 128 and 128 give 128 * 128 / 255 = 64.
    const Color4B color{c.r, c.g, c.b, static_cast<uint8_t>(unsigned(opacity) * sprite_->getOpacity() / 255)};
    // A point in 0..1 of the content (y up) to a vertex.
    auto vertex = [&](const Vec2& q) {
        Vec2 uv((fr.getMinX() + q.x * fr.size.width) / tw, (fr.getMinY() + (1 - q.y) * fr.size.height) / th);
        return Vertex{nodeToWorld.apply({q.x * size.width, q.y * size.height}), uv, color};
    };
    std::vector<Vertex> tris;
    if (type_ == ProgressTimerType::Bar) {
        float alpha = percentage_ / kProgressMax;
        // Half the visible extent on each axis. At 50 percent with rate (1, 0), off is (0.25,
        // 0.5), so a centred midpoint shows x from 0.25 to 0.75 at full height. An axis with rate
        // 0 does not depend on the percentage.
        Vec2 off((1 - barChangeRate_.x + alpha * barChangeRate_.x) / 2,
                 (1 - barChangeRate_.y + alpha * barChangeRate_.y) / 2);
        Vec2 lo(std::clamp(midpoint_.x - off.x, 0.0f, 1.0f), std::clamp(midpoint_.y - off.y, 0.0f, 1.0f));
        Vec2 hi(std::clamp(midpoint_.x + off.x, 0.0f, 1.0f), std::clamp(midpoint_.y + off.y, 0.0f, 1.0f));
        if (reverse_) {  // grow from the mirrored side
            Vec2 l = lo;
            lo = Vec2(1 - hi.x, 1 - hi.y);
            hi = Vec2(1 - l.x, 1 - l.y);
        }
        Vertex a = vertex(lo), b = vertex({hi.x, lo.y}), d = vertex(hi), e = vertex({lo.x, hi.y});
        tris = {a, b, d, a, d, e};
    } else {
        // Clockwise from twelve o'clock (counter-clockwise when reversed), through every corner passed.
        const double sweep = 2 * std::numbers::pi * percentage_ / kProgressMax;
        const double dir = reverse_ ? -1 : 1;
        std::vector<double> angles{0};
        for (Vec2 corner : {Vec2(1, 1), Vec2(1, 0), Vec2(0, 0), Vec2(0, 1)}) {
            // The swapped atan2 arguments match edgePoint's clock angles. Multiplying by dir
            // measures the corner along the sweep, and dir is applied again below to return to
            // real angles.
            double a = std::atan2(corner.x - midpoint_.x, corner.y - midpoint_.y) * dir;
            if (a < 0) a += 2 * std::numbers::pi;
            if (a < sweep) angles.push_back(a);
        }
        std::sort(angles.begin(), angles.end());
        // The corners kept are below sweep, so appending it keeps the list sorted. At 25 percent
        // with a centred midpoint the list is 0, pi/4, pi/2: two triangles that meet in the top
        // right corner.
        angles.push_back(sweep);
        Vertex centre = vertex(midpoint_);
        for (size_t i = 0; i + 1 < angles.size(); ++i) {
            tris.push_back(centre);
            tris.push_back(vertex(edgePoint(midpoint_, angles[i] * dir)));
            tris.push_back(vertex(edgePoint(midpoint_, angles[i + 1] * dir)));
        }
    }
    renderer->drawTriangles(texture, tris.data(), tris.size());
}

}  // namespace engine
