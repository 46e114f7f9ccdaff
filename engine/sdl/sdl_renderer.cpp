// sdl_renderer.cpp — the Renderer on SDL_RenderGeometry; clip masks approximated by clip rectangles.
#include "engine_sdl/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/sprite.h"

namespace engine::sdl {
namespace {

constexpr size_t kBytesPerPixel = 4;
// Textures kept uploaded at once; past this the cache starts afresh (a screen uses a few dozen).
constexpr size_t kMaxCachedTextures = 512;

// Both sides use 8-bit channels, so nothing is scaled.
SDL_Color toSdl(const Color4B& c) {
    return SDL_Color{c.r, c.g, c.b, c.a};
}

}  // namespace

// Borrows the SDL renderer and never destroys it. A null one is accepted: the drawing methods then
// return early.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        maxTextureWidth_ = info.max_texture_width;
        maxTextureHeight_ = info.max_texture_height;
    }
}

// Must run while renderer_ is still alive, because SDL_DestroyRenderer frees its textures and
// would leave the cached handles dangling.
SdlRenderer::~SdlRenderer() {
    releaseTextures();
}

// Drops the whole cache; textureFor() uploads each texture again when it is next drawn. Also suits
// a device reset, where the old handles have lost their contents.
void SdlRenderer::releaseTextures() {
    for (auto& [key, cached] : textures_) {
        if (cached.texture) SDL_DestroyTexture(cached.texture);
    }
    textures_.clear();
}

// Frames

void SdlRenderer::beginFrame(const Size& designSize) {
    if (!renderer_) return;
    // A mask left open by the last frame must not clip this one.
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);

    // The same mapping as Director::convertToGL, in the other direction, then frame to output pixels
    // (they differ only on a high-density display).
    Director* director = Director::getInstance();
    Size frame = director->getFrameSize();
    // Without a usable frame size the output size stands in, which avoids dividing by zero and
    // makes both ratios 1.
    if (frame.width <= 0 || frame.height <= 0) frame = Size(float(outputWidth_), float(outputHeight_));
    const float toOutputX = outputWidth_ / frame.width;
    const float toOutputY = outputHeight_ / frame.height;
    const float viewX = director->getViewScaleX(), viewY = director->getViewScaleY();
    // For a 1600x1200 output, an 800x600 frame, a 480x320 design and view scale 1.5, the ratio is
    // 2 and the scale is 3. The scaled design is 720x480 in the frame, so the offsets that centre
    // it are (800 - 720) / 2 * 2 = 80 and (600 - 480) / 2 * 2 = 120.
    scaleX_ = viewX * toOutputX;
    scaleY_ = viewY * toOutputY;
    offsetX_ = (frame.width - designSize.width * viewX) / 2 * toOutputX;
    offsetY_ = (frame.height - designSize.height * viewY) / 2 * toOutputY;
    designHeight_ = designSize.height;

    SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, clear_.a);
    SDL_RenderClear(renderer_);
    // Untextured triangles blend by the draw blend mode.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void SdlRenderer::endFrame() {
    if (!renderer_) return;
    if (captureRequested_) {
        // Cleared first, so one request gives one attempt even if the read fails.
        captureRequested_ = false;
        readBack();
    }
    SDL_RenderPresent(renderer_);
}

void SdlRenderer::readBack() {
    // The back buffer is undefined after a present, so this runs just before it.
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The size noted by beginFrame(), so the capture matches what was drawn in this frame.
    const int w = outputWidth_, h = outputHeight_;
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * kBytesPerPixel);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(),
                             w * int(kBytesPerPixel)) != 0) {
        ENGINE_LOGW("SdlRenderer: SDL_RenderReadPixels failed: %s", SDL_GetError());
        return;
    }
    // The window is opaque whatever the back buffer's alpha holds.
    for (size_t i = 3; i < pixels.size(); i += kBytesPerPixel) pixels[i] = 255;
    // Reached only after a successful read, so the pixels and their size change together.
    captured_ = std::move(pixels);
    capturedWidth_ = w;
    capturedHeight_ = h;
}

// Triangles

