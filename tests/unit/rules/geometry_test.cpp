// Square geometry on a board drawn 380 x 380 and centred at (190, 190) (GeometryTestOn).
#include "rules_fixture.h"

namespace rulestest {
namespace {

using GeometryTest = GeometryTestOn<ModeloTablero>;

struct LocationCase {
    int numero;
    float x, y;
    const char* orientation;
};

TEST_F(GeometryTest, squares_are_drawn_at_their_corrected_cell_points) {
    const LocationCase cases[] = {
        {1, 231, 13, "h"},                                // row 18 col 10: fy 1.3, fx 3.1
        {68, 190, 13, "h"},                               // column 9 has no correction
        {17, 366, 190, "v"},                              // row 9 has none, column 18 fx 0.6
        {42, 154, 241, "h"},                              // its own entry, no row or column correction
        {113, 192, 156, "h"},                             // goal, own entry
        {114, 225, 188, "v"}, {20, 330.5f, 232.5f, "v"},  // row 8 col 16: fy 3.25, fx 1.05
        {5, 231, 84, "h"},                                // row 14 col 10: fy 0.4
        {97, 366, 13, "h"},                               // red home, row 18 col 18
    };
    for (const LocationCase& c : cases) {
        const std::string what = "square " + std::to_string(c.numero);
        expectNear(square(c.numero)->getLocation(), engine::Point(c.x, c.y), what);
        EXPECT_EQ(square(c.numero)->getOrientacion(), c.orientation) << what;
    }
}

TEST_F(GeometryTest, square_in_no_cell_is_drawn_at_the_origin_without_orientation) {
    // A square of the board's measures whose number is in no cell.
    Casilla nowhere(200);
    nowhere.setModelo(&modelo());
    expectNear(nowhere.getLocation(), engine::Point(0, 0), "square 200");
    EXPECT_EQ(nowhere.getOrientacion(), "");
    expectNear(nowhere.getLeftLocation(), engine::Point(0, 6), "stacked slot points");
    // Square 0 stands for every empty cell: it takes the last one, in row 18.
    EXPECT_EQ(square(0)->getOrientacion(), "h");
}

TEST_F(GeometryTest, two_pieces_stand_side_by_side_or_one_above_the_other) {
    newGame({R, G});
    arrange({{R, 5}, {R, 5}, {G, 20}, {G, 20}});
    const engine::Point five = square(5)->getLocation();
    expectNear(square(5)->getPosicion(piece(R, 1)), engine::Point(five.x - 5, five.y), "5 slot 1");
    expectNear(square(5)->getPosicion(piece(R, 2)), engine::Point(five.x + 5, five.y), "5 slot 2");
    const engine::Point twenty = square(20)->getLocation();
    expectNear(square(20)->getPosicion(piece(G, 1)), engine::Point(twenty.x, twenty.y + 6), "20 slot 1");
    expectNear(square(20)->getPosicion(piece(G, 2)), engine::Point(twenty.x, twenty.y - 6), "20 slot 2");
}

TEST_F(GeometryTest, a_lone_piece_is_centred_even_in_slot_two) {
    newGame({R, G});
    arrange({{R, 30}, {R, 30}});
    square(30)->quitarFicha(piece(R, 1));
    const engine::Point centre = square(30)->getLocation();
    expectNear(square(30)->getPosicion(piece(R, 2)), centre, "alone in slot 2");
    square(30)->ponerFicha(piece(G, 1));
    EXPECT_EQ(square(30)->getFicha1(), piece(G, 1)) << "the newcomer fills slot 1";
    expectNear(square(30)->getPosicion(piece(G, 1)), square(30)->getLeftLocation(), "slot 1 beside another");
    expectNear(square(30)->getPosicion(piece(R, 2)), square(30)->getRightLocation(), "slot 2 beside another");
}

TEST_F(GeometryTest, four_pieces_on_a_goal_fill_the_four_slot_points) {
    newGame({R, G});
    arrange({{R, 113}, {R, 113}, {R, 113}, {R, 113}});
    Casilla* goal = square(113);
    const engine::Point c = goal->getLocation();
    expectNear(goal->getPosicion(piece(R, 1)), engine::Point(c.x - 15, c.y), "extra left");
    expectNear(goal->getPosicion(piece(R, 2)), engine::Point(c.x - 5, c.y), "left");
    expectNear(goal->getPosicion(piece(R, 3)), engine::Point(c.x + 5, c.y), "right");
    expectNear(goal->getPosicion(piece(R, 4)), engine::Point(c.x + 15, c.y), "extra right");
    expectNear(goal->getPosicion(piece(G, 1)), engine::Point(0, 0), "a piece not on the goal");
}

}  // namespace
}  // namespace rulestest
