// The software renderer against the rasteriser it replaced (tests/unit/engine/reference): scenes of every
// kind of node, drawn by both from the same state at several scales, differ by at most one unit per channel.
// Both images of each scene are left in render-comparison/ for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/clipping_node.h"
#include "engine/label.h"
#include "engine/loaders.h"
#include "engine/particle_system.h"
#include "engine/progress_timer.h"
#include "engine/scale9_sprite.h"
#include "engine/software_renderer.h"
#include "engine_sdl/sdl_loaders.h"
#include "reference_renderer.h"
#include "widgets_fixture.h"

using namespace engine;
using namespace widgetstest;

namespace {

// The renderer may round a sample or a blend differently from the reference, never by more.
constexpr int kMaxChannelDifference = 1;

// An odd-sized picture with every kind of texel: a color gradient, a soft round edge, clear corners
// and a hard-edged opaque bar, so sampling between texels of different alpha is exercised.
Texture2D* testPicture() {
    constexpr int kW = 37, kH = 29;
    std::vector<uint8_t> px(kW * kH * 4);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            // The half added takes the texel's center, and dividing by half the size maps the
            // picture to -1..1 on both axes. So d is 0 in the middle, 1 on the ellipse touching
            // the sides and about 1.4 in the corners.
            const double dx = (x + 0.5 - kW / 2.0) / (kW / 2.0), dy = (y + 0.5 - kH / 2.0) / (kH / 2.0);
            const double d = std::sqrt(dx * dx + dy * dy);
            p[0] = static_cast<uint8_t>(255 * x / (kW - 1));
            p[1] = static_cast<uint8_t>(255 * y / (kH - 1));
            // Climbs by 7 per column and 13 per row and wraps at 256, which puts abrupt jumps
            // between neighboring texels next to the smooth red and green ramps.
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
            // Opaque up to d = 0.75, then falling to clear at d = 1; d = 0.9 gives 0.4, an alpha
            // of about 102. The clamp comes before the cast because the corners would give
            // negative values.
            p[3] = static_cast<uint8_t>(std::clamp((1.0 - d) * 4, 0.0, 1.0) * 255);
            // Set after the soft alpha and over the full width, so rows 12 to 15 stay opaque out
            // to the picture's sides, where the ellipse has already faded.
            if (y >= 12 && y < 16) p[3] = 255;  // the bar
        }
    }
    return Texture2D::createWithPixels("comparison-picture", kW, kH, std::move(px));
}

// The position is the sprite's center. With odd sides that matters: at x = 40 and scale 1 the 37
// texels run from 21.5 to 58.5, so the edges cut through pixels.
Sprite* pictureSprite(Vec2 at, float rotation, float scaleX, float scaleY) {
    Sprite* s = Sprite::createWithTexture(testPicture());
    s->setPosition(at);
    s->setRotation(rotation);
    s->setScaleX(scaleX);
    s->setScaleY(scaleY);
    return s;
}

// Covers no turn, a quarter turn, nearly a half turn and odd angles, both enlarged and shrunk. The
// redraw test picks these children by index, so adding one in the middle changes which pieces it
// moves.
void sprites(Scene* scene) {
    scene->addChild(pictureSprite({40, 40}, 0, 1, 1));
    scene->addChild(pictureSprite({100.3f, 50.7f}, 17, 1.6f, 1.6f));
    scene->addChild(pictureSprite({200, 60}, 90, 2.3f, 0.7f));
    scene->addChild(pictureSprite({300.25f, 200.5f}, -33.3f, 3.1f, 3.1f));
    scene->addChild(pictureSprite({420, 100}, 181, 0.37f, 0.37f));
    Sprite* flipped = pictureSprite({400, 250}, 45, 4, 2.5f);
    flipped->setFlipX(true);
    flipped->setFlipY(true);
    scene->addChild(flipped);
    // Off the image's edge on two sides.
    scene->addChild(pictureSprite({2, 318}, 10, 3, 3));
}

