/*
 * Trains a network by self-play and measures its strength. entrenar hands the games of a batch to
 * threads; for each one aprender seats the players, lets Partida::observar record every position
 * before its roll, then walks the positions backwards and adds their gradients to a vector kept
 * for that game. Once the threads have joined, entrenar alone sums those vectors and takes one
 * Adam step, so the weights are only read while games run. curva shares out its matches the same
 * way, but only counts wins.
 */
#include "train/entrenamiento.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "ai/ordenador.h"
#include "ai/rasgos.h"
#include "rules/game.h"
#include "sim/match_runner.h"

namespace train {

using quindal::ai::Red;

namespace {

constexpr uint64_t kMezcla = 0x9E3779B97F4A7C15ULL;
// Adam's usual constants.
constexpr double kBeta1 = 0.9;
constexpr double kBeta2 = 0.999;
constexpr double kEpsilon = 1e-8;
// Share of the rate taken away by the end of the run: halfway through the games the step is 1 -
// 0.9 * 0.5 = 0.55 of the rate.
constexpr double kRecorte = 0.9;
// The seeds of the curve's matches, the same at every point so that the points differ by the
// weights alone.
constexpr uint64_t kSemillaCurva = 0xC0FFEE;
// Of every eight self-play games one seats two players and one three: the network also judges
// matches that are not full.
constexpr int kCicloAsientos = 8;

// Unsigned arithmetic wraps, so n = -1 is valid: entrenar uses it for the first weights, apart
// from the seeds of the games, which count from 0.
uint64_t semilla(uint64_t base, long n) {
    return base * kMezcla + static_cast<uint64_t>(n);
}

// The positions of one match, each before a roll: its features and who rolls; dificiles are the
// colors the network plays.
struct Partida {
    unsigned dificiles = 0;
    std::vector<float> x;
    std::vector<int> tira;
    static void observar(void* ctx, const quindal::Game& g) {
        auto* p = static_cast<Partida*>(ctx);
        const int tira = g.getTurno()->datos()->getColorIndex();
        p->tira.push_back(tira);
        // One more row of kRasgos floats, filled in place, so position t starts at t * kRasgos.
        // The pointer is taken after the resize, which may move the storage.
        p->x.resize(p->x.size() + quindal::ai::kRasgos);
        quindal::ai::rasgos(g.posicion(), tira, p->dificiles,
                            p->x.data() + p->x.size() - quindal::ai::kRasgos);
    }
};

// One thread's match runners (two, three and four players) and scratch space.
struct Jugador {
    // Indexed by the number of players and built on first use, then kept for the thread's later
    // games. The picker seed given at construction does not matter, since aprender reseeds before
    // each match.
    std::unique_ptr<sim::MatchRunner> runners[quindal::kColorCount + 1];
    sim::MatchRunner& runner(int players) {
        auto& r = runners[players];
        if (!r) {
            sim::SimOptions o;
            o.players = players;
            o.check = false;
            r = std::make_unique<sim::MatchRunner>(o, 1);
        }
        return *r;
    }
};

int jugadoresDe(long partida) {
    const long k = partida % kCicloAsientos;
    return k == 0 ? 2 : k == 1 ? 3 : quindal::kColorCount;
}

// Plays self-play game n with red and adds its TD(lambda) gradient to grad; answers its positions.
long aprender(const Opciones& a, const Red& red, long n, Jugador& j, std::vector<double>& grad) {
    const int players = jugadoresDe(n);
    sim::MatchRunner& runner = j.runner(players);
    const uint64_t s = semilla(static_cast<uint64_t>(a.seed), n);
    // Folds the high half into the low one, so that the dice seed still depends on all of s where
    // long has 32 bits.
    runner.seed(static_cast<long>(s ^ (s >> 32)), s);
    quindal::ai::Busca busca;
    busca.red = &red;
    busca.rondas = 0;
    std::vector<std::unique_ptr<quindal::ai::Ordenador>> seats;
    const std::vector<int> colores = sim::seatsFor(players);
    // The seats "Normal" plays, at least one left to the network, rotated from game to game.
    const long normales = std::min<long>(a.normales, players - 1);
    Partida p;
    for (size_t k = 0; k < colores.size(); ++k) {
        // With three normal seats and four players, game 5 gives seats 0 to 3 the entries 1, 2, 3
        // and 0: only seat 2, with entry 3, goes to the network.
        const bool normal = sim::entradaDe(static_cast<int>(k), n, players) < normales;
        // Must be complete before play, because observar passes it to the features of every
        // position.
        if (!normal) p.dificiles |= quindal::ai::bitColor(colores[k]);
        seats.push_back(std::make_unique<quindal::ai::Ordenador>(
            normal ? quindal::ai::Nivel::Normal : quindal::ai::Nivel::Dificil, s + k, busca));
        runner.setOrdenador(colores[k], seats.back().get());
    }
    runner.setObservador(&Partida::observar, &p);
    const sim::MatchStats st = runner.play();
    // The runner outlives p, so it must not keep a pointer to it.
    runner.setObservador(nullptr, nullptr);
    // Without a winner there is no final target: the gradient stays at zero and the 0 returned
    // keeps the game out of the batch's average.
    if (st.winner == quindal::kNoColor) return 0;

    const int T = static_cast<int>(p.tira.size());
    constexpr int O = Red::kSalidas, H = Red::kOcultas, I = Red::kEntradas;
    std::vector<float> prob(static_cast<size_t>(T) * O), oculta(static_cast<size_t>(T) * O * H);
    for (int t = 0; t < T; ++t)
        red.evaluar(&p.x[static_cast<size_t>(t) * quindal::ai::kRasgos], &prob[static_cast<size_t>(t) * O],
                    &oculta[static_cast<size_t>(t) * O * H]);
    // Lambda-returns by color, from the end back: the winner, then each position's successor.
    double g[quindal::kColorCount] = {};
    // The last position's target is the result itself, 1 for the winner and 0 for the others.
    g[st.winner] = 1;
    const std::vector<float>& w = red.pesos();
    for (int t = T - 1; t >= 0; --t) {
        if (t < T - 1) {
            const int tn = p.tira[static_cast<size_t>(t) + 1];
            for (int c = 0; c < quindal::kColorCount; ++c) {
                // Outputs are ordered from the player who rolls, so color c is looked up relative
                // to tn: with four outputs, tn = 3 and c = 0 give output 1.
                const double v = prob[static_cast<size_t>(t + 1) * O + (c - tn + O) % O];
                // With lambda 0.7, a next prediction of 0.5 and a later target of 1, the target
                // here is 0.3 * 0.5 + 0.7 * 1 = 0.85. The prediction counts as a constant; no
                // gradient flows through it.
                g[c] = (1 - a.lambda) * v + a.lambda * g[c];
            }
        }
        const int tira = p.tira[static_cast<size_t>(t)];
        for (int k = 0; k < O; ++k) {
            const double pk = prob[static_cast<size_t>(t) * O + k];
            if (pk <= 0) continue;
            // Softmax with cross-entropy: the score's gradient is the chance less its target.
            const double dz = pk - g[quindal::ai::colorDeAsiento(tira, k)];
            const float* x = &p.x[static_cast<size_t>(t) * quindal::ai::kRasgos + k * I];
            const float* h = &oculta[(static_cast<size_t>(t) * O + k) * H];
            grad[static_cast<size_t>(Red::kB2 + k)] += dz;
            for (int i = 0; i < H; ++i) {
                grad[static_cast<size_t>(Red::kW2 + i)] += dz * h[i];
                // The hidden units are rectifiers: one at zero passes nothing back to its input
                // weights and bias.
                if (h[i] <= 0) continue;
                const double dh = dz * w[static_cast<size_t>(Red::kW2 + i)];
                double* gi = &grad[static_cast<size_t>(Red::kW1 + i * I)];
                for (int j = 0; j < I; ++j) gi[j] += dh * x[j];
                grad[static_cast<size_t>(Red::kB1 + i)] += dh;
            }
        }
    }
    return T;
}

}  // namespace

Red entrenar(const Opciones& a, const std::function<bool(long, const Red&)>& punto) {
    // Small random first weights (He's scale), from the seed.
    Red red;
    std::vector<float>& w = red.pesos();
    quindal::ai::Azar azar(semilla(static_cast<uint64_t>(a.seed), -1));
    // The top 53 bits, which a double holds exactly, divided by 2^53 and stretched to the range
    // from -1 up to but not including 1.
    auto uniforme = [&azar] { return static_cast<double>(azar.next() >> 11) / 9007199254740992.0 * 2 - 1; };
    // A uniform draw within sqrt(6 / n) has variance 2 / n. The output weights are ten times
    // smaller again, so the first scores lie close together. The biases are not drawn and keep the
    // values of a new Red.
    const double e1 = std::sqrt(6.0 / Red::kEntradas), e2 = std::sqrt(6.0 / Red::kOcultas) * 0.1;
    for (int i = Red::kW1; i < Red::kB1; ++i) w[static_cast<size_t>(i)] = static_cast<float>(e1 * uniforme());
    for (int i = Red::kW2; i < Red::kB2; ++i) w[static_cast<size_t>(i)] = static_cast<float>(e2 * uniforme());

    std::vector<double> m(w.size(), 0.0), v(w.size(), 0.0);
    // One vector per game, not per thread: floating-point sums depend on their order, and which
    // thread takes which game varies from run to run.
    std::vector<std::vector<double>> grads(static_cast<size_t>(a.batch), std::vector<double>(w.size()));
    std::vector<long> posiciones(static_cast<size_t>(a.batch));
    std::vector<Jugador> jugadores(static_cast<size_t>(a.threads));
    if (!punto(0, red)) return red;
    long step = 0;
    for (long hecho = 0; hecho < a.games;) {
        // The last batch may be short: 100 games in batches of 64 make 64 and 36. Later loops stop
        // at lote because the slots beyond it still hold the previous batch.
        const long lote = std::min(a.batch, a.games - hecho);
        std::atomic<long> next{0};
        auto work = [&](Jugador& j) {
            // The counter gives each index to one thread, which alone writes that slot of grads
            // and posiciones, so no lock is needed.
            for (long i; (i = next.fetch_add(1)) < lote;) {
                std::vector<double>& gr = grads[static_cast<size_t>(i)];
                std::fill(gr.begin(), gr.end(), 0.0);
                posiciones[static_cast<size_t>(i)] = aprender(a, red, hecho + i, j, gr);
            }
        };
        std::vector<std::thread> ts;
        // Starts at 1 because the calling thread works too, with the first Jugador.
        for (long t = 1; t < a.threads; ++t)
            ts.emplace_back(work, std::ref(jugadores[static_cast<size_t>(t)]));
        work(jugadores[0]);
        for (auto& t : ts) t.join();

        long total = 0;
        for (long i = 0; i < lote; ++i) total += posiciones[static_cast<size_t>(i)];
        // If no game of the batch finished there is nothing to average: skipping avoids a division
        // by zero and leaves Adam's step count alone.
        if (total > 0) {
            ++step;
            // Corrects for averages that start at zero: at step 1, c1 is 0.1 and m is 0.1 * gk, so
            // m / c1 gives back gk.
            const double c1 = 1 - std::pow(kBeta1, static_cast<double>(step));
            const double c2 = 1 - std::pow(kBeta2, static_cast<double>(step));
            // The step shrinks linearly to a tenth by the last game: large steps learn, small settle.
            const double paso =
                a.rate * (1 - kRecorte * static_cast<double>(hecho) / static_cast<double>(a.games));
            for (size_t k = 0; k < w.size(); ++k) {
                double gk = 0;
                for (long i = 0; i < lote; ++i) gk += grads[static_cast<size_t>(i)][k];
                // The mean is over positions, so a long game weighs more than a short one.
                gk /= static_cast<double>(total);
                m[k] = kBeta1 * m[k] + (1 - kBeta1) * gk;
                v[k] = kBeta2 * v[k] + (1 - kBeta2) * gk * gk;
                w[k] -= static_cast<float>(paso * (m[k] / c1) / (std::sqrt(v[k] / c2) + kEpsilon));
            }
        }
        const long antes = hecho;
        hecho += lote;
        // A batch can jump over a multiple of every, so the quotients are compared: with every 100
        // and batches of 64, the first call after the start comes at 128 games. Passing several
        // multiples at once still makes one call.
        if (hecho / a.every != antes / a.every || hecho == a.games) {
            if (!punto(hecho, red)) break;
        }
    }
    return red;
}

long curva(const Opciones& a, const Red& red) {
    std::atomic<long> next{0}, wins{0};
    auto work = [&] {
        sim::SimOptions o;
        o.check = false;
        sim::MatchRunner runner(o, 1);
        quindal::ai::Busca busca;
        busca.red = &red;
        busca.rondas = 0;
        for (long m; (m = next.fetch_add(1)) < a.evalMatches;) {
            const uint64_t s = semilla(kSemillaCurva, m);
            runner.seed(static_cast<long>(s ^ (s >> 32)), s);
            std::vector<std::unique_ptr<quindal::ai::Ordenador>> seats;
            int seatRed = -1;
            const std::vector<int> colores = sim::seatsFor(quindal::kColorCount);
            for (size_t k = 0; k < colores.size(); ++k) {
                const int e = sim::entradaDe(static_cast<int>(k), m, quindal::kColorCount);
                // Entry 0 is the network's: seat 0 in match 0, seat 3 in match 1. Every match has
                // exactly one such seat, so seatRed is always set before play.
                if (e == 0) seatRed = colores[k];
                seats.push_back(std::make_unique<quindal::ai::Ordenador>(
                    e == 0 ? quindal::ai::Nivel::Dificil : quindal::ai::Nivel::Normal, s + k, busca));
                runner.setOrdenador(colores[k], seats.back().get());
            }
            // An unfinished match counts as not won, though it stays among the evalMatches trials.
            if (runner.play().winner == seatRed) wins.fetch_add(1);
        }
    };
    std::vector<std::thread> ts;
    for (long t = 1; t < a.threads; ++t) ts.emplace_back(work);
    work();
    for (auto& t : ts) t.join();
    return wins.load();
}

}  // namespace train
