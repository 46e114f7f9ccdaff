// software_renderer.h — draws node trees into an RGBA image in memory, and writes it as PNG.
//
// No display needed. The image is the design size times a scale (the content scale factor by
// default), rows from the top. Textures are sampled bilinearly; edges are not anti-aliased.
// Triangles are drawn span by span with integer sampling and blending; the float rasteriser this one
// replaced is kept with the tests (tests/unit/engine/reference), which hold the two within one unit per
// channel.
//
// A frame that follows a finished one (endFrame) of the same size is kept until endFrame and then
// drawn only where it differs from that one: the draws of both frames are matched in order, and the
// boxes of those without a twin are cleared and redrawn from every draw that reaches them. Pixels
// outside them would come out of a full redraw exactly as they are, so the image is the same. While
// a frame is drawn at endFrame, what an unturned opaque picture drawn later covers is left out of the
// draws below it, since the picture sets those pixels whatever they hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ref.h"
#include "engine/renderer.h"
#include "engine/sprite.h"

namespace engine {

class SoftwareRenderer : public Renderer {
public:
    // scale <= 0: the director's content scale factor at each beginFrame.
    explicit SoftwareRenderer(float scale = 0);

    void setClearColor(const Color4B& c) { clear_ = c; }
    // On by default. Off: every frame is drawn whole.
    void setRedrawChangedOnly(bool on) { changedOnly_ = on; }
    // On by default: runs of opaque texels are drawn four pixels at a time where the CPU allows (AVX2,
    // found at run time). Off: one by one. The pixels are the same either way.
    void setVectorSpans(bool on) { vectorSpans_ = on; }
    void beginFrame(const Size& designSize) override;
    void endFrame() override;
    void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count) override;
    void beginClipMask(float alphaThreshold, bool inverted) override;
    void endClipMask() override;
    void popClip() override;

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    float getScale() const { return scale_; }
    // RGBA, straight alpha, rows from the top.
    // The image as of the last endFrame (or, for a frame drawn whole, of the last draw).
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    // Pixels the last finished frame drew afresh (the whole image when it was drawn whole).
    size_t getRedrawnPixels() const { return redrawnPixels_; }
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
    // Pixel rows and columns, both ends in.
    struct Box {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        bool empty() const { return x0 > x1 || y0 > y1; }
        friend Box meet(const Box& a, const Box& b) {
            return Box{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                       std::min(a.y1, b.y1)};
        }
        size_t area() const { return empty() ? 0 : static_cast<size_t>(x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    // One call of the frame, kept to compare with the next frame's and to draw again.
    struct Command {
        enum class Kind : uint8_t { triangles, beginMask, endMask, popClip };
        Kind kind = Kind::triangles;
        RefPtr<Texture2D> texture;    // held, so no other texture takes its address while compared
        size_t first = 0, count = 0;  // in the frame's vertices
        float threshold = 0;
        bool inverted = false;
        uint64_t hash = 0;
        Box box;    // every pixel its triangles can reach
        Box cover;  // pixels it sets whatever lies below (an unturned opaque picture), or none
    };
    struct Frame {
        std::vector<Command> commands;
        std::vector<Vertex> vertices;
        int width = 0, height = 0;
        float scale = 0, designHeight = 0;
        Color4B clear;
        bool finished = false;
    };

    void record(Command::Kind kind, Texture2D* texture, const Vertex* v, size_t count, float threshold,
                bool inverted);
    bool same(const Command& a, const Frame& fa, const Command& b, const Frame& fb) const;
    std::vector<Box> changedBoxes() const;
    void replay(const Box& region);
    // Clears box except the pixels of keep.
    void clearBox(const Box& box, const Box& keep);
    void drawNow(Texture2D* texture, const Vertex* v, size_t count);
    void beginMaskNow(float threshold, bool inverted);
    Box boxOf(const Vertex& a, const Vertex& b, const Vertex& c) const;
    Box coverOf(Texture2D* texture, const Vertex* v, size_t count);
    int opaqueInset(Texture2D* texture, const Box& texels);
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
    bool changedOnly_ = true;
    bool vectorSpans_ = true;
    bool deferred_ = false;   // this frame's draws wait for endFrame
    bool sameImage_ = false;  // this frame has the last one's size, scale and clear color
    Box region_;              // the pixels drawn now
    Frame frame_, previous_;
    size_t recordedMaskDepth_ = 0;  // clips open where the frame's calls have got to
    Box hole_;                      // pixels a later call covers, left out of the call drawn now
    // Texel rectangles of textures checked for opaque texels: how far in from their edges every texel is
    // opaque (-1: nowhere near). The textures are held so that no other takes their address.
    struct OpaqueKey {
        Texture2D* texture;
        int x0, y0, x1, y1;
        bool operator<(const OpaqueKey& o) const {
            return std::tie(texture, x0, y0, x1, y1) < std::tie(o.texture, o.x0, o.y0, o.x1, o.y1);
        }
    };
    std::map<OpaqueKey, std::pair<RefPtr<Texture2D>, int>> opaqueInsets_;
    size_t redrawnPixels_ = 0;
};

// Writes RGBA rows (from the top) as a PNG file; false when the file cannot be written.
bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine
