// The generated resources as the screens find them: every picture the screens name, for every screen
// class, at that class's density; the effect files; the sounds by stem; the die scene.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "art_fixture.h"
#include "engine/audio.h"
#include "engine/node_loader.h"
#include "engine/particle_system.h"
#include "engine/scene_reader.h"
#include "engine/timeline.h"

namespace arttest {
namespace {

// Every picture the screens and scene files name.
std::vector<std::string> namedPictures() {
    std::vector<std::string> names = {
        "303.png",
        "dialogBox.png",
        "dialogButton.png",
        "dialogButton-down.png",
        "emptyplayer.png",
        "profile.png",
        "profile_black.png",
        "profile_mask.png",
        "profile_marco.png",
        "sliderProgress.png",
        "sliderThumb.png",
        "sliderTrack.png",
        "splash.png",
        "switch-mask.png",
        "switch-off.png",
        "switch-on.png",
        "switch-thumb.png",
        "switch-thumb2.png",
        "textfield.png",
        "tablero.png",
        // The highlight frames, "ficha%s.png" with the Spanish color names.
        "ficharoja.png",
        "fichaverde.png",
        "fichaamarilla.png",
        "fichaazul.png",
        "chip_red.png",
        "chip_green.png",
        "chip_yellow.png",
        "chip_blue.png",
        "particle-spark.png",
        "particle-star.png",
        "particle-ring.png",
    };
    for (int i = 1; i <= 40; ++i) names.push_back("avatars" + std::to_string(i) + ".png");
    for (int v = 1; v <= 6; ++v) names.push_back("dado" + std::to_string(v) + ".png");
    return names;
}

struct ScreenClass {
    const char* name;
    float scale;
    std::vector<std::string> directories;  // in search order
};

// The start-up table's classes.
const ScreenClass kScreenClasses[] = {
    {"ipadhd", 4, {"resources-ipadhd", "resources-ipad", "resources-iphonehd", ""}},
    {"ipad", 2, {"resources-ipad", "resources-iphonehd", ""}},
    {"iphonewidehd", 2, {"resources-iphonewidehd", "resources-iphonehd", ""}},
    {"iphonehd", 2, {"resources-iphonehd", ""}},
    {"default", 1, {""}},
};
constexpr const char* kWideDirectory = "resources-iphonewidehd";

class ResourcesTest : public ArtTest {};

TEST_F(ResourcesTest, every_named_picture_is_found_at_each_screen_class_density) {
    // The 1× pictures set the size in points that every density must keep.
    std::vector<engine::Size> pointSizes;
    for (const std::string& name : namedPictures()) {
        engine::Texture2D* t = engine::TextureCache::instance().addImage(name);
        ASSERT_NE(t, nullptr) << name << " is missing at 1x";
        pointSizes.emplace_back(static_cast<float>(t->getPixelsWide()),
                                static_cast<float>(t->getPixelsHigh()));
    }
    for (const ScreenClass& sc : kScreenClasses) {
        SCOPED_TRACE(sc.name);
        useScale(sc.scale, sc.directories);
        const std::vector<std::string> names = namedPictures();
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(names[i]);
            ASSERT_FALSE(path.empty()) << names[i];
            const bool wide = path.find(kWideDirectory) != std::string::npos;
            engine::Texture2D* t = engine::TextureCache::instance().addImage(names[i]);
            ASSERT_NE(t, nullptr) << path;
            // A wide picture is as high as the others and wider, for the wider design.
            if (wide) {
                EXPECT_GT(t->getPixelsWide(), pointSizes[i].width * sc.scale) << path;
            } else {
                EXPECT_EQ(t->getPixelsWide(), pointSizes[i].width * sc.scale) << path;
            }
            EXPECT_EQ(t->getPixelsHigh(), pointSizes[i].height * sc.scale) << path;
            EXPECT_FALSE(t->getPixels().empty()) << path << " does not decode";
        }
    }
}

TEST_F(ResourcesTest, the_wide_class_has_a_splash_for_its_own_design_width) {
    useScale(2, {kWideDirectory, "resources-iphonehd", ""});
    engine::Texture2D* splash = engine::TextureCache::instance().addImage("splash.png");
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->getPixelsWide(), 568 * 2);
    EXPECT_EQ(splash->getPixelsHigh(), 320 * 2);
}

