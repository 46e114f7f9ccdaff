// The computer players against the rules core: every level chooses only among the legal moves and
// leaves the match as it found it, the forced cases leave no choice, a seed fixes a whole match, and
// the evaluating levels take the moves no player would miss.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <utility>

#include "ai/evaluacion.h"
#include "ai/ordenador.h"
#include "ai/rasgos.h"
#include "ai/red.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "rules/random.h"
#include "sim/match_runner.h"

namespace {

using namespace quindal;
using quindal::ai::Jugada;
using quindal::ai::kMaxJugadas;
using quindal::ai::Nivel;
using quindal::ai::Ordenador;

constexpr int R = kColorRed;
constexpr int G = kColorGreen;
constexpr int Y = kColorYellow;
constexpr int B = kColorBlue;
constexpr Nivel kNiveles[] = {Nivel::Facil, Nivel::Normal, Nivel::Dificil};
// Random positions the legality check visits.
constexpr int kPosiciones = 1500;
constexpr int kCadaDificil = 10;
constexpr int kBonusCounts[] = {10, 20};
// "Difícil" searching less, where a test needs its moves and not its strength.
const ai::Busca kBuscaLigera{&ai::Red::dificil(), 8, 2};

class OrdenadorTest : public ::testing::Test {
protected:
    void SetUp() override { engine::setLogLevel(engine::LogLevel::Warning); }
    void TearDown() override {
        if (game) game->release();
        engine::PoolManager::instance().drain();
    }
    const Config& config() const { return Quindal::config(); }

    void newGame(std::initializer_list<int> colors, int turno = R) {
        Jugador* seats[kColorCount] = {};
        for (int c : colors) seats[c] = new JugadorLocal(config().colorName(c));
        game = new Game(seats[0], seats[1], seats[2], seats[3]);
        game->init(&board);
        game->setTurno(game->jugador(turno));
    }
    Ficha* piece(int color, int numero) const { return game->jugador(color)->datos()->ficha(numero - 1); }
    void place(Ficha* f, int n) {
        if (f->getCasilla()) f->getCasilla()->quitarFicha(f);
        board.getCasilla(n)->ponerFicha(f);
        f->setCasilla(board.getCasilla(n));
    }
    // The colors' pieces in number order; unnamed pieces stay at home.
    void arrange(std::initializer_list<std::pair<int, int>> placements) {
        int next[kColorCount] = {1, 1, 1, 1};
        for (const auto& [color, n] : placements) place(piece(color, next[color]++), n);
    }
    int legales(int valor, Jugada* out) { return ai::jugadasLegales(*game, valor, false, 0, out, 0); }
    // The move each level chooses for valor, as (piece number, destination square).
    std::pair<int, int> choice(Nivel nivel, int valor, uint64_t seed = 1) {
        Jugada jugadas[kMaxJugadas];
        const int n = legales(valor, jugadas);
        Ordenador o(nivel, seed);
        const int i = o.elegir(*game, jugadas, n);
        if (n == 0) return {0, 0};
        return {jugadas[i].ficha->getNumero(), jugadas[i].destino->getNumero()};
    }

