/*
 * Runs actions on nodes: the manager keeps one entry per target, and its update() steps each
 * unpaused action and drops the finished ones. An interval action turns elapsed time into a
 * fraction from 0 to 1 for update(float), while an instant one passes 1. Actions can add or remove
 * others while being stepped, so removal then only empties slots, and the lists are compacted
 * after the walk.
 */
#include "engine/action.h"

#include <algorithm>

#include "engine/node.h"

namespace engine {

void Action::startWithTarget(Node* target) {
    originalTarget_ = target;
    target_ = target;
}

// originalTarget_ is kept; only target_ is cleared.
void Action::stop() {
    target_ = nullptr;
}

void Action::step(float) {}

void Action::update(float) {}

bool ActionInterval::initWithDuration(float d) {
    // Negative and NaN durations both fail the comparison and become 0.
    duration_ = d > 0 ? d : 0;
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    firstTick_ = true;
}

// Requiring a first step lets an action of zero duration still apply its end state once.
bool ActionInterval::isDone() const {
    return !firstTick_ && elapsed_ + kTimeEpsilon >= duration_;
}

void ActionInterval::step(float dt) {
    firstTick_ = false;
    elapsed_ += dt;
    double t = duration_ > 0 ? elapsed_ / duration_ : 1.0;
    // Snaps to exactly 1 near the end, so rounding cannot leave the last update short. With
    // duration 2, elapsed 1 gives 0.5 and elapsed 2.3 gives 1.
    if (elapsed_ + kTimeEpsilon >= duration_) t = 1.0;
    update(static_cast<float>(std::clamp(t, 0.0, 1.0)));
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Cleared on each start so the same action can run again.
    done_ = false;
}

void ActionInstant::step(float) {
    done_ = true;
    update(1);
}

// Holds a reference to the node, so a target lives at least as long as its entry. A null in
// actions is a removed slot awaiting the sweep in update().
struct ActionManager::Entry {
    RefPtr<Node> target;
    std::vector<RefPtr<Action>> actions;
    bool paused = false;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Entry* ActionManager::find(Node* target) const {
    for (const auto& e : entries_) {
        if (e->target.get() == target) return e.get();
    }
    return nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    RefPtr<Action> keep(action);
    Entry* e = find(target);
    if (!e) {
        entries_.push_back(std::make_unique<Entry>());
        e = entries_.back().get();
        e->target = target;
        // Applies to a new entry only; a target that already has one keeps its current pause
        // state.
        e->paused = paused;
    }
    // Added while stepping: it joins the list now but is first stepped on the next frame.
    if (updating_) pending_.push_back(action);
    e->actions.push_back(keep);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    for (auto& e : entries_) {
        for (auto& a : e->actions) {
            if (a) a->stop();
            a.reset();
        }
    }
    // update() is holding an entry pointer and indexes, so the emptied entries stay until its
    // sweep.
    if (updating_) return;
    // Releasing the targets may destroy them, and their destructors come back here.
    auto dead = std::move(entries_);
    entries_.clear();
    dead.clear();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = find(target);
    if (!e) return;
    // stop() tells an action mid-step (a group whose call stopped it) not to run anything further.
    for (auto& a : e->actions) {
        if (a) a->stop();
        a.reset();
    }
    if (updating_) return;
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& x) { return x.get() == e; });
    std::unique_ptr<Entry> dead = std::move(*it);
    // The entry leaves the list before its target is released, so a destructor calling back finds
    // nothing.
    entries_.erase(it);
    dead.reset();
}

// Only empties the slot; an entry left without actions goes at the next update().
void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (auto& e : entries_) {
        for (auto& a : e->actions) {
            if (a.get() == action) {
                a->stop();
                a.reset();
                return;
            }
        }
    }
}

// Removes the first match only, even if several actions share the tag.
void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (auto& a : e->actions) {
        if (a && a->getTag() == tag) {
            a->stop();
            a.reset();
            return;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, Node* target) const {
    Entry* e = find(target);
    if (!e) return nullptr;
    for (const auto& a : e->actions) {
        if (a && a->getTag() == tag) return a.get();
    }
    return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(Node* target) const {
    Entry* e = find(target);
    if (!e) return 0;
    // Emptied slots are skipped; paused actions and those waiting for their first step count.
    return static_cast<size_t>(
        std::count_if(e->actions.begin(), e->actions.end(), [](const auto& a) { return bool(a); }));
}

// Does nothing for a target without actions, and the flag is lost when its entry is dropped.
void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    updating_ = true;
    stepsLastUpdate_ = 0;
    pending_.clear();
    // Entries may be appended while we walk (index loop); an action added during this walk waits.
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry* e = entries_[i].get();
        // Read once per entry, so a pause made by one of the target's own actions takes effect
        // next frame.
        if (e->paused) continue;
        RefPtr<Node> keepTarget = e->target;
        for (size_t j = 0; j < e->actions.size(); ++j) {
            // This reference keeps the action alive if its own step removes it.
            RefPtr<Action> a = e->actions[j];
            if (!a || isPending(a.get())) continue;
            a->step(dt);
            ++stepsLastUpdate_;
            // The slot is checked again because step() may have removed the action, which has then
            // been stopped already. The same holds after stop() below.
            if (j < e->actions.size() && e->actions[j] == a && a->isDone()) {
                a->stop();
                if (j < e->actions.size() && e->actions[j] == a) e->actions[j].reset();
            }
        }
    }
    // Cleared before the sweep, so calls made by dying targets remove their entries at once.
    updating_ = false;
    pending_.clear();
    for (auto& e : entries_) std::erase_if(e->actions, [](const RefPtr<Action>& a) { return !a; });
    // Dropping an entry releases its target, which may destroy it and come back here: detach first.
    std::vector<std::unique_ptr<Entry>> dead;
    for (auto& e : entries_) {
        // Moving leaves a null behind, which the erase below removes before any target is
        // released.
        if (e->actions.empty()) dead.push_back(std::move(e));
    }
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return !e; });
    dead.clear();
}

// Compares addresses only and never follows them.
bool ActionManager::isPending(const Action* a) const {
    return std::find(pending_.begin(), pending_.end(), a) != pending_.end();
}

}  // namespace engine
