#include "rules/game.h"

#include "engine/log.h"
#include "rules/quindal.h"

namespace quindal {

namespace {

// The die face that repeats the turn.
constexpr int kSeis = 6;

}  // namespace

Game::Game() : config_(&Quindal::config()) {
    estado_ = config_->estadoCreada;
    ENGINE_LOGD("Creating new game without players");
}

Game::Game(Jugador* j1, Jugador* j2, Jugador* j3, Jugador* j4) : config_(&Quindal::config()) {
    estado_ = config_->estadoCreada;
    ENGINE_LOGD("Creating new game: %p,%p,%p,%p", static_cast<void*>(j1), static_cast<void*>(j2),
                static_cast<void*>(j3), static_cast<void*>(j4));
    for (Jugador* j : {j1, j2, j3, j4}) {
        if (j) enterPlayer(j);
    }
    ENGINE_LOGD("Game.jugadores: %lu", static_cast<unsigned long>(jugadores_.size()));
}

Game::~Game() {
    destroyPlayers();
    destroyTiradas();
}

// Takes over the caller's reference; a later player of the same color replaces an earlier one.
void Game::enterPlayer(Jugador* j) {
    const std::string& color = j->datos()->colorName();
    ENGINE_LOGD("Found color %s", color.c_str());
    Jugador*& slot = jugadores_[color];
    if (slot && slot != j) {
        if (turno_ == slot) turno_ = nullptr;
        slot->release();
    }
    slot = j;
    rebuildIndex();
}

// Pieces leave the squares of a board that is still alive, so that no square keeps a piece that is
// gone.
void Game::destroyPlayers() {
    const bool board = !tableroVivo_.expired();
    for (auto& [color, j] : jugadores_) {
        if (!j) continue;
        if (board && j->datos()) {
            for (int i = 0; i < kFichasPorColor; ++i) {
                Ficha* f = j->datos()->ficha(i);
                if (f && f->getCasilla()) f->getCasilla()->quitarFicha(f);
            }
        }
        j->release();
    }
    jugadores_.clear();
    turno_ = nullptr;
    rebuildIndex();
}

void Game::destroyTiradas() {
    for (_Tirada* t : tiradas_) delete t;
    tiradas_.clear();
}

void Game::rebuildIndex() {
    for (Jugador*& j : porColor_) j = nullptr;
    for (auto& [color, j] : jugadores_) {
        const int c = config_->colorIndex(color);
        if (c != kNoColor) porColor_[c] = j;
    }
}

void Game::setTiradas(std::vector<_Tirada*> t) {
    if (t == tiradas_) return;
    destroyTiradas();
    tiradas_ = std::move(t);
}

void Game::setTablero(VistaTablero* t) {
    vista_ = t;
    setModelo(t ? &t->getModelo() : nullptr);
}

void Game::setModelo(ModeloTablero* m) {
    tablero_ = m;
    tableroVivo_ = m ? m->vida() : std::weak_ptr<const ModeloTablero*>();
    numCambiadas_ = 0;
}

void Game::setJugadores(const std::map<std::string, Jugador*>& jugadores) {
    for (auto& [color, j] : jugadores) {
        if (j) j->retain();
    }
    Jugador* turno = turno_;
    destroyPlayers();
    jugadores_ = jugadores;
    rebuildIndex();
    for (auto& [color, j] : jugadores_) {
        if (j == turno) turno_ = turno;
    }
}

void Game::init(VistaTablero* tablero) {
    ENGINE_LOGD("Init game... Remote? %d", remote_ ? 1 : 0);
    setTablero(tablero);
    iniciar();
}

void Game::init(ModeloTablero* tablero) {
    ENGINE_LOGD("Init game... Remote? %d", remote_ ? 1 : 0);
    vista_ = nullptr;
    setModelo(tablero);
    iniciar();
}

void Game::iniciar() {
    estado_ = config_->estadoEspera;
    turno_ = nullptr;
    for (int order : config_->topology.mapOrder) {
        const std::string& color = config_->colorName(order);
        Jugador* j = porColor_[order];
        if (!j) {
            if (vista_) vista_->disableColor(color);
            continue;
        }
        if (!turno_) turno_ = j;
        DatosJugador* d = j->datos();
        std::vector<engine::Sprite*> fichas =
            vista_ ? vista_->getFichas(color) : std::vector<engine::Sprite*>();
        if (fichas.size() < kFichasPorColor) ENGINE_LOGD("No fichas found for %s", color.c_str());
        for (int i = 0; i < kFichasPorColor; ++i) {
            Ficha* f = d->ficha(i);
            if (!f) continue;
            if (i < static_cast<int>(fichas.size())) f->setSprite(fichas[i]);
            if (f->getCasilla()) f->getCasilla()->quitarFicha(f);
            Casilla* home =
                tablero_ ? tablero_->getCasilla(config_->topology.casillaSalida[order][i]) : nullptr;
            f->setCasilla(home);
            if (home) home->ponerFicha(f);
        }
        if (vista_) vista_->enableColor(color);
    }
    ENGINE_LOGD("Turno: %s", turno_ ? turno_->datos()->colorName().c_str() : "");
    estado_ = config_->estadoTirar;
    QUINDAL_DEBUG_COMPROBABLE(*this);
}

// A piece sent home (captured, or the third six) goes to its color's first free home square.
void Game::sendHome(Ficha* f) {
    Casilla* home = tablero_ ? tablero_->casillaSalidaLibre(f->getColorIndex()) : nullptr;
    if (!home) return;
    Casilla* from = f->getCasilla();
    home->ponerFicha(f);
    f->setCasilla(home);
    if (from) from->quitarFicha(f);
    cambiada(home);
    cambiada(from);
}

// The last roll record gets the position after everything played so far.
void Game::recordPosition() {
    if (!remote_ || tiradas_.empty()) return;
    tiradas_.back()->data = toPosition();
}

Resultado* Game::tirada(const std::vector<int>& dados, int tipo) {
    return Resultado::create(tirar(dados, tipo));
}

Resultado* Game::movimiento(Ficha* ficha, Casilla* destino) {
    return Resultado::create(mover(ficha, destino));
}

Desenlace Game::tirar(const int* dados, int n, int tipo) {
    Desenlace r = ninguno();
    // A bonus count moves nothing: the squares of the move that earned it stay the last changed.
    if (tipo == config_->tiradaDados) numCambiadas_ = 0;
    if (tipo == config_->tiradaDados && turno_) {
        const bool seis = (n == 2 && dados[0] == dados[1]) || (n == 1 && dados[0] == kSeis);
        if (seis) r = contarSeis();
    }
    if (remote_) registrarTirada(dados, n);
    QUINDAL_ASSERT_CONSISTENTE(*this);
    return r;
}

// A six (or doubles) for the player to move: counted, or the third one's penalty. Apart from tirar,
// which every roll runs, so that the common roll saves nothing it does not use.
Desenlace Game::contarSeis() {
    Desenlace r = ninguno();
    DatosJugador* d = turno_->datos();
    if (d->getSeises() == 2) {
        Ficha* u = d->getUltimaFichaMovida();
        // A piece in its corridor, or already on its goal, is safe from the penalty.
        if (!u || !(u->isRectaFinal() || u->isFinalized())) {
            r.ficha = u;
            r.evento2 = config_->eventoTercerSeis;
            if (u) {
                sendHome(u);
            } else {
                ENGINE_LOGD("No hay última ficha movida para el tercer seis!");
            }
        }
    } else {
        ENGINE_LOGD("Seises antes: %d para %s", d->getSeises(), d->colorName().c_str());
        r.evento2 = config_->eventoSeis;
        d->setSeises(d->getSeises() + 1);
        ENGINE_LOGD("Seises: %d para %s", d->getSeises(), d->colorName().c_str());
    }
    return r;
}

// An online match records every roll, with the position after what was played before it.
void Game::registrarTirada(const int* dados, int n) {
    recordPosition();
    tiradas_.push_back(new _Tirada{std::vector<int>(dados, dados + (n > 0 ? n : 0)), ""});
}

Desenlace Game::mover(Ficha* ficha, Casilla* destino) {
    Desenlace r = ninguno();
    numCambiadas_ = 0;
    Jugador* p = ficha ? jugador(ficha->getColorIndex()) : nullptr;
    Casilla* origen = ficha ? ficha->getCasilla() : nullptr;
    if (!p || !destino || !origen) return r;
    // The two squares every move changes; a piece sent home adds its home.
    cambiadas_[0] = origen;
    cambiadas_[1] = destino;
    numCambiadas_ = origen == destino ? 1 : 2;
    DatosJugador* d = p->datos();
    d->setUltimaFichaMovida(ficha);
    d->setUfm(ficha->getNumero());

    // Leaving the origin
    Casilla* vacated = nullptr;
    if (d->estaEnBarrera(ficha)) {
        r.evento = config_->eventoAbrirBarrera;
        if (d->getBarrera1() && d->getBarrera1()->getNumero() == origen->getNumero()) {
            d->setBarrera1(nullptr);
        } else {
            d->setBarrera2(nullptr);
        }
        vacated = origen;
    } else if (origen->llena() && origen->isNormal()) {
        r.evento = config_->eventoDejarPareja;
        vacated = origen;
    }

    if (destino->isFin()) {
        DatosJugador* jugando = turno_ ? turno_->datos() : d;
        r.evento2 = jugando->winFicha(ficha) ? config_->eventoGanar : config_->eventoCasillaFinal;
        origen->quitarFicha(ficha);
        destino->ponerFicha(ficha);
        ficha->setCasilla(destino);
    } else {
        Ficha* capturada = nullptr;
        // A piece left alone in slot 2 (its partner went home or to the goal) is the occupant as
        // much as one in slot 1: it can still be captured, shared or joined.
        Ficha* uno = destino->ficha(0) ? destino->ficha(0) : destino->ficha(1);
        if (uno) {
            Ficha* dos = destino->ficha(0) ? destino->ficha(1) : nullptr;
            const bool propio = mismoColor(uno, ficha);
            const bool salida = tablero_ && destino == tablero_->primeraCasilla(ficha->getColorIndex());
            if (salida && dos) {
                if (!mismoColor(dos, ficha)) {
                    capturada = dos;
                    r.evento2 = propio ? config_->eventoMatarEnSalida : config_->eventoMatar;
                } else if (!propio) {
                    capturada = uno;
                    r.evento2 = config_->eventoMatarEnSalida;
                }
            } else if (propio) {
                if (!d->getBarrera1()) {
                    d->setBarrera1(destino);
                } else {
                    d->setBarrera2(destino);
                }
                r.evento2 = config_->eventoBarrera;
                r.ficha = uno;
            } else if (salida || destino->isSafe()) {
                // One piece of another color on one's own exit square is shared, never captured.
                r.evento2 = config_->eventoCompartir;
                r.ficha = uno;
            } else {
                capturada = uno;
                r.evento2 = config_->eventoMatar;
            }
        }
        if (capturada) {
            r.ficha = capturada;
            sendHome(capturada);
        }
        destino->ponerFicha(ficha);
        origen->quitarFicha(ficha);
        if (vacated && !vacated->ficha(0)) {
            vacated->setFicha(0, vacated->ficha(1));
            vacated->setFicha(1, nullptr);
        }
        ficha->setCasilla(destino);
    }

    if (remote_) registrarMovimiento(destino);
    QUINDAL_ASSERT_CONSISTENTE(*this);
    return r;
}

// An online match gives the last roll record the position after the move.
void Game::registrarMovimiento(const Casilla* destino) {
    recordPosition();
    if (!tiradas_.empty()) ENGINE_LOGD("*Item.data=%s", tiradas_.back()->data.c_str());
    if (!destino->isFin() && engine::logEnabled(engine::LogLevel::Debug)) {
        ENGINE_LOGD("*Item.position=%s", toString().c_str());
    }
    ENGINE_LOGD("*Length: %lu", static_cast<unsigned long>(tiradas_.size()));
}

void Game::pasarTurno() {
    if (turno_) {
        turno_->datos()->setSeises(0);
        turno_->datos()->setUltimaFichaMovida(nullptr);
    }
    Jugador* n = next();
    ENGINE_LOGD("Pasando turno. De %s a %s", turno_ ? turno_->datos()->colorName().c_str() : "",
                n ? n->datos()->colorName().c_str() : "");
    turno_ = n;
    if (remote_) registrarTurno();
}

// An online match gives the last roll record the position the turn passes with.
void Game::registrarTurno() {
    recordPosition();
    if (!tiradas_.empty()) ENGINE_LOGD("*Item data: %s", tiradas_.back()->data.c_str());
    ENGINE_LOGD("*Length: %lu", static_cast<unsigned long>(tiradas_.size()));
}

static_assert((kColorCount & (kColorCount - 1)) == 0, "the color order wraps with a mask");

Jugador* Game::next() const {
    if (!turno_) return nullptr;
    int c = turno_->datos()->getColorIndex();
    if (c == kNoColor) c = 0;
    for (int j = 0; j < kColorCount; ++j) {
        Jugador* candidato = porColor_[(c + 1 + j) & (kColorCount - 1)];
        if (candidato && candidato->datos()->getStatus() == config_->jugadorActivo) return candidato;
    }
    return nullptr;
}

}  // namespace quindal
