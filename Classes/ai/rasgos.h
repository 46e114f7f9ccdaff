// rasgos.h — what the learned evaluation sees of a position: per piece its progress, safety, the
// die faces that threaten it, the pieces it threatens, barriers and the corridor; per player the
// race, pieces at home and in the goal, and the hand-tuned worth of evaluacion.h.
//
// Seats are read in turn order starting with the player who rolls next, so one set of weights
// serves every color; a seat nobody holds reads as zeros. A player's pieces come most advanced
// first, so that which piece is which number does not matter. Each seat also says whether it chooses
// as "Difícil" does or as "Normal" would: "Difícil" meets and imagines "Normal" players, and the same
// position is worth more against them.
#pragma once

#include "rules/colores.h"
#include "rules/config.h"
#include "rules/posicion.h"

namespace quindal::ai {

constexpr int kRasgosFicha = 8;
constexpr int kRasgosJugador = 8;
// The player feature that says the seat chooses as "Difícil".
constexpr int kRasgoDificil = kRasgosJugador - 1;
constexpr int kRasgosAsiento = kRasgosJugador + kFichasPorColor * kRasgosFicha;
constexpr int kRasgos = kColorCount * kRasgosAsiento;

// The features of p with tira (a color index) to roll next, written to out[0 .. kRasgos); the colors
// of the bits set in dificiles (bit c for color c) choose as "Difícil", the others as "Normal".
void rasgos(const Posicion& p, int tira, unsigned dificiles, float* out);

// The bit of color c in rasgos' dificiles.
constexpr unsigned bitColor(int c) {
    return 1u << c;
}

// The color of seat k (0 = tira, then in turn order).
inline int colorDeAsiento(int tira, int k) {
    return (tira + k) % kColorCount;
}

}  // namespace quindal::ai
