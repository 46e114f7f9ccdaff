/*
 * Changes nodes over time: an action reads the node's current value in startWithTarget(), then
 * update() maps a fraction t onto the node. Groups work in seconds instead: ActionGroup::update()
 * turns t into a time, and advanceTo() starts, drives and stops the children through driveChild().
 * Eases reshape t before handing it to the action they wrap. An action has to be started before it
 * is updated, because its start values are read there. A child's callback may stop the whole tree
 * or remove the node, so the groups check for that after each child that ends.
 */
#include "engine/actions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/progress_timer.h"

namespace engine {
namespace {

template <class T>
T* autoreleased(T* action) {
    // The caller gets an object it does not own and must retain it, or give it to a holder, to
    // keep it.
    action->autorelease();
    return action;
}

// std::lerp returns exactly b at t = 1 and extrapolates outside 0..1, so a move under a back ease
// can overshoot and still land on its end.
Vec2 lerp(const Vec2& a, const Vec2& b, float t) {
    return {std::lerp(a.x, b.x, t), std::lerp(a.y, b.y, t)};
}

// Runs a child up to `time` seconds of its own run: groups by time, the rest by t.
void driveChild(FiniteTimeAction* child, double time) {
    // A nested group takes its time in double seconds, bypassing its update(), so rounding t to
    // float cannot shift the moment its own children end.
    if (auto* group = dynamic_cast<ActionGroup*>(child)) {
        group->advanceTo(time);
        return;
    }
    // Half a second of a 2 s child gives t = 0.25, and time past the end is held at 1. A child
    // without a duration goes straight to 1, which also avoids dividing by zero.
    double d = child->getDuration();
    child->update(d > 0 ? static_cast<float>(std::min(1.0, time / d)) : 1.0f);
}

// A time at or within the tolerance of `end` counts as having reached it.
bool reached(double time, double end) {
    // Summed steps may land just under a boundary; without the tolerance the child would need one
    // more step to end.
    return time + kTimeEpsilon >= end;
}

// Asked before a group is allocated, so a bad list leaves no half-built group behind.
bool anyNull(const std::vector<FiniteTimeAction*>& actions) {
    return std::any_of(actions.begin(), actions.end(), [](FiniteTimeAction* a) { return a == nullptr; });
}

// Power curves are only defined on 0..1; an outer back ease may hand them values outside.
float clampUnit(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

// Movement

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->end_ = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at the start and not in create(), so a move inside a sequence begins wherever the
    // previous child left the node.
    start_ = target->getPosition();
}

void MoveTo::update(float t) {
    if (target_) target_->setPosition(lerp(start_, end_, t));
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->delta_ = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    MoveTo::startWithTarget(target);
    // MoveTo has to read start_ first. From x = 10 a delta of 5 ends at 15, and when repeated the
    // next round starts from 15 and ends at 20.
    end_ = start_ + delta_;
}

// Scale

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->endX_ = scaleX;
    a->endY_ = scaleY;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!target_) return;
    target_->setScaleX(std::lerp(startX_, endX_, t));
    target_->setScaleY(std::lerp(startY_, endY_, t));
}

ScaleBy* ScaleBy::create(float duration, float factor) {
    return create(duration, factor, factor);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    auto* a = new ScaleBy();
    a->initWithDuration(duration);
    a->factorX_ = factorX;
    a->factorY_ = factorY;
    return autoreleased(a);
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // Relative to the scale found at the start: a node at scale 2 with factor 1.5 ends at 3.
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

// Opacity

bool FadeTo::initWithOpacity(float duration, uint8_t opacity) {
    // Shared by FadeTo, FadeIn and FadeOut, which differ only in the opacity they pass.
    to_ = opacity;
    return initWithDuration(duration);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithOpacity(duration, opacity);
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    // Back easing can carry the value past either end.
    float value = std::clamp(std::lerp(static_cast<float>(from_), static_cast<float>(to_), t), 0.0f, 255.0f);
    // Halfway from 0 to 255 is 127.5, which rounds to 128. The clamp has to come before the cast,
    // as 260 would wrap to 4.
    target_->setOpacity(static_cast<uint8_t>(std::lround(value)));
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    // Fades from the opacity the node has at the start, so a node already at 255 shows no change.
    a->initWithOpacity(duration, 255);
    return autoreleased(a);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithOpacity(duration, 0);
    return autoreleased(a);
}

// Rotation

RotateBy* RotateBy::create(float duration, float deltaAngle) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->delta_ = deltaAngle;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
    // Not reduced to one turn: a delta of 720 turns the node round twice.
    end_ = start_ + delta_;
}

