// The SDL2_mixer back end on SDL's dummy audio driver: a real mixer, no sound card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine_sdl/sdl_audio.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Plays real WAV files through the mixer back end and checks ids, cache, music state and warnings.
// Each test gets its own temporary directory with a two-second tone and a file that merely starts
// like a WAV, and a log sink that gathers lines of Warning or above in warnings_. The dummy driver
// is chosen through the environment before a back end opens. Tests open the back end directly or
// reach it through AudioEngine, and TearDown takes it out of that singleton again.
constexpr int kSampleRate = 22050;

// Writes the low byte first, as WAV wants, whatever the byte order of the machine: 22050 is 0x5622
// and goes out in four bytes as 22 56 00 00.
void putLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A mono 16-bit PCM tone; long enough to still sound when the test looks.
void writeTone(const fs::path& path, double seconds) {
    // Two seconds give 44100 samples, or 88200 bytes at two bytes a sample.
    const uint32_t samples = static_cast<uint32_t>(kSampleRate * seconds);
    const uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the data,
    // 88236 for two seconds.
    putLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 1, 2);  // PCM
    putLe(out, 1, 2);  // mono
    putLe(out, kSampleRate, 4);
    // Bytes per second, then below it bytes per sample frame and bits per sample; the three must
    // agree with the rate and the mono 16-bit format.
    putLe(out, kSampleRate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.write("data", 4);
    putLe(out, dataBytes, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        // A peak of 8000 stays well within the 16-bit limit of 32767, so the cast cannot overflow.
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kSampleRate));
        // Going through uint16_t keeps the bit pattern of negative samples: -1 becomes FF FF.
        putLe(out, static_cast<uint16_t>(v), 2);
    }
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        static std::atomic<int> counter{0};
        // The process id keeps parallel runs apart, the counter the tests within one process.
        dir_ = fs::temp_directory_path() /
               ("quindal-sdl-audio-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        writeTone(dir_ / "beep.wav", 2.0);
        std::ofstream(dir_ / "broken.wav") << "RIFF but not a sound";
        // The sink captures this fixture, so TearDown must reset it before the fixture is gone.
        setLogSink([this](LogLevel level, std::string_view line) {
            if (level >= LogLevel::Warning) warnings_.emplace_back(line);
        });
    }
    void TearDown() override {
        resetLogSink();
        // The process has room for one open mixer. A back end left in the singleton would make the
        // next test's open() fail.
        AudioEngine::getInstance()->setBackend(nullptr);
        FileUtils::reset();
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
    std::vector<std::string> warnings_;
};

TEST_F(SdlAudioTest, plays_an_effect_from_the_cache_and_stops_it_by_id) {
    auto backend = sdl::SdlAudioBackend::open();
    ASSERT_NE(backend, nullptr);
    const int first = backend->playEffect("beep", path("beep.wav"), true);
    const int second = backend->playEffect("beep", path("beep.wav"), false);
    // Id 0 means that nothing plays, so a started effect must have another.
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(backend->cachedEffectCount(), 1u) << "one clip, decoded once";
    EXPECT_TRUE(backend->isEffectPlaying(first));
    EXPECT_TRUE(backend->isEffectPlaying(second));
    backend->stopEffect(first);
    EXPECT_FALSE(backend->isEffectPlaying(first));
    EXPECT_TRUE(backend->isEffectPlaying(second)) << "stopping one effect leaves the others";
    backend->stopAllEffects();
    EXPECT_FALSE(backend->isEffectPlaying(second));
    backend->unloadEffect("beep", path("beep.wav"));
    EXPECT_EQ(backend->cachedEffectCount(), 0u);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(SdlAudioTest, the_audio_engine_finds_the_clip_by_stem_and_plays_it_on_the_mixer) {
    // The directory holds beep.wav and no beep.m4a, so the request below succeeds only by matching
    // the stem.
    FileUtils::getInstance()->setSearchPaths({dir_.string()});
    sdl::installAudio();
    auto* backend = dynamic_cast<sdl::SdlAudioBackend*>(AudioEngine::getInstance()->getBackend());
    ASSERT_NE(backend, nullptr) << "the dummy driver opens a real mixer";
    const int id = AudioEngine::getInstance()->playEffect("beep.m4a");
    EXPECT_NE(id, 0);
    EXPECT_TRUE(backend->isEffectPlaying(id));
    EXPECT_EQ(AudioEngine::getInstance()->playEffect("missing.m4a"), 0);
}

TEST_F(SdlAudioTest, clips_that_cannot_be_read_play_nothing_and_warn_once) {
    auto backend = sdl::SdlAudioBackend::open();
    ASSERT_NE(backend, nullptr);
    struct Case {
        const char* what;
        std::string fullPath;
        // Total over two plays and a preload, so a 1 proves that a failure is reported once and
        // then remembered.
        size_t warnings;
    };
    const Case cases[] = {
        {"not found", "", 0},  // the engine logs that one itself
        {"missing file", path("nowhere.wav"), 1},
        {"not a sound", path("broken.wav"), 1},
    };
    // The cases share one back end and the key "x", yet the second bad file warns as well: what is
    // remembered is not the key alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        warnings_.clear();
        EXPECT_EQ(backend->playEffect("x", c.fullPath, false), 0);
        EXPECT_EQ(backend->playEffect("x", c.fullPath, false), 0);
        backend->preloadEffect("x", c.fullPath);
        EXPECT_EQ(warnings_.size(), c.warnings);
    }
    backend->playBackgroundMusic("broken", path("broken.wav"), true);
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
}

TEST_F(SdlAudioTest, music_plays_pauses_resumes_and_stops) {
    auto backend = sdl::SdlAudioBackend::open();
    ASSERT_NE(backend, nullptr);
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
    backend->playBackgroundMusic("beep", path("beep.wav"), true);
    EXPECT_TRUE(backend->isBackgroundMusicPlaying());
    backend->pauseBackgroundMusic();
    // Paused music counts as not playing, although it can be resumed.
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
    backend->resumeBackgroundMusic();
    EXPECT_TRUE(backend->isBackgroundMusicPlaying());
    // A second piece replaces the first.
    backend->playBackgroundMusic("beep", path("beep.wav"), false);
    EXPECT_TRUE(backend->isBackgroundMusicPlaying());
    backend->stopBackgroundMusic();
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
    backend->resumeBackgroundMusic();
    EXPECT_FALSE(backend->isBackgroundMusicPlaying()) << "nothing to resume after a stop";
}

TEST_F(SdlAudioTest, falls_back_to_silence_when_no_mixer_can_open) {
    {
        // The mixer is one per process: a second one is refused, and the silent back end stands in.
        auto open = sdl::SdlAudioBackend::open();
        // Lives until the end of this block, which frees the mixer for the reopening at the end of
        // the test.
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(sdl::SdlAudioBackend::open(), nullptr);
        auto fallback = sdl::createAudioBackend();
        EXPECT_NE(dynamic_cast<NullAudioBackend*>(fallback.get()), nullptr);
    }
    // Drops what the first fallback may have logged, so the count below belongs to the missing
    // driver.
    warnings_.clear();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto backend = sdl::createAudioBackend();
    EXPECT_NE(dynamic_cast<NullAudioBackend*>(backend.get()), nullptr);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("sound is off"), std::string::npos) << warnings_[0];
    // And it reopens once the device is there again.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_NE(sdl::SdlAudioBackend::open(), nullptr);
}

}  // namespace
