/*
 * Plays named timelines of keyframes on nodes, one at a time. Starting a timeline records where
 * its tracks' nodes stand, applies time 0 and schedules step() on the root; from then on each step
 * adds the frame time, writes the track values, fires the callbacks that are due and, at the end,
 * reports completion and may start a follow-up timeline. Handlers can start, stop or replace
 * timelines during these calls, so each start and stop changes runId_, and code that has called
 * out compares it before going on.
 */
#include "engine/timeline.h"

#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/scheduler.h"

namespace engine {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);
// The key of the root's scheduled call that drives its timelines.
const char* const kTimelineStepKey = "engine.timeline.step";

float clampUnit(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

// Clamps before the cast, since 260 would otherwise wrap round to 4.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

bool isStepProperty(TrackProperty p) {
    return p == TrackProperty::Visible || p == TrackProperty::SpriteFrame;
}

Keyframe readNode(Node* node, TrackProperty property) {
    Keyframe k;
    switch (property) {
        case TrackProperty::Position:
            k.value[0] = node->getPositionX();
            k.value[1] = node->getPositionY();
            break;
        case TrackProperty::Scale:
            k.value[0] = node->getScaleX();
            k.value[1] = node->getScaleY();
            break;
        case TrackProperty::ScaleX:
            k.value[0] = node->getScaleX();
            break;
        case TrackProperty::ScaleY:
            k.value[0] = node->getScaleY();
            break;
        case TrackProperty::Rotation:
            k.value[0] = node->getRotation();
            break;
        case TrackProperty::Opacity:
            k.value[0] = node->getOpacity();
            break;
        case TrackProperty::Color:
            k.value[0] = node->getColor().r;
            k.value[1] = node->getColor().g;
            k.value[2] = node->getColor().b;
            break;
        case TrackProperty::Visible:
        case TrackProperty::SpriteFrame:
            break;
    }
    return k;
}

void writeNode(Node* node, TrackProperty property, const Keyframe& k, const float* v) {
    switch (property) {
        case TrackProperty::Position:
            node->setPosition(v[0], v[1]);
            break;
        case TrackProperty::Scale:
            node->setScaleX(v[0]);
            node->setScaleY(v[1]);
            break;
        case TrackProperty::ScaleX:
            node->setScaleX(v[0]);
            break;
        case TrackProperty::ScaleY:
            node->setScaleY(v[0]);
            break;
        case TrackProperty::Rotation:
            node->setRotation(v[0]);
            break;
        case TrackProperty::Opacity:
            node->setOpacity(toByte(v[0]));
            break;
        case TrackProperty::Color:
            node->setColor({toByte(v[0]), toByte(v[1]), toByte(v[2])});
            break;
        case TrackProperty::Visible:
            node->setVisible(k.flag);
            break;
        case TrackProperty::SpriteFrame:
            if (auto* sprite = dynamic_cast<Sprite*>(node); sprite && k.frame)
                sprite->setSpriteFrame(k.frame.get());
            break;
    }
}

// Puts the track's node at its value for `time`; `start` stands in for a keyframe at 0 when the first
// keyframe comes later.
void applyTrack(const Track& track, const Keyframe* start, double time) {
    Node* node = track.node.get();
    const auto& keys = track.keyframes;
    if (!node || keys.empty()) return;
    const bool step = isStepProperty(track.property);
    if (time < keys.front().time) {
        // Without a start value the node keeps its state until the first keyframe. Step properties
        // always do.
        if (step || !start) return;
        // Linear, with no easing: from a start of 10 towards 30 at 2 s, time 0.5 gives t 0.25 and
        // value 15.
        const float t = static_cast<float>(time / keys.front().time);
        float v[3];
        for (int i = 0; i < 3; ++i) v[i] = start->value[i] + (keys.front().value[i] - start->value[i]) * t;
        writeNode(node, track.property, keys.front(), v);
        return;
    }
    // The last keyframe at or before time.
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].time <= time) ++i;
    // Expects keyframes in time order. Of several at the same time the last one counts.
    const Keyframe& a = keys[i];
    if (step || i + 1 == keys.size()) {
        writeNode(node, track.property, a, a.value);
        return;
    }
    const Keyframe& b = keys[i + 1];
    // b.time is later than time and a.time is not, so the divisor is positive. The easing belongs
    // to the keyframe being left: from 10 at 1 s to 20 at 3 s, time 1.5 gives t 0.25; easing In
    // with rate 2 makes it 0.0625, so the value is 10.625.
    const float t = static_cast<float>((time - a.time) / (b.time - a.time));
    const float e = applyEasing(a.easing, a.rate, t);
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = a.value[c] + (b.value[c] - a.value[c]) * e;
    writeNode(node, track.property, a, v);
}

}  // namespace

