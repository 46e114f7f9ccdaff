/*
 * Runs callbacks once per frame from two lists: per-node updates sorted by priority, then timers
 * with an interval, delay and repeat count. The frame driver calls update(), which lets both lists
 * grow or shrink while callbacks run: new entries wait in side lists, removed ones are just
 * marked, and both changes are settled after the walk. Pausing is kept per target address in one
 * shared set, so it covers a target's timers and its update together. Targets are held as raw
 * pointers and are not retained, so an object must be unscheduled before it is destroyed.
 */
#include "engine/scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/node.h"

namespace engine {

struct Scheduler::Timer {
    void* target = nullptr;
    std::string key;
    ScheduleFunc selector = nullptr;
    std::function<void(float)> fn;
    double interval = 0;
    double delay = 0;
    unsigned repeat = 0;
    double elapsed = 0;
    unsigned executed = 0;
    // True until the first call of a delayed timer; until then elapsed is measured against delay
    // instead of interval.
    bool inDelay = false;
    bool removed = false;
    // Its calls do not make a frame busy: it says itself when it changed what shows.
    bool quiet = false;

    // With a selector the key is ignored; without one, timers that hold a selector cannot match. A
    // removed timer matches nothing, so scheduling again right after unscheduling makes a fresh
    // timer.
    bool matches(void* t, const std::string& k, ScheduleFunc s) const {
        return !removed && target == t && (s ? selector == s : (!selector && key == k));
    }
    void fire(double dt) {
        if (selector) {
            (static_cast<Ref*>(target)->*selector)(static_cast<float>(dt));
        } else if (fn) {
            // Safe even if the callback unschedules itself: timers are only erased after the walk.
            fn(static_cast<float>(dt));
        }
    }
};

struct Scheduler::UpdateEntry {
    Node* target = nullptr;
    int priority = 0;
    bool removed = false;
};

// Defined here, where Timer and UpdateEntry are complete types, because creating and destroying
// the lists needs their full definitions.
Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// Looks in added_ too, so a timer created by a callback in the current frame can already be found,
// changed or unscheduled.
Scheduler::Timer* Scheduler::findTimer(void* target, const std::string& key, ScheduleFunc selector) const {
    for (auto* list : {&timers_, &added_}) {
        for (const auto& t : *list) {
            if (t->matches(target, key, selector)) return t.get();
        }
    }
    return nullptr;
}

// If a live timer has the same target and key, only its interval changes: the old function, delay,
// repeat count and elapsed time stay. The pause state of the whole target is set first, even in
// that case.
void Scheduler::schedule(std::function<void(float)> fn, void* target, float interval, unsigned repeat,
                         float delay, bool paused, const std::string& key) {
    if (paused) {
        pausedTargets_.insert(target);
    } else {
        pausedTargets_.erase(target);
    }
    if (Timer* t = findTimer(target, key, nullptr)) {
        t->interval = interval;
        return;
    }
    auto t = std::make_unique<Timer>();
    t->target = target;
    t->key = key;
    t->fn = std::move(fn);
    t->interval = std::max(0.0f, interval);
    t->delay = std::max(0.0f, delay);
    t->repeat = repeat;
    t->inDelay = delay > 0;
    (updating_ ? added_ : timers_).push_back(std::move(t));
}

void Scheduler::schedule(ScheduleFunc selector, Ref* target, float interval, unsigned repeat, float delay,
                         bool paused) {
    if (paused) {
        pausedTargets_.insert(target);
    } else {
        pausedTargets_.erase(target);
    }
    if (Timer* t = findTimer(target, "", selector)) {
        t->interval = interval;
        return;
    }
    auto t = std::make_unique<Timer>();
    t->target = target;
    t->selector = selector;
    t->interval = std::max(0.0f, interval);
    t->delay = std::max(0.0f, delay);
    t->repeat = repeat;
    t->inDelay = delay > 0;
    (updating_ ? added_ : timers_).push_back(std::move(t));
}

// The timer and whatever its function captured stay in memory until the end of the next update(),
// or of the running one.
void Scheduler::unschedule(const std::string& key, void* target) {
    if (Timer* t = findTimer(target, key, nullptr)) t->removed = true;
}

void Scheduler::unschedule(ScheduleFunc selector, Ref* target) {
    if (Timer* t = findTimer(target, "", selector)) t->removed = true;
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    return findTimer(target, key, nullptr) != nullptr;
}

bool Scheduler::isScheduled(ScheduleFunc selector, Ref* target) const {
    return findTimer(target, "", selector) != nullptr;
}

void Scheduler::setQuiet(ScheduleFunc selector, Ref* target, bool quiet) {
    if (Timer* t = findTimer(target, "", selector)) t->quiet = quiet;
}

// Update entries are not touched here; unscheduleUpdate handles those. The pause mark goes as
// well, so a later object at the same address does not start out paused.
void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto* list : {&timers_, &added_}) {
        for (auto& t : *list) {
            if (t->target == target) t->removed = true;
        }
    }
    pausedTargets_.erase(target);
}

