// layer.h — scenes, layers (touch and back-key enabled) and color layers.
#pragma once

#include "engine/node.h"
#include "engine/touch.h"

namespace engine {

// The root of what the director shows; its size is the window's.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    Scene() = default;
};

enum class TouchMode { AllAtOnce, OneByOne };

// A full-window node that can take touches and the back key while it runs.
class Layer : public Node, public TouchDelegate, public BackKeyDelegate {
public:
    static Layer* create();
    ~Layer() override;
    bool init() override;

    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return touchMode_; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority_; }
    void setSwallowsTouches(bool on);
    // Registers the layer with the dispatcher: standard by default, targeted in one-by-one mode.
    virtual void registerWithTouchDispatcher();

    void setBackKeyEnabled(bool on);
    bool isBackKeyEnabled() const { return backKeyEnabled_; }

    void onEnter() override;
    void onExit() override;

protected:
    Layer() = default;

private:
    void unregisterTouch();
    bool touchEnabled_ = false;
    bool backKeyEnabled_ = false;
    bool registered_ = false;
    TouchMode touchMode_ = TouchMode::AllAtOnce;
    int touchPriority_ = kLayerTouchPriority;
    bool swallows_ = true;
};

// A layer filled with one color; starts with the window's size.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

protected:
    LayerColor() = default;
};

}  // namespace engine
