// evaluacion.h — how good a position is for one color: the hand-tuned evaluation of the "Normal"
// level and the leaves of the "Difícil" search.
//
// Read from the position value alone (no match, no board), so a search calls it on every copy it
// makes. Higher is better for the color; it is the color's own worth minus the mean worth of the
// other seated colors, in squares of progress.
#pragma once

#include "rules/posicion.h"

namespace quindal::ai {

// The worth of a capture's bonus count of 20 and a goal's count of 10 still to be played, for a
// chooser that does not search the count itself.
constexpr double kValorCuentaMatar = 20.0;
constexpr double kValorCuentaFinal = 10.0;

// The weights of the evaluation, in squares of progress.
struct Pesos {
    // A piece out of home is worth this much besides its progress: what a capture takes away.
    double fuera = 12.0;
    // A piece in its corridor can no longer be captured; one on its goal is done.
    double recta = 6.0;
    double meta = 10.0;
    // A piece on a safe square, or in a barrier, cannot be captured there.
    double seguro = 4.0;
    double barrera = 3.0;
    // Each die face that lets a piece behind capture adds this share of the piece's worth to its
    // risk, up to riesgoMax: other players move in between and may prefer other moves.
    double riesgoPorAmenaza = 1.0 / 6.0;
    double riesgoMax = 0.6;
    // What the capturer gains is part of the loss: the share of its bonus count counted against us.
    double riesgoCuenta = 0.5;
};

// The position's worth for color (a color index seated in p).
double evaluar(const Posicion& p, int color, const Pesos& w = Pesos());

// The worth of color's own pieces alone: progress, safety, barriers, minus the risk of capture.
double valorColor(const Posicion& p, int color, const Pesos& w = Pesos());

// How far a piece of color on square has come from home: 0 at home, 1 on its exit square, up to
// the goal's kProgresoMeta.
int progreso(int color, int casilla);
constexpr int kProgresoMeta = 72;

}  // namespace quindal::ai
