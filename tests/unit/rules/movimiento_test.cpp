// Applying moves and rolls: captures, sharing, barriers, goal arrivals, the third six and the online
// roll records.
#include "rules_fixture.h"

namespace rulestest {
namespace {

// Red is first in the list and so has the turn. Rolls made through roll() therefore count for red
// until a test passes the turn.
class MovimientoTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        newGame({R, G, Y, B});
    }
    // Moves the piece along its legal path for valor and returns the outcome.
    Resultado* move(int color, int numero, int valor) {
        // The path's last square is the destination, and that is what movimiento receives; it
        // never sees the rolled value. ASSERT cannot be used in a function that returns a value,
        // so an empty path is reported with EXPECT and answered with a blank result, which keeps
        // back() from being called on an empty path.
        const Recorrido p = game->recorrido(piece(color, numero), valor, false);
        EXPECT_FALSE(p.empty()) << "no legal path";
        if (p.empty()) return Resultado::create();
        return game->movimiento(piece(color, numero), p.back());
    }
    Resultado* roll(std::vector<int> dice) { return game->tirada(dice, config().tiradaDados); }
};

// The order of the placements matters: it numbers the pieces within each color and decides which
// slot each takes on a shared square. {R, 97}, {R, 5}, {G, 5} keeps red 1 at home and puts red 2
// in slot 1 of square 5 and green 1 in slot 2.
struct LandingCase {
    const char* name;
    std::vector<Placement> position;  // the mover is red piece 1 (at home when red is not placed)
    int valor;
    int evento2;
    int concerned;     // color of the result's piece; kNoColor for none
    int capturedHome;  // where the captured piece ends, or 0
};

class LandingTable : public MovimientoTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(LandingTable, movimiento_reports_what_happened_at_the_destination) {
    const LandingCase& c = GetParam();
    // Next piece number to place for each color, so that two entries of one color become pieces 1
    // and 2.
    int next[kColorCount] = {1, 1, 1, 1};
    for (const auto& [color, n] : c.position) place(piece(color, next[color]++), n);
    Resultado* r = move(R, 1, c.valor);
    EXPECT_EQ(r->getEvento2(), c.evento2);
    if (c.concerned == kNoColor) {
        EXPECT_EQ(r->getFicha(), nullptr);
    } else {
        ASSERT_NE(r->getFicha(), nullptr);
        EXPECT_EQ(r->getFicha()->getColorIndex(), c.concerned);
    }
    if (c.capturedHome) {
        EXPECT_EQ(r->getFicha()->getCasilla()->getNumero(), c.capturedHome);
        EXPECT_EQ(square(c.capturedHome)->getFicha1(), r->getFicha());
    }
    // Every slot is searched, because the mover may land in slot 1 or in slot 2. A count of 0
    // would mean it was not listed on its new square, 2 that it was entered twice.
    Casilla* at = piece(R, 1)->getCasilla();
    int listed = 0;
    for (int k = 0; k < kSlotsCasilla; ++k) listed += at->ficha(k) == piece(R, 1) ? 1 : 0;
    EXPECT_EQ(listed, 1) << "the mover is on its square once";
}

// These are values of evento2, which tells what happened on arrival or on a roll; the roll tests
// below also expect 5 for a six that counts and 6 for the third in a row. The separate evento
// tells what the piece left behind: 4 for a barrier, 9 for a shared square, 0 for neither.
const int kMatar = 1, kCasillaFinal = 2, kBarrera = 3, kGanar = 7, kCompartir = 8, kMatarEnSalida = 10;

