// Pixel checks through the software renderer: clipping masks and nine-slice corners.
#include <gtest/gtest.h>

#include "engine/clipping_node.h"
#include "engine/scale9_sprite.h"
#include "engine/software_renderer.h"
#include "widgets_fixture.h"

using namespace engine;
using namespace widgetstest;

namespace {

// Pixels are compared with these for exact equality, so each colour is fully opaque; black is what
// the tests expect wherever nothing was drawn.
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kBlack{0, 0, 0, 255};

// A w x h texture whose left half has alpha leftAlpha and right half rightAlpha (white).
Texture2D* halvesTexture(int w, int h, uint8_t leftAlpha, uint8_t rightAlpha) {
    // Starting every byte at 255 gives white, opaque pixels, so the loop below has only the alpha
    // byte of each pixel left to write. The cast makes the whole product a size_t instead of an
    // int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y) {
        // For w = 40, x from 0 to 19 gets leftAlpha and 20 to 39 gets rightAlpha; an odd width
        // would give the extra column to the right half.
        for (int x = 0; x < w; ++x)
            px[(static_cast<size_t>(y) * w + x) * 4 + 3] = x < w / 2 ? leftAlpha : rightAlpha;
    }
    return Texture2D::createWithPixels("halves", w, h, std::move(px));
}

