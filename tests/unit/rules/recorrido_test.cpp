// Move paths: a table of positions, values and the path each must give, then the barrier-opening duty.
#include "rules_fixture.h"

namespace rulestest {
namespace {

// Rows fill the fields by position, so member order is part of the table's format; a row gives the
// last three only when it departs from their defaults.
struct PathCase {
    const char* name;
    std::vector<Placement> position;  // pieces in number order per color; the rest stay home
    int color;                        // mover: the color to move and its piece number
    int numero;
    int valor;
    // The squares stepped on, without the starting one and with the destination last; an empty
    // list means the piece may not use the value.
    std::vector<int> expected;
    int dices = 1;
    bool dobles = false;
    bool seis = true;
};

// Four red pieces out, so that a five need not bring one out and a six may count seven.
std::vector<Placement> redOut(std::vector<Placement> first) {
    // The fill starts at 44 and goes up one square per missing piece: {R, 10} becomes 10, 44, 45,
    // 46. Single pieces do not block, so the case that moves from 40 still passes 44 and lands on
    // 45.
    std::vector<Placement> out = std::move(first);
    int count = 0;
    for (const auto& p : out) count += p.first == R ? 1 : 0;
    for (int n = 44; count < kFichasPorColor; ++count, ++n) out.push_back({R, n});
    return out;
}

class RecorridoTable : public RulesTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RecorridoTable, recorrido_gives_the_path_of_the_table) {
    const PathCase& c = GetParam();
    newGame({R, G, Y, B}, c.color);
    // Unblock is on for every row, but place() writes no barrier record, so a pair set here stands
    // in the way without creating a duty to open it.
    setOptions(true, c.seis, c.dices);
    // The next piece number of each color, so the row's order settles which piece moves: {R, 40},
    // {R, 5}, {R, 5} puts red 1 on 40. arrange() takes an initializer list and cannot be given the
    // row's vector.
    int next[kColorCount] = {1, 1, 1, 1};
    for (const auto& [color, n] : c.position) place(piece(color, next[color]++), n);
    EXPECT_EQ(path(c.color, c.numero, c.valor, c.dobles), c.expected);
}

// For red, track square 68 leads to corridor 69 to 75 and then goal 113, so from 68 an eight lands
// on the goal and a nine finds no square. Green turns off after 17 to 76, blue after 51 to 90. The
// green five has all four pieces out, because a free exit would claim it.
const PathCase kPathCases[] = {
    // Leaving home
    {"home_four_is_empty", {}, R, 1, 4, {}},
    {"home_five_free_exit", {}, R, 1, 5, {5}},
    {"home_five_exit_red_and_green_captures", {{R, 5}, {G, 5}}, R, 2, 5, {5}},
    {"home_five_exit_two_red_is_empty", {{R, 5}, {R, 5}}, R, 3, 5, {}},
    {"home_five_exit_green_pair_captures", {{G, 5}, {G, 5}}, R, 1, 5, {5}},
    {"home_piece_with_six_is_empty", {}, R, 1, 6, {}},
    // The five must bring a piece out
    {"five_on_track_while_exit_free_is_empty", {{R, 40}}, R, 1, 5, {}},
    {"five_on_track_while_exit_holds_one_red_is_empty", {{R, 40}, {R, 5}}, R, 1, 5, {}},
    {"five_on_track_while_exit_holds_red_and_green_is_empty", {{R, 40}, {R, 5}, {G, 5}}, R, 1, 5, {}},
    {"five_on_track_while_exit_holds_two_red_moves", {{R, 40}, {R, 5}, {R, 5}}, R, 1, 5, range(41, 45)},
    {"five_with_all_out_moves", redOut({{R, 40}}), R, 1, 5, range(41, 45)},
    // Corridor and goal
    {"red_66_four_turns_into_corridor", {{R, 66}}, R, 1, 4, {67, 68, 69, 70}},
    {"red_entry_eight_reaches_goal", {{R, 68}}, R, 1, 8, {69, 70, 71, 72, 73, 74, 75, 113}},
    {"red_entry_nine_is_empty", {{R, 68}}, R, 1, 9, {}},
    {"red_73_three_reaches_goal", {{R, 73}}, R, 1, 3, {74, 75, 113}},
    {"red_73_four_overshoots", {{R, 73}}, R, 1, 4, {}},
    {"red_goal_never_moves", {{R, 113}}, R, 1, 3, {}},
    {"red_corridor_destination_with_two_red_is_empty", {{R, 70}, {R, 72}, {R, 72}}, R, 1, 2, {}},
    {"red_corridor_destination_with_one_red_is_allowed", {{R, 70}, {R, 72}}, R, 1, 2, {71, 72}},
    {"red_corridor_passes_a_red_pair", {{R, 70}, {R, 71}, {R, 71}}, R, 1, 2, {71, 72}},
    {"red_track_into_corridor_destination_pair_is_empty", {{R, 66}, {R, 70}, {R, 70}}, R, 1, 4, {}},
    {"blue_entry_one_enters_its_corridor", {{B, 51}}, B, 1, 1, {90}},
    {"green_66_five_wraps_the_track", {{G, 66}, {G, 30}, {G, 31}, {G, 32}}, G, 1, 5, {67, 68, 1, 2, 3}},
    {"green_16_two_turns_into_corridor", {{G, 16}}, G, 1, 2, {17, 76}},
    // Barriers of any color, and full squares
    {"yellow_barrier_blocks_red", {{R, 27}, {Y, 30}, {Y, 30}}, R, 1, 4, {}},
    {"red_barrier_blocks_red", {{R, 27}, {R, 30}, {R, 30}}, R, 1, 4, {}},
    {"landing_on_a_barrier_is_empty", {{R, 27}, {Y, 30}, {Y, 30}}, R, 1, 3, {}},
    {"stopping_short_of_a_barrier", {{R, 27}, {Y, 30}, {Y, 30}}, R, 1, 2, {28, 29}},
    {"landing_on_two_colors_is_empty", {{R, 18}, {B, 22}, {G, 22}}, R, 1, 4, {}},
    {"passing_two_colors_is_allowed", {{R, 20}, {B, 22}, {G, 22}}, R, 1, 3, {21, 22, 23}},
    {"landing_on_one_foreign_piece_is_allowed", {{R, 27}, {Y, 30}}, R, 1, 3, {28, 29, 30}},
    // Six counts seven
    {"six_counts_seven_with_all_out", redOut({{R, 10}}), R, 1, 6, range(11, 17)},
    {"six_counts_six_with_a_piece_home", {{R, 10}}, R, 1, 6, range(11, 16)},
    {"six_counts_six_without_the_option", redOut({{R, 10}}), R, 1, 6, range(11, 16), 1, false, false},
    {"two_dice_never_count_seven", redOut({{R, 10}}), R, 1, 6, range(11, 16), 2, true},
    {"seven_overshoots_the_corridor", redOut({{R, 72}}), R, 1, 6, {}},
    // Bonus counts and values out of range
    {"count_twenty_along_the_track",
     {{R, 50}},
     R,
     1,
     20,
     [] {
         // Eighteen track squares, 51 to 68, and two of the corridor make the twenty.
         std::vector<int> v = range(51, 68);
         v.push_back(69);
         v.push_back(70);
         return v;
     }()},
    {"count_twenty_past_the_goal_is_empty", {{R, 60}}, R, 1, 20, {}},
    {"count_ten_reaches_goal_from_entry_minus_two",
     {{R, 66}},
     R,
     1,
     10,
     {67, 68, 69, 70, 71, 72, 73, 74, 75, 113}},
    {"value_zero_is_empty", {{R, 10}}, R, 1, 0, {}},
    {"value_past_the_longest_count_is_empty", {{R, 10}}, R, 1, 21, {}},
};

INSTANTIATE_TEST_SUITE_P(Paths, RecorridoTable, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                             // GoogleTest builds the test name from this text, so each row needs a
                             // unique name of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The duty to open a barrier: red barrier on 20 (recorded), another red piece on 30.
class BarrierDutyTest : public RulesTest {
protected:
    // The base SetUp comes first because newGame needs its board. Red 4 stays at home, which keeps
    // a six from counting seven.
    void SetUp() override {
        RulesTest::SetUp();
        newGame({R, G, Y, B});
        arrange({{R, 20}, {R, 20}, {R, 30}});
        // arrange() only moves pieces, while the duty follows the recorded square, so the record
        // is written by hand.
        datos(R)->setBarrera1(square(20));
    }
};

TEST_F(BarrierDutyTest, six_obliges_to_open_a_barrier_that_can_move) {
    setOptions(true, true, 1);
    EXPECT_TRUE(path(R, 3, 6).empty()) << "the piece off the barrier may not use the six";
    EXPECT_EQ(path(R, 1, 6), range(21, 26)) << "a barrier piece may";
    EXPECT_TRUE(game->barrerasLibres(6));
    EXPECT_EQ(path(R, 3, 4), range(31, 34)) << "other values are free";
}

TEST_F(BarrierDutyTest, six_is_free_when_the_barrier_cannot_move) {
    setOptions(true, true, 1);
    // Numbering starts again at red 1, so this repeats the first three squares and adds red 4 on
    // 31.
    arrange({{R, 20}, {R, 20}, {R, 30}, {R, 31}});
    place(piece(Y, 1), 23);
    // The yellow pair on 23 is three squares past the red barrier, so neither piece on 20 can go
    // the length of a six.
    place(piece(Y, 2), 23);
    EXPECT_FALSE(game->barrerasLibres(6));
    EXPECT_EQ(path(R, 3, 6), range(31, 37)) << "all red out, so the six counts seven";
}

TEST_F(BarrierDutyTest, six_without_unblock_ignores_the_barrier) {
    setOptions(false, true, 1);
    EXPECT_EQ(path(R, 3, 6), range(31, 36));
}

TEST_F(BarrierDutyTest, doubles_oblige_like_a_six_and_other_rolls_do_not) {
    setOptions(true, true, 2);
    // With two dice the duty hangs on the dobles argument: the same three is allowed when it is
    // false.
    EXPECT_TRUE(path(R, 3, 3, true).empty()) << "doubles 3 and 3";
    EXPECT_EQ(path(R, 3, 3, false), range(31, 33));
    EXPECT_EQ(path(R, 3, 6, false), range(31, 36)) << "a single six of two dice is no six";
}

TEST_F(BarrierDutyTest, a_record_whose_square_is_empty_has_no_piece_that_can_move) {
    setOptions(true, true, 1);
    // The record now names an empty square while the red pair still stands on 20; unrecorded, that
    // pair lays no duty on red 3.
    datos(R)->setBarrera1(square(40));
    EXPECT_FALSE(game->barrerasLibres(6));
    EXPECT_EQ(path(R, 3, 6), range(31, 36));
}

}  // namespace
}  // namespace rulestest
