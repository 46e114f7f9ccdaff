// Shared fixture of the bitmap-font tests: a fresh director with a running 480 x 320 scene, a temporary
// resource folder holding a small font whose glyphs are blocks of known colors, and captured log lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label_bmfont.h"
#include "engine/loaders.h"
#include "engine/log.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "engine_sdl/sdl_loaders.h"

namespace bmfonttest {

namespace fs = std::filesystem;

constexpr engine::Color4B kWhite{255, 255, 255, 255};
constexpr engine::Color4B kGreen{0, 255, 0, 255};
constexpr engine::Color4B kBlue{0, 0, 255, 255};
constexpr engine::Color4B kBlack{0, 0, 0, 255};

struct LogLine {
    engine::LogLevel level;
    std::string text;
};

// The test font at k pixels a point; in points it is always the same:
//   'A' a white 8 x 8 block, 1 below the line's top, advance 9
//   'B' a green 8 x 8 block, 1 right of the pen and 1 below the top, advance 10; kerning A-B is -2
//   ' ' advance 4;  'é' a blue 6 x 10 block reaching 1 above the top, advance 7
//   line height 12, base 9; the atlas is 32 x 16 points
inline std::string testDescriptor(int k, const std::string& atlas = "test.png") {
    auto n = [k](int v) { return std::to_string(v * k); };
    return "{\"format\": 1, \"atlas\": \"" + atlas + "\", \"scale\": " + std::to_string(k) +
           ", \"lineHeight\": " + n(12) + ", \"base\": " + n(9) + ", \"glyphs\": [" +
           "{\"id\": 65, \"x\": 0, \"y\": 0, \"w\": " + n(8) + ", \"h\": " + n(8) + ", \"yoffset\": " + n(1) +
           ", \"xadvance\": " + n(9) + "}," + "{\"id\": 66, \"x\": " + n(10) + ", \"y\": 0, \"w\": " + n(8) +
           ", \"h\": " + n(8) + ", \"xoffset\": " + n(1) + ", \"yoffset\": " + n(1) +
           ", \"xadvance\": " + n(10) + "}," +
           "{\"id\": 32, \"x\": 0, \"y\": 0, \"w\": 0, \"h\": 0, \"xadvance\": " + n(4) + "}," +
           "{\"id\": 233, \"x\": " + n(20) + ", \"y\": 0, \"w\": " + n(6) + ", \"h\": " + n(10) +
           ", \"yoffset\": " + n(-1) + ", \"xadvance\": " + n(7) + "}]," +
           "\"kerning\": [{\"first\": 65, \"second\": 66, \"amount\": " + n(-2) + "}]}";
}

class BMFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              ("quindal-bmfont-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir / "scenes");
        engine::Director::reset();
        director = engine::Director::getInstance();
        director->setFrameSize({480, 320});
        director->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::ShowAll);
        scene = engine::Scene::create();
        director->runWithScene(scene);
        engine::FileUtils::reset();
        engine::FileUtils::getInstance()->setSearchPaths({dir.string()});
        engine::sdl::installLoaders();
        savedLevel = engine::getLogLevel();
        engine::setLogSink([this](engine::LogLevel level, std::string_view line) {
            logs.push_back({level, std::string(line)});
        });
        writeFont("test.fnt", 1);
    }

    void TearDown() override {
        if (engine::Director::exists()) engine::Director::getInstance()->setRenderer(nullptr);
        engine::Director::reset();
        engine::BitmapFont::purgeCache();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::PoolManager::instance().drain();
        engine::setLogLevel(savedLevel);
        engine::resetLogSink();
        engine::setImageLoader(nullptr);
        engine::setFontLoader(nullptr);
        engine::FileUtils::reset();
        fs::remove_all(dir);
    }

    void writeText(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    // The test font's atlas and descriptor at k pixels a point, under `name` (subfolders allowed).
    void writeFont(const std::string& name, int k) {
        const fs::path folder = fs::path(name).parent_path();
        const int w = 32 * k, h = 16 * k;
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
        auto block = [&](int x0, int y0, int bw, int bh, engine::Color4B c) {
            for (int y = y0 * k; y < (y0 + bh) * k; ++y) {
                for (int x = x0 * k; x < (x0 + bw) * k; ++x) {
                    uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
                }
            }
        };
        block(0, 0, 8, 8, kWhite);
        block(10, 0, 8, 8, kGreen);
        block(20, 0, 6, 10, kBlue);
        fs::create_directories(dir / folder);
        ASSERT_TRUE(engine::writeRgbaPng((dir / folder / "test.png").string(), w, h, rgba));
        writeText(name, testDescriptor(k));
    }

    // Lines at exactly this level that contain every fragment.
    size_t countLogs(engine::LogLevel level, std::initializer_list<std::string> fragments) const {
        size_t n = 0;
        for (const auto& l : logs) {
            bool all = l.level == level;
            for (const auto& f : fragments) all = all && l.text.find(f) != std::string::npos;
            n += all;
        }
        return n;
    }
    std::string allLogs() const {
        std::string s;
        for (const auto& l : logs) s += l.text + "\n";
        return s;
    }

    fs::path dir;
    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    engine::LogLevel savedLevel = engine::LogLevel::Info;
    std::vector<LogLine> logs;
};

}  // namespace bmfonttest
