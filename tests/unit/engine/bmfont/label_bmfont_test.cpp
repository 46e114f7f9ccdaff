// The bitmap-font label: its size and glyph layout, missing glyphs, fonts that cannot be read, what it
// draws, and building one from a scene file.
#include <gtest/gtest.h>

#include "bmfont_fixture.h"
#include "engine/scene_reader.h"

using namespace engine;
using namespace bmfonttest;

// These tests build labels from the small font the fixture writes and compare size, quads, pixels
// and log lines with values worked out by hand from that font's metrics. Layout is checked first
// through getContentSize and getGlyphQuads, then the same quads are checked as pixels from a
// software renderer, and last the label is reached through a scene file. Log lines gather in the
// fixture's logs, so tests that count them depend on what was logged earlier in the same test.
// Coordinates are in points with y pointing up, so a line's top is its largest y.
TEST_F(BMFontTest, content_size_follows_the_text) {
    struct Case {
        const char* name;
        const char* text;
        float width;
        Size size;
    };
    // Widths are summed advances plus kerning: "AB" is 9 + 10 - 2 = 17, while "BA" has no pair and
    // stays 19. "AxB" is also 17, so the kerning still joins A and B across the missing glyph. On
    // one line "AB AB" needs 17 + 4 + 17 = 38, which breaks at 25 but fits in 40.
    const Case cases[] = {
        {"empty", "", 0, {0, 0}},
        {"one glyph", "A", 0, {9, 12}},
        {"kerning pulls B towards A", "AB", 0, {17, 12}},
        {"no kerning the other way", "BA", 0, {19, 12}},
        {"a space advances only", "A A", 0, {22, 12}},
        {"a line feed adds a line; the widest sets the width", "A\nBB", 0, {20, 24}},
        {"a two-byte code point", "\xC3\xA9", 0, {7, 12}},
        {"a missing glyph takes no room", "AxB", 0, {17, 12}},
        {"bytes that are not UTF-8 take no room", "A\xC3\xFF", 0, {9, 12}},
        {"wrapped by words; the width is the content width", "AB AB", 25, {25, 24}},
        {"a width that fits keeps one line", "AB AB", 40, {40, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelBMFont* label = LabelBMFont::create(c.text, "test.fnt", c.width, TextHAlignment::Left);
        ASSERT_NE(label, nullptr) << allLogs();
        EXPECT_EQ(label->getContentSize(), c.size);
    }

    LabelBMFont* label = LabelBMFont::create("A", "test.fnt");
    ASSERT_NE(label, nullptr);
    // The size must be laid out again on each new text: the wider line "AB" gives 17 and two lines
    // give 24, then an empty text drops both to 0 instead of keeping one line's height.
    label->setString("A\nAB");
    EXPECT_EQ(label->getContentSize(), Size(17, 24));
    label->setString("");
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
}

TEST_F(BMFontTest, glyph_quads_sit_at_their_offsets_and_alignment) {
    LabelBMFont* label = LabelBMFont::create("AB\xC3\xA9", "test.fnt");
    ASSERT_NE(label, nullptr);
    const auto& q = label->getGlyphQuads();
    ASSERT_EQ(q.size(), 3u);
    // Line top at 12; A hangs 1 below it, B is 1 right of its pen (9 - 2), é reaches 1 above the top.
    EXPECT_EQ(q[0].rect, Rect(0, 3, 8, 8));
    // A's bottom is 12 - 1 - 8 = 3. B's pen stands at 7 after the kerning, plus its offset of 1.
    // The pen then moves from 7 by B's advance of 10 to 17, where é spans from 13 down to 3.
    EXPECT_EQ(q[1].rect, Rect(8, 3, 8, 8));
    EXPECT_EQ(q[2].rect, Rect(17, 3, 6, 10));
    // The uv is a fraction of the atlas: B starts at pixel 10 of 32 and covers 8 of 32 across and
    // 8 of 16 down.
    EXPECT_EQ(q[1].uv, Rect(10.0f / 32, 0, 8.0f / 32, 8.0f / 16));

    // The slack of a line is 25 - 17 = 8, so left, centre and right alignment move it by 0, 4 and
    // 8.
    struct Case {
        TextHAlignment alignment;
        float firstX;  // of the second line's A, the line "AB" (17 wide) in a width of 25
    };
    for (const Case& c :
         {Case{TextHAlignment::Left, 0}, {TextHAlignment::Center, 4}, {TextHAlignment::Right, 8}}) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        LabelBMFont* wrapped = LabelBMFont::create("AB AB", "test.fnt", 25, c.alignment);
        ASSERT_NE(wrapped, nullptr);
        // Four quads come from five characters because the space draws none, so index 2 is the
        // second line's A.
        ASSERT_EQ(wrapped->getGlyphQuads().size(), 4u);
        EXPECT_EQ(wrapped->getGlyphQuads()[2].rect, Rect(c.firstX, 3, 8, 8));  // second line: top at 12
        EXPECT_EQ(wrapped->getGlyphQuads()[0].rect.getMinY(), 15);             // first line: top at 24
    }
}

TEST_F(BMFontTest, a_missing_glyph_draws_nothing_and_is_logged_once) {
    // The report is written at Debug level, so the level is lowered here to let it through;
    // TearDown puts the saved level back.
    setLogLevel(LogLevel::Debug);
    LabelBMFont* label = LabelBMFont::create("AxxA", "test.fnt");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getGlyphQuads().size(), 2u);
    EXPECT_EQ(countLogs(LogLevel::Debug, {"LabelBMFont", "U+0078"}), 1u) << allLogs();

    // U+0078 was already reported for this font, so only y adds a line. A second label on the same
    // font stays silent about x too, so the record outlives a single label's text.
    label->setString("xyx");
    EXPECT_TRUE(label->getGlyphQuads().empty());
    LabelBMFont::create("x", "test.fnt");
    EXPECT_EQ(countLogs(LogLevel::Debug, {"U+0078"}), 1u) << allLogs();
    EXPECT_EQ(countLogs(LogLevel::Debug, {"U+0079"}), 1u) << allLogs();
    // With no fragments countLogs counts every line of that level, so this rules out any warning
    // or error.
    EXPECT_EQ(countLogs(LogLevel::Warning, {}) + countLogs(LogLevel::Error, {}), 0u) << allLogs();
}