void Scheduler::unscheduleAll() {
    for (auto* list : {&timers_, &added_}) {
        for (auto& t : *list) t->removed = true;
    }
    for (auto* list : {&updates_, &updatesAdded_}) {
        for (auto& u : *list) u.removed = true;
    }
}

// A node has at most one live entry. Asking again changes the pause state but keeps the first
// priority.
void Scheduler::scheduleUpdate(Node* target, int priority, bool paused) {
    if (paused) {
        pausedTargets_.insert(target);
    } else {
        pausedTargets_.erase(target);
    }
    for (auto* list : {&updates_, &updatesAdded_}) {
        for (auto& u : *list) {
            if (u.target == target && !u.removed) return;
        }
    }
    UpdateEntry e{target, priority, false};
    if (updating_) {
        updatesAdded_.push_back(e);
        return;
    }
    // Lower priorities run first, and equal ones in the order they were added: with 0, 0, 5 in the
    // list, a new 0 goes in third place.
    auto at = std::upper_bound(updates_.begin(), updates_.end(), priority,
                               [](int p, const UpdateEntry& u) { return p < u.priority; });
    updates_.insert(at, e);
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (auto* list : {&updates_, &updatesAdded_}) {
        for (auto& u : *list) {
            if (u.target == target) u.removed = true;
        }
    }
}

void Scheduler::pauseTarget(void* target) {
    pausedTargets_.insert(target);
}

void Scheduler::resumeTarget(void* target) {
    pausedTargets_.erase(target);
}

bool Scheduler::isTargetPaused(void* target) const {
    return pausedTargets_.count(target) > 0;
}

void Scheduler::update(float frameDt) {
    const double dt = static_cast<double>(frameDt) * timeScale_;
    // Set before systemUpdate_ runs, so anything it schedules also goes to the side lists and
    // first runs in the next frame.
    updating_ = true;
    callsLastUpdate_ = 0;
    if (systemUpdate_) systemUpdate_(static_cast<float>(dt));

    for (size_t i = 0; i < updates_.size(); ++i) {
        UpdateEntry e = updates_[i];
        // Checked just before the call, so a node unscheduled or paused by an earlier callback is
        // skipped in this same frame.
        if (e.removed || isTargetPaused(e.target)) continue;
        e.target->update(static_cast<float>(dt));
        ++callsLastUpdate_;
    }

    // Index loop: a callback may schedule (into added_) or unschedule (marks removed) while we walk.
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer* t = timers_[i].get();
        if (t->removed || isTargetPaused(t->target)) continue;
        t->elapsed += dt;
        if (t->inDelay) {
            if (t->elapsed + kTimeEpsilon < t->delay) continue;
            double passed = t->elapsed;
            // Time beyond the delay counts towards the first interval: with a delay of 1 and 1.2
            // elapsed, the call gets 1.2 and 0.2 is carried over.
            t->elapsed -= t->delay;
            t->inDelay = false;
            ++t->executed;
            if (!t->quiet) ++callsLastUpdate_;
            t->fire(passed);
        } else {
            if (t->elapsed + kTimeEpsilon < t->interval) continue;
            double passed = t->elapsed;
            // At most one call per frame, however long the frame was. With an interval of 0.5 and
            // 0.6 elapsed, the call gets 0.6 and 0.1 stays. The max is needed because the epsilon
            // lets a timer fire slightly early, which would leave a negative rest.
            t->elapsed = t->interval > 0 ? std::max(0.0, t->elapsed - t->interval) : 0.0;
            ++t->executed;
            if (!t->quiet) ++callsLastUpdate_;
            t->fire(passed);
        }
        // The first call is not counted as a repeat: 0 gives one call and 2 gives three. The test
        // comes after the call, so isScheduled is still true during the last one.
        if (t->repeat != kRepeatForever && t->executed > t->repeat) t->removed = true;
    }
    updating_ = false;

    // Erasing has to wait until here, since the loop above uses t after its callback returns.
    std::erase_if(timers_, [](const std::unique_ptr<Timer>& t) { return t->removed; });
    for (auto& t : added_) {
        if (!t->removed) timers_.push_back(std::move(t));
    }
    added_.clear();
    std::erase_if(updates_, [](const UpdateEntry& u) { return u.removed; });
    for (const auto& u : updatesAdded_) {
        if (u.removed) continue;
        auto at = std::upper_bound(updates_.begin(), updates_.end(), u.priority,
                                   [](int p, const UpdateEntry& x) { return p < x.priority; });
        updates_.insert(at, u);
    }
    updatesAdded_.clear();
}

}  // namespace engine
