#include "sim/consistency.h"

#include <set>

#include "engine/ref.h"
#include "rules/quindal.h"

namespace sim {

using quindal::Casilla;
using quindal::DatosJugador;
using quindal::Ficha;
using quindal::kColorCount;
using quindal::kFichasPorColor;

namespace {

// Pieces a track or corridor square may hold; a goal holds all four of its colour.
constexpr int kMaxEnPista = 2;

std::string where(const Casilla* c) {
    return "square " + std::to_string(c ? c->getNumero() : -1);
}

// The colour that owns a corridor, home or goal square; kNoColor for track squares.
int dueno(int n) {
    if (n >= quindal::kPrimeraCasillaRecta && n <= quindal::kUltimaCasillaRecta)
        return (n - quindal::kPrimeraCasillaRecta) / quindal::kCasillasRecta;
    if (n >= quindal::kPrimeraCasillaInicio && n <= quindal::kUltimaCasillaInicio)
        return (n - quindal::kPrimeraCasillaInicio) / kFichasPorColor;
    if (n >= quindal::kPrimeraCasillaFin && n <= quindal::kUltimaCasillaFin)
        return n - quindal::kPrimeraCasillaFin;
    return quindal::kNoColor;
}

std::string squareError(const Casilla* c, const std::set<const Ficha*>& pieces) {
    int count = 0;
    for (int s = 0; s < quindal::kSlotsCasilla; ++s) {
        const Ficha* f = c->ficha(s);
        if (!f) continue;
        ++count;
        if (!pieces.count(f)) return where(c) + " holds a piece of no player";
        if (f->getCasilla() != c) return where(c) + " holds a piece that names another square";
        for (int t = s + 1; t < quindal::kSlotsCasilla; ++t) {
            if (c->ficha(t) == f) return where(c) + " holds a piece twice";
        }
        const int owner = dueno(c->getNumero());
        if (owner != quindal::kNoColor && f->getColorIndex() != owner)
            return where(c) + " holds a foreign piece";
        if (!c->isFin() && s >= kMaxEnPista) return where(c) + " uses slot " + std::to_string(s + 1);
    }
    if (c->getNumero() == 0 && count > 0) return "square 0 holds a piece";
    if (c->isInicio() && count > 1) return where(c) + " (home) holds " + std::to_string(count);
    if (c->isInicio() && count == 1 && !c->ficha(0)) return where(c) + " (home) uses a slot after the first";
    const Ficha* a = c->ficha(0);
    const Ficha* b = c->ficha(1);
    if (!c->isFin() && a && b && !quindal::mismoColor(a, b) && !c->isSafe())
        return where(c) + " is shared by two colours but is not safe";
    return "";
}

std::string recordError(const DatosJugador* d, const Casilla* b,
                        const std::bitset<quindal::kNumCasillas>& explained) {
    if (!b) return "";
    const bool real = b->tieneBarrera() && b->ficha(0)->getColorIndex() == d->getColorIndex();
    if (real || explained.test(static_cast<size_t>(b->getNumero()))) return "";
    return d->colorName() + " records a barrier on " + where(b) + " that is none";
}

}  // namespace

std::string consistencyError(const quindal::Game& game, const Tablero& board,
                             const std::bitset<quindal::kNumCasillas>* explained) {
    std::set<const Ficha*> pieces;
    int players = 0;
    for (int c = 0; c < kColorCount; ++c) {
        const quindal::Jugador* j = game.jugador(c);
        if (!j) continue;
        ++players;
        const DatosJugador* d = j->datos();
        for (int i = 0; i < kFichasPorColor; ++i) {
            const Ficha* f = d->ficha(i);
            if (!f) return d->colorName() + " lacks piece " + std::to_string(i + 1);
            if (!pieces.insert(f).second) return "a piece belongs twice";
            const Casilla* s = f->getCasilla();
            if (!s || board.getCasilla(s->getNumero()) != s) return d->colorName() + " piece off the board";
            int listed = 0;
            for (int k = 0; k < quindal::kSlotsCasilla; ++k) listed += s->ficha(k) == f ? 1 : 0;
            if (listed != 1) return d->colorName() + " piece not listed once on its " + where(s);
        }
        if (!explained) continue;
        for (const Casilla* b : {d->getBarrera1(), d->getBarrera2()}) {
            std::string e = recordError(d, b, explained[c]);
            if (!e.empty()) return e;
        }
    }
    size_t onSquares = 0;
    for (int n = 0; n < quindal::kNumCasillas; ++n) {
        const Casilla* c = board.getCasilla(n);
        std::string e = squareError(c, pieces);
        if (!e.empty()) return e;
        for (int s = 0; s < quindal::kSlotsCasilla; ++s) onSquares += c->ficha(s) ? 1 : 0;
    }
    if (onSquares != pieces.size() || pieces.size() != static_cast<size_t>(players * kFichasPorColor))
        return "pieces on squares: " + std::to_string(onSquares) + " of " + std::to_string(pieces.size());
    const quindal::Jugador* turno = game.getTurno();
    if (turno && game.jugador(turno->datos()->getColorIndex()) != turno)
        return "the player to move is not seated";
    return "";
}

std::string roundTripError(const quindal::Game& game, Tablero* scratch) {
    const std::string text = game.toString();
    auto* copy = new quindal::Game();
    copy->setData(text);
    copy->load(scratch);
    const std::string again = copy->toString();
    copy->release();
    if (again == text) return "";
    return "state text round trip: " + text + " -> " + again;
}

}  // namespace sim
