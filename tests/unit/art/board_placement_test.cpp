// The board picture against the board node's geometry: every point a piece is drawn at lies on the
// square drawn for it, at the densities of the screen classes; and screenshots of the board, the dice,
// an alert and the avatar grid for looking at.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "art_fixture.h"
#include "board/tablero.h"
#include "engine/label.h"
#include "engine/software_renderer.h"
#include "rules/casilla.h"
#include "rules/ficha.h"
#include "rules/quindal.h"

namespace arttest {
namespace {

using engine::Point;
using engine::Sprite;

// The board picture's place in the board node, and the piece pictures' scale, as the board scene has them.
const Point kBoardCentre(240, 160);
constexpr float kPieceScale = 0.56f;
// The square map the tool writes beside the resources: red = square number, green = this marker.
constexpr uint8_t kMapMarker = 0xA5;
const char* const kColours[4] = {"red", "green", "yellow", "blue"};

struct PiecePoint {
    int square;
    Point point;
    std::string what;
};

class BoardPlacementTest : public ArtTest {
protected:
    void SetUp() override {
        ArtTest::SetUp();
        config = quindal::Quindal::sharedInstance()->getConfig();
        saved = {config->tablero.size, config->tablero.origin, config->chip.size, config->escalaFicha};
    }
    void TearDown() override {
        config->tablero.size = saved.size;
        config->tablero.origin = saved.origin;
        config->chip.size = saved.chip;
        config->escalaFicha = saved.scale;
        ArtTest::TearDown();
    }

    // The board picture added to the scene, and the board's drawn size, centre and piece size written
    // into the rule record from the pictures, as the board does when its scene has loaded.
    Sprite* loadBoard(const std::string& picture) {
        Sprite* board = Sprite::create(picture);
        if (!board) return nullptr;
        board->setPosition(kBoardCentre);
        scene->addChild(board);
        config->tablero.size = engine::Size(board->getContentSize().width * board->getScaleX(),
                                            board->getContentSize().height * board->getScaleY());
        config->tablero.origin = board->getPosition();
        Sprite* chip = Sprite::create("chip_red.png");
        if (!chip) return nullptr;
        config->escalaFicha = kPieceScale;
        config->chip.size = engine::Size(chip->getContentSize().width * kPieceScale,
                                         chip->getContentSize().height * kPieceScale);
        return board;
    }

    // Every point the board draws a piece at: the home squares; one and then two pieces on every track
    // and corridor square; four pieces on every goal.
    std::vector<PiecePoint> everyPiecePoint() {
        std::vector<PiecePoint> points;
        Tablero* board = Tablero::create();
        for (quindal::Casilla* c : board->getCasillas()) {
            if (c->getNumero() < quindal::kPrimeraCasillaPista) continue;
            quindal::Ficha a(1, "red"), b(2, "red"), d(3, "red"), e(4, "red");
            c->ponerFicha(&a);
            points.push_back({c->getNumero(), c->getPosicion(&a), "a piece alone"});
            if (c->isInicio()) continue;
            c->ponerFicha(&b);
            points.push_back({c->getNumero(), c->getPosicion(&a), "the first of two"});
            points.push_back({c->getNumero(), c->getPosicion(&b), "the second of two"});
            if (c->isFin()) {
                c->ponerFicha(&d);
                c->ponerFicha(&e);
                points.push_back({c->getNumero(), c->getPosicion(&d), "the third of four"});
                points.push_back({c->getNumero(), c->getPosicion(&e), "the fourth of four"});
            }
            c->quitarFichas();
        }
        return points;
    }

