// software_renderer.h — draws node trees into an RGBA image in memory, and writes it as PNG.
//
// No display needed. The image is the design size times a scale (the content scale factor by
// default), rows from the top. Textures are sampled bilinearly; edges are not anti-aliased.
// Triangles are drawn span by span with integer sampling and blending; engine/reference keeps the
// float rasteriser this one replaced, and a test holds the two within one unit per channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer.h"

namespace engine {

class SoftwareRenderer : public Renderer {
public:
    // scale <= 0: the director's content scale factor at each beginFrame.
    explicit SoftwareRenderer(float scale = 0);

    void setClearColor(const Color4B& c) { clear_ = c; }
    void beginFrame(const Size& designSize) override;
    void endFrame() override {}
    void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count) override;
    void beginClipMask(float alphaThreshold, bool inverted) override;
    void endClipMask() override;
    void popClip() override;

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    float getScale() const { return scale_; }
    // RGBA, straight alpha, rows from the top.
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    Color4B pixelAt(int x, int y) const;
    // The pixel under a design-space point.
    Color4B pixelAtPoint(const Vec2& p) const;
    bool writePng(const std::string& path) const;

private:
    struct Mask {
        std::vector<uint8_t> bits;  // 1 where drawing shows
        float threshold = 0;
        bool inverted = false;
        bool building = false;
    };
    void rasterize(Texture2D* texture, const Vertex& a, const Vertex& b, const Vertex& c);

    float requestedScale_;
    float scale_ = 1;
    int width_ = 0, height_ = 0;
    float designHeight_ = 0;
    Color4B clear_{0, 0, 0, 255};
    std::vector<uint8_t> pixels_;
    std::vector<Mask> masks_;  // the first maskDepth_ are in use; the rest keep their storage
    size_t maskDepth_ = 0;
    std::vector<const uint8_t*> activeMasks_;  // bits of the masks the current draw must pass
};

// Writes RGBA rows (from the top) as a PNG file; false when the file cannot be written.
bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine
