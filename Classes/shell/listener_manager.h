// listener_manager.h — listeners kept in attach order, each with an owned flag, and the first
// listener attached under each non-empty tag.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "engine/ref.h"

namespace velmorix {

template <class Listener, class Tag>
class ListenerManager : public engine::Ref {
public:
    ~ListenerManager() override {
        for (auto& e : listeners_) {
            if (e.owned) delete e.listener;
        }
    }

    // A null listener is refused.
    bool attachListener(Listener* listener, const Tag& tag, bool owned) {
        if (!listener) return false;
        listeners_.push_back({listener, owned});
        if (tag != Tag() && !tagged_.count(tag)) tagged_[tag] = listener;
        return true;
    }

    void removeListener(Listener* listener) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [&](const Entry& e) { return e.listener == listener; });
        if (it != listeners_.end()) listeners_.erase(it);
        for (auto t = tagged_.begin(); t != tagged_.end(); ++t) {
            if (t->second == listener) {
                tagged_.erase(t);
                break;
            }
        }
    }

    Listener* listenerForTag(const Tag& tag) const {
        auto it = tagged_.find(tag);
        return it == tagged_.end() ? nullptr : it->second;
    }
    size_t listenerCount() const { return listeners_.size(); }

    // Calls fn on every listener in attach order; a listener that detaches itself meanwhile is skipped.
    void publish(const std::function<void(Listener*)>& fn) {
        auto snapshot = listeners_;
        for (const auto& e : snapshot) {
            bool still = std::any_of(listeners_.begin(), listeners_.end(),
                                     [&](const Entry& x) { return x.listener == e.listener; });
            if (still) fn(e.listener);
        }
    }

private:
    struct Entry {
        Listener* listener;
        bool owned;
    };
    std::vector<Entry> listeners_;
    std::map<Tag, Listener*> tagged_;
};

}  // namespace velmorix
