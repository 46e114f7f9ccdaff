// Shared fixture of the art tests: the director at one screen class's scale, the file lookup pointed
// at the generated resources, and the real image loaders so pictures have pixels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine_sdl/sdl_loaders.h"
#include "support/director_setup.h"

namespace arttest {

class ArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::sdl::installLoaders();
        useScale(1, {""});
    }
    void TearDown() override {
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::Director::reset();
        engine::FileUtils::reset();
    }

    // A fresh running scene at content scale `scale`, pictures looked up in `directories`.
    void useScale(float scale, const std::vector<std::string>& directories) {
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::Director::reset();
        engine::FileUtils::reset();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRoot(QUINDAL_ART_DIR);
        files->setSearchPaths({});
        files->setSearchResolutionsOrder(directories);
        scene = qtest::runFreshDirector(scale);
        director = engine::Director::getInstance();
    }

    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
};

// Where the tests leave their screenshots, to be looked at.
inline std::string screenshotPath(const std::string& name) {
    return std::string(QUINDAL_BINARY_DIR) + "/art-check/" + name;
}

}  // namespace arttest
