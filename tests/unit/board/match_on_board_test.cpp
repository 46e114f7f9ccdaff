// A match on the board node: the pictures it hands out at set-up, the colors it hides, pictures moved
// to their squares, and the position text read and shown on it.
#include "board/tablero.h"
#include "board_rules_fixture.h"
#include "engine/director.h"
#include "engine/layer.h"

namespace rulestest {
namespace {

using GeometryTest = GeometryTestOn<Tablero>;

TEST_F(GeometryTest, relocate_moves_pictures_and_quitar_fichas_empties_squares_only) {
    newGame({R, G});
    engine::Sprite* s1 = engine::Sprite::create();
    engine::Sprite* s2 = engine::Sprite::create();
    board->addChild(s1);
    board->addChild(s2);
    piece(R, 1)->setSprite(s1);
    piece(R, 2)->setSprite(s2);
    arrange({{R, 5}, {R, 5}});
    // Both pieces stand on square 5, so each picture goes to the place of its slot: the first to
    // the left, the second to the right.
    square(5)->relocate();
    expectNear(s1->getPosition(), square(5)->getLeftLocation(), "relocated slot 1");
    expectNear(s2->getPosition(), square(5)->getRightLocation(), "relocated slot 2");

    const engine::Point before = s1->getPosition();
    // This clears the squares' slots only. The link from piece to square and the picture's
    // position are left alone, so afterwards the two sides disagree until pieces are placed again.
    board->quitarFichas();
    // Squares are numbered from 1, and kNumCasillas is an exclusive limit.
    for (int n = 1; n < kNumCasillas; ++n) {
        for (int k = 0; k < kSlotsCasilla; ++k) ASSERT_EQ(square(n)->ficha(k), nullptr) << n;
    }
    EXPECT_EQ(piece(R, 1)->getCasilla(), square(5)) << "pieces still name their squares";
    expectNear(s1->getPosition(), before, "pictures stay");
}

TEST_F(GeometryTest, a_piece_reads_its_picture_position_through_its_board) {
    newGame({R, G});
    engine::Sprite* s = engine::Sprite::create();
    board->addChild(s);
    s->setPosition(engine::Point(42, 17));
    piece(R, 1)->setSprite(s);
    // The piece keeps no position of its own. It gets to the picture through its square and the
    // board that square belongs to, so it needs both a sprite and a square.
    expectNear(piece(R, 1)->getPosicion(), engine::Point(42, 17), "on the board node");

    // The same picture on a bare model's square: no view to read it.
    ModeloTablero bare;
    // This piece shares the sprite at (42, 17) but stands on a model without a view, so its
    // position reads as (0, 0) and relocate leaves the sprite where it was.
    Ficha lone(1, "red");
    lone.setSprite(s);
    lone.setCasilla(bare.getCasilla(5));
    expectNear(lone.getPosicion(), engine::Point(0, 0), "no view");
    bare.getCasilla(5)->ponerFicha(&lone);
    bare.getCasilla(5)->relocate();
    expectNear(s->getPosition(), engine::Point(42, 17), "a bare board moves no picture");
    // The piece is declared after the model and so is destroyed first. Taking it off its square
    // keeps the slot from holding a pointer to a dead piece.
    bare.getCasilla(5)->quitarFicha(&lone);
}

class TurnsTest : public BoardRulesTest {
protected:
    // Pictures for every color, as a board loaded from its scene file has them.
    void givePictures() {
        Tablero* b = board;
        // The loop runs through pointers to the sixteen setters, giving each color four distinct
        // sprites. Adding each sprite to the board as a child keeps it alive.
        for (auto setter :
             {&Tablero::setRed1, &Tablero::setRed2, &Tablero::setRed3, &Tablero::setRed4, &Tablero::setGreen1,
              &Tablero::setGreen2, &Tablero::setGreen3, &Tablero::setGreen4, &Tablero::setYellow1,
              &Tablero::setYellow2, &Tablero::setYellow3, &Tablero::setYellow4, &Tablero::setBlue1,
              &Tablero::setBlue2, &Tablero::setBlue3, &Tablero::setBlue4}) {
            engine::Sprite* s = engine::Sprite::create();
            b->addChild(s);
            (b->*setter)(s);
        }
        // Has to follow the setters, so that the pictures are bound when they are gathered, and to
        // come before newGame, which hands them to the pieces.
        b->collectBoundNodes();
    }
};

// Pictures must be given before the match is set up. Without them the loop over the absent colors
// would run over empty lists and check nothing.
TEST_F(TurnsTest, init_places_pieces_home_and_hides_every_absent_color) {
    givePictures();
    newGame({R, B});
    for (int c : {R, B}) {
        for (int i = 1; i <= kFichasPorColor; ++i) {
            // Pieces are numbered from 1 but the table of home squares is indexed from 0, hence i
            // - 1.
            EXPECT_EQ(piece(c, i)->getCasilla()->getNumero(), config().topology.casillaSalida[c][i - 1]);
            EXPECT_EQ(piece(c, i)->getCasilla()->getFicha1(), piece(c, i));
            ASSERT_NE(piece(c, i)->getSprite(), nullptr);
            EXPECT_TRUE(piece(c, i)->getSprite()->isVisible());
        }
    }
    for (const char* absent : {"green", "yellow"}) {
        for (engine::Sprite* s : board->getFichas(absent)) EXPECT_FALSE(s->isVisible()) << absent;
    }
}

// No pictures are bound here: set-up must still work and leave the sprite pointers null.
TEST_F(TurnsTest, a_bare_board_leaves_pieces_without_pictures) {
    newGame({R, G});
    EXPECT_EQ(piece(R, 1)->getSprite(), nullptr);
    EXPECT_TRUE(board->getFichas("red").empty());
}

using StateTextTest = StateTextTestOn<Tablero>;

TEST_F(StateTextTest, absent_color_is_disabled_even_with_its_records) {
    for (auto setter :
         {&Tablero::setYellow1, &Tablero::setYellow2, &Tablero::setYellow3, &Tablero::setYellow4}) {
        engine::Sprite* s = engine::Sprite::create();
        board->addChild(s);
        (board->*setter)(s);
    }
    // Yellow gets real pictures before the load, so the final loop has something to find hidden.
    board->collectBoundNodes();
    // Yellow appears only through its "yellow.c" record and has no list of squares. That record
    // alone must not create a player, so red is the only one left.
    loadText(
        "{ \"estado\" : 8, \"turno\" : \"red\", \"red\" : [97,98,99,100], \"red.c\" : [0,0,0,0], "
        "\"yellow.c\" : [0,0,0,0]}");
    EXPECT_EQ(game->jugador(Y), nullptr);
    EXPECT_EQ(game->getJugadores().size(), 1u);
    for (engine::Sprite* s : board->getFichas("yellow")) EXPECT_FALSE(s->isVisible());
}

// Position text, with a board picture of a known size.
class PositionTextTest : public StateTextTest {
protected:
    void SetUp() override {
        StateTextTest::SetUp();
        // This is a copy, so the changes below take effect only when setGeometria writes it back.
        quindal::ModeloTablero::Geometria g = modelo().geometria();
        // The board and its picture share one size, 380 by 380 with the middle at 190, so a drawn
        // coordinate divided by 380 gives the fraction in the position text.
        g.size = engine::Size(380, 380);
        g.origin = engine::Point(190, 190);
        g.imagen = engine::Size(380, 380);
        modelo().setGeometria(g);
        image = engine::Sprite::create();
        image->setContentSize(engine::Size(380, 380));
        board->addChild(image);
        board->setBoardImage(image);
        // Only red and blue get pictures, because these are the colors the tests below play.
        for (auto setter : {&Tablero::setRed1, &Tablero::setRed2, &Tablero::setRed3, &Tablero::setRed4,
                            &Tablero::setBlue1, &Tablero::setBlue2, &Tablero::setBlue3, &Tablero::setBlue4}) {
            engine::Sprite* s = engine::Sprite::create();
            board->addChild(s);
            (board->*setter)(s);
        }
        board->collectBoundNodes();
    }
    engine::Sprite* image = nullptr;
};

TEST_F(PositionTextTest, position_text_is_written_with_four_decimals_in_six) {
    newGame({R, B});
    place(piece(R, 1), 1);  // drawn at (231, 13); the homes along row 18 at y 13
    // Coordinates are fractions of the picture, rounded to four decimals and printed with six. Red
    // 1 at x 231 gives 231 / 380 = 0.60789, written 0.607900, and y 13 gives 0.034200.
    EXPECT_EQ(game->toPosition(),
              "{\"blue.x\" : [0.034200,0.126300,0.218400,0.315800], \"blue.y\" : "
              "[0.034200,0.034200,0.034200,0.034200], "
              "\"red.x\" : [0.607900,0.869700,0.781600,0.689500], \"red.y\" : "
              "[0.034200,0.034200,0.034200,0.034200]}");
}

TEST_F(PositionTextTest, view_puts_every_picture_where_its_square_draws_it) {
    newGame({R, B});
    // Two red pieces share square 5, so the round trip also covers pictures set beside each other
    // in one square.
    arrange({{R, 5}, {R, 5}, {R, 113}, {B, 30}});
    const std::string position = game->toPosition();
    for (int c : {R, B}) {
        // Every picture is first moved away, so a view that moved nothing could not pass.
        for (int i = 1; i <= kFichasPorColor; ++i)
            piece(c, i)->getSprite()->setPosition(engine::Point(-1, -1));
    }
    // Without animation the pictures are in place when the call returns: no tick is needed, and
    // the callback and its target may be null.
    game->view(position, false, nullptr, nullptr);
    for (int c : {R, B}) {
        for (int i = 1; i <= kFichasPorColor; ++i) {
            Ficha* f = piece(c, i);
            const engine::Point want = f->getCasilla()->getPosicion(f);
            // Rounding to four decimals shifts a coordinate by at most 0.00005 * 380 = 0.019, so a
            // tolerance of 0.038 leaves some room.
            EXPECT_NEAR(f->getSprite()->getPositionX(), want.x, 0.0001 * 380) << c << " " << i;
            EXPECT_NEAR(f->getSprite()->getPositionY(), want.y, 0.0001 * 380) << c << " " << i;
        }
    }
}

class CallbackProbe : public engine::Node {
public:
    static CallbackProbe* create() {
        auto* p = new CallbackProbe();
        p->init();
        p->autorelease();
        return p;
    }
    void done() { ++calls; }
    int calls = 0;
};

TEST_F(PositionTextTest, animated_view_calls_back_once_after_half_a_second) {
    engine::Director::reset();
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    // The board must be in the running scene, or the director's ticks would not advance its
    // pictures.
    scene->addChild(board);
    CallbackProbe* probe = CallbackProbe::create();
    scene->addChild(probe);
    newGame({R, B});
    game->view(game->toPosition(), true, ENGINE_CALLFUNC(CallbackProbe::done), probe);
    // Four ticks make 0.4 seconds, too early for the callback. Three more make 0.7, and it has
    // come once for all eight pictures together. A further second must not bring another call.
    for (int i = 0; i < 4; ++i) director->tick(0.1f);
    EXPECT_EQ(probe->calls, 0);
    for (int i = 0; i < 3; ++i) director->tick(0.1f);
    EXPECT_EQ(probe->calls, 1);
    for (int i = 0; i < 10; ++i) director->tick(0.1f);
    EXPECT_EQ(probe->calls, 1);
    // The extra reference keeps the board alive while it leaves the scene and the director is
    // reset. The release at the end balances it, leaving the fixture's own reference for
    // tear-down.
    board->retain();
    board->removeFromParent();
    engine::Director::reset();
    board->release();
}

}  // namespace
}  // namespace rulestest
