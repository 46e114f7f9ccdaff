// The turn replay that checks every online turn: honest turns of one and two dice from a middle game,
// replayed with and without cutting the branches that cannot reach the claimed state, side by side.
// Prints the time per turn and the choice paths tried (counter "runs").
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <vector>

#include "engine/log.h"
#include "game/rules_gate.h"
#include "game/turn_replay.h"
#include "qjson/json.h"
#include "support/turn_builder.h"

namespace {

// Barriers, shared safe squares, pieces in corridors and at home; red to move.
const char* const kMidgame =
    "{ \"estado\" : 8, \"turno\" : \"red\", \"blue\" : [56,60,12,116], \"blue.c\" : [0,0,0,0], \"green\" : "
    "[22,29,101,114], \"green.c\" : [0,0,1,0], \"red\" : [5,5,66,72], \"red.c\" : [5,0,2,0], \"yellow\" : "
    "[29,30,30,108], \"yellow.c\" : [30,0,3,0]}";

struct Case {
    int dice;
    std::vector<std::vector<int>> rolls;
};
// A plain roll, and a turn of doubles twice (three rolls: the most a turn can take).
const Case kCases[] = {
    {1, {{4}, {2}, {3}}}, {1, {{6}, {6}, {3}}}, {2, {{3, 1}, {2, 5}, {1, 4}}}, {2, {{3, 3}, {2, 2}, {5, 1}}}};

void BM_ReplayTurn(benchmark::State& state) {
    engine::setLogLevel(engine::LogLevel::Warning);
    const Case& c = kCases[state.range(0)];
    const bool prune = state.range(1) != 0;
    std::vector<qserver::game::ReplayInput> inputs;
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        nimbotest::BuiltTurn t = nimbotest::TurnBuilder(seed).play("g", kMidgame, 0, "red", c.rolls, c.dice);
        qserver::game::ReplayInput in;
        in.before = qserver::game::readBack(kMidgame).value();
        in.mover = 0;
        in.dice = c.dice;
        in.dealt = c.rolls;
        in.claimed = qserver::game::readBack(t.data).value();
        rapidjson::Document d;
        qjson::parse(t.body, &d);
        for (const auto& e : d["tiradas"].GetArray()) {
            std::vector<int> dice;
            for (const auto& v : e["dice"].GetArray()) dice.push_back(v.GetInt());
            in.tiradas.push_back(dice);
        }
        in.prune = prune;
        inputs.push_back(in);
    }
    size_t i = 0;
    int64_t runs = 0, turns = 0;
    for (auto _ : state) {
        qserver::game::ReplayResult r = qserver::game::replayTurn(inputs[i++ % inputs.size()]);
        if (!r.ok) state.SkipWithError(r.refusal.c_str());
        runs += r.runs;
        ++turns;
    }
    state.counters["runs"] = benchmark::Counter(static_cast<double>(runs) / static_cast<double>(turns));
}
BENCHMARK(BM_ReplayTurn)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"case", "prune"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
