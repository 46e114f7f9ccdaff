/*
 * Draws small scenes with the software renderer and reads single pixels back to prove where colour
 * landed. The scene tests hand the renderer to the director, add a node, then tick once so that
 * the node's draw reaches the image before any pixel is sampled. The renderer lives on the test's
 * stack, so those tests end by taking it back from the director. The tests without the fixture
 * skip the scene: they call beginFrame and the fill calls themselves and reset the director at
 * both ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "engine/progress_timer.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

constexpr Color4B kRed{255, 0, 0, 255};
// Pixels that nothing has painted read as opaque black, so kBlack in an expectation means "nothing
// was drawn here".
constexpr Color4B kBlack{0, 0, 0, 255};

// A node that draws one flat rectangle over its content.
class Box : public Node {
public:
    // The box is autoreleased, so a test adds it to the scene and never deletes it.
    static Box* create(Size size, Color4B color) {
        auto* b = new Box();
        b->setContentSize(size);
        b->color_ = color;
        b->autorelease();
        return b;
    }
    void draw(Renderer* r, const AffineTransform& t, uint8_t opacity) override {
        Color4B c = color_;
        // The product is computed as int, so it cannot overflow a byte: 255 * 128 = 32640, and
        // 32640 / 255 = 128.
        c.a = static_cast<uint8_t>(c.a * opacity / 255);
        r->fillRect(t, Rect(0, 0, getContentSize().width, getContentSize().height), c);
    }

private:
    Color4B color_;
};

}  // namespace

TEST_F(EngineTest, software_renderer_puts_a_red_box_where_its_node_is) {
    SoftwareRenderer r(1);
    director->setRenderer(&r);
    Box* box = Box::create({40, 20}, kRed);
    box->setPosition(100, 50);  // anchor (0, 0): lower-left corner at (100, 50)
    scene->addChild(box);
    director->tick(0.016f);
    ASSERT_EQ(r.getWidth(), 480);
    ASSERT_EQ(r.getHeight(), 320);
    // The box covers x 100..140 and y 50..70, so 99 and 141 fall just outside its left and right
    // sides.
    EXPECT_EQ(r.pixelAtPoint({120, 60}), kRed);
    EXPECT_EQ(r.pixelAtPoint({99, 60}), kBlack);
    EXPECT_EQ(r.pixelAtPoint({141, 60}), kBlack);
    // Rows run from the top: design y 50..70 is image rows 250..270.
    EXPECT_EQ(r.pixelAt(120, 260), kRed);
    // Row 240 is design y 80 in an image 320 high, which is above the box's top at 70.
    EXPECT_EQ(r.pixelAt(120, 240), kBlack);
    director->setRenderer(nullptr);
}

TEST_F(EngineTest, software_renderer_follows_rotation_scale_and_opacity) {
    SoftwareRenderer r(2);  // twice the design size
    director->setRenderer(&r);
    Box* box = Box::create({40, 10}, kRed);
    box->setAnchorPoint({0, 0});
    box->setPosition(200, 100);
    box->setRotation(-90);  // counter-clockwise: the long side now points up
    scene->addChild(box);
    director->tick(0.016f);
    EXPECT_EQ(r.getWidth(), 960);
    // A quarter turn counter-clockwise sends local (x, y) to (-y, x), so the 40 x 10 box now
    // covers x 190..200 and y 100..140.
    EXPECT_EQ(r.pixelAtPoint({195, 130}), kRed);    // above the pivot, to its left
    EXPECT_EQ(r.pixelAtPoint({220, 105}), kBlack);  // where it was before turning
    // The far corner of the turned box is at (190, 140).
    EXPECT_EQ(r.pixelAtPoint({190.5f, 139.5f}), kRed);
    // At scale 2 a design unit is two pixels wide, so these two probes sit on either side of the
    // edge at x 190.
    EXPECT_EQ(r.pixelAtPoint({189.5f, 139.5f}), kBlack);

    box->setRotation(0);
    box->setOpacity(128);
    director->tick(0.016f);
    // Half-opaque red over black gives about 255 * 128 / 255 = 128. The tolerance leaves room for
    // rounding, while the image's own alpha has to stay at 255.
    Color4B half = r.pixelAtPoint({210, 105});
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_EQ(half.a, 255);
    director->setRenderer(nullptr);
}

TEST(SoftwareRendererTest, a_clip_mask_cuts_what_is_drawn_and_inverted_masks_keep_the_rest) {
    Director::reset();
    SoftwareRenderer r(1);
    r.beginFrame({100, 100});
    AffineTransform id;
    // Fills between beginClipMask and endClipMask shape the mask and leave no colour behind; later
    // fills are cut by it until popClip.
    r.beginClipMask(0.05f, false);
    r.fillRect(id, Rect(0, 0, 50, 100), kRed);  // the left half
    r.endClipMask();
    r.fillRect(id, Rect(0, 0, 100, 100), Color4B{0, 255, 0, 255});
    r.popClip();
    EXPECT_EQ(r.pixelAtPoint({25, 50}), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(r.pixelAtPoint({75, 50}), kBlack);

    // A new frame clears the image: (25, 50) was green in the last one and must be black below.
    r.beginFrame({100, 100});
    r.beginClipMask(0.05f, true);
    r.fillRect(id, Rect(0, 0, 50, 100), kRed);
    r.endClipMask();
    r.fillRect(id, Rect(0, 0, 100, 100), Color4B{0, 0, 255, 255});
    r.popClip();
    EXPECT_EQ(r.pixelAtPoint({25, 50}), kBlack);
    EXPECT_EQ(r.pixelAtPoint({75, 50}), (Color4B{0, 0, 255, 255}));
    Director::reset();
}

TEST(SoftwareRendererTest, writes_a_png_with_the_image_size) {
    Director::reset();
    SoftwareRenderer r(1);
    r.beginFrame({30, 20});
    r.fillRect(AffineTransform(), Rect(0, 0, 10, 10), kRed);
    // The process id keeps test processes that run side by side from writing to the same file.
    std::string path = ::testing::TempDir() + "/quindal_sw_" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(r.writePng(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // In a PNG, 8 signature bytes, a 4-byte chunk length and the 4-byte type IHDR come before the
    // width at offset 16 and the height at offset 20, so 24 bytes are enough.
    unsigned char header[24] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(header[1], 'P');
    // PNG integers are stored high byte first, so a width of 30 is the bytes 0, 0, 0, 30.
    EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], 30);
    EXPECT_EQ((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23], 20);
    EXPECT_FALSE(r.writePng("/nonexistent-dir/x.png"));
    Director::reset();
}

namespace {

// A w x h texture: the left half red, the right half blue, all opaque.
Texture2D* halfAndHalf(int w, int h) {
    // The vector starts zeroed, so the green byte needs no write below.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
            p[3] = 255;
        }
    }
    return Texture2D::createWithPixels("test:half", w, h, std::move(px));
}

}  // namespace

TEST_F(EngineTest, sprites_draw_their_texture_flipped_and_tinted) {
    SoftwareRenderer r(1);
    director->setRenderer(&r);
    Texture2D* t = halfAndHalf(40, 20);
    ASSERT_NE(t, nullptr);
    Sprite* s = Sprite::createWithTexture(t);
    ASSERT_NE(s, nullptr);
    s->setPosition(100, 100);  // centred: covers x 80..120, y 90..110
    scene->addChild(s);
    director->tick(0.016f);
    EXPECT_EQ(r.pixelAtPoint({85, 100}), kRed);
    EXPECT_EQ(r.pixelAtPoint({115, 100}), (Color4B{0, 0, 255, 255}));
    EXPECT_EQ(r.pixelAtPoint({125, 100}), kBlack);

    // Design x 85 is 5 units into the sprite; when flipped it shows the texture's blue right half
    // instead.
    s->setFlipX(true);
    director->tick(0.016f);
    EXPECT_EQ(r.pixelAtPoint({85, 100}), (Color4B{0, 0, 255, 255}));

    s->setFlipX(false);
    // Tinting multiplies channel by channel: red (255, 0, 0) by (0, 255, 255) is zero in all
    // three, with alpha untouched.
    s->setColor({0, 255, 255});  // tinting red by cyan leaves black
    director->tick(0.016f);
    EXPECT_EQ(r.pixelAtPoint({85, 100}), kBlack);
    director->setRenderer(nullptr);
}

TEST_F(EngineTest, a_radial_progress_shows_its_share_clockwise_from_the_top) {
    SoftwareRenderer r(1);
    director->setRenderer(&r);
    std::vector<uint8_t> white(40 * 40 * 4, 255);
    Sprite* s = Sprite::createWithTexture(Texture2D::createWithPixels("test:white", 40, 40, white));
    ProgressTimer* timer = ProgressTimer::create(s);
    timer->setAnchorPoint({0, 0});
    timer->setPosition(100, 100);  // covers 100..140 both ways
    timer->setPercentage(25);      // the upper right quarter
    scene->addChild(timer);
    director->tick(0.016f);
    const Color4B kWhite{255, 255, 255, 255};
    // The centre is (120, 120), so each probe sits in the middle of one quarter. At 25 percent
    // only the upper right shows; at 75 the sweep has passed the lower right and lower left,
    // leaving the upper left dark.
    EXPECT_EQ(r.pixelAtPoint({130, 130}), kWhite);
    EXPECT_EQ(r.pixelAtPoint({130, 110}), kBlack);
    EXPECT_EQ(r.pixelAtPoint({110, 130}), kBlack);
    timer->setPercentage(75);
    director->tick(0.016f);
    EXPECT_EQ(r.pixelAtPoint({130, 110}), kWhite);
    EXPECT_EQ(r.pixelAtPoint({110, 110}), kWhite);
    EXPECT_EQ(r.pixelAtPoint({110, 130}), kBlack);
    director->setRenderer(nullptr);
}
