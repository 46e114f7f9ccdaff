// quindal-sim — plays whole matches with the rules core on a board model and a move picker, checks the
// position after every roll and move, and prints throughput and outcome figures with one signature
// number that changes whenever the rules' outcomes do.
//
//   quindal-sim --matches N [--players 2..4] [--seed S] [--dice 1|2] [--picker random|greedy]
//               [--no-unblock] [--no-seis] [--remote] [--no-check] [--threads T]
//   quindal-sim --verify-match FILE   (checks a finished online match, see verify_match.h)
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
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "rules/quindal.h"
#include "sim/match_runner.h"
#ifdef QUINDAL_SIM_VERIFY
#include "sim/verify_match.h"
#endif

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
    sim::SimOptions options;
};

// Figures of the matches one thread played.
struct Totals {
    long wins[quindal::kColorCount] = {};
    long unfinished = 0, moves = 0, rolls = 0, calls = 0, captures = 0, barriers = 0, goals = 0,
         thirdSixes = 0;
    uint64_t signature = 0;
    std::vector<std::string> failures;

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
    }
};

void usage() {
    std::fprintf(
        stderr,
        "usage: quindal-sim --matches N [--players 2..4] [--seed S] [--dice 1|2]\n"
        "                   [--picker random|greedy] [--no-unblock] [--no-seis] [--remote] [--no-check]\n"
        "                   [--threads T]\n");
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
        } else if (a == "--threads" && hasValue && parseLong(argv[++i], 1, kMaxThreads, v)) {
            args.threads = v;
        } else {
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

void play(const Args& args, std::atomic<long>& next, Totals& t) {
    sim::MatchRunner runner(args.options, static_cast<uint64_t>(args.seed));
    for (;;) {
        const long first = next.fetch_add(kLote, std::memory_order_relaxed);
        if (first >= args.matches) break;
        const long last = std::min(args.matches, first + kLote);
        for (long m = first; m < last; ++m) {
            const uint64_t semilla =
                static_cast<uint64_t>(args.seed) * kMezclaSemilla + static_cast<uint64_t>(m);
            runner.seed(static_cast<long>(semilla ^ (semilla >> 32)), semilla);
            const sim::MatchStats s = runner.play();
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
    std::printf("signature: %llu\n", static_cast<unsigned long long>(all.signature));
    return failures.empty() ? 0 : 1;
}
