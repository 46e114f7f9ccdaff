#include "sim/match_runner.h"

#include <chrono>

#include "engine/ref.h"
#include "rules/quindal.h"
#include "rules/random.h"

namespace sim {

using quindal::Casilla;
using quindal::Ficha;
using quindal::Recorrido;

namespace {

// Rolls after which a match that has not ended is given up (a random match takes a few hundred).
constexpr long kMaxRolls = 20000;
// The five forced on the first die of a player with every piece at home.
constexpr int kCincoForzado = 5;
// Bonus counts after a capture and after reaching the goal.
constexpr int kCuentaMatar = 20;
constexpr int kCuentaFinal = 10;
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
    } else {
        game_->setPosicion(inicial_);
        game_->setTiradas({});
    }

    stats_ = MatchStats();
    over_ = false;
    repiteTirada_ = false;
    for (auto& e : explained_) e.reset();
    while (!over_ && stats_.rolls < kMaxRolls && game_->getTurno()) roll();
    if (options_.check) checkFull("the end");
    stats_.finalState = game_->toString();
    return stats_;
}

void MatchRunner::roll() {
    if (observador_) observador_(observadorCtx_, *game_);
    ++stats_.rolls;
    quindal::DatosJugador* d = game_->getTurno()->datos();
    const int primero = d->allFichasHome() ? kCincoForzado : dado();
    dados_.uno(primero);
    if (options_.dice == 2) dados_.push_back(dado());

    Ficha* u = d->getUltimaFichaMovida();
    const int desde = u && u->getCasilla() ? u->getCasilla()->getNumero() : 0;
    const quindal::Desenlace r = game_->tirar(dados_.v, dados_.n, config_.tiradaDados);
    repiteTirada_ = r.evento2 == config_.eventoSeis;
    if (r.evento2 == config_.eventoTercerSeis) {
        ++stats_.thirdSixes;
        explained_[d->getColorIndex()].set(static_cast<size_t>(desde));
        check("third six");
        siguienteTurno();
        return;
    }
    // Value by value: a copy of the whole record would read back at once what was just written in
    // parts, and wait for it.
    disponibles_.uno(primero);
    if (dados_.n == 2) disponibles_.push_back(dados_.v[1]);
    // The die played first: the first that moves a piece, else the second, else both together.
    dadoSeleccionado_ = 0;
    if (disponibles_.size() == 2 && (legalMoves(disponibles_[0], false, moves_), moves_.empty())) {
        legalMoves(disponibles_[1], false, moves_);
        if (!moves_.empty()) {
            dadoSeleccionado_ = 1;
        } else if (!(legalMoves(disponibles_[0] + disponibles_[1], false, moves_), moves_.empty())) {
            dadoSeleccionado_ = -1;
        }
    }
    const int valor =
        dadoSeleccionado_ == -1 ? disponibles_[0] + disponibles_[1] : disponibles_[dadoSeleccionado_];
    procesar(valor, config_.tiradaDados);
}

void MatchRunner::procesar(int valor, int tipo) {
    if (tipo == config_.tiradaCuenta) {
        cuenta_.uno(valor);
        game_->tirar(cuenta_.v, cuenta_.n, tipo);
    }
    // With both dice unplayed the player may switch to the other die or to their sum.
    const bool allOptions = tipo == config_.tiradaDados && disponibles_.size() == 2;
    legalMoves(valor, allOptions, moves_);
    if (moves_.empty()) {
        if (disponibles_.size() == 2 && dadoSeleccionado_ != -1) {
            consumeDado();
        } else {
            siguienteTurno();
        }
        return;
    }
    const Choice c = moves_[static_cast<size_t>(pick(moves_))];
    if (tipo == config_.tiradaDados) dadoSeleccionado_ = c.dado;
    confirmar(c);
}

void MatchRunner::consumeDado() {
    if (dadoSeleccionado_ == 0) {
        dadoSeleccionado_ = 1;
        disponibles_.uno(disponibles_[1]);
    } else if (dadoSeleccionado_ == 1) {
        dadoSeleccionado_ = 0;
        disponibles_.uno(disponibles_[0]);
    }
    legalMoves(disponibles_[0], false, moves_);
    if (moves_.empty()) {
        siguienteTurno();
        return;
    }
    confirmar(moves_[static_cast<size_t>(pick(moves_))]);
}

void MatchRunner::confirmar(const Choice& c) {
    Casilla* destino = c.destino;
    const quindal::Desenlace r = game_->mover(c.ficha, destino);
    ++stats_.moves;
    const int e2 = r.evento2;
    if ((e2 == config_.eventoMatar || e2 == config_.eventoMatarEnSalida) && r.ficha) {
        ++stats_.captures;
        // A barrier broken by a capture on an exit square keeps its owner's record.
        const int victim = r.ficha->getColorIndex();
        if (victim != quindal::kNoColor) explained_[victim].set(static_cast<size_t>(destino->getNumero()));
    }
    if (e2 == config_.eventoBarrera) ++stats_.barriers;
    if (e2 == config_.eventoCasillaFinal || e2 == config_.eventoGanar) ++stats_.goals;
    check("move");

    int code = config_.postNada;
    if (e2 == config_.eventoMatar || e2 == config_.eventoMatarEnSalida) code = config_.postCuenta20;
    if (e2 == config_.eventoCasillaFinal) code = config_.postCuenta10;
    if (e2 == config_.eventoGanar) {
        code = config_.postFinPartida;
        stats_.winner = c.ficha->getColorIndex();
    }
    postProcesa(code);
}

