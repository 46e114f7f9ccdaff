/*
 * Ranks the players of a match by where their pieces stand. Each piece's way is measured from its
 * colour's exit square, round the shared track, up the corridor and into the goal, and a player's
 * ways are added up. Players are gathered in colour index order, and the sort keeps that order
 * between equals.
 */
#include "match/puestos.h"

#include <algorithm>
#include <map>

#include "board/tablero.h"
#include "rules/game.h"
#include "rules/quindal.h"

namespace {

// Squares of the shared track.
constexpr int kCasillasPista = 68;
// Corridor squares, then the goal.
constexpr int kCasillasRecta = 7;

// Forward distance on the circular track. The second remainder turns a negative difference
// positive: from 60 to 5 is -55, then 13.
int vueltas(int from, int to) {
    return ((to - from) % kCasillasPista + kCasillasPista) % kCasillasPista;
}

// Squares from the exit to the entry of the corridor.
int hastaEntrada(const Tablero* tablero, const std::string& color) {
    const quindal::Casilla* salida = tablero->primeraCasilla(color);
    return salida ? vueltas(salida->getNumero(), tablero->puntoEntrada(color)) : 0;
}

}  // namespace

// Track to the corridor's entry, 7 corridor squares and 1 for the goal: an entry 63 squares from
// the exit gives 71.
int recorridoCompleto(const Tablero* tablero, const std::string& color) {
    return hastaEntrada(tablero, color) + kCasillasRecta + 1;
}

int progresoFicha(const Tablero* tablero, const quindal::Ficha* f) {
    const quindal::Casilla* casilla = f ? f->getCasilla() : nullptr;
    if (!tablero || !casilla || casilla->isInicio()) return 0;
    const std::string color = f->getColor();
    if (casilla->isFin()) return recorridoCompleto(tablero, color);
    // Corridor squares are looked for before the track distance is taken, since they lie beyond
    // the entry: the third one counts as the way to the entry plus 3.
    for (int k = 1; k <= kCasillasRecta; ++k) {
        if (tablero->casillaRectaFinal(k, color) == casilla) return hastaEntrada(tablero, color) + k;
    }
    const quindal::Casilla* salida = tablero->primeraCasilla(color);
    return salida ? vueltas(salida->getNumero(), casilla->getNumero()) : 0;
}

std::vector<Puesto> puestos(const quindal::Game* game, const Tablero* tablero, const std::string& ganador) {
    std::vector<Puesto> out;
    if (!game) return out;
    const quindal::Config& c = quindal::Quindal::config();
    const std::map<std::string, quindal::Jugador*> jugadores = game->getJugadores();
    for (int i = 0; i < quindal::kColorCount; ++i) {
        auto it = jugadores.find(c.colorName(i));
        if (it == jugadores.end() || !it->second) continue;
        quindal::DatosJugador* d = it->second->getDatosJugador();
        Puesto p;
        p.color = c.colorName(i);
        for (quindal::Ficha* f : {d->getFicha1(), d->getFicha2(), d->getFicha3(), d->getFicha4()}) {
            if (f && f->isFinalized()) ++p.enMeta;
            p.progreso += progresoFicha(tablero, f);
        }
        out.push_back(p);
    }
    // Stable: equal players keep the turn order.
    std::stable_sort(out.begin(), out.end(), [&ganador](const Puesto& a, const Puesto& b) {
        // With no winner named, no colour matches and this rule decides nothing.
        if ((a.color == ganador) != (b.color == ganador)) return a.color == ganador;
        const bool aDone = a.enMeta == quindal::kFichasPorColor, bDone = b.enMeta == quindal::kFichasPorColor;
        if (aDone != bDone) return aDone;
        return a.progreso > b.progreso;
    });
    return out;
}
