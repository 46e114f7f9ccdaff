// Local matches with computer players, headless on the virtual clock: one person against three
// computers, the person's turns played by touches, and four computers with no touch at all, both to
// the end panel. The computer's turns leave every button of the person off.
#include "match/partida_guardada.h"
#include "shell/ajustes.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

// Virtual time enough for any match of four with the computer's pauses; longer is stuck.
constexpr long kMaxFrames = 200000;
// Virtual time per frame; kMaxFrames of these make 20000, the limit after which a match counts as
// stuck.
constexpr float kPaso = 0.1f;

// Each test goes from `openSetUp` through the choice of avatars and `makeComputer` to "Jugar", and
// then drives the match frame by frame, since computers and animations advance only when the clock
// is ticked.
class ComputerMatchTest : public MatchTest {
protected:
    // Returns null when the menu or the set-up screen is not the running one, so callers assert
    // the result before using it. The runs give each screen time to come in.
    SeleccionarJugadoresScene* openSetUp(float width = 960, float height = 640) {
        startGame(width, height);
        run(3.5f);
        MainScene* menu = screen<MainScene>();
        if (!menu) return nullptr;
        tap(menu->getTableroButton());
        run(1.5f);
        return screen<SeleccionarJugadoresScene>();
    }
    // Slot `slot` becomes a computer, its level pressed `presses` times from "Normal".
    void makeComputer(SeleccionarJugadoresScene* setUp, int slot, int presses) {
        // The slot needs an avatar first, because a free one hides its type button, and it must
        // still be a person: the tap on that button is what turns it into a computer and brings
        // out the level button.
        ASSERT_TRUE(setUp->getTipoButton(slot)->isVisible());
        EXPECT_FALSE(setUp->getNivelButton(slot)->isVisible());
        tap(setUp->getTipoButton(slot));
        run(0.2f);
        EXPECT_EQ(setUp->getTipoButton(slot)->getCurrentTitle(), kTextoOrdenador);
        ASSERT_TRUE(setUp->getNivelButton(slot)->isVisible());
        // The levels go round from "Normal": 0 presses leave it, 1 gives "Difícil" and 2 give
        // "Fácil".
        for (int i = 0; i < presses; ++i) {
            tap(setUp->getNivelButton(slot));
            run(0.2f);
        }
    }
    // Frames until the end panel; false when the match got stuck. Each frame, `person` may touch.
    bool playToTheEnd(TableroScene* match, const std::function<void(TableroScene*)>& person) {
        // The end panel is looked at right after the tick, before whose turn it is, so that a
        // finished match is not tested for buttons or touched again.
        for (long frame = 0; frame < kMaxFrames; ++frame) {
            engine::Director::getInstance()->tick(kPaso);
            if (match->getFinPanel()->isVisible()) return true;
            if (match->turnoOrdenador()) {
                // None of the person's buttons acts for the computer.
                for (engine::ControlButton* b :
                     {match->getTirarDadoButton(), match->getMoverFichaButton(),
                      match->getCambiarFichaButton(), match->getCambiarDadoButton()}) {
                    if (b->isEnabled()) {
                        ADD_FAILURE() << "a person's button is on in the computer's turn, frame " << frame;
                        // Stopping at the first button found on avoids the same failure being
                        // repeated for thousands of frames.
                        return false;
                    }
                }
            } else if (person) {
                // Called on each frame that is not a computer's, also while nothing can be
                // pressed, so `person` has to check the buttons itself.
                person(match);
            }
        }
        ADD_FAILURE() << "no end panel; state " << match->getGame()->getEstado();
        return false;
    }
};

