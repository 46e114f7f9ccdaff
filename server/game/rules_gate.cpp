/*
 * Runs the rules core on state texts. initialState, readBack and resign each build a board and a
 * game of their own, copy the results out as plain values and release the game, so no core object
 * reaches the caller. Every path that holds a game must end in release, the early returns too. The
 * core's codes and squares are served from one table copied on first use.
 */
#include "game/rules_gate.h"

#include "engine/ref.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"

namespace qserver::game {

namespace {

// A match restored from a state text on the given board; none when the core cannot read it.
quindal::Game* loadGame(const std::string& text, quindal::ModeloTablero* board) {
    // The caller owns the game returned and must release it, and `board` has to outlive it. A text
    // that gives no player to move counts as unreadable, so callers start with a game that has a
    // turn.
    auto* game = new quindal::Game();
    game->setRemote(true);
    game->setData(text);
    game->load(board);
    if (game->getEstado() == quindal::Quindal::config().estadoSinDatos || game->getTurno() == nullptr) {
        game->release();
        return nullptr;
    }
    return game;
}

// Objects the core hands out autoreleased (into this thread's pool) are freed before the call returns.
struct Drain {
    ~Drain() { engine::PoolManager::instance().drain(); }
};

}  // namespace

const RulesFacts& rulesFacts() {
    // A static local is built once even when several threads ask at the same time; afterwards it
    // is only read.
    static const RulesFacts facts = [] {
        const quindal::Config& c = quindal::Quindal::config();
        RulesFacts f;
        f.estadoEspera = c.estadoEspera;
        f.estadoTirar = c.estadoTirar;
        f.estadoTerminada = c.estadoTerminada;
        f.estados = {c.estadoCreada,     c.estadoEspera, c.estadoMover,
                     c.estadoReservado4, c.estadoTirar,  c.estadoReservado16,
                     c.estadoTerminada,  c.estadoCargar, c.estadoSinDatos};
        f.jugadorActivo = c.jugadorActivo;
        f.jugadorRetirado = c.jugadorRetirado;
        f.xpMatar = c.xpMatar;
        f.xpCasillaFinal = c.xpCasillaFinal;
        f.xpGanar = c.xpGanar;
        f.apuestaMaxima = c.apuestaMaxima;
        for (int color = 0; color < quindal::kColorCount; ++color) {
            f.goal[color] = c.topology.casillaFinal[color];
            for (int i = 0; i < 4; ++i) f.home[color][i] = c.topology.casillaSalida[color][i];
            for (int i = 0; i < 7; ++i) f.corridor[color][i] = c.topology.rectaFinal[color][i];
        }
        return f;
    }();
    return facts;
}

InitialState initialState(const std::vector<int>& colors) {
    quindal::ModeloTablero board;
    // Declared after the board and so destroyed before it: the pool is emptied while the board
    // still exists.
    Drain drain;
    quindal::Jugador* seats[quindal::kColorCount] = {};
    // Colors out of range or given twice are ignored; a seat nobody takes stays null.
    for (int c : colors)
        if (c >= 0 && c < quindal::kColorCount && !seats[c])
            seats[c] = new quindal::JugadorRemoto(quindal::kColorNames[c]);
    auto* game = new quindal::Game(seats[0], seats[1], seats[2], seats[3]);
    game->setRemote(true);
    game->init(&board);
    InitialState out;
    out.data = game->toString();
    out.turn = game->getTurno() ? game->getTurno()->datos()->colorName() : "";
    out.state = game->getEstado();
    game->release();
    return out;
}

std::optional<std::string> readBack(const std::string& stateText) {
    quindal::ModeloTablero board;
    Drain drain;
    quindal::Game* game = loadGame(stateText, &board);
    if (!game) return std::nullopt;
    std::string out = game->toString();
    game->release();
    return out;
}

std::optional<Resignation> resign(const std::string& stateText, int color) {
    quindal::ModeloTablero board;
    Drain drain;
    quindal::Game* game = loadGame(stateText, &board);
    if (!game) return std::nullopt;
    const quindal::Config& c = quindal::Quindal::config();
    quindal::Jugador* leaving = game->jugador(color);
    if (!leaving) {
        game->release();
        return std::nullopt;
    }
    // The status is set first, because passing the turn and the count below must see this player
    // as retired.
    leaving->datos()->setStatus(c.jugadorRetirado);
    if (game->getTurno() == leaving) game->pasarTurno();
    int active = 0;
    quindal::Jugador* last = nullptr;
    for (int i = 0; i < quindal::kColorCount; ++i) {
        quindal::Jugador* j = game->jugador(i);
        if (j && j->datos()->getStatus() == c.jugadorActivo) {
            ++active;
            last = j;
        }
    }
    Resignation out;
    // With red, green and yellow active, green leaving gives 2 and play goes on; yellow leaving
    // next gives 1, and red is set to move as the winner, whatever pasarTurno chose.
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
