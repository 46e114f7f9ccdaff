/*
 * Draws triangles into an RGBA byte buffer, testing one pixel centre after another. beginFrame
 * sizes and clears that buffer, drawTriangles cuts the vertex list into threes, rasterize finds
 * the covered centres and interpolates color and texture there, and plot either blends the result
 * or, while the newest clip mask is being built, marks that mask's bits. Buffer, scale and mask
 * stack are shared by these steps, so beginFrame has to come first. A mask goes through
 * beginClipMask, its stencil drawing, endClipMask, the clipped drawing and popClip, in that order.
 */
#include "reference_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/sprite.h"

namespace engine {
namespace {

// Largest image side we draw; a bigger request is a mistake, not a screenshot.
constexpr int kMaxSide = 8192;

struct Sample {
    float r, g, b, a;
};

// Texel centres lie at half steps, hence the 0.5: with w = 4, u = 0.5 gives x = 1.5, halfway
// between texels 1 and 2. The clamp makes coordinates outside 0..1 repeat the edge texel. Needs w
// and h of at least 1 and w * h * 4 bytes, which rasterize checks before it calls.
Sample sampleBilinear(const std::vector<uint8_t>& px, int w, int h, float u, float v) {
    float x = std::clamp(u * w - 0.5f, 0.0f, static_cast<float>(w - 1));
    float y = std::clamp(v * h - 0.5f, 0.0f, static_cast<float>(h - 1));
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    float fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy, int ch) {
        return static_cast<float>(px[(static_cast<size_t>(yy) * w + xx) * 4 + ch]);
    };
    Sample s{};
    float* out[4] = {&s.r, &s.g, &s.b, &s.a};
    for (int ch = 0; ch < 4; ++ch) {
        // Interpolate color weighted by alpha, so transparent texels do not darken edges.
        float a00 = at(x0, y0, 3), a10 = at(x1, y0, 3), a01 = at(x0, y1, 3), a11 = at(x1, y1, 3);
        float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
        // Dividing the weighted color by this alpha takes the weight out again. Halfway between an
        // opaque texel of red 200 and a transparent one, alpha is 127.5 and red is 200 * 255 * 0.5
        // / 127.5 = 200, not 100.
        float alpha = a00 * w00 + a10 * w10 + a01 * w01 + a11 * w11;
        if (ch == 3) {
            *out[ch] = alpha / 255.0f;
        } else if (alpha > 0) {
            *out[ch] = (at(x0, y0, ch) * a00 * w00 + at(x1, y0, ch) * a10 * w10 + at(x0, y1, ch) * a01 * w01 +
                        at(x1, y1, ch) * a11 * w11) /
                       alpha / 255.0f;
        } else {
            *out[ch] = 0;
        }
    }
    return s;
}

}  // namespace

ReferenceRenderer::ReferenceRenderer(float scale) : requestedScale_(scale) {}

void ReferenceRenderer::beginFrame(const Size& designSize) {
    scale_ = requestedScale_ > 0 ? requestedScale_ : Director::getInstance()->getContentScaleFactor();
    if (scale_ <= 0) scale_ = 1;
    // The clamp leaves scale_ alone, so a picture over the limit is cropped at the right and
    // bottom, not shrunk. A negative size becomes 0, and drawTriangles then draws nothing.
    width_ = std::clamp(static_cast<int>(std::lround(designSize.width * scale_)), 0, kMaxSide);
    height_ = std::clamp(static_cast<int>(std::lround(designSize.height * scale_)), 0, kMaxSide);
    designHeight_ = designSize.height;
    pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = clear_.r;
        pixels_[i + 1] = clear_.g;
        pixels_[i + 2] = clear_.b;
        pixels_[i + 3] = clear_.a;
    }
    // Mask bits are indexed like the pixels, so masks of the last frame would not fit a buffer of
    // another size.
    masks_.clear();
}

// Nested masks intersect: one finished mask with a 0 here is enough to hide the pixel.
bool ReferenceRenderer::visible(size_t index) const {
    for (const Mask& m : masks_) {
        if (m.building) continue;
        if (!m.bits[index]) return false;
    }
    return true;
}