TEST_F(ComputerMatchTest, one_person_and_three_computers_play_to_the_end_panel) {
    // The seed is fixed before the match is set up, so that the same dice come up on each run.
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(5);
    SeleccionarJugadoresScene* setUp = openSetUp();
    ASSERT_NE(setUp, nullptr);
    EXPECT_FALSE(setUp->getTipoButton(0)->isVisible()) << "a free colour has no player to choose";
    chooseAvatars(setUp, {{0, 1}, {1, 5}, {2, 9}, {3, 13}});
    makeComputer(setUp, 1, 2);  // Normal -> Difícil -> Fácil
    makeComputer(setUp, 2, 1);  // Difícil
    makeComputer(setUp, 3, 0);  // Normal
    // Only computers are in the map: red, slot 0, stays a person and is absent. The match must
    // receive the same map the set-up screen shows.
    const std::map<std::string, quindal::ai::Nivel> expected = {{"green", quindal::ai::Nivel::Facil},
                                                                {"yellow", quindal::ai::Nivel::Dificil},
                                                                {"blue", quindal::ai::Nivel::Normal}};
    EXPECT_EQ(setUp->getOrdenadores(), expected);
    EXPECT_EQ(setUp->getNivelButton(2)->getCurrentTitle(), "Difícil");
    screenshot("setup-computers-480x320.png");
    tap(setUp->getJugarButton());
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getOrdenadores(), expected);
    long touches = 0;
    // One touch per frame at most: roll if possible, otherwise move. It does not choose a piece,
    // so it plays the one the match has already selected.
    auto person = [&](TableroScene* m) {
        EXPECT_EQ(m->getPista().brilloFicha(), nullptr) << "no hint unless the settings ask for it";
        if (m->getTirarDadoButton()->isEnabled()) {
            tap(m->getTirarDadoButton());
            ++touches;
        } else if (m->getMoverFichaButton()->isEnabled()) {
            tap(m->getMoverFichaButton());
            ++touches;
        }
    };
    ASSERT_TRUE(playToTheEnd(match, person));
    // Guards against a match that reached its end without the person having had a turn.
    EXPECT_GT(touches, 0);
    EXPECT_EQ(match->getPanelAbierto(), "Fin");
}

TEST_F(ComputerMatchTest, four_computers_play_to_the_end_panel_with_no_touch) {
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(9);
    SeleccionarJugadoresScene* setUp = openSetUp(1136, 640);
    ASSERT_NE(setUp, nullptr);
    chooseAvatars(setUp, {{0, 2}, {1, 6}, {2, 10}, {3, 14}});
    // `slot % 3` presses give Normal, Difícil, Fácil and Normal, so all three levels take part.
    for (int slot = 0; slot < 4; ++slot) makeComputer(setUp, slot, slot % 3);
    const std::map<std::string, quindal::ai::Nivel> ordenadores = setUp->getOrdenadores();
    EXPECT_EQ(ordenadores.size(), 4u);
    screenshot("setup-computers-568x320.png");
    tap(setUp->getJugarButton());
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);
    // Every turn is kept with who plays it, so that a resumed match has its computers again.
    run(1.0f);
    const std::optional<PartidaGuardada> kept = leerPartidaLocal();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->ordenadores, ordenadores);
    // Without a `person` nobody would play a human turn, so a slot wrongly left as a person would
    // run into the frame limit and fail here.
    ASSERT_TRUE(playToTheEnd(match, nullptr));
    EXPECT_EQ(match->getPanelAbierto(), "Fin");
}

