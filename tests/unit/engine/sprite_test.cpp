// Sprites, textures and sprite frames on real PNG files written at run time.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/loaders.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/sprite.h"
#include "engine_sdl/sdl_loaders.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// Writes a w x h PNG of one color with SDL2_image.
void writePng(const fs::path& path, int w, int h, Rgba c = {10, 20, 30, 255}) {
    fs::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // A failed ASSERT leaves just this helper, not the test that called it, so the test runs on
    // without the picture.
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so a loader can
    // read the whole file right after the call.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Label, process id and a running counter make up the name, as in quindal-sprite-4711-0, so test
// processes running side by side and repeated calls within one process get separate directories.
fs::path makeTempDir(const char* what) {
    static std::atomic<int> counter{0};
    fs::path dir = fs::temp_directory_path() / ("quindal-" + std::string(what) + "-" +
                                                std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    return dir;
}

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = makeTempDir("sprite");
        FileUtils::reset();
        // The search path is this test's own directory, so a bare name such as pic.png resolves to
        // a file under dir_.
        FileUtils::getInstance()->setSearchPaths({dir_.string()});
        sdl::installLoaders();
        // The sink captures this, so TearDown has to reset it before the fixture is destroyed. The
        // line arrives as a view, and emplace_back makes an owned string of it.
        setLogSink([this](LogLevel level, std::string_view line) {
            if (level >= LogLevel::Warning) warnings_.emplace_back(line);
        });
    }

    // Caches, loaders, log sink, file utilities and the director's scale outlive the fixture, so
    // they are put back here; otherwise a scale of 4 or a cached texture would carry over into the
    // next test.
    void TearDown() override {
        SpriteFrameCache::instance().removeAll();
        TextureCache::instance().removeAllTextures();
        PoolManager::instance().drain();
        Director::getInstance()->setContentScaleFactor(1);
        setImageLoader(nullptr);
        setFontLoader(nullptr);
        resetLogSink();
        FileUtils::reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::vector<std::string> warnings_;
};

TEST_F(SpriteTest, content_size_is_pixels_divided_by_content_scale) {
    writePng(dir_ / "pic.png", 40, 20);
    struct Case {
        float scale;
        Size points;
    };
    // Points are pixels over scale: 40 x 20 at scale 4 is 10 x 5. Nothing empties the texture
    // cache between rounds, so the size has to follow the scale set for this round, not the one in
    // force when the texture was first loaded.
    for (const Case& c : {Case{1, {40, 20}}, Case{2, {20, 10}}, Case{4, {10, 5}}}) {
        SCOPED_TRACE(c.scale);
        Director::getInstance()->setContentScaleFactor(c.scale);
        Sprite* sprite = Sprite::create("pic.png");
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getContentSize(), c.points);
        EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 40);
        EXPECT_EQ(sprite->getTexture()->getPixelsHigh(), 20);
        EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(sprite->getAnchorPointInPoints(), Vec2(c.points.width / 2, c.points.height / 2));
    }
}

TEST_F(SpriteTest, header_reader_and_sdl_image_agree_on_sizes) {
    PngHeaderImageLoader header;
    // 300 and 2048 do not fit in one byte, so a reader that took just the low byte of a size field
    // would fail here: 300 is 0x012C and would come out as 44.
    for (auto [w, h] : {std::pair{1, 1}, {40, 20}, {300, 7}, {2048, 2}}) {
        fs::path file = dir_ / ("p" + std::to_string(w) + "x" + std::to_string(h) + ".png");
        writePng(file, w, h);
        ImageSizeResult fromHeader = header.imageSize(file.string());
        ImageSizeResult fromSdl = getImageLoader().imageSize(file.string());
        ASSERT_TRUE(fromHeader.ok());
        ASSERT_TRUE(fromSdl.ok());
        EXPECT_EQ(fromHeader.width, w);
        EXPECT_EQ(fromHeader.height, h);
        EXPECT_EQ(fromSdl.width, w);
        EXPECT_EQ(fromSdl.height, h);
    }
}

TEST_F(SpriteTest, header_reader_refuses_what_is_not_a_png) {
    writePng(dir_ / "good.png", 40, 20);
    std::string good;
    {
        std::ifstream in(dir_ / "good.png", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Returns a changed copy, so good stays intact for the cases that follow.
    auto withByte = [&](size_t at, char value) {
        std::string s = good;
        s[at] = value;
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The offsets follow the PNG layout: signature in bytes 0 to 7, chunk length in 8 to 11, chunk
    // type in 12 to 15, width in 16 to 19, height in 20 to 23. So 23 bytes lack the last byte of
    // the height, and byte 11 turns the header length from 13 into 12. The JPEG string is given
    // its length of 26 because it holds zero bytes, and that is enough to reach past the size
    // fields, so it is not merely too short.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"signature only", good.substr(0, 8)},
        {"cut inside the height", good.substr(0, 23)},
        {"bad signature", withByte(1, 'X')},
        {"first chunk is not IHDR", withByte(12, 'X')},
        {"wrong header length", withByte(11, 12)},
        {"zero width", good.substr(0, 16) + std::string(4, '\0') + good.substr(20)},
        {"top bit of height set", withByte(20, char(0x80))},
        {"a JPEG",
         std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00xxxxxx", 26)},
    };
    PngHeaderImageLoader header;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes go in twice, from memory and then through a file, since both ways in must
        // report the same error.
        ImageSizeResult r = readPngSize(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(r.error, LoadError::Unreadable);
        writeBytes(dir_ / "bad.png", c.bytes);
        EXPECT_EQ(header.imageSize((dir_ / "bad.png").string()).error, LoadError::Unreadable);
    }
    // An absent file is told apart from a bad one, and decode refuses even a good PNG because this
    // loader yields sizes without pixels.
    EXPECT_EQ(header.imageSize((dir_ / "missing.png").string()).error, LoadError::NotFound);
    EXPECT_EQ(header.decode((dir_ / "good.png").string()).error, LoadError::Unsupported);
}

TEST_F(SpriteTest, core_loader_gives_sizes_but_no_pixels) {
    writePng(dir_ / "pic.png", 40, 20);
    // Clearing the loader set in SetUp does not stop loading: the size still arrives, but the
    // pixel buffer stays empty.
    setImageLoader(nullptr);
    Sprite* sprite = Sprite::create("pic.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(40, 20));
    EXPECT_TRUE(sprite->getTexture()->getPixels().empty());
}

TEST_F(SpriteTest, sdl_loader_decodes_rgba_pixels) {
    writePng(dir_ / "pic.png", 4, 3, {200, 100, 50, 255});
    Texture2D* texture = TextureCache::instance().addImage("pic.png");
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t>& pixels = texture->getPixels();
    // Four bytes a pixel in r, g, b, a order: 4 x 3 x 4 is 48. Asserting this first keeps the
    // slices below inside the buffer.
    ASSERT_EQ(pixels.size(), 4u * 3u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
              (std::vector<uint8_t>{200, 100, 50, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()),
              (std::vector<uint8_t>{200, 100, 50, 255}));
}

TEST_F(SpriteTest, resolution_directories_pick_the_picture_for_the_screen) {
    writePng(dir_ / "pic.png", 40, 20);
    writePng(dir_ / "resources-iphonehd" / "pic.png", 80, 40);
    writePng(dir_ / "resources-ipadhd" / "pic.png", 160, 80);
    struct Case {
        std::vector<std::string> order;
        float scale;
        fs::path expectedFile;
        int pixelsWide;
    };
    // The directories are tried from first to last. resources-ipad is not created in this test, so
    // the third case must pass over it and settle on resources-iphonehd.
    const std::vector<Case> cases = {
        {{""}, 1, dir_ / "pic.png", 40},
        {{"resources-iphonehd", ""}, 2, dir_ / "resources-iphonehd" / "pic.png", 80},
        {{"resources-ipad", "resources-iphonehd", ""}, 2, dir_ / "resources-iphonehd" / "pic.png", 80},
        {{"resources-ipadhd", "resources-ipad", "resources-iphonehd", ""},
         4,
         dir_ / "resources-ipadhd" / "pic.png",
         160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedFile.string());
        // Both settings come before the sprite is created: the order picks the file and the scale
        // turns its pixels into points, so 40 / 1, 80 / 2 and 160 / 4 all give 40.
        FileUtils::getInstance()->setSearchResolutionsOrder(c.order);
        Director::getInstance()->setContentScaleFactor(c.scale);
        Sprite* sprite = Sprite::create("pic.png");
        ASSERT_NE(sprite, nullptr);
        // The key is the full path of the file that was loaded, which shows which directory won.
        EXPECT_EQ(fs::path(sprite->getTexture()->getKey()), c.expectedFile);
        EXPECT_EQ(sprite->getTexture()->getPixelsWide(), c.pixelsWide);
        // Every resolution set draws the picture at the same size in points.
        EXPECT_EQ(sprite->getContentSize(), Size(40, 20));
    }
}

TEST_F(SpriteTest, missing_or_unreadable_picture_gives_no_sprite_and_a_warning) {
    writeBytes(dir_ / "broken.png", "not a picture at all");
    for (const char* name : {"nothing.png", "broken.png"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so that the front warning checked below belongs to this name and
        // not to the round before.
        warnings_.clear();
        EXPECT_EQ(Sprite::create(name), nullptr);
        EXPECT_EQ(Sprite::createWithSpriteFrameName(name), nullptr);
        EXPECT_EQ(TextureCache::instance().addImage(name), nullptr);
        ASSERT_FALSE(warnings_.empty());
        EXPECT_NE(warnings_.front().find(name), std::string::npos) << warnings_.front();
    }
    // Failed loads must leave no entry behind, or a later lookup could find one.
    EXPECT_EQ(TextureCache::instance().size(), 0u);
}

TEST_F(SpriteTest, texture_cache_keys_by_full_path_and_removes_by_key) {
    writePng(dir_ / "a.png", 8, 8);
    writePng(dir_ / "b.png", 8, 8);
    TextureCache& cache = TextureCache::instance();
    Texture2D* a = cache.addImage("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.addImage("a.png"), a);
    // The short name and the full path lead to the same entry, so one file is not loaded as two
    // textures.
    EXPECT_EQ(cache.addImage((dir_ / "a.png").string()), a);
    EXPECT_EQ(a->getKey(), (dir_ / "a.png").string());
    EXPECT_EQ(cache.textureForKey("a.png"), a);
    EXPECT_EQ(cache.textureForKey(a->getKey()), a);
    ASSERT_NE(cache.addImage("b.png"), nullptr);

    // Removal resolves the short name in the same way as lookup does, although the entry is stored
    // under the full path.
    cache.removeTextureForKey("a.png");
    EXPECT_EQ(cache.textureForKey("a.png"), nullptr);
    EXPECT_NE(cache.textureForKey("b.png"), nullptr);
    cache.removeTextureForKey((dir_ / "b.png").string());
    EXPECT_EQ(cache.size(), 0u);

    // A sprite keeps its texture alive after the cache lets go of it.
    Sprite* sprite = Sprite::create("a.png");
    ASSERT_NE(sprite, nullptr);
    // This reference carries the sprite through the pool drain below, and the release at the end
    // balances it.
    sprite->retain();
    cache.removeAllTextures();
    PoolManager::instance().drain();
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 8);
    sprite->release();
}

TEST_F(SpriteTest, sprite_frames_by_name) {
    writePng(dir_ / "fichas.png", 64, 32);
    writePng(dir_ / "fichaRoja.png", 30, 30);
    Director::getInstance()->setContentScaleFactor(2);
    SpriteFrameCache& frames = SpriteFrameCache::instance();

    // A frame added under a name: a part of a texture.
    Texture2D* sheet = TextureCache::instance().addImage("fichas.png");
    ASSERT_NE(sheet, nullptr);
    // The rectangle is in texture pixels, not points: 32 x 16 at scale 2 makes a sprite of 16 x 8.
    frames.addSpriteFrame(SpriteFrame::create(sheet, Rect(32, 0, 32, 16)), "fichaAzul.png");
    Sprite* blue = Sprite::createWithSpriteFrameName("fichaAzul.png");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->getContentSize(), Size(16, 8));
    EXPECT_EQ(blue->getTexture(), sheet);
    EXPECT_EQ(blue->getSpriteFrame()->getRectInPixels(), Rect(32, 0, 32, 16));

    // A name never added is a file of that name, whole, and is then cached.
    SpriteFrame* red = frames.spriteFrameByName("fichaRoja.png");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->getRectInPixels(), Rect(0, 0, 30, 30));
    EXPECT_EQ(red->getOriginalSize(), Size(15, 15));
    EXPECT_EQ(frames.spriteFrameByName("fichaRoja.png"), red);

    // setSpriteFrame changes the picture and the size.
    blue->setSpriteFrame(red);
    EXPECT_EQ(blue->getContentSize(), Size(15, 15));

    // With the frame gone the name is looked up as a file again, and no fichaAzul.png was written,
    // so creation fails.
    frames.removeSpriteFrameByName("fichaAzul.png");
    EXPECT_EQ(Sprite::createWithSpriteFrameName("fichaAzul.png"), nullptr);
}

TEST_F(SpriteTest, texture_with_pixels_checks_the_buffer) {
    // A buffer must hold width x height x 4 bytes: 2 x 2 needs 16, so 15 is refused. A negative
    // width is refused as well.
    EXPECT_NE(Texture2D::createWithPixels("t", 2, 2, std::vector<uint8_t>(16)), nullptr);
    EXPECT_EQ(Texture2D::createWithPixels("t", 2, 2, std::vector<uint8_t>(15)), nullptr);
    EXPECT_EQ(Texture2D::createWithPixels("t", -1, 2, {}), nullptr);
    Texture2D* t = Texture2D::createWithPixels("t", 1, 1, {1, 2, 3, 4});
    EXPECT_EQ(t->getPixels(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
