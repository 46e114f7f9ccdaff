/*
 * Turns a position into each seat's chance of winning. Every held seat's features go through one
 * shared hidden layer, and the resulting scores become chances that add up to one. ganar is the
 * whole path for one color: it builds the features, calls evaluar and picks that color's seat. The
 * built-in weights are checked for length at compile time and copied once into the network that
 * dificil returns.
 */
#include "ai/red.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quindal::ai {

namespace {

// Written by quindal-train (see docs/computer_players.md for the command).
constexpr float kPesosDificil[] = {
#include "ai/pesos_dificil.inc"
};
static_assert(sizeof kPesosDificil / sizeof kPesosDificil[0] == Red::kPesos,
              "pesos_dificil.inc does not fit the network: train it again");

}  // namespace

Red::Red(std::vector<float> pesos) : w_(std::move(pesos)) {
    // A shorter list is padded with zeros and a longer one cut, so evaluar's offsets stay inside
    // the vector.
    w_.resize(kPesos, 0.0f);
}

const Red& Red::dificil() {
    static const Red red(std::vector<float>(std::begin(kPesosDificil), std::end(kPesosDificil)));
    return red;
}

void Red::evaluar(const float* x, float* prob, float* oculta) const {
    const float* w1 = w_.data() + kW1;
    float z[kSalidas];
    float mayor = -INFINITY;
    for (int o = 0; o < kSalidas; ++o) {
        const float* xo = x + o * kRasgosAsiento;
        // Seat o is held when its "present" feature is set.
        if (xo[0] == 0) continue;
        float s = w_[kB2 + o];
        for (int i = 0; i < kOcultas; ++i) {
            const float* fila = w1 + i * kEntradas;
            float h = w_[kB1 + i];
            for (int k = 0; k < kEntradas; ++k) h += fila[k] * xo[k];
            h = h > 0 ? h : 0;
            if (oculta) oculta[o * kOcultas + i] = h;
            s += w_[kW2 + i] * h;
        }
        z[o] = s;
        mayor = std::max(mayor, s);
    }
    float suma = 0;
    for (int o = 0; o < kSalidas; ++o) {
        // Taking off the largest score keeps the exponent at or below zero, so exp cannot
        // overflow: scores 2 and 0 give 1 and 0.135, then 0.88 and 0.12. z is unset for empty
        // seats, hence the same test as above.
        prob[o] = x[o * kRasgosAsiento] == 0 ? 0.0f : std::exp(z[o] - mayor);
        suma += prob[o];
    }
    for (int o = 0; o < kSalidas; ++o) prob[o] = suma > 0 ? prob[o] / suma : 0.0f;
}

double Red::ganar(const Posicion& p, int tira, int color) const {
    float x[kRasgos];
    rasgos(p, tira, bitColor(color), x);
    float prob[kSalidas];
    evaluar(x, prob);
    // Back from color to seat: with four colors, tira 3 and color 1 give (1 - 3 + 4) % 4 = seat 2.
    return prob[(color - tira + kColorCount) % kColorCount];
}

}  // namespace quindal::ai