void MatchRunner::postProcesa(int code) {
    if (code == config_.postCuenta20) return procesar(kCuentaMatar, config_.tiradaCuenta);
    if (code == config_.postCuenta10) return procesar(kCuentaFinal, config_.tiradaCuenta);
    if (code == config_.postFinPartida) {
        over_ = true;
        game_->setEstado(config_.estadoTerminada);
        return;
    }
    if (disponibles_.size() == 1 || dadoSeleccionado_ == -1) return siguienteTurno();
    consumeDado();
}

void MatchRunner::siguienteTurno() {
    if (!repiteTirada_) game_->pasarTurno();
    game_->setEstado(config_.estadoTirar);
}

void MatchRunner::legalMoves(int valor, bool allOptions, Moves& out) {
    int count = 0;
    quindal::DatosJugador* d = game_->getTurno()->datos();
    for (int i = 0; i < quindal::kFichasPorColor; ++i) out.fichas_[i] = d->ficha(i);
    const bool doblesTirada = dobles();
    const int options = allOptions && options_.dice == 2 ? Moves::kOpciones : 1;
    for (int o = 0; o < options; ++o) {
        int v = valor;
        int dado = dadoSeleccionado_;
        if (options == Moves::kOpciones) {
            dado = o == 2 ? -1 : o;
            v = o == 2 ? disponibles_[0] + disponibles_[1] : disponibles_[static_cast<size_t>(o)];
        }
        out.valor_[o] = v;
        out.dado_[o] = dado;
        stats_.recorridoCalls += quindal::kFichasPorColor;
        game_->recorridos(v, doblesTirada, out.paths_[o]);
        // Every candidate is written and only the legal ones counted, so the loop does not branch.
        for (int i = 0; i < quindal::kFichasPorColor; ++i) {
            out.legal_[count] = static_cast<uint8_t>(o * quindal::kFichasPorColor + i);
            count += out.paths_[o][i].empty() ? 0 : 1;
        }
    }
    out.count_ = count;
}

int MatchRunner::score(const Choice& c) const {
    const Casilla* destino = c.destino;
    const Ficha* uno = destino->ficha(0) ? destino->ficha(0) : destino->ficha(1);
    int s = c.pasos;
    if (destino->isFin()) s += game_->getTurno()->datos()->winFicha(c.ficha) ? kPesoGanar : kPesoFinal;
    if (c.ficha->isStartingPoint()) s += kPesoSalir;
    if (uno && !quindal::mismoColor(uno, c.ficha) && (!destino->isSafe() || destino->llena()))
        s += kPesoMatar;
    if (destino->isSafe() || destino->isRectaFinal()) s += kPesoSeguro;
    return s;
}

int MatchRunner::pickLento(const Moves& moves) {
    const int n = static_cast<int>(moves.size());
    const int color = game_->getTurno()->datos()->getColorIndex();
    if (!medir_ || n < 2) return choose(moves, ordenadores_[color]);
    const auto start = std::chrono::steady_clock::now();
    const int i = choose(moves, ordenadores_[color]);
    tiempos_[color].add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return i;
}

int MatchRunner::choose(const Moves& moves, quindal::ai::Ordenador* ordenador) {
    if (ordenador) {
        quindal::ai::Jugada jugadas[Moves::kMax];
        for (size_t i = 0; i < moves.size(); ++i) {
            const Choice& c = moves[i];
            jugadas[i] = quindal::ai::Jugada{c.ficha, c.valor, c.dado, c.destino};
        }
        const int n = static_cast<int>(moves.size());
        const int color = game_->getTurno()->datos()->getColorIndex();
        if (!videntes_[color]) return ordenador->elegir(*game_, jugadas, n);
        // The dice this runner will roll next, in order: its drawn-ahead die, then a copy's.
        uint8_t vistos[kDadosVistos];
        quindal::Generador copia = dados_rng_;
        vistos[0] = static_cast<uint8_t>(dadoSiguiente_);
        for (int i = 1; i < kDadosVistos; ++i) vistos[i] = static_cast<uint8_t>(copia.dado());
        return ordenador->elegirConDados(*game_, jugadas, n, vistos, kDadosVistos);
    }
    if (options_.picker == Picker::Random) return rng_.below(static_cast<int>(moves.size()));
    return pickGreedy(moves);
}

int MatchRunner::pickGreedy(const Moves& moves) const {
    int best = 0;
    int bestScore = -1;
    for (size_t i = 0; i < moves.size(); ++i) {
        const int s = score(moves[i]);
        if (s > bestScore) {
            bestScore = s;
            best = static_cast<int>(i);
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
