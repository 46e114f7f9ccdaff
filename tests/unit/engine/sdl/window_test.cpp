// The SDL window under a real display server: what it draws, and how input reaches the engine.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/edit_box.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/touch.h"
#include "engine_sdl/window.h"
#include "test_display.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Drives an SDL window from end to end: events go into SDL's own queue, runFrame() handles them
// and draws the scene, and the pixels read back or the state of engine objects show the result.
// The suite starts a display for its tests, which skip when there is none. A WindowTest gets a
// fresh Director, a 480 x 320 window and a running scene. Drawing tests put small nodes in the
// scene that call the renderer and compare single pixels within kColorTolerance; input tests
// register probes that record what reaches them. RunWindowTest leaves opening and closing to
// runWindow().
constexpr Color4B kBackground{0, 0, 0, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
// Rasterisers round differently at edges and when blending; checks stay away from edges.
constexpr int kColorTolerance = 3;

// A filled rectangle the size of the node, in its color and opacity.
class ColorBox : public Node {
public:
    // The origin of frame becomes the position and its size the content size, while draw() fills
    // from the node's own (0, 0). The box is autoreleased, so it must be added to a parent to
    // last.
    static ColorBox* create(const Color4B& color, const Rect& frame) {
        auto* box = new ColorBox();
        box->color_ = color;
        box->setPosition(frame.origin);
        box->setContentSize(frame.size);
        box->autorelease();
        return box;
    }
    // The unnamed opacity argument is not used: alpha comes from color_ alone.
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t) override {
        renderer->fillRect(nodeToWorld, Rect(Vec2(), getContentSize()), color_);
    }

private:
    Color4B color_;
};

// Draws whatever the test says, for the renderer calls no node kind makes on its own.
class DrawCalls : public Node {
public:
    using Fn = std::function<void(Renderer*, const AffineTransform&)>;
    static DrawCalls* create(Fn fn) {
        auto* node = new DrawCalls();
        node->fn_ = std::move(fn);
        node->autorelease();
        return node;
    }
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t) override {
        fn_(renderer, nodeToWorld);
    }

private:
    // Runs whenever the node is drawn, so what it captures by reference must outlive the last
    // frame with this node in the scene.
    Fn fn_;
};

// Turns each touch event into a line such as "began 0 (50.0, 130.0)", so a whole gesture, with its
// order, ids and points, can be compared as one list. One decimal hides float noise.
class TouchProbe : public TouchDelegate {
public:
    // add() answers true, so the dispatcher hears that the touch was accepted; the other phases
    // ignore the answer.
    bool touchBegan(Touch* t) override { return add("began", t); }
    void touchMoved(Touch* t) override { add("moved", t); }
    void touchEnded(Touch* t) override { add("ended", t); }
    void touchCancelled(Touch* t) override { add("cancelled", t); }
    std::vector<std::string> seen;

private:
    bool add(const char* phase, Touch* t) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d (%.1f, %.1f)", phase, t->getId(), t->getLocation().x,
                      t->getLocation().y);
        seen.emplace_back(line);
        return true;
    }
};

class BackProbe : public BackKeyDelegate {
public:
    void keyBackClicked() override { ++count; }
    int count = 0;
};

::testing::AssertionResult colorNear(const Color4B& got, const Color4B& want) {
    // Takes int, so that a difference such as 2 - 5 is -3 and does not wrap around as a byte
    // would.
    auto near = [](int a, int b) { return std::abs(a - b) <= kColorTolerance; };
    // Alpha is left out of the comparison; a test that cares about it must check it separately.
    if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << "), want (" << int(want.r)
           << ", " << int(want.g) << ", " << int(want.b) << ")";
}

class WindowTest : public ::testing::Test {
protected:
    // RunWindowTest inherits this pair, so its suite starts a display again: stopDisplay() clears
    // the record of the first start, and ensureDisplay() then tries afresh.
    static void SetUpTestSuite() { mode_ = sdltest::ensureDisplay(); }
    static void TearDownTestSuite() { sdltest::stopDisplay(); }

