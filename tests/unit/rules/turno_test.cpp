// The turn as the rules play it: which steps a roll and a move produce, what each offers next, and
// whole-turn counts in the manner of perft (every roll, every sequence of choices to the end of the
// roll), pinned.
#include <map>
#include <set>

#include "rules/turno.h"
#include "rules_fixture.h"

namespace rulestest {
namespace {

// The steps of the last call, by name, so a case reads as the turn it plays.
std::string nombres(const Turno& t) {
    // Indexed by a step's tipo, so the names must stay in the numeric order of the step kinds; a
    // new kind needs its name at the same position.
    static const char* const kNombres[] = {"tirada", "movimiento", "captura",    "cuenta20",
                                           "meta",   "cuenta10",   "tercerSeis", "repite",
                                           "pasa",   "gana",       "sinJugada"};
    std::string out;
    for (int i = 0; i < t.numPasos(); ++i) out += std::string(i ? " " : "") + kNombres[t.paso(i).tipo];
    return out;
}

// (piece number, destination) of every move on offer, with its die.
std::vector<std::vector<int>> oferta(const Turno& t) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < t.numJugadas(); ++i) {
        const Jugada& j = t.jugada(i);
        // The die is 0 or 1 for the first or second die, and -1 for a move that belongs to no
        // single die: a bonus count or the sum of two dice.
        out.push_back({j.ficha->getNumero(), j.destino->getNumero(), j.dado});
    }
    return out;
}

class TurnoTest : public RulesTest {};

TEST_F(TurnoTest, a_player_with_every_piece_at_home_plays_a_five) {
    newGame({R, Y});
    Turno t(*game);
    EXPECT_TRUE(t.cincoForzado());
    // With all four pieces at home the thrown 3 is turned into a 5, so each piece is offered the
    // exit square 5.
    t.tirar(3);
    EXPECT_EQ(nombres(t), "tirada");
    EXPECT_EQ(t.paso(0).valores[0], 5);
    EXPECT_EQ(t.fase(), Turno::Fase::Elegir);
    EXPECT_EQ(oferta(t), (std::vector<std::vector<int>>{{1, 5, 0}, {2, 5, 0}, {3, 5, 0}, {4, 5, 0}}));
    t.jugar(0);
    // The roll's step is gone: each call to tirar or jugar starts the list of steps anew.
    EXPECT_EQ(nombres(t), "movimiento pasa");
    EXPECT_EQ(t.fase(), Turno::Fase::Terminado);
    EXPECT_EQ(game->getTurno(), game->jugador(Y));

    // The dice-choice panel's roll is played as chosen.
    newGame({R, Y});
    Turno elegida(*game);
    const int tres = 3;
    // This overload takes the values as an array with its length. The 3 stays a 3 although every
    // piece is at home, so nothing can move and the turn passes within the same call.
    elegida.tirar(&tres, 1, false);
    EXPECT_EQ(nombres(elegida), "tirada sinJugada pasa");
    EXPECT_EQ(elegida.paso(0).valores[0], 3);
}

// Read from a recorded position, the forced five agrees with the match's own turn wherever the pieces
// stand; a player absent from the position has none at home.
TEST_F(TurnoTest, the_first_die_from_a_recorded_position_agrees_with_the_turn) {
    const struct {
        const char* caso;
        std::initializer_list<Placement> fichas;
        int esperado;
    } casos[] = {
        {"every piece at home", {}, kCincoForzado},
        {"one piece out", {{R, 26}}, 3},
        {"one piece on a goal", {{R, kPrimeraCasillaFin}}, 3},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        newGame({R, Y});
        arrange(c.fichas);
        const Posicion p = game->posicion();
        // The same question is asked twice, of the recorded player and of a Turno over the live
        // match, and both must give the forced five only while every piece is at home.
        EXPECT_EQ(primerDado(p.jugadores[R], 3), c.esperado);
        EXPECT_EQ(Turno(*game).primerDado(3), c.esperado);
    }
    // A default Posicion holds no green player, so the thrown 3 is left alone.
    EXPECT_EQ(primerDado(Posicion{}.jugadores[G], 3), 3);
    Posicion::Jugador fuera;
    // One past the last home square is the nearest value that no longer counts as home, which pins
    // the upper edge of that range.
    for (auto& f : fuera.fichas) f.casilla = kUltimaCasillaInicio + 1;
    EXPECT_EQ(primerDado(fuera, 4), 4);
}

