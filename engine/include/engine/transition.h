// transition.h — scenes that take over from the running scene for a while and then hand over.
//
// While a transition runs, touches are not dispatched. When it ends, the outgoing scene has exited and
// the incoming scene is the running scene (entered when the transition started).
#pragma once

#include "engine/layer.h"

namespace engine {

class TransitionScene : public Scene {
public:
    ~TransitionScene() override;
    bool initWithDuration(float seconds, Scene* incoming);
    Scene* getInScene() const { return in_; }
    Scene* getOutScene() const { return out_; }
    float getDuration() const { return duration_; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void update(float dt) override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;

protected:
    TransitionScene() = default;
    // Progress 0..1 of the transition.
    float progress() const;
    virtual void finish();
    Scene* in_ = nullptr;
    Scene* out_ = nullptr;
    float duration_ = 0;
    double elapsed_ = 0;
    bool finished_ = false;
};

// Fades the outgoing scene to a color over the first half, then the incoming one in from it.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float seconds, Scene* incoming);
    static TransitionFade* create(float seconds, Scene* incoming, const Color3B& color);
    // The covering color's opacity now (0 at the ends, 255 at half time).
    uint8_t getCoverOpacity() const;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;

private:
    TransitionFade() = default;
    Color3B fadeColor_ = Color3B::black();
};

}  // namespace engine