// With "Pista" on, each move of the person shows the move "Difícil" would make: its piece glows (and is
// the chosen one), its destination glows, and a tap on the glowing piece plays exactly that move.
TEST_F(ComputerMatchTest, the_hint_glows_on_the_move_difficult_would_make_and_a_tap_plays_it) {
    // Only moves with at least two pieces to choose from count towards this, since with a single
    // one any level would give the same hint.
    constexpr int kPistasConEleccion = 8;
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(11);
    SeleccionarJugadoresScene* setUp = openSetUp();
    ASSERT_NE(setUp, nullptr);
    velmorix::Ajustes ajustes = velmorix::leerAjustes();
    EXPECT_FALSE(ajustes.pista) << "off by default";
    ajustes.pista = true;
    // Saved before "Jugar" is pressed, so that the setting is in place when the match opens.
    velmorix::guardarAjustes(ajustes);
    chooseAvatars(setUp, {{0, 1}, {1, 5}, {2, 9}});
    makeComputer(setUp, 1, 0);
    makeComputer(setUp, 2, 0);
    tap(setUp->getJugarButton());
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);

    int conEleccion = 0, pistas = 0;
    bool shot = false;
    for (long frame = 0; frame < kMaxFrames && conEleccion < kPistasConEleccion; ++frame) {
        engine::Director::getInstance()->tick(kPaso);
        ASSERT_FALSE(match->getFinPanel()->isVisible());
        if (match->turnoOrdenador()) {
            EXPECT_EQ(match->getPista().brilloFicha(), nullptr) << "no hint on the computer's turns";
            continue;
        }
        if (match->getTirarDadoButton()->isEnabled()) {
            tap(match->getTirarDadoButton());
            continue;
        }
        // Past this line the person has rolled, a move is possible and the pieces are at rest, so
        // positions can be compared with the glows.
        if (!match->getMoverFichaButton()->isEnabled() || match->isAnimando()) continue;
        quindal::Game* game = match->getGame();
        // The same choice is worked out here independently. `elegir` returns an index into this
        // array, so the entries must stay as they were when it was called.
        quindal::ai::Jugada jugadas[quindal::ai::kMaxJugadas];
        int n = 0;
        for (quindal::Ficha* f : match->getFichasDisponibles()) {
            const quindal::Recorrido path = game->recorrido(f, match->getValorTirada(), false);
            // An empty path has no last square, and `path.back()` below needs one.
            ASSERT_FALSE(path.empty());
            jugadas[n++] =
                quindal::ai::Jugada{f, match->getValorTirada(), match->getDadoSeleccionado(), path.back()};
        }
        // Built anew for each move with the seed of `Pista`, so that its choice does not depend on
        // the moves before.
        quindal::ai::Ordenador dificil(quindal::ai::Nivel::Dificil, Pista::kSemilla);
        const quindal::ai::Jugada want = jugadas[dificil.elegir(*game, jugadas, n)];
        ASSERT_NE(match->getPista().brilloFicha(), nullptr) << "frame " << frame;
        ASSERT_NE(match->getPista().brilloDestino(), nullptr);
        EXPECT_EQ(match->getPista().ficha(), want.ficha);
        EXPECT_EQ(match->getPista().destino(), want.destino);
        EXPECT_EQ(match->getFichaSeleccionada(), want.ficha) << "the hinted piece is the chosen one";
        EXPECT_EQ(match->getPista().brilloFicha()->getPosition(), want.ficha->getSprite()->getPosition());
        EXPECT_EQ(match->getPista().brilloDestino()->getPosition(), want.destino->getLocation());
        if (n >= 2 && !shot) {
            screenshot("hint-480x320.png");
            shot = true;
        }
        // The glow's position is relative to its parent, so the parent converts it to the screen
        // point to touch. It is used before the tap only, as the hint is gone afterwards.
        engine::Node* glow = match->getPista().brilloFicha();
        engine::Director::getInstance()->getTouchDispatcher()->tap(
            glow->getParent()->convertToWorldSpace(glow->getPosition()));
        // Checked with no tick in between: the piece's square changes at once with the tap, before
        // any animation runs.
        EXPECT_EQ(want.ficha->getCasilla(), want.destino) << "the tap played the hinted move";
        EXPECT_EQ(match->getPista().brilloFicha(), nullptr) << "the glow goes with the move";
        ++pistas;
        if (n >= 2) ++conEleccion;
    }
    // Tells the two ways out of the loop apart: eight real choices seen, or the frame limit
    // reached first.
    EXPECT_EQ(conEleccion, kPistasConEleccion) << "after " << pistas << " hints";
}

}  // namespace
}  // namespace matchtest
