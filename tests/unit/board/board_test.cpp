// The board and its dice as their scene files build them: the load step, the highlight, colours,
// detail buttons, chat bubbles, the dice modes and rolls, and the turn timer.
#include "board/tablero_loader.h"
#include "engine/control_button.h"
#include "engine/scale9_sprite.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

using quindal::Ficha;

// Stands in for the match screen above the board: records what the board tells it.
class ListenerProbe : public engine::Node, public TableroListener {
public:
    // The probe is autoreleased, so it lives on only because SetUp adds it to a scene straight
    // away; the fixture's pointer to it does not own it.
    static ListenerProbe* create() {
        auto* p = new ListenerProbe();
        p->init();
        p->autorelease();
        return p;
    }
    void onTirarDadoComplete(int value) override { dice.push_back(value); }
    void onTimerComplete(int event) override { timers.push_back(event); }
    void onPerfilRedPressed() override { pressed.push_back("red"); }
    void onPerfilGreenPressed() override { pressed.push_back("green"); }
    void onPerfilYellowPressed() override { pressed.push_back("yellow"); }
    void onPerfilBluePressed() override { pressed.push_back("blue"); }
    void onInvitePressed() override { pressed.push_back("invite"); }
    // Values are kept in order of arrival and nothing here clears them. A test that rolls more
    // than once has to empty dice itself, while timers may carry over to show that no second event
    // came.
    std::vector<int> dice, timers;
    std::vector<std::string> pressed;
};

class BoardTest : public MatchTest {
protected:
    // Builds the chain scene, probe, holder, board. The scene is running before the board is read,
    // so timers and actions advance when a test calls run().
    void SetUp() override {
        MatchTest::SetUp();
        engine::Director* d = engine::Director::getInstance();
        d->setFrameSize({480, 320});
        d->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::FixedWidth);
        engine::Scene* scene = engine::Scene::create();
        probe = ListenerProbe::create();
        engine::Node* holder = engine::Node::create();
        scene->addChild(probe);
        // The board is never handed the probe. It sits two levels below it with a plain node in
        // between, so its events have to get past a parent that is not a listener.
        probe->addChild(holder);
        d->runWithScene(scene);
        engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::createDefault();
        // Both custom classes must be registered before the file is read, since the reader builds
        // nodes through this library.
        library->registerNodeLoader("Tablero", TableroLoader::loader());
        library->registerNodeLoader("Dado", DadoLoader::loader());
        engine::SceneReader* reader = engine::SceneReader::create(library);
        board = dynamic_cast<Tablero*>(reader->readNodeGraphFromFile("Tablero"));
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs with a null board.
        ASSERT_NE(board, nullptr);
        holder->addChild(board);
        run(kFrame);
    }
    std::string firstPiece(const std::string& color) const { return color; }

    ListenerProbe* probe = nullptr;
    Tablero* board = nullptr;
};

TEST_F(BoardTest, loading_writes_the_geometry_and_puts_every_piece_at_home) {
    const quindal::Config& c = quindal::Quindal::config();
    // The measures go to the board's model; the process's Config is left as it was built.
    const quindal::ModeloTablero::Geometria& g = board->getModelo().geometria();
    EXPECT_FLOAT_EQ(g.size.width, 320);
    EXPECT_FLOAT_EQ(g.origin.x, 160);
    // The picture width of 13 is scaled by 0.56 over 0.5, which gives 14.56, while the Config
    // checked below still says 13.
    EXPECT_FLOAT_EQ(g.chip.width, 13 * 0.56f / 0.5f);
    EXPECT_FLOAT_EQ(g.escalaFicha, 0.56f);
    EXPECT_FLOAT_EQ(g.imagen.width, 320);
    EXPECT_FLOAT_EQ(c.tablero.size.width, 19);
    EXPECT_FLOAT_EQ(c.chip.size.width, 13);
    EXPECT_TRUE(logged("Tablero loaded. Size: 320.000000 320.000000"));
    for (int color = 0; color < quindal::kColorCount; ++color) {
        const std::vector<engine::Sprite*> pieces = board->getFichas(c.colorName(color));
        // The count is asserted before indexing, because the loop below reads pieces[0] to
        // pieces[3] and pairs piece i with home square i of the same color.
        ASSERT_EQ(pieces.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const engine::Point home = board->getCasilla(c.topology.casillaSalida[color][i])->getLocation();
            EXPECT_FLOAT_EQ(pieces[i]->getPositionX(), home.x);
            EXPECT_FLOAT_EQ(pieces[i]->getPositionY(), home.y);
        }
    }
    // A loaded board starts with one die in play, and it stays hidden until a roll shows it.
    ASSERT_EQ(board->getDados().size(), 1u);
    EXPECT_EQ(board->getDados()[0], board->getDado());
    EXPECT_FALSE(board->getDado()->isVisible());
}

