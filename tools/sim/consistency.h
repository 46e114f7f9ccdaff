// consistency.h — the check run after every roll and move: the match's incrementally kept relations
// rebuilt from scratch and compared, square capacities, barrier records, and the state text.
#pragma once

#include <bitset>
#include <string>

#include "board/tablero.h"
#include "rules/game.h"

namespace sim {

// "" when the position is consistent, else what is wrong. explained holds, per colour index, the
// squares where a barrier record may point at something that is no longer a barrier.
std::string consistencyError(const quindal::Game& game, const Tablero& board,
                             const std::bitset<quindal::kNumCasillas>* explained);

// "" when the state text, loaded into a fresh match on scratch, writes itself back byte for byte.
std::string roundTripError(const quindal::Game& game, Tablero* scratch);

}  // namespace sim