void RotateBy::update(float t) {
    if (target_) target_->setRotation(std::lerp(start_, end_, t));
}

RotateTo* RotateTo::create(float duration, float angle) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->angle_ = angle;
    return autoreleased(a);
}

// Going from 350 to 10, the difference of -340 becomes 20, so end_ is 370 and the node turns 20
// degrees on instead of 340 back.
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
    // remainder() lands in [-180, 180]: the shorter way round.
    end_ = start_ + std::remainder(angle_ - start_, 360.0f);
}

void RotateTo::update(float t) {
    if (!target_) return;
    // end_ can be whole turns away from the angle asked for, such as 370 for 10, so the last
    // update sets angle_ itself.
    target_->setRotation(t == 1.0f ? angle_ : std::lerp(start_, end_, t));
}

// Waiting

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}

// Calls

CallFuncAction* CallFuncAction::create(Ref* target, CallFunc func) {
    auto* a = new CallFuncAction();
    // With either argument null both fields stay unset, and the action still takes its place in a
    // sequence but calls nothing.
    if (target && func) {
        a->callTarget_ = target;
        a->func_ = func;
    }
    return autoreleased(a);
}

CallFuncAction* CallFuncAction::create(std::function<void()> func) {
    auto* a = new CallFuncAction();
    a->fn_ = std::move(func);
    return autoreleased(a);
}

// Each update makes one call whatever t is, so the action should be driven once per run. The
// groups do this for a child of zero duration, which ends the first time it is driven.
void CallFuncAction::update(float) {
    if (callTarget_) {
        // Held for the call: the handler may drop the last other reference to its own object.
        RefPtr<Ref> keep = callTarget_;
        (keep.get()->*func_)();
        return;
    }
    if (fn_) fn_();
}

CallFuncNAction* CallFuncNAction::create(Ref* target, CallFuncN func) {
    auto* a = new CallFuncNAction();
    if (target && func) {
        a->callTarget_ = target;
        a->func_ = func;
    }
    return autoreleased(a);
}

CallFuncNAction* CallFuncNAction::create(std::function<void(Node*)> func) {
    auto* a = new CallFuncNAction();
    a->fn_ = std::move(func);
    return autoreleased(a);
}

void CallFuncNAction::update(float) {
    // Unlike Show and Hide, this calls the handler even without a target, and the handler then
    // receives null.
    Node* node = target_;
    if (callTarget_) {
        // Keeps the receiver alive until its own method returns, as in CallFuncAction.
        RefPtr<Ref> keep = callTarget_;
        (keep.get()->*func_)(node);
        return;
    }
    if (fn_) fn_(node);
}

// Visibility and removal

Show* Show::create() {
    return autoreleased(new Show());
}

void Show::update(float) {
    if (target_) target_->setVisible(true);
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}

void Hide::update(float) {
    if (target_) target_->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create() {
    return autoreleased(new ToggleVisibility());
}

void ToggleVisibility::update(float) {
    // Flips the state on each update, so a second update in the same run would undo the first.
    if (target_) target_->setVisible(!target_->isVisible());
}

RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}

void RemoveSelf::update(float) {
    // Removal with cleanup may stop this very action and the groups around it while they are still
    // on the call stack, which is why they ask interrupted() afterwards.
    if (target_) target_->removeFromParentAndCleanup(true);
}

// Groups

void ActionGroup::step(float dt) {
    // While this is set, update() takes the time from elapsed_ in double instead of rebuilding it
    // from the rounded t.
    stepping_ = true;
    ActionInterval::step(dt);
    stepping_ = false;
}

