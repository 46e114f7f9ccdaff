// consistency.h — the simulator's checks: the rules' own consistency check (in full, or for what the
// last roll or move changed), the players' barrier records, and the state text's round trip.
#pragma once

#include <bitset>
#include <string>

#include "rules/game.h"
#include "rules/modelo_tablero.h"

namespace sim {

// "" when the position is consistent, else what is wrong. explained holds, per color index, the
// squares where a barrier record may point at something that is no longer a barrier.
std::string consistencyError(const quindal::Game& game, const std::bitset<quindal::kNumCasillas>* explained);
// The same, looking only at the squares the last roll or move changed (and every piece and record).
std::string incrementalError(const quindal::Game& game, const std::bitset<quindal::kNumCasillas>* explained);

// "" when the state text, loaded into a fresh match on scratch, writes itself back byte for byte.
std::string roundTripError(const quindal::Game& game, quindal::ModeloTablero* scratch);

}  // namespace sim
