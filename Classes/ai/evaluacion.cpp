/*
 * Scores a position for one color by adding up the worth of its pieces and taking off the mean
 * worth of the other seated colors. evaluar counts the track once with ocupacion and hands that
 * count to the inner valorColor for each color, while the public valorColor makes a count of its
 * own. amenazas is asked only about lone pieces on unsafe track squares. The position itself is
 * only read.
 */
#include "ai/evaluacion.h"

#include <algorithm>

#include "rules/colores.h"
#include "rules/config.h"
#include "rules/quindal.h"

namespace quindal::ai {

namespace {

constexpr int kPista = kUltimaCasillaPista;
// Steps from the exit square to the entry square, the last track square of a color.
constexpr int kPasosHastaEntrada = 63;
// Farthest reach of one die: a six counts seven once all four pieces are out.
constexpr int kAlcanceDado = 7;

const Topology& topologia() {
    static const Topology& t = Quindal::config().topology;
    return t;
}

// Adding kPista before the remainder keeps the result from going negative: a square numbered two
// below the exit square gives kPista - 2.
int pasosDesdeSalida(int color, int casilla) {
    return (casilla - topologia().primeraCasilla[color] + kPista) % kPista;
}

bool enPista(int casilla) {
    return casilla >= kPrimeraCasillaPista && casilla <= kUltimaCasillaPista;
}

// Track occupancy by color, for the barrier and threat tests.
struct Ocupacion {
    uint8_t n[kColorCount][kPista + 1] = {};
    bool todasFuera[kColorCount] = {};
};

Ocupacion ocupacion(const Posicion& p) {
    Ocupacion o;
    for (int c = 0; c < kColorCount; ++c) {
        const Posicion::Jugador& j = p.jugadores[c];
        if (!j.presente) continue;
        bool fuera = true;
        for (const Posicion::Ficha& f : j.fichas) {
            if (enPista(f.casilla)) ++o.n[c][f.casilla];
            if (f.casilla >= kPrimeraCasillaInicio && f.casilla <= kUltimaCasillaInicio) fuera = false;
        }
        o.todasFuera[c] = fuera;
    }
    return o;
}

// Die faces with which some other color's piece behind could land on square s.
int amenazas(const Posicion& p, const Ocupacion& o, int color, int s) {
    // Faces are marked, not added up, so two pieces at the same distance behind s count as one
    // threat.
    bool cara[kAlcanceDado + 1] = {};
    for (int c = 0; c < kColorCount; ++c) {
        if (c == color || !p.jugadores[c].presente) continue;
        const int alcance = o.todasFuera[c] ? kAlcanceDado : kAlcanceDado - 1;
        // The walk back wraps below square 1: s = 2 and d = 3 give t = kPista - 1.
        for (int d = 1; d <= alcance; ++d) {
            const int t = ((s - d - 1 + kPista) % kPista) + 1;
            // A piece that turns into its corridor before s never reaches it.
            if (o.n[c][t] && pasosDesdeSalida(c, t) + d <= kPasosHastaEntrada) cara[d] = true;
        }
    }
    int n = 0;
    for (int d = 1; d <= kAlcanceDado; ++d) n += cara[d] ? 1 : 0;
    return n;
}

double valorColor(const Posicion& p, const Ocupacion& o, int color, const Pesos& w) {
    const Posicion::Jugador& j = p.jugadores[color];
    double v = 0;
    for (const Posicion::Ficha& f : j.fichas) {
        const int s = f.casilla;
        const int prog = progreso(color, s);
        if (prog == 0) continue;
        double pieza = w.fuera + prog;
        // The goal comes first because it is off the track too and would otherwise be paid as
        // corridor.
        if (prog == kProgresoMeta) {
            pieza += w.meta;
        } else if (!enPista(s) || pasosDesdeSalida(color, s) == kPasosHastaEntrada) {
            pieza += w.recta;
        } else if (topologia().seguro[s]) {
            pieza += w.seguro;
        } else if (o.n[color][s] >= 2) {
            pieza += w.barrera;
        } else {
            // With the default weights, a piece of progress 28 is worth 40 here; two threatening
            // faces make the risk 1/3, so it loses (40 + 10) / 3 and keeps about 23.3. Four faces
            // would give 0.67, cut to 0.6.
            const double riesgo = std::min(w.riesgoMax, w.riesgoPorAmenaza * amenazas(p, o, color, s));
            pieza -= riesgo * (pieza + w.riesgoCuenta * kValorCuentaMatar);
        }
        v += pieza;
    }
    return v;
}

}  // namespace

int progreso(int color, int casilla) {
    if (color < 0 || color >= kColorCount) return 0;
    if (enPista(casilla)) return 1 + pasosDesdeSalida(color, casilla);
    // Counts from the color's own corridor start, so casilla must lie in that color's corridor.
    // Its first square gives 65, one more than the entry square's 64.
    if (casilla >= kPrimeraCasillaRecta && casilla <= kUltimaCasillaRecta)
        return 1 + kPasosHastaEntrada + 1 + (casilla - topologia().rectaFinal[color][0]);
    if (casilla >= kPrimeraCasillaFin && casilla <= kUltimaCasillaFin) return kProgresoMeta;
    return 0;
}

double valorColor(const Posicion& p, int color, const Pesos& w) {
    return valorColor(p, ocupacion(p), color, w);
}

double evaluar(const Posicion& p, int color, const Pesos& w) {
    const Ocupacion o = ocupacion(p);
    double otros = 0;
    int n = 0;
    for (int c = 0; c < kColorCount; ++c) {
        if (c == color || !p.jugadores[c].presente) continue;
        otros += valorColor(p, o, c, w);
        ++n;
    }
    // Own worth 50 against others of 30 and 10 gives 30; with no other color seated nothing is
    // taken off, which also avoids dividing by zero.
    return valorColor(p, o, color, w) - (n ? otros / n : 0.0);
}

}  // namespace quindal::ai
