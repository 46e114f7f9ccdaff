// Labels measured with the real fonts (SDL2_ttf on Liberation Sans), and the line breaking under them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/loaders.h"
#include "engine/ref.h"
#include "engine_sdl/sdl_loaders.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Measures, wraps and aligns labels with font files installed on the machine, so the Liberation
// fonts must exist under this path. The fixture gives each test an empty resource directory and
// installs the SDL loaders; a label then resolves its font name to a file, measures its text
// through the current font loader and lays out its lines. File utilities, loaders and the
// director's content scale are shared by the whole process, so the fixture puts them back after
// each test. The last tests call the line breaking directly with a simple width function and need
// no fonts.
constexpr const char* kSystemFonts = "/usr/share/fonts/truetype/liberation/";

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running in parallel apart, and the counter does the
        // same for tests within one process.
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("quindal-label-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        // Reset first, so that the search path set next belongs to the new state and nothing from
        // earlier use remains in it.
        FileUtils::reset();
        FileUtils::getInstance()->setSearchPaths({dir_.string()});
        sdl::installLoaders();
    }

    void TearDown() override {
        // Tests never release the labels they create, so the pool is drained here, before the
        // loaders and the files are taken away.
        PoolManager::instance().drain();
        // One test leaves the scale at 4, which would alter the measurements of those that follow.
        Director::getInstance()->setContentScaleFactor(1);
        setImageLoader(nullptr);
        setFontLoader(nullptr);
        FileUtils::reset();
        fs::remove_all(dir_);
    }

    // Creates a label with no text area, so the result is the natural size of the text. Other
    // tests use it as their reference instead of fixed pixel values, which would depend on the
    // font version.
    static Size sizeOf(const std::string& text, const char* font = "Helvetica", float size = 24) {
        return Label::create(text, font, size)->getContentSize();
    }

    fs::path dir_;
};

TEST_F(LabelTest, font_names_map_to_liberation_faces) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Only the first entry names Case, because the list's type cannot be deduced from bare braces.
    // The table shows the order of choice: an existing font file is used as it is, a name
    // containing "Bold" selects the bold face, and anything else, the empty name and a missing
    // file included, falls back to the regular one.
    for (const Case& c : {Case{"Helvetica", "LiberationSans-Regular.ttf"},
                          {"Arial", "LiberationSans-Regular.ttf"},
                          {"Marker Felt", "LiberationSans-Regular.ttf"},
                          {"MarkerFelt-Thin", "LiberationSans-Regular.ttf"},
                          {"Comic Sans", "LiberationSans-Regular.ttf"},
                          {"", "LiberationSans-Regular.ttf"},
                          {"Helvetica-Bold", "LiberationSans-Bold.ttf"},
                          {"Arial-BoldMT", "LiberationSans-Bold.ttf"},
                          {"Arial Bold", "LiberationSans-Bold.ttf"},
                          {"nowhere.ttf", "LiberationSans-Regular.ttf"},
                          {"LiberationSerif-Bold.ttf", "LiberationSerif-Bold.ttf"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Label::fontFileForName(c.name), std::string(kSystemFonts) + c.file);
    }
}

TEST_F(LabelTest, fonts_in_the_resources_come_before_the_system_ones) {
    fs::create_directories(dir_ / "fonts");
    // One font goes into the "fonts" subdirectory and the other directly into the resource root,
    // since both places are searched.
    fs::copy_file(std::string(kSystemFonts) + "LiberationSans-Bold.ttf",
                  dir_ / "fonts" / "LiberationSans-Bold.ttf");
    fs::copy_file(std::string(kSystemFonts) + "LiberationMono-Regular.ttf", dir_ / "Marcador.ttf");
    EXPECT_EQ(fs::path(Label::fontFileForName("Helvetica-Bold")), dir_ / "fonts" / "LiberationSans-Bold.ttf");
    EXPECT_EQ(fs::path(Label::fontFileForName("Marcador.ttf")), dir_ / "Marcador.ttf");
    // No regular face was copied, so this name still resolves to the system font even though its
    // bold sibling is overridden.
    EXPECT_EQ(Label::fontFileForName("Helvetica"), std::string(kSystemFonts) + "LiberationSans-Regular.ttf");

    // The letter i is narrow in a proportional face but as wide as any other in a monospaced one.
    // The wider label proves that the copied file is really used for measuring, not just returned
    // as a path.
    Label* mono = Label::create("iiii", "Marcador.ttf", 24);
    Label* sans = Label::create("iiii", "Helvetica", 24);
    EXPECT_GT(mono->getContentSize().width, sans->getContentSize().width);
}