// A t of 1 or more means the full duration. Below that, a group stepping itself uses elapsed_,
// while one driven from outside, for example by an ease, uses its share: t = 0.25 of 8 s is 2 s. A
// negative t from a back ease counts as 0.
void ActionGroup::update(float t) {
    double time = duration_;
    if (t < 1.0f) {
        time = stepping_ ? std::min(elapsed_, static_cast<double>(duration_))
                         : std::max(0.0, static_cast<double>(t)) * duration_;
    }
    advanceTo(time);
}

void ActionGroup::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Cleared on each start so that a stopped group can run again, as the inner action of a Repeat
    // does.
    stopped_ = false;
}

void ActionGroup::stop() {
    // An advanceTo() further down the call stack reads this once the child's callback returns.
    stopped_ = true;
    ActionInterval::stop();
}

// Asked after a child has ended, since that child may have stopped the group or taken the node out
// of the running scene. Going on would start later children on a node that has left.
bool ActionGroup::interrupted() const {
    return stopped_ || !target_ || !target_->isRunning();
}

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return createWithActions(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::createWithActions(const std::vector<FiniteTimeAction*>& actions) {
    if (anyNull(actions)) {
        ENGINE_LOGE("Sequence::create: an action is null; no sequence made");
        return nullptr;
    }
    auto* a = new Sequence();
    // Summed in double so that a long list does not pile up rounding; only the final sum is
    // narrowed to float.
    double total = 0;
    for (FiniteTimeAction* child : actions) {
        a->actions_.emplace_back(child);
        total += child->getDuration();
    }
    a->initWithDuration(static_cast<float>(total));
    return autoreleased(a);
}

void Sequence::startWithTarget(Node* target) {
    ActionGroup::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
    if (!actions_.empty()) {
        // Only the first child starts here. The others start in advanceTo() after their
        // predecessor ended, so they read the values it left.
        actions_[0]->startWithTarget(target);
        currentStarted_ = true;
    }
}

void Sequence::stop() {
    // Just the child in progress needs stopping: earlier ones were stopped as they ended, and
    // later ones have not started.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionGroup::stop();
}

void Sequence::advanceTo(double time) {
    // The whole duration reached ends every child, whatever rounding the float total carries.
    if (reached(time, duration_)) time = std::numeric_limits<double>::infinity();
    // Rebuilds where the current child begins, in the sequence's own seconds, from the children
    // already done.
    double start = 0;
    for (size_t i = 0; i < current_; ++i) start += actions_[i]->getDuration();
    // One call may end several children. With children of 1, 0 and 2 s and time 1.5, the first two
    // run to their end and the third gets 0.5 s, so t = 0.25.
    while (current_ < actions_.size()) {
        FiniteTimeAction* child = actions_[current_].get();
        if (!currentStarted_) {
            child->startWithTarget(target_);
            currentStarted_ = true;
        }
        double d = child->getDuration();
        if (!reached(time, start + d)) {
            driveChild(child, time - start);
            return;
        }
        // Driven to its full length before it is stopped, so its end value is applied even when a
        // long step jumped past it.
        driveChild(child, d);
        child->stop();
        // The position moves on before the check for interruption, so a later call continues with
        // the next child and does not run this one again.
        currentStarted_ = false;
        ++current_;
        start += d;
        if (interrupted()) return;
    }
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return createWithActions(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::createWithActions(const std::vector<FiniteTimeAction*>& actions) {
    if (anyNull(actions)) {
        ENGINE_LOGE("Spawn::create: an action is null; no spawn made");
        return nullptr;
    }
    auto* a = new Spawn();
    float longest = 0;
    for (FiniteTimeAction* child : actions) {
        a->actions_.emplace_back(child);
        longest = std::max(longest, child->getDuration());
    }
    // Sized already here because stop() indexes it, even on a spawn that was never started.
    a->finished_.assign(actions.size(), false);
    a->initWithDuration(longest);
    return autoreleased(a);
}

void Spawn::startWithTarget(Node* target) {
    ActionGroup::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    // The children read their start values here, before one of them is driven. If two set the same
    // property, the later in the list overwrites the earlier.
    for (auto& child : actions_) child->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i) {
        // Children that ended in advanceTo() were stopped there; the mark keeps them from being
        // stopped again here.
        if (!finished_[i]) actions_[i]->stop();
        finished_[i] = true;
    }
    ActionGroup::stop();
}

// The children share one start, so they get the same time: at 1.5 s a 1 s child ends and a 3 s
// child gets t = 0.5.
void Spawn::advanceTo(double time) {
    if (reached(time, duration_)) time = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < actions_.size(); ++i) {
        // A finished child is not driven again, so a call is not repeated and a short child's end
        // value is not rewritten on later steps.
        if (finished_[i]) continue;
        FiniteTimeAction* child = actions_[i].get();
        double d = child->getDuration();
        if (!reached(time, d)) {
            driveChild(child, time);
            continue;
        }
        driveChild(child, d);
        child->stop();
        finished_[i] = true;
        // If stop() caused the interruption, it has already stopped the remaining children.
        if (interrupted()) return;
    }
}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) {
        ENGINE_LOGE("Repeat::create: the action is null; no repeat made");
        return nullptr;
    }
    auto* a = new Repeat();
    a->inner_ = action;
    a->times_ = times;
    // With times at 0 the duration is 0, and the inner action is never started.
    a->initWithDuration(static_cast<float>(static_cast<double>(action->getDuration()) * times));
    return autoreleased(a);
}