TEST_F(BMFontTest, a_font_that_cannot_be_read_gives_an_error_and_no_label) {
    struct Case {
        const char* name;
        const char* file;
        std::string content;  // "" writes nothing
        const char* reason;
    };
    // The glyph starts at x 30 and is 8 wide, so it ends at 38, past the atlas's 32 pixels. Its
    // atlas is the test.png that SetUp has already written.
    const std::string outside =
        R"({"atlas": "test.png", "lineHeight": 12, "base": 9,
            "glyphs": [{"id": 65, "x": 30, "y": 0, "w": 8, "h": 8, "xadvance": 9}]})";
    const Case cases[] = {
        {"missing file", "nope.fnt", "", "not found"},
        {"not JSON", "broken.fnt", "{\"atlas\": ", "not JSON"},
        {"a field of the wrong kind", "kind.fnt",
         R"({"atlas": "test.png", "lineHeight": "12", "base": 9, "glyphs": []})",
         "\"lineHeight\" must be a whole number"},
        {"missing atlas", "noatlas.fnt", testDescriptor(1, "gone.png"), "atlas \"gone.png\" cannot be found"},
        {"a glyph outside the atlas", "outside.fnt", outside,
         "glyph 65 lies outside the atlas (32x16 pixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log per case makes the count of 1 below belong to this file alone.
        logs.clear();
        if (!c.content.empty()) writeText(c.file, c.content);
        EXPECT_EQ(LabelBMFont::create("A", c.file), nullptr);
        EXPECT_EQ(countLogs(LogLevel::Error, {"LabelBMFont", c.file, c.reason}), 1u) << allLogs();
    }

    // A label that has a font keeps it when another cannot be read.
    LabelBMFont* label = LabelBMFont::create("AB", "test.fnt");
    ASSERT_NE(label, nullptr);
    // broken.fnt is still on disk from the loop above, so this fails on its content, not on a
    // missing file.
    EXPECT_FALSE(label->setFntFile("broken.fnt"));
    EXPECT_EQ(label->getFntFile(), "test.fnt");
    EXPECT_EQ(label->getContentSize(), Size(17, 12));
}

