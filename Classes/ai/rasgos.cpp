/*
 * Turns a position into a flat array of kRasgos numbers, one block of kRasgosAsiento per seat.
 * ocupar counts the track once, and asiento fills each block from that count: the seat's totals
 * first, then kRasgosFicha numbers for each piece, from the most advanced to the least. presas and
 * carasAmenaza supply what a piece can capture and what can capture it. Blocks of absent colors
 * stay at zero.
 */
#include "ai/rasgos.h"

#include <algorithm>

#include "ai/evaluacion.h"
#include "rules/quindal.h"

namespace quindal::ai {

namespace {

// These three repeat the values in evaluacion.cpp, whose progreso and valorColor are used below,
// so both files must change together.
constexpr int kPista = kUltimaCasillaPista;
constexpr int kPasosHastaEntrada = 63;
constexpr int kAlcanceDado = 7;
// Scales that bring each feature near [0, 1].
constexpr float kCarreraTotal = static_cast<float>(kFichasPorColor * kProgresoMeta);
// Nothing clamps the quotient: four pieces on the goal are worth 4 * (12 + 72 + 10) = 376 with the
// default weights, which gives 1.88.
constexpr float kValorEscala = 200.0f;
constexpr float kSeisesMax = 2.0f;

const Topology& topologia() {
    static const Topology& t = Quindal::config().topology;
    return t;
}

bool enPista(int s) {
    return s >= kPrimeraCasillaPista && s <= kUltimaCasillaPista;
}
bool enCasa(int s) {
    return s >= kPrimeraCasillaInicio && s <= kUltimaCasillaInicio;
}
int pasosDesdeSalida(int color, int s) {
    return (s - topologia().primeraCasilla[color] + kPista) % kPista;
}
// The track square d steps after s.
int adelante(int s, int d) {
    // The second remainder is there for negative d, since % keeps the sign in C++: s = 2 and d =
    // -3 give -2, then kPista - 2, and so square kPista - 1.
    return ((s - 1 + d) % kPista + kPista) % kPista + 1;
}

struct Tablero {
    uint8_t n[kColorCount][kPista + 1] = {};
    uint8_t total[kPista + 1] = {};
    bool barrera[kPista + 1] = {};
    bool todasFuera[kColorCount] = {};
};

Tablero ocupar(const Posicion& p) {
    Tablero t;
    for (int c = 0; c < kColorCount; ++c) {
        const Posicion::Jugador& j = p.jugadores[c];
        if (!j.presente) continue;
        bool fuera = true;
        for (const Posicion::Ficha& f : j.fichas) {
            if (enPista(f.casilla)) {
                ++t.n[c][f.casilla];
                ++t.total[f.casilla];
                // Only two pieces of the same color make a barrier; two colors sharing a square
                // raise total to 2 and leave this false.
                if (t.n[c][f.casilla] >= 2) t.barrera[f.casilla] = true;
            }
            fuera = fuera && !enCasa(f.casilla);
        }
        t.todasFuera[c] = fuera;
    }
    return t;
}

// Die faces with which another color's piece behind s lands on it, no barrier in between.
int carasAmenaza(const Posicion& p, const Tablero& t, int color, int s) {
    bool cara[kAlcanceDado + 1] = {};
    for (int c = 0; c < kColorCount; ++c) {
        if (c == color || !p.jugadores[c].presente) continue;
        const int alcance = t.todasFuera[c] ? kAlcanceDado : kAlcanceDado - 1;
        for (int d = 1; d <= alcance; ++d) {
            const int desde = adelante(s, -d);
            // Each step tests just the square newly passed over, as nearer ones were tested
            // before. A barrier at distance d still threatens s with its own pieces, and ends the
            // search for this color from d + 1 on.
            if (d > 1 && t.barrera[adelante(s, -d + 1)]) break;
            if (t.n[c][desde] && pasosDesdeSalida(c, desde) + d <= kPasosHastaEntrada) cara[d] = true;
        }
    }
    return static_cast<int>(std::count(cara + 1, cara + kAlcanceDado + 1, true));
}

// Lone pieces of other colors, off safe squares, that a piece of color on s reaches with one die.
int presas(const Tablero& t, int color, int s) {
    const int alcance = t.todasFuera[color] ? kAlcanceDado : kAlcanceDado - 1;
    int k = 0;
    for (int d = 1; d <= alcance && pasosDesdeSalida(color, s) + d <= kPasosHastaEntrada; ++d) {
        const int a = adelante(s, d);
        // A barrier of any color stops the piece, its own color's included.
        if (t.barrera[a]) break;
        // A total of 1 with none of color's own pieces means exactly one foreign piece.
        if (t.total[a] == 1 && t.n[color][a] == 0 && !topologia().seguro[a]) ++k;
    }
    return k;
}

// Writes only the entries that apply, so out must be zeroed beforehand.
void asiento(const Posicion& p, const Tablero& t, int color, bool tira, bool dificil, float* out) {
    const Posicion::Jugador& j = p.jugadores[color];
    if (!j.presente) return;
    int casillas[kFichasPorColor];
    int progresos[kFichasPorColor];
    for (int i = 0; i < kFichasPorColor; ++i) {
        casillas[i] = j.fichas[i].casilla;
        progresos[i] = progreso(color, casillas[i]);
    }
    // Most advanced first.
    for (int i = 1; i < kFichasPorColor; ++i) {
        // An insertion sort that moves squares along with their progress, so the numbers do not
        // depend on which piece stands where.
        for (int k = i; k > 0 && progresos[k] > progresos[k - 1]; --k) {
            std::swap(progresos[k], progresos[k - 1]);
            std::swap(casillas[k], casillas[k - 1]);
        }
    }
    int casa = 0, meta = 0, falta = 0;
    float* f = out + kRasgosJugador;
    // f advances in the loop header so that the early continues below still move on to the next
    // piece's block.
    for (int i = 0; i < kFichasPorColor; ++i, f += kRasgosFicha) {
        const int s = casillas[i];
        const int prog = progresos[i];
        falta += kProgresoMeta - prog;
        f[0] = static_cast<float>(prog) / kProgresoMeta;
        if (prog == 0) {
            f[1] = 1;
            ++casa;
            continue;
        }
        if (prog == kProgresoMeta) {
            f[2] = 1;
            ++meta;
            continue;
        }
        // As in valorColor, the entry square counts as corridor already.
        if (!enPista(s) || pasosDesdeSalida(color, s) == kPasosHastaEntrada) {
            f[3] = 1;
            continue;
        }
        // Set before the safety cases because a piece on a safe square or in a barrier can still
        // capture.
        f[7] = static_cast<float>(presas(t, color, s)) / kFichasPorColor;
        if (topologia().seguro[s]) {
            f[4] = 1;
        } else if (t.n[color][s] >= 2) {
            f[5] = 1;
        } else {
            f[6] = static_cast<float>(carasAmenaza(p, t, color, s)) / kAlcanceDado;
        }
    }
    out[0] = 1;
    // All pieces at home give 1, all on the goal give 0.
    out[1] = static_cast<float>(falta) / kCarreraTotal;
    out[2] = static_cast<float>(casa) / kFichasPorColor;
    out[3] = static_cast<float>(meta) / kFichasPorColor;
    out[4] = t.todasFuera[color] ? 1.0f : 0.0f;
    // This overload counts the track again and uses the default Pesos, so changing those defaults
    // changes this number too.
    out[5] = static_cast<float>(valorColor(p, color)) / kValorEscala;
    out[6] = tira ? static_cast<float>(j.seises) / kSeisesMax : 0.0f;
    out[kRasgoDificil] = dificil ? 1.0f : 0.0f;
}

}  // namespace

void rasgos(const Posicion& p, int tira, unsigned dificiles, float* out) {
    // out must have room for kRasgos floats.
    std::fill(out, out + kRasgos, 0.0f);
    const Tablero t = ocupar(p);
    for (int k = 0; k < kColorCount; ++k) {
        const int c = colorDeAsiento(tira, k);
        asiento(p, t, c, k == 0, (dificiles & bitColor(c)) != 0, out + k * kRasgosAsiento);
    }
}

}  // namespace quindal::ai
