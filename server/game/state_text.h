// A match state text read strictly, as the service checks it before it lets the rules core read it:
// a JSON object with "estado", "turno" and, for each color taking part, its four squares and its
// records [barrier 1, barrier 2, last moved piece, status]. Total: any text gives a result or a reason.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/limits.h"
#include "game/rules_gate.h"

namespace qserver::game {

struct PlayerState {
    bool present = false;
    std::array<int, 4> squares{};
    std::array<int, 4> records{};  // b1, b2, ufm, status

    int status() const { return records[3]; }
    bool operator==(const PlayerState&) const = default;
};

struct MatchState {
    int estado = 0;
    int turno = quindal::kNoColor;  // color index of the player to move
    std::array<PlayerState, quindal::kColorCount> players{};

    int playerCount() const;
    // Pieces of the color standing on its goal.
    int piecesInGoal(int color) const;
    // Pieces of the color standing on its home squares.
    bool onHome(int color, int square) const;
    bool operator==(const MatchState&) const = default;
};

// Reads the text: every member known, every square one the color's pieces may stand on, no square
// holding more pieces than it can, records in range, "turno" a color taking part. False with a reason.
bool parseStateText(std::string_view text, MatchState* out, std::string* error);

// Parses the text and has the rules core read it back whole (the same state comes out); on success
// `canonical` is the text as the core writes it.
bool checkStateText(std::string_view text, MatchState* out, std::string* canonical, std::string* error);

}  // namespace qserver::game
