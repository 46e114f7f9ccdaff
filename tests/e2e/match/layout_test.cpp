// Every screen at every common window: the menu, the set-up screen with its picker, the match and an
// alert, checked from the node tree (every shown button inside the window with its proportions kept,
// the content centred) and left as screenshots in <build>/match-screens/layout-*.png to be looked at.
#include "shell/layout.h"
#include "shell/modal_alert.h"
#include "support/layout_checks.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

struct Window {
    const char* name;
    float width, height;
};

// The screen classes of the start-up and the usual desktop and tablet windows.
constexpr Window kWindows[] = {{"960x640", 960, 640},     {"1136x640", 1136, 640}, {"1024x768", 1024, 768},
                               {"2048x1536", 2048, 1536}, {"1280x720", 1280, 720}, {"1920x1080", 1920, 1080},
                               {"2560x1600", 2560, 1600}, {"480x320", 480, 320},   {"800x480", 800, 480}};

using layoutcheck::buttonFaults;
using layoutcheck::kEdgeSlack;

// Below these, in pixels, a player can no longer read whose turn it is or hit a piece.
constexpr float kMinTextoTurno = 15;
constexpr float kMinFicha = 14;

class LayoutTest : public MatchTest {
protected:
    void shoot(const std::string& screenName, const Window& w) {
        screenshot("layout-" + screenName + "-" + w.name + ".png");
    }
};

TEST_F(LayoutTest, every_screen_fits_every_window_with_its_proportions) {
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        startGame(w.width, w.height);
        run(3.5f);
        const engine::Size win = engine::Director::getInstance()->getWinSize();

        MainScene* menu = screen<MainScene>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(buttonFaults(menu), "");
        // The menu's design is centred on the window, one scale both ways.
        const engine::Rect content = velmorix::worldBox(menu);
        EXPECT_NEAR(content.getMidX(), win.width / 2, 0.5f);
        EXPECT_NEAR(content.getMidY(), win.height / 2, 0.5f);
        EXPECT_FLOAT_EQ(menu->getScaleX(), menu->getScaleY());
        // Its background covers the whole window.
        engine::Node* fondo = menu->getChildByName(velmorix::kFondoName);
        ASSERT_NE(fondo, nullptr);
        const engine::Rect back = velmorix::worldBox(fondo);
        EXPECT_NEAR(back.getMinX(), 0, 0.5f);
        EXPECT_NEAR(back.getMinY(), 0, 0.5f);
        EXPECT_NEAR(back.getMaxX(), win.width, 0.5f);
        EXPECT_NEAR(back.getMaxY(), win.height, 0.5f);
        shoot("menu", w);

        // An alert is opaque and centred on the menu's content.
        ModalAlert::tell("¿Seguro que deseas salir del juego?", menu, nullptr, nullptr);
        run(0.5f);
        engine::Node* cover = nullptr;
        for (engine::Node* c : menu->getChildren()) {
            if (dynamic_cast<CoverLayer*>(c)) cover = c;
        }
        ASSERT_NE(cover, nullptr);
        engine::Node* box = cover->getChildByTag(kDialogBoxTag);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getOpacity(), 255);
        const engine::Rect boxArea = velmorix::worldBox(box);
        EXPECT_NEAR(boxArea.getMidX(), content.getMidX(), 0.5f);
        EXPECT_NEAR(boxArea.getMidY(), content.getMidY(), 0.5f);
        const engine::Rect dim = velmorix::worldBox(cover);
        EXPECT_NEAR(dim.size.width, win.width, 0.5f);
        EXPECT_NEAR(dim.size.height, win.height, 0.5f);
        EXPECT_GE(boxArea.getMinX(), 0);
        EXPECT_LE(boxArea.getMaxX(), win.width);
        shoot("alert", w);
        static_cast<CoverLayer*>(cover)->closeAlertAndExecuteOk(nullptr);
        run(0.5f);

        tap(menu->getTableroButton());
        run(1.5f);
        SeleccionarJugadoresScene* setUp = screen<SeleccionarJugadoresScene>();
        ASSERT_NE(setUp, nullptr);
        EXPECT_EQ(buttonFaults(setUp), "");
        shoot("setup", w);
        tap(setUp->getSlotButton(0));
        run(0.5f);
        EXPECT_EQ(buttonFaults(setUp->getAvatarLayer()), "");
        shoot("picker", w);
        tap(setUp->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + 4]);
        run(0.5f);
        tap(setUp->getSlotButton(2));
        run(0.5f);
        tap(setUp->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + 9]);
        run(0.5f);
        tap(setUp->getJugarButton());
        run(1.5f);

        TableroScene* match = screen<TableroScene>();
        ASSERT_NE(match, nullptr);
        run(0.5f);
        EXPECT_EQ(buttonFaults(match), "");
        const engine::Rect board = velmorix::worldBox(match->getTablero());
        EXPECT_GE(board.getMinY(), -kEdgeSlack);
        EXPECT_LE(board.getMaxY(), win.height + kEdgeSlack);
        EXPECT_LE(board.getMaxX(), win.width + kEdgeSlack);
        // Whose turn it is reads at every size; the turn timer counts on the side of the face it
        // runs round, never on it.
        engine::Label* titulo = nullptr;
        for (engine::Node* n : match->getTurnoBlock()->getChildren())
            if (auto* l = dynamic_cast<engine::Label*>(n); l && l->getString().rfind("Turno de", 0) == 0)
                titulo = l;
        ASSERT_NE(titulo, nullptr);
        for (engine::Label* l : {titulo, match->getTurnoLabel()})
            EXPECT_GE(layoutcheck::drawnFontSize(l), kMinTextoTurno) << l->getString();
        const std::vector<engine::Node*> faces = layoutcheck::faces(match->getTablero());
        ASSERT_EQ(faces.size(), 2u);
        ASSERT_NE(match->getTablero()->getSegundosTimer(), "");
        EXPECT_EQ(layoutcheck::coveredText(match, {}, faces), "");
        EXPECT_EQ(layoutcheck::textOutside(match->getTablero()), "");
        for (engine::Sprite* ficha : match->getTablero()->getFichas("red"))
            EXPECT_GE(layoutcheck::drawnSide(ficha), kMinFicha);
        shoot("match", w);

        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace matchtest