float applyEasing(Easing easing, float rate, float t) {
    t = clampUnit(t);
    if (!(rate > 0)) rate = kDefaultEaseRate;
    switch (easing) {
        case Easing::Linear:
            return t;
        case Easing::In:
            return std::pow(t, rate);
        case Easing::Out:
            return std::pow(t, 1.0f / rate);
        case Easing::InOut: {
            // Two halves that meet at 0.5: with rate 2, t 0.25 gives 0.125 and t 0.75 gives 0.875.
            const float u = t * 2;
            if (u < 1) return 0.5f * std::pow(u, rate);
            return 1.0f - 0.5f * std::pow(2.0f - u, rate);
        }
        case Easing::BackIn:
            // Returned directly because the formula could miss 1 by a rounding error.
            if (t == 1.0f) return 1.0f;
            return t * t * ((kEaseBackAmount + 1) * t - kEaseBackAmount);
        case Easing::BackOut: {
            const float u = t - 1;
            return u * u * ((kEaseBackAmount + 1) * u + kEaseBackAmount) + 1;
        }
    }
    return t;
}

AnimationManager* AnimationManager::create(Node* root) {
    auto* m = new AnimationManager();
    // The reference is weak, so the manager does not keep the root alive. create() does not attach
    // the manager either: forNode() finds it only once it is set as the root's user object.
    m->root_ = WeakRef<Node>(root);
    m->autorelease();
    return m;
}

AnimationManager* AnimationManager::forNode(Node* root) {
    return root ? dynamic_cast<AnimationManager*>(root->getUserObject()) : nullptr;
}

// The scheduled call captures a bare this, so it must be gone before the manager is.
AnimationManager::~AnimationManager() {
    unscheduleStep();
}

