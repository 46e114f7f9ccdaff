// Leaving a local match asks first and keeps it; after a restart of the game the menu offers it again
// and it goes on where its turn began. The menu's gear and "i" open their panels, whose settings are
// remembered across a restart and change the game. Headless, on the virtual clock, by touches.
#include "engine/menu.h"
#include "match/partida_guardada.h"
#include "shell/ajustes.h"
#include "shell/modal_alert.h"
#include "shell/panel.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

// Where every piece stands, color by color, and whose turn it is.
std::string snapshot(quindal::Game* game) {
    // Gives text such as "red: 5 5 5 18 5 5 5 5": the color to play, then four square numbers per
    // player in the order getJugadores() yields them. Two snapshots match only when turn, players
    // and squares all agree; dice, timers and pictures are not part of it.
    std::string out = game->getTurno()->getDatosJugador()->getColor() + ":";
    for (auto& [color, j] : game->getJugadores()) {
        quindal::DatosJugador* d = j->getDatosJugador();
        for (quindal::Ficha* f : {d->getFicha1(), d->getFicha2(), d->getFicha3(), d->getFicha4()})
            out += " " + std::to_string(f->getCasilla()->getNumero());
    }
    return out;
}

// The helpers chain: startLocalMatch reaches a fresh board, playUntilAPieceIsOut makes it worth
// keeping, and restart throws the running game away so that only stored data can bring it back.
// Screens and nodes fetched before a restart must be fetched again after it.
class ResumeTest : public MatchTest {
protected:
    // The game closed and started again on the same data folder.
    void restart() {
        // The running app goes first, then the shared objects it used, and only then is a new game
        // started. Resetting LocalStorage makes the new run read its values afresh instead of
        // finding those still in memory.
        app.reset();
        engine::Director::reset();
        engine::SpriteFrameCache::instance().removeAll();
        sys::LocalStorage::reset();
        velmorix::nb::reset();
        startGame(960, 640);
        run(3.5f);
    }
    // The alert's cover on the layer, or none.
    static CoverLayer* alertOn(engine::Node* layer) {
        for (engine::Node* c : layer->getChildren()) {
            auto* cover = dynamic_cast<CoverLayer*>(c);
            // A cover without the dialog box does not count, and only direct children are looked
            // at, so the alert must hang on the very layer passed in. Tests also use the null
            // result to show that nothing was asked.
            if (cover && cover->getChildByTag(kDialogBoxTag)) return cover;
        }
        return nullptr;
    }
    // Taps the alert's button with that text.
    void answer(CoverLayer* cover, const std::string& text) {
        engine::Node* box = cover->getChildByTag(kDialogBoxTag);
        for (engine::Node* n : box->getChildren()) {
            auto* menu = dynamic_cast<engine::Menu*>(n);
            if (!menu) continue;
            for (engine::Node* item : menu->getChildren()) {
                // A button's text is taken from the item's last child; an item with no children is
                // skipped, since back() on an empty list is undefined.
                auto* label = item->getChildren().empty()
                                  ? nullptr
                                  : dynamic_cast<engine::Label*>(item->getChildren().back());
                if (label && label->getString() == text) {
                    tap(item);
                    run(0.5f);
                    // Leaves at once, because the tap may close the alert whose children these
                    // loops are walking.
                    return;
                }
            }
        }
        ADD_FAILURE() << "no button " << text;
    }
    TableroScene* startLocalMatch() {
        startGame(960, 640);
        run(3.5f);
        MainScene* menu = screen<MainScene>();
        // A missing screen is reported as null for the caller to assert on: the ASSERT macros
        // return without a value, so they cannot be used in a function that returns a pointer.
        if (!menu) return nullptr;
        EXPECT_EQ(menu->getContinuarButton(), nullptr) << "nothing kept yet";
        tap(menu->getTableroButton());
        run(1.5f);
        SeleccionarJugadoresScene* setUp = screen<SeleccionarJugadoresScene>();
        if (!setUp) return nullptr;
        // Slots 0 and 3 are filled and 1 and 2 stay empty. Slot 3 is blue and slot 1 green, which
        // is what the resumed board's profile pictures are checked against.
        chooseAvatars(setUp, {{0, 2}, {3, 11}});
        tap(setUp->getJugarButton());
        run(1.5f);
        return screen<TableroScene>();
    }
    // Plays by the buttons until some piece is out of home and a new turn begins.
    void playUntilAPieceIsOut(TableroScene* match) {
        for (int i = 0; i < 20000; ++i) {
            // The check comes before the tap, so the function returns with the die still unrolled.
            // A piece that comes out during a move is noticed only once the roll button is on
            // again, which makes the snapshot taken next one of a turn's beginning.
            if (match->getTirarDadoButton()->isEnabled()) {
                bool out = false;
                for (auto& [color, j] : match->getGame()->getJugadores())
                    out = out || !j->getDatosJugador()->allFichasHome();
                if (out) return;
                tap(match->getTirarDadoButton());
            } else if (match->getMoverFichaButton()->isEnabled()) {
                tap(match->getMoverFichaButton());
            }
            run(kFrame);
        }
        ADD_FAILURE() << "no piece came out";
    }
};

