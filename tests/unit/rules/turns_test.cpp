// Setting a match up and passing the turn: map order for the first player, color order after it,
// absent and retired players skipped, absent colors hidden on the board.
#include "rules_fixture.h"

namespace rulestest {
namespace {

// Each test seats players, drives the match with pasarTurno and reads the mover back as a color
// name. turno answers "none" when nobody is to move. order notes the mover before the first pass
// and after each one, so order(3) returns four names and leaves the match three turns further on.
class TurnsTest : public RulesTest {
protected:
    std::string turno() const { return game->getTurno() ? game->getTurno()->datos()->getColor() : "none"; }
    std::vector<std::string> order(int turns) {
        std::vector<std::string> out{turno()};
        for (int i = 0; i < turns; ++i) {
            game->pasarTurno();
            out.push_back(turno());
        }
        return out;
    }
};

TEST_F(TurnsTest, first_player_is_the_first_present_color_in_map_order) {
    Jugador* seats[kColorCount] = {};
    // Green's seat stays nullptr. Blue opens because its name sorts before red and yellow; from
    // there the turn wraps to red, the lowest color number, and goes on to yellow.
    for (int c : {R, Y, B}) seats[c] = new JugadorLocal(config().colorName(c));
    game = new Game(seats[0], seats[1], seats[2], seats[3]);
    game->init(board);
    EXPECT_EQ(game->getEstado(), config().estadoTirar);
    EXPECT_EQ(order(3), std::vector<std::string>({"blue", "red", "yellow", "blue"}));
}

TEST_F(TurnsTest, turn_passes_in_color_order_skipping_absent_colors) {
    newGame({R, Y});
    EXPECT_EQ(order(3), std::vector<std::string>({"red", "yellow", "red", "yellow"}));
    newGame({R, G, Y, B});
    EXPECT_EQ(order(4), std::vector<std::string>({"red", "green", "yellow", "blue", "red"}));
}

TEST_F(TurnsTest, retired_players_are_skipped_and_a_lone_player_keeps_the_turn) {
    newGame({R, G, Y});
    datos(G)->setStatus(config().jugadorRetirado);
    EXPECT_EQ(order(2), std::vector<std::string>({"red", "yellow", "red"}));
    newGame({R, Y});
    datos(Y)->setStatus(config().jugadorRetirado);
    // With yellow retired the search for the next player comes round to red again, so passing
    // repeats the mover instead of leaving nobody.
    EXPECT_EQ(order(2), std::vector<std::string>({"red", "red", "red"}));
    datos(R)->setStatus(config().jugadorRetirado);
    // Once red is retired too, no candidate is left and next() gives a null pointer.
    EXPECT_EQ(game->next(), nullptr);
}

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

TEST_F(TurnsTest, a_later_player_of_the_same_color_replaces_the_earlier) {
    auto* first = new JugadorLocal("red");
    auto* second = new JugadorRemoto("red");
    game = new Game(first, second, nullptr, nullptr);
    EXPECT_EQ(game->getJugadores().size(), 1u);
    // One entry per color remains, and it is the later argument.
    EXPECT_EQ(game->jugador(R), second);
    EXPECT_EQ(second->getTipo(), config().tipoRemoto);
}

}  // namespace
}  // namespace rulestest