void Repeat::startWithTarget(Node* target) {
    ActionGroup::startWithTarget(target);
    done_ = 0;
    innerStarted_ = false;
    if (times_ > 0) {
        inner_->startWithTarget(target);
        innerStarted_ = true;
    }
}

void Repeat::stop() {
    // Between rounds the inner action is already stopped, and the flag keeps it from being stopped
    // again.
    if (innerStarted_) inner_->stop();
    innerStarted_ = false;
    ActionGroup::stop();
}

// A long step may finish several rounds, and an inner action of zero length runs all its rounds in
// one call unless interrupted.
void Repeat::advanceTo(double time) {
    if (reached(time, duration_)) time = std::numeric_limits<double>::infinity();
    double d = inner_->getDuration();
    while (done_ < times_) {
        // Restarting for each round lets relative actions such as MoveBy go on from where the last
        // round ended.
        if (!innerStarted_) {
            inner_->startWithTarget(target_);
            innerStarted_ = true;
        }
        // Multiplied afresh for each round, so rounding does not add up. With d = 2, one round
        // done and time 3, the round began at 2 and the inner action gets 1 s.
        double start = d * done_;
        if (!reached(time, start + d)) {
            driveChild(inner_.get(), time - start);
            return;
        }
        driveChild(inner_.get(), d);
        inner_->stop();
        innerStarted_ = false;
        ++done_;
        if (interrupted()) return;
    }
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) {
        ENGINE_LOGE("RepeatForever::create: the action is null; nothing to repeat");
        return nullptr;
    }
    auto* a = new RepeatForever();
    a->inner_ = action;
    return autoreleased(a);
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Holds the time within the current repetition, not since the first, as step() takes finished
    // rounds off it.
    elapsed_ = 0;
    stopped_ = false;
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    // May be reached from inside the inner action's own callback; step() then sees stopped_ and
    // leaves.
    if (!stopped_ && inner_) inner_->stop();
    stopped_ = true;
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (stopped_ || !target_) return;
    elapsed_ += dt;
    double d = inner_->getDuration();
    // Catches up on the repetitions a step covers: with d = 1, elapsed_ at 0.5 and dt = 2, two
    // rounds end and 0.5 s remains. The cap keeps a very short action from holding up a frame.
    for (unsigned reps = 0; reps < kMaxRepeatsPerStep && reached(elapsed_, d); ++reps) {
        driveChild(inner_.get(), d);
        inner_->stop();
        // The surplus carries over so that the rhythm does not drift.
        elapsed_ = d > 0 ? elapsed_ - d : 0;
        if (stopped_ || !target_ || !target_->isRunning()) {
            // Left started: if the node comes back (removed without cleanup), the next repetition goes on.
            if (target_) inner_->startWithTarget(target_);
            return;
        }
        inner_->startWithTarget(target_);
        // A zero-length action runs once per step; its elapsed time of 0 would count as reached
        // again at once.
        if (d <= 0) return;
    }
    // The tolerance in reached() can end a round slightly early and leave elapsed_ just below 0.
    driveChild(inner_.get(), std::max(0.0, elapsed_));
}

// Easing

