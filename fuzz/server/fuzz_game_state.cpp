// The service's strict state-text reader and the turn check over any bytes: never crashes or hangs,
// and a text it accepts is one the rules core reads back to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/json.h"
#include "game/state_text.h"
#include "game/turns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    qserver::game::MatchState m;
    std::string canonical, why;
    if (qserver::game::checkStateText(text, &m, &canonical, &why)) {
        qserver::game::MatchState again;
        if (!qserver::game::parseStateText(canonical, &again, &why) || !(again == m)) std::abort();
    }
    // The same bytes as a whole turn document.
    rapidjson::Document turn;
    if (qserver::parseJsonBody(text, &turn, &why) && turn.IsObject()) (void)qserver::game::checkTurn(turn);
    return 0;
}