// A 5 brings red 1 from home to exit square 5, where two pieces already standing there force a
// capture: the one in slot 2 if neither is red, otherwise the one that is not red, whichever slot
// it holds. Elsewhere safety decides: 27 + 3 = 30 captures yellow, while 26 + 3 = 29 is safe and
// shares. From 73 a 3 passes 74 and 75 to goal 113, and it wins only when the other three are
// there already.
const LandingCase kLandingCases[] = {
    {"leaving_home_onto_one_green_shares", {{G, 5}}, 5, kCompartir, G, 0},
    {"leaving_home_onto_green_and_blue_captures_slot_two", {{G, 5}, {B, 5}}, 5, kMatar, B, 109},
    {"leaving_home_onto_red_and_green_captures_green", {{R, 97}, {R, 5}, {G, 5}}, 5, kMatarEnSalida, G, 101},
    {"leaving_home_onto_green_and_red_captures_green", {{R, 97}, {G, 5}, {R, 5}}, 5, kMatarEnSalida, G, 101},
    {"leaving_home_onto_one_red_forms_a_barrier", {{R, 97}, {R, 5}}, 5, kBarrera, R, 0},
    {"landing_on_yellow_off_safe_captures", {{R, 27}, {Y, 30}, {Y, 31}, {Y, 32}, {Y, 33}}, 3, kMatar, Y, 105},
    {"captured_piece_takes_first_free_home", {{R, 27}, {Y, 30}}, 3, kMatar, Y, 105},
    {"landing_on_yellow_on_safe_shares", {{R, 26}, {Y, 29}}, 3, kCompartir, Y, 0},
    {"landing_on_own_piece_forms_a_barrier", {{R, 27}, {R, 30}}, 3, kBarrera, R, 0},
    {"landing_on_empty_square_is_nothing", {{R, 27}}, 3, 0, kNoColor, 0},
    {"reaching_goal_with_others_out_is_casilla_final", {{R, 73}}, 3, kCasillaFinal, kNoColor, 0},
    {"reaching_goal_with_two_there_is_casilla_final",
     {{R, 73}, {R, 113}, {R, 113}},
     3,
     kCasillaFinal,
     kNoColor,
     0},
    {"reaching_goal_with_three_there_wins", {{R, 73}, {R, 113}, {R, 113}, {R, 113}}, 3, kGanar, kNoColor, 0},
};

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Landing, LandingTable, ::testing::ValuesIn(kLandingCases),
                         [](const ::testing::TestParamInfo<LandingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MovimientoTest, captured_piece_goes_to_the_first_free_home_square_not_its_own) {
    arrange({{R, 27}, {Y, 60}, {Y, 30}});  // yellow 1 and 2 are out: 105 and 106 are free
    Resultado* r = move(R, 1, 3);
    EXPECT_EQ(r->getFicha(), piece(Y, 2));
    EXPECT_EQ(piece(Y, 2)->getCasilla()->getNumero(), 105);
    EXPECT_EQ(square(30)->getFicha1(), piece(R, 1));
    EXPECT_EQ(square(30)->getFicha2(), nullptr);
}

// Red 1 joins red 2 on 30 and fills the first record; red 3 joins red 4 on 43 and fills the
// second. When red 2 leaves 30, only the record naming that square is cleared, and the one for 43
// stays where it is instead of shifting to the first.
TEST_F(MovimientoTest, barrier_is_recorded_then_opened_and_the_partner_moves_up) {
    arrange({{R, 27}, {R, 30}, {R, 40}, {R, 43}});
    Resultado* r = move(R, 1, 3);
    EXPECT_EQ(r->getEvento2(), kBarrera);
    EXPECT_EQ(r->getFicha(), piece(R, 2));
    EXPECT_EQ(datos(R)->getBarrera1(), square(30));
    EXPECT_EQ(move(R, 3, 3)->getEvento2(), kBarrera);
    EXPECT_EQ(datos(R)->getBarrera2(), square(43)) << "the first record is taken";

    r = move(R, 2, 2);  // the slot-1 piece of the barrier on 30 leaves
    EXPECT_EQ(r->getEvento(), 4);
    EXPECT_EQ(datos(R)->getBarrera1(), nullptr);
    EXPECT_EQ(datos(R)->getBarrera2(), square(43));
    EXPECT_EQ(square(30)->getFicha1(), piece(R, 1)) << "the partner moves into slot 1";
    EXPECT_EQ(square(30)->getFicha2(), nullptr);
}

// The records for 50 and 60 are set by hand with no pieces there, so both are taken when red 1
// moves from 10 to 11 and forms a new barrier.
TEST_F(MovimientoTest, a_third_barrier_overwrites_the_second_record) {
    arrange({{R, 10}, {R, 11}, {R, 20}, {R, 21}});
    datos(R)->setBarrera1(square(50));
    datos(R)->setBarrera2(square(60));
    EXPECT_EQ(move(R, 1, 1)->getEvento2(), kBarrera);
    EXPECT_EQ(datos(R)->getBarrera1(), square(50));
    EXPECT_EQ(datos(R)->getBarrera2(), square(11));
}

