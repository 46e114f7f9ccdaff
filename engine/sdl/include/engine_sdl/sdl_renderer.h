// sdl_renderer.h — the engine's Renderer on SDL2's 2-D renderer.
//
// Triangles go through SDL_RenderGeometry, so sprites keep their full affine transform. Textures are
// uploaded from Texture2D::getPixels on first use and cached by texture key; blending is straight
// alpha, like the software renderer. Design space maps to the output as the director's view says
// (view scale, borders centred), so the scene fills the window as the resolution policy wants.
//
// Limitation: SDL's renderer has no stencil, so a clip mask is approximated by the bounding box of
// what was drawn into it (SDL_RenderSetClipRect), and an inverted mask does not clip at all. Each
// approximation logs one warning the first time it is used.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/renderer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine::sdl {

class SdlRenderer : public engine::Renderer {
public:
    // Draws into this SDL renderer, which the caller owns and keeps alive longer than this object.
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void setClearColor(const Color4B& c) { clear_ = c; }

    void beginFrame(const Size& designSize) override;
    // Presents the frame (after reading it back when a capture was asked for).
    void endFrame() override;
    void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count) override;
    void beginClipMask(float alphaThreshold, bool inverted) override;
    void endClipMask() override;
    void popClip() override;

    // The next endFrame reads the frame back (RGBA rows from the top, opaque) before presenting it.
    void captureNextFrame() { captureRequested_ = true; }
    // The last frame read back; empty until one was.
    const std::vector<uint8_t>& getCapturedPixels() const { return captured_; }
    int getCapturedWidth() const { return capturedWidth_; }
    int getCapturedHeight() const { return capturedHeight_; }

    // Drops every uploaded texture (the device was reset, or to free memory); they upload again on use.
    void releaseTextures();
    size_t cachedTextureCount() const { return textures_.size(); }

private:
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        const Texture2D* source = nullptr;  // re-upload when another object takes the key
        int width = 0, height = 0;
    };
    // A pixel rectangle; empty when nothing may show.
    struct ClipRect {
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool empty() const { return maxX <= minX || maxY <= minY; }
    };
    struct Clip {
        ClipRect bounds;        // what the mask lets through, intersected with the masks below
        bool building = false;  // between beginClipMask and endClipMask
        bool clips = true;      // an inverted mask lets everything through
        float threshold = 0;    // alpha 0..255 a mask triangle must exceed to count
        bool sawDrawing = false;
        ClipRect drawn;  // bounding box of what was drawn into the mask
    };

    SDL_Texture* textureFor(Texture2D* texture);
    Vec2 toPixels(const Vec2& designPoint) const;
    ClipRect outputRect() const;
    ClipRect currentBounds() const;
    void applyClip();
    void noteMaskDrawing(const Vertex* vertices, size_t count);
    void readBack();

    SDL_Renderer* renderer_;
    Color4B clear_{0, 0, 0, 255};
    std::map<std::string, CachedTexture> textures_;
    std::vector<SDL_Vertex> scratch_;
    std::vector<Clip> clips_;
    // Design point to output pixel: px = offsetX + x * scaleX, py = offsetY + (designHeight - y) * scaleY.
    float scaleX_ = 1, scaleY_ = 1, offsetX_ = 0, offsetY_ = 0, designHeight_ = 0;
    int outputWidth_ = 0, outputHeight_ = 0;
    int maxTextureWidth_ = 0, maxTextureHeight_ = 0;  // 0: no limit known
    bool captureRequested_ = false;
    std::vector<uint8_t> captured_;
    int capturedWidth_ = 0, capturedHeight_ = 0;
    bool warnedMask_ = false, warnedInverted_ = false;
};

}  // namespace engine::sdl
