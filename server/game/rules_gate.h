// The rules core inside the server. The core keeps process-wide state (its shared object and the
// engine's autorelease pool) and is not thread-safe, so every use in this process goes through the
// functions here, which hold one lock; a program that also plays with the core on its own threads
// (the load generator, the tests) takes rulesMutex() around its own calls.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qserver::game {

std::mutex& rulesMutex();

// Colour indices of the core: red 0, green 1, yellow 2, blue 3 (the turn order).
constexpr int kColourCount = 4;
constexpr const char* kColourNames[kColourCount] = {"red", "green", "yellow", "blue"};
// The index of a colour name, or -1.
int colourIndex(std::string_view name);

// What the core's tables say about squares and codes, copied once so that checks need no lock.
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
    int goal[kColourCount] = {};
    int home[kColourCount][4] = {};
    int corridor[kColourCount][7] = {};
};
const RulesFacts& rulesFacts();

// A fresh match on a bare board: `init`, then `toString`.
struct InitialState {
    std::string data;
    std::string turn;  // colour of the first player to move
    int state = 0;
};
InitialState initialState(const std::vector<int>& colours);

// The text as the core writes it after reading it (`load` on a bare board, then `toString`); none
// when the core cannot read it as a state text.
std::optional<std::string> readBack(const std::string& stateText);

// The colour leaves the match: its status becomes retired in the text's records; when it was to
// move, the turn passes to the next active player; when one active player remains, the match ends
// with that player to move (the winner). `state` is the text's "estado" afterwards.
struct Resignation {
    std::string data;
    std::string turn;
    int state = 0;
    bool ended = false;
};
std::optional<Resignation> resign(const std::string& stateText, int colour);

}  // namespace qserver::game