// Each of the 4 tints meets each of the 5 opacities, 20 sprites in rows of ten. For i = 13 the
// column is 3 and the row 1, which gives position (165, 110) and a turn of 91 degrees. An opacity
// of 3 leaves so little color that rounding shows most.
void tintAndOpacity(Scene* scene) {
    const Color3B tints[] = {{255, 255, 255}, {255, 128, 0}, {10, 200, 255}, {90, 90, 90}};
    const uint8_t opacities[] = {255, 200, 128, 77, 3};
    int i = 0;
    for (Color3B tint : tints) {
        for (uint8_t opacity : opacities) {
            Sprite* s = pictureSprite({30.0f + 45 * (i % 10), 40.0f + 70 * (i / 10)}, 7.0f * i, 1.4f, 1.4f);
            s->setColor(tint);
            s->setOpacity(opacity);
            scene->addChild(s);
            ++i;
        }
    }
}

void labels(Scene* scene) {
    // The loaders have to be in place before the labels are created. They outlast the scene, which
    // is why the tests that build it set them back to null at their end.
    sdl::installLoaders();
    const char* texts[] = {"Partida local", "¿Seguro que deseas salir?", "1234567890"};
    float y = 280;
    for (const char* text : texts) {
        Label* l = Label::create(text, "Helvetica-Bold", 23);
        l->setPosition(220.5f, y);
        l->setColor({255, 220, 40});
        scene->addChild(l);
        y -= 60;
    }
    // Added last, as child 3, which the redraw test relies on when it scales this label and
    // rewrites child 0.
    Label* turned = Label::create("Quindál", "Helvetica", 31);
    turned->setPosition(240, 80);
    turned->setRotation(-21);
    turned->setScale(1.7f);
    turned->setOpacity(170);
    scene->addChild(turned);
}

void colorLayers(Scene* scene) {
    scene->addChild(LayerColor::create({40, 90, 160, 255}, 480, 320));
    // Fractional sizes and positions on purpose: this layer runs from 30.3 to 230.8 across, so its
    // edges fall inside pixels and not on their borders.
    LayerColor* half = LayerColor::create({255, 0, 0, 128}, 200.5f, 150.25f);
    half->setPosition(30.3f, 40.6f);
    scene->addChild(half);
    LayerColor* faint = LayerColor::create({0, 255, 80, 20}, 300, 100);
    faint->setPosition(100, 100);
    faint->setRotation(12);
    scene->addChild(faint);
    LayerColor* dim = LayerColor::create({0, 0, 0, 200}, 480, 320);
    dim->setOpacity(150);
    scene->addChild(dim);
}

// Adds a radial timer and a bar for each share, so even child indices are radial and odd ones are
// bars. Child 4, which the redraw test runs, is the radial timer at 37.5. The shares include the
// empty and full ends as well as values between them.
void radialProgress(Scene* scene) {
    const float shares[] = {0, 13, 37.5f, 50, 62, 88, 100};
    float x = 40;
    for (float share : shares) {
        ProgressTimer* timer = ProgressTimer::create(Sprite::createWithTexture(testPicture()));
        timer->setPosition(x, 200);
        timer->setScale(1.8f);
        timer->setPercentage(share);
        scene->addChild(timer);
        ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(testPicture()));
        bar->setType(ProgressTimerType::Bar);
        // Midpoint and change rate are set so that the bar varies along x only; the rotation then
        // keeps its cut edge from following a pixel column.
        bar->setMidpoint({0, 0.5f});
        bar->setBarChangeRate({1, 0});
        bar->setPosition(x, 80);
        bar->setRotation(30);
        bar->setPercentage(share);
        scene->addChild(bar);
        x += 65;
    }
}

