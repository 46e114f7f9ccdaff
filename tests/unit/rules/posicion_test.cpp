// A match's position as a value: taken, compared and put back; the rules' own consistency check; and
// the paths of all four pieces computed together against one at a time.
#include "rules_fixture.h"

namespace rulestest {
namespace {

// A middle game: barriers (red on 5, yellow on 30), a shared safe square (29), pieces in corridors,
// at home and on goals.
const char* const kMidgame =
    "{ \"estado\" : 8, \"turno\" : \"red\", \"blue\" : [56,60,12,116], \"blue.c\" : [0,0,0,0], \"green\" : "
    "[22,29,101,114], \"green.c\" : [0,0,1,0], \"red\" : [5,5,66,72], \"red.c\" : [5,0,2,0], \"yellow\" : "
    "[29,30,30,108], \"yellow.c\" : [30,0,3,0]}";

// Every value a die, two dice or a bonus gives.
const int kValores[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 20};

class PosicionTest : public RulesTest {
protected:
    void load(const std::string& text) {
        if (game) game->release();
        game = new Game();
        game->setData(text);
        game->load(board);
    }
    // The paths of every piece of the player to move for every value, as square numbers.
    std::vector<std::vector<int>> allPaths() const {
        std::vector<std::vector<int>> out;
        for (int v : kValores) {
            for (int i = 0; i < kFichasPorColor; ++i)
                out.push_back(numeros(game->recorrido(game->getTurno()->datos()->ficha(i), v, false)));
        }
        return out;
    }
    // Plays the first legal move of each value in turn, passing the turn after each.
    void playSome(int moves) {
        for (int k = 0; k < moves; ++k) {
            const int v = kValores[k % 6];
            game->tirada({v}, config().tiradaDados);
            DatosJugador* d = game->getTurno()->datos();
            for (int i = 0; i < kFichasPorColor; ++i) {
                const Recorrido p = game->recorrido(d->ficha(i), v, false);
                if (p.empty()) continue;
                game->movimiento(d->ficha(i), p.back());
                EXPECT_EQ(game->errorConsistenciaUltimoCambio(), "") << "move " << k;
                break;
            }
            game->pasarTurno();
        }
    }
};

TEST_F(PosicionTest, a_position_put_back_is_the_match_it_was_taken_from) {
    load(kMidgame);
    const Posicion before = game->posicion();
    const std::string text = game->toString();
    const std::vector<std::vector<int>> paths = allPaths();
    playSome(12);
    EXPECT_FALSE(game->posicion() == before);

    ASSERT_TRUE(game->setPosicion(before));
    EXPECT_TRUE(game->posicion() == before);
    EXPECT_EQ(game->toString(), text);
    EXPECT_EQ(game->errorConsistencia(), "");
    // Slots come back too: the paths (and so the captures on exit squares) are those of the text.
    EXPECT_EQ(allPaths(), paths);
    // Green is restored before yellow (the color order), so it holds the first slot of 29.
    EXPECT_EQ(square(29)->ficha(0), piece(G, 2));
    EXPECT_EQ(square(29)->ficha(1), piece(Y, 1));
}

TEST_F(PosicionTest, a_position_of_other_seats_is_refused_and_changes_nothing) {
    newGame({R, Y});
    const Posicion two = game->posicion();
    load(kMidgame);
    const std::string text = game->toString();
    EXPECT_FALSE(game->setPosicion(two));
    EXPECT_EQ(game->toString(), text);
}

TEST_F(PosicionTest, the_consistency_check_finds_a_square_that_lost_its_piece) {
    load(kMidgame);
    EXPECT_EQ(game->errorConsistencia(), "");
    square(66)->quitarFicha(piece(R, 3));
    EXPECT_NE(game->errorConsistencia(), "");

    load(kMidgame);
    const Recorrido p = game->recorrido(piece(R, 3), 1, false);
    ASSERT_FALSE(p.empty());
    game->movimiento(piece(R, 3), p.back());
    EXPECT_EQ(game->errorConsistenciaUltimoCambio(), "");
    // A destination that forgot its piece is among the squares the move changed.
    p.back()->quitarFicha(piece(R, 3));
    EXPECT_NE(game->errorConsistenciaUltimoCambio(), "");
}

TEST_F(PosicionTest, the_four_paths_together_are_the_paths_one_by_one) {
    for (const int dices : {1, 2}) {
        for (const bool dobles : {false, true}) {
            load(kMidgame);
            setOptions(true, true, dices);
            for (int turn = 0; turn < kColorCount; ++turn) {
                for (int v : kValores) {
                    Recorrido together[kFichasPorColor];
                    game->recorridos(v, dobles, together);
                    for (int i = 0; i < kFichasPorColor; ++i) {
                        const Recorrido alone =
                            game->recorrido(game->getTurno()->datos()->ficha(i), v, dobles);
                        EXPECT_EQ(numeros(together[i]), numeros(alone))
                            << "dice " << dices << ", dobles " << dobles << ", value " << v << ", piece "
                            << i + 1;
                    }
                }
                game->pasarTurno();
            }
        }
    }
}

}  // namespace
}  // namespace rulestest
