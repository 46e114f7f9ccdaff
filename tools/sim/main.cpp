// quindal-sim — plays whole matches with the rules core on a bare board and a move picker, checks the
// position after every roll and move, and prints throughput and outcome figures with one signature
// number that changes whenever the rules' outcomes do.
//
//   quindal-sim --matches N [--players 2..4] [--seed S] [--dice 1|2] [--picker random|greedy]
//               [--no-unblock] [--no-seis] [--remote] [--no-check]
//   quindal-sim --verify-match FILE   (checks a finished online match, see verify_match.h)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

struct Args {
    long matches = 1000;
    long seed = 1;
    sim::SimOptions options;
};

void usage() {
    std::fprintf(
        stderr,
        "usage: quindal-sim --matches N [--players 2..4] [--seed S] [--dice 1|2]\n"
        "                   [--picker random|greedy] [--no-unblock] [--no-seis] [--remote] [--no-check]\n");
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
    srand48(args.seed);

    Tablero* board = Tablero::create();
    sim::MatchRunner runner(board, args.options, static_cast<uint64_t>(args.seed));
    long wins[quindal::kColorCount] = {};
    long unfinished = 0, moves = 0, rolls = 0, calls = 0, captures = 0, barriers = 0, goals = 0,
         thirdSixes = 0;
    uint64_t signature = kFnvOffset;

    const auto start = std::chrono::steady_clock::now();
    for (long m = 0; m < args.matches; ++m) {
        const sim::MatchStats s = runner.play();
        if (s.winner == quindal::kNoColor) {
            ++unfinished;
        } else {
            ++wins[s.winner];
        }
        moves += s.moves;
        rolls += s.rolls;
        calls += s.recorridoCalls;
        captures += s.captures;
        barriers += s.barriers;
        goals += s.goals;
        thirdSixes += s.thirdSixes;
        signature = mix(signature, &s.winner, sizeof s.winner);
        signature = mix(signature, &s.moves, sizeof s.moves);
        signature = mix(signature, s.finalState.data(), s.finalState.size());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double n = static_cast<double>(args.matches);
    std::printf("matches: %ld\n", args.matches);
    std::printf("players: %d, dice: %d, unblock: %s, seis: %s, picker: %s, seed: %ld, checks: %s\n",
                args.options.players, args.options.dice, args.options.unblock ? "on" : "off",
                args.options.seis ? "on" : "off",
                args.options.picker == sim::Picker::Random ? "random" : "greedy", args.seed,
                args.options.check ? "on" : "off");
    std::printf("moves: %ld (mean match length %.1f moves, %.1f rolls)\n", moves, moves / n, rolls / n);
    std::printf("recorrido calls: %ld (%.1f per match)\n", calls, calls / n);
    std::printf("captures: %ld, barriers: %ld, goals: %ld, third sixes: %ld\n", captures, barriers, goals,
                thirdSixes);
    std::printf("wins by seat: %s %ld, %s %ld, %s %ld, %s %ld; unfinished %ld\n", config.colors.red.c_str(),
                wins[quindal::kColorRed], config.colors.green.c_str(), wins[quindal::kColorGreen],
                config.colors.yellow.c_str(), wins[quindal::kColorYellow], config.colors.blue.c_str(),
                wins[quindal::kColorBlue], unfinished);
    const auto& failures = runner.failures();
    std::printf("failures: %zu\n", failures.size());
    for (size_t i = 0; i < failures.size() && i < kMaxFailuresShown; ++i)
        std::printf("  %s\n", failures[i].c_str());
    std::printf("matches/s: %.0f\n", seconds > 0 ? n / seconds : 0.0);
    std::printf("signature: %llu\n", static_cast<unsigned long long>(signature));
    return failures.empty() ? 0 : 1;
}