// Takes straight alpha with channels in 0..1. x and y must lie inside the buffer, since the index
// is not checked here; rasterize cuts its box to that range.
void ReferenceRenderer::plot(int x, int y, float r, float g, float b, float a) {
    size_t index = static_cast<size_t>(y) * width_ + x;
    if (!masks_.empty() && masks_.back().building) {
        Mask& m = masks_.back();
        // The comparison is strict, so with a threshold of 0 a fully transparent stencil pixel
        // still marks nothing. Stencil drawing leaves the picture untouched and skips the outer
        // masks, which visible applies later anyway.
        if (a * 255.0f > m.threshold) m.bits[index] = m.inverted ? 0 : 1;
        return;
    }
    if (a <= 0 || !visible(index)) return;
    uint8_t* p = &pixels_[index * 4];
    float da = p[3] / 255.0f;
    // Source-over for straight alpha. Half-transparent white on opaque black gives oa = 1 and a
    // channel of 0.5; on a fully transparent pixel oa = 0.5 and the channel stays 1, because mix
    // divides by oa.
    float oa = a + da * (1 - a);
    if (oa <= 0) return;
    auto mix = [&](float src, uint8_t dst) {
        float v = (src * a + (dst / 255.0f) * da * (1 - a)) / oa;
        return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    p[0] = mix(r, p[0]);
    p[1] = mix(g, p[1]);
    p[2] = mix(b, p[2]);
    p[3] = static_cast<uint8_t>(std::clamp(oa, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void ReferenceRenderer::drawTriangles(Texture2D* texture, const Vertex* v, size_t count) {
    if (width_ == 0 || height_ == 0) return;
    // One or two vertices left at the end are ignored. Writing i + 2 < count avoids count - 2,
    // which would wrap around for an empty list.
    for (size_t i = 0; i + 2 < count; i += 3) rasterize(texture, v[i], v[i + 1], v[i + 2]);
}

namespace {

// Of the two directions of an edge, the one that owns the pixel centres lying on it.
bool ownsEdge(const Vec2& from, const Vec2& to) {
    // Swapping the ends flips the sign of dy, or of the x difference on a level edge, so exactly
    // one direction of an edge with two distinct ends answers true.
    const float dy = to.y - from.y;
    return dy > 0 || (dy == 0 && to.x - from.x > 0);
}

}  // namespace

void ReferenceRenderer::rasterize(Texture2D* texture, const Vertex& va, const Vertex& vb, const Vertex& vc) {
    const std::vector<uint8_t>* px = nullptr;
    int tw = 0, th = 0;
    if (texture) {
        px = &texture->getPixels();
        tw = texture->getPixelsWide();
        th = texture->getPixelsHigh();
        if (px->size() < static_cast<size_t>(tw) * th * 4 || tw == 0 || th == 0) {
            // Known size but no pixels (headless without an image decoder): draw nothing.
            return;
        }
    }
    // Design y grows upwards while rows count from the top: with a design height of 100 and a
    // scale of 2, y = 90 lands at 20.
    auto toPx = [&](const Vec2& p) { return Vec2(p.x * scale_, (designHeight_ - p.y) * scale_); };
    Vec2 a = toPx(va.pos), b = toPx(vb.pos), c = toPx(vc.pos);
    // Twice the signed area. Its sign is the winding, and the weights below divide by it, so a
    // triangle with almost none is dropped.
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 1e-8f) return;
    // One winding for every triangle, so an edge shared by two is walked in opposite directions.
    if (area < 0) {
        // Swapping two corners negates the area, so this recursion goes one level deep.
        rasterize(texture, va, vc, vb);
        return;
    }
    // The box is cut to the buffer, which keeps plot's index in range. For a triangle wholly
    // outside, a minimum exceeds its maximum and the loops do not run.
    int minX = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    int maxX = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    int minY = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    int maxY = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = minY; y <= maxY; ++y) {
        float py = y + 0.5f;
        for (int x = minX; x <= maxX; ++x) {
            float pxf = x + 0.5f;
            // Each value is twice the area between the pixel centre and one edge. Over the full
            // area it becomes the weight of the corner opposite, so e0 belongs to va and e1 to vb.
            float e0 = (b.x - pxf) * (c.y - py) - (b.y - py) * (c.x - pxf);  // edge b to c
            float e1 = (c.x - pxf) * (a.y - py) - (c.y - py) * (a.x - pxf);  // edge c to a
            float e2 = (a.x - pxf) * (b.y - py) - (a.y - py) * (b.x - pxf);  // edge a to b
            if (e0 < 0 || e1 < 0 || e2 < 0) continue;
            // A pixel centre on a shared edge belongs to exactly one of the two triangles.
            if ((e0 == 0 && !ownsEdge(b, c)) || (e1 == 0 && !ownsEdge(c, a)) || (e2 == 0 && !ownsEdge(a, b)))
                continue;
            float w0 = e0 / area, w1 = e1 / area;
            float w2 = 1 - w0 - w1;
            float r = (va.color.r * w0 + vb.color.r * w1 + vc.color.r * w2) / 255.0f;
            float g = (va.color.g * w0 + vb.color.g * w1 + vc.color.g * w2) / 255.0f;
            float bl = (va.color.b * w0 + vb.color.b * w1 + vc.color.b * w2) / 255.0f;
            float al = (va.color.a * w0 + vb.color.a * w1 + vc.color.a * w2) / 255.0f;
            if (px) {
                float u = va.uv.x * w0 + vb.uv.x * w1 + vc.uv.x * w2;
                float v = va.uv.y * w0 + vb.uv.y * w1 + vc.uv.y * w2;
                Sample s = sampleBilinear(*px, tw, th, u, v);
                r *= s.r;
                g *= s.g;
                bl *= s.b;
                al *= s.a;
            }
            plot(x, y, r, g, bl, al);
        }
    }
}

void ReferenceRenderer::beginClipMask(float alphaThreshold, bool inverted) {
    Mask m;
    // Pixels the stencil never touches keep this start value: hidden for a normal mask, shown for
    // an inverted one, where plot clears bits instead of setting them.
    m.bits.assign(static_cast<size_t>(width_) * height_, inverted ? 1 : 0);
    m.threshold = std::clamp(alphaThreshold, 0.0f, 1.0f) * 255.0f;
    m.inverted = inverted;
    m.building = true;
    masks_.push_back(std::move(m));
}

// From here plot blends into the picture again, with the finished mask applied through visible.
// The mask stays on the stack until popClip.
void ReferenceRenderer::endClipMask() {
    if (!masks_.empty()) masks_.back().building = false;
}

void ReferenceRenderer::popClip() {
    if (!masks_.empty()) masks_.pop_back();
}

}  // namespace engine
