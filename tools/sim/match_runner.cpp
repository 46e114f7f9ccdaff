#include "sim/match_runner.h"

#include <chrono>

#include "engine/ref.h"
#include "rules/quindal.h"
#include "rules/random.h"

namespace sim {

using quindal::Casilla;
using quindal::Ficha;

namespace {

// Rolls after which a match that has not ended is given up (a random match takes a few hundred).
constexpr long kMaxRolls = 20000;
// Greedy picker weights: what a move achieves, before the distance it covers.
constexpr int kPesoGanar = 1000;
constexpr int kPesoMatar = 200;
constexpr int kPesoFinal = 150;
constexpr int kPesoSalir = 100;
constexpr int kPesoSeguro = 10;
// Rolls and moves between two full checks (the whole board and the state text's round trip).
constexpr long kPasosCompletos = 64;

}  // namespace

std::vector<int> seatsFor(int players) {
    using namespace quindal;
    if (players <= 2) return {kColorRed, kColorYellow};
    if (players == 3) return {kColorRed, kColorGreen, kColorYellow};
    return {kColorRed, kColorGreen, kColorYellow, kColorBlue};
}

MatchRunner::MatchRunner(SimOptions options, uint64_t pickerSeed)
    : options_(options),
      rng_(pickerSeed),
      dados_rng_(static_cast<long>(pickerSeed)),
      dadoSiguiente_(dados_rng_.dado()),
      config_(quindal::Quindal::config()) {}

MatchRunner::~MatchRunner() {
    if (game_) game_->release();
}

// The runner's match is set up once; every later match starts from its first position, put back.
MatchStats MatchRunner::play() {
    if (!game_) {
        quindal::Jugador* seats[quindal::kColorCount] = {};
        for (int c : seatsFor(options_.players)) seats[c] = new quindal::JugadorLocal(config_.colorName(c));
        game_ = new quindal::Game(seats[0], seats[1], seats[2], seats[3]);
        game_->setRemote(options_.remote);
        quindal::_Preferencias prefs;
        prefs.unblock = options_.unblock;
        prefs.seis = options_.seis;
        prefs.dices = options_.dice;
        game_->setPreferencias(prefs);
        game_->init(&board_);
        inicial_ = game_->posicion();
        turno_.emplace(*game_);
    } else {
        game_->setPosicion(inicial_);
        game_->setTiradas({});
    }

    stats_ = MatchStats();
    const long recorridosAntes = turno_->recorridos();
    over_ = false;
    for (auto& e : explained_) e.reset();
    while (!over_ && stats_.rolls < kMaxRolls && game_->getTurno()) turn();
    stats_.recorridoCalls = turno_->recorridos() - recorridosAntes;
    if (options_.check) checkFull("the end");
    stats_.finalState = game_->toString();
    return stats_;
}

// One turn of the player to move: its rolls, each choice made by the picker.
void MatchRunner::turn() {
    quindal::Turno& t = *turno_;
    t.empezar();
    while (!t.terminado() && stats_.rolls < kMaxRolls) {
        if (t.fase() == quindal::Turno::Fase::Tirar) {
            if (observador_) observador_(observadorCtx_, *game_);
            ++stats_.rolls;
            // A forced five draws no die, so the dice run on as if it were not rolled: with one die
            // the die drawn ahead is used only when the roll was not forced.
            if (options_.dice == 1) {
                t.tirar(dadoSiguiente_);
                if (!t.paso(0).forzado) dado();
            } else {
                if (t.cincoForzado()) {
                    t.tirarForzado(dado());
                } else {
                    const int primero = dado();
                    t.tirar(primero, dado());
                }
            }
            afterRoll(t);
        } else {
            t.jugar(pick(t));
            afterMove(t);
        }
    }
}

void MatchRunner::afterRoll(const quindal::Turno& t) {
    if (t.numPasos() < 2 || t.paso(1).tipo != quindal::Paso::TercerSeis) return;
    const quindal::Paso& p = t.paso(1);
    ++stats_.thirdSixes;
    if (p.ficha)
        explained_[p.ficha->getColorIndex()].set(p.desde ? static_cast<size_t>(p.desde->getNumero()) : 0);
    check("third six");
}

// The move's outcome gives the figures; the steps after it are the rules' own consequences.
void MatchRunner::afterMove(const quindal::Turno& t) {
    ++stats_.moves;
    const quindal::Paso& m = t.paso(0);
    const int e2 = m.desenlace.evento2;
    if ((e2 == config_.eventoMatar || e2 == config_.eventoMatarEnSalida) && m.desenlace.ficha) {
        ++stats_.captures;
        // A barrier broken by a capture on an exit square keeps its owner's record.
        explained_[m.desenlace.ficha->getColorIndex()].set(static_cast<size_t>(m.hasta->getNumero()));
    }
    if (e2 == config_.eventoBarrera) ++stats_.barriers;
    if (e2 == config_.eventoCasillaFinal || e2 == config_.eventoGanar) ++stats_.goals;
    if (t.fase() == quindal::Turno::Fase::Ganado) {
        stats_.winner = m.ficha->getColorIndex();
        over_ = true;
    }
    check("move");
}

int MatchRunner::score(const quindal::Jugada& j) const {
    const Casilla* destino = j.destino;
    const Ficha* uno = destino->ficha(0) ? destino->ficha(0) : destino->ficha(1);
    int s = game_->recorrido(j.ficha, j.valor, turno_->dobles()).size();
    if (destino->isFin()) s += game_->getTurno()->datos()->winFicha(j.ficha) ? kPesoGanar : kPesoFinal;
    if (j.ficha->isStartingPoint()) s += kPesoSalir;
    if (uno && !quindal::mismoColor(uno, j.ficha) && (!destino->isSafe() || destino->llena()))
        s += kPesoMatar;
    if (destino->isSafe() || destino->isRectaFinal()) s += kPesoSeguro;
    return s;
}

int MatchRunner::pickLento(const quindal::Turno& t) {
    const int n = t.numJugadas();
    const int color = game_->getTurno()->datos()->getColorIndex();
    if (!medir_ || n < 2) return choose(t, ordenadores_[color]);
    const auto start = std::chrono::steady_clock::now();
    const int i = choose(t, ordenadores_[color]);
    tiempos_[color].add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return i;
}

int MatchRunner::choose(const quindal::Turno& t, quindal::ai::Ordenador* ordenador) {
    if (ordenador) {
        const int color = game_->getTurno()->datos()->getColorIndex();
        if (!videntes_[color]) return ordenador->elegir(*game_, t.jugadas(), t.numJugadas());
        // The dice this runner will roll next, in order: its drawn-ahead die, then a copy's.
        uint8_t vistos[kDadosVistos];
        quindal::Generador copia = dados_rng_;
        vistos[0] = static_cast<uint8_t>(dadoSiguiente_);
        for (int i = 1; i < kDadosVistos; ++i) vistos[i] = static_cast<uint8_t>(copia.dado());
        return ordenador->elegirConDados(*game_, t.jugadas(), t.numJugadas(), vistos, kDadosVistos);
    }
    if (options_.picker == Picker::Random) return rng_.below(t.numJugadas());
    return pickGreedy(t);
}

int MatchRunner::pickGreedy(const quindal::Turno& t) const {
    int best = 0;
    int bestScore = -1;
    for (int i = 0; i < t.numJugadas(); ++i) {
        const int s = score(t.jugada(i));
        if (s > bestScore) {
            bestScore = s;
            best = i;
        }
    }
    return best;
}

// What the last roll or move changed, every step; the whole board and the state text's round trip
// every kPasosCompletos steps and at the end of the match.
void MatchRunner::checkNow(const char* after) {
    if (++pasos_ % kPasosCompletos == 0) return checkFull(after);
    report(after, incrementalError(*game_, explained_));
}

void MatchRunner::checkFull(const char* after) {
    std::string e = consistencyError(*game_, explained_);
    if (e.empty()) e = roundTripError(*game_, &checkBoard_);
    report(after, e);
}

void MatchRunner::report(const char* after, const std::string& e) {
    if (e.empty()) return;
    failures_.push_back(std::string("after ") + after + " " + std::to_string(stats_.moves) + ": " + e +
                        " | " + game_->toString());
}

}  // namespace sim
