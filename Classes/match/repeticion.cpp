/*
 * Keeps the count of a replay and works out the squares that pieces walk. Starting flattens the
 * turns into one list of rolls, with a second list of the same length saying whom each was played
 * for. The caller then reports dice as they come to rest and asks for the next step, until the
 * closing one has passed and the replay empties itself. The two square searches keep no state.
 */
#include "match/repeticion.h"

#include <cmath>

#include "rules/casilla.h"
#include "rules/config.h"

namespace {

// The closing step of a replay carries this single die value.
constexpr int kDadoCierre = 0;
// The longest way a piece can walk in one step: a bonus of 20 plus a sum of two dice, and more.
constexpr int kMaxPasosCamino = 80;

}  // namespace

void Repeticion::empieza(const std::function<std::string(const _Turno&)>& porOrdenador,
                         const std::string& ahora) {
    pasos_.clear();
    porOrdenador_.clear();
    for (const _Turno& t : turnos_) {
        const std::string por = porOrdenador(t);
        for (const quindal::_Tirada& tirada : t.tiradas) {
            pasos_.push_back(tirada);
            porOrdenador_.push_back(por);
        }
    }
    // The closing step has one die value, so it goes through the same dice count as a roll.
    pasos_.push_back(quindal::_Tirada{{kDadoCierre}, ahora});
    // One name per step keeps the two lists aligned; the closing step belongs to nobody.
    porOrdenador_.push_back("");
    animando_ = true;
    pasoActual_ = 0;
    dadosTerminados_ = 0;
}

std::string Repeticion::porOrdenador() const {
    const size_t paso = static_cast<size_t>(pasoActual_);
    return animando_ && paso < porOrdenador_.size() ? porOrdenador_[paso] : std::string();
}

bool Repeticion::dadoEnReposo() {
    if (pasoActual_ < 0 || static_cast<size_t>(pasoActual_) >= pasos_.size()) return false;
    // True once per step, when the count equals its dice: with two dice, the second call. The
    // count must be reset by `tiraDados` before the next step rolls.
    return ++dadosTerminados_ == static_cast<int>(paso().dice.size());
}

bool Repeticion::siguiente() {
    ++pasoActual_;
    if (static_cast<size_t>(pasoActual_) < pasos_.size()) return true;
    animando_ = false;
    // Back to the idle state; the turns read stay, so the replay can be started again.
    pasoActual_ = 0;
    dadosTerminados_ = 0;
    pasos_.clear();
    porOrdenador_.clear();
    return false;
}

quindal::Casilla* Repeticion::casillaCercana(const Tablero& tablero, const engine::Vec2& p) {
    quindal::Casilla* best = nullptr;
    float bestD = 0;
    for (int n = 1; n < tablero.casillaCount(); ++n) {
        quindal::Casilla* c = tablero.getCasilla(n);
        if (!c) continue;
        const engine::Point l = c->getLocation();
        const float d = std::hypot(l.x - p.x, l.y - p.y);
        if (!best || d < bestD) best = c, bestD = d;
    }
    return best;
}

std::vector<engine::Vec2> Repeticion::camino(const Tablero& tablero, int color, quindal::Casilla* desde,
                                             quindal::Casilla* hasta) {
    std::vector<engine::Vec2> centros;
    quindal::Casilla* c = desde;
    // The limit ends a walk that would otherwise circle the track for ever when `hasta` lies
    // behind or in another colour's corridor.
    for (int i = 0; i < kMaxPasosCamino && c && c != hasta; ++i) {
        const int n = c->getNumero();
        quindal::Casilla* next = nullptr;
        if (c->isInicio()) {
            next = tablero.primeraCasilla(color);
        } else if (n == tablero.puntoEntrada(color)) {
            next = tablero.casillaRectaFinal(1, color);
        } else if (c->isRectaFinal()) {
            for (int k = 1; k <= quindal::kCasillasRecta; ++k) {
                if (tablero.casillaRectaFinal(k, color) == c) next = tablero.casillaRectaFinal(k + 1, color);
            }
        } else if (c->isNormal()) {
            // The last track square has remainder 0 and so leads to square 1.
            next = tablero.getCasilla(n % quindal::kUltimaCasillaPista + 1);
        }
        c = next;
        if (c) centros.push_back(c->getLocation());
    }
    // A walk cut short gives no points at all, never part of a way.
    return c == hasta ? centros : std::vector<engine::Vec2>{};
}