    void SetUp() override {
        // Skipping here keeps the test body from running, but gtest still calls TearDown, which
        // then closes a window that was never opened.
        if (mode_.empty()) GTEST_SKIP() << "no display server could be started (Xvfb, offscreen)";
        // Comes before open() and getInstance(), so that both work with the new director and
        // nothing is left from an earlier test.
        Director::reset();
        sdl::WindowOptions options;
        options.width = 480;
        options.height = 320;
        options.vsync = false;
        ASSERT_TRUE(window_.open(options)) << SDL_GetError();
        // Pins what is loaded at this moment, so it has to follow open(), which brings in the GL
        // driver.
        sdltest::pinLoadedLibraries();
        director_ = Director::getInstance();
        scene_ = Scene::create();
        director_->runWithScene(scene_);
    }

    void TearDown() override {
        // The focused box is global state; left focused, it would take the keys of the next test.
        if (EditBox* box = EditBox::getFocused()) box->closeKeyboard();
        window_.close();
        Director::reset();
    }

    void setDesign(float w, float h, ResolutionPolicy policy) {
        // The scene was created in SetUp, before the design size was chosen, so its own size has
        // to be brought in line afterwards.
        director_->setDesignResolutionSize(w, h, policy);
        scene_->setContentSize(director_->getWinSize());
    }

    // One frame, then the frame read back.
    void frame() {
        // A failed ASSERT leaves only this helper, not the test that called it. The size checks
        // matter because pixel() computes its offsets from these values.
        ASSERT_TRUE(window_.runFrame());
        ASSERT_TRUE(window_.readPixels(pixels_, width_, height_));
        ASSERT_EQ(width_, 480);
        ASSERT_EQ(height_, 320);
    }

    Color4B pixel(int x, int y) const {
        // Four bytes a pixel in the order R, G, B, A, with row 0 at the top: pixel (78, 160)
        // starts at byte (160 * 480 + 78) * 4 = 307512. Needs a frame() first and a point inside
        // the window.
        const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    void push(SDL_Event event) {
        event.common.timestamp = SDL_GetTicks();
        // SDL answers 1 for a queued event, 0 for a filtered one and a negative number on failure,
        // so just 1 will do. The event is copied, and callers may reuse theirs.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void pushMouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = window_.getWindowId();
            e.motion.x = x;
            e.motion.y = y;
            // Reports the left button as held, as in a real drag.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = window_.getWindowId();
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void pushKey(SDL_Keycode key, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window_.getWindowId();
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = key;
        // Derived from the key code, so the two fields describe the same key.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        push(e);
    }
    // An edit box holding "ab" in the scene, focused or not.
    EditBox* addEditBox(bool focused) {
        EditBox* box = EditBox::create(Size(100, 30), nullptr);
        box->setText("ab");
        scene_->addChild(box);
        if (focused) box->focus();
        return box;
    }
    void pushWindowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        // Addresses the event to the window under test, as the other push helpers do.
        e.window.windowID = window_.getWindowId();
        e.window.event = what;
        push(e);
    }

    // Shared by the tests of the suite and set before the first one; empty means that no display
    // could be had.
    static std::string mode_;
    sdl::Window window_;
    Director* director_ = nullptr;
    Scene* scene_ = nullptr;
    // The last frame read back; frame() replaces it.
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
};

std::string WindowTest::mode_;

// Design 240 x 160 on 480 x 320 pixels: a design point (x, y) is the pixel (2x, 320 - 2y).
TEST_F(WindowTest, draws_boxes_textures_and_rotations_where_the_view_maps_them) {
    setDesign(240, 160, ResolutionPolicy::ExactFit);
    scene_->addChild(ColorBox::create(kRed, Rect(20, 20, 60, 40)));
    // Half-transparent blue over the red box's right half.
    scene_->addChild(ColorBox::create(Color4B{0, 0, 255, 128}, Rect(50, 20, 30, 40)));
    // A square turned 45 degrees about its centre (180, 80): a diamond reaching 28.3 points out.
    ColorBox* diamond = ColorBox::create(kGreen, Rect(180, 80, 40, 40));
    // Moves the anchor from the corner to the middle, so (180, 80) becomes the centre and the turn
    // goes around it.
    diamond->setAnchorPoint(Vec2(0.5f, 0.5f));
    diamond->setRotation(45);
    scene_->addChild(diamond);
    // A 2 x 2 texture, yellow row on top and cyan below, over 40 x 40 points at (100, 100).
    std::vector<uint8_t> texels = {255, 255, 0, 255, 255, 255, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255};
    // Held here because the drawing function refers to it by reference; it must live through
    // frame() below.
    RefPtr<Texture2D> texture(Texture2D::createWithPixels("test:yellow-over-cyan", 2, 2, texels));
    ASSERT_NE(texture.get(), nullptr);
    scene_->addChild(DrawCalls::create([&](Renderer* r, const AffineTransform& t) {
        r->drawQuad(texture.get(), t, Rect(100, 100, 40, 40), Rect(0, 0, 1, 1), Color4B{255, 255, 255, 255});
    }));
    frame();

    struct Check {
        const char* what;
        float x, y;  // design point
        Color4B want;
    };
    // The blend is 128/255 blue over red, which leaves about 127 of the red. The diamond reaches
    // 28.3 points along the axes, the unturned square 20, so 25 to the left is inside the diamond
    // alone. The point 18 right and 18 up lies in the square, but 18 + 18 = 36 is more than 28.3,
    // so it is outside the diamond.
    const Check checks[] = {
        {"inside the red box", 30, 40, kRed},
        {"outside every box", 120, 20, kBackground},
        {"blue at half alpha over red", 70, 40, Color4B{127, 0, 128, 255}},
        {"the diamond's left corner, outside the unturned square", 180 - 25, 80, kGreen},
        {"the diamond's top corner", 180, 80 + 25, kGreen},
        {"the unturned square's corner, outside the diamond", 180 + 18, 80 + 18, kBackground},
        {"the texture's top row", 120, 130, Color4B{255, 255, 0, 255}},
        {"the texture's bottom row", 120, 110, Color4B{0, 255, 255, 255}},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.what);
        // Design y grows upwards and pixel rows downwards: the point (30, 40) is read at pixel
        // (60, 240).
        EXPECT_TRUE(colorNear(pixel(int(c.x * 2), int(320 - c.y * 2)), c.want));
    }
    // The boxes need no texture of their own in the cache, so the one drawn by drawQuad is the
    // single entry.
    EXPECT_EQ(window_.getRenderer()->cachedTextureCount(), 1u);
}

