// action.h — the base of actions and the action manager that steps them every frame.
//
// An action runs on one target node. Interval actions advance with the frame's dt and call
// update(t) with t from 0 to 1; instant actions do their work at their first step. An action added in
// a frame starts counting on the next frame, like scheduled calls (see scheduler.h). The concrete
// actions live in actions.h.
#pragma once

#include <memory>
#include <vector>

#include "engine/ref.h"

namespace engine {

class Node;

// Actions carry no tag until one is set.
constexpr int kActionTagInvalid = -1;

class Action : public Ref {
public:
    virtual void startWithTarget(Node* target);
    // Called when the action ends or is stopped; the action manager then forgets it.
    virtual void stop();
    virtual bool isDone() const { return true; }
    // dt is seconds since the last step.
    virtual void step(float dt);
    // t goes from 0 to 1.
    virtual void update(float t);

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Action() = default;
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = kActionTagInvalid;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }

protected:
    float duration_ = 0;
};

// Time is kept in double so that a run of equal dt values sums to the exact durations tests expect.
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float d);
    void startWithTarget(Node* target) override;
    bool isDone() const override;
    void step(float dt) override;
    double getElapsed() const { return elapsed_; }

protected:
    double elapsed_ = 0;
    bool firstTick_ = true;
};

class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return done_; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;

protected:
    bool done_ = false;
};

// Tolerance when comparing accumulated time with a duration or an interval.
constexpr double kTimeEpsilon = 1e-6;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    // Retains the action while it runs and starts it on the target.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, Node* target) const;
    size_t numberOfRunningActionsInTarget(Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);
    // How many actions the last update stepped: none means nothing moved, faded or changed that frame.
    size_t getStepsLastUpdate() const { return stepsLastUpdate_; }

private:
    struct Entry;
    Entry* find(Node* target) const;
    bool isPending(const Action* a) const;
    std::vector<std::unique_ptr<Entry>> entries_;
    // Actions added during the current update, not stepped until the next.
    std::vector<const Action*> pending_;
    bool updating_ = false;
    size_t stepsLastUpdate_ = 0;
};

}  // namespace engine