TEST_F(ResumeTest, a_local_match_left_after_asking_is_resumed_after_a_restart_where_its_turn_began) {
    quindal::Quindal::sharedInstance();
    // Making the shared game object seeds the dice from the clock, so the fixed seed has to be set
    // once it exists.
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(5);
    TableroScene* match = startLocalMatch();
    ASSERT_NE(match, nullptr);
    playUntilAPieceIsOut(match);
    const std::string before = snapshot(match->getGame());

    // Back asks; "No" stays, with the turn's timer running again.
    tap(match->getExitButton());
    run(0.5f);
    CoverLayer* question = alertOn(match);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(match->getTablero()->getCurrentTimer(), nullptr) << "the timer waits for the answer";
    answer(question, "No");
    // The same scene object, not a rebuilt one: "No" must leave the running match in place.
    EXPECT_EQ(screen<TableroScene>(), match);
    EXPECT_NE(match->getTablero()->getCurrentTimer(), nullptr);
    EXPECT_EQ(snapshot(match->getGame()), before);

    // The back key asks too; "Sí" leaves for the menu, which offers the match.
    engine::Director::getInstance()->getBackKeyDispatcher()->dispatchBackKey();
    run(0.5f);
    // Fetched again, because the first alert has been answered and this is a new one.
    question = alertOn(match);
    ASSERT_NE(question, nullptr);
    answer(question, "Sí");
    run(1.5f);
    MainScene* menu = screen<MainScene>();
    ASSERT_NE(menu, nullptr);
    // Checked before the restart as well, so a failure tells whether leaving did not keep the
    // match or the restart lost it.
    ASSERT_NE(menu->getContinuarButton(), nullptr);

    restart();
    menu = screen<MainScene>();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->getContinuarButton(), nullptr) << "kept across the restart";
    tap(menu->getContinuarButton());
    run(1.5f);
    TableroScene* resumed = screen<TableroScene>();
    ASSERT_NE(resumed, nullptr);
    // The snapshot dates from before the first question, with the roll button on, so equality
    // means neither alert nor the restart moved a piece or passed the turn.
    EXPECT_EQ(snapshot(resumed->getGame()), before);
    EXPECT_FALSE(resumed->getGame()->getRemote());
    for (auto& [color, j] : resumed->getGame()->getJugadores())
        EXPECT_EQ(j->getTipo(), quindal::Quindal::config().tipoLocal) << color;
    EXPECT_EQ(resumed->getAvatares().size(), 2u);
    EXPECT_TRUE(resumed->getTablero()->getPerfilAvatars().at("blue")->isVisible());
    EXPECT_FALSE(resumed->getTablero()->getPerfilAvatars().at("green")->isVisible());
    EXPECT_TRUE(resumed->getTirarDadoButton()->isEnabled()) << "the turn begins again";
    // The snapshot reads the rules' squares only; this checks that the pictures were put on those
    // squares too.
    EXPECT_EQ(picturesOffTheirSquares(resumed->getGame()), "");

    // Played to its end, the match is no longer kept.
    for (int i = 0; i < 400000 && !resumed->getFinPanel()->isVisible(); ++i) {
        if (resumed->getTirarDadoButton()->isEnabled()) {
            tap(resumed->getTirarDadoButton());
        } else if (resumed->getMoverFichaButton()->isEnabled()) {
            tap(resumed->getMoverFichaButton());
        }
        run(kFrame);
    }
    // Tells a finished match from a loop that ran out of frames.
    ASSERT_TRUE(resumed->getFinPanel()->isVisible());
    // Read while the end panel still shows, so the match must be dropped by its ending and not by
    // going back to the menu.
    EXPECT_FALSE(leerPartidaLocal().has_value());
    run(1.0f);  // the panel grows in
    tap(resumed->getFinPanel()->getChildByName("menuFinButton"));
    run(1.5f);
    ASSERT_NE(screen<MainScene>(), nullptr) << "the end panel's menu button leaves without asking";
    EXPECT_EQ(screen<MainScene>()->getContinuarButton(), nullptr);
}