// Design 200 x 200 shown whole on 480 x 320: scale 1.6, the design area at pixels 80..400 across.
TEST_F(WindowTest, borders_left_by_the_resolution_policy_stay_clear) {
    setDesign(200, 200, ResolutionPolicy::ShowAll);
    scene_->addChild(ColorBox::create(kRed, Rect(0, 0, 200, 200)));
    frame();
    // The checks sit two pixels to either side of the edges at 80 and 400, clear of rounding at
    // the edge itself.
    EXPECT_TRUE(colorNear(pixel(78, 160), kBackground));
    EXPECT_TRUE(colorNear(pixel(82, 160), kRed));
    EXPECT_TRUE(colorNear(pixel(398, 160), kRed));
    EXPECT_TRUE(colorNear(pixel(402, 160), kBackground));
}

TEST_F(WindowTest, clip_masks_cut_to_their_bounding_box_and_warn_once) {
    setDesign(480, 320, ResolutionPolicy::ExactFit);
    struct Case {
        const char* what;
        bool drawMask, inverted;
        // Colours expected at three points: (125, 125) lies in both the mask and the content,
        // (175, 175) in the mask alone, and (50, 50) in the content alone.
        Color4B insideMaskWithContent, insideMaskWithoutContent, contentOutsideMask;
        const char* warning;
    };
    const Case cases[] = {
        // The mask's own drawing never shows; the content shows only inside the mask's box.
        {"a box mask", true, false, kRed, kBackground, kBackground, "stencil masks are not supported"},
        {"a mask that draws nothing hides everything", false, false, kBackground, kBackground, kBackground,
         "stencil masks are not supported"},
        {"an inverted mask does not clip", true, true, kRed, kBackground, kRed,
         "inverted masks are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the drawing of the previous case would run again in this one.
        scene_->removeAllChildren();
        std::vector<std::string> warnings;
        setLogSink([&](LogLevel level, std::string_view line) {
            // Counts just the warning this case expects, so that other log lines do not disturb
            // the count.
            if (level == LogLevel::Warning && line.find(c.warning) != std::string_view::npos) {
                warnings.emplace_back(line);
            }
        });
        scene_->addChild(DrawCalls::create([&](Renderer* r, const AffineTransform& t) {
            // What is drawn between begin and end shapes the mask, what follows is cut by it, and
            // popClip() ends its effect. The green of the mask must therefore never reach the
            // screen.
            r->beginClipMask(0, c.inverted);
            if (c.drawMask) r->fillRect(t, Rect(100, 100, 100, 100), kGreen);
            r->endClipMask();
            r->fillRect(t, Rect(0, 0, 150, 150), kRed);
            r->popClip();
            // After the pop nothing clips.
            r->fillRect(t, Rect(300, 100, 50, 50), kBlue);
        }));
        // A fresh window warns afresh: the warning is once per renderer.
        window_.close();
        // The size is left at its default, which frame() confirms to be 480 x 320.
        sdl::WindowOptions options;
        options.vsync = false;
        ASSERT_TRUE(window_.open(options));
        frame();
        // The second frame makes the same calls again, so a warning given per frame would be
        // counted twice.
        frame();
        // The sink writes to a list that ends with this round of the loop, so it must go first.
        resetLogSink();
        // Pixels: design y is 320 - row.
        EXPECT_TRUE(colorNear(pixel(125, 320 - 125), c.insideMaskWithContent));
        EXPECT_TRUE(colorNear(pixel(175, 320 - 175), c.insideMaskWithoutContent));
        EXPECT_TRUE(colorNear(pixel(50, 320 - 50), c.contentOutsideMask));
        // This square lies outside the mask, so it shows only if the pop really lifted the clip.
        EXPECT_TRUE(colorNear(pixel(325, 320 - 125), kBlue));
        EXPECT_EQ(warnings.size(), 1u) << "the approximation warns once, naming the call";
        if (!warnings.empty()) {
            EXPECT_NE(warnings[0].find("beginClipMask"), std::string::npos);
        }
    }
}

TEST_F(WindowTest, mouse_and_fingers_arrive_as_touches_at_design_points) {
    setDesign(240, 160, ResolutionPolicy::ExactFit);
    TouchProbe probe;
    director_->getTouchDispatcher()->addTargetedDelegate(&probe, 0, true);
    // Pixels halve and y flips: (100, 60) becomes (50, 160 - 30), that is (50, 130).
    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 60);
    pushMouse(SDL_MOUSEMOTION, 110, 70);
    pushMouse(SDL_MOUSEBUTTONUP, 110, 70);
    // The right button is not a finger.
    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
    pushMouse(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_RIGHT);
    // Two fingers: the first in the middle of the window, the second at its top-left quarter.
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 0;  // SDL's first finger id; it must not become the mouse's touch
    // SDL gives finger positions as fractions of the window from its top left, so (0.25, 0.25) is
    // the design point (60, 120).
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.5f;
    push(finger);
    finger.tfinger.fingerId = 7;
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.25f;
    push(finger);
    finger.type = SDL_FINGERUP;
    finger.tfinger.fingerId = 0;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.5f;
    push(finger);
    // One frame delivers the whole queue in the order it was pushed.
    ASSERT_TRUE(window_.runFrame());
    // The probe lives on the stack, so the dispatcher must let go of it before the test returns.
    director_->getTouchDispatcher()->removeDelegate(&probe);

    // The mouse is touch 0 and fingers are numbered from 1 as they come down: SDL's finger 0
    // becomes 1 and its finger 7 becomes 2.
    const std::vector<std::string> want = {
        "began 0 (50.0, 130.0)", "moved 0 (55.0, 125.0)", "ended 0 (55.0, 125.0)",
        "began 1 (120.0, 80.0)", "began 2 (60.0, 120.0)", "ended 1 (120.0, 80.0)",
    };
    EXPECT_EQ(probe.seen, want);
}

