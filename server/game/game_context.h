// What the game needs from the service around it: the settings, the store, push delivery and the
// clock. The service's context is one of these, so the game's code can be built and tested without
// the HTTP server, the logins or the handlers.
#pragma once

#include <cstdint>
#include <functional>

#include "config/settings.h"
#include "push/notifier.h"
#include "store/store.h"

namespace qserver::game {

struct GameContext {
    GameContext(const Settings& s, Store& st) : settings(s), store(st) {}

    const Settings& settings;
    Store& store;
    Notifier* notifier = nullptr;    // push delivery; none: notifications are dropped
    std::function<int64_t()> clock;  // seconds since 1970; none: the system clock

    int64_t now() const;
};

}  // namespace qserver::game
