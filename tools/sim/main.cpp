// quindal-sim — plays whole matches with the rules core on a board model and a move picker, checks the
// position after every roll and move, and prints throughput and outcome figures with one signature
// number that changes whenever the rules' outcomes do.
//
//   quindal-sim --matches N [--players 2..4] [--seed S] [--dice 1|2] [--picker random|greedy]
//               [--no-unblock] [--no-seis] [--remote] [--no-check] [--threads T]
//               [--bots LIST]
//   quindal-sim --verify-match FILE   (checks a finished online match, see verify_match.h)
//
// --bots plays a tournament: one entry per seat ("random" for the random mover, or a computer
// level: "fácil", "normal", "difícil"; or "vidente", "Difícil" knowing the dice to come), the seats rotated
// from match to match, and one line per level with its win rate and 95% confidence interval, its decisions
// per second and decision times.
//
// Each match draws its dice and picks its moves from generators seeded by the run's seed and the
// match's number, so the figures and the signature are the same whatever the number of threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "rules/quindal.h"
#include "sim/match_runner.h"
#ifdef QUINDAL_SIM_VERIFY
#include "sim/verify_match.h"
#endif
#include "sim/torneo.h"

namespace {

// Failures printed in full; the rest are only counted.
constexpr size_t kMaxFailuresShown = 10;
constexpr uint64_t kFnvOffset = 1469598103934665603ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;
// Threads a run may ask for.
constexpr long kMaxThreads = 256;
// Matches a thread takes at a time from the shared counter.
constexpr long kLote = 64;
// Spreads the match number over the seeds' bits.
constexpr uint64_t kMezclaSemilla = 0x9E3779B97F4A7C15ULL;

struct Args {
    long matches = 1000;
    long seed = 1;
    long threads = 1;
    bool playersGiven = false;
    std::vector<sim::Bot> bots;  // empty: no tournament
    sim::SimOptions options;
};

// Figures of the matches one thread played.
struct Totals {
    long wins[quindal::kColorCount] = {};
    long unfinished = 0, moves = 0, rolls = 0, calls = 0, captures = 0, barriers = 0, goals = 0,
         thirdSixes = 0;
    uint64_t signature = 0;
    std::vector<std::string> failures;
    // Tournaments: wins and decision times by entry of --bots.
    long winsByBot[quindal::kColorCount] = {};
    sim::TiemposDecision tiempos[quindal::kColorCount];

    void add(const Totals& o) {
        for (int c = 0; c < quindal::kColorCount; ++c) wins[c] += o.wins[c];
        unfinished += o.unfinished;
        moves += o.moves;
        rolls += o.rolls;
        calls += o.calls;
        captures += o.captures;
        barriers += o.barriers;
        goals += o.goals;
        thirdSixes += o.thirdSixes;
        signature += o.signature;
        failures.insert(failures.end(), o.failures.begin(), o.failures.end());
        for (int b = 0; b < quindal::kColorCount; ++b) {
            winsByBot[b] += o.winsByBot[b];
            tiempos[b].add(o.tiempos[b]);
        }
    }
};

void usage() {
    std::fprintf(
        stderr,
        "usage: quindal-sim --matches N [--players 2..4] [--seed S] [--dice 1|2]\n"
        "                   [--picker random|greedy] [--no-unblock] [--no-seis] [--remote] [--no-check]\n"
        "                   [--threads T] [--bots random|fácil|normal|difícil,...]\n");
}

bool parseLong(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text || v < min || v > max) return false;
    out = v;
    return true;
}