// What the store holds may not be a match (another version, a damaged file): the player is told, the
// menu comes back, and nothing is offered any more.
TEST_F(ResumeTest, a_kept_match_that_cannot_be_a_match_is_dropped_with_a_word) {
    // An empty object, text that is no object at all, and an object with a state but no players.
    for (const char* estado : {"{}", "not a state text", "{\"estado\":8}"}) {
        SCOPED_TRACE(estado);
        // Both entries are written before the start, so the menu finds them when it is built. The
        // avatars are well formed, which leaves the state text as the only reason to fail.
        sys::LocalStorage::sharedInstance()->setItem("partidaLocal", estado);
        sys::LocalStorage::sharedInstance()->setItem("partidaLocalAvatares", "red:avatars1,blue:avatars2");
        startGame(960, 640);
        run(3.5f);
        MainScene* menu = screen<MainScene>();
        ASSERT_NE(menu, nullptr);
        // The menu offers whatever is kept without judging it; the text is found unusable only
        // when the match screen tries to resume it.
        ASSERT_NE(menu->getContinuarButton(), nullptr);
        tap(menu->getContinuarButton());
        run(1.5f);
        TableroScene* match = screen<TableroScene>();
        ASSERT_NE(match, nullptr);
        CoverLayer* word = alertOn(match);
        ASSERT_NE(word, nullptr);
        EXPECT_TRUE(logged("No se ha podido recuperar la partida."));
        answer(word, "Ok");
        run(1.5f);
        menu = screen<MainScene>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getContinuarButton(), nullptr);
        EXPECT_FALSE(leerPartidaLocal().has_value());
        // The test framework runs this pair once around the whole test, so each pass does it by
        // hand to start the next text from a fresh game.
        TearDown();
        SetUp();
    }
}

