/*
 * Picks the time source on each call, so a clock set later counts at once.
 */
#include "game/game_context.h"

#include <ctime>

namespace qserver::game {

int64_t GameContext::now() const {
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

}  // namespace qserver::game
