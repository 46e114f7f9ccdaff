// Rules benchmarks: one path computation, one whole turn, whole matches with a random move picker (the
// simulator's driver, with and without its consistency checks) and a position's copy, debug lines off.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/log.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "rules/random.h"
#include "sim/match_runner.h"

namespace {

// A middle game: barriers, shared safe squares, pieces in corridors and at home.
const char* const kMidgame =
    "{ \"estado\" : 8, \"turno\" : \"red\", \"blue\" : [56,60,12,116], \"blue.c\" : [0,0,0,0], \"green\" : "
    "[22,29,101,114], \"green.c\" : [0,0,1,0], \"red\" : [5,5,66,72], \"red.c\" : [5,0,2,0], \"yellow\" : "
    "[29,30,30,108], \"yellow.c\" : [30,0,3,0]}";

void quiet() {
    engine::setLogLevel(engine::LogLevel::Warning);
}

// Every piece of the player to move, every value a die or a bonus gives.
void BM_Recorrido(benchmark::State& state) {
    quiet();
    quindal::ModeloTablero board;
    auto* game = new quindal::Game();
    game->setData(kMidgame);
    game->load(&board);
    quindal::DatosJugador* d = game->getTurno()->datos();
    const int valores[] = {1, 2, 3, 4, 5, 6, 10, 20};
    for (auto _ : state) {
        for (int v : valores) {
            for (int i = 0; i < quindal::kFichasPorColor; ++i) {
                benchmark::DoNotOptimize(game->recorrido(d->ficha(i), v, false));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 8 * quindal::kFichasPorColor);
    game->release();
}
BENCHMARK(BM_Recorrido);

// One turn as the match screen plays it: roll, find the movable pieces, move one, pass the turn.
void BM_Turn(benchmark::State& state) {
    quiet();
    quindal::Generador dados(1);
    quindal::ModeloTablero board;
    auto* game = new quindal::Game();
    const quindal::Config& config = quindal::Quindal::config();
    std::vector<int> dado(1);
    long turns = 0;
    for (auto _ : state) {
        if (turns % 64 == 0) {
            state.PauseTiming();
            game->setData(kMidgame);
            game->load(&board);
            engine::PoolManager::instance().drain();
            state.ResumeTiming();
        }
        ++turns;
        dado[0] = dados.dado();
        game->tirada(dado, config.tiradaDados);
        quindal::DatosJugador* d = game->getTurno()->datos();
        for (int i = 0; i < quindal::kFichasPorColor; ++i) {
            const quindal::Recorrido path = game->recorrido(d->ficha(i), dado[0], false);
            if (path.empty()) continue;
            game->movimiento(d->ficha(i), path.back());
            break;
        }
        game->pasarTurno();
    }
    state.SetItemsProcessed(state.iterations());
    game->release();
    engine::PoolManager::instance().drain();
}
BENCHMARK(BM_Turn);

// Whole random matches of four players with one die.
void BM_Match(benchmark::State& state) {
    quiet();
    sim::SimOptions options;
    options.players = static_cast<int>(state.range(0));
    options.check = state.range(1) != 0;
    sim::MatchRunner runner(options, 1);
    long calls = 0, moves = 0;
    for (auto _ : state) {
        const sim::MatchStats s = runner.play();
        calls += s.recorridoCalls;
        moves += s.moves;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["matches/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["recorrido/match"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.counters["moves/match"] = static_cast<double>(moves) / static_cast<double>(state.iterations());
}
// Arguments: players, consistency checks on (1) or off (0).
BENCHMARK(BM_Match)->Args({4, 0})->Args({2, 0})->Args({4, 1})->Unit(benchmark::kMicrosecond);

// One position taken and put back: what a search pays to try a move and undo it.
void BM_Posicion(benchmark::State& state) {
    quiet();
    quindal::ModeloTablero board;
    auto* game = new quindal::Game();
    game->setData(kMidgame);
    game->load(&board);
    const quindal::Posicion p = game->posicion();
    for (auto _ : state) {
        benchmark::DoNotOptimize(game->setPosicion(p));
        benchmark::DoNotOptimize(game->posicion() == p);
    }
    state.SetItemsProcessed(state.iterations());
    game->release();
}
BENCHMARK(BM_Posicion);

}  // namespace

BENCHMARK_MAIN();