TEST_F(BMFontTest, each_glyph_lands_where_its_quad_is) {
    struct Case {
        const char* name;
        int density;  // of the font and the renderer; sizes in points stay the same
        float scale;
        Color3B color;
        Color4B a, b;  // expected at the centres of A and B
    };
    const Case cases[] = {
        {"plain", 1, 1, {255, 255, 255}, kWhite, kGreen},
        {"tinted: white takes the color, green times blue is black", 1, 1, {0, 0, 255}, kBlue, kBlack},
        {"scaled by the node", 1, 2, {255, 255, 255}, kWhite, kGreen},
        {"a 2x font at content scale 2", 2, 1, {255, 255, 255}, kWhite, kGreen},
    };
    const Color4B kGrey{60, 60, 60, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own director, scene, folder and empty caches, since density and
        // search order would otherwise carry over. The members director and scene point to new
        // objects after this.
        TearDown();
        SetUp();
        if (c.density == 2) {
            // The 2x font goes in a subfolder that is searched before the root, so "test.fnt"
            // resolves to it although the 1x file from SetUp has the same name.
            writeFont("hd/test.fnt", 2);
            director->setContentScaleFactor(2);
            FileUtils::getInstance()->setSearchResolutionsOrder({"hd", ""});
        }
        SoftwareRenderer r;
        r.setClearColor(kGrey);
        director->setRenderer(&r);
        LabelBMFont* label = LabelBMFont::create("AB", "test.fnt");
        ASSERT_NE(label, nullptr) << allLogs();
        EXPECT_EQ(label->getContentSize(), Size(17, 12));
        // With the anchor at the lower left corner, label coordinates start exactly at (100, 100),
        // which the helper below relies on.
        label->setAnchorPoint({0, 0});
        label->setPosition(100, 100);
        label->setScale(c.scale);
        label->setColor(c.color);
        scene->addChild(label);
        director->tick(0.016f);
        ASSERT_EQ(r.getScale(), static_cast<float>(c.density));
        // Takes a point in the label's own coordinates; at scale 2, (4, 7) is read at (108, 114).
        auto at = [&](float x, float y) {
            return r.pixelAtPoint(Vec2(100 + x * c.scale, 100 + y * c.scale));
        };
        // A spans (0, 3) to (8, 11), B (8, 3) to (16, 11). Magnified, edge pixels blend with the
        // atlas's clear border, so just inside an edge only "drawn" is checked.
        EXPECT_EQ(at(4, 7), c.a);
        EXPECT_EQ(at(12, 7), c.b);
        // Half a point inside an edge must be drawn and half a point outside must be background. A
        // and B touch at x 8, so B's right edge at 16 is the one checked across.
        EXPECT_NE(at(4, 3.5f), kGrey);
        EXPECT_NE(at(4, 10.5f), kGrey);
        EXPECT_NE(at(15.5f, 7), kGrey);
        EXPECT_EQ(at(4, 2.5f), kGrey);
        EXPECT_EQ(at(4, 11.5f), kGrey);
        EXPECT_EQ(at(16.5f, 7), kGrey);
        // The pixels change only when a frame is drawn, hence the second tick before reading
        // again.
        label->setOpacity(0);
        director->tick(0.016f);
        EXPECT_EQ(at(4, 7), kGrey);
        // The renderer is a local of this iteration, so the director must let go of it before it
        // is destroyed.
        director->setRenderer(nullptr);
    }
}

TEST_F(BMFontTest, the_scene_reader_builds_one_from_a_scene_file) {
    // The reader is asked for "score" and finds scenes/score.json, so the folder and extension are
    // not part of the name.
    writeText("scenes/score.json", R"({"root": {"class": "Node", "children": [
        {"class": "LabelBMFont", "name": "score", "text": "AB AB", "fntFile": "test.fnt", "width": 25,
         "alignment": "center", "color": [255, 0, 0], "position": [10, 20]},
        {"class": "LabelBMFont", "name": "broken", "fntFile": "missing.fnt", "text": "A"}]}})");
    RefPtr<SceneReader> reader(SceneReader::create(nullptr));
    Node* root = reader->readNodeGraphFromFile("score");
    ASSERT_NE(root, nullptr) << allLogs();
    ASSERT_EQ(root->getChildren().size(), 2u);

    auto* score = dynamic_cast<LabelBMFont*>(root->getChildren().at(0));
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->getString(), "AB AB");
    EXPECT_EQ(score->getContentSize(), Size(25, 24));
    // The centred line has (25 - 17) / 2 = 4 points free on its left.
    EXPECT_EQ(score->getGlyphQuads().at(0).rect.getMinX(), 4);  // centred
    EXPECT_EQ(score->getColor(), (Color3B{255, 0, 0}));
    EXPECT_EQ(score->getPosition(), Vec2(10, 20));

    // A font that cannot be read leaves an empty label and says so; the rest of the file loads.
    auto* broken = dynamic_cast<LabelBMFont*>(root->getChildren().at(1));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->getFont(), nullptr);
    EXPECT_TRUE(broken->getGlyphQuads().empty());
    // The failure is reported twice: an error with the reason, and a warning that names the scene
    // file's field.
    EXPECT_EQ(countLogs(LogLevel::Error, {"missing.fnt", "not found"}), 1u) << allLogs();
    EXPECT_EQ(countLogs(LogLevel::Warning, {"fntFile"}), 1u) << allLogs();
}
