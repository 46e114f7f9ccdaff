// Shared fixture of the rules tests: a bare board, a match of chosen colours on it, and helpers that
// put pieces on squares, so each case states only the position it needs.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "board/tablero.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/quindal.h"

namespace rulestest {

using namespace quindal;

constexpr int R = kColorRed;
constexpr int G = kColorGreen;
constexpr int Y = kColorYellow;
constexpr int B = kColorBlue;

// (colour, square): the colour's next piece in number order stands there.
using Placement = std::pair<int, int>;

inline std::vector<int> numeros(const Recorrido& path) {
    std::vector<int> out;
    for (Casilla* c : path) out.push_back(c->getNumero());
    return out;
}

inline std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) out.push_back(n);
    return out;
}

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogLevel(engine::LogLevel::Warning);
        board = Tablero::create();
        board->retain();
    }
    void TearDown() override {
        if (game) game->release();
        game = nullptr;
        engine::PoolManager::instance().drain();
        board->release();
    }
    const Config& config() const { return Quindal::config(); }

    // A new local match of the given colours, set up on the board; red moves unless told otherwise.
    void newGame(std::initializer_list<int> colors, int turno = R) {
        if (game) game->release();
        Jugador* seats[kColorCount] = {};
        for (int c : colors) seats[c] = new JugadorLocal(config().colorName(c));
        game = new Game(seats[0], seats[1], seats[2], seats[3]);
        game->init(board);
        if (game->jugador(turno)) game->setTurno(game->jugador(turno));
    }
    void setOptions(bool unblock, bool seis, int dices) {
        _Preferencias p;
        p.unblock = unblock;
        p.seis = seis;
        p.dices = dices;
        game->setPreferencias(p);
    }
    Ficha* piece(int color, int numero) const { return game->jugador(color)->datos()->ficha(numero - 1); }
    DatosJugador* datos(int color) const { return game->jugador(color)->datos(); }
    Casilla* square(int n) const { return board->getCasilla(n); }

    // Moves a piece to a square, keeping both sides of the relation.
    void place(Ficha* f, int n) {
        if (f->getCasilla()) f->getCasilla()->quitarFicha(f);
        square(n)->ponerFicha(f);
        f->setCasilla(square(n));
    }
    // Places the colours' pieces in number order; unnamed pieces stay at home.
    void arrange(std::initializer_list<Placement> placements) {
        int next[kColorCount] = {1, 1, 1, 1};
        for (const auto& [color, n] : placements) place(piece(color, next[color]++), n);
    }
    std::vector<int> path(int color, int numero, int valor, bool dobles = false) const {
        return numeros(game->recorrido(piece(color, numero), valor, dobles));
    }

    Tablero* board = nullptr;
    Game* game = nullptr;
};

}  // namespace rulestest
