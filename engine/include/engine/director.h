// director.h — the director: the view's sizes, the running scene, transitions and the frame loop.
//
// Two clocks drive frames: mainLoop() measures real time (the app), tick(dt) advances exactly dt (tests
// and headless runs). A frame: run work queued for the main thread, update the scheduler (timers,
// actions, per-frame updates), switch to a pending scene, draw when a renderer is attached, drain the
// autorelease pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/geometry.h"
#include "engine/layer.h"

namespace engine {

class ActionManager;
class Scheduler;
class Renderer;

// How the design resolution fits the frame; the values are those logged at start-up.
enum class ResolutionPolicy { ExactFit = 0, NoBorder = 1, ShowAll = 2, FixedHeight = 3, FixedWidth = 4 };

class Director {
public:
    static Director* getInstance();
    // Whether an instance exists (objects destroyed after reset() must not create a new one).
    static bool exists();
    // Tears down the running scene and every engine service; the next getInstance starts afresh.
    static void reset();

    // Sizes. The frame is the window in pixels; the design size is what scenes are laid out for.
    void setFrameSize(const Size& pixels);
    Size getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return designSize_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    // The visible part of the design space, and its lower-left corner.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // The size scenes see (the design size once one is set, else the frame).
    Size getWinSize() const;
    // Design points to frame pixels.
    float getViewScaleX() const { return scaleX_; }
    float getViewScaleY() const { return scaleY_; }
    // From a point in the window (pixels, y down) to design space (y up).
    Vec2 convertToGL(const Vec2& viewPoint) const;
    // Pixels of the chosen resource set per design point.
    void setContentScaleFactor(float s) { contentScale_ = s; }
    float getContentScaleFactor() const { return contentScale_; }

    // Scenes. runWithScene shows the first scene at once; replaceScene swaps at the end of the frame
    // (a transition scene, such as TransitionFade, swaps in its incoming scene when it finishes).
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return running_; }
    // The scene that replaces the running one at the end of this frame, if any.
    Scene* getNextScene() const { return next_; }
    bool isSendCleanupToScene() const { return sendCleanup_; }
    // Ends the running scene; used when the program quits.
    void end();

    // Animation: while stopped, mainLoop draws and updates nothing (the app is in the background).
    void stopAnimation() { animating_ = false; }
    void startAnimation();
    bool isAnimating() const { return animating_; }
    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double getAnimationInterval() const { return interval_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }

    // Frames
    void tick(float dt);
    // One frame on the real clock; returns the dt it used (0 while not animating).
    float mainLoop();
    uint64_t getFrameCount() const { return frames_; }
    // A frame in which nothing ran (no action stepped, no update or timer called, nothing delivered
    // from other threads, no scene change, no input) shows what the last one showed. With skipping on,
    // such frames are not drawn once kSettleFrames quiet frames have been: an idle screen costs no
    // drawing, while anything that moves still draws every frame.
    void setSkipsIdleFrames(bool on) { skipsIdleFrames_ = on; }
    bool getSkipsIdleFrames() const { return skipsIdleFrames_; }
    // Something outside the scene graph changed what shows (input, a window uncovered): draw next frame.
    void setNeedsRedraw() { redrawRequested_ = true; }
    uint64_t getDrawnFrameCount() const { return drawnFrames_; }
    double getTotalTime() const { return totalTime_; }

    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actions_.get(); }
    TouchDispatcher* getTouchDispatcher() const { return touches_.get(); }
    BackKeyDispatcher* getBackKeyDispatcher() const { return backKeys_.get(); }

    void setRenderer(Renderer* r) {
        renderer_ = r;
        redrawRequested_ = true;
    }
    Renderer* getRenderer() const { return renderer_; }
    // Draws the running scene into the attached renderer (no-op without one).
    void drawScene();

private:
    Director();
    ~Director();
    void setNextScene();
    // The frames drawn after the last busy one, before drawing stops.
    static constexpr int kSettleFrames = 2;
    bool skipsIdleFrames_ = false;
    bool redrawRequested_ = true;
    int quietFrames_ = 0;
    uint64_t drawnFrames_ = 0;
    void updateView();

    Size frameSize_;
    Size requestedDesign_;
    Size designSize_;
    ResolutionPolicy policy_ = ResolutionPolicy::ExactFit;
    float scaleX_ = 1, scaleY_ = 1;
    float contentScale_ = 1;
    Scene* running_ = nullptr;
    Scene* next_ = nullptr;
    bool sendCleanup_ = true;
    bool animating_ = true;
    bool displayStats_ = false;
    double interval_ = 1.0 / 60;
    uint64_t frames_ = 0;
    double totalTime_ = 0;
    std::chrono::steady_clock::time_point last_{};
    bool haveLast_ = false;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actions_;
    std::unique_ptr<TouchDispatcher> touches_;
    std::unique_ptr<BackKeyDispatcher> backKeys_;
    Renderer* renderer_ = nullptr;
};

}  // namespace engine
