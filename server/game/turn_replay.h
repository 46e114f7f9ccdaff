// One online turn replayed through the rules' turn (rules/turno.h) on the dealt rolls in order,
// searching over the choices it offers. A turn is accepted only when some choice of legal moves for
// exactly those rolls and the counts they earn reaches the state text it claims; the state the
// service stores is the one reached.
#pragma once

#include <string>
#include <vector>

#include "common/limits.h"
#include "game/state_text.h"

namespace qserver::game {

struct ReplayInput {
    std::string before;  // the match's state text
    int mover = -1;      // the color to move
    int dice = 1;        // the match's preferences
    bool unblock = true;
    bool seis = true;
    std::vector<std::vector<int>> tiradas;  // the turn's "dice", in order
    std::vector<std::vector<int>> dealt;    // the rolls dealt for this version, in order
    // The position each roll k >= 1 was asked with (entry k - 1): the play must stand there, pieces
    // and records alike, when it takes roll k.
    std::vector<MatchState> checkpoints;
    std::string claimed;  // the turn's state text, as the rules core writes it
    // At or above 1: `claimed` is the position asked with for this roll, not the turn's end. The play
    // then stops where it would take that roll and "tiradas" are not read (the counts are implied).
    int stopAtRoll = 0;
    // Branches that cannot reach `claimed` are cut (off only to measure what that saves).
    bool prune = true;
};

struct ReplayResult {
    bool ok = false;
    std::string refusal;  // why no legal play reaches `claimed`
    std::string data;     // the state reached, as the rules core writes it
    int xp = 0;           // what the turn earned
    bool won = false;
    int rolls = 0;  // dealt rolls the turn used
    int runs = 0;   // choice paths tried
    // The play found, as a turn document's "tiradas" holds it: every roll as played and every count.
    std::vector<std::vector<int>> tiradas;
    // Where a play stopped at `stopAtRoll` left the mover: its sixes so far and its last moved piece
    // (1 to 4, 0 for none), which the state text does not hold.
    int seises = 0;
    int ultimaFicha = 0;
};

ReplayResult replayTurn(const ReplayInput& input);

// Whether two states hold the same position: every color's pieces and records ("estado" and "turno"
// differ within a turn).
bool samePosition(const MatchState& a, const MatchState& b);

}  // namespace qserver::game
