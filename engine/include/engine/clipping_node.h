// clipping_node.h — shows its children only where its stencil node draws.
//
// The stencil is not a child: it is drawn in the clipping node's space only to build the mask, never
// shown. With an alpha threshold below 1 a stencil pixel counts only where its alpha exceeds the
// threshold (a mask picture's transparent surround then cuts); at 1 every pixel it draws counts.
// Inverted shows the children everywhere except there. Without a stencil the children are not cut.
#pragma once

#include "engine/node.h"

namespace engine {

// The default threshold: every drawn stencil pixel counts.
constexpr float kClippingDefaultAlphaThreshold = 1.0f;

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    ~ClippingNode() override;
    bool init() override;

    // The stencil runs (its actions, its scheduled calls) while the clipping node does.
    void setStencil(Node* stencil);
    Node* getStencil() const { return stencil_.get(); }
    // 0..1.
    void setAlphaThreshold(float threshold);
    float getAlphaThreshold() const { return alphaThreshold_; }
    void setInverted(bool inverted) { inverted_ = inverted; }
    bool isInverted() const { return inverted_; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void cleanup() override;

    void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;

protected:
    ClippingNode() = default;

private:
    RefPtr<Node> stencil_;
    float alphaThreshold_ = kClippingDefaultAlphaThreshold;
    bool inverted_ = false;
};

}  // namespace engine
