// The trainer plays its batches of self-play games on several threads: the weights it learns must
// not depend on how many, nor on which thread played which game, and they must move.
#include <gtest/gtest.h>

#include <vector>

#include "engine/log.h"
#include "engine/ref.h"
#include "train/entrenamiento.h"

namespace {

train::Opciones pequena(long threads) {
    train::Opciones o;
    o.games = 64;
    o.batch = 32;
    o.every = 32;
    o.evalMatches = 0;
    o.threads = threads;
    return o;
}

TEST(EntrenamientoTest, the_same_seed_learns_the_same_weights_on_one_thread_or_three) {
    engine::setLogLevel(engine::LogLevel::Warning);
    std::vector<long> puntos;
    std::vector<float> primeros;
    const quindal::ai::Red uno = train::entrenar(pequena(1), [&](long games, const quindal::ai::Red& red) {
        if (games == 0) primeros = red.pesos();
        puntos.push_back(games);
        return true;
    });
    const quindal::ai::Red tres =
        train::entrenar(pequena(3), [](long, const quindal::ai::Red&) { return true; });
    EXPECT_EQ(uno.pesos(), tres.pesos());
    EXPECT_NE(uno.pesos(), primeros) << "the games moved the weights";
    EXPECT_EQ(puntos, (std::vector<long>{0, 32, 64}));

    train::Opciones otra = pequena(2);
    otra.seed = 2;
    EXPECT_NE(train::entrenar(otra, [](long, const quindal::ai::Red&) { return true; }).pesos(), uno.pesos());
    engine::PoolManager::instance().drain();
}

TEST(EntrenamientoTest, the_curve_counts_the_networks_wins_against_three_normal) {
    train::Opciones o = pequena(2);
    o.evalMatches = 24;
    const long w = train::curva(o, quindal::ai::Red::dificil());
    EXPECT_GE(w, 0);
    EXPECT_LE(w, o.evalMatches);
    EXPECT_EQ(w, train::curva(o, quindal::ai::Red::dificil())) << "the same matches every time";
    engine::PoolManager::instance().drain();
}

}  // namespace
