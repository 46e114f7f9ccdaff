// A whole local match on one device, headless on the virtual clock: start-up, the splash, the menu,
// the set-up screen by touches, then a match played to the end panel — once by pressing the buttons,
// once leaving every turn to the timers — with the board's pictures checked against the rules after
// every frame. Screenshots of each screen are left in <build>/match-screens/ to be looked at.
#include <cstdlib>

#include "../../unit/match/match_fixture.h"

namespace matchtest {
namespace {

// Enough virtual time for any match of four; a match that runs longer is stuck.
constexpr long kMaxFrames = 400000;
// Frames the players wait before the mid-match screenshot.
constexpr int kFramesBeforeShot = 20;

struct Surface {
    const char* name;
    float width, height;
};

class LocalMatchTest : public MatchTest {
protected:
    // From start-up to the set-up screen, through the splash and the menu's local-play button.
    // Screenshots are taken by one test only, so tests run side by side never write the same file.
    SeleccionarJugadoresScene* openSetUp(const Surface& s, bool shots) {
        startGame(s.width, s.height);
        run(3.5f);
        MainScene* menu = screen<MainScene>();
        if (!menu) {
            ADD_FAILURE() << "the menu does not show after the splash";
            return nullptr;
        }
        if (shots) screenshot(std::string("menu-") + s.name + ".png");
        tap(menu->getTableroButton());
        run(1.5f);
        return screen<SeleccionarJugadoresScene>();
    }

    // Chooses avatars by touch: slot i gets the avatar picture at grid index avatars[i] (0-based).
    void chooseAvatars(SeleccionarJugadoresScene* setUp, const std::vector<std::pair<int, int>>& picks) {
        for (auto [slot, avatar] : picks) {
            tap(setUp->getSlotButton(slot));
            run(0.5f);
            ASSERT_TRUE(setUp->getAvatarLayer()->isVisible());
            engine::Node* picture = setUp->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + avatar];
            tap(picture);
            run(0.5f);
            ASSERT_FALSE(setUp->getAvatarLayer()->isVisible());
        }
    }

    // Plays frames until the end panel shows; `press` decides what the players touch each frame.
    // Returns the moves made, or -1 when the pictures left the rules or the match got stuck.
    long playToTheEnd(TableroScene* match, const std::function<void(TableroScene*)>& press, float dt) {
        long moves = 0;
        std::vector<int> before;
        for (long frame = 0; frame < kMaxFrames; ++frame) {
            engine::Director::getInstance()->tick(dt);
            if (match->getFinPanel()->isVisible()) return moves;
            const std::string off = picturesOffTheirSquares(match->getGame());
            if (!off.empty()) {
                ADD_FAILURE() << "frame " << frame << ": " << off;
                return -1;
            }
            std::vector<int> now;
            for (auto& [color, j] : match->getGame()->getJugadores()) {
                quindal::DatosJugador* d = j->getDatosJugador();
                for (quindal::Ficha* f : {d->getFicha1(), d->getFicha2(), d->getFicha3(), d->getFicha4()})
                    now.push_back(f->getCasilla()->getNumero());
            }
            if (now != before) ++moves;
            before = now;
            if (press) press(match);
        }
        ADD_FAILURE() << "no end panel after " << kMaxFrames << " frames";
        return -1;
    }
};

// Presses whatever is on: roll, then now and then another piece, then move.
void pressButtons(TableroScene* m) {
    if (m->getTirarDadoButton()->isEnabled()) {
        tap(m->getTirarDadoButton());
    } else if (m->getMoverFichaButton()->isEnabled()) {
        if (m->getCambiarFichaButton()->isEnabled() && (std::rand() % 2)) tap(m->getCambiarFichaButton());
        tap(m->getMoverFichaButton());
    }
}

TEST_F(LocalMatchTest, four_colours_played_by_pressing_buttons_reach_the_end_panel) {
    const Surface surfaces[] = {{"480x320", 960, 640}, {"568x320", 1136, 640}};
    for (const Surface& s : surfaces) {
        SCOPED_TRACE(s.name);
        // Seeded after the shared game object, which seeds the dice from the clock when it is made.
        quindal::Quindal::sharedInstance()->getGenerador().sembrar(7);
        std::srand(7);
        SeleccionarJugadoresScene* setUp = openSetUp(s, true);
        ASSERT_NE(setUp, nullptr);
        EXPECT_FALSE(setUp->getJugarButton()->isEnabled());
        chooseAvatars(setUp, {{0, 0}, {1, 16}, {2, 25}, {3, 39}});
        EXPECT_EQ(setUp->getAvatars().at("green"), "avatars17");
        EXPECT_EQ(setUp->getAvatars().at("blue"), "avatars40");
        EXPECT_TRUE(setUp->getJugarButton()->isEnabled());
        screenshot(std::string("setup-") + s.name + ".png");
        tap(setUp->getJugarButton());
        run(1.5f);
        TableroScene* match = screen<TableroScene>();
        ASSERT_NE(match, nullptr);
        ASSERT_NE(match->getGame(), nullptr);
        EXPECT_FALSE(match->getGame()->getRemote());
        EXPECT_EQ(match->getGame()->getJugadores().size(), 4u);
        EXPECT_FALSE(match->getBotonesBlock()->isVisible());
        EXPECT_FALSE(match->getTurnoBlock()->isVisible());
        EXPECT_FALSE(match->getTrickButton()->isVisible());
        // The board 5 points from the left, centred up and down.
        EXPECT_FLOAT_EQ(match->getTablero()->getPositionX(), kMargenTableroLocal);

        // Once a piece that has moved before is offered again, the players wait a moment (so the
        // target marker and the timer show) for a screenshot.
        bool shot = false;
        int waited = 0;
        auto press = [&](TableroScene* m) {
            const bool offered = m->getFichaSeleccionada() && m->getMarcadorDestino() &&
                                 m->getMoverFichaButton()->isEnabled() &&
                                 !m->getFichaSeleccionada()->isStartingPoint();
            if (!shot && offered && ++waited < kFramesBeforeShot) return;
            if (!shot && offered) {
                screenshot(std::string("match-") + s.name + ".png");
                shot = true;
            }
            pressButtons(m);
        };
        const long moves = playToTheEnd(match, press, kFrame);
        ASSERT_GT(moves, 0);
        EXPECT_TRUE(shot);
        EXPECT_EQ(match->getPanelAbierto(), "Fin");
        run(1.0f);
        screenshot(std::string("end-") + s.name + ".png");
        EXPECT_FALSE(match->getTirarDadoButton()->isEnabled());
        EXPECT_FALSE(match->getMoverFichaButton()->isEnabled());

        TearDown();
        SetUp();
    }
}

TEST_F(LocalMatchTest, a_match_left_to_the_timers_plays_itself_to_the_end) {
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(11);
    SeleccionarJugadoresScene* setUp = openSetUp({"480x320", 960, 640}, false);
    ASSERT_NE(setUp, nullptr);
    chooseAvatars(setUp, {{0, 3}, {2, 8}, {3, 30}});
    tap(setUp->getJugarButton());
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getGame()->getJugadores().size(), 3u);
    EXPECT_GT(playToTheEnd(match, nullptr, 0.1f), 0);
}

}  // namespace
}  // namespace matchtest
