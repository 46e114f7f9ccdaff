// Whole matches played by the simulator's driver with the consistency check after every roll and
// move: every option combination ends with a winner and no inconsistency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/ref.h"
#include "rules/quindal.h"
#include "sim/match_runner.h"

namespace {

// Matches per combination: enough to meet captures, barriers and third sixes many times over.
constexpr int kMatches = 25;

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// use only letters, digits and underscores, as GoogleTest requires.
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
        // One runner plays all the matches of a case in a row, so state left over from one match
        // would show up in the next. The enclosing block ends its life before the pool is drained.
        sim::MatchRunner runner(options, 99);
        long captures = 0;
        for (int m = 0; m < kMatches; ++m) {
            const sim::MatchStats s = runner.play();
            EXPECT_NE(s.winner, quindal::kNoColor) << "match " << m << " did not end";
            captures += s.captures;
        }
        // Without a single capture in the whole series, the consistency checks would have had
        // little to look at.
        EXPECT_GT(captures, 0);
        for (const std::string& f : runner.failures()) ADD_FAILURE() << f;
    }
    engine::PoolManager::instance().drain();
}

// Runners share nothing: matches played on several threads at once end exactly as when played one
// after another, and their checks find nothing.
TEST(SimThreads, matches_on_several_threads_play_as_on_one) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6;
    engine::setLogLevel(engine::LogLevel::Warning);
    sim::SimOptions options;
    options.remote = true;
    // Plays one thread's share with a runner of its own. Each match is seeded by its overall
    // number, t * 6 + m, so thread 2's match 3 is number 15 in both rounds, whichever thread plays
    // it.
    const auto playAll = [&options](int t, std::vector<std::string>& out,
                                    std::vector<std::string>& failures) {
        sim::MatchRunner runner(options, 1);
        for (int m = 0; m < kPerThread; ++m) {
            runner.seed(t * kPerThread + m, static_cast<uint64_t>(t * kPerThread + m));
            out.push_back(runner.play().finalState);
        }
        failures = runner.failures();
    };
    // Sized before any thread starts: each thread writes to its own element, and no growth moves
    // the others.
    std::vector<std::vector<std::string>> alone(kThreads), together(kThreads), failures(kThreads);
    for (int t = 0; t < kThreads; ++t) playAll(t, alone[t], failures[t]);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the thread runs. The
    // vectors are captured by reference and outlive the join below.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { playAll(t, together[t], failures[t]); });
    for (std::thread& t : threads) t.join();
    // Read only after all the joins; before that, the threads may still be writing their results.
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(together[t], alone[t]) << "thread " << t;
        for (const std::string& f : failures[t]) ADD_FAILURE() << f;
    }
}

// The values after the name follow SimCase's order: players, dice, unblock, seis, picker, remote.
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
