/*
 * Turns a match's state into an error text, empty when nothing is wrong. The two position checks
 * ask the game first and look at the players' barrier records only if it reports nothing, so one
 * call yields one problem at most.
 */
#include "sim/consistency.h"

#include "rules/quindal.h"

namespace sim {

using quindal::Casilla;
using quindal::DatosJugador;

namespace {

std::string recordError(const DatosJugador* d, const Casilla* b,
                        const std::bitset<quindal::kNumCasillas>& explained) {
    // A null record passes.
    if (!b) return "";
    // A barrier of another colour does not bear the record out; tieneBarrera() comes first, so
    // ficha(0) is read only on a barrier.
    const bool real = b->tieneBarrera() && b->ficha(0)->getColorIndex() == d->getColorIndex();
    if (real || explained.test(static_cast<size_t>(b->getNumero()))) return "";
    return d->colorName() + " records a barrier on square " + std::to_string(b->getNumero()) +
           " that is none";
}

// explained points to kColorCount sets, indexed by colour; null skips the record check altogether.
// The first bad record in colour order is returned.
std::string recordsError(const quindal::Game& game, const std::bitset<quindal::kNumCasillas>* explained) {
    if (!explained) return "";
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const quindal::Jugador* j = game.jugador(c);
        if (!j) continue;
        const DatosJugador* d = j->datos();
        for (const Casilla* b : {d->getBarrera1(), d->getBarrera2()}) {
            std::string e = recordError(d, b, explained[c]);
            if (!e.empty()) return e;
        }
    }
    return "";
}

}  // namespace

std::string consistencyError(const quindal::Game& game, const std::bitset<quindal::kNumCasillas>* explained) {
    std::string e = game.errorConsistencia();
    return e.empty() ? recordsError(game, explained) : e;
}

std::string incrementalError(const quindal::Game& game, const std::bitset<quindal::kNumCasillas>* explained) {
    std::string e = game.errorConsistenciaUltimoCambio();
    return e.empty() ? recordsError(game, explained) : e;
}

std::string roundTripError(const quindal::Game& game, quindal::ModeloTablero* scratch) {
    const std::string text = game.toString();
    auto* copy = new quindal::Game();
    copy->setData(text);
    copy->load(scratch);
    // Written out before release(), after which copy must not be used.
    const std::string again = copy->toString();
    copy->release();
    if (again == text) return "";
    return "state text round trip: " + text + " -> " + again;
}

}  // namespace sim