    quindal::Config* config = nullptr;
    struct {
        engine::Size size;
        Point origin;
        engine::Size chip;
        float scale;
    } saved;
};

struct ScreenClass {
    const char* name;
    float scale;
    std::vector<std::string> directories;
};

const ScreenClass kScreenClasses[] = {
    {"default", 1, {""}},
    {"iphonehd", 2, {"resources-iphonehd", ""}},
    {"ipadhd", 4, {"resources-ipadhd", "resources-ipad", "resources-iphonehd", ""}},
};

TEST_F(BoardPlacementTest, every_piece_lands_on_the_square_drawn_for_it) {
    for (const ScreenClass& sc : kScreenClasses) {
        SCOPED_TRACE(sc.name);
        useScale(sc.scale, sc.directories);
        // The map stands in for the board picture; it has the picture's size, so the geometry is the same.
        ASSERT_NE(loadBoard("tablero.png"), nullptr);
        const engine::Size drawn = config->tablero.size;
        scene->removeAllChildren();
        Sprite* map = Sprite::create(std::string(QUINDAL_ART_CHECK_DIR) + "/tablero-map.png");
        ASSERT_NE(map, nullptr);
        map->setScale(drawn.width / map->getContentSize().width);
        map->setPosition(kBoardCentre);
        scene->addChild(map);

        engine::SoftwareRenderer r(sc.scale);
        director->setRenderer(&r);
        director->tick(0.016f);
        director->setRenderer(nullptr);

        int checked = 0;
        for (const PiecePoint& p : everyPiecePoint()) {
            const engine::Color4B px = r.pixelAtPoint(p.point);
            ++checked;
            EXPECT_TRUE(px.g == kMapMarker && px.r == p.square)
                << "square " << p.square << ", " << p.what << ", drawn at (" << p.point.x << ", " << p.point.y
                << "), lands on "
                << (px.g == kMapMarker ? "square " + std::to_string(px.r) : std::string("no square"));
        }
        EXPECT_GT(checked, 116);
    }
}

TEST_F(BoardPlacementTest, the_board_picture_is_drawn_for_the_board_scene_size) {
    // The corrections of the layout grid are tuned to a square picture; the pieces to half-size pictures.
    for (const ScreenClass& sc : kScreenClasses) {
        SCOPED_TRACE(sc.name);
        useScale(sc.scale, sc.directories);
        Sprite* board = loadBoard("tablero.png");
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->getContentSize().width, board->getContentSize().height);
        EXPECT_EQ(board->getTexture()->getPixelsWide(),
                  static_cast<int>(board->getContentSize().width * sc.scale));
        // At half size the piece picture is the record's own default piece size.
        Sprite* chip = Sprite::create("chip_red.png");
        ASSERT_NE(chip, nullptr);
        EXPECT_FLOAT_EQ(chip->getContentSize().width / 2, 13);
    }
}

// ---- Screenshots ----

// Each scenario builds nodes on the scene; the shot is taken at 1× and 2×.
class ScreenshotTest : public BoardPlacementTest {
protected:
    void shoot(const std::string& name, const std::function<void()>& build) {
        for (float scale : {1.0f, 2.0f}) {
            useScale(scale, scale > 1 ? std::vector<std::string>{"resources-iphonehd", ""}
                                      : std::vector<std::string>{""});
            build();
            engine::SoftwareRenderer r(scale);
            r.setClearColor({30, 60, 40, 255});
            director->setRenderer(&r);
            director->tick(0.016f);
            director->setRenderer(nullptr);
            const std::string path = screenshotPath(name + (scale > 1 ? "@2x.png" : ".png"));
            EXPECT_TRUE(r.writePng(path)) << path;
            last = r.getPixels();
        }
    }

    // The sixteen pieces, each at the point its square gives it.
    void placePieces(const std::vector<std::pair<int, int>>& colourAndSquare) {
        Tablero* board = Tablero::create();
        scene->addChild(board);
        std::vector<quindal::Casilla*> squares = board->getCasillas();
        for (size_t i = 0; i < colourAndSquare.size(); ++i) {
            const auto [colour, square] = colourAndSquare[i];
            pieces.push_back(std::make_unique<quindal::Ficha>(static_cast<int>(i % 4) + 1, kColours[colour]));
            quindal::Ficha* f = pieces.back().get();
            Sprite* s = Sprite::create(std::string("chip_") + kColours[colour] + ".png");
            ASSERT_NE(s, nullptr);
            s->setScale(kPieceScale);
            scene->addChild(s);
            f->setSprite(s);
            f->setCasilla(squares[static_cast<size_t>(square)]);
            squares[static_cast<size_t>(square)]->ponerFicha(f);
        }
        for (quindal::Casilla* c : squares) c->relocate();
    }

