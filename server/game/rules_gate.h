// The rules core inside the server. The core holds no process-wide state (a read-only Config, a board
// model and a pool per call and thread), so these functions run on every request thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The colors (count, names in the turn order, index of a name, quindal::kNoColor) are the core's.
#include "rules/colores.h"

namespace qserver::game {

// What the core's tables say about squares and codes, copied once.
struct RulesFacts {
    int estadoEspera = 0;
    int estadoTirar = 0;
    int estadoTerminada = 0;
    std::vector<int> estados;  // every match state code
    int jugadorActivo = 0;
    int jugadorRetirado = 0;
    int xpMatar = 0;
    int xpCasillaFinal = 0;
    int xpGanar = 0;
    int apuestaMaxima = 0;  // the largest stake per player
    int goal[quindal::kColorCount] = {};
    int home[quindal::kColorCount][4] = {};
    int corridor[quindal::kColorCount][7] = {};
};
const RulesFacts& rulesFacts();

// A fresh match on a bare board: `init`, then `toString`.
struct InitialState {
    std::string data;
    std::string turn;  // color of the first player to move
    int state = 0;
};
InitialState initialState(const std::vector<int>& colors);

// The text as the core writes it after reading it (`load` on a bare board, then `toString`); none
// when the core cannot read it as a state text.
std::optional<std::string> readBack(const std::string& stateText);

// The "type" of a turn document that resigns.
constexpr int64_t kTurnResignation = 1;

// The color leaves the match: its status becomes retired in the text's records; when it was to
// move, the turn passes to the next active player; when one active player remains, the match ends
// with that player to move (the winner). `state` is the text's "estado" afterwards.
struct Resignation {
    std::string data;
    std::string turn;
    int state = 0;
    bool ended = false;
};
std::optional<Resignation> resign(const std::string& stateText, int color);

}  // namespace qserver::game