// The inner rectangle splits the 37 by 29 picture into columns of 10, 17 and 10 and rows of 9, 11
// and 9. The sizes cover the natural one, stretching on both axes, a long flat one, and 20 by 20,
// where the side columns use up the whole width and only 2 units of height remain for the middle
// row.
void nineSlice(Scene* scene) {
    const Size sizes[] = {{37, 29}, {90.5f, 60}, {300, 41}, {20, 20}};
    float y = 20;
    for (Size size : sizes) {
        Scale9Sprite* s = Scale9Sprite::createWithSpriteFrame(
            SpriteFrame::create(testPicture(), Rect(0, 0, 37, 29)), Rect(10, 9, 17, 11));
        s->setAnchorPoint({0, 0});
        s->setPosition(20.5f, y);
        s->setPreferredSize(size);
        scene->addChild(s);
        // Stacks the sprites upwards with a gap of 12: they start at 20, 61, 133 and 186.
        y += size.height + 12;
    }
    Scale9Sprite* turned = Scale9Sprite::createWithSpriteFrame(
        SpriteFrame::create(testPicture(), Rect(0, 0, 37, 29)), Rect(10, 9, 17, 11));
    turned->setPreferredSize({140, 90});
    turned->setPosition(380, 160);
    turned->setRotation(-40);
    turned->setColor({200, 255, 120});
    scene->addChild(turned);
}

void clipping(Scene* scene) {
    struct Clip {
        float threshold;
        bool inverted;
        Vec2 at;
    };
    const Clip clips[] = {{0.05f, false, {80, 160}},
                          {0.5f, false, {200, 160}},
                          {0.5f, true, {320, 160}},
                          {1, false, {420, 60}}};
    for (const Clip& c : clips) {
        // Scaled by 2.6 and turned by 25 degrees, the stencil is about 119 wide and 109 high, just
        // inside the fill of 120 by 120. So the stencil alone decides the outline, and the
        // inverted clip shows the fill around it.
        Sprite* stencil = pictureSprite({0, 0}, 25, 2.6f, 2.6f);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->setInverted(c.inverted);
        clip->setPosition(c.at);
        LayerColor* fill = LayerColor::create({255, 60, 60, 255}, 120, 120);
        fill->setPosition(-60, -60);
        clip->addChild(fill);
        // A clip inside the clip: only where both stencils pass.
        ClippingNode* inner = ClippingNode::create(LayerColor::create({0, 0, 0, 255}, 40, 90));
        inner->addChild(pictureSprite({10, 10}, -15, 3, 3));
        // Added after the fill, so it is the clip's last child; the redraw test finds it through
        // getChildren().back().
        clip->addChild(inner);
        scene->addChild(clip);
    }
}

void particles(Scene* scene) {
    std::string error;
    // Fills its 120 particles in about 0.3 s at 400 a second. Lives run from 1.5 to 2.5 s, so
    // after the 90 frames the comparison runs, the cloud has spread and is still close to full.
    auto d = parseParticleDescriptor(R"({
        "totalParticles": 120, "emissionRate": 400, "duration": -1,
        "life": 2, "lifeVariance": 0.5, "speed": 70, "speedVariance": 30,
        "angle": 90, "angleVariance": 180, "gravity": [0, -20], "positionVariance": [30, 10],
        "startSize": 14, "startSizeVariance": 6, "endSize": 2,
        "startColor": [1, 0.6, 0.1, 0.9], "startColorVariance": [0, 0.3, 0.1, 0.1],
        "endColor": [0.2, 0.4, 1, 0.1]
    })",
                                     &error);
    // ASSERT returns from this builder only, not from the test calling it; the failure is recorded
    // and the scene stays without particles.
    ASSERT_TRUE(d) << error;
    ParticleSystem* p = ParticleSystem::createWithDescriptor(*d);
    p->setPosition(240, 160);
    scene->addChild(p);
}