TEST_F(ResumeTest, settings_behind_the_gear_are_remembered_and_change_the_game) {
    startGame(960, 640);
    run(3.5f);
    MainScene* menu = screen<MainScene>();
    ASSERT_NE(menu, nullptr);
    tap(menu->getSettingsButton());
    run(0.5f);
    engine::Node* panel = velmorix::panelAbierto(menu);
    ASSERT_NE(panel, nullptr);
    auto button = [&](const char* name) {
        return dynamic_cast<engine::ControlButton*>(panel->getChildByName(name));
    };
    ASSERT_NE(button("sonidoButton"), nullptr);
    EXPECT_EQ(button("sonidoButton")->getCurrentTitle(), "Sí");
    tap(button("sonidoButton"));
    EXPECT_EQ(button("sonidoButton")->getCurrentTitle(), "No");
    // No frame is run between the tap and this check: the setting acts at once, not when the panel
    // closes.
    EXPECT_EQ(engine::AudioEngine::getInstance()->getEffectsVolume(), 0);
    tap(button("musicaButton"));
    EXPECT_FALSE(engine::AudioEngine::getInstance()->isBackgroundMusicPlaying());
    // The turn timer's length: 10 s at first, then 20, 30 and none.
    EXPECT_EQ(button("temporizadorButton")->getCurrentTitle(), "10 s");
    for (const char* next : {"20 s", "30 s", "No"}) {
        tap(button("temporizadorButton"));
        EXPECT_EQ(button("temporizadorButton")->getCurrentTitle(), next);
    }
    tap(button("velocidadButton"));
    EXPECT_EQ(button("velocidadButton")->getCurrentTitle(), "Rápida");
    EXPECT_EQ(button("pistaButton")->getCurrentTitle(), "No");
    tap(button("pistaButton"));
    EXPECT_EQ(button("pistaButton")->getCurrentTitle(), "Sí");
    // A touch outside the panel does not reach the menu under it.
    tap(menu->getTableroButton());
    // As long as the set-up screen is given to open elsewhere, so a touch that leaked through
    // would have changed the screen by now.
    run(1.5f);
    EXPECT_EQ(screen<MainScene>(), menu);
    engine::Director::getInstance()->getBackKeyDispatcher()->dispatchBackKey();
    EXPECT_EQ(velmorix::panelAbierto(menu), nullptr) << "the back key closes the panel";
    EXPECT_EQ(alertOn(menu), nullptr) << "and does not ask to quit";

    restart();
    // Sound, timer and hint now differ from what the panel first showed (on, 10 s, off), so
    // falling back to defaults could not pass. The timer's "No" is kept as 0 seconds.
    const velmorix::Ajustes a = velmorix::leerAjustes();
    EXPECT_FALSE(a.sonido);
    EXPECT_FALSE(a.musica);
    EXPECT_EQ(a.segundosTurno, 0);
    EXPECT_EQ(a.velocidad, velmorix::Velocidad::Rapida);
    EXPECT_TRUE(a.pista);
    EXPECT_EQ(engine::AudioEngine::getInstance()->getEffectsVolume(), 0) << "applied at start-up";

    // No turn timer in local play; pieces move at the quick speed.
    menu = screen<MainScene>();
    tap(menu->getTableroButton());
    run(1.5f);
    SeleccionarJugadoresScene* setUp = screen<SeleccionarJugadoresScene>();
    ASSERT_NE(setUp, nullptr);
    chooseAvatars(setUp, {{0, 0}, {1, 1}});
    tap(setUp->getJugarButton());
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getTablero()->getCurrentTimer(), nullptr);
    // Longer than the default 10 seconds, so a timer still running at that length would have
    // rolled by now.
    run(15);
    EXPECT_TRUE(match->getTirarDadoButton()->isEnabled()) << "nobody rolled for the player";
}

TEST_F(ResumeTest, i_opens_how_to_play_and_the_credits_and_close_asks_to_quit) {
    startGame(1136, 640);
    run(3.5f);
    MainScene* menu = screen<MainScene>();
    ASSERT_NE(menu, nullptr);
    engine::Node* info = menu->getChildByName("infoButton");
    ASSERT_NE(info, nullptr);
    tap(info);
    run(0.5f);
    engine::Node* panel = velmorix::panelAbierto(menu);
    ASSERT_NE(panel, nullptr);
    screenshot("panel-como-jugar-1136x640.png");
    EXPECT_TRUE(panel->getChildByName("reglas")->isVisible());
    EXPECT_GE(panel->getChildByName("reglas")->getChildrenCount(), 8u) << "rules with their pictures";
    // Rules and credits are two pages of one panel; the button swaps which is visible and changes
    // the shared title, without opening a second panel.
    tap(panel->getChildByName("creditosButton"));
    EXPECT_FALSE(panel->getChildByName("reglas")->isVisible());
    EXPECT_TRUE(panel->getChildByName("creditos")->isVisible());
    auto* titulo = dynamic_cast<engine::Label*>(panel->getChildByName(velmorix::kPanelTitleName));
    ASSERT_NE(titulo, nullptr);
    EXPECT_EQ(titulo->getString(), "Créditos") << "the credits page is titled as credits";
    screenshot("panel-creditos-1136x640.png");
    tap(panel->getChildByName("cerrarPanelButton"));
    EXPECT_EQ(velmorix::panelAbierto(menu), nullptr);

    tap(menu->getSettingsButton());
    run(0.5f);
    screenshot("panel-ajustes-1136x640.png");
    // Closed before the next tap, since an open panel keeps touches from reaching the menu's
    // buttons under it.
    velmorix::cerrarPanel(menu);

    tap(menu->getCloseSessionButton());
    run(0.5f);
    CoverLayer* question = alertOn(menu);
    ASSERT_NE(question, nullptr) << "without a session, close asks to quit the game";
    answer(question, "No");
    EXPECT_EQ(screen<MainScene>(), menu);
}

}  // namespace
}  // namespace matchtest
