/*
 * Routes finger events to delegates, and back-key presses to a separate list of delegates. A
 * finger is tracked as a retained Touch from its begin to its end or cancel. dispatch offers an
 * event to the targeted handlers in priority order and then, unless one swallowed it, to the
 * standard ones. A targeted handler that accepts the begin claims the finger's id and gets its
 * later events. While delegates are being called the lists are locked: adds and removals wait in
 * queues that applyPending works off afterwards.
 */
#include "engine/touch.h"

#include <algorithm>

#include "engine/log.h"

namespace engine {

Touch* Touch::create(int id, const Vec2& location) {
    Touch* t = new Touch();
    t->id_ = id;
    t->location_ = t->previous_ = t->start_ = location;
    t->autorelease();
    return t;
}

struct TouchDispatcher::Handler {
    // A plain pointer that is not retained here, so a delegate has to be removed before it is
    // destroyed.
    TouchDelegate* delegate = nullptr;
    int priority = 0;
    bool swallows = false;
    bool standard = false;
    unsigned long arrival = 0;
    // Ids of the fingers whose begin this targeted delegate accepted; moves and ends reach it for
    // these ids alone.
    std::vector<int> claimed;
};

TouchDispatcher::TouchDispatcher() = default;

TouchDispatcher::~TouchDispatcher() {
    for (Touch* t : touches_) t->release();
}

namespace {

template <class H>
void insertSorted(std::vector<H>& list, H h) {
    // Lower priority values come first and arrival breaks ties. With handlers at priorities 0 and
    // 5, a new one at 0 lands between them, because its arrival number is higher.
    auto at = std::upper_bound(list.begin(), list.end(), h, [](const H& a, const H& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.arrival < b.arrival;
    });
    list.insert(at, std::move(h));
}

}  // namespace

void TouchDispatcher::addTargetedDelegate(TouchDelegate* d, int priority, bool swallowsTouches) {
    if (!d) return;
    Handler h{d, priority, swallowsTouches, false, ++arrival_, {}};
    if (locked_) {
        // A new add cancels a queued removal. If the delegate is still in a list, applyPending
        // finds it registered and drops the add.
        std::erase(toRemove_, d);
        toAdd_.push_back(std::move(h));
        return;
    }
    if (isRegistered(d)) return;
    insertSorted(targeted_, std::move(h));
}

void TouchDispatcher::addStandardDelegate(TouchDelegate* d, int priority) {
    if (!d) return;
    Handler h{d, priority, false, true, ++arrival_, {}};
    if (locked_) {
        std::erase(toRemove_, d);
        toAdd_.push_back(std::move(h));
        return;
    }
    if (isRegistered(d)) return;
    insertSorted(standard_, std::move(h));
}

void TouchDispatcher::removeDelegate(TouchDelegate* d) {
    if (!d) return;
    if (locked_) {
        // An add queued earlier in this dispatch must go too, or applyPending would register the
        // delegate again after removing it.
        std::erase_if(toAdd_, [d](const Handler& h) { return h.delegate == d; });
        toRemove_.push_back(d);
        return;
    }
    std::erase_if(targeted_, [d](const Handler& h) { return h.delegate == d; });
    std::erase_if(standard_, [d](const Handler& h) { return h.delegate == d; });
}

void TouchDispatcher::removeAllDelegates() {
    if (locked_) {
        clearPending_ = true;
        // Adds queued before this call are dropped; those made later in the same dispatch survive,
        // since applyPending clears first and adds last.
        toAdd_.clear();
        return;
    }
    targeted_.clear();
    standard_.clear();
}

void TouchDispatcher::setPriority(TouchDelegate* d, int priority) {
    for (auto* list : {&targeted_, &standard_}) {
        auto it = std::find_if(list->begin(), list->end(), [d](const Handler& h) { return h.delegate == d; });
        if (it == list->end()) continue;
        // The copy keeps the claims and the arrival number. A delegate with arrival 1 moved to
        // priority 0 goes before one already there with arrival 2.
        Handler h = *it;
        list->erase(it);
        h.priority = priority;
        insertSorted(*list, std::move(h));
        return;
    }
}

bool TouchDispatcher::isRegistered(const TouchDelegate* d) const {
    auto has = [d](const std::vector<Handler>& list) {
        return std::any_of(list.begin(), list.end(), [d](const Handler& h) { return h.delegate == d; });
    };
    return has(targeted_) || has(standard_);
}

Touch* TouchDispatcher::findTouch(int id) const {
    for (Touch* t : touches_) {
        if (t->getId() == id) return t;
    }
    return nullptr;
}

void TouchDispatcher::touchBegan(int id, const Vec2& location) {
    dispatch(Phase::Began, id, location);
}
void TouchDispatcher::touchMoved(int id, const Vec2& location) {
    dispatch(Phase::Moved, id, location);
}
void TouchDispatcher::touchEnded(int id, const Vec2& location) {
    dispatch(Phase::Ended, id, location);
}
void TouchDispatcher::touchCancelled(int id, const Vec2& location) {
    dispatch(Phase::Cancelled, id, location);
}

void TouchDispatcher::tap(const Vec2& location, int id) {
    touchBegan(id, location);
    touchEnded(id, location);
}

void TouchDispatcher::dispatch(Phase phase, int id, const Vec2& location) {
    // While disabled, begins are not recorded, so later moves and ends of such a finger find no
    // Touch and are dropped too.
    if (!enabled_) return;
    Touch* touch = findTouch(id);
    if (phase == Phase::Began) {
        if (touch) {
            // A second begin for a finger we still track: the platform lost its end.
            dispatch(Phase::Cancelled, id, touch->getLocation());
        }
        touch = Touch::create(id, location);
        touch->retain();
        touches_.push_back(touch);
    } else {
        if (!touch) return;  // an end or move for a touch that never began here
        touch->moveTo(location);
    }
    RefPtr<Touch> keep(touch);
    // Compares pointers without using the delegate, so one removed earlier in this dispatch is
    // skipped even if it is already gone.
    auto removed = [this](const TouchDelegate* d) {
        return clearPending_ || std::find(toRemove_.begin(), toRemove_.end(), d) != toRemove_.end();
    };

    locked_ = true;
    bool swallowed = false;
    for (size_t i = 0; i < targeted_.size() && !swallowed; ++i) {
        Handler& h = targeted_[i];
        if (removed(h.delegate)) continue;
        if (phase == Phase::Began) {
            if (h.delegate->touchBegan(touch)) {
                targeted_[i].claimed.push_back(id);
                // A handler that refuses the begin does not swallow it, whatever its flag says.
                if (targeted_[i].swallows) swallowed = true;
            }
            continue;
        }
        auto claim = std::find(h.claimed.begin(), h.claimed.end(), id);
        if (claim == h.claimed.end()) continue;
        bool swallows = h.swallows;
        if (phase == Phase::Moved) {
            h.delegate->touchMoved(touch);
        } else {
            // Erased before the call, so the claim is already gone when the delegate hears of the
            // end or cancel.
            h.claimed.erase(claim);
            if (phase == Phase::Ended) {
                h.delegate->touchEnded(touch);
            } else {
                h.delegate->touchCancelled(touch);
            }
        }
        if (swallows) swallowed = true;
    }
    if (!swallowed) {
        std::vector<Touch*> set{touch};
        for (size_t i = 0; i < standard_.size(); ++i) {
            TouchDelegate* d = standard_[i].delegate;
            if (removed(d)) continue;
            switch (phase) {
                case Phase::Began:
                    d->touchesBegan(set);
                    break;
                case Phase::Moved:
                    d->touchesMoved(set);
                    break;
                case Phase::Ended:
                    d->touchesEnded(set);
                    break;
                case Phase::Cancelled:
                    d->touchesCancelled(set);
                    break;
            }
        }
    }
    // Unlocking has to come before applyPending: that calls removeDelegate, which would otherwise
    // queue the removals again.
    locked_ = false;
    applyPending();

    if (phase == Phase::Ended || phase == Phase::Cancelled) {
        auto it = std::find(touches_.begin(), touches_.end(), touch);
        // A nested dispatch may have dropped this touch already; the check prevents a second
        // release.
        if (it != touches_.end()) {
            touches_.erase(it);
            touch->release();
        }
    }
}

void TouchDispatcher::applyPending() {
    if (clearPending_) {
        clearPending_ = false;
        targeted_.clear();
        standard_.clear();
    }
    auto removes = std::move(toRemove_);
    toRemove_.clear();
    for (TouchDelegate* d : removes) removeDelegate(d);
    auto adds = std::move(toAdd_);
    toAdd_.clear();
    for (auto& h : adds) {
        if (isRegistered(h.delegate)) continue;
        insertSorted(h.standard ? standard_ : targeted_, std::move(h));
    }
}

void BackKeyDispatcher::add(BackKeyDelegate* d) {
    if (!d) return;
    // Adding again during a dispatch cancels the queued removal, and the delegate keeps its place
    // in the list.
    std::erase(removed_, d);
    if (std::find(delegates_.begin(), delegates_.end(), d) == delegates_.end()) delegates_.push_back(d);
}

void BackKeyDispatcher::remove(BackKeyDelegate* d) {
    if (locked_) {
        removed_.push_back(d);
        return;
    }
    std::erase(delegates_, d);
}

void BackKeyDispatcher::dispatchBackKey() {
    locked_ = true;
    auto list = delegates_;  // a handler may leave the scene and register others
    // Delegates added meanwhile are not in the copy, so they first hear the next press.
    for (BackKeyDelegate* d : list) {
        if (std::find(removed_.begin(), removed_.end(), d) != removed_.end()) continue;
        if (std::find(delegates_.begin(), delegates_.end(), d) == delegates_.end()) continue;
        d->keyBackClicked();
    }
    locked_ = false;
    for (BackKeyDelegate* d : removed_) std::erase(delegates_, d);
    removed_.clear();
}

}  // namespace engine
