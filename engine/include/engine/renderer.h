// renderer.h — what the node tree draws into. Back ends (the software renderer, the SDL window)
// implement the few primitives; the helpers below build on them.
//
// Positions are in design space (y up). Colors are straight (not premultiplied) RGBA and multiply the
// texture's color; a null texture draws the flat color.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/geometry.h"

namespace engine {

class Texture2D;

struct Vertex {
    Vec2 pos;
    Vec2 uv;  // 0..1 across the texture, v down from the top row
    Color4B color;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame(const Size& designSize) = 0;
    virtual void endFrame() = 0;
    // count is a multiple of 3.
    virtual void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count) = 0;

    // Clipping. What is drawn between beginClipMask and endClipMask is not shown: it builds a mask of
    // the pixels whose alpha exceeds the threshold (or of all the others when inverted). Until the
    // matching popClip, drawing shows only inside that mask and every mask below it.
    virtual void beginClipMask(float alphaThreshold, bool inverted) = 0;
    virtual void endClipMask() = 0;
    virtual void popClip() = 0;

    // A rectangle in node space.
    void fillRect(const AffineTransform& nodeToWorld, const Rect& rect, const Color4B& color);
    // A texture region (uv, 0..1) drawn over a rectangle in node space.
    void drawQuad(Texture2D* texture, const AffineTransform& nodeToWorld, const Rect& rect, const Rect& uv,
                  const Color4B& color, bool flipX = false, bool flipY = false);
};

}  // namespace engine
