// evaluacion.h — how good a position is for one colour: the hand-tuned evaluation of the "Normal"
// level and the leaves of the "Difícil" search.
//
// Read from the position value alone (no match, no board), so a search calls it on every copy it
// makes. Higher is better for the colour; it is the colour's own worth minus the mean worth of the
// other seated colours, in squares of progress.
#pragma once

#include "rules/posicion.h"

namespace quindal::ai {

// The worth of a capture's bonus count of 20 and a goal's count of 10 still to be played, for a
// chooser that does not search the count itself.
constexpr double kValorCuentaMatar = 20.0;
constexpr double kValorCuentaFinal = 10.0;

// The position's worth for colour (a colour index seated in p).
double evaluar(const Posicion& p, int color);

// The worth of colour's own pieces alone: progress, safety, barriers, minus the risk of capture.
double valorColor(const Posicion& p, int color);

// How far a piece of colour on square has come from home: 0 at home, 1 on its exit square, up to
// the goal's kProgresoMeta.
int progreso(int color, int casilla);
constexpr int kProgresoMeta = 72;

}  // namespace quindal::ai