// Triangles whose corners have different colors (flat and over the picture), drawn directly.
class CornerColors : public Node {
public:
    // The new node is autoreleased, so it has to be added to a parent to stay alive beyond the
    // current pool.
    static CornerColors* create(Texture2D* texture) {
        auto* n = new CornerColors();
        n->texture_ = texture;
        n->autorelease();
        return n;
    }
    // Hands the triangles to the renderer without going through a sprite. The corners are given in
    // node coordinates and pass through t first. The node's opacity is ignored, so the alphas of
    // the corners alone decide how the color fades, from 255 down to 10 in the flat triangle.
    void draw(Renderer* r, const AffineTransform& t, uint8_t) override {
        const Vertex flat[] = {{t.apply({20, 20}), {0, 0}, {255, 0, 0, 255}},
                               {t.apply({230, 40}), {0, 0}, {0, 255, 0, 128}},
                               {t.apply({90, 290}), {0, 0}, {0, 0, 255, 10}}};
        r->drawTriangles(nullptr, flat, 3);
        const Vertex textured[] = {{t.apply({250, 30}), {0, 1}, {255, 255, 255, 255}},
                                   {t.apply({470, 60}), {1, 1}, {255, 40, 0, 200}},
                                   {t.apply({300.5f, 300.5f}), {0.5f, 0}, {0, 90, 255, 60}}};
        r->drawTriangles(texture_.get(), textured, 3);
    }

private:
    // Owned by the node, since the picture is made only for it and is still needed whenever the
    // scene is drawn.
    RefPtr<Texture2D> texture_;
};

void cornerColors(Scene* scene) {
    // An opaque gray base, so the translucent corners have a color to blend with.
    scene->addChild(LayerColor::create({60, 60, 60, 255}, 480, 320));
    scene->addChild(CornerColors::create(testPicture()));
}

// The position stays at -1 as long as no difference was found, so x and y may be used as a pixel
// only when largest is above 0.
struct Difference {
    int largest = 0;
    size_t pixels = 0;   // pixels with any channel off by more than kMaxChannelDifference
    int x = -1, y = -1;  // where the largest is
};

// Walks both RGBA buffers a pixel at a time and stops at the end of the shorter one, so a
// difference in size goes unnoticed here and the caller has to check it first. With a width of
// 480, byte 1924 is pixel 481, which is (1, 1).
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); i += 4) {
        // Fully clear in both: straight color means nothing there (a faint enough source leaves any).
        if (a[i + 3] == 0 && b[i + 3] == 0) continue;
        int worst = 0;
        // The bytes are promoted to int before subtracting, so a smaller value in a does not wrap
        // around.
        for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(a[i + ch] - b[i + ch]));
        if (worst > kMaxChannelDifference) ++d.pixels;
        // Strictly greater, so among equally bad pixels the first in row order is the one
        // reported.
        if (worst > d.largest) {
            d.largest = worst;
            d.x = static_cast<int>(i / 4 % width);
            d.y = static_cast<int>(i / 4 / width);
        }
    }
    return d;
}

// Needs a Difference with a found position; with x and y at -1 the index would lie before the
// buffer. The caller meets this by using it only in a failure message.
std::string describe(const std::vector<uint8_t>& px, const Difference& d, int width) {
    const uint8_t* p = &px[(static_cast<size_t>(d.y) * width + d.x) * 4];
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

}  // namespace