TEST_F(TurnoTest, a_capture_offers_twenty_and_earns_its_experience) {
    newGame({R, Y});
    arrange({{R, 26}, {Y, 30}});
    Turno t(*game);
    t.tirar(4);
    // Red's other pieces are at home and a four brings none out, so index 0 can only be red 1
    // going from 26 to 30.
    ASSERT_EQ(t.numJugadas(), 1);
    t.jugar(0);
    EXPECT_EQ(nombres(t), "movimiento captura cuenta20");
    EXPECT_EQ(t.paso(1).ficha, piece(Y, 1));
    EXPECT_EQ(piece(Y, 1)->getCasilla()->getNumero(), 105);
    EXPECT_EQ(t.paso(1).xp, config().xpMatar);
    EXPECT_EQ(t.cuenta(), kCuentaMatar);
    // The twenty is counted from the square of the capture, 30 + 20 = 50, and belongs to no die.
    EXPECT_EQ(oferta(t), (std::vector<std::vector<int>>{{1, 50, -1}}));
    t.jugar(0);
    EXPECT_EQ(nombres(t), "movimiento pasa");
    // xp() adds up over the turn while the steps are renewed, so the capture still counts after
    // the bonus move.
    EXPECT_EQ(t.xp(), config().xpMatar);
}

TEST_F(TurnoTest, a_goal_offers_ten_which_is_lost_when_nothing_can_use_it) {
    newGame({R, Y});
    arrange({{R, 73}, {R, 40}});
    Turno t(*game);
    t.tirar(3);
    // Red 2 can use the three as well, from 40 to 43, so the move is looked up by piece and die
    // rather than by a fixed index.
    t.jugar(t.buscar(piece(R, 1), 0));
    EXPECT_EQ(nombres(t), "movimiento meta cuenta10");
    EXPECT_EQ(oferta(t), (std::vector<std::vector<int>>{{2, 50, -1}}));

    newGame({R, Y});
    arrange({{R, 73}});
    Turno lost(*game);
    lost.tirar(3);
    lost.jugar(0);
    // Red's other three pieces are at home and cannot use a ten, so the count is offered, lost and
    // the turn passed in one call, with no further jugar.
    EXPECT_EQ(nombres(lost), "movimiento meta cuenta10 sinJugada pasa");
    EXPECT_EQ(lost.xp(), config().xpCasillaFinal);
}

TEST_F(TurnoTest, a_six_repeats_and_the_third_sends_the_last_moved_piece_home) {
    newGame({R, Y});
    // With the other three at home each six counts six: 40 to 46, then 46 to 52, where the third
    // six finds the piece.
    arrange({{R, 40}});
    Turno t(*game);
    t.tirar(6);
    t.jugar(0);
    EXPECT_EQ(nombres(t), "movimiento repite");
    EXPECT_EQ(t.fase(), Turno::Fase::Tirar);
    EXPECT_EQ(game->getTurno(), game->jugador(R));
    t.tirar(6);
    t.jugar(0);
    EXPECT_EQ(nombres(t), "movimiento repite");
    t.tirar(6);
    // The third six is never offered as a move; the roll itself sends the piece home and ends the
    // turn.
    EXPECT_EQ(nombres(t), "tirada tercerSeis pasa");
    EXPECT_EQ(t.paso(1).ficha, piece(R, 1));
    EXPECT_EQ(t.paso(1).desde->getNumero(), 52);
    EXPECT_EQ(piece(R, 1)->getCasilla()->getNumero(), 97);
    EXPECT_EQ(t.tiradas(), 3);
    EXPECT_EQ(game->getTurno(), game->jugador(Y));
}

TEST_F(TurnoTest, two_dice_offer_each_die_then_their_sum_and_then_the_other_die) {
    newGame({R, Y});
    setOptions(true, true, 2);
    arrange({{R, 10}, {R, 20}});
    Turno t(*game);
    t.tirar(3, 4);
    // Moves are listed by die first and by piece within it, with the sum last: 10 + 3, 20 + 3, 10
    // + 4, 20 + 4, 10 + 7, 20 + 7.
    EXPECT_EQ(oferta(t), (std::vector<std::vector<int>>{
                             {1, 13, 0}, {2, 23, 0}, {1, 14, 1}, {2, 24, 1}, {1, 17, -1}, {2, 27, -1}}));
    t.jugar(t.buscar(piece(R, 2), 0));
    EXPECT_EQ(nombres(t), "movimiento");
    EXPECT_EQ(t.dadoSeleccionado(), 1);
    // Red 2 now stands on 23, so the remaining four takes it to 27; the first die and the sum are
    // no longer on offer.
    EXPECT_EQ(oferta(t), (std::vector<std::vector<int>>{{1, 14, 1}, {2, 27, 1}}));
    t.jugar(0);
    EXPECT_EQ(nombres(t), "movimiento pasa");

    // Their sum uses the whole roll.
    newGame({R, Y});
    setOptions(true, true, 2);
    arrange({{R, 10}});
    Turno sum(*game);
    sum.tirar(3, 4);
    // The die -1 asks for the sum, which spends both dice, so the turn passes after a single move.
    sum.jugar(sum.buscar(piece(R, 1), -1));
    EXPECT_EQ(nombres(sum), "movimiento pasa");
    EXPECT_EQ(piece(R, 1)->getCasilla()->getNumero(), 17);
}