TEST_F(LabelTest, sizes_follow_the_text_the_face_and_the_font_size) {
    const Size one = sizeOf("Ok");
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 20);  // Liberation Sans is about 1.15 em high
    EXPECT_GT(sizeOf("Cancelar").width, one.width);
    EXPECT_GT(sizeOf("Cancelar", "Helvetica-Bold").width, sizeOf("Cancelar", "Helvetica").width);

    // The width is that of the longest line. The height may range from 1.8 to 2.5 single lines,
    // which leaves room for the font's own line spacing.
    const Size twoLines = sizeOf("Ok\nCancelar");
    EXPECT_EQ(twoLines.width, sizeOf("Cancelar").width);
    EXPECT_GT(twoLines.height, 1.8f * one.height);
    EXPECT_LT(twoLines.height, 2.5f * one.height);

    const Size big = sizeOf("Cancelar", "Helvetica", 48);
    const Size small = sizeOf("Cancelar", "Helvetica", 24);
    // Hinting keeps glyph advances from scaling exactly.
    EXPECT_NEAR(big.width, 2 * small.width, 0.05f * 2 * small.width);
    EXPECT_NEAR(big.height, 2 * small.height, 2);
}

// Layout must not change with the content scale. Small differences are allowed because glyphs are
// rounded differently at larger pixel sizes: 3 percent in width and one point in height.
TEST_F(LabelTest, sizes_are_in_points_at_any_content_scale) {
    const Size atOne = sizeOf("¿Abandonar la partida?", "Helvetica-Bold");
    for (float scale : {2.0f, 4.0f}) {
        SCOPED_TRACE(scale);
        Director::getInstance()->setContentScaleFactor(scale);
        const Size scaled = sizeOf("¿Abandonar la partida?", "Helvetica-Bold");
        EXPECT_NEAR(scaled.width, atOne.width, 0.03f * atOne.width);
        EXPECT_NEAR(scaled.height, atOne.height, 1.0f);
    }
}

TEST_F(LabelTest, text_area_fixes_the_width_and_wraps_by_words) {
    const std::string message = "No se ha podido conectar con el servidor. ¿Quieres volver a intentarlo?";
    const float oneLine = sizeOf(message, "Helvetica-Bold").height;

    // A height of 0 leaves the height to the text, while the width stays 200 even if every line is
    // shorter.
    Label* grown = Label::create(message, "Helvetica-Bold", 24, Size(200, 0), TextHAlignment::Center,
                                 TextVAlignment::Center);
    EXPECT_EQ(grown->getContentSize().width, 200);
    ASSERT_GE(grown->getLines().size(), 3u);
    EXPECT_GT(grown->getContentSize().height, 2.5f * oneLine);
    std::string rejoined;
    for (const Label::Line& line : grown->getLines()) {
        // The extra 0.01 absorbs floating-point rounding.
        EXPECT_LE(line.rect.size.width, 200.01f) << line.text;
        EXPECT_NE(line.text.front(), ' ') << line.text;
        // Each break replaces exactly one space, so joining the lines with spaces must restore the
        // message. A word split in the middle would gain a space and fail the comparison.
        rejoined += (rejoined.empty() ? "" : " ") + line.text;
    }
    EXPECT_EQ(rejoined, message);

    // Three or more lines need more than 60 points at this size, so this also shows that a fixed
    // height does not grow with its text.
    Label* fixed = Label::create(message, "Helvetica-Bold", 24, Size(200, 60), TextHAlignment::Center,
                                 TextVAlignment::Center);
    EXPECT_EQ(fixed->getContentSize(), Size(200, 60));

    // A height alone does not wrap: the width is the text's.
    Label* tall = Label::create("Ok", "Helvetica-Bold", 24, Size(0, 100), TextHAlignment::Center,
                                TextVAlignment::Center);
    EXPECT_EQ(tall->getContentSize(), Size(sizeOf("Ok", "Helvetica-Bold").width, 100));
}

TEST_F(LabelTest, alignment_places_lines_in_the_text_area) {
    const Size text = sizeOf("Sí", "Helvetica-Bold");
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float x, y;
    };
    const float W = 300, H = 100;
    // The vertical axis points up, so the top line has the largest y. A text 30 wide and 28 high
    // would be at (0, 72) for left and top, (135, 36) for the centre and (270, 0) for right and
    // bottom.
    const std::vector<Case> cases = {
        {TextHAlignment::Left, TextVAlignment::Top, 0, H - text.height},
        {TextHAlignment::Center, TextVAlignment::Center, (W - text.width) / 2, (H - text.height) / 2},
        {TextHAlignment::Right, TextVAlignment::Bottom, W - text.width, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.h));
        Label* label = Label::create("Sí", "Helvetica-Bold", 24, Size(W, H), c.h, c.v);
        ASSERT_EQ(label->getLines().size(), 1u);
        const Rect& r = label->getLines()[0].rect;
        EXPECT_FLOAT_EQ(r.origin.x, c.x);
        EXPECT_FLOAT_EQ(r.origin.y, c.y);
        EXPECT_FLOAT_EQ(r.size.width, text.width);
    }
}

