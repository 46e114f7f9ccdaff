// The game's own screens through the software renderer and through the rasteriser it replaced
// (tests/unit/engine/reference): the main menu and the match screen with every piece on the board, at the
// sizes people play on, differ by at most one unit per channel. Both images are left in match-screens/.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "ai/ordenador.h"
#include "match/tablero_scene.h"
#include "reference_renderer.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

constexpr int kMaxChannelDifference = 1;

class ScreensRenderTest : public MatchTest {
protected:
    // The screen that shows now drawn into each renderer in turn.
    static void drawWith(std::initializer_list<engine::Renderer*> renderers) {
        engine::Director* d = engine::Director::getInstance();
        for (engine::Renderer* r : renderers) {
            d->setRenderer(r);
            d->drawScene();
        }
        d->setRenderer(nullptr);
    }
    // A local match of four colors takes over, the computer playing those in `computers`.
    void startLocalMatch(const std::map<std::string, quindal::ai::Nivel>& computers = {}) {
        engine::Scene* scene = velmorix::createScreenScene("TableroScene");
        ASSERT_NE(scene, nullptr);
        auto* match = dynamic_cast<TableroScene*>(scene->getChildren().front());
        ASSERT_NE(match, nullptr);
        match->createLocalGame(
            {{"red", "avatars3"}, {"blue", "avatars17"}, {"green", "avatars8"}, {"yellow", "avatars30"}},
            computers);
        engine::Director::getInstance()->replaceScene(scene);
    }
    // The largest difference of any channel between the two renderers' images of what shows now.
    int largestDifference(const std::string& name) {
        engine::SoftwareRenderer span;
        engine::ReferenceRenderer reference;
        drawWith({&span, &reference});
        EXPECT_EQ(span.getWidth(), reference.getWidth());
        EXPECT_EQ(span.getHeight(), reference.getHeight());
        const std::string dir = std::string(QUINDAL_BINARY_DIR) + "/match-screens/";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(span.writePng(dir + name + "-span.png"));
        EXPECT_TRUE(engine::writeRgbaPng(dir + name + "-reference.png", reference.getWidth(),
                                         reference.getHeight(), reference.getPixels()));
        const std::vector<uint8_t>& a = span.getPixels();
        const std::vector<uint8_t>& b = reference.getPixels();
        int largest = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            largest = std::max(largest, std::abs(a[i] - b[i]));
        std::printf("%s: largest difference of any channel %d\n", name.c_str(), largest);
        return largest;
    }
};

TEST_F(ScreensRenderTest, the_menu_and_the_match_screen_draw_within_a_unit_of_the_reference) {
    struct Size {
        float w, h;
    };
    for (Size size : {Size{960, 640}, Size{480, 320}, Size{1024, 768}}) {
        const std::string at =
            std::to_string(static_cast<int>(size.w)) + "x" + std::to_string(static_cast<int>(size.h));
        SCOPED_TRACE(at);
        startGame(size.w, size.h);
        velmorix::loadScreen("MainScene");
        run(2);
        ASSERT_NE(screen<MainScene>(), nullptr);
        EXPECT_LE(largestDifference("menu-" + at), kMaxChannelDifference);

        startLocalMatch();
        if (HasFatalFailure()) return;
        run(2);
        ASSERT_NE(screen<TableroScene>(), nullptr);
        EXPECT_LE(largestDifference("match-" + at), kMaxChannelDifference);
        TearDown();
        SetUp();
    }
}

// The menu and the match screen with runs of opaque texels drawn four pixels at a time and one by one:
// the same pixels, at sizes that stretch the pictures by different amounts.
TEST_F(ScreensRenderTest, screens_drawn_four_pixels_at_a_time_equal_those_drawn_one_by_one) {
    auto same = [] {
        engine::SoftwareRenderer vector, single;
        single.setVectorSpans(false);
        drawWith({&vector, &single});
        return vector.getPixels() == single.getPixels();
    };
    for (auto [w, h] : {std::pair{960.0f, 640.0f}, std::pair{1024.0f, 768.0f}, std::pair{1136.0f, 640.0f}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        startGame(w, h);
        velmorix::loadScreen("MainScene");
        run(2);
        EXPECT_TRUE(same()) << "menu";
        startLocalMatch();
        if (HasFatalFailure()) return;
        run(2);
        EXPECT_TRUE(same()) << "match";
        TearDown();
        SetUp();
    }
}

// The game's screens while they move, drawn by a renderer that redraws only what changed since its
// last frame and by one that draws every frame whole: the images are the same pixel for pixel. The
// cases: the start-up (splash, fades into the menu), the menu opening the match set-up, and a match
// the computer plays for all four colors (dice rolling, pieces walking, turns changing, kills).
TEST_F(ScreensRenderTest, screens_redrawn_where_they_changed_equal_the_whole_redraw_pixel_for_pixel) {
    struct Case {
        const char* name;
        std::function<void()> start;
        float seconds, dt;   // how long it runs, a frame
        bool changesLittle;  // most frames redraw a small part of the image
    };
    const Case cases[] = {
        {"start-up into the menu", [] {}, 4, 1.0f / 30, false},
        {"menu to the set-up",
         [this] {
             run(3.5f);
             ASSERT_NE(screen<MainScene>(), nullptr);
             tap(screen<MainScene>()->getTableroButton());
         },
         1.5f, 1.0f / 30, false},
        {"computers playing",
         [this] {
             quindal::Quindal::sharedInstance()->getGenerador().sembrar(5);
             std::map<std::string, quindal::ai::Nivel> computers;
             for (const char* c : {"red", "blue", "green", "yellow"})
                 computers[c] = quindal::ai::Nivel::Normal;
             startLocalMatch(computers);
         },
         25, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame(480, 320);
        c.start();
        if (HasFatalFailure()) return;
        engine::SoftwareRenderer changed;
        size_t redrawn = 0, whole = 0;
        const long frames = std::lround(c.seconds / c.dt);
        for (long n = 0; n < frames; ++n) {
            run(c.dt, c.dt);
            engine::SoftwareRenderer full;
            full.setRedrawChangedOnly(false);
            drawWith({&full, &changed});
            redrawn += changed.getRedrawnPixels();
            whole += static_cast<size_t>(full.getWidth()) * full.getHeight();
            const std::vector<uint8_t>& a = changed.getPixels();
            const std::vector<uint8_t>& b = full.getPixels();
            ASSERT_EQ(a.size(), b.size());
            const auto off = std::mismatch(a.begin(), a.end(), b.begin());
            ASSERT_TRUE(off.first == a.end())
                << "frame " << n << ": pixel (" << (off.first - a.begin()) / 4 % full.getWidth() << ", "
                << (off.first - a.begin()) / 4 / full.getWidth() << ") differs";
        }
        std::printf("%s: %.1f %% of the pixels redrawn\n", c.name,
                    100.0 * redrawn / std::max<size_t>(whole, 1));
        if (c.changesLittle) {
            EXPECT_LT(redrawn, whole / 4);
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace matchtest
