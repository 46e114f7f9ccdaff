// timeline.h — named timelines of keyframed property tracks, and the animation manager that runs them.
//
// Every scene file gets one AnimationManager for its root (kept as the root's user object). A timeline
// has a length in seconds, tracks that move one property of one node of the file through keyframes,
// optional callbacks at given times and an optional timeline to run next. Time comes from the root's
// scheduled calls, so a timeline advances only while its root is running, and on the virtual clock a
// timeline of length L completes on the frame at which L seconds of dt have been added since it was
// started. The completion reaches the delegate and the callback once, with the timeline's name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/limits.h"
#include "engine/node_loader.h"
#include "engine/ref.h"
#include "engine/sprite.h"

namespace engine {

// The rate of "in", "out" and "inout" easing when the keyframe gives none.
constexpr float kDefaultEaseRate = 2;

// How a track moves from a keyframe to the next one; set on the earlier keyframe.
enum class Easing { Linear, In, Out, InOut, BackIn, BackOut };
// t in 0..1 along the segment; f(0) = 0 and f(1) = 1 (back easing leaves the range in between).
float applyEasing(Easing easing, float rate, float t);

enum class TrackProperty { Position, Scale, ScaleX, ScaleY, Rotation, Opacity, Visible, Color, SpriteFrame };

struct Keyframe {
    double time = 0;
    // Up to three numbers: x and y (position, scale), r g b (color), or one value.
    float value[3] = {0, 0, 0};
    bool flag = false;          // Visible
    RefPtr<SpriteFrame> frame;  // SpriteFrame
    Easing easing = Easing::Linear;
    float rate = kDefaultEaseRate;
};

struct Track {
    WeakRef<Node> node;
    TrackProperty property = TrackProperty::Position;
    std::vector<Keyframe> keyframes;  // ordered by time
};

struct TimelineCallback {
    double time = 0;
    std::string name;
    SceneHandler handler;
};

struct Timeline {
    std::string name;
    double length = 0;
    std::string next;  // run when this one completes, unless the completion started another
    std::vector<Track> tracks;
    std::vector<TimelineCallback> callbacks;  // ordered by time
};

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void completedAnimationSequenceNamed(const std::string& name) = 0;
};

class AnimationManager : public Ref {
public:
    static AnimationManager* create(Node* root);
    // The manager a scene file gave this root, or null.
    static AnimationManager* forNode(Node* root);
    ~AnimationManager() override;

    Node* getRootNode() const { return root_.get(); }
    // A timeline of the same name is replaced.
    void addSequence(Timeline timeline);
    bool hasSequenceNamed(const std::string& name) const;
    std::vector<std::string> getSequenceNames() const;
    // -1 for an unknown name.
    double getSequenceDuration(const std::string& name) const;
    void setAutoPlaySequenceName(const std::string& name) { autoPlay_ = name; }
    const std::string& getAutoPlaySequenceName() const { return autoPlay_; }

    // Stops what runs (without completion), puts every track at its value for time 0 and starts the
    // timeline. An unknown name is logged and answers false.
    bool runAnimationsForSequenceNamed(const std::string& name);
    // Stops the running timeline where it is; nobody is told.
    void stopAnimations();
    // "" when none runs.
    const std::string& getRunningSequenceName() const;
    double getElapsedTime() const { return elapsed_; }

    // Not retained; withdraw it (set null) before it goes away.
    void setDelegate(AnimationDelegate* delegate) { delegate_ = delegate; }
    AnimationDelegate* getDelegate() const { return delegate_; }
    // Called after the delegate.
    void setCompletedCallback(std::function<void(const std::string& name)> fn) { completed_ = std::move(fn); }

private:
    AnimationManager() = default;
    const Timeline* find(const std::string& name) const;
    void step(float dt);
    void applyAt(double time);
    bool fireCallbacksUpTo(double time);
    void complete();
    void unscheduleStep();

    WeakRef<Node> root_;
    std::vector<Timeline> timelines_;
    std::string autoPlay_;
    // The running timeline's index, or npos.
    size_t running_ = static_cast<size_t>(-1);
    // Values of tracks whose first keyframe comes after 0, taken from the nodes at the start.
    std::vector<Keyframe> startValues_;
    double elapsed_ = 0;
    size_t nextCallback_ = 0;
    // Grows with every run and stop, so a callback that starts or stops a timeline is noticed.
    unsigned runId_ = 0;
    AnimationDelegate* delegate_ = nullptr;
    std::function<void(const std::string&)> completed_;
};

}  // namespace engine