bool parseArgs(int argc, char** argv, Args& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long v = 0;
        if (a == "--matches" && hasValue && parseLong(argv[++i], 1, 1000000000L, v)) {
            args.matches = v;
        } else if (a == "--players" && hasValue && parseLong(argv[++i], 2, 4, v)) {
            args.options.players = static_cast<int>(v);
            args.playersGiven = true;
        } else if (a == "--seed" && hasValue && parseLong(argv[++i], 0, 0x7fffffffL, v)) {
            args.seed = v;
        } else if (a == "--dice" && hasValue && parseLong(argv[++i], 1, 2, v)) {
            args.options.dice = static_cast<int>(v);
        } else if (a == "--picker" && hasValue) {
            const std::string p = argv[++i];
            if (p != "random" && p != "greedy") return false;
            args.options.picker = p == "random" ? sim::Picker::Random : sim::Picker::Greedy;
        } else if (a == "--no-unblock") {
            args.options.unblock = false;
        } else if (a == "--no-seis") {
            args.options.seis = false;
        } else if (a == "--remote") {
            args.options.remote = true;
        } else if (a == "--no-check") {
            args.options.check = false;
        } else if (a == "--bots" && hasValue) {
            if (!sim::parseBots(argv[++i], args.bots)) {
                std::fprintf(stderr,
                             "quindal-sim: --bots takes random, vidente, fácil, normal or difícil per seat: "
                             "%s\n",
                             argv[i]);
                return false;
            }
        } else if (a == "--threads" && hasValue && parseLong(argv[++i], 1, kMaxThreads, v)) {
            args.threads = v;
        } else {
            return false;
        }
    }
    // A tournament seats one entry per player.
    if (!args.bots.empty()) {
        if (!args.playersGiven) args.options.players = static_cast<int>(args.bots.size());
        if (static_cast<int>(args.bots.size()) != args.options.players) {
            std::fprintf(stderr, "quindal-sim: --bots names %zu players, --players %d\n", args.bots.size(),
                         args.options.players);
            return false;
        }
    }
    return true;
}