TEST_F(BoardTest, the_highlight_replaces_the_piece_picture_until_it_is_taken_away) {
    // The piece is a plain model object on the stack. Only setSprite ties it to the board, so the
    // highlight has to be found from the piece's picture and color.
    Ficha piece(2, "green");
    piece.setSprite(board->getGreen2());
    board->enableTurno(&piece);
    ASSERT_NE(board->getTurno(), nullptr);
    EXPECT_FALSE(board->getGreen2()->isVisible());
    EXPECT_EQ(board->getTurno()->getPosition().x, board->getGreen2()->getPosition().x);
    board->disableTurno(&piece);
    EXPECT_EQ(board->getTurno(), nullptr);
    EXPECT_TRUE(board->getGreen2()->isVisible());

    // A red piece carrying a blue picture matches no red picture. The call must then change
    // nothing: no highlight appears and the blue picture stays visible.
    Ficha stranger(1, "red");
    stranger.setSprite(board->getBlue1());
    board->enableTurno(&stranger);
    EXPECT_EQ(board->getTurno(), nullptr) << "a picture of another colour is not highlighted";
    EXPECT_TRUE(board->getBlue1()->isVisible());
}

TEST_F(BoardTest, colours_and_detail_buttons) {
    board->disableColor("yellow");
    EXPECT_FALSE(board->getYellow3()->isVisible());
    EXPECT_FALSE(board->getPerfilYellowButton()->isVisible());
    board->enableColor("yellow");
    EXPECT_TRUE(board->getYellow3()->isVisible());
    EXPECT_TRUE(board->getPerfilYellowButton()->isVisible());

    auto* profile = dynamic_cast<engine::ControlButton*>(board->getPerfilRedButton());
    auto* gift = dynamic_cast<engine::ControlButton*>(board->getRegaloRedButton());
    ASSERT_TRUE(profile && gift);
    board->enableDetailButtons();
    EXPECT_TRUE(profile->isEnabled());
    EXPECT_TRUE(gift->isEnabled());
    // Enabled and visible are separate states: the gift button accepts input after this call yet
    // is still hidden, and hiding the details disables the profile button without making it
    // disappear.
    EXPECT_FALSE(gift->isVisible());
    board->hideDetailButtons();
    EXPECT_FALSE(profile->isEnabled());
    EXPECT_TRUE(profile->isVisible());
    // The first tap lands on a disabled button and the second on an enabled one. The single "red"
    // at the end therefore proves both that the first was ignored and that the second arrived.
    tap(profile);
    board->enableDetailButtons();
    tap(profile);
    EXPECT_EQ(probe->pressed, std::vector<std::string>{"red"});
}

TEST_F(BoardTest, a_chat_bubble_shows_for_five_seconds_and_the_first_one_hides_a_second) {
    board->chatMessage("yellow", "");
    auto* bubble = board->getChatYellow();
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(board->getChatYellowLabel()->getString(), "???");
    EXPECT_FLOAT_EQ(bubble->getPositionX(), 5);
    run(3);
    board->chatMessage("yellow", "hola");
    // By now 5.1 seconds have passed since the first message but only 2.1 since the second. The
    // bubble is gone all the same, so a new message does not extend the time the first one
    // started.
    run(2.1f);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_FALSE(board->getChatYellowLabel()->isVisible());

    board->chatMessage("red", "un mensaje");
    engine::Node* lupa = board->getLupaContainer();
    // The red bubble is checked by its right edge: its x plus its width must come to 5 less than
    // the container's x plus half the container's width. The yellow one is checked by its left
    // edge, at x 5.
    EXPECT_FLOAT_EQ(board->getChatRed()->getPositionX() + board->getChatRed()->getContentSize().width,
                    lupa->getPositionX() + lupa->getContentSize().width / 2 - 5);
}

