// Whole matches played by the simulator's driver with the consistency check after every roll and
// move: every option combination ends with a winner and no inconsistency.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/log.h"
#include "engine/ref.h"
#include "rules/quindal.h"
#include "sim/match_runner.h"

namespace {

// Matches per combination: enough to meet captures, barriers and third sixes many times over.
constexpr int kMatches = 25;

// One row of the table below. Rows are filled by position, so a field added anywhere but at the
// end shifts the values of every row. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct SimCase {
    const char* name;
    int players;
    int dice;
    bool unblock;
    bool seis;
    sim::Picker picker;
    bool remote;
};

class SimMatches : public ::testing::TestWithParam<SimCase> {};

TEST_P(SimMatches, matches_end_with_a_winner_and_stay_consistent) {
    const SimCase& c = GetParam();
    engine::setLogLevel(engine::LogLevel::Warning);
    sim::SimOptions options;
    options.players = c.players;
    options.dice = c.dice;
    options.unblock = c.unblock;
    options.seis = c.seis;
    options.picker = c.picker;
    options.remote = c.remote;
    {
        // The runner lives in its own block so that it is destroyed before the pool is drained;
        // the drain then comes after everything the runner did, its destructor included.
        sim::MatchRunner runner(options, 99);
        long captures = 0;
        for (int m = 0; m < kMatches; ++m) {
            const sim::MatchStats s = runner.play();
            EXPECT_NE(s.winner, quindal::kNoColor) << "match " << m << " did not end";
            captures += s.captures;
        }
        // Captures are summed over all 25 matches, so a single match without one passes, while
        // none at all would mean that this combination never put capturing to the test.
        EXPECT_GT(captures, 0);
        for (const std::string& f : runner.failures()) ADD_FAILURE() << f;
    }
    engine::PoolManager::instance().drain();
}

const SimCase kSimCases[] = {
    {"four_players_one_die", 4, 1, true, true, sim::Picker::Random, false},
    {"four_players_two_dice", 4, 2, true, true, sim::Picker::Random, false},
    {"two_players_greedy", 2, 1, true, true, sim::Picker::Greedy, false},
    {"three_players_no_options", 3, 1, false, false, sim::Picker::Random, false},
    {"two_dice_no_unblock_greedy", 4, 2, false, true, sim::Picker::Greedy, false},
    {"online_records", 2, 1, true, true, sim::Picker::Random, true},
};

INSTANTIATE_TEST_SUITE_P(Sim, SimMatches, ::testing::ValuesIn(kSimCases),
                         [](const ::testing::TestParamInfo<SimCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