    ModeloTablero board;
    Game* game = nullptr;
};

// Positions reached by random play, each asked of every level for a die and for the bonus counts:
// the moves offered are exactly those the rules core allows, the choice is one of them, and choosing
// leaves the match's position untouched (the search plays on its own board).
TEST_F(OrdenadorTest, every_level_chooses_a_legal_move_and_changes_nothing) {
    newGame({R, G, Y, B});
    Generador dados(7);
    ai::Azar azar(11);
    Ordenador ordenadores[] = {Ordenador(Nivel::Facil, 3), Ordenador(Nivel::Normal, 3),
                               Ordenador(Nivel::Dificil, 3, kBuscaLigera)};
    long choices = 0;
    for (int step = 0; step < kPosiciones; ++step) {
        Jugador* turno = game->getTurno();
        const int valores[] = {turno->datos()->allFichasHome() ? 5 : dados.dado(), kBonusCounts[step % 2]};
        for (int valor : valores) {
            Jugada jugadas[kMaxJugadas];
            const int n = legales(valor, jugadas);
            int esperadas = 0;
            for (int i = 0; i < kFichasPorColor; ++i)
                esperadas += game->recorrido(turno->datos()->ficha(i), valor, false).empty() ? 0 : 1;
            ASSERT_EQ(n, esperadas);
            const Posicion antes = game->posicion();
            for (Ordenador& o : ordenadores) {
                // The searching level plays many moves per choice: it is asked at fewer positions.
                if (o.nivel() == Nivel::Dificil && step % kCadaDificil != 0) continue;
                const int i = o.elegir(*game, jugadas, n);
                if (n == 0) {
                    EXPECT_EQ(i, 0);
                    continue;
                }
                ASSERT_GE(i, 0);
                ASSERT_LT(i, n);
                const Recorrido path = game->recorrido(jugadas[i].ficha, jugadas[i].valor, false);
                ASSERT_FALSE(path.empty());
                EXPECT_EQ(path.back(), jugadas[i].destino);
                EXPECT_EQ(jugadas[i].ficha->getColorIndex(), turno->datos()->getColorIndex());
                ASSERT_TRUE(game->posicion() == antes) << "level " << ai::nombreNivel(o.nivel());
                ++choices;
            }
        }
        // Play on at random (a finished player starts a new match).
        Jugada jugadas[kMaxJugadas];
        const int n = legales(valores[0], jugadas);
        if (n > 0) {
            const Jugada& j = jugadas[azar.below(n)];
            const Desenlace r = game->mover(j.ficha, j.destino);
            ASSERT_EQ(game->errorConsistencia(), "");
            if (r.evento2 == config().eventoGanar) {
                game->release();
                game = nullptr;
                newGame({R, G, Y, B});
                continue;
            }
        }
        game->pasarTurno();
    }
    EXPECT_GT(choices, kPosiciones);
}

// The forced cases: a five that must bring a piece out, a six that must open a barrier, a bonus
// count that moves nothing. Every level gets only the forced moves and plays one of them.
TEST_F(OrdenadorTest, forced_cases_leave_only_the_forced_moves) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> pieces;
        int barrera;  // red barrier square to record, 0 for none
        int valor;
        std::set<int> origins;  // squares the moves may start from; empty: no move at all
    };
    const Case cases[] = {
        {"five brings a piece out", {{R, 40}, {R, 30}, {G, 41}}, 0, 5, {99, 100}},
        {"six opens the barrier", {{R, 20}, {R, 20}, {R, 30}, {G, 50}}, 20, 6, {20}},
        {"count of 20 moves nothing", {{R, 70}, {R, 113}, {G, 10}}, 0, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (game) game->release();
        game = nullptr;
        newGame({R, G});
        arrange(c.pieces);
        if (c.barrera) game->jugador(R)->datos()->setBarrera1(board.getCasilla(c.barrera));
        Jugada jugadas[kMaxJugadas];
        const int n = legales(c.valor, jugadas);
        ASSERT_EQ(n == 0, c.origins.empty());
        for (int k = 0; k < n; ++k) EXPECT_TRUE(c.origins.count(jugadas[k].ficha->getCasilla()->getNumero()));
        for (Nivel nivel : kNiveles) {
            Ordenador o(nivel, 5);
            const int i = o.elegir(*game, jugadas, n);
            if (n == 0) {
                EXPECT_EQ(i, 0);
                continue;
            }
            ASSERT_TRUE(i >= 0 && i < n);
            EXPECT_TRUE(c.origins.count(jugadas[i].ficha->getCasilla()->getNumero()));
        }
    }
}

