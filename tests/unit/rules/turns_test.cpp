// Setting a match up and passing the turn: map order for the first player, colour order after it,
// absent and retired players skipped, absent colours hidden on the board.
#include "rules_fixture.h"

namespace rulestest {
namespace {

// Tests turns through colour names, so that a wrong order can be read straight from the failure
// message.
class TurnsTest : public RulesTest {
protected:
    std::string turno() const { return game->getTurno() ? game->getTurno()->datos()->getColor() : "none"; }
    // The list starts with the player to move now, so order(3) passes the turn three times and
    // returns four names. The match is left at the last of them.
    std::vector<std::string> order(int turns) {
        std::vector<std::string> out{turno()};
        for (int i = 0; i < turns; ++i) {
            game->pasarTurno();
            out.push_back(turno());
        }
        return out;
    }
    // Pictures for every colour, as a board loaded from its scene file has them.
    void givePictures() {
        Tablero* b = board;
        for (auto setter :
             {&Tablero::setRed1, &Tablero::setRed2, &Tablero::setRed3, &Tablero::setRed4, &Tablero::setGreen1,
              &Tablero::setGreen2, &Tablero::setGreen3, &Tablero::setGreen4, &Tablero::setYellow1,
              &Tablero::setYellow2, &Tablero::setYellow3, &Tablero::setYellow4, &Tablero::setBlue1,
              &Tablero::setBlue2, &Tablero::setBlue3, &Tablero::setBlue4}) {
            engine::Sprite* s = engine::Sprite::create();
            b->addChild(s);
            (b->*setter)(s);
        }
        b->collectBoundNodes();
    }
};

// The match is built by hand because newGame gives red the turn after init, which would hide the
// player that init chose.
TEST_F(TurnsTest, first_player_is_the_first_present_colour_in_map_order) {
    Jugador* seats[kColorCount] = {};
    for (int c : {R, Y, B}) seats[c] = new JugadorLocal(config().colorName(c));
    game = new Game(seats[0], seats[1], seats[2], seats[3]);
    game->init(board);
    EXPECT_EQ(game->getEstado(), config().estadoTirar);
    // Blue comes first by name, but from there the turn follows colour order: past blue it wraps
    // round to red, skips the absent green, reaches yellow and returns to blue.
    EXPECT_EQ(order(3), std::vector<std::string>({"blue", "red", "yellow", "blue"}));
}

TEST_F(TurnsTest, turn_passes_in_colour_order_skipping_absent_colours) {
    newGame({R, Y});
    EXPECT_EQ(order(3), std::vector<std::string>({"red", "yellow", "red", "yellow"}));
    newGame({R, G, Y, B});
    EXPECT_EQ(order(4), std::vector<std::string>({"red", "green", "yellow", "blue", "red"}));
}

// A retired player stays in the match and is passed over by its status alone. With one active
// player left, the search wraps round to that same player; with none left, next gives null.
TEST_F(TurnsTest, retired_players_are_skipped_and_a_lone_player_keeps_the_turn) {
    newGame({R, G, Y});
    datos(G)->setStatus(config().jugadorRetirado);
    EXPECT_EQ(order(2), std::vector<std::string>({"red", "yellow", "red"}));
    newGame({R, Y});
    datos(Y)->setStatus(config().jugadorRetirado);
    EXPECT_EQ(order(2), std::vector<std::string>({"red", "red", "red"}));
    datos(R)->setStatus(config().jugadorRetirado);
    EXPECT_EQ(game->next(), nullptr);
}

// What is cleared belongs to the player who gives the turn up. Its ufm stays, since the state text
// still has to carry that number.
TEST_F(TurnsTest, passing_the_turn_clears_sixes_and_last_piece_but_keeps_ufm) {
    newGame({R, Y});
    datos(R)->setSeises(2);
    datos(R)->setUltimaFichaMovida(piece(R, 3));
    datos(R)->setUfm(3);
    game->pasarTurno();
    EXPECT_EQ(datos(R)->getSeises(), 0);
    EXPECT_EQ(datos(R)->getUltimaFichaMovida(), nullptr);
    EXPECT_EQ(datos(R)->getUfm(), 3);
}

TEST_F(TurnsTest, init_places_pieces_home_and_hides_every_absent_colour) {
    // Must come before newGame, because the match's init is what hands pictures to pieces and
    // hides those of absent colours.
    givePictures();
    newGame({R, B});
    for (int c : {R, B}) {
        for (int i = 1; i <= kFichasPorColor; ++i) {
            // Pieces are numbered from 1 and the topology table from 0, hence i - 1. The square is
            // then asked for its piece, so both sides of the relation are checked.
            EXPECT_EQ(piece(c, i)->getCasilla()->getNumero(), config().topology.casillaSalida[c][i - 1]);
            EXPECT_EQ(piece(c, i)->getCasilla()->getFicha1(), piece(c, i));
            ASSERT_NE(piece(c, i)->getSprite(), nullptr);
            EXPECT_TRUE(piece(c, i)->getSprite()->isVisible());
        }
    }
    for (const char* absent : {"green", "yellow"}) {
        for (engine::Sprite* s : board->getFichas(absent)) EXPECT_FALSE(s->isVisible()) << absent;
    }
}

TEST_F(TurnsTest, a_bare_board_leaves_pieces_without_pictures) {
    newGame({R, G});
    EXPECT_EQ(piece(R, 1)->getSprite(), nullptr);
    EXPECT_TRUE(board->getFichas("red").empty());
}

// The second red player sits in the seat that newGame uses for green. The colour's name and not
// the seat decides where a player goes, so both meet on red and the later one stays.
TEST_F(TurnsTest, a_later_player_of_the_same_colour_replaces_the_earlier) {
    auto* first = new JugadorLocal("red");
    auto* second = new JugadorRemoto("red");
    game = new Game(first, second, nullptr, nullptr);
    EXPECT_EQ(game->getJugadores().size(), 1u);
    EXPECT_EQ(game->jugador(R), second);
    EXPECT_EQ(second->getTipo(), config().tipoRemoto);
}

}  // namespace
}  // namespace rulestest