TEST_F(WindowTest, keys_become_the_back_key_or_edit_the_focused_box) {
    struct Case {
        const char* what;
        bool focused;
        SDL_Keycode key;
        bool repeat;
        int backKeys;
        const char* text;  // the box's text after the key
        bool stillFocused;
    };
    // Focus decides what Backspace means: an edit in a focused box, the back key otherwise. Escape
    // goes back either way and leaves the focus alone. A repeat counts for deleting but not for
    // going back, so holding a key cannot leave several screens at once.
    const Case cases[] = {
        {"Escape", false, SDLK_ESCAPE, false, 1, "ab", false},
        {"the Android back key", false, SDLK_AC_BACK, false, 1, "ab", false},
        {"Backspace without a focused box", false, SDLK_BACKSPACE, false, 1, "ab", false},
        {"a held Escape counts once", false, SDLK_ESCAPE, true, 0, "ab", false},
        {"Backspace in a focused box deletes", true, SDLK_BACKSPACE, false, 0, "a", true},
        {"held Backspace keeps deleting", true, SDLK_BACKSPACE, true, 0, "a", true},
        {"Return ends the editing", true, SDLK_RETURN, false, 0, "ab", false},
        {"Escape in a focused box is still back", true, SDLK_ESCAPE, false, 1, "ab", true},
        {"other keys do nothing", false, SDLK_a, false, 0, "ab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackProbe back;
        director_->getBackKeyDispatcher()->add(&back);
        EditBox* box = addEditBox(c.focused);
        pushKey(c.key, c.repeat);
        ASSERT_TRUE(window_.runFrame());
        // Removed before the checks, since the probe ends with this round of the loop.
        director_->getBackKeyDispatcher()->remove(&back);
        EXPECT_EQ(back.count, c.backKeys);
        EXPECT_EQ(box->getText(), c.text);
        EXPECT_EQ(box->isEditing(), c.stillFocused);
        // Ends a focus the case may have left, so that the next one starts with a single new box.
        box->closeKeyboard();
        box->removeFromParent();
    }
}

TEST_F(WindowTest, typed_text_reaches_only_a_focused_box) {
    auto pushText = [&](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_.getWindowId();
        // The event holds its text in a fixed array; the copy is cut to fit and keeps its
        // terminating zero.
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        push(e);
    };
    EditBox* box = addEditBox(false);
    pushText("lost");
    ASSERT_TRUE(window_.runFrame());
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_FALSE(SDL_IsTextInputActive()) << "no box has focus, so no IME";

    box->focus();
    // The window follows the focus while it runs a frame, so SDL's text input state is checked
    // after this one and not right after focus().
    ASSERT_TRUE(window_.runFrame());
    EXPECT_TRUE(SDL_IsTextInputActive());
    pushText("c");
    // Two bytes in one event make one character, and they must arrive together.
    pushText("\xc3\xb1");  // ñ, as an IME commits it
    ASSERT_TRUE(window_.runFrame());
    EXPECT_EQ(box->getText(), "abc\xc3\xb1");
    box->closeKeyboard();
    ASSERT_TRUE(window_.runFrame());
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowTest, the_loop_runs_bounded_pauses_when_minimised_and_stops_on_close) {
    const uint64_t before = director_->getFrameCount();
    // run() answers with the number of frames it ran.
    EXPECT_EQ(window_.run(3), 3u);
    EXPECT_EQ(director_->getFrameCount(), before + 3);

    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    // True even when minimised: a paused window has not been asked to quit.
    ASSERT_TRUE(window_.runFrame());
    EXPECT_FALSE(director_->isAnimating());
    const uint64_t paused = director_->getFrameCount();
    ASSERT_TRUE(window_.runFrame());
    EXPECT_EQ(director_->getFrameCount(), paused) << "a minimised window runs no frames";
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    ASSERT_TRUE(window_.runFrame());
    EXPECT_TRUE(director_->isAnimating());

    // A restore does not restart what the game itself stopped.
    director_->stopAnimation();
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    ASSERT_TRUE(window_.runFrame());
    EXPECT_FALSE(director_->isAnimating());
    // Undoes the stop above, so that the close is tested on a running director.
    director_->startAnimation();

    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // False tells the caller to leave the loop, and the request stays readable afterwards.
    EXPECT_FALSE(window_.runFrame());
    EXPECT_TRUE(window_.isQuitRequested());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // Zero means no limit on the frames. The quit is already pending, so the call returns before
    // running one.
    EXPECT_EQ(window_.run(0), 0u) << "an unbounded run ends at the quit";
}

TEST_F(WindowTest, screenshot_writes_the_window_frame_as_png) {
    setDesign(480, 320, ResolutionPolicy::ExactFit);
    // Covers the left half up to column 240; the checks at 100 and 380 keep well away from that
    // edge.
    scene_->addChild(ColorBox::create(kGreen, Rect(0, 0, 240, 320)));
    ASSERT_TRUE(window_.runFrame());
    const fs::path path =
        fs::temp_directory_path() / ("quindal-sdl-shot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(window_.screenshot(path.string()));
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // The loader picks a pixel format to suit the file; converting to RGBA32 fixes the bytes as R,
    // G, B, A for the reads below.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 480);
    EXPECT_EQ(rgba->h, 320);
    auto at = [&](int x, int y) {
        // Rows are stepped by pitch, since a surface may pad its rows beyond four bytes a pixel.
        const auto* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return Color4B{p[0], p[1], p[2], p[3]};
    };
    EXPECT_TRUE(colorNear(at(100, 160), kGreen));
    EXPECT_TRUE(colorNear(at(380, 160), kBackground));
    EXPECT_EQ(at(380, 160).a, 255) << "a window frame is opaque";
    SDL_FreeSurface(rgba);
    fs::remove(path);
}

// runWindow owns the whole run, so this one opens no window of its own.
class RunWindowTest : public WindowTest {
protected:
    // Replaces the base SetUp, so window_ is never opened and director_ and scene_ stay null.
    // Tests here must not use the helpers built on them.
    void SetUp() override {
        if (mode_.empty()) GTEST_SKIP() << "no display server could be started (Xvfb, offscreen)";
        // Any sound the run opens goes to the dummy driver, so no sound card is needed.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Director::reset();
    }
    void TearDown() override { Director::reset(); }
};

TEST_F(RunWindowTest, runs_the_start_up_then_frames_then_writes_the_screenshot) {
    const fs::path path =
        fs::temp_directory_path() / ("quindal-sdl-run-" + std::to_string(::getpid()) + ".png");
    sdl::WindowOptions options;
    options.vsync = false;
    // Ends the run after two frames without a quit event.
    options.maxFrames = 2;
    options.screenshotPath = path.string();
    bool started = false;
    // Called with the window already open: the director has its frame size and renderer, and the
    // scene can be built.
    options.onStart = [&] {
        Director* d = Director::getInstance();
        EXPECT_EQ(d->getFrameSize(), Size(480, 320));
        EXPECT_NE(d->getRenderer(), nullptr);
        // runWindow() closes the window before it returns, so the libraries have to be pinned
        // while it is open.
        sdltest::pinLoadedLibraries();
        d->setDesignResolutionSize(480, 320, ResolutionPolicy::ExactFit);
        Scene* scene = Scene::create();
        scene->addChild(ColorBox::create(kRed, Rect(0, 0, 480, 320)));
        d->runWithScene(scene);
        started = true;
        return true;
    };
    EXPECT_EQ(sdl::runWindow(options), 0);
    // The checks inside onStart would pass silently if it were never called; this flag shows that
    // it was.
    EXPECT_TRUE(started);
    EXPECT_EQ(Director::getInstance()->getFrameCount(), 2u);
    EXPECT_EQ(Director::getInstance()->getRenderer(), nullptr) << "the closed window's renderer is detached";
    EXPECT_TRUE(fs::exists(path));
    fs::remove(path);

    // The second run tests only the failed start, so it asks for no picture.
    options.screenshotPath.clear();
    options.onStart = [] { return false; };
    EXPECT_EQ(sdl::runWindow(options), 1) << "a failed start-up is the one fatal case";
}

}  // namespace