// Square 29 is safe, which is how two colors can stand on it together. Red leaves slot 1, and
// movimiento shifts yellow down from slot 2.
TEST_F(MovimientoTest, leaving_a_shared_square_reports_it_and_the_other_moves_up) {
    arrange({{R, 29}, {Y, 29}});
    Resultado* r = move(R, 1, 2);
    EXPECT_EQ(r->getEvento(), 9);
    EXPECT_EQ(square(29)->getFicha1(), piece(Y, 1));
    EXPECT_EQ(square(29)->getFicha2(), nullptr);
}

TEST_F(MovimientoTest, leaving_home_is_neither_barrier_nor_pair) {
    Resultado* r = move(R, 1, 5);
    EXPECT_EQ(r->getEvento(), 0);
    EXPECT_EQ(piece(R, 1)->getCasilla(), square(5));
    EXPECT_EQ(square(97)->getFicha1(), nullptr);
    // The move stores both the number and the piece itself. The third-six rule relies on the
    // stored piece to know whom to send home.
    EXPECT_EQ(datos(R)->getUfm(), 1);
    EXPECT_EQ(datos(R)->getUltimaFichaMovida(), piece(R, 1));
}

// A piece left alone in slot 2 (its partner went to the goal) can still be captured.
TEST_F(MovimientoTest, a_piece_alone_in_slot_two_is_still_captured) {
    arrange({{R, 60}, {Y, 62}});
    place(piece(G, 1), 62);  // green in slot 2, yellow in slot 1 (62 is not safe: set up by hand)
    // Taking yellow off through the square leaves green in slot 2, because a square does not close
    // its gaps. Yellow is then placed on 105 so that it stands on a square again.
    square(62)->quitarFicha(piece(Y, 1));
    place(piece(Y, 1), 105);
    ASSERT_EQ(square(62)->getFicha1(), nullptr);
    Resultado* r = move(R, 1, 2);
    EXPECT_EQ(r->getEvento2(), kMatar);
    EXPECT_EQ(r->getFicha(), piece(G, 1));
    EXPECT_EQ(square(62)->getFicha1(), piece(R, 1));
    EXPECT_EQ(square(62)->getFicha2(), nullptr);
}

// Red's entry is 68, so an 8 runs through 69 to 75 and ends on 113. One move thus reports two
// things: the barrier it opened in evento and the goal it reached in evento2.
TEST_F(MovimientoTest, goal_arrival_from_a_barrier_clears_its_record) {
    arrange({{R, 68}, {R, 68}});
    datos(R)->setBarrera1(square(68));
    Resultado* r = move(R, 1, 8);
    EXPECT_EQ(r->getEvento(), 4);
    EXPECT_EQ(r->getEvento2(), kCasillaFinal);
    EXPECT_EQ(datos(R)->getBarrera1(), nullptr);
    EXPECT_EQ(square(113)->getFicha1(), piece(R, 1));
}

// The third six
TEST_F(MovimientoTest, third_six_sends_the_last_moved_piece_home) {
    // Red 1 goes from 20 to 26 and then to 32. The third roll sends it home within tirada itself,
    // with no call to movimiento; 97 and 98 are both free, and the lower one is taken.
    arrange({{R, 20}, {R, 30}});
    EXPECT_EQ(roll({6})->getEvento2(), 5);
    move(R, 1, 6);
    EXPECT_EQ(roll({6})->getEvento2(), 5);
    move(R, 1, 6);
    Resultado* r = roll({6});
    EXPECT_EQ(r->getEvento2(), 6);
    EXPECT_EQ(r->getFicha(), piece(R, 1));
    EXPECT_EQ(piece(R, 1)->getCasilla()->getNumero(), 97) << "first free red home square";
    EXPECT_EQ(square(32)->getFicha1(), nullptr);
}

TEST_F(MovimientoTest, third_six_spares_a_piece_in_its_corridor) {
    // From 64 a 6 crosses the entry at 68 and ends on 70, the second corridor square.
    arrange({{R, 64}, {R, 30}});
    roll({6});
    move(R, 1, 6);  // 65 ... 70
    ASSERT_EQ(piece(R, 1)->getCasilla()->getNumero(), 70);
    roll({6});
    datos(R)->setUltimaFichaMovida(piece(R, 1));
    Resultado* r = roll({6});
    EXPECT_EQ(r->getEvento2(), 0);
    EXPECT_EQ(r->getFicha(), nullptr);
    EXPECT_EQ(datos(R)->getSeises(), 2) << "played as an ordinary value, no repeat";
    EXPECT_EQ(piece(R, 1)->getCasilla()->getNumero(), 70);
}

