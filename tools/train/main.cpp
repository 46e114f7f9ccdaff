// quindal-train — learns the evaluation of the "Difícil" level by self-play (train/entrenamiento.h)
// and writes its weights as the text of a C++ array (Classes/ai/pesos_dificil.inc).
//
//   quindal-train [--games N] [--seed S] [--threads T] [--batch B] [--lambda L] [--rate R]
//                 [--every N] [--eval-matches M] [--normal-seats K] [--out FILE]
//
// --normal-seats K lets "Normal" play K seats of every game (rotated); the network reads which seats
// those are, and learns what positions are worth against the players "Difícil" meets and imagines
// in its search (the weights built in come from --normal-seats 3).
// Every --every games the network plays --eval-matches matches against three "Normal" players
// (choosing by the network alone, no search, seats rotated), and the line printed is the curve.
// The same arguments give the same weights whatever the number of threads.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/red.h"
#include "engine/log.h"
#include "rules/quindal.h"
#include "sim/torneo.h"
#include "train/entrenamiento.h"

namespace {

using quindal::ai::Red;

constexpr long kMaxThreads = 64;

struct Args {
    train::Opciones o;
    std::string out;
};

bool parseLong(const char* t, long min, long max, long& out) {
    char* end = nullptr;
    const long v = std::strtol(t, &end, 10);
    if (!end || *end || end == t || v < min || v > max) return false;
    out = v;
    return true;
}

bool parseDouble(const char* t, double min, double max, double& out) {
    char* end = nullptr;
    const double v = std::strtod(t, &end);
    if (!end || *end || end == t || !(v >= min && v <= max)) return false;
    out = v;
    return true;
}

bool parseArgs(int argc, char** argv, Args& args) {
    train::Opciones& a = args.o;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        bool ok = false;
        if (k == "--games") ok = parseLong(v, 1, 100000000L, a.games);
        if (k == "--seed") ok = parseLong(v, 0, 0x7fffffffL, a.seed);
        if (k == "--threads") ok = parseLong(v, 1, kMaxThreads, a.threads);
        if (k == "--batch") ok = parseLong(v, 1, 100000L, a.batch);
        if (k == "--lambda") ok = parseDouble(v, 0, 1, a.lambda);
        if (k == "--rate") ok = parseDouble(v, 1e-7, 1, a.rate);
        if (k == "--every") ok = parseLong(v, 1, 100000000L, a.every);
        if (k == "--eval-matches") ok = parseLong(v, 0, 10000000L, a.evalMatches);
        if (k == "--normal-seats") ok = parseLong(v, 0, quindal::kColorCount - 1, a.normales);
        if (k == "--out") {
            args.out = v;
            ok = !args.out.empty();
        }
        if (!ok) return false;
    }
    return true;
}

bool escribir(const std::string& out, const Red& red, int argc, char** argv) {
    FILE* f = std::fopen(out.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "quindal-train: cannot write %s\n", out.c_str());
        return false;
    }
    std::fprintf(f, "// Weights of the \"Difícil\" evaluation (ai/red.h), written by:\n//");
    for (int i = 0; i < argc; ++i) std::fprintf(f, " %s", i == 0 ? "quindal-train" : argv[i]);
    std::fprintf(f, "\n");
    const std::vector<float>& w = red.pesos();
    for (size_t i = 0; i < w.size(); ++i)
        std::fprintf(f, "%.9g,%s", static_cast<double>(w[i]), i % 8 == 7 ? "\n" : " ");
    std::fprintf(f, "\n");
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!parseArgs(argc, argv, args)) {
        std::fprintf(stderr,
                     "usage: quindal-train [--games N] [--seed S] [--threads T] [--batch B] [--lambda L]\n"
                     "                     [--rate R] [--every N] [--eval-matches M] [--normal-seats K]\n"
                     "                     [--out FILE]\n");
        return 2;
    }
    engine::setLogLevel(engine::LogLevel::Warning);
    (void)quindal::Quindal::config();
    const train::Opciones& o = args.o;
    const auto start = std::chrono::steady_clock::now();
    bool escrito = true;
    train::entrenar(o, [&](long games, const Red& red) {
        if (o.evalMatches > 0) {
            const long w = train::curva(o, red);
            const sim::Intervalo ci = sim::wilson(w, o.evalMatches);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("games %ld: win rate against three Normal %.2f%% (95%% CI %.2f-%.2f%%), %.0f s\n",
                        games, 100.0 * static_cast<double>(w) / static_cast<double>(o.evalMatches),
                        100 * ci.bajo, 100 * ci.alto, s);
            std::fflush(stdout);
        }
        if (games > 0 && !args.out.empty()) escrito = escribir(args.out, red, argc, argv);
        return escrito;
    });
    return escrito ? 0 : 1;
}
