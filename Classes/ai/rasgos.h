// rasgos.h — what the learned evaluation sees of a position: per piece its progress, safety, the
// die faces that threaten it, the pieces it threatens, barriers and the corridor; per player the
// race, pieces at home and in the goal, and the hand-tuned worth of evaluacion.h.
//
// Seats are read in turn order starting with the player who rolls next, so one set of weights
// serves every colour; a seat nobody holds reads as zeros. A player's pieces come most advanced
// first, so that which piece is which number does not matter.
#pragma once

#include "rules/colores.h"
#include "rules/config.h"
#include "rules/posicion.h"

namespace quindal::ai {

constexpr int kRasgosFicha = 8;
constexpr int kRasgosJugador = 7;
constexpr int kRasgosAsiento = kRasgosJugador + kFichasPorColor * kRasgosFicha;
constexpr int kRasgos = kColorCount * kRasgosAsiento;

// The features of p with tira (a colour index) to roll next, written to out[0 .. kRasgos).
void rasgos(const Posicion& p, int tira, float* out);

// The colour of seat k (0 = tira, then in turn order).
inline int colorDeAsiento(int tira, int k) {
    return (tira + k) % kColorCount;
}

}  // namespace quindal::ai
