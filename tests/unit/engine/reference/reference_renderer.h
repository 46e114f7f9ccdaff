// reference_renderer.h — the software renderer as it was before its span rasteriser: every pixel of a
// triangle's bounding box tested against the three edges, float bilinear sampling and float blending.
//
// Slow on purpose and kept unchanged: the pixel-comparison test and the renderer benchmark hold the
// software renderer against it. Nothing the game ships links it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer.h"

namespace engine {

class ReferenceRenderer : public Renderer {
public:
    // scale <= 0: the director's content scale factor at each beginFrame.
    explicit ReferenceRenderer(float scale = 0);

    void setClearColor(const Color4B& c) { clear_ = c; }
    void beginFrame(const Size& designSize) override;
    void endFrame() override {}
    void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count) override;
    void beginClipMask(float alphaThreshold, bool inverted) override;
    void endClipMask() override;
    void popClip() override;

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    // RGBA, straight alpha, rows from the top.
    const std::vector<uint8_t>& getPixels() const { return pixels_; }

private:
    struct Mask {
        std::vector<uint8_t> bits;  // 1 where drawing shows
        float threshold = 0;
        bool inverted = false;
        bool building = false;
    };
    void rasterize(Texture2D* texture, const Vertex& a, const Vertex& b, const Vertex& c);
    void plot(int x, int y, float r, float g, float b, float a);
    bool visible(size_t index) const;

    float requestedScale_;
    float scale_ = 1;
    int width_ = 0, height_ = 0;
    float designHeight_ = 0;
    Color4B clear_{0, 0, 0, 255};
    std::vector<uint8_t> pixels_;
    std::vector<Mask> masks_;
};

}  // namespace engine
