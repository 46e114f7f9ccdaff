// Dealt dice: the same seed deals the same rolls, other seeds and other rolls differ, and the faces
// come out evenly (a chi-square test over many rolls, one and two dice); the turn replay refuses what
// legal moves for the dealt rolls cannot reach.
#include <gtest/gtest.h>

#include <array>

#include "common/crypto.h"
#include "game/dice.h"
#include "game/rules_gate.h"
#include "game/turn_replay.h"

namespace qserver::game {
namespace {

const std::string kSeed(kSeedBytes, '\x2a');

TEST(Dice, the_same_seed_deals_the_same_rolls_and_another_seed_others) {
    std::string other = kSeed;
    other[0] = '\x2b';
    int differ = 0;
    for (int64_t v = 0; v < 50; ++v) {
        for (int k = 0; k < kMaxRollsPerTurn; ++k) {
            EXPECT_EQ(dealtRoll(kSeed, v, k, 2), dealtRoll(kSeed, v, k, 2));
            EXPECT_EQ(dealtRoll(kSeed, v, k, 1)[0], dealtRoll(kSeed, v, k, 2)[0])
                << "the first die is the same either way";
            differ += dealtRoll(kSeed, v, k, 2) != dealtRoll(other, v, k, 2);
        }
    }
    EXPECT_GT(differ, 100) << "of 150 rolls, about 146 differ by chance";
}

TEST(Dice, faces_are_even_by_chi_square) {
    // 5 degrees of freedom: above 20.5 happens once in a thousand fair runs; the seed is fixed, so the
    // figure is the same every run.
    constexpr double kCritical = 20.52;
    constexpr int kRolls = 60000;
    for (int dice : {1, 2}) {
        std::array<int64_t, 6> seen{};
        std::array<std::array<int64_t, 6>, 6> pairs{};
        for (int i = 0; i < kRolls; ++i) {
            std::vector<int> r = dealtRoll(kSeed, i / kMaxRollsPerTurn, i % kMaxRollsPerTurn, dice);
            ASSERT_EQ(static_cast<int>(r.size()), dice);
            for (int v : r) {
                ASSERT_TRUE(v >= 1 && v <= 6) << v;
                ++seen[static_cast<size_t>(v - 1)];
            }
            if (dice == 2) ++pairs[static_cast<size_t>(r[0] - 1)][static_cast<size_t>(r[1] - 1)];
        }
        double expected = static_cast<double>(kRolls) * dice / 6.0;
        double chi = 0;
        for (int64_t n : seen) chi += (n - expected) * (n - expected) / expected;
        EXPECT_LT(chi, kCritical) << dice << " dice";
        if (dice == 2) {
            // 35 degrees of freedom: 66.6 at one in a thousand. Doubles come one time in six.
            double cell = kRolls / 36.0, pairChi = 0;
            for (const auto& row : pairs)
                for (int64_t n : row) pairChi += (n - cell) * (n - cell) / cell;
            EXPECT_LT(pairChi, 66.6);
        }
    }
}

TEST(TurnReplay, only_legal_play_of_the_dealt_rolls_reaches_a_state) {
    constexpr int kRed = 0, kYellow = 2;
    const std::string start = initialState({kRed, kYellow}).data;
    auto text = [&](const std::string& red, const std::string& estadoTurno, int ufm = 0) {
        std::string s = start;
        s.replace(s.find("[97,98,99,100]"), 14, red);
        const std::string records = "\"red.c\" : [0,0,0,0]";
        s.replace(s.find(records), records.size(), "\"red.c\" : [0,0," + std::to_string(ufm) + ",0]");
        s.replace(s.find("\"estado\" : 8, \"turno\" : \"red\""), 29, estadoTurno);
        return readBack(s).value();
    };
    // Red has every piece home: whatever is dealt, the first die plays as a five and brings one out.
    const std::string out = text("[5,98,99,100]", "\"estado\" : 1, \"turno\" : \"yellow\"", 1);
    const std::string out2 = text("[97,5,99,100]", "\"estado\" : 1, \"turno\" : \"yellow\"", 2);
    const std::string stayed = text("[97,98,99,100]", "\"estado\" : 1, \"turno\" : \"yellow\"");
    struct Case {
        const char* what;
        std::vector<std::vector<int>> tiradas, dealt;
        std::string claimed;
        bool ok;
    };
    Case cases[] = {
        {"the forced five brings the first piece out", {{5}}, {{3}}, out, true},
        {"or the second", {{5}}, {{2}}, out2, true},
        {"the dealt value shown instead of the forced five", {{3}}, {{3}}, out, false},
        {"a roll that was not dealt", {{5}}, {}, out, false},
        {"a pass when a piece can come out", {{5}}, {{3}}, stayed, false},
        {"an invented count after the move", {{5}, {20}}, {{3}}, out, false},
        {"a second roll without a six", {{5}, {4}}, {{3}, {4}}, out, false},
    };
    for (const auto& c : cases) {
        ReplayInput in;
        in.before = start;
        in.mover = kRed;
        in.tiradas = c.tiradas;
        in.dealt = c.dealt;
        in.claimed = c.claimed;
        ReplayResult r = replayTurn(in);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.refusal;
        EXPECT_EQ(r.ok ? r.data : c.claimed, c.claimed) << c.what;
        EXPECT_EQ(r.refusal.empty(), c.ok) << c.what;
    }
}

}  // namespace
}  // namespace qserver::game
