// entrenamiento.h — self-play training of the "Difícil" evaluation (ai/red.h): matches played by the
// simulator's match runner, the network's seats choosing the move whose position it likes best (the
// others, if any, as "Normal"), and the network moved towards what came next (temporal differences,
// TD(lambda)), down to who won.
//
// Deterministic: the same options give the same weights whatever the number of threads. Each batch
// of games is played with the weights frozen, every game from seeds of its own, and their gradients
// are added in game order.
#pragma once

#include <functional>

#include "ai/red.h"

namespace train {

struct Opciones {
    long games = 200000;
    long seed = 1;
    long threads = 6;
    long batch = 64;
    double lambda = 0.7;
    double rate = 1e-3;
    // Games between two calls of the progress callback.
    long every = 20000;
    long evalMatches = 2000;
    // Seats of every self-play game that "Normal" plays (rotated), at least one left to the network.
    long normales = 0;
};

// Trains from small random first weights drawn from the seed; calls punto with the games played so
// far and the weights, at the start, every o.every games and at the end. punto answers false to stop.
quindal::ai::Red entrenar(const Opciones& o,
                          const std::function<bool(long games, const quindal::ai::Red&)>& punto);

// Wins of the network's seat, choosing by the network alone, in o.evalMatches four-player matches
// against three "Normal" (seats rotated; the same matches whatever the weights), on o.threads.
long curva(const Opciones& o, const quindal::ai::Red& red);

}  // namespace train
