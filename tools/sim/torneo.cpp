/*
 * Reads a list of seat names into bots, gathers decision times in a histogram, and gives the
 * interval of a win share. One add files a time, the other merges histograms and percentil reads
 * them back, all relying on the same edges: bucket i ends at kMinimo * kRazon^i.
 */
#include "sim/torneo.h"

#include <cmath>

namespace sim {

namespace {

// The normal quantile of a two-sided 95% interval.
constexpr double kZ95 = 1.959963984540054;
constexpr char kSeparador = ',';
constexpr const char* kAleatorio = "random";
constexpr const char* kVidente = "vidente";

}  // namespace

std::string Bot::nombre() const {
    if (vidente) return kVidente;
    return aleatorio ? kAleatorio : quindal::ai::nombreNivel(nivel);
}

bool parseBots(const std::string& text, std::vector<Bot>& out) {
    std::vector<Bot> bots;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(kSeparador, start);
        // After a trailing comma, start equals the text's length: substr then gives an empty name
        // instead of throwing.
        const std::string name =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Bot b;
        if (name == kVidente) {
            b.aleatorio = false;
            b.vidente = true;
            b.nivel = quindal::ai::Nivel::Dificil;
        } else if (name != kAleatorio) {
            if (!quindal::ai::nivelDeNombre(name, b.nivel)) return false;
            b.aleatorio = false;
        }
        bots.push_back(b);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out = bots;
    return true;
}

void TiemposDecision::add(double s) {
    ++n;
    segundos += s;
    int i = 0;
    // Bucket 0 takes times up to kMinimo. 1.03e-8 s gives log(1.03) / log(1.025) = 1.197, cut to
    // 1, plus 1: bucket 2, which ends at 1.0506e-8 s.
    if (s > kMinimo) i = static_cast<int>(std::log(s / kMinimo) / std::log(kRazon)) + 1;
    // Longer times share the last bucket, so percentil understates them.
    if (i >= kCubetas) i = kCubetas - 1;
    ++cubetas[static_cast<size_t>(i)];
}

void TiemposDecision::add(const TiemposDecision& o) {
    // Most runs time nothing: their empty figures are added once per match and color.
    if (o.n == 0) return;
    n += o.n;
    segundos += o.segundos;
    for (size_t i = 0; i < cubetas.size(); ++i) cubetas[i] += o.cubetas[i];
}

double TiemposDecision::percentil(double q) const {
    if (n == 0) return 0;
    const double objetivo = q * static_cast<double>(n);
    long visto = 0;
    for (size_t i = 0; i < cubetas.size(); ++i) {
        visto += cubetas[i];
        if (static_cast<double>(visto) >= objetivo) return kMinimo * std::pow(kRazon, static_cast<double>(i));
    }
    return kMinimo * std::pow(kRazon, kCubetas - 1);
}

// The z2 terms keep some width even at the extremes: 0 wins in 10 give a centre and a radius of
// 0.139, so about 0 to 0.278.
Intervalo wilson(long k, long n) {
    if (n <= 0) return {};
    const double nn = static_cast<double>(n);
    const double p = static_cast<double>(k) / nn;
    const double z2 = kZ95 * kZ95;
    const double centro = (p + z2 / (2 * nn)) / (1 + z2 / nn);
    const double radio = kZ95 * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn)) / (1 + z2 / nn);
    return {centro - radio, centro + radio};
}

}  // namespace sim