// Builds each scene anew for each scale, runs its frames, then has both renderers draw it and
// compares the images. The pictures are written whether or not they agree, so a failing case can
// be looked at as well.
TEST_F(WidgetsTest, the_span_renderer_draws_every_scene_within_a_unit_of_the_reference) {
    struct Case {
        const char* name;
        std::function<void(Scene*)> build;
        float ticks;  // frames of 1/60 s run before drawing (particles need time to spread)
        Color4B clear;
    };
    const Case cases[] = {
        {"sprites", sprites, 1, {0, 0, 0, 255}},
        {"tint-opacity", tintAndOpacity, 1, {30, 60, 40, 255}},
        {"labels", labels, 1, {40, 60, 40, 255}},
        {"color-layers", colorLayers, 1, {0, 0, 0, 255}},
        {"radial-progress", radialProgress, 1, {255, 255, 255, 255}},
        {"nine-slice", nineSlice, 1, {0, 0, 0, 255}},
        {"clipping", clipping, 1, {20, 20, 20, 255}},
        {"particles", particles, 90, {0, 0, 0, 255}},
        {"corner-colors", cornerColors, 1, {0, 0, 0, 255}},
        // A clear background: the blend keeps straight alpha.
        {"sprites-on-clear", sprites, 1, {0, 0, 0, 0}},
        {"tint-opacity-on-clear", tintAndOpacity, 1, {255, 255, 255, 0}},
    };
    int largest = 0;
    const std::string dir = std::string(QUINDAL_BINARY_DIR) + "/render-comparison/";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        // At 1.5, whole positions in the scene can land in the middle of a pixel, which whole
        // scales do not produce.
        for (float scale : {1.0f, 1.5f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            // Every case and scale runs between its own SetUp and TearDown, because the builders
            // only add to the scene and the pieces would otherwise pile up.
            SetUp();
            c.build(scene);
            // All the time passes before the first draw. A tick between the two draws would move
            // the particles and compare different states.
            ticks(static_cast<int>(c.ticks), 1.0f / 60);
            SoftwareRenderer span(scale);
            ReferenceRenderer reference(scale);
            span.setClearColor(c.clear);
            reference.setClearColor(c.clear);
            director->setRenderer(&span);
            director->drawScene();
            director->setRenderer(&reference);
            director->drawScene();
            // Both renderers are locals of this iteration, so the director must let go of them
            // before they are destroyed.
            director->setRenderer(nullptr);
            // The comparison uses one width for both images and stops at the shorter buffer, so
            // the sizes have to match before it means anything.
            ASSERT_EQ(span.getWidth(), reference.getWidth());
            ASSERT_EQ(span.getHeight(), reference.getHeight());
            const Difference d = compare(span.getPixels(), reference.getPixels(), span.getWidth());
            largest = std::max(largest, d.largest);
            // The streamed message is evaluated only on failure, when the largest difference is at
            // least 2 and its position is therefore set.
            EXPECT_LE(d.largest, kMaxChannelDifference)
                << d.pixels << " pixels differ by more; the largest, " << d.largest << ", at (" << d.x << ", "
                << d.y << ") where the span renderer has " << describe(span.getPixels(), d, span.getWidth())
                << " and the reference " << describe(reference.getPixels(), d, span.getWidth());
            const std::string stem = dir + c.name + "@" + std::to_string(scale).substr(0, 3);
            EXPECT_TRUE(span.writePng(stem + "-span.png"));
            EXPECT_TRUE(writeRgbaPng(stem + "-reference.png", reference.getWidth(), reference.getHeight(),
                                     reference.getPixels()));
            TearDown();
        }
    }
    // Puts the number into the test report, so a drift within the tolerance can be seen without a
    // failure.
    RecordProperty("largest_difference", largest);
    std::printf("largest difference of any channel in any scene: %d\n", largest);
    // The label scene installed these for the whole process; clearing them keeps later tests from
    // depending on this one having run.
    setFontLoader(nullptr);
    setImageLoader(nullptr);
}