TEST_F(BoardTest, rolls_report_given_values_and_draw_fair_ones) {
    struct Case {
        std::vector<int> values;
        bool two;
        std::vector<int> want;  // empty: drawn
    } cases[] = {
        {{3, 5}, true, {3, 5}},
        {{0}, false, {0}},
        {{7}, false, {7}},
    };
    // The mode is chosen before each roll, and the probe is emptied so that only this roll's
    // values are compared. The values 0 and 7 lie outside a die's faces and must still be reported
    // as given, without clamping.
    for (const Case& k : cases) {
        probe->dice.clear();
        k.two ? board->dosDado() : board->unDado();
        board->tirarDado(k.values);
        run(1);
        EXPECT_EQ(probe->dice, k.want);
    }
    board->dosDado();
    probe->dice.clear();
    // Two dice are in play but only one value is given. Both dice must still report, and the
    // second value has to lie between 1 and 6.
    board->tirarDado({4});
    EXPECT_TRUE(board->getDado()->isVisible());
    run(1);
    ASSERT_EQ(probe->dice.size(), 2u);
    EXPECT_GE(probe->dice[1], 1);
    EXPECT_LE(probe->dice[1], 6);
    EXPECT_FLOAT_EQ(board->getDado()->getScale(), 1.25f);
    EXPECT_TRUE(logged("Random number"));
}

TEST_F(BoardTest, focus_dims_the_dice_not_in_play) {
    board->unDado();
    // Dice are counted from 0, so with a single die in play index 1 names none of them and the
    // first die is dimmed to 127. With two dice the same call leaves the second at 255.
    board->focusDice(1);
    EXPECT_EQ(board->getDado()->getFace()->getOpacity(), 127);
    board->dosDado();
    board->focusDice(1);
    EXPECT_EQ(board->getDado()->getFace()->getOpacity(), 127);
    EXPECT_EQ(board->getDado2()->getFace()->getOpacity(), 255);
    board->focusDices();
    EXPECT_EQ(board->getDado()->getFace()->getOpacity(), 255);
    // Two faces side by side about the board's middle.
    const float x1 = board->getDado()->convertToWorldSpace(board->getDado()->getFace()->getPosition()).x;
    const float x2 = board->getDado2()->convertToWorldSpace(board->getDado2()->getFace()->getPosition()).x;
    // Each face's position is relative to its own die, so the two can be compared only after
    // conversion to world space.
    EXPECT_LT(x1, x2);
}

TEST_F(BoardTest, the_turn_timer_runs_out_after_ten_seconds_or_stops) {
    // The second argument is the event number that the listener gets back when time runs out, here
    // 8.
    board->startTimer("blue", 8);
    ASSERT_NE(board->getCurrentTimer(), nullptr);
    EXPECT_EQ(board->getCurrentTimer()->getParent(), board->getPerfilBlueButton());
    // The two runs bracket the limit: nothing may be reported at 9.9 seconds, and the event must
    // have come by 10.1.
    run(9.9f);
    EXPECT_TRUE(probe->timers.empty());
    run(0.2f);
    EXPECT_EQ(probe->timers, std::vector<int>{8});
    EXPECT_EQ(board->getCurrentTimer(), nullptr);

    board->startTimer("red", 2);
    board->stopTimer();
    // Stopping twice is allowed; with no timer left, the second call only logs.
    board->stopTimer();
    EXPECT_TRUE(logged("Nothing to stop!"));
    // Eleven seconds is longer than a full turn, so a timer that had survived the stop would have
    // added its 2 to the list.
    run(11);
    EXPECT_EQ(probe->timers, std::vector<int>{8});
    EXPECT_EQ(board->getCurrentTimerEvent(), 0);
}

}  // namespace
}  // namespace matchtest