// Moves that any sensible player takes: the evaluating levels take them every time.
TEST_F(OrdenadorTest, evaluating_levels_take_the_obvious_move) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> pieces;  // red's first, then green's
        int valor;
        std::pair<int, int> expected;  // red piece number and destination
    };
    const Case cases[] = {
        // Piece 1 captures green on 33 (not safe); the others would leave safety or creep on.
        {"a free capture", {{R, 30}, {R, 12}, {R, 69}, {R, 113}, {G, 33}}, 3, {1, 33}},
        // The capture's count of 20 takes piece 2 from 56 to its goal, whose count of 10 is played
        // too: the whole turn is weighed, and the capture is still the move.
        {"a capture whose count reaches the goal", {{R, 30}, {R, 56}, {G, 33}}, 3, {1, 33}},
        // Piece 1 on 25 has green pieces 2 and 3 squares behind; 29 is safe.
        {"out of reach to safety", {{R, 25}, {R, 69}, {R, 113}, {R, 113}, {G, 23}, {G, 22}}, 4, {1, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (game) game->release();
        game = nullptr;
        newGame({R, G});
        arrange(c.pieces);
        for (Nivel nivel : {Nivel::Normal, Nivel::Dificil}) {
            SCOPED_TRACE(ai::nombreNivel(nivel));
            EXPECT_EQ(choice(nivel, c.valor), c.expected);
        }
    }
}

// Tournament matches of every level: the same seeds give the same match, move for move; Difícil
// shown the dice to come (the seer's seat) plays another.
TEST_F(OrdenadorTest, the_same_seed_gives_the_same_match) {
    sim::SimOptions options;
    auto play = [&](uint64_t seed, bool vidente = false) {
        sim::MatchRunner runner(options, seed);
        Ordenador facil(Nivel::Facil, seed), normal(Nivel::Normal, seed),
            dificil(Nivel::Dificil, seed, kBuscaLigera);
        runner.setOrdenador(R, &facil);
        runner.setOrdenador(G, &normal);
        runner.setOrdenador(Y, &dificil, vidente);
        runner.seed(static_cast<long>(seed), seed);
        const sim::MatchStats s = runner.play();
        EXPECT_TRUE(runner.failures().empty());
        return std::make_pair(s.moves, s.finalState);
    };
    const auto a = play(42);
    EXPECT_NE(a.second, "");
    EXPECT_EQ(a, play(42));
    EXPECT_NE(a, play(43));
    EXPECT_NE(a, play(42, true));
}

// What the learned evaluation sees of a red piece (red's most advanced, the others at home): its
// progress, safety, the die faces that threaten it (barriers stop them) and the lone rival pieces
// within its reach.
TEST_F(OrdenadorTest, the_features_see_threats_barriers_safety_and_prey) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> pieces;
        int square;  // the red piece's
        float threat, prey;
        bool safe, barrier, corridor;
    };
    const Case cases[] = {
        {"green three behind", {{R, 30}, {G, 27}}, 30, 1.0f / 7, 0, false, false, false},
        {"and yellow five behind", {{R, 30}, {G, 27}, {Y, 25}}, 30, 2.0f / 7, 0, false, false, false},
        // Green and yellow cannot pass it; its own pieces still reach red with a two.
        {"a blue barrier between",
         {{R, 30}, {G, 27}, {Y, 25}, {B, 28}, {B, 28}},
         30,
         1.0f / 7,
         0,
         false,
         false,
         false},
        {"a green piece past its entry never comes", {{R, 20}, {G, 15}}, 20, 0, 0, false, false, false},
        {"on a safe square", {{R, 29}, {G, 27}}, 29, 0, 0, true, false, false},
        {"in a barrier", {{R, 30}, {R, 30}, {G, 27}}, 30, 0, 0, false, true, false},
        {"a lone green piece ahead", {{R, 24}, {G, 27}}, 24, 0, 1.0f / 4, false, false, false},
        {"a green piece ahead on a safe square", {{R, 24}, {G, 29}}, 24, 0, 0, false, false, false},
        {"in the corridor", {{R, 70}, {G, 66}}, 70, 0, 0, false, false, true},
        {"on its entry square", {{R, 68}, {G, 66}}, 68, 0, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (game) game->release();
        game = nullptr;
        newGame({R, G, Y, B});
        arrange(c.pieces);
        float x[ai::kRasgos];
        ai::rasgos(game->posicion(), R, ai::bitColor(R), x);
        const float* f = x + ai::kRasgosJugador;  // red's first piece
        EXPECT_FLOAT_EQ(f[0], static_cast<float>(ai::progreso(R, c.square)) / ai::kProgresoMeta);
        EXPECT_EQ(f[3], c.corridor ? 1 : 0);
        EXPECT_EQ(f[4], c.safe ? 1 : 0);
        EXPECT_EQ(f[5], c.barrier ? 1 : 0);
        EXPECT_FLOAT_EQ(f[6], c.threat);
        EXPECT_FLOAT_EQ(f[7], c.prey);
    }
}

