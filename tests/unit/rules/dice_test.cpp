// The dice's random numbers: every face equally likely (a chi-square bound over a fixed seed), and
// RandomFloat's range.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "rules/quindal.h"
#include "rules/random.h"

namespace {

// Draws per test; at 100,000 per face the bound below is far from chance failures.
constexpr int kDraws = 600000;
// Chi-square with 5 degrees of freedom exceeds this with probability 0.001 for a fair die.
constexpr double kChiSquareBound = 20.52;

quindal::Generador& dados() {
    return quindal::Quindal::sharedInstance()->getGenerador();
}

TEST(DiceTest, every_face_is_equally_likely) {
    dados().sembrar(20240611);
    std::array<long, 7> counts{};
    for (int i = 0; i < kDraws; ++i) {
        const int v = quindal::RandomDado();
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        ++counts[static_cast<size_t>(v)];
    }
    const double expected = kDraws / 6.0;
    double chi = 0;
    for (int face = 1; face <= 6; ++face) {
        const double d = static_cast<double>(counts[static_cast<size_t>(face)]) - expected;
        chi += d * d / expected;
    }
    EXPECT_LT(chi, kChiSquareBound) << "ones " << counts[1] << ", sixes " << counts[6];
    // The rounding of RandomFloat(1, 6) would give ones and sixes a tenth each: far outside the bound.
    EXPECT_NEAR(counts[1] / static_cast<double>(kDraws), 1 / 6.0, 0.005);
    EXPECT_NEAR(counts[6] / static_cast<double>(kDraws), 1 / 6.0, 0.005);
}

TEST(DiceTest, same_seed_gives_the_same_rolls) {
    dados().sembrar(7);
    std::array<int, 20> first{};
    for (int& v : first) v = quindal::RandomDado();
    dados().sembrar(7);
    for (int v : first) EXPECT_EQ(quindal::RandomDado(), v);
}

// The generator is the C library's 48-bit one in an object of its own: the same seed gives the
// sequence lrand48 gives, and two generators never disturb each other.
TEST(DiceTest, a_generator_follows_the_48_bit_sequence_and_owns_its_state) {
    quindal::Generador a(12345);
    quindal::Generador b(12345);
    srand48(12345);
    for (int i = 0; i < 1000; ++i) {
        const long want = lrand48();
        ASSERT_EQ(a.siguiente(), want) << "draw " << i;
        if (i % 2 == 0) b.siguiente();
    }
    quindal::Generador c(12345);
    for (int i = 0; i < 500; ++i) c.siguiente();
    EXPECT_EQ(b.siguiente(), c.siguiente());
}

TEST(DiceTest, random_float_stays_within_its_bounds) {
    dados().sembrar(3);
    float lo = 10, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        const float r = quindal::RandomFloat(5, 10);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GE(lo, 5.0f);
    EXPECT_LE(hi, 10.0f);
    EXPECT_LT(lo, 5.01f);
    EXPECT_GT(hi, 9.99f);
}

}  // namespace
