// torneo.h — tournaments of quindal-sim: a computer player (or the plain random mover) per seat,
// seats rotated from match to match, and the figures per level: wins with a 95% confidence
// interval, decisions per second and the decision time's percentiles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/ordenador.h"

namespace sim {

// One entry of --bots: a computer level, or the random mover of --picker random.
struct Bot {
    bool aleatorio = true;
    // "vidente": "Difícil" knowing the dice to come, the bound of what any player could do.
    bool vidente = false;
    quindal::ai::Nivel nivel = quindal::ai::Nivel::Normal;
    std::string nombre() const;
    bool operator==(const Bot&) const = default;
};

// "difícil,normal,normal,normal": one entry per seat, "random", "vidente" or a level name. False (out
// untouched) for an empty entry or a name that is none of them.
bool parseBots(const std::string& text, std::vector<Bot>& out);

// Decision times of a player: their count, their sum and a histogram for the percentiles.
struct TiemposDecision {
    // Buckets growing by kRazon from kMinimo seconds: 2.5% resolution from 10 ns to minutes.
    static constexpr int kCubetas = 1000;
    static constexpr double kMinimo = 1e-8;
    static constexpr double kRazon = 1.025;

    long n = 0;
    double segundos = 0;
    std::vector<long> cubetas = std::vector<long>(kCubetas, 0);

    void add(double s);
    void add(const TiemposDecision& o);
    // The upper bound of the bucket holding quantile q (0..1) of the decisions; 0 with none.
    double percentil(double q) const;
};

// The entry of --bots that plays seat s (its place among the seated colors) in match m.
inline int entradaDe(int s, long m, int players) {
    return static_cast<int>((s + m) % players);
}

// A 95% confidence interval of a share seen k times in n trials (Wilson's score interval).
struct Intervalo {
    double bajo = 0, alto = 0;
};
Intervalo wilson(long k, long n);

}  // namespace sim
