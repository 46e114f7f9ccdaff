/*
 * Draws one yellow label through the software renderer in a single tick, then sorts the yellow
 * pixels by whether they fall in the label's bounding box, which must hold them all.
 */
#include <gtest/gtest.h>

#include "engine/label.h"
#include "engine/loaders.h"
#include "engine/software_renderer.h"
#include "engine_fixture.h"
#include "engine_sdl/sdl_loaders.h"

using namespace engine;
using enginetest::EngineTest;

TEST_F(EngineTest, labels_draw_their_text_in_their_color) {
    sdl::installLoaders();
    SoftwareRenderer r(1);
    director->setRenderer(&r);
    Label* label = Label::create("WWWW", "Helvetica-Bold", 40);
    ASSERT_NE(label, nullptr);
    label->setColor({255, 255, 0});
    label->setPosition(240, 160);
    scene->addChild(label);
    director->tick(0.016f);
    // Count yellow pixels inside the label's box and outside it.
    Rect box = label->boundingBox();
    int inside = 0, outside = 0;
    for (int y = 0; y < r.getHeight(); ++y) {
        for (int x = 0; x < r.getWidth(); ++x) {
            Color4B c = r.pixelAt(x, y);
            if (c.r < 200 || c.g < 200 || c.b > 60) continue;
            // Pixel rows count down from the top while node y grows upwards, so the pixel's centre
            // is flipped before the box test.
            Vec2 p(x + 0.5f, r.getHeight() - y - 0.5f);
            (box.containsPoint(p) ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    // The renderer is a local, so the director must let go of it before the test returns.
    director->setRenderer(nullptr);
    setFontLoader(nullptr);
    setImageLoader(nullptr);
}