// A 30 x 30 picture cut in thirds: red corners, green edges, a blue centre.
Texture2D* ninePatchTexture() {
    std::vector<uint8_t> px(30 * 30 * 4);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Each comparison adds 1 when the pixel lies in the middle third of that axis: (5, 5)
            // gives 0 and is red, (15, 5) gives 1 and is green, (15, 15) gives 2 and is blue.
            const int edges = (x / 10 == 1) + (y / 10 == 1);
            const Color4B c = edges == 0 ? kRed : edges == 1 ? kGreen : kBlue;
            uint8_t* p = &px[(static_cast<size_t>(y) * 30 + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return Texture2D::createWithPixels("ninepatch", 30, 30, std::move(px));
}

}  // namespace

TEST_F(WidgetsTest, clipping_node_shows_its_children_only_through_the_stencil) {
    struct Case {
        const char* name;
        float threshold;
        bool inverted;
        bool leftShown, rightShown;
    };
    // The stencil's left half is opaque, its right half faint (alpha 100).
    const Case cases[] = {
        {"threshold cuts the faint half", 0.5f, false, true, false},
        {"inverted shows only the faint half", 0.5f, true, false, true},
        {"threshold 1 counts every drawn pixel", 1.0f, false, true, true},
        {"inverted at threshold 0 hides all the stencil draws", 0.0f, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Google Test has already run SetUp before the body and runs TearDown again after it, so
        // both must stand being called twice in a row.
        SetUp();
        SoftwareRenderer r(1);
        director->setRenderer(&r);
        Sprite* stencil = Sprite::createWithTexture(halvesTexture(40, 40, 255, 100));
        stencil->setAnchorPoint({0, 0});
        ClippingNode* clip = ClippingNode::create(stencil);
        // At 0.5 the faint half falls short, since 100 / 255 is about 0.39, and the opaque half
        // passes; inverting swaps the two. The rows for 1 and 0 pin the ends of the range, where 1
        // lets even the faint half count instead of asking for full opacity.
        clip->setAlphaThreshold(c.threshold);
        clip->setInverted(c.inverted);
        clip->setPosition(100, 100);
        clip->addChild(LayerColor::create(kRed, 40, 40));
        scene->addChild(clip);
        director->tick(0.016f);
        // Comparing the result of == with the expected flag lets one line check both the shown and
        // the hidden case. The stencil spans 100 to 140, so x = 110 lies in its left half and x =
        // 130 in its right.
        EXPECT_EQ(r.pixelAtPoint({110, 120}) == kRed, c.leftShown);
        EXPECT_EQ(r.pixelAtPoint({130, 120}) == kRed, c.rightShown);
        EXPECT_EQ(r.pixelAtPoint({90, 120}), kBlack);  // the stencil itself is never shown
        TearDown();
    }
}

TEST_F(WidgetsTest, clipping_node_cuts_a_child_larger_than_its_stencil) {
    SoftwareRenderer r(2);
    director->setRenderer(&r);
    Sprite* stencil = Sprite::createWithTexture(halvesTexture(40, 40, 255, 255));
    stencil->setAnchorPoint({0, 0});
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setPosition(100, 100);
    clip->setScale(0.5f);  // the stencil covers 100..120
    // At half scale this child would reach from 100 to 200 on both axes, so the black pixels just
    // past 120 can only come from the clipping.
    clip->addChild(LayerColor::create(kRed, 200, 200));
    scene->addChild(clip);
    director->tick(0.016f);
    EXPECT_EQ(r.pixelAtPoint({119.5f, 119.5f}), kRed);
    EXPECT_EQ(r.pixelAtPoint({120.5f, 110}), kBlack);
    EXPECT_EQ(r.pixelAtPoint({110, 120.5f}), kBlack);
}

TEST_F(WidgetsTest, nine_slice_keeps_its_corners_unscaled) {
    SoftwareRenderer r(1);
    director->setRenderer(&r);
    Scale9Sprite* s =
        Scale9Sprite::createWithSpriteFrame(SpriteFrame::create(ninePatchTexture(), Rect(0, 0, 30, 30)));
    // An ASSERT, not an EXPECT, because the lines below dereference s.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getPreferredSize(), Size(30, 30));
    // No insets are set here, so the 10 is the default: a third of the 30-point frame, which
    // matches the thirds of the picture.
    EXPECT_FLOAT_EQ(s->getInsetLeft(), 10);
    s->setAnchorPoint({0, 0});
    s->setPosition(50, 50);
    // With corners of 10 points, the middle column stretches to 90 - 20 = 70 and the middle row to
    // 60 - 20 = 40.
    s->setPreferredSize({90, 60});  // covers 50..140 x 50..110
    scene->addChild(s);
    director->tick(0.016f);

    struct Probe {
        Vec2 at;
        Color4B expected;
    };
    // Probes at half points fall inside a pixel and not on a border: 50.5 and 139.5 are half a
    // point within the sprite's sides at 50 and 140, 49.5 and 140.5 half a point beyond them.
    const Probe probes[] = {
        {{50.5f, 50.5f}, kRed},   {{59.5f, 59.5f}, kRed},     // bottom-left corner, still 10 x 10
        {{139.5f, 109.5f}, kRed}, {{130.5f, 100.5f}, kRed},   // top-right corner
        {{50.5f, 109.5f}, kRed},  {{139.5f, 50.5f}, kRed},    // the other two
        {{95.5f, 55.5f}, kGreen}, {{95.5f, 105.5f}, kGreen},  // bottom and top edges, stretched
        {{55.5f, 80.5f}, kGreen}, {{135.5f, 80.5f}, kGreen},  // left and right edges
        {{95.5f, 80.5f}, kBlue},                              // the centre
        {{49.5f, 80.5f}, kBlack}, {{140.5f, 80.5f}, kBlack},  // outside
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "at " << p.at.x << ", " << p.at.y);
        EXPECT_EQ(r.pixelAtPoint(p.at), p.expected);
    }

    // Smaller than two corners: the corners shrink and fill it.
    s->setPreferredSize({10, 10});
    // The new size reaches the pixels with the next frame. Two corners of 10 need 20 points but
    // have 10, so each shrinks to 5 and they meet at 55: 51.5 falls in the lower-left one, 58.5 in
    // the upper-right one, and 60.5 is past the sprite's end at 60.
    director->tick(0.016f);
    EXPECT_EQ(r.pixelAtPoint({51.5f, 51.5f}), kRed);
    EXPECT_EQ(r.pixelAtPoint({58.5f, 58.5f}), kRed);
    EXPECT_EQ(r.pixelAtPoint({60.5f, 55}), kBlack);
}