// Two earlier sixes are set by hand. A piece on its goal does not count as in its corridor, so
// sparing it is a condition of its own.
TEST_F(MovimientoTest, third_six_spares_a_piece_on_its_goal) {
    arrange({{R, 113}});
    datos(R)->setSeises(2);
    datos(R)->setUltimaFichaMovida(piece(R, 1));
    Resultado* r = roll({6});
    EXPECT_EQ(r->getEvento2(), 0);
    EXPECT_EQ(piece(R, 1)->getCasilla()->getNumero(), 113);
}

// The event is still 6 when no piece has moved, so whoever reads the result must be ready for a
// null piece.
TEST_F(MovimientoTest, third_six_without_a_moved_piece_names_none) {
    datos(R)->setSeises(2);
    Resultado* r = roll({6});
    EXPECT_EQ(r->getEvento2(), 6);
    EXPECT_EQ(r->getFicha(), nullptr);
}

// Being sent home does not go through the tidying that movimiento does when a piece leaves a
// barrier: the record still names 30, and red 2 stays in slot 2 behind an empty slot 1.
TEST_F(MovimientoTest, third_six_keeps_the_barrier_record_and_the_partners_slot) {
    arrange({{R, 30}, {R, 30}});
    datos(R)->setBarrera1(square(30));
    datos(R)->setSeises(2);
    datos(R)->setUltimaFichaMovida(piece(R, 1));
    EXPECT_EQ(roll({6})->getEvento2(), 6);
    EXPECT_EQ(datos(R)->getBarrera1(), square(30));
    EXPECT_EQ(square(30)->getFicha1(), nullptr);
    EXPECT_EQ(square(30)->getFicha2(), piece(R, 2));
}

TEST_F(MovimientoTest, doubles_count_as_sixes_and_other_pairs_do_not) {
    setOptions(true, true, 2);
    EXPECT_EQ(roll({4, 4})->getEvento2(), 5);
    EXPECT_EQ(roll({4, 4})->getEvento2(), 5);
    EXPECT_EQ(roll({4, 4})->getEvento2(), 6);
    // Clearing the count by hand makes the last check meaningful: 6 and 5 together add nothing to
    // it, although one die shows a six.
    datos(R)->setSeises(0);
    EXPECT_EQ(roll({6, 5})->getEvento2(), 0);
    EXPECT_EQ(datos(R)->getSeises(), 0);
}

// The kind of roll decides, not the number: a count of 6 leaves the run of sixes untouched, where
// a dice roll of 6 would add to it.
TEST_F(MovimientoTest, bonus_count_is_never_a_six) {
    EXPECT_EQ(game->tirada({20}, config().tiradaCuenta)->getEvento2(), 0);
    EXPECT_EQ(game->tirada({6}, config().tiradaCuenta)->getEvento2(), 0);
    EXPECT_EQ(datos(R)->getSeises(), 0);
}

// Each position is saved before the next roll or the change of turn, so a match shows that a
// record holds the board as its own roll left it. The match is made remote before the first roll,
// since a local one keeps no records.
TEST_F(MovimientoTest, online_match_records_each_roll_with_the_position_after_it) {
    game->setRemote(true);
    arrange({{R, 20}, {R, 30}});
    roll({3});
    move(R, 1, 3);
    const std::string afterFirst = game->toPosition();
    roll({6});
    move(R, 2, 6);
    const std::string afterSecond = game->toPosition();
    game->pasarTurno();
    const std::vector<_Tirada*> t = game->getTiradas();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->dice, std::vector<int>({3}));
    EXPECT_EQ(t[0]->data, afterFirst);
    EXPECT_EQ(t[1]->dice, std::vector<int>({6}));
    EXPECT_EQ(t[1]->data, afterSecond);
    // If the two positions were equal, the checks above could not tell whether the records had
    // been swapped.
    EXPECT_NE(afterFirst, afterSecond);
}

TEST_F(MovimientoTest, local_match_records_no_rolls) {
    roll({3});
    EXPECT_TRUE(game->getTiradas().empty());
}

}  // namespace
}  // namespace rulestest
