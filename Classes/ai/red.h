// red.h — the learned evaluation: a small network from the features of rasgos.h to each seat's
// chance of winning the match.
//
// Each seat is scored by the same small network, one hidden layer of rectified units over that seat's
// features (which hold what the others threaten of it), plus a bias for its place in the turn order;
// the scores become chances through a softmax over the seats that are held. The weights are learned by
// self-play (tools/train) and built into the program from pesos_dificil.inc, so every build (desktop, server,
// web) plays with the same ones.
#pragma once

#include <vector>

#include "ai/rasgos.h"
#include "rules/posicion.h"

namespace quindal::ai {

class Red {
public:
    static constexpr int kEntradas = kRasgosAsiento;
    static constexpr int kOcultas = 32;
    static constexpr int kSalidas = kColorCount;
    // The weights in this order: hidden weights (kOcultas rows of kEntradas), hidden biases, output
    // weights (kOcultas), then one bias per place in the turn order.
    static constexpr int kPesos = kOcultas * kEntradas + kOcultas + kOcultas + kSalidas;

    // All weights zero: every seat held is as likely to win.
    Red() : w_(kPesos, 0.0f) {}
    explicit Red(std::vector<float> pesos);

    // The network the "Difícil" level plays with.
    static const Red& dificil();

    std::vector<float>& pesos() { return w_; }
    const std::vector<float>& pesos() const { return w_; }

    // Each seat's chance of winning (seat k = the color colorDeAsiento(tira, k)) from the features x
    // of rasgos(); oculta, when given, receives each seat's hidden layer (kSalidas x kOcultas values)
    // for training.
    void evaluar(const float* x, float* prob, float* oculta = nullptr) const;
    // The chance that color wins p, with tira to roll next, color choosing as "Difícil" and the
    // others as "Normal".
    double ganar(const Posicion& p, int tira, int color) const;

    // Offsets of the four blocks in pesos().
    static constexpr int kW1 = 0;
    static constexpr int kB1 = kW1 + kOcultas * kEntradas;
    static constexpr int kW2 = kB1 + kOcultas;
    static constexpr int kB2 = kW2 + kOcultas;

private:
    std::vector<float> w_;
};

}  // namespace quindal::ai
