// The service's strict state-text reader, the turn check and the turn replay over any bytes: never
// crashes or hangs, and a text it accepts is one the rules core reads back to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/limits.h"
#include "game/rules_gate.h"
#include "game/state_text.h"
#include "game/turn_replay.h"
#include "game/turns.h"
#include "qjson/json.h"

using namespace qjson;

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
    if (!qjson::parse(text, &turn, &why, qserver::kMaxBodyDepth) || !turn.IsObject()) return 0;
    qserver::game::TurnCheck check = qserver::game::checkTurn(turn);
    if (check.status != 200 || check.resignation) return 0;
    // Its rolls replayed from a new red and yellow match, with a few dealt rolls.
    static const std::string start = qserver::game::initialState({0, 2}).data;
    qserver::game::ReplayInput in;
    in.before = start;
    in.mover = 0;
    in.tiradas = check.tiradas;
    in.dealt = {{3}, {6}, {2}};
    in.claimed = check.canonical;
    qserver::game::ReplayResult r = qserver::game::replayTurn(in);
    if (r.ok && r.data != check.canonical) std::abort();
    return 0;
}
