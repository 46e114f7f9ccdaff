// Sound lookup by stem and the silent back end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/file_utils.h"
#include "engine/log.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Fixture that gives a test its own temporary directory as search path and records the log lines
// written while it runs. The engine objects are process-wide singletons, so what SetUp changes has
// to be undone in TearDown or it would leak into the next test.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so the count outlives one fixture object. Together with the process id it keeps
        // directories apart between tests of one run and between test processes running side by
        // side.
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("quindal-audio-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        FileUtils::reset();
        FileUtils::getInstance()->setSearchPaths({dir_.string()});
        // A null back end puts the engine on its silent one, which is why getNullBackend() can be
        // asserted non-null further down.
        AudioEngine::getInstance()->setBackend(nullptr);
        savedLevel_ = getLogLevel();
        setLogLevel(LogLevel::Debug);
        // The sink captures this, so it must be gone before the fixture is. The line is copied
        // into a string because a string_view does not own its text.
        setLogSink([this](LogLevel level, std::string_view line) {
            lines_.push_back({level, std::string(line)});
        });
    }

    void TearDown() override {
        // The sink goes first, so nothing logged by the later steps is written into a fixture that
        // is being torn down.
        resetLogSink();
        setLogLevel(savedLevel_);
        AudioEngine::getInstance()->setBackend(nullptr);
        FileUtils::reset();
        fs::remove_all(dir_);
    }

    // Makes the parent folders as needed and writes a four-byte file. The stream is a temporary,
    // so it is flushed and closed before the function returns. The content is no playable sound:
    // lookup has to work from names alone.
    void touch(const std::string& relative) {
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative) << "RIFF";
    }

    struct Line {
        LogLevel level;
        std::string text;
    };
    fs::path dir_;
    LogLevel savedLevel_ = LogLevel::Info;
    std::vector<Line> lines_;
};

TEST_F(AudioTest, a_sound_is_found_by_its_stem_whatever_the_extension) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* asked;
        const char* found;  // relative to the search path
    };
    // Read together, the rows fix the order of the search: the exact name, then wav, ogg and mp3,
    // first in the root and then under sounds. The folder outranks the extension, so button.mp3 in
    // the root beats sounds/button.wav.
    const std::vector<Case> cases = {
        {"the name itself wins", {"button.m4a", "button.wav"}, "button.m4a", "button.m4a"},
        {"another extension", {"button.wav"}, "button.m4a", "button.wav"},
        {"wav before ogg", {"button.ogg", "button.wav"}, "button.m4a", "button.wav"},
        {"ogg before mp3", {"button.mp3", "button.ogg"}, "button.m4a", "button.ogg"},
        {"the sounds folder", {"sounds/button.wav"}, "button.m4a", "sounds/button.wav"},
        {"the root before the sounds folder",
         {"sounds/button.wav", "button.mp3"},
         "button.m4a",
         "button.mp3"},
        {"a name without extension", {"sounds/dado.ogg"}, "dado", "sounds/dado.ogg"},
        {"a name with a folder", {"sounds/sfx/dado.wav"}, "sfx/dado.m4a", "sounds/sfx/dado.wav"},
        {"a dot in a folder is no extension", {"v1.0/dado.wav"}, "v1.0/dado", "v1.0/dado.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of an earlier row would win in a later one: a leftover button.wav would hide the
        // expected button.ogg. This deletes dir_ itself too, and touch() creates it again.
        fs::remove_all(dir_);
        for (const std::string& f : c.files) touch(f);
        // Comparing as paths rather than strings keeps a doubled separator from counting as a
        // difference.
        EXPECT_EQ(fs::path(AudioEngine::findSound(c.asked)), dir_ / c.found);
    }
}

TEST_F(AudioTest, a_missing_sound_is_only_a_debug_line) {
    touch("button.wav");
    AudioEngine* audio = AudioEngine::getInstance();
    EXPECT_EQ(AudioEngine::findSound("dado.m4a"), "");
    // An empty name must give an empty result, not the search directory.
    EXPECT_EQ(AudioEngine::findSound(""), "");

    // A missing effect still gets a non-zero id, and stopEffect must accept that id without
    // logging anything above Debug.
    const int id = audio->playEffect("dado.m4a");
    audio->preloadEffect("nada.m4a");
    audio->playBackgroundMusic("musica.mp3");
    audio->stopEffect(id);
    EXPECT_NE(id, 0);

    // The loop below would pass on an empty log, so this flag proves that the missing name was in
    // fact reported.
    bool mentioned = false;
    for (const Line& line : lines_) {
        EXPECT_EQ(line.level, LogLevel::Debug) << line.text;
        mentioned = mentioned || line.text.find("dado.m4a") != std::string::npos;
    }
    EXPECT_TRUE(mentioned);
}

TEST_F(AudioTest, the_silent_back_end_records_what_was_played) {
    touch("sounds/button.wav");
    AudioEngine* audio = AudioEngine::getInstance();
    NullAudioBackend* silent = audio->getNullBackend();
    ASSERT_NE(silent, nullptr);

    const int first = audio->playEffect("button.m4a");
    // No dado file exists, yet the request is recorded. The record holds the name as asked,
    // button.m4a, and not the sounds/button.wav that lookup finds.
    const int second = audio->playEffect("dado.m4a");
    audio->playEffect("button.m4a");
    EXPECT_NE(first, second);
    EXPECT_EQ(silent->getPlayedEffects(), (std::vector<std::string>{"button.m4a", "dado.m4a", "button.m4a"}));
    silent->clearPlayedEffects();
    EXPECT_TRUE(silent->getPlayedEffects().empty());

    // There is no music file either; the playing state follows the calls alone.
    audio->playBackgroundMusic("musica.mp3");
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, volumes_stay_between_silent_and_full) {
    AudioEngine* audio = AudioEngine::getInstance();
    struct Case {
        float given, kept;
    };
    // NaN compares false with everything, so a plain pair of range checks could let it through; it
    // must end up as 0. The kept values are exact in binary, which allows EXPECT_EQ on floats.
    for (const Case& c : {Case{0.5f, 0.5f}, {-1, 0}, {3, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.given);
        audio->setEffectsVolume(c.given);
        audio->setBackgroundMusicVolume(c.given);
        EXPECT_EQ(audio->getEffectsVolume(), c.kept);
        EXPECT_EQ(audio->getBackgroundMusicVolume(), c.kept);
    }
    // The last row leaves both volumes at 0 on the shared engine, and the fixture does not restore
    // them.
    audio->setEffectsVolume(1);
    audio->setBackgroundMusicVolume(1);
}

}  // namespace