TEST_F(ResourcesTest, the_effects_are_valid_descriptors_whose_pictures_exist) {
    for (const char* file : {"explosion2.plist", "pickup.plist", "target.plist"}) {
        SCOPED_TRACE(file);
        const auto text = engine::FileUtils::getInstance()->getStringFromFile(file);
        ASSERT_TRUE(text.has_value());
        std::string error;
        const auto d = engine::parseParticleDescriptor(*text, &error);
        ASSERT_TRUE(d.has_value()) << error;
        EXPECT_FALSE(d->texture.empty());
        EXPECT_FALSE(engine::FileUtils::getInstance()->fullPathForFilename(d->texture).empty()) << d->texture;
        EXPECT_GT(d->totalParticles, 0);
    }
    // The capture burst and the sparkle end by themselves; the target pulses until it is removed.
    auto duration = [](const char* file) {
        return engine::parseParticleDescriptor(*engine::FileUtils::getInstance()->getStringFromFile(file),
                                               nullptr)
            ->duration;
    };
    EXPECT_GT(duration("explosion2.plist"), 0);
    EXPECT_GT(duration("pickup.plist"), 0);
    EXPECT_LT(duration("target.plist"), 0);
}

// The largest sample of a 16-bit mono WAV, as a fraction of full scale (its data follows the 44-byte header).
double peakOf(const std::string& wav) {
    constexpr size_t kHeader = 44;
    int peak = 0;
    for (size_t i = kHeader; i + 1 < wav.size(); i += 2) {
        const int16_t v =
            static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | (static_cast<uint8_t>(wav[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak / 32767.0;
}

// A roll plays the button's and the die's sounds at once, over the music: together they stay below
// full scale, so the mixer has nothing to clip.
TEST_F(ResourcesTest, two_effects_at_once_over_the_music_do_not_clip) {
    std::vector<double> effects;
    for (const char* name : {"button.m4a", "dado.m4a", "poof.m4a", "pickup.m4a"}) {
        const auto bytes =
            engine::FileUtils::getInstance()->getStringFromFile(engine::AudioEngine::findSound(name));
        ASSERT_TRUE(bytes.has_value()) << name;
        effects.push_back(peakOf(*bytes));
        EXPECT_GT(effects.back(), 0.1) << name << " is audible";
    }
    std::sort(effects.rbegin(), effects.rend());
    const auto music =
        engine::FileUtils::getInstance()->getStringFromFile(engine::AudioEngine::findSound("musica.m4a"));
    ASSERT_TRUE(music.has_value());
    EXPECT_LT(effects[0] + effects[1] + peakOf(*music), 1.0);
}

TEST_F(ResourcesTest, every_sound_the_screens_play_is_found_by_its_stem) {
    for (const char* name : {"button.m4a", "dado.m4a", "poof.m4a", "pickup.m4a", "musica.m4a"}) {
        const std::string path = engine::AudioEngine::findSound(name);
        EXPECT_NE(path.find(".wav"), std::string::npos) << name;
        const auto bytes = engine::FileUtils::getInstance()->getStringFromFile(path);
        ASSERT_TRUE(bytes.has_value()) << name;
        EXPECT_EQ(bytes->compare(0, 4, "RIFF"), 0) << name;
        EXPECT_GT(bytes->size(), 1000u) << name;
    }
}

TEST_F(ResourcesTest, the_die_scene_has_a_face_and_a_roll_ending_on_each_value) {
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::createDefault();
    library->registerNodeLoader("Dado", engine::makeNodeLoader<engine::ClassLoader<engine::Node>>());
    engine::SceneReader* reader = engine::SceneReader::create(library);
    engine::Node* die = reader->readNodeGraphFromFile("Dado");
    ASSERT_NE(die, nullptr);
    engine::Node* face = die->getChildByTag(1);
    ASSERT_NE(face, nullptr);
    scene->addChild(die);
    engine::AnimationManager* animations = reader->getAnimationManager();
    ASSERT_NE(animations, nullptr);
    auto* sprite = dynamic_cast<engine::Sprite*>(face);
    ASSERT_NE(sprite, nullptr);
    for (int v = 1; v <= 6; ++v) {
        const std::string name = std::to_string(v);
        ASSERT_TRUE(animations->hasSequenceNamed(name));
        ASSERT_TRUE(animations->runAnimationsForSequenceNamed(name));
        for (int i = 0; i < 60; ++i) director->tick(1.0f / 60);
        // The face shows the value's picture once the roll is over, upright.
        const engine::Texture2D* expected = engine::TextureCache::instance().addImage("dado" + name + ".png");
        EXPECT_EQ(sprite->getTexture(), expected) << "roll " << name;
        EXPECT_EQ(static_cast<int>(sprite->getRotation()) % 360, 0) << "roll " << name;
    }
}

}  // namespace
}  // namespace arttest
