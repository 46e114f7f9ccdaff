// actions.h — the concrete actions: movement, scale, fade, rotation, delays, calls, sequences,
// repeats, easing, visibility and progress.
//
// Every action is made by a static create() and handed out autoreleased; runAction retains it while it
// runs. Interval actions interpolate from the target's state at the moment they start, so the same
// action object can be started again (a Repeat does so). Group actions (Sequence, Spawn, Repeat) drive
// their children by time in seconds kept in double, so a child ends on exactly the frame at which the
// virtual clock reaches its end, and one frame may end several children in order.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/action.h"
#include "engine/geometry.h"

namespace engine {

class ProgressTimer;

// Movement

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 start_;
    Vec2 end_;
};

class MoveBy : public MoveTo {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;

private:
    Vec2 delta_;
};

// Scale

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float startX_ = 1, startY_ = 1;
    float endX_ = 1, endY_ = 1;
};

// Multiplies the scale the target has when the action starts.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    void startWithTarget(Node* target) override;

private:
    float factorX_ = 1, factorY_ = 1;
};

// Opacity

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    bool initWithOpacity(float duration, uint8_t opacity);
    uint8_t from_ = 255;
    uint8_t to_ = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
};

// Rotation, in degrees clockwise like Node::setRotation.

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float start_ = 0;
    float end_ = 0;
    float delta_ = 0;
};

// Turns the shorter way round; ends at exactly the given angle.
class RotateTo : public RotateBy {
public:
    static RotateTo* create(float duration, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float angle_ = 0;
};

// Waiting

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float) override {}
};

// Calls. The target object of a member-function call is retained while the action lives, so the call
// can never reach a destroyed object. A null target or function makes a call that does nothing.
// (Named ...Action because CallFunc and CallFuncN already name the member-function types.)

class CallFuncAction : public ActionInstant {
public:
    static CallFuncAction* create(Ref* target, CallFunc func);
    static CallFuncAction* create(std::function<void()> func);
    void update(float t) override;

private:
    RefPtr<Ref> callTarget_;
    CallFunc func_ = nullptr;
    std::function<void()> fn_;
};

// Passes the node that runs the action.
class CallFuncNAction : public ActionInstant {
public:
    static CallFuncNAction* create(Ref* target, CallFuncN func);
    static CallFuncNAction* create(std::function<void(Node*)> func);
    void update(float t) override;

private:
    RefPtr<Ref> callTarget_;
    CallFuncN func_ = nullptr;
    std::function<void(Node*)> fn_;
};

// Visibility and removal

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    void update(float t) override;
};

// Removes the target from its parent, stopping its actions (including the one this belongs to).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    void update(float t) override;
};

// Groups

// Base of the actions that drive children by time. When stepped by the action manager it uses its
// own double-precision elapsed time; inside an ease it follows t, clamped to 0..1 (a group does not
// overshoot). A group stops driving children in a frame once its target leaves the running tree (a
// child removed it), so nothing after that point runs on a detached node.
class ActionGroup : public ActionInterval {
public:
    void step(float dt) override;
    void update(float t) override;
    void startWithTarget(Node* target) override;
    void stop() override;
    // Brings the children to `time` seconds since the group started.
    virtual void advanceTo(double time) = 0;

protected:
    // Stopped, or the target is no longer running.
    bool interrupted() const;

private:
    bool stopped_ = false;
    bool stepping_ = false;
};

// Runs its actions one after the other; instant actions run in order when reached.
class Sequence : public ActionGroup {
public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    // Null when an action is null.
    static Sequence* createWithActions(const std::vector<FiniteTimeAction*>& actions);
    template <class... More>
    static Sequence* create(FiniteTimeAction* first, More*... more) {
        return createWithActions({first, more...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void advanceTo(double time) override;

private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    size_t current_ = 0;
    bool currentStarted_ = false;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionGroup {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* createWithActions(const std::vector<FiniteTimeAction*>& actions);
    template <class... More>
    static Spawn* create(FiniteTimeAction* first, More*... more) {
        return createWithActions({first, more...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void advanceTo(double time) override;

private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<bool> finished_;
};

// Runs an action `times` times in a row, restarting it from the target's state each time.
class Repeat : public ActionGroup {
public:
    // Null when the action is null.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void advanceTo(double time) override;

private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 0;
    unsigned done_ = 0;
    bool innerStarted_ = false;
};

// Most repetitions one frame may finish; keeps a very short action from stalling a frame.
constexpr unsigned kMaxRepeatsPerStep = 1000;

// Repeats an action until stopped. An action of zero duration runs once per frame.
class RepeatForever : public Action {
public:
    // Null when the action is null.
    static RepeatForever* create(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    void step(float dt) override;
    ActionInterval* getInnerAction() const { return inner_.get(); }

private:
    RefPtr<ActionInterval> inner_;
    double elapsed_ = 0;
    bool stopped_ = false;
};

// Easing: the inner action follows a curve of t. Back easing goes past the ends of the range.

class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    // The curve; f(0) = 0 and f(1) = 1.
    virtual float ease(float t) const = 0;
    ActionInterval* getInnerAction() const { return inner_.get(); }
    bool initWithAction(ActionInterval* action);

protected:
    RefPtr<ActionInterval> inner_;
};

// t^rate.
class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    float ease(float t) const override;

private:
    float rate_ = 1;
};

// t^(1/rate).
class EaseOut : public ActionEase {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    float ease(float t) const override;

private:
    float rate_ = 1;
};

// EaseIn on the first half, EaseOut on the second.
class EaseInOut : public ActionEase {
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    float ease(float t) const override;

private:
    float rate_ = 1;
};

// How far back easing pulls back or overshoots (about 10 % of the range).
constexpr float kEaseBackAmount = 1.70158f;

// Draws back below 0 before going to 1.
class EaseBackIn : public ActionEase {
public:
    static EaseBackIn* create(ActionInterval* action);
    float ease(float t) const override;
};

// Overshoots above 1 and settles back.
class EaseBackOut : public ActionEase {
public:
    static EaseBackOut* create(ActionInterval* action);
    float ease(float t) const override;
};

// Progress of a ProgressTimer, in percent. On another kind of node they log a warning and do nothing.

class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ProgressTimer* timer_ = nullptr;
    float from_ = 0;
    float to_ = 0;
};

// Starts from the timer's percentage when the action starts.
class ProgressTo : public ProgressFromTo {
public:
    static ProgressTo* create(float duration, float percentage);
    void startWithTarget(Node* target) override;
};

}  // namespace engine
