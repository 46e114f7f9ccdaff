// Local matches with computer players, headless on the virtual clock: one person against three
// computers, the person's turns played by touches, and four computers with no touch at all, both to
// the end panel. The computer's turns leave every button of the person off.
#include "match/partida_guardada.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

// Virtual time enough for any match of four with the computer's pauses; longer is stuck.
constexpr long kMaxFrames = 200000;
constexpr float kPaso = 0.1f;

class ComputerMatchTest : public MatchTest {
protected:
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
        ASSERT_TRUE(setUp->getTipoButton(slot)->isVisible());
        EXPECT_FALSE(setUp->getNivelButton(slot)->isVisible());
        tap(setUp->getTipoButton(slot));
        run(0.2f);
        EXPECT_EQ(setUp->getTipoButton(slot)->getCurrentTitle(), kTextoOrdenador);
        ASSERT_TRUE(setUp->getNivelButton(slot)->isVisible());
        for (int i = 0; i < presses; ++i) {
            tap(setUp->getNivelButton(slot));
            run(0.2f);
        }
    }
    // Frames until the end panel; false when the match got stuck. Each frame, `person` may touch.
    bool playToTheEnd(TableroScene* match, const std::function<void(TableroScene*)>& person) {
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
                        return false;
                    }
                }
            } else if (person) {
                person(match);
            }
        }
        ADD_FAILURE() << "no end panel; state " << match->getGame()->getEstado();
        return false;
    }
};

TEST_F(ComputerMatchTest, one_person_and_three_computers_play_to_the_end_panel) {
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(5);
    SeleccionarJugadoresScene* setUp = openSetUp();
    ASSERT_NE(setUp, nullptr);
    EXPECT_FALSE(setUp->getTipoButton(0)->isVisible()) << "a free colour has no player to choose";
    chooseAvatars(setUp, {{0, 1}, {1, 5}, {2, 9}, {3, 13}});
    makeComputer(setUp, 1, 2);  // Normal -> Difícil -> Fácil
    makeComputer(setUp, 2, 1);  // Difícil
    makeComputer(setUp, 3, 0);  // Normal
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
    auto person = [&](TableroScene* m) {
        if (m->getTirarDadoButton()->isEnabled()) {
            tap(m->getTirarDadoButton());
            ++touches;
        } else if (m->getMoverFichaButton()->isEnabled()) {
            tap(m->getMoverFichaButton());
            ++touches;
        }
    };
    ASSERT_TRUE(playToTheEnd(match, person));
    EXPECT_GT(touches, 0);
    EXPECT_EQ(match->getPanelAbierto(), "Fin");
}

TEST_F(ComputerMatchTest, four_computers_play_to_the_end_panel_with_no_touch) {
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(9);
    SeleccionarJugadoresScene* setUp = openSetUp(1136, 640);
    ASSERT_NE(setUp, nullptr);
    chooseAvatars(setUp, {{0, 2}, {1, 6}, {2, 10}, {3, 14}});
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
    ASSERT_TRUE(playToTheEnd(match, nullptr));
    EXPECT_EQ(match->getPanelAbierto(), "Fin");
}

}  // namespace
}  // namespace matchtest
