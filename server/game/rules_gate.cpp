#include "game/rules_gate.h"

#include "board/tablero.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/quindal.h"

namespace qserver::game {

namespace {

// One bare board for every use: a match leaves its squares when it is destroyed.
Tablero* bareBoard() {
    static Tablero* board = [] {
        Tablero* t = Tablero::create();
        t->retain();
        return t;
    }();
    return board;
}

// A match restored from a state text on the bare board; none when the core cannot read it.
quindal::Game* loadGame(const std::string& text) {
    auto* game = new quindal::Game();
    game->setRemote(true);
    game->setData(text);
    game->load(bareBoard());
    if (game->getEstado() == quindal::Quindal::config().estadoSinDatos || game->getTurno() == nullptr) {
        game->release();
        return nullptr;
    }
    return game;
}

// Objects the core hands out autoreleased are freed before the lock is given back.
struct Drain {
    ~Drain() { engine::PoolManager::instance().drain(); }
};

}  // namespace

std::mutex& rulesMutex() {
    static std::mutex mutex;
    return mutex;
}

int colourIndex(std::string_view name) {
    for (int i = 0; i < kColourCount; ++i)
        if (name == kColourNames[i]) return i;
    return -1;
}

const RulesFacts& rulesFacts() {
    static const RulesFacts facts = [] {
        std::lock_guard<std::mutex> lock(rulesMutex());
        const quindal::Config& c = quindal::Quindal::config();
        RulesFacts f;
        f.estadoEspera = c.estadoEspera;
        f.estadoTirar = c.estadoTirar;
        f.estadoTerminada = c.estadoTerminada;
        f.estados = {c.estadoCreada, c.estadoEspera,     c.estadoMover,     c.estadoReservado4, c.estadoTirar,
                     c.estadoReservado16, c.estadoTerminada, c.estadoCargar, c.estadoSinDatos};
        f.jugadorActivo = c.jugadorActivo;
        f.jugadorRetirado = c.jugadorRetirado;
        f.xpMatar = c.xpMatar;
        f.xpCasillaFinal = c.xpCasillaFinal;
        f.xpGanar = c.xpGanar;
        f.apuestaMaxima = c.apuestaMaxima;
        for (int colour = 0; colour < kColourCount; ++colour) {
            f.goal[colour] = c.topology.casillaFinal[colour];
            for (int i = 0; i < 4; ++i) f.home[colour][i] = c.topology.casillaSalida[colour][i];
            for (int i = 0; i < 7; ++i) f.corridor[colour][i] = c.topology.rectaFinal[colour][i];
        }
        return f;
    }();
    return facts;
}

InitialState initialState(const std::vector<int>& colours) {
    std::lock_guard<std::mutex> lock(rulesMutex());
    Drain drain;
    quindal::Jugador* seats[kColourCount] = {};
    for (int c : colours)
        if (c >= 0 && c < kColourCount && !seats[c]) seats[c] = new quindal::JugadorRemoto(kColourNames[c]);
    auto* game = new quindal::Game(seats[0], seats[1], seats[2], seats[3]);
    game->setRemote(true);
    game->init(bareBoard());
    InitialState out;
    out.data = game->toString();
    out.turn = game->getTurno() ? game->getTurno()->datos()->colorName() : "";
    out.state = game->getEstado();
    game->release();
    return out;
}

std::optional<std::string> readBack(const std::string& stateText) {
    std::lock_guard<std::mutex> lock(rulesMutex());
    Drain drain;
    quindal::Game* game = loadGame(stateText);
    if (!game) return std::nullopt;
    std::string out = game->toString();
    game->release();
    return out;
}

std::optional<Resignation> resign(const std::string& stateText, int colour) {
    std::lock_guard<std::mutex> lock(rulesMutex());
    Drain drain;
    quindal::Game* game = loadGame(stateText);
    if (!game) return std::nullopt;
    const quindal::Config& c = quindal::Quindal::config();
    quindal::Jugador* leaving = game->jugador(colour);
    if (!leaving) {
        game->release();
        return std::nullopt;
    }
    leaving->datos()->setStatus(c.jugadorRetirado);
    if (game->getTurno() == leaving) game->pasarTurno();
    int active = 0;
    quindal::Jugador* last = nullptr;
    for (int i = 0; i < kColourCount; ++i) {
        quindal::Jugador* j = game->jugador(i);
        if (j && j->datos()->getStatus() == c.jugadorActivo) {
            ++active;
            last = j;
        }
    }
    Resignation out;
    if (active == 1) {
        out.ended = true;
        game->setTurno(last);
        game->setEstado(c.estadoTerminada);
    }
    out.data = game->toString();
    out.turn = game->getTurno() ? game->getTurno()->datos()->colorName() : "";
    out.state = game->getEstado();
    game->release();
    return out;
}

}  // namespace qserver::game
