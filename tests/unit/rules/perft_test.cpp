// Counting in the manner of a chess engine's perft: from fixed positions, every die value 1 to 6 and
// every legal (piece, value) pair, to depth 2. A value no piece can use passes the turn (a six keeps
// it). The counts are pinned: any change to paths, captures, barriers or turns changes a number.
#include <set>

#include "rules_fixture.h"

namespace rulestest {
namespace {

constexpr int kCaras = 6;

struct PerftCounts {
    long pairs = 0;   // legal (piece, value) pairs over the whole tree
    long leaves = 0;  // positions at the last depth, passes included
    long captures = 0;
    long barriers = 0;
    long goals = 0;
    std::set<std::string> distinct;  // distinct positions at the last depth
};

class PerftTest : public RulesTest {
protected:
    Game* fresh(const std::string& text) {
        if (game) game->release();
        game = new Game();
        game->setData(text);
        game->load(board);
        return game;
    }

    void perft(const std::string& text, int depth, PerftCounts& out) {
        for (int v = 1; v <= kCaras; ++v) {
            Game* g = fresh(text);
            const bool repeat = g->tirada({v}, config().tiradaDados)->getEvento2() == config().eventoSeis;
            std::vector<int> movable;
            for (int i = 0; i < kFichasPorColor; ++i) {
                if (!g->recorrido(g->getTurno()->datos()->ficha(i), v, false).empty()) movable.push_back(i);
            }
            if (movable.empty()) {
                if (!repeat) g->pasarTurno();
                child(g->toString(), depth, out);
                continue;
            }
            for (int i : movable) {
                g = fresh(text);
                g->tirada({v}, config().tiradaDados);
                Ficha* f = g->getTurno()->datos()->ficha(i);
                const Recorrido p = g->recorrido(f, v, false);
                const int e = g->movimiento(f, p.back())->getEvento2();
                ++out.pairs;
                if (e == config().eventoMatar || e == config().eventoMatarEnSalida) ++out.captures;
                if (e == config().eventoBarrera) ++out.barriers;
                if (e == config().eventoCasillaFinal || e == config().eventoGanar) ++out.goals;
                if (!repeat) g->pasarTurno();
                child(g->toString(), depth, out);
            }
        }
    }

    void child(const std::string& text, int depth, PerftCounts& out) {
        if (depth > 1) return perft(text, depth - 1, out);
        ++out.leaves;
        out.distinct.insert(text);
    }
};

struct PerftCase {
    const char* name;
    const char* text;
    int depth;
    long pairs, leaves, distinct, captures, barriers, goals;
};

const PerftCase kPerftCases[] = {
    // By hand: 1-4 pass the turn, the 5 brings out any of four pieces, the 6 repeats; depth 2 is
    // then nine such nodes, each with four pairs and nine leaves (4 + 9 x 4 pairs, 81 leaves).
    {"start_depth_1",
     "{ \"estado\" : 8, \"turno\" : \"red\", \"blue\" : [109,110,111,112], \"blue.c\" : [0,0,0,0], \"green\" "
     ": "
     "[101,102,103,104], \"green.c\" : [0,0,0,0], \"red\" : [97,98,99,100], \"red.c\" : [0,0,0,0], "
     "\"yellow\" : "
     "[105,106,107,108], \"yellow.c\" : [0,0,0,0]}",
     1, 4, 9, 6, 0, 0, 0},
    {"start_depth_2",
     "{ \"estado\" : 8, \"turno\" : \"red\", \"blue\" : [109,110,111,112], \"blue.c\" : [0,0,0,0], \"green\" "
     ": "
     "[101,102,103,104], \"green.c\" : [0,0,0,0], \"red\" : [97,98,99,100], \"red.c\" : [0,0,0,0], "
     "\"yellow\" : "
     "[105,106,107,108], \"yellow.c\" : [0,0,0,0]}",
     2, 40, 81, 31, 0, 0, 0},
    {"midgame_barriers_corridor_and_shares",
     "{ \"estado\" : 8, \"turno\" : \"red\", \"blue\" : [56,60,12,116], \"blue.c\" : [0,0,0,0], \"green\" : "
     "[22,29,101,114], \"green.c\" : [0,0,1,0], \"red\" : [5,5,66,72], \"red.c\" : [5,0,2,0], \"yellow\" : "
     "[29,30,30,108], \"yellow.c\" : [30,0,3,0]}",
     2, 177, 156, 156, 0, 19, 3},
    {"all_out_barrier_six_counts_seven",
     "{ \"estado\" : 8, \"turno\" : \"red\", \"green\" : [23,101,102,103], \"green.c\" : [0,0,0,0], \"red\" "
     ": "
     "[20,20,40,60], \"red.c\" : [20,0,1,0]}",
     2, 222, 210, 204, 8, 2, 0},
    {"endgame_two_players",
     "{ \"estado\" : 8, \"turno\" : \"yellow\", \"red\" : [113,113,113,70], \"red.c\" : [0,0,4,0], "
     "\"yellow\" : "
     "[34,83,88,115], \"yellow.c\" : [0,0,2,0]}",
     2, 91, 89, 89, 0, 4, 6},
};

class PerftTable : public PerftTest, public ::testing::WithParamInterface<PerftCase> {};

TEST_P(PerftTable, counts_are_pinned) {
    const PerftCase& c = GetParam();
    PerftCounts out;
    perft(c.text, c.depth, out);
    EXPECT_EQ(out.pairs, c.pairs);
    EXPECT_EQ(out.leaves, c.leaves);
    EXPECT_EQ(static_cast<long>(out.distinct.size()), c.distinct);
    EXPECT_EQ(out.captures, c.captures);
    EXPECT_EQ(out.barriers, c.barriers);
    EXPECT_EQ(out.goals, c.goals);
    std::printf("perft %s: pairs %ld leaves %ld distinct %zu captures %ld barriers %ld goals %ld\n", c.name,
                out.pairs, out.leaves, out.distinct.size(), out.captures, out.barriers, out.goals);
}

INSTANTIATE_TEST_SUITE_P(Perft, PerftTable, ::testing::ValuesIn(kPerftCases),
                         [](const ::testing::TestParamInfo<PerftCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace rulestest
