// scheduler.h — per-frame updates and delayed or repeating calls.
//
// Timing is exact on the virtual clock: a call scheduled with a delay d fires on the first update at
// which at least d seconds have passed since it was scheduled. A call starts counting on the update
// after the one in which it was scheduled, so a delay of 0 runs on a later frame, never inside the
// call that scheduled it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ref.h"

namespace engine {

class Node;

// Repeat count meaning "until unscheduled".
constexpr unsigned kRepeatForever = 0xfffffffe;

class Scheduler {
public:
    Scheduler();
    ~Scheduler();

    // target->update(dt) every frame, lower priority first. Targets are not retained: unschedule
    // before destroying them (nodes do so in cleanup and in their destructor).
    void scheduleUpdate(Node* target, int priority, bool paused);
    void unscheduleUpdate(Node* target);

    // Calls fn after delay, then every interval, repeat more times (0: once; kRepeatForever).
    // A second schedule with the same (target, key) only updates the interval.
    void schedule(std::function<void(float)> fn, void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(ScheduleFunc selector, Ref* target, float interval, unsigned repeat, float delay,
                  bool paused);
    void unschedule(const std::string& key, void* target);
    void unschedule(ScheduleFunc selector, Ref* target);
    bool isScheduled(const std::string& key, void* target) const;
    bool isScheduled(ScheduleFunc selector, Ref* target) const;
    // A quiet timer's calls do not count in getCallsLastUpdate (a per-frame dispatcher that mostly
    // finds nothing to do); it asks for a redraw itself when it changes what shows.
    void setQuiet(ScheduleFunc selector, Ref* target, bool quiet);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Advances every timer and update by dt seconds; the system update (the action manager) runs first.
    void update(float dt);
    void setSystemUpdate(std::function<void(float)> fn) { systemUpdate_ = std::move(fn); }
    // How many updates and timers the last update called (the system update not counted): none
    // means nothing scheduled did anything that frame.
    size_t getCallsLastUpdate() const { return callsLastUpdate_; }
    // Scale applied to dt (1 by default).
    void setTimeScale(float s) { timeScale_ = s; }
    float getTimeScale() const { return timeScale_; }

private:
    struct Timer;
    struct UpdateEntry;
    Timer* findTimer(void* target, const std::string& key, ScheduleFunc selector) const;

    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Timer>> added_;
    std::vector<UpdateEntry> updates_;
    std::vector<UpdateEntry> updatesAdded_;
    std::unordered_set<void*> pausedTargets_;
    std::function<void(float)> systemUpdate_;
    float timeScale_ = 1;
    size_t callsLastUpdate_ = 0;
    bool updating_ = false;
};

}  // namespace engine
