// clipping_node.cpp — a mask from the stencil, then the children through it.
#include "engine/clipping_node.h"

#include <algorithm>

#include "engine/renderer.h"

namespace engine {

ClippingNode* ClippingNode::create() {
    return create(nullptr);
}

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* n = new ClippingNode();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->setStencil(stencil);
    n->autorelease();
    return n;
}

ClippingNode::~ClippingNode() {
    // The stencil is not a child, so the base class does not end its running state.
    if (stencil_ && stencil_->isRunning()) stencil_->onExit();
}

bool ClippingNode::init() {
    return Node::init();
}

// The stencil is only referenced, not added as a child, so this class passes on enter, exit and
// cleanup itself. The old one exits before its reference is dropped, and the new one enters at
// once only if this node is running.
void ClippingNode::setStencil(Node* stencil) {
    if (stencil_.get() == stencil) return;
    if (stencil_ && stencil_->isRunning()) stencil_->onExit();
    stencil_ = stencil;
    if (stencil_ && isRunning()) stencil_->onEnter();
}

void ClippingNode::setAlphaThreshold(float threshold) {
    alphaThreshold_ = std::clamp(threshold, 0.0f, 1.0f);
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_ && !stencil_->isRunning()) stencil_->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (stencil_) stencil_->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart() {
    // On the way out the stencil goes before the node, the reverse of the way in.
    if (stencil_) stencil_->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit() {
    if (stencil_ && stencil_->isRunning()) stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (stencil_) stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!isVisible()) return;
    if (!renderer || !stencil_) {
        Node::visit(renderer, parentToWorld, parentOpacity);
        return;
    }
    // The stencil is placed in this node's own space, so the mask moves with the node.
    const AffineTransform toWorld = parentToWorld.concat(nodeToParentTransform());
    // The renderer keeps pixels whose alpha exceeds the threshold; at 1 any drawn pixel should count.
    const float threshold = alphaThreshold_ >= 1.0f ? 0.0f : alphaThreshold_;
    // The order matters: what is drawn before endClipMask() forms the mask, and what follows is
    // cut by it until popClip(), which must match this call.
    renderer->beginClipMask(threshold, inverted_);
    // The stencil shapes the mask at full strength, whatever the opacity of what it clips.
    stencil_->visit(renderer, toWorld, 255);
    renderer->endClipMask();
    Node::visit(renderer, parentToWorld, parentOpacity);
    renderer->popClip();
}

}  // namespace engine