    std::vector<std::unique_ptr<quindal::Ficha>> pieces;
    std::vector<uint8_t> last;
};

TEST_F(ScreenshotTest, the_board_with_every_piece_at_home) {
    shoot("board-home", [this] {
        pieces.clear();
        ASSERT_NE(loadBoard("tablero.png"), nullptr);
        std::vector<std::pair<int, int>> home;
        for (int colour = 0; colour < 4; ++colour) {
            for (int i = 0; i < 4; ++i)
                home.push_back({colour, quindal::kPrimeraCasillaInicio + colour * 4 + i});
        }
        placePieces(home);
    });
    EXPECT_FALSE(last.empty());
}

TEST_F(ScreenshotTest, the_board_with_pieces_on_track_corridors_and_goals) {
    shoot("board-spread", [this] {
        pieces.clear();
        ASSERT_NE(loadBoard("tablero.png"), nullptr);
        placePieces({{0, 5},
                     {0, 5},
                     {0, 72},
                     {0, 113},
                     {1, 20},
                     {2, 20},
                     {1, 80},
                     {1, 114},
                     {2, 39},
                     {2, 60},
                     {2, 115},
                     {2, 115},
                     {3, 8},
                     {3, 93},
                     {3, 116},
                     {3, 116}});
    });
    EXPECT_FALSE(last.empty());
}

TEST_F(ScreenshotTest, the_dice_an_alert_and_the_avatar_grid) {
    shoot("dice", [this] {
        for (int v = 1; v <= 6; ++v) {
            Sprite* die = Sprite::create("dado" + std::to_string(v) + ".png");
            ASSERT_NE(die, nullptr);
            die->setPosition(Point(60.0f + (v - 1) * 72.0f, 160));
            die->setScale(1.25f);
            scene->addChild(die);
        }
    });
    shoot("alert", [this] {
        Sprite* box = Sprite::create("dialogBox.png");
        ASSERT_NE(box, nullptr);
        box->setPosition(Point(240, 160));
        box->setOpacity(220);
        scene->addChild(box);
        const engine::Size bs = box->getContentSize();
        engine::Label* message =
            engine::Label::create("¿Seguro que quieres\nabandonar la partida?", "Helvetica-Bold", 24,
                                  engine::Size(bs.width * 0.9f, bs.height * 0.55f),
                                  engine::TextHAlignment::Center, engine::TextVAlignment::Center);
        message->setPosition(Point(bs.width / 2, bs.height * 0.6f));
        box->addChild(message);
        const char* texts[2] = {"Sí", "No"};
        for (int i = 0; i < 2; ++i) {
            Sprite* button = Sprite::create(i == 0 ? "dialogButton.png" : "dialogButton-down.png");
            ASSERT_NE(button, nullptr);
            button->setPosition(Point(bs.width * (i == 0 ? 0.27f : 0.73f), button->getContentSize().height));
            box->addChild(button);
            engine::Label* label =
                engine::Label::create(texts[i], "Helvetica-Bold", 24, button->getContentSize(),
                                      engine::TextHAlignment::Center, engine::TextVAlignment::Center);
            label->setAnchorPoint(Point(0, 0));
            button->addChild(label);
        }
    });
    shoot("avatars", [this] {
        for (int i = 0; i < 40; ++i) {
            Sprite* a = Sprite::create("avatars" + std::to_string(i + 1) + ".png");
            ASSERT_NE(a, nullptr);
            a->setPosition(Point(44.0f + (i % 8) * 56.0f, 286.0f - (i / 8) * 58.0f));
            scene->addChild(a);
        }
    });
    EXPECT_FALSE(last.empty());
}

}  // namespace
}  // namespace arttest