uint64_t mix(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

// One match's share of the signature: the sum over matches does not depend on which thread played
// which match.
uint64_t matchSignature(long m, const sim::MatchStats& s) {
    uint64_t h = kFnvOffset;
    h = mix(h, &m, sizeof m);
    h = mix(h, &s.winner, sizeof s.winner);
    h = mix(h, &s.moves, sizeof s.moves);
    return mix(h, s.finalState.data(), s.finalState.size());
}

// Seats the match's computer players, the entries of --bots rotated by the match number.
void seatBots(const Args& args, long m, uint64_t semilla, sim::MatchRunner& runner,
              std::vector<std::unique_ptr<quindal::ai::Ordenador>>& ordenadores, int* entrada) {
    const std::vector<int> seats = sim::seatsFor(args.options.players);
    ordenadores.clear();
    for (size_t s = 0; s < seats.size(); ++s) {
        const int e = sim::entradaDe(static_cast<int>(s), m, args.options.players);
        entrada[seats[s]] = e;
        const sim::Bot& bot = args.bots[static_cast<size_t>(e)];
        quindal::ai::Ordenador* o = nullptr;
        if (!bot.aleatorio) {
            ordenadores.push_back(std::make_unique<quindal::ai::Ordenador>(bot.nivel, semilla + s));
            o = ordenadores.back().get();
        }
        runner.setOrdenador(seats[s], o, bot.vidente);
    }
}

void play(const Args& args, std::atomic<long>& next, Totals& t) {
    sim::MatchRunner runner(args.options, static_cast<uint64_t>(args.seed));
    const bool torneo = !args.bots.empty();
    runner.setMedir(torneo);
    std::vector<std::unique_ptr<quindal::ai::Ordenador>> ordenadores;
    int entrada[quindal::kColorCount] = {};
    for (;;) {
        const long first = next.fetch_add(kLote, std::memory_order_relaxed);
        if (first >= args.matches) break;
        const long last = std::min(args.matches, first + kLote);
        for (long m = first; m < last; ++m) {
            const uint64_t semilla =
                static_cast<uint64_t>(args.seed) * kMezclaSemilla + static_cast<uint64_t>(m);
            runner.seed(static_cast<long>(semilla ^ (semilla >> 32)), semilla);
            if (torneo) seatBots(args, m, semilla, runner, ordenadores, entrada);
            const sim::MatchStats s = runner.play();
            if (torneo) {
                if (s.winner != quindal::kNoColor) ++t.winsByBot[entrada[s.winner]];
                for (int c : sim::seatsFor(args.options.players))
                    t.tiempos[entrada[c]].add(runner.tiempos(c));
                runner.resetTiempos();
            }
            Totals one;
            if (s.winner == quindal::kNoColor) {
                one.unfinished = 1;
            } else {
                one.wins[s.winner] = 1;
            }
            one.moves = s.moves;
            one.rolls = s.rolls;
            one.calls = s.recorridoCalls;
            one.captures = s.captures;
            one.barriers = s.barriers;
            one.goals = s.goals;
            one.thirdSixes = s.thirdSixes;
            one.signature = matchSignature(m, s);
            t.add(one);
        }
    }
    t.failures = runner.failures();
}

// One line per level of --bots: its share of the wins per seat with a 95% interval, decisions.
void printTournament(const Args& args, const Totals& all) {
    std::printf("tournament: %s", args.bots[0].nombre().c_str());
    for (size_t b = 1; b < args.bots.size(); ++b) std::printf(",%s", args.bots[b].nombre().c_str());
    std::printf(" (seats rotated), mean moves per match %.1f\n",
                static_cast<double>(all.moves) / static_cast<double>(args.matches));
    std::vector<bool> done(args.bots.size(), false);
    for (size_t b = 0; b < args.bots.size(); ++b) {
        if (done[b]) continue;
        long seats = 0, wins = 0;
        sim::TiemposDecision tiempos;
        for (size_t o = b; o < args.bots.size(); ++o) {
            if (!(args.bots[o] == args.bots[b])) continue;
            done[o] = true;
            ++seats;
            wins += all.winsByBot[o];
            tiempos.add(all.tiempos[o]);
        }
        // A match is won by one seat at most: the level's share of matches, per seat it holds.
        const sim::Intervalo ci = sim::wilson(wins, args.matches);
        const double k = 100.0 / static_cast<double>(seats);
        std::printf(
            "level %s: seats %ld, win rate %.2f%% (95%% CI %.2f-%.2f%%) per seat, decisions %ld, "
            "decisions/s %.0f, p50 %.1f us, p99 %.1f us\n",
            args.bots[b].nombre().c_str(), seats,
            k * static_cast<double>(wins) / static_cast<double>(args.matches), k * ci.bajo, k * ci.alto,
            tiempos.n, tiempos.segundos > 0 ? tiempos.n / tiempos.segundos : 0.0,
            tiempos.percentil(0.5) * 1e6, tiempos.percentil(0.99) * 1e6);
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QUINDAL_SIM_VERIFY
    if (argc == 3 && std::strcmp(argv[1], "--verify-match") == 0) return sim::verifyMatchFile(argv[2]);
#endif
    Args args;
    if (!parseArgs(argc, argv, args)) {
        usage();
        return 2;
    }
    engine::setLogLevel(engine::LogLevel::Warning);
    const quindal::Config& config = quindal::Quindal::config();

    std::vector<Totals> perThread(static_cast<size_t>(args.threads));
    std::atomic<long> next{0};
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        for (long t = 1; t < args.threads; ++t)
            threads.emplace_back(
                [&args, &next, &perThread, t] { play(args, next, perThread[static_cast<size_t>(t)]); });
        play(args, next, perThread[0]);
        for (std::thread& t : threads) t.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Totals all;
    for (const Totals& t : perThread) all.add(t);

    const double n = static_cast<double>(args.matches);
    std::printf("matches: %ld\n", args.matches);
    std::printf("threads: %ld\n", args.threads);
    std::printf("players: %d, dice: %d, unblock: %s, seis: %s, picker: %s, seed: %ld, checks: %s\n",
                args.options.players, args.options.dice, args.options.unblock ? "on" : "off",
                args.options.seis ? "on" : "off",
                args.options.picker == sim::Picker::Random ? "random" : "greedy", args.seed,
                args.options.check ? "on" : "off");
    std::printf("moves: %ld (mean match length %.1f moves, %.1f rolls)\n", all.moves, all.moves / n,
                all.rolls / n);
    std::printf("recorrido calls: %ld (%.1f per match)\n", all.calls, all.calls / n);
    std::printf("captures: %ld, barriers: %ld, goals: %ld, third sixes: %ld\n", all.captures, all.barriers,
                all.goals, all.thirdSixes);
    std::printf("wins by seat: %s %ld, %s %ld, %s %ld, %s %ld; unfinished %ld\n", config.colors.red.c_str(),
                all.wins[quindal::kColorRed], config.colors.green.c_str(), all.wins[quindal::kColorGreen],
                config.colors.yellow.c_str(), all.wins[quindal::kColorYellow], config.colors.blue.c_str(),
                all.wins[quindal::kColorBlue], all.unfinished);
    const auto& failures = all.failures;
    std::printf("failures: %zu\n", failures.size());
    for (size_t i = 0; i < failures.size() && i < kMaxFailuresShown; ++i)
        std::printf("  %s\n", failures[i].c_str());
    std::printf("matches/s: %.0f\n", seconds > 0 ? n / seconds : 0.0);
    if (!args.bots.empty()) printTournament(args, all);
    std::printf("signature: %llu\n", static_cast<unsigned long long>(all.signature));
    return failures.empty() ? 0 : 1;
}
