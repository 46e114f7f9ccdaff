#include "engine/renderer.h"

namespace engine {

void Renderer::fillRect(const AffineTransform& t, const Rect& r, const Color4B& color) {
    drawQuad(nullptr, t, r, Rect(0, 0, 1, 1), color);
}

void Renderer::drawQuad(Texture2D* texture, const AffineTransform& t, const Rect& r, const Rect& uv,
                        const Color4B& color, bool flipX, bool flipY) {
    float u0 = uv.getMinX(), u1 = uv.getMaxX();
    // Texture rows run down from the top, node space runs up: the top edge takes the smaller v.
    float vTop = uv.getMinY(), vBottom = uv.getMaxY();
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(vTop, vBottom);
    Vertex bl{t.apply({r.getMinX(), r.getMinY()}), {u0, vBottom}, color};
    Vertex br{t.apply({r.getMaxX(), r.getMinY()}), {u1, vBottom}, color};
    Vertex tl{t.apply({r.getMinX(), r.getMaxY()}), {u0, vTop}, color};
    Vertex tr{t.apply({r.getMaxX(), r.getMaxY()}), {u1, vTop}, color};
    const Vertex quad[6] = {bl, br, tr, bl, tr, tl};
    drawTriangles(texture, quad, 6);
}

}  // namespace engine