bool ActionEase::initWithAction(ActionInterval* action) {
    inner_ = action;
    // Taking over the inner duration makes the ease's t span the whole inner run.
    return initWithDuration(action ? action->getDuration() : 0);
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (inner_) inner_->startWithTarget(target);
}

void ActionEase::stop() {
    if (inner_) inner_->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    // The inner action is never stepped itself, it only gets fractions. An inner group therefore
    // works out its time from t and its duration.
    if (inner_) inner_->update(ease(t));
}

namespace {

// A null action gives a null ease, with the reason in the log.
template <class T>
T* makeEase(const char* name, ActionInterval* action) {
    if (!action) {
        ENGINE_LOGE("%s::create: the action is null; nothing to ease", name);
        return nullptr;
    }
    auto* a = new T();
    a->initWithAction(action);
    return autoreleased(a);
}

}  // namespace

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    EaseIn* a = makeEase<EaseIn>("EaseIn", action);
    if (a) a->rate_ = rate;
    return a;
}

// At rate 2, t = 0.5 gives 0.25: a slow start that speeds up.
float EaseIn::ease(float t) const {
    return std::pow(clampUnit(t), rate_);
}

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    EaseOut* a = makeEase<EaseOut>("EaseOut", action);
    if (a) a->rate_ = rate;
    return a;
}

// The inverse power of EaseIn: at rate 2, t = 0.25 gives 0.5, a fast start that slows down. The
// rate must not be 0.
float EaseOut::ease(float t) const {
    return std::pow(clampUnit(t), 1.0f / rate_);
}

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) {
    EaseInOut* a = makeEase<EaseInOut>("EaseInOut", action);
    if (a) a->rate_ = rate;
    return a;
}

// Two mirrored halves that meet at 0.5. At rate 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float EaseInOut::ease(float t) const {
    float u = clampUnit(t) * 2;
    if (u < 1) return 0.5f * std::pow(u, rate_);
    return 1.0f - 0.5f * std::pow(2.0f - u, rate_);
}

EaseBackIn* EaseBackIn::create(ActionInterval* action) {
    return makeEase<EaseBackIn>("EaseBackIn", action);
}

float EaseBackIn::ease(float t) const {
    // Exact at the end, so the target lands on its final value.
    if (t == 1.0f) return 1.0f;
    // With a positive amount the bracket is negative for small t, so the value first backs away
    // from the target.
    return t * t * ((kEaseBackAmount + 1) * t - kEaseBackAmount);
}

EaseBackOut* EaseBackOut::create(ActionInterval* action) {
    return makeEase<EaseBackOut>("EaseBackOut", action);
}

float EaseBackOut::ease(float t) const {
    // EaseBackIn mirrored, 1 - in(1 - t), so it overshoots near the end. At t = 1, u is 0 and the
    // result is exactly 1 without a special case.
    float u = t - 1;
    return u * u * ((kEaseBackAmount + 1) * u + kEaseBackAmount) + 1;
}

// Progress

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage) {
    auto* a = new ProgressFromTo();
    a->initWithDuration(duration);
    a->from_ = fromPercentage;
    a->to_ = toPercentage;
    return autoreleased(a);
}

void ProgressFromTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // On another kind of node timer_ is null and update() does nothing, but the action still takes
    // its time, so a sequence around it keeps its schedule.
    timer_ = dynamic_cast<ProgressTimer*>(target);
    if (!timer_) ENGINE_LOGW("ProgressFromTo: the target is not a ProgressTimer; the progress is not shown");
}

void ProgressFromTo::update(float t) {
    // timer_ points to the same node as target_, so it is left alone once the action has no
    // target.
    if (timer_ && target_) timer_->setPercentage(std::lerp(from_, to_, t));
}

ProgressTo* ProgressTo::create(float duration, float percentage) {
    auto* a = new ProgressTo();
    a->initWithDuration(duration);
    a->to_ = percentage;
    return autoreleased(a);
}

void ProgressTo::startWithTarget(Node* target) {
    ProgressFromTo::startWithTarget(target);
    // The base has to run first, since it finds timer_. The start is then whatever percentage is
    // showing.
    from_ = timer_ ? timer_->getPercentage() : 0;
}

}  // namespace engine