Vec2 SdlRenderer::toPixels(const Vec2& p) const {
    // Design space has y going up and SDL has it going down, hence the flip. With scale 3, offsets
    // 80 and 120 and a design height of 320, the point (0, 0) lands at (80, 120 + 320 * 3) = (80,
    // 1080), the bottom left.
    return {offsetX_ + p.x * scaleX_, offsetY_ + (designHeight_ - p.y) * scaleY_};
}

void SdlRenderer::drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count) {
    if (!renderer_ || !vertices) return;
    // Leftover vertices that do not make a full triangle are dropped: 8 become 6.
    count -= count % 3;
    if (count == 0) return;
    // While a mask is being built its triangles only widen the mask's box; they are not painted.
    if (!clips_.empty() && clips_.back().building) {
        noteMaskDrawing(vertices, count);
        return;
    }
    // applyClip() leaves SDL's rectangle alone for empty bounds, so the drawing has to be stopped
    // here.
    if (!clips_.empty() && currentBounds().empty()) return;
    SDL_Texture* sdlTexture = nullptr;
    if (texture) {
        sdlTexture = textureFor(texture);
        // Known size but no pixels: draw nothing, as the software renderer does.
        if (!sdlTexture) return;
    }
    scratch_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Vertex& v = vertices[i];
        Vec2 p = toPixels(v.pos);
        scratch_[i].position = SDL_FPoint{p.x, p.y};
        scratch_[i].color = toSdl(v.color);
        scratch_[i].tex_coord = SDL_FPoint{v.uv.x, v.uv.y};
    }
    if (SDL_RenderGeometry(renderer_, sdlTexture, scratch_.data(), int(count), nullptr, 0) != 0) {
        ENGINE_LOGD("SdlRenderer: SDL_RenderGeometry failed: %s", SDL_GetError());
    }
}

// Returns the uploaded copy, creating it on first use, or null when there is nothing to draw. The
// cache owns the handle, so use it at once: a later call may destroy it.
SDL_Texture* SdlRenderer::textureFor(Texture2D* texture) {
    const std::string& key = texture->getKey();
    const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    auto it = textures_.find(key);
    // A hit needs the same key, the same object and the same size. It may return null, for a
    // texture that already failed.
    if (it != textures_.end() && it->second.source == texture && it->second.width == w &&
        it->second.height == h) {
        return it->second.texture;
    }
    // Looked at only after a miss, so an uploaded texture does not need its pixels here again.
    const std::vector<uint8_t>& pixels = texture->getPixels();
    if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h) * kBytesPerPixel) return nullptr;
    // The stale entry goes before the limit check, since releaseTextures() would invalidate the
    // iterator.
    if (it != textures_.end()) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
    }
    if (textures_.size() >= kMaxCachedTextures) releaseTextures();

    CachedTexture cached{nullptr, texture, w, h};
    // A limit of zero counts as no limit.
    if ((maxTextureWidth_ > 0 && w > maxTextureWidth_) || (maxTextureHeight_ > 0 && h > maxTextureHeight_)) {
        // Kept as an empty entry so the warning is not repeated every frame.
        ENGINE_LOGW("SdlRenderer: texture %s (%dx%d) is larger than this renderer allows (%dx%d); not drawn",
                    key.c_str(), w, h, maxTextureWidth_, maxTextureHeight_);
        textures_[key] = cached;
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        ENGINE_LOGW("SdlRenderer: cannot create texture %s: %s", key.c_str(), SDL_GetError());
        // Remembering the failure stops a new attempt and warning on each draw.
        textures_[key] = cached;
        return nullptr;
    }
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * int(kBytesPerPixel));
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    cached.texture = t;
    textures_[key] = cached;
    return t;
}

// Clipping

SdlRenderer::ClipRect SdlRenderer::outputRect() const {
    return {0, 0, float(outputWidth_), float(outputHeight_)};
}

// Masks still being built have no final bounds, so the search goes from the innermost clip
// outwards to the first finished one, or to the whole output.
SdlRenderer::ClipRect SdlRenderer::currentBounds() const {
    for (auto it = clips_.rbegin(); it != clips_.rend(); ++it) {
        if (!it->building) return it->bounds;
    }
    return outputRect();
}

