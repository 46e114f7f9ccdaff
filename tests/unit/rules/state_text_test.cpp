// The state text and the position text: exact bytes, round trips, and the reader's tolerance.
#include <cmath>

#include "rules_fixture.h"

namespace rulestest {
namespace {

using StateTextTest = StateTextTestOn<ModeloTablero>;

TEST_F(StateTextTest, new_match_is_written_in_map_order_byte_for_byte) {
    newGame({B, R});
    game->setTurno(game->jugador(B));
    // Colors come out alphabetically after estado and turno, whatever their turn order, and each
    // writes two keys: its squares and its ".c" record.
    EXPECT_EQ(game->toString(),
              "{ \"estado\" : 8, \"turno\" : \"blue\", \"blue\" : [109,110,111,112], \"blue.c\" : [0,0,0,0], "
              "\"red\" : [97,98,99,100], \"red.c\" : [0,0,0,0]}");
    newGame({R, G, Y, B});
    // newGame has already run init and given red the move; this second init sets the turn afresh,
    // which is why the text below names blue.
    game->init(board);
    EXPECT_EQ(game->toString(),
              "{ \"estado\" : 8, \"turno\" : \"blue\", \"blue\" : [109,110,111,112], \"blue.c\" : [0,0,0,0], "
              "\"green\" : [101,102,103,104], \"green.c\" : [0,0,0,0], \"red\" : [97,98,99,100], "
              "\"red.c\" : [0,0,0,0], \"yellow\" : [105,106,107,108], \"yellow.c\" : [0,0,0,0]}");
}

TEST_F(StateTextTest, records_are_restored_and_a_retired_player_is_skipped) {
    // In ".c" the first two numbers are the barrier squares, the third is what getUfm returns, and
    // the 1 in green's fourth place marks it as retired.
    const std::string text =
        "{ \"estado\" : 8, \"turno\" : \"red\", \"green\" : [30,30,75,75], \"green.c\" : [30,75,3,1], "
        "\"red\" : [5,97,98,99], \"red.c\" : [0,0,1,0], \"yellow\" : [105,106,107,108], \"yellow.c\" : "
        "[0,0,0,0]}";
    loadText(text);
    EXPECT_EQ(game->getData(), "");
    EXPECT_EQ(datos(G)->getBarrera1(), square(30));
    EXPECT_EQ(datos(G)->getBarrera2(), square(75));
    EXPECT_EQ(datos(G)->getUfm(), 3);
    // Only the number 3 comes back from the text, not a pointer to the piece.
    EXPECT_EQ(datos(G)->getUltimaFichaMovida(), nullptr);
    EXPECT_EQ(datos(R)->getUfm(), 1);
    EXPECT_EQ(game->getTurno(), game->jugador(R));
    EXPECT_EQ(game->jugador(R)->getTipo(), config().tipoRemoto);
    // The turn goes from red to green to yellow, so without the mark green would be next.
    EXPECT_EQ(game->next(), game->jugador(Y)) << "green has retired";
    EXPECT_EQ(square(30)->getFicha1(), piece(G, 1));
    EXPECT_EQ(square(30)->getFicha2(), piece(G, 2));
    // The bytes can match because the input already has the writer's spacing and key order.
    EXPECT_EQ(game->toString(), text);
}

TEST_F(StateTextTest, round_trip_follows_map_order_whatever_the_input_order) {
    // The keys come in reverse and without spaces, and "extra" is one the reader does not know: it
    // is ignored on loading and absent when the match is written again.
    loadText(
        "{\"yellow.c\":[0,0,2,0],\"yellow\":[40,106,107,108],\"turno\":\"yellow\",\"red\":[5,6,99,100],"
        "\"red.c\":[0,0,0,0],\"estado\":8,\"extra\":true}");
    EXPECT_EQ(game->toString(),
              "{ \"estado\" : 8, \"turno\" : \"yellow\", \"red\" : [5,6,99,100], \"red.c\" : [0,0,0,0], "
              "\"yellow\" : [40,106,107,108], \"yellow.c\" : [0,0,2,0]}");
}

struct TolerantCase {
    const char* name;
    const char* text;
    int estado;
    // Players in the match after loading: the two of newGame if it was kept, otherwise one for
    // each color the text lists.
    size_t players;
    bool hasTurno;
    const char* rewritten;  // toString afterwards, or "" to skip
};

class TolerantReader : public StateTextTest, public ::testing::WithParamInterface<TolerantCase> {};

TEST_P(TolerantReader, load_tolerates_what_it_does_not_find) {
    const TolerantCase& c = GetParam();
    newGame({R, Y});  // a match that a text which is no state text leaves in place
    game->setData(c.text);
    game->load(board);
    EXPECT_EQ(game->getEstado(), c.estado);
    EXPECT_EQ(game->getJugadores().size(), c.players);
    EXPECT_EQ(game->getTurno() != nullptr, c.hasTurno);
    if (*c.rewritten) {
        EXPECT_EQ(game->toString(), c.rewritten);
    }
}

// The kept rows show what newGame leaves: estado 128, two players and one to move. A JSON object
// replaces the match instead, even when it lists no player. A square that is missing, negative or
// too large reads as 0, so [97,-4,900] is written back as [97,0,0,0].
const TolerantCase kTolerantCases[] = {
    {"empty_text_keeps_the_match", "", 128, 2, true, ""},
    {"not_json_keeps_the_match", "not a state", 128, 2, true, ""},
    {"json_array_keeps_the_match", "[1,2,3]", 128, 2, true, ""},
    {"missing_estado_reads_zero", "{\"turno\":\"red\",\"red\":[97,98,99,100]}", 0, 1, true,
     "{ \"estado\" : 0, \"turno\" : \"red\", \"red\" : [97,98,99,100], \"red.c\" : [0,0,0,0]}"},
    {"missing_turno_leaves_none_to_move", "{\"estado\":8,\"red\":[97,98,99,100]}", 8, 1, false, ""},
    {"turno_without_player_adds_none", "{\"estado\":8,\"turno\":\"blue\",\"red\":[97,98,99,100]}", 8, 1,
     false, ""},
    {"missing_and_wrong_squares_read_zero", "{\"estado\":8,\"turno\":\"red\",\"red\":[97,-4,900]}", 8, 1,
     true, "{ \"estado\" : 8, \"turno\" : \"red\", \"red\" : [97,0,0,0], \"red.c\" : [0,0,0,0]}"},
    {"no_players_is_an_empty_match", "{\"estado\":8}", 8, 0, false, "{ \"estado\" : 8, \"turno\" : \"\"}"},
};

INSTANTIATE_TEST_SUITE_P(Reader, TolerantReader, ::testing::ValuesIn(kTolerantCases),
                         [](const ::testing::TestParamInfo<TolerantCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StateTextTest, loading_twice_on_one_board_leaves_no_stale_pieces) {
    const std::string text =
        "{ \"estado\" : 8, \"turno\" : \"red\", \"red\" : [5,6,7,8], \"red.c\" : [0,0,0,0]}";
    loadText(text);
    // The text goes into the same Game rather than a new one, so the second load itself has to
    // take the old pieces off squares 5 to 8.
    game->setData("{ \"estado\" : 8, \"turno\" : \"red\", \"red\" : [97,98,99,100], \"red.c\" : [0,0,0,0]}");
    game->load(board);
    for (int n = 5; n <= 8; ++n) EXPECT_EQ(square(n)->getFicha1(), nullptr) << n;
}

}  // namespace
}  // namespace rulestest
