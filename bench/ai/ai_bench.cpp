// ai_bench — the time of one decision of each computer level, over positions of random four-player
// matches where the roll offers two or more moves, with putting the position on the board and
// listing its moves (a fraction of a microsecond) in the time. The tournaments of quindal-sim --bots print
// the same figure as percentiles over whole matches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ai/ordenador.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "rules/random.h"
#include "rules/turno.h"

namespace {

using namespace quindal;

// Positions the benchmark cycles through.
constexpr int kPosiciones = 512;

struct Caso {
    Posicion posicion;
    int valor = 0;
};

class Banco {
public:
    Banco() {
        engine::setLogLevel(engine::LogLevel::Warning);
        Jugador* seats[kColorCount] = {};
        for (int c = 0; c < kColorCount; ++c) seats[c] = new JugadorLocal(Quindal::config().colorName(c));
        game_ = new Game(seats[0], seats[1], seats[2], seats[3]);
        game_->init(&board_);
        Generador dados(3);
        ai::Azar azar(5);
        while (static_cast<int>(casos_.size()) < kPosiciones) {
            const int valor = primerDado(game_->getTurno()->datos(), dados.dado());
            ai::Jugada jugadas[ai::kMaxJugadas];
            const int n = ai::jugadasLegales(*game_, valor, false, 0, jugadas, 0);
            if (n >= 2) casos_.push_back({game_->posicion(), valor});
            if (n > 0) {
                const ai::Jugada& j = jugadas[azar.below(n)];
                if (game_->mover(j.ficha, j.destino).evento2 == Quindal::config().eventoGanar) {
                    game_->init(&board_);
                    continue;
                }
            }
            game_->pasarTurno();
        }
    }
    ~Banco() { game_->release(); }

    void run(benchmark::State& state, ai::Nivel nivel) {
        ai::Ordenador o(nivel, 1);
        size_t i = 0;
        for (auto _ : state) {
            const Caso& c = casos_[i++ % casos_.size()];
            game_->setPosicion(c.posicion);
            ai::Jugada jugadas[ai::kMaxJugadas];
            const int n = ai::jugadasLegales(*game_, c.valor, false, 0, jugadas, 0);
            benchmark::DoNotOptimize(o.elegir(*game_, jugadas, n));
        }
        engine::PoolManager::instance().drain();
    }

    void percentiles(benchmark::State& state, ai::Nivel nivel) {
        ai::Ordenador o(nivel, 1);
        std::vector<double> ms;
        for (auto _ : state) {
            for (const Caso& c : casos_) {
                game_->setPosicion(c.posicion);
                ai::Jugada jugadas[ai::kMaxJugadas];
                const int n = ai::jugadasLegales(*game_, c.valor, false, 0, jugadas, 0);
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(o.elegir(*game_, jugadas, n));
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
            }
        }
        std::sort(ms.begin(), ms.end());
        auto at = [&ms](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
        state.counters["p50_ms"] = at(0.5);
        state.counters["p99_ms"] = at(0.99);
        state.counters["max_ms"] = ms.back();
        engine::PoolManager::instance().drain();
    }

private:
    ModeloTablero board_;
    Game* game_ = nullptr;
    std::vector<Caso> casos_;
};

Banco& banco() {
    static Banco b;
    return b;
}

void BM_Facil(benchmark::State& state) {
    banco().run(state, ai::Nivel::Facil);
}
void BM_Normal(benchmark::State& state) {
    banco().run(state, ai::Nivel::Normal);
}
void BM_Dificil(benchmark::State& state) {
    banco().run(state, ai::Nivel::Dificil);
}
// "Difícil" over every position once per iteration: the 50th and 99th percentile and the slowest of
// its decisions, in milliseconds (the budget is 20 ms a decision on one core).
void BM_DificilPercentiles(benchmark::State& state) {
    banco().percentiles(state, ai::Nivel::Dificil);
}

BENCHMARK(BM_Facil);
BENCHMARK(BM_Normal);
BENCHMARK(BM_Dificil)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DificilPercentiles)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