void SdlRenderer::beginClipMask(float alphaThreshold, bool inverted) {
    if (!warnedMask_) {
        warnedMask_ = true;
        ENGINE_LOGW(
            "SdlRenderer: beginClipMask: stencil masks are not supported on the SDL back end; "
            "clipping to the mask's bounding box");
    }
    if (inverted && !warnedInverted_) {
        warnedInverted_ = true;
        ENGINE_LOGW(
            "SdlRenderer: beginClipMask: inverted masks are not supported on the SDL back end; "
            "not clipping");
    }
    // Starts from the parent's bounds, which endClipMask() narrows. An inverted mask keeps them as
    // they are, but is still pushed so that popClip() has its entry to remove.
    Clip clip;
    clip.bounds = currentBounds();
    clip.building = true;
    clip.clips = !inverted;
    // Scaled to the range of vertex alpha: 0.5 gives 127.5, so alpha 127 is ignored and 128
    // counts.
    clip.threshold = std::clamp(alphaThreshold, 0.0f, 1.0f) * 255.0f;
    clips_.push_back(clip);
}

void SdlRenderer::noteMaskDrawing(const Vertex* vertices, size_t count) {
    Clip& clip = clips_.back();
    for (size_t i = 0; i + 2 < count; i += 3) {
        // Texture alpha only lowers the vertex alpha, so a triangle whose vertices are all at or
        // under the threshold cannot reach it.
        uint8_t alpha = std::max({vertices[i].color.a, vertices[i + 1].color.a, vertices[i + 2].color.a});
        if (alpha <= clip.threshold) continue;
        for (size_t k = i; k < i + 3; ++k) {
            Vec2 p = toPixels(vertices[k].pos);
            // The first accepted point seeds the box, so it covers nothing that was not drawn.
            if (!clip.sawDrawing) {
                clip.drawn = {p.x, p.y, p.x, p.y};
                clip.sawDrawing = true;
                continue;
            }
            clip.drawn.minX = std::min(clip.drawn.minX, p.x);
            clip.drawn.minY = std::min(clip.drawn.minY, p.y);
            clip.drawn.maxX = std::max(clip.drawn.maxX, p.x);
            clip.drawn.maxY = std::max(clip.drawn.maxY, p.y);
        }
    }
}

// Turns the collected box into a clip; drawing afterwards is content and no longer mask.
void SdlRenderer::endClipMask() {
    if (clips_.empty() || !clips_.back().building) return;
    Clip& clip = clips_.back();
    clip.building = false;
    if (clip.clips) {
        const ClipRect parent = clip.bounds;
        const ClipRect drawn = clip.sawDrawing ? clip.drawn : ClipRect{};
        // Intersecting keeps a nested clip inside its parent. A parent of x 0 to 800 and a mask of
        // x 700 to 900 give 700 to 800.
        clip.bounds = {std::max(parent.minX, drawn.minX), std::max(parent.minY, drawn.minY),
                       std::min(parent.maxX, drawn.maxX), std::min(parent.maxY, drawn.maxY)};
    }
    applyClip();
}

// Removes the innermost clip, finished or not, and puts the enclosing bounds back in force.
void SdlRenderer::popClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    applyClip();
}

void SdlRenderer::applyClip() {
    if (!renderer_) return;
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const ClipRect b = currentBounds();
    // Empty bounds draw nothing at all (drawTriangles checks), so the rectangle does not matter then.
    if (b.empty()) return;
    SDL_Rect r;
    // Rounds outwards so partly covered edge pixels stay: 10.4 to 20.2 becomes x 10 and width 21 -
    // 10 = 11.
    r.x = int(std::floor(b.minX));
    r.y = int(std::floor(b.minY));
    r.w = int(std::ceil(b.maxX)) - r.x;
    r.h = int(std::ceil(b.maxY)) - r.y;
    SDL_RenderSetClipRect(renderer_, &r);
}

}  // namespace engine::sdl