const Timeline* AnimationManager::find(const std::string& name) const {
    for (const auto& t : timelines_) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

void AnimationManager::addSequence(Timeline timeline) {
    for (size_t i = 0; i < timelines_.size(); ++i) {
        if (timelines_[i].name != timeline.name) continue;
        // The start values and callback position belong to the old tracks, so a running timeline
        // is stopped before it is replaced. Replacing in place keeps the other indices, so
        // running_ stays right.
        if (running_ == i) stopAnimations();
        timelines_[i] = std::move(timeline);
        return;
    }
    timelines_.push_back(std::move(timeline));
}

bool AnimationManager::hasSequenceNamed(const std::string& name) const {
    return find(name) != nullptr;
}

std::vector<std::string> AnimationManager::getSequenceNames() const {
    std::vector<std::string> names;
    for (const auto& t : timelines_) names.push_back(t.name);
    return names;
}

double AnimationManager::getSequenceDuration(const std::string& name) const {
    const Timeline* t = find(name);
    return t ? t->length : -1;
}

const std::string& AnimationManager::getRunningSequenceName() const {
    static const std::string kEmpty;
    return running_ == kNone ? kEmpty : timelines_[running_].name;
}

bool AnimationManager::runAnimationsForSequenceNamed(const std::string& name) {
    Node* root = root_.get();
    size_t index = kNone;
    for (size_t i = 0; i < timelines_.size(); ++i) {
        if (timelines_[i].name == name) index = i;
    }
    if (index == kNone || !root) {
        ENGINE_LOGW("AnimationManager: no timeline named \"%s\" on node \"%s\"; nothing runs", name.c_str(),
                    root ? root->getName().c_str() : "(gone)");
        return false;
    }
    stopAnimations();
    running_ = index;
    elapsed_ = 0;
    nextCallback_ = 0;
    const Timeline& tl = timelines_[index];
    // All start values are read before any track is applied, as one write may change what another
    // track reads.
    startValues_.assign(tl.tracks.size(), Keyframe{});
    for (size_t i = 0; i < tl.tracks.size(); ++i) {
        if (Node* n = tl.tracks[i].node.get()) startValues_[i] = readNode(n, tl.tracks[i].property);
    }
    // Shows the first pose at once instead of a frame later. Callbacks at time 0 still wait for
    // the first step.
    applyAt(0);
    root->schedule([this](float dt) { step(dt); }, 0, kRepeatForever, 0, kTimelineStepKey);
    return true;
}

void AnimationManager::stopAnimations() {
    ++runId_;
    running_ = kNone;
    unscheduleStep();
}

void AnimationManager::unscheduleStep() {
    if (!Director::exists()) return;
    if (Node* root = root_.get()) root->unschedule(kTimelineStepKey);
}

void AnimationManager::applyAt(double time) {
    const Timeline& tl = timelines_[running_];
    for (size_t i = 0; i < tl.tracks.size(); ++i) {
        const Track& track = tl.tracks[i];
        const bool hasStart = !track.keyframes.empty() && track.keyframes.front().time > 0;
        applyTrack(track, hasStart ? &startValues_[i] : nullptr, time);
    }
}

bool AnimationManager::fireCallbacksUpTo(double time) {
    const unsigned id = runId_;
    while (running_ != kNone && nextCallback_ < timelines_[running_].callbacks.size()) {
        const TimelineCallback& cb = timelines_[running_].callbacks[nextCallback_];
        // Expects callbacks sorted by time: the first later one ends the search.
        if (cb.time > time) break;
        ++nextCallback_;
        SceneHandler handler = cb.handler;  // the call may replace the timeline
        if (handler) handler(root_.get());
        // False tells step() that the handler started or stopped a timeline, so the state it was
        // using is no longer current.
        if (runId_ != id) return false;
    }
    return true;
}

void AnimationManager::step(float dt) {
    if (running_ == kNone) return;
    RefPtr<AnimationManager> keep(this);  // a callback may drop the root and with it this manager
    elapsed_ += dt;
    // Clamped so that a long frame ends exactly on the final pose.
    applyAt(std::min(elapsed_, timelines_[running_].length));
    // The small margin catches a sum of frame times that lands just short of a callback or the
    // end.
    if (!fireCallbacksUpTo(elapsed_ + kTimeEpsilon)) return;
    if (running_ != kNone && elapsed_ + kTimeEpsilon >= timelines_[running_].length) complete();
}

void AnimationManager::complete() {
    const std::string name = timelines_[running_].name;
    const std::string next = timelines_[running_].next;
    stopAnimations();
    const unsigned id = runId_;
    if (delegate_) delegate_->completedAnimationSequenceNamed(name);
    // A delegate that started or stopped a timeline has taken over, so neither completed_ nor next
    // is used.
    if (runId_ != id) return;
    if (completed_) {
        auto fn = completed_;
        fn(name);
    }
    if (runId_ != id || next.empty()) return;
    // The follow-up starts from time 0, without the time by which this one overran. A timeline
    // that names itself as next repeats until stopped.
    runAnimationsForSequenceNamed(next);
}

}  // namespace engine
