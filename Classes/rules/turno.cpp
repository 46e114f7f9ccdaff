/*
 * Runs one turn over a Game: a roll is applied and turned into a list of legal moves, one of them
 * is played, and each of the two calls records the steps it caused. A capture or a goal first
 * offers a bonus count, after which play returns to the dice. When no die is left the turn either
 * waits for another roll or passes on. The phase guards both entry points, so a call made in the
 * wrong phase changes nothing.
 */
#include "rules/turno.h"

#include "rules/jugador.h"
#include "rules/quindal.h"

namespace quindal {

// Relies on recorridos filling paths in the order of ficha(i). Appending from n lets several
// values share one list, and the bound on n keeps out within kMaxJugadas.
int jugadasLegales(const Game& game, int valor, bool dobles, int dado, Jugada* out, int n) {
    const Jugador* turno = game.getTurno();
    if (!turno || n >= kMaxJugadas) return n;
    Recorrido paths[kFichasPorColor];
    game.recorridos(valor, dobles, paths);
    const DatosJugador* d = turno->datos();
    for (int i = 0; i < kFichasPorColor && n < kMaxJugadas; ++i) {
        const Recorrido& path = paths[i];
        if (path.empty()) continue;
        out[n++] = Jugada{d->ficha(i), valor, dado, path.back()};
    }
    return n;
}

int cuentaGanada(const Desenlace& d) {
    const Config& c = Quindal::config();
    if (d.evento2 == c.eventoMatar || d.evento2 == c.eventoMatarEnSalida) return kCuentaMatar;
    return d.evento2 == c.eventoCasillaFinal ? kCuentaFinal : 0;
}

Turno::Turno(Game& game) : game_(&game), config_(&Quindal::config()) {}

// recorridos_ is left alone, so it keeps adding up over the turns played with one object.
void Turno::empezar() {
    fase_ = Fase::Tirar;
    numDisponibles_ = 0;
    dadoSeleccionado_ = 0;
    cuenta_ = 0;
    repite_ = false;
    tiradas_ = 0;
    xp_ = 0;
    numJugadas_ = 0;
    numPasos_ = 0;
}

// A six with one die also sets repite_, hence the test on the number of dice.
bool Turno::dobles() const {
    return game_->getPreferencias().dices == 2 && repite_;
}

// Slots are reused from call to call, so every field is cleared. Once the list is full, the last
// slot is overwritten.
Paso& Turno::anadir(Paso::Tipo tipo) {
    // The longest call (a move, its capture and count, the other die, the pass) makes five steps.
    Paso& p = pasos_[numPasos_ < kMaxPasos ? numPasos_++ : kMaxPasos - 1];
    p.tipo = tipo;
    p.valores[0] = 0;
    p.valores[1] = 0;
    p.numValores = 0;
    p.ficha = nullptr;
    p.desde = nullptr;
    p.hasta = nullptr;
    p.desenlace.evento = 0;
    p.desenlace.evento2 = 0;
    p.desenlace.ficha = nullptr;
    p.xp = 0;
    p.forzado = false;
    return p;
}

// Moves of a count all carry die -1, so while one is on offer the piece alone identifies the move.
int Turno::buscar(const Ficha* ficha, int dado) const {
    for (int i = 0; i < numJugadas_; ++i) {
        if (jugadas_[i].ficha == ficha && (cuenta_ > 0 || jugadas_[i].dado == dado)) return i;
    }
    return -1;
}

void Turno::tirar(const int* dados, int n) {
    if (fase_ != Fase::Tirar || !game_->getTurno() || n < 1 || n > 2) return;
    numPasos_ = 0;
    DatosJugador* d = game_->getTurno()->datos();
    // The five is put in before the rules see the roll: a 3 and a 5 with every piece at home are
    // judged as 5 and 5.
    const bool forzado = d->allFichasHome();
    const int valores[2] = {forzado ? kCincoForzado : dados[0], n == 2 ? dados[1] : 0};
    ++tiradas_;
    Paso& t = anadir(Paso::Tirada);
    t.valores[0] = valores[0];
    t.valores[1] = valores[1];
    t.numValores = n;
    t.forzado = forzado;

    // Read before game_->tirar, since a third six sends the piece home and its old square would be
    // lost.
    Ficha* ultima = d->getUltimaFichaMovida();
    Casilla* desde = ultima ? ultima->getCasilla() : nullptr;
    const Desenlace r = game_->tirar(valores, n, config_->tiradaDados);
    repite_ = r.evento2 == config_->eventoSeis;
    cuenta_ = 0;
    if (r.evento2 == config_->eventoTercerSeis) {
        Paso& p = anadir(Paso::TercerSeis);
        p.ficha = r.ficha;
        p.desde = desde;
        p.desenlace = r;
        return siguienteTurno();
    }
    disponibles_[0] = valores[0];
    disponibles_[1] = valores[1];
    numDisponibles_ = n;
    dadoSeleccionado_ = 0;
    const bool dobles = this->dobles();
    numJugadas_ = jugadasLegales(*game_, valores[0], dobles, 0, jugadas_, 0);
    recorridos_ += kFichasPorColor;
    if (n == 2) {
        // For a roll of 3 and 5 the offer holds the moves of 3 (die 0), then 5 (die 1), then 8
        // (die -1).
        numJugadas_ = jugadasLegales(*game_, valores[1], dobles, 1, jugadas_, numJugadas_);
        numJugadas_ = jugadasLegales(*game_, valores[0] + valores[1], dobles, -1, jugadas_, numJugadas_);
        recorridos_ += 2 * kFichasPorColor;
    }
    fase_ = Fase::Elegir;
    // Nothing moves with either die or their sum: the turn ends here.
    if (numJugadas_ == 0) siguienteTurno();
}

void Turno::ofrecer(int valor, int dado) {
    numJugadas_ = jugadasLegales(*game_, valor, dobles(), dado, jugadas_, 0);
    recorridos_ += kFichasPorColor;
    fase_ = Fase::Elegir;
}

void Turno::jugar(int i) {
    if (fase_ != Fase::Elegir || i < 0 || i >= numJugadas_) return;
    numPasos_ = 0;
    const Jugada j = jugadas_[i];
    // Skipped during a count: its moves carry -1, which despuesDeMover would take for both dice
    // played, losing the die still unplayed.
    if (cuenta_ == 0) dadoSeleccionado_ = j.dado;
    Casilla* desde = j.ficha->getCasilla();
    const Desenlace r = game_->mover(j.ficha, j.destino);
    Paso& m = anadir(Paso::Movimiento);
    m.ficha = j.ficha;
    m.desde = desde;
    m.hasta = j.destino;
    m.desenlace = r;

    const int e2 = r.evento2;
    if (e2 == config_->eventoMatar || e2 == config_->eventoMatarEnSalida) {
        Paso& p = anadir(Paso::Captura);
        p.ficha = r.ficha;
        p.xp = config_->xpMatar;
        xp_ += p.xp;
        return contar(kCuentaMatar, Paso::Cuenta20);
    }
    if (e2 == config_->eventoCasillaFinal) {
        Paso& p = anadir(Paso::Meta);
        p.ficha = j.ficha;
        p.xp = config_->xpCasillaFinal;
        xp_ += p.xp;
        return contar(kCuentaFinal, Paso::Cuenta10);
    }
    if (e2 == config_->eventoGanar) {
        Paso& p = anadir(Paso::Gana);
        p.ficha = j.ficha;
        p.xp = config_->xpGanar;
        xp_ += p.xp;
        // A win ends here without siguienteTurno, so neither a remaining die nor an earned repeat
        // is played.
        numJugadas_ = 0;
        fase_ = Fase::Ganado;
        game_->setEstado(config_->estadoTerminada);
        return;
    }
    despuesDeMover();
}

// A count is offered to any piece that can move that far, before the die still unplayed; when none
// can, it is lost.
void Turno::contar(int valor, Paso::Tipo tipo) {
    Paso& p = anadir(tipo);
    p.valores[0] = valor;
    p.numValores = 1;
    game_->tirar(&valor, 1, config_->tiradaCuenta);
    cuenta_ = valor;
    ofrecer(valor, -1);
    // An unplayable count goes on to the dice as if it had been played.
    if (numJugadas_ == 0) despuesDeMover();
}

void Turno::despuesDeMover() {
    cuenta_ = 0;
    // After a 3 and a 5, playing 8 ends the dice; playing only one of them leaves the other to
    // offer.
    if (numDisponibles_ == 1 || dadoSeleccionado_ == -1) return siguienteTurno();
    consumeDado();
}

// One die of two was played: the other one is offered alone.
void Turno::consumeDado() {
    // The remaining value always moves to disponibles_[0], while dadoSeleccionado_ keeps its place
    // in the roll: with the 3 played, 5 is offered as die 1.
    if (dadoSeleccionado_ == 0) {
        dadoSeleccionado_ = 1;
        disponibles_[0] = disponibles_[1];
    } else {
        dadoSeleccionado_ = 0;
    }
    numDisponibles_ = 1;
    ofrecer(disponibles_[0], dadoSeleccionado_);
    if (numJugadas_ == 0) siguienteTurno();
}

void Turno::siguienteTurno() {
    numJugadas_ = 0;
    cuenta_ = 0;
    // A repeat keeps the player, tiradas_ and xp_; repite_ itself stands until the next roll
    // decides it anew.
    if (repite_) {
        anadir(Paso::Repite);
        fase_ = Fase::Tirar;
        return;
    }
    game_->pasarTurno();
    anadir(Paso::Pasa);
    fase_ = Fase::Terminado;
}

}  // namespace quindal