// Redrawing only what changed since the last frame gives the image a whole redraw gives, pixel for
// pixel, frame after frame, while pieces move, fade, turn, change text, come and go, and clips move.
TEST_F(WidgetsTest, a_frame_redrawn_where_it_changed_equals_the_whole_redraw_pixel_for_pixel) {
    using Step = std::function<void(Scene*, int)>;
    // Picks a child by position and wraps around, so an index stays valid when a step has removed
    // pieces. The scene must have at least one child, or the remainder would divide by zero.
    auto child = [](Scene* s, size_t i) { return s->getChildren()[i % s->getChildren().size()]; };
    struct Case {
        const char* name;
        std::function<void(Scene*)> build;
        Step step;  // what changes before frame n
        Color4B clear;
        bool changesLittle;  // most frames redraw less than the whole image
    };
    const Case cases[] = {
        {"sprites moving and turning",
         sprites,
         [&](Scene* s, int n) {
             // This sprite moves on from where it is, while the rotation below is worked out from
             // n, so frame 0 leaves that one at its built angle.
             Node* a = child(s, 1);
             a->setPosition(a->getPosition() + Vec2(3.3f, -1.7f));
             child(s, 3)->setRotation(-33.3f + 7.5f * n);
         },
         {0, 0, 0, 255},
         true},
        {"fading",
         tintAndOpacity,
         [&](Scene* s, int n) {
             // Over the ten frames this falls from 255 to 75 while the other rises from 0 to 90.
             // Running 14 frames or more would make 255 - 20 * n negative and wrap the cast.
             child(s, 2)->setOpacity(static_cast<uint8_t>(255 - 20 * n));
             child(s, 11)->setOpacity(static_cast<uint8_t>(10 * n));
         },
         {30, 60, 40, 255},
         true},
        {"labels with new text",
         labels,
         [&](Scene* s, int n) {
             // Child 0 must be one of the labels, as the cast is not checked. The text grows from
             // "Turno 0" to "Turno 63", so the area to redraw changes in width along with the
             // letters.
             dynamic_cast<Label*>(child(s, 0))->setString("Turno " + std::to_string(n * 7));
             child(s, 3)->setScale(1.7f + 0.05f * n);
         },
         {40, 60, 40, 255},
         true},
        {"particles", particles, [](Scene*, int) {}, {0, 0, 0, 255}, true},
        {"radial timer running",
         radialProgress,
         [&](Scene* s, int n) { dynamic_cast<ProgressTimer*>(child(s, 4))->setPercentage(5.0f * n); },
         {255, 255, 255, 255},
         true},
        {"clips moving",
         clipping,
         [&](Scene* s, int n) {
             // Moves the second clip as a whole, its stencil and content together, from x = 200 to
             // 240.5.
             child(s, 1)->setPosition(Vec2(200 + 4.5f * n, 160));
             // In the inverted clip only the nested clip moves, so the change happens inside an
             // outer stencil that stays where it is.
             Node* inner = child(s, 2)->getChildren().back();
             inner->setPosition(inner->getPosition() + Vec2(-2, 1.5f));
         },
         {20, 20, 20, 255},
         true},
        {"a clip shown and hidden",
         clipping,
         [&](Scene* s, int n) { child(s, 3)->setVisible(n % 2 == 0); },
         {20, 20, 20, 255},
         false},
        {"pieces added, removed and raised",
         sprites,
         [&](Scene* s, int n) {
             // Frames 0, 3, 6 and 9 add a sprite, 1, 4 and 7 remove one, and 2, 5 and 8 raise the
             // first child by giving it n as its order. More are added than removed, so the scene
             // does not run empty.
             if (n % 3 == 0) s->addChild(pictureSprite({20.0f + 30 * n, 150}, 5.0f * n, 1.2f, 1.2f));
             if (n % 3 == 1) child(s, 2)->removeFromParent();
             if (n % 3 == 2) s->reorderChild(child(s, 0), n);
         },
         {0, 0, 0, 255},
         true},
        {"translucent layers on a clear image",
         colorLayers,
         [&](Scene* s, int n) { child(s, 1)->setPosition(Vec2(30.3f + 6 * n, 40.6f + 2 * n)); },
         {0, 0, 0, 0},
         false},
        {"corner colors, nothing moving", cornerColors, [](Scene*, int) {}, {0, 0, 0, 255}, true},
        // Opaque pictures (one stretched, one flipped) hide what moves below them, and move themselves.
        {"opaque pictures over moving ones",
         [](Scene* s) {
             // The seven sprites become children 0 to 6, so the stretched picture is 7, the
             // flipped one 8 and the soft-edged sprite over them 9. The step below counts on this.
             sprites(s);
             Sprite* stretched = solidSprite(31, 17, {40, 180, 90, 255});
             stretched->setPosition(150.3f, 120.6f);
             stretched->setScale(4.3f);
             s->addChild(stretched);
             Sprite* flipped = solidSprite(20, 20, {200, 30, 30, 255});
             flipped->setFlipX(true);
             flipped->setPosition(330, 210);
             flipped->setScale(3);
             s->addChild(flipped);
             s->addChild(pictureSprite({150, 120}, 30, 2, 2));
         },
         [&](Scene* s, int n) {
             // Slides from x = 60.5 to 231.5 below the stretched picture, which covers about 84 to
             // 217 across and 84 to 157 in height, so the sprite goes under it and comes out
             // again.
             child(s, 1)->setPosition(Vec2(60.5f + 19 * n, 90));
             child(s, 3)->setPosition(child(s, 3)->getPosition() + Vec2(-6.2f, 3.1f));
             // The opaque picture itself moves too, so what it covered in the last frame has to
             // appear again.
             child(s, 8)->setPosition(Vec2(330 - 7.5f * n, 210 - 2.5f * n));
         },
         {0, 0, 0, 255},
         true},
    };
    constexpr int kFrames = 10;
    for (const Case& c : cases) {
        for (float scale : {1.0f, 1.5f}) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            SetUp();
            c.build(scene);
            // Lives through all the frames of a case, because it builds each image on the one
            // before. The renderer it is compared with is made anew for every frame and so has no
            // earlier image to lean on.
            SoftwareRenderer changed(scale);
            changed.setClearColor(c.clear);
            size_t redrawn = 0, whole = 0;
            for (int n = 0; n < kFrames; ++n) {
                c.step(scene, n);
                ticks(1, 1.0f / 60);
                SoftwareRenderer full(scale);
                // Turns the partial redraw off, which makes this image the expected one.
                full.setRedrawChangedOnly(false);
                full.setClearColor(c.clear);
                director->setRenderer(&full);
                director->drawScene();
                director->setRenderer(&changed);
                director->drawScene();
                director->setRenderer(nullptr);
                // The first frame has no previous image to build on, so it would count as a whole
                // redraw and is left out of the totals.
                if (n > 0) {
                    redrawn += changed.getRedrawnPixels();
                    whole += static_cast<size_t>(full.getWidth()) * full.getHeight();
                }
                // std::mismatch is given no end for the second buffer and would read past it if
                // that one were shorter.
                ASSERT_EQ(changed.getPixels().size(), full.getPixels().size());
                const std::vector<uint8_t>& a = changed.getPixels();
                const std::vector<uint8_t>& b = full.getPixels();
                // Finds the first differing byte. Divided by 4 it is a pixel number, whose
                // remainder and quotient by the width are x and y.
                const auto off = std::mismatch(a.begin(), a.end(), b.begin());
                ASSERT_TRUE(off.first == a.end())
                    << "frame " << n << ": pixel (" << (off.first - a.begin()) / 4 % full.getWidth() << ", "
                    << (off.first - a.begin()) / 4 / full.getWidth() << ") differs";
            }
            // The redraw was piecewise where little changed (otherwise this shows nothing).
            if (c.changesLittle) {
                // Judged over the nine counted frames together, so a single frame may redraw more
                // than half the image.
                EXPECT_LT(redrawn, whole / 2);
            }
            TearDown();
        }
    }
    setFontLoader(nullptr);
    setImageLoader(nullptr);
}

