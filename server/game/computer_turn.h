// One turn of an online match played by the computer through the rules' turn (rules/turno.h), each
// move chosen by a picker among the legal ones the turn offers. The server plays a computer player's
// turns and an absent player's with it; the tests and the load generators build their players' turns
// with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ai/ordenador.h"

namespace qserver::game {

// The dice of roll `roll` of the turn, asked with `position`, the state text before that roll; empty
// when they cannot be had (the turn then stops there).
using RollSource = std::function<std::vector<int>(int roll, const std::string& position)>;
// The index of the move to play among `n` (at least one) legal moves of the player to move.
using MovePicker = std::function<int(const quindal::Game& game, const quindal::ai::Jugada* jugadas, int n)>;

struct ComputerTurnInput {
    std::string data;   // the match's state text
    std::string color;  // the color to move
    int dice = 1;       // the match's preferences
    bool unblock = true;
    bool seis = true;
};

struct PlayedTurn {
    std::string data;         // the state text after the turn
    std::string turn;         // the color to move next
    std::string initialData;  // the position before it (`Game::toPosition`)
    std::string tiradas;      // the rolls and counts recorded, as the JSON array of a turn document
    int state = 0;
    int xp = 0;  // what the turn earned
    bool won = false;
    bool refused = false;  // a roll was not given: the turn stops there
    // The state text each roll was asked with, in order (entry k for roll k).
    std::vector<std::string> positions;
};

// Plays the turn; the color must be the one to move (else nothing is played).
PlayedTurn playComputerTurn(const ComputerTurnInput& input, const RollSource& next, const MovePicker& pick);

// A picker that asks a computer player of that level.
MovePicker levelPicker(quindal::ai::Nivel nivel, uint64_t seed);

}  // namespace qserver::game