TEST_F(TurnoTest, a_count_is_played_before_the_remaining_die_and_doubles_repeat) {
    newGame({R, Y});
    setOptions(true, true, 2);
    arrange({{R, 26}, {Y, 30}});
    Turno t(*game);
    t.tirar(4, 4);
    EXPECT_TRUE(t.repite());
    EXPECT_TRUE(t.dobles());
    t.jugar(t.buscar(piece(R, 1), 0));
    EXPECT_EQ(nombres(t), "movimiento captura cuenta20");
    t.jugar(0);
    EXPECT_EQ(nombres(t), "movimiento");
    EXPECT_EQ(t.cuenta(), 0);
    // Red 1 went from 26 to 30 with the first four, to 50 with the twenty, and has the second four
    // left for 54. Only after that die does the double grant a new roll.
    EXPECT_EQ(oferta(t), (std::vector<std::vector<int>>{{1, 54, 1}}));
    t.jugar(0);
    EXPECT_EQ(nombres(t), "movimiento repite");
    EXPECT_EQ(t.fase(), Turno::Fase::Tirar);
}

TEST_F(TurnoTest, a_roll_nothing_can_use_passes_and_the_last_piece_home_wins) {
    newGame({R, Y});
    arrange({{R, 73}});
    Turno t(*game);
    // From 73 the goal is three squares away, so a four overshoots and no other red piece is out.
    t.tirar(4);
    EXPECT_EQ(nombres(t), "tirada sinJugada pasa");
    EXPECT_EQ(t.numJugadas(), 0);

    newGame({R, Y});
    arrange({{R, 113}, {R, 113}, {R, 113}, {R, 73}});
    Turno win(*game);
    win.tirar(3);
    win.jugar(0);
    // The last piece gives the winning step in place of the goal step, with no count of ten and no
    // pass, so red stays the player to move.
    EXPECT_EQ(nombres(win), "movimiento gana");
    EXPECT_EQ(win.fase(), Turno::Fase::Ganado);
    EXPECT_EQ(win.xp(), config().xpGanar);
    EXPECT_EQ(game->getEstado(), config().estadoTerminada);
    EXPECT_EQ(game->getTurno(), game->jugador(R));
}

// Whole turns: every roll, then every sequence of choices the roll allows to the end of the roll
// (the turn passes, the match is won, or a repeat asks for the next roll); to depth 2 the next roll
// is taken the same way by whoever rolls then.
struct TurnCounts {
    long leaves = 0;  // choice sequences over the whole tree
    long choices = 0;
    // Keyed by the step's tipo; a kind that never occurred has no entry until it is read.
    std::map<int, long> pasos;  // steps of every kind
    std::set<std::string> distinct;
};

class TurnPerft : public RulesTest {
protected:
    void roll(Turno& t, int depth, int dice, TurnCounts& out) {
        // All branches share one Game, so the position is taken before the first roll and put back
        // before each one.
        const Posicion p = game->posicion();
        for (int a = 1; a <= kCarasDado; ++a) {
            // Two dice give 36 ordered rolls, with 3-4 and 4-3 walked separately; with one die the
            // inner loop runs once.
            for (int b = 1; b <= (dice == 2 ? kCarasDado : 1); ++b) {
                game->setPosicion(p);
                // The position does not carry the turn's own progress, such as the rolls already
                // made, so the Turno is copied along with it.
                Turno next = t;
                if (dice == 2) {
                    next.tirar(a, b);
                } else {
                    next.tirar(a);
                }
                walk(next, depth, dice, out);
            }
        }
    }

    void walk(Turno& t, int depth, int dice, TurnCounts& out) {
        // Steps belong to the last call only, so they are counted on entry, before another jugar
        // replaces them. Each call in the tree is thus counted once.
        for (int i = 0; i < t.numPasos(); ++i) ++out.pasos[t.paso(i).tipo];
        if (t.fase() == Turno::Fase::Elegir) {
            const Posicion p = game->posicion();
            const Turno antes = t;
            for (int i = 0; i < antes.numJugadas(); ++i) {
                // The walk of the previous choice left the Game wherever its branch ended, so both
                // halves, position and Turno, are reset before the next one.
                game->setPosicion(p);
                Turno next = antes;
                ++out.choices;
                next.jugar(i);
                walk(next, depth, dice, out);
            }
            return;
        }
        // Depth counts rolls, not moves, and a won match is a leaf at whatever depth it is
        // reached.
        if (depth > 1 && t.fase() != Turno::Fase::Ganado) {
            // After a repeat the same Turno goes on, which is what lets a third six be reached;
            // after a pass a new one is made for the player the Game now names.
            Turno next = t.fase() == Turno::Fase::Tirar ? t : Turno(*game);
            return roll(next, depth - 1, dice, out);
        }
        ++out.leaves;
        out.distinct.insert(game->toString());
    }
};