// Runs of opaque texels drawn four pixels at a time give the pixels drawn one by one, exactly.
TEST_F(WidgetsTest, spans_drawn_four_pixels_at_a_time_equal_those_drawn_one_by_one) {
    const std::pair<const char*, void (*)(Scene*)> cases[] = {
        {"sprites", sprites}, {"nine-slice", nineSlice}, {"labels", labels}, {"clipping", clipping}};
    for (const auto& [name, build] : cases) {
        // 3.7 enlarges the pictures by an uneven factor, so the sampling position shifts from
        // pixel to pixel and spans get long enough for many groups of four.
        for (float scale : {1.0f, 1.5f, 2.0f, 3.7f}) {
            SCOPED_TRACE(testing::Message() << name << " at scale " << scale);
            SetUp();
            // Order -1 puts the layer below everything the builder adds. It makes each pixel
            // opaque before the sprites are drawn, which the four-at-a-time loops need; on a clear
            // image the work would go to the one-by-one loops and little would be compared.
            scene->addChild(LayerColor::create({90, 40, 20, 255}, 480, 320), -1);
            build(scene);
            ticks(1, 1.0f / 60);
            SoftwareRenderer vector(scale), single(scale);
            // The only setting in which the two renderers differ, so any difference in the image
            // comes from the span loops.
            single.setVectorSpans(false);
            director->setRenderer(&vector);
            director->drawScene();
            director->setRenderer(&single);
            director->drawScene();
            director->setRenderer(nullptr);
            // Exact equality of size and bytes, without the tolerance of one unit that the
            // reference comparison allows.
            EXPECT_TRUE(vector.getPixels() == single.getPixels());
            TearDown();
        }
    }
    setFontLoader(nullptr);
    setImageLoader(nullptr);
}