// Seats come in turn order from the player who rolls next; a seat nobody holds is all zeros and has
// no chance; the held seats' chances add up to one, and the built-in weights favour the leader.
TEST_F(OrdenadorTest, the_network_reads_seats_from_the_roller_and_favours_the_leader) {
    newGame({R, Y});
    arrange({{R, 113}, {R, 113}, {R, 113}, {R, 60}});
    float x[ai::kRasgos];
    ai::rasgos(game->posicion(), Y, ai::bitColor(R), x);
    EXPECT_EQ(x[0], 1) << "yellow rolls: seat 0";
    EXPECT_EQ(x[2 * ai::kRasgosAsiento], 1) << "red two seats after yellow";
    // Whom the player searching plays as "Difícil" travels with its seat, not with the roller.
    EXPECT_EQ(x[ai::kRasgoDificil], 0) << "yellow plays as Normal";
    EXPECT_EQ(x[2 * ai::kRasgosAsiento + ai::kRasgoDificil], 1) << "red plays as Difícil";
    for (int k : {1, 3}) {
        for (int i = 0; i < ai::kRasgosAsiento; ++i)
            ASSERT_EQ(x[k * ai::kRasgosAsiento + i], 0) << k << " " << i;
    }
    const ai::Red& red = ai::Red::dificil();
    ASSERT_EQ(red.pesos().size(), static_cast<size_t>(ai::Red::kPesos));
    float prob[ai::Red::kSalidas];
    red.evaluar(x, prob);
    EXPECT_EQ(prob[1], 0);
    EXPECT_EQ(prob[3], 0);
    EXPECT_NEAR(prob[0] + prob[2], 1, 1e-5);
    EXPECT_GT(red.ganar(game->posicion(), Y, R), 0.8) << "three pieces home and the fourth on its way";
    // Red asks as the one choosing as Difícil: the features above, red two seats after the roller.
    EXPECT_FLOAT_EQ(static_cast<float>(red.ganar(game->posicion(), Y, R)), prob[2]);
    // An untrained network gives every held seat the same chance.
    ai::Red cero;
    EXPECT_FLOAT_EQ(static_cast<float>(cero.ganar(game->posicion(), R, Y)), 0.5f);
}

TEST(NivelTest, names_round_trip_whatever_the_accents_and_case) {
    struct Case {
        const char* text;
        bool ok;
        Nivel nivel;
    };
    const Case cases[] = {
        {"Fácil", true, Nivel::Facil},      {"facil", true, Nivel::Facil},
        {"NORMAL", true, Nivel::Normal},    {"difícil", true, Nivel::Dificil},
        {"DIFÍCIL", true, Nivel::Dificil},  {"Dificil", true, Nivel::Dificil},
        {"", false, Nivel::Normal},         {"hard", false, Nivel::Normal},
        {"difícil ", false, Nivel::Normal},
    };
    for (const Case& c : cases) {
        Nivel n = Nivel::Normal;
        EXPECT_EQ(ai::nivelDeNombre(c.text, n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.nivel) << c.text;
            Nivel back = Nivel::Facil;
            EXPECT_TRUE(ai::nivelDeNombre(ai::nombreNivel(n), back));
            EXPECT_EQ(back, n);
        }
    }
}

}  // namespace