struct TurnPerftCase {
    const char* name;
    const char* text;
    int dice;
    int depth;
    // Goals include winning moves. At depth 1 without a win every leaf ends in a pass or a repeat,
    // so those two add up to the leaves: 1040 + 112 = 1152 for the midgame with two dice.
    long leaves, choices, distinct, captures, goals, repeats, passes, thirdSixes;
};

const char* const kMedio =
    "{ \"estado\" : 8, \"turno\" : \"red\", \"blue\" : [56,60,12,116], \"blue.c\" : [0,0,0,0], \"green\" : "
    "[22,29,101,114], \"green.c\" : [0,0,1,0], \"red\" : [5,5,66,72], \"red.c\" : [5,0,2,0], \"yellow\" : "
    "[29,30,30,108], \"yellow.c\" : [30,0,3,0]}";
// Green's piece on 23 is three squares ahead of the red pair on 20, which puts a capture within
// reach of the first roll.
const char* const kCaza =
    "{ \"estado\" : 8, \"turno\" : \"red\", \"green\" : [23,101,102,103], \"green.c\" : [0,0,0,0], \"red\" : "
    "[20,20,40,60], \"red.c\" : [20,0,1,0]}";
// Red needs exactly a six to win, from 70 through 71 to 75 and on to 113.
const char* const kFinal =
    "{ \"estado\" : 8, \"turno\" : \"yellow\", \"red\" : [113,113,113,70], \"red.c\" : [0,0,4,0], "
    "\"yellow\" : [34,83,88,115], \"yellow.c\" : [0,0,2,0]}";

// The endgame agrees with the move perft of the same position (no count there finds a piece to use
// it); the others add the counts' moves, the forced five and the third six.
const TurnPerftCase kTurnPerftCases[] = {
    {"midgame_one_die_depth_2", kMedio, 1, 2, 180, 210, 180, 0, 6, 28, 176, 0},
    {"captures_one_die_depth_2", kCaza, 1, 2, 340, 374, 220, 8, 0, 28, 338, 0},
    {"endgame_one_die_depth_2", kFinal, 1, 2, 89, 91, 89, 0, 6, 16, 87, 0},
    {"captures_one_die_depth_3", kCaza, 1, 3, 7284, 7890, 3954, 248, 0, 884, 6766, 8},
    {"midgame_two_dice", kMedio, 2, 1, 1152, 1522, 432, 0, 96, 112, 1040, 0},
    {"captures_two_dice", kCaza, 2, 1, 1508, 1916, 588, 96, 0, 124, 1384, 0},
};

class TurnPerftTable : public TurnPerft, public ::testing::WithParamInterface<TurnPerftCase> {};

TEST_P(TurnPerftTable, counts_are_pinned) {
    const TurnPerftCase& c = GetParam();
    if (game) game->release();
    game = new Game();
    game->setData(c.text);
    game->load(board);
    // The options are set on the match, so this has to follow the creation of the new Game, and it
    // comes before the Turno that plays by them.
    setOptions(true, true, c.dice);
    TurnCounts out;
    Turno t(*game);
    roll(t, c.depth, c.dice, out);
    // Reading a kind that never occurred creates it with 0, so positions without captures need no
    // special case.
    const long captures = out.pasos[Paso::Captura], goals = out.pasos[Paso::Meta] + out.pasos[Paso::Gana];
    // Printed ahead of the checks, so a run that breaks a pin still shows the complete set of new
    // counts.
    std::printf(
        "turn perft %s: leaves %ld choices %ld distinct %zu captures %ld goals %ld repeats %ld passes %ld "
        "third sixes %ld\n",
        c.name, out.leaves, out.choices, out.distinct.size(), captures, goals, out.pasos[Paso::Repite],
        out.pasos[Paso::Pasa], out.pasos[Paso::TercerSeis]);
    EXPECT_EQ(out.leaves, c.leaves);
    EXPECT_EQ(out.choices, c.choices);
    EXPECT_EQ(static_cast<long>(out.distinct.size()), c.distinct);
    EXPECT_EQ(captures, c.captures);
    EXPECT_EQ(goals, c.goals);
    EXPECT_EQ(out.pasos[Paso::Repite], c.repeats);
    EXPECT_EQ(out.pasos[Paso::Pasa], c.passes);
    EXPECT_EQ(out.pasos[Paso::TercerSeis], c.thirdSixes);
}

INSTANTIATE_TEST_SUITE_P(TurnPerft, TurnPerftTable, ::testing::ValuesIn(kTurnPerftCases),
                         [](const ::testing::TestParamInfo<TurnPerftCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace rulestest