// Sprites of every kind of texel under white, colored and translucent tints, along texel rows and
// between them, over an image that is opaque on the left, translucent in the middle and clear on the
// right: the four-at-a-time loops leave soft edges and pixels below that are not opaque to the
// one-by-one ones and give their pixels exactly.
TEST_F(WidgetsTest, tinted_spans_drawn_four_pixels_at_a_time_equal_those_drawn_one_by_one) {
    auto build = [](Scene* s) {
        s->addChild(LayerColor::create({90, 40, 20, 255}, 200, 320));
        // Covers 200 to 340 across. Left of it lies the opaque layer, and from 340 to 480 the
        // image keeps its clear color.
        LayerColor* middle = LayerColor::create({20, 90, 200, 128}, 140, 320);
        middle->setPosition(200, 0);
        s->addChild(middle);
        const Color3B tints[] = {{255, 255, 255}, {255, 128, 0}, {10, 200, 255}};
        const uint8_t opacities[] = {255, 170, 77};
        // At scale 1 the first row's top edge lies on a pixel's, so its spans run along texel rows.
        const struct {
            // The first row is unscaled, the second is stretched along x only and so still follows
            // texel rows at scale 1, and the third is stretched on both axes and samples between
            // rows.
            float y, scaleX, scaleY;
        } rows[] = {{40.5f, 1, 1}, {120.5f, 1.7f, 1}, {230.3f, 2.4f, 1.6f}};
        for (const auto& row : rows) {
            int i = 0;
            for (Color3B tint : tints) {
                for (uint8_t opacity : opacities) {
                    // Nine sprites a row, 52 apart, from x = 20.25 to 436.25, so each row crosses
                    // all three backgrounds. The white ones stand on the opaque part, the orange
                    // ones around the translucent part and the blue ones mostly over the clear
                    // part.
                    Sprite* sprite = pictureSprite({20.25f + 52 * i++, row.y}, 0, row.scaleX, row.scaleY);
                    sprite->setColor(tint);
                    sprite->setOpacity(opacity);
                    s->addChild(sprite);
                }
            }
        }
    };
    for (float scale : {1.0f, 1.5f, 2.0f, 3.7f}) {
        SCOPED_TRACE(testing::Message() << "at scale " << scale);
        SetUp();
        build(scene);
        ticks(1, 1.0f / 60);
        SoftwareRenderer vector(scale), single(scale);
        single.setVectorSpans(false);
        for (SoftwareRenderer* r : {&vector, &single}) {
            // Fully transparent, or the right part of the image would not be clear and that case
            // would go untested.
            r->setClearColor({0, 0, 0, 0});
            director->setRenderer(r);
            director->drawScene();
        }
        director->setRenderer(nullptr);
        const std::vector<uint8_t>& a = vector.getPixels();
        const std::vector<uint8_t>& b = single.getPixels();
        ASSERT_EQ(a.size(), b.size());
        const auto off = std::mismatch(a.begin(), a.end(), b.begin());
        // EXPECT, so after a difference the scene is still torn down and the remaining scales run.
        EXPECT_TRUE(off.first == a.end())
            << "pixel (" << (off.first - a.begin()) / 4 % vector.getWidth() << ", "
            << (off.first - a.begin()) / 4 / vector.getWidth() << ") differs";
        TearDown();
    }
}
