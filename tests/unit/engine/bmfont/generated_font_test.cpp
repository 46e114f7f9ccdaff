// The bitmap font the art generator draws, read from the generated resources at each density the way
// the game reads it: it covers Spanish text, keeps its size in points, and its glyphs are where the
// descriptor says. Leaves a screenshot per density in art-check/ for looking at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label_bmfont.h"
#include "engine/loaders.h"
#include "engine/software_renderer.h"
#include "engine_sdl/sdl_loaders.h"

using namespace engine;

namespace {

constexpr const char* kFont = "quindal-bold.fnt";
// Every letter and sign Spanish text uses, and the digits.
constexpr const char* kSpanishText =
    "¡Turno enviado! ¿Qué tal? Año, Ñandú, pingüino: ÁÉÍÓÚÜ áéíóú ª º 0123456789";

struct Density {
    float scale;
    std::vector<std::string> directories;  // as the screen classes search them
};

class GeneratedFontTest : public ::testing::Test {
protected:
    void SetUp() override { sdl::installLoaders(); }
    void TearDown() override {
        BitmapFont::purgeCache();
        TextureCache::instance().removeAllTextures();
        PoolManager::instance().drain();
        Director::reset();
        FileUtils::reset();
        setImageLoader(nullptr);
        setFontLoader(nullptr);
    }
    void use(const Density& d) {
        BitmapFont::purgeCache();
        TextureCache::instance().removeAllTextures();
        Director::reset();
        FileUtils::reset();
        FileUtils* files = FileUtils::getInstance();
        files->setDefaultResourceRoot(QUINDAL_ART_DIR);
        files->setSearchPaths({});
        files->setSearchResolutionsOrder(d.directories);
        Director* director = Director::getInstance();
        director->setFrameSize({480 * d.scale, 320 * d.scale});
        director->setContentScaleFactor(d.scale);
        director->setDesignResolutionSize(480, 320, ResolutionPolicy::ShowAll);
        scene = Scene::create();
        director->runWithScene(scene);
    }
    Scene* scene = nullptr;
};

const Density kDensities[] = {
    {1, {""}},
    {2, {"resources-iphonehd", ""}},
    {4, {"resources-ipadhd", "resources-ipad", "resources-iphonehd", ""}},
};

}  // namespace

TEST_F(GeneratedFontTest, covers_spanish_text_at_every_density_with_one_size_in_points) {
    Size first;
    for (const Density& d : kDensities) {
        SCOPED_TRACE(d.scale);
        use(d);
        std::string error;
        BitmapFont* font = BitmapFont::forFile(kFont, &error);
        ASSERT_NE(font, nullptr) << error;
        EXPECT_EQ(font->getDescriptor().scale, d.scale);
        for (size_t i = 0; i < std::string_view(kSpanishText).size();) {
            const char32_t cp = decodeCodePoint(kSpanishText, i, &i);
            EXPECT_NE(font->getDescriptor().glyph(cp), nullptr) << "U+" << std::hex << unsigned(cp);
        }
        LabelBMFont* label = LabelBMFont::create("¡Turno enviado!", kFont);
        ASSERT_NE(label, nullptr);
        const Size size = label->getContentSize();
        if (d.scale == 1) first = size;
        // Advances and line heights are whole points at every density.
        EXPECT_EQ(size, first);
    }
}

TEST_F(GeneratedFontTest, glyphs_draw_tinted_inside_their_quads) {
    for (const Density& d : kDensities) {
        SCOPED_TRACE(d.scale);
        use(d);
        SoftwareRenderer r;
        r.setClearColor({40, 60, 40, 255});
        Director::getInstance()->setRenderer(&r);
        LabelBMFont* label = LabelBMFont::create(kSpanishText, kFont, 440, TextHAlignment::Center);
        ASSERT_NE(label, nullptr);
        label->setPosition(240, 160);
        label->setColor({255, 60, 60});
        scene->addChild(label);
        Director::getInstance()->tick(0.016f);

        // The middle of an "l"'s quad is the glyph's fill, tinted; its stem is wide enough at 24 points.
        const LabelBMFont::GlyphQuad* stem = nullptr;
        for (const auto& q : label->getGlyphQuads()) {
            if (q.codePoint == U'l') stem = &q;
        }
        ASSERT_NE(stem, nullptr);
        const Vec2 origin = label->getPosition() -
                            Vec2(label->getContentSize().width / 2, label->getContentSize().height / 2);
        const Color4B mid = r.pixelAtPoint(origin + Vec2(stem->rect.getMidX(), stem->rect.getMidY()));
        EXPECT_GT(mid.r, 180);
        EXPECT_LT(mid.g, 80);
        // Above the first line there is nothing.
        EXPECT_EQ(r.pixelAtPoint(origin +
                                 Vec2(label->getContentSize().width / 2, label->getContentSize().height + 2)),
                  (Color4B{40, 60, 40, 255}));
        const std::filesystem::path shots = std::filesystem::path(QUINDAL_BINARY_DIR) / "art-check";
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(r.writePng((shots / ("bmfont-" + std::to_string(int(d.scale)) + "x.png")).string()));
        Director::getInstance()->setRenderer(nullptr);
    }
}