TEST_F(LabelTest, setters_lay_the_text_out_again) {
    Label* label = Label::create("Ok", "Helvetica", 24);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // A copy of the size, taken before the setters change the label.
    const Size ok = label->getContentSize();
    label->setString("Cancelar");
    EXPECT_GT(label->getContentSize().width, ok.width);
    label->setFontName("Helvetica-Bold");
    // A label changed step by step must end up the same size as one created with the final values.
    EXPECT_EQ(label->getContentSize(), sizeOf("Cancelar", "Helvetica-Bold"));
    label->setFontSize(12);
    EXPECT_LT(label->getContentSize().height, ok.height);
    label->setDimensions(Size(50, 0));
    EXPECT_EQ(label->getContentSize().width, 50);
    label->setString("");
    // An empty text keeps the fixed width but has no lines and therefore no height.
    EXPECT_EQ(label->getContentSize(), Size(50, 0));
    EXPECT_TRUE(label->getLines().empty());
    label->setColor(Color3B{1, 2, 3});
    EXPECT_EQ(label->getColor(), (Color3B{1, 2, 3}));
}

TEST_F(LabelTest, without_sdl_sizes_are_estimated) {
    // With the loader removed, labels still get plausible sizes from an estimate. Only relations
    // between sizes are checked, since the numbers are not those of a real font.
    setFontLoader(nullptr);
    const Size one = sizeOf("Ok");
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    EXPECT_GT(sizeOf("Cancelar").width, one.width);
    EXPECT_GT(sizeOf("Ok\nNo").height, one.height);
    // Characters, not bytes.
    EXPECT_EQ(sizeOf("ñññ").width, sizeOf("nnn").width);
}

TEST_F(LabelTest, sdl_font_loader_draws_a_line_as_measured) {
    const std::string font = Label::fontFileForName("Helvetica-Bold");
    FontLoader& loader = getFontLoader();
    TextMetrics m = loader.measure(font, 24, "Sí");
    ImageData image = loader.render(font, 24, "Sí");
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(image.ok());
    // Layout relies on measure and drawing on render, so any difference between them would stretch
    // or cut the text.
    EXPECT_EQ(float(image.width), m.width);
    EXPECT_EQ(float(image.height), m.height);
    // Four bytes a pixel with no padding between rows, which the loop below relies on.
    ASSERT_EQ(image.rgba.size(), size_t(image.width) * size_t(image.height) * 4);
    // Guards against a blank image: with every pixel transparent, the loop would skip them all and
    // check nothing.
    bool inked = false;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        if (image.rgba[i + 3] == 0) continue;
        inked = true;
        EXPECT_EQ(image.rgba[i], 255);  // white, so a renderer can tint it
    }
    EXPECT_TRUE(inked);

    // A path that cannot be opened and an empty path are reported as different errors, and the
    // fixed-advance loader can measure but not draw.
    EXPECT_EQ(loader.measure(dir_.string() + "/none.ttf", 24, "Sí").error, LoadError::Unreadable);
    EXPECT_EQ(loader.measure("", 24, "Sí").error, LoadError::NotFound);
    EXPECT_EQ(FixedAdvanceFontLoader().render(font, 24, "Sí").error, LoadError::Unsupported);
}

TEST(WrapText, breaks_at_line_feeds_words_and_inside_long_words) {
    // One unit a code point.
    auto width = [](std::string_view s) { return static_cast<float>(countCodePoints(s)); };
    struct Case {
        const char* text;
        float maxWidth;
        std::vector<std::string> lines;
    };
    // A maximum of 0 turns wrapping off, leaving only line feeds to break, and a final line feed
    // adds an empty line. A word wider than the limit is cut into pieces, and its remainder shares
    // a line with what follows: at width 3, "abcdefg x" becomes "abc", "def" and "g x". Width 0.5
    // fits nothing, yet each line takes one code point, so the breaking still advances. Empty text
    // gives one empty line here, whereas an empty label has none.
    const std::vector<Case> cases = {
        {"", 5, {""}},
        {"a b c", 0, {"a b c"}},
        {"a b c", 3, {"a b", "c"}},
        {"a b c", 5, {"a b c"}},
        {"uno\ndos\n", 0, {"uno", "dos", ""}},
        {"uno\r\ndos", 10, {"uno", "dos"}},
        {"abcdefg", 3, {"abc", "def", "g"}},
        {"ab abcdefg x", 3, {"ab", "abc", "def", "g x"}},
        {"ñandú ñu", 5, {"ñandú", "ñu"}},
        {"ññññ", 2, {"ññ", "ññ"}},
        {"a  b", 4, {"a  b"}},
        {"abc", 0.5f, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapText(c.text, c.maxWidth, width), c.lines);
    }
}

TEST(WrapText, invalid_utf8_is_broken_safely) {
    auto width = [](std::string_view s) { return static_cast<float>(countCodePoints(s)); };
    // Holds a lead byte without its continuation, a byte never valid in UTF-8, a stray
    // continuation byte and two sequences cut short, the last at the very end, where a decoder
    // trusting the lead byte would read past the string. Of its 8 bytes, 7 must remain after
    // wrapping.
    const std::string bad = "\xc3\xff\x80\xe2\x82 \xf0\x9f";
    std::vector<std::string> lines = wrapText(bad, 1, width);
    std::string joined;
    for (const std::string& l : lines) joined += l;
    // Nothing lost but the one space the break replaced.
    EXPECT_EQ(joined.size(), bad.size() - 1);
}

}  // namespace
