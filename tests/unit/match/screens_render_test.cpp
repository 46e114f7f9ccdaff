// The game's own screens through the software renderer and through the rasteriser it replaced
// (engine/reference): the main menu and the match screen with every piece on the board, at the sizes
// people play on, differ by at most one unit per channel. Both images are left in match-screens/.
#include <cstdio>
#include <cstdlib>

#include "match/tablero_scene.h"
#include "reference_renderer.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

constexpr int kMaxChannelDifference = 1;

class ScreensRenderTest : public MatchTest {
protected:
    // The largest difference of any channel between the two renderers' images of what shows now.
    int largestDifference(const std::string& name) {
        engine::SoftwareRenderer span;
        engine::ReferenceRenderer reference;
        engine::Director* d = engine::Director::getInstance();
        d->setRenderer(&span);
        d->drawScene();
        d->setRenderer(&reference);
        d->drawScene();
        d->setRenderer(nullptr);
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

        engine::Scene* scene = velmorix::createScreenScene("TableroScene");
        ASSERT_NE(scene, nullptr);
        auto* match = dynamic_cast<TableroScene*>(scene->getChildren().front());
        ASSERT_NE(match, nullptr);
        match->createLocalGame(
            {{"red", "avatars3"}, {"blue", "avatars17"}, {"green", "avatars8"}, {"yellow", "avatars30"}});
        engine::Director::getInstance()->replaceScene(scene);
        run(2);
        ASSERT_NE(screen<TableroScene>(), nullptr);
        EXPECT_LE(largestDifference("match-" + at), kMaxChannelDifference);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace matchtest
