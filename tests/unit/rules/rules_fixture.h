// Shared fixture of the rules tests: a bare board model, a match of chosen colors on it, and helpers
// that put pieces on squares, so each case states only the position it needs. The board tests run the
// same fixture over the board node (tests/unit/board/board_rules_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"

namespace rulestest {

using namespace quindal;

constexpr int R = kColorRed;
constexpr int G = kColorGreen;
constexpr int Y = kColorYellow;
constexpr int B = kColorBlue;

// (color, square): the color's next piece in number order stands there.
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

// How a fixture makes, reaches and drops its board; the board tests add the board node.
template <class Board>
struct Tableros;

template <>
struct Tableros<ModeloTablero> {
    static ModeloTablero* make() { return new ModeloTablero(); }
    static ModeloTablero& modelo(ModeloTablero* b) { return *b; }
    static void drop(ModeloTablero* b) { delete b; }
};

template <class Board>
class RulesTestOn : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogLevel(engine::LogLevel::Warning);
        board = Tableros<Board>::make();
    }
    void TearDown() override {
        if (game) game->release();
        game = nullptr;
        engine::PoolManager::instance().drain();
        Tableros<Board>::drop(board);
    }
    ModeloTablero& modelo() const { return Tableros<Board>::modelo(board); }
    const Config& config() const { return Quindal::config(); }

    // A new local match of the given colors, set up on the board; red moves unless told otherwise.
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
    // Places the colors' pieces in number order; unnamed pieces stay at home.
    void arrange(std::initializer_list<Placement> placements) {
        int next[kColorCount] = {1, 1, 1, 1};
        for (const auto& [color, n] : placements) place(piece(color, next[color]++), n);
    }
    std::vector<int> path(int color, int numero, int valor, bool dobles = false) const {
        return numeros(game->recorrido(piece(color, numero), valor, dobles));
    }

    Board* board = nullptr;
    Game* game = nullptr;
};

using RulesTest = RulesTestOn<ModeloTablero>;

// Square geometry on a board drawn 380 x 380 and centred at (190, 190): cells of 20 x 20 with the
// grid's lower-left corner at (0, 0).
template <class Board>
class GeometryTestOn : public RulesTestOn<Board> {
protected:
    // The drawn measures belong to the board (its view writes them when it loads); Config stays as
    // built.
    void SetUp() override {
        RulesTestOn<Board>::SetUp();
        ModeloTablero::Geometria g = this->modelo().geometria();
        g.size = engine::Size(380, 380);
        g.origin = engine::Point(190, 190);
        g.chip = engine::Size(10, 12);
        this->modelo().setGeometria(g);
    }
    static void expectNear(engine::Point got, engine::Point want, const std::string& what) {
        EXPECT_NEAR(got.x, want.x, 1e-3) << what;
        EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    }
};

template <class Board>
class StateTextTestOn : public RulesTestOn<Board> {
protected:
    // Restores a text into a new match on the same board.
    void loadText(const std::string& text) {
        if (this->game) this->game->release();
        this->game = new Game();
        this->game->setData(text);
        this->game->load(this->board);
    }
};

}  // namespace rulestest
