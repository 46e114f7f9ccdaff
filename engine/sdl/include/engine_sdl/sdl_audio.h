// sdl_audio.h — the AudioBackend on SDL2_mixer.
//
// Effects are decoded once and cached by full path; each plays on a free mixer channel. Music streams
// from its file. Formats: whatever this SDL2_mixer reads (WAV always; OGG and MP3 when built in).
//
// Sound is never worth failing for: when the audio device cannot be opened the silent back end takes
// over with one warning, and a clip that cannot be read is one warning and plays nothing. Main thread
// only. SDL_AUDIODRIVER=dummy gives a working mixer with no device (tests).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine::sdl {

class SdlAudioBackend : public engine::AudioBackend {
public:
    // Opens the audio device and the mixer; null (with a warning) when that fails or a mixer back end
    // is already open, since the mixer is one per process.
    static std::unique_ptr<SdlAudioBackend> open();
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    int playEffect(const std::string& name, const std::string& fullPath, bool loop) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    void preloadEffect(const std::string& name, const std::string& fullPath) override;
    void unloadEffect(const std::string& name, const std::string& fullPath) override;
    void setEffectsVolume(float volume) override;

    void playBackgroundMusic(const std::string& name, const std::string& fullPath, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void setBackgroundMusicVolume(float volume) override;
    bool isBackgroundMusicPlaying() const override;

    // Whether the effect with this id is still sounding.
    bool isEffectPlaying(int id) const;
    size_t cachedEffectCount() const { return effects_.size(); }

private:
    SdlAudioBackend() = default;
    // The decoded clip, loading it on first use; null when it cannot be read (remembered).
    Mix_Chunk* chunkFor(const std::string& fullPath);
    void freeEffects();
    int channelOf(int id) const;

    std::map<std::string, Mix_Chunk*> effects_;
    std::vector<int> channelIds_;  // the effect id each channel last played
    int nextId_ = 1;
    Mix_Music* music_ = nullptr;
};

// SdlAudioBackend::open(), or the silent back end when it cannot open.
std::unique_ptr<engine::AudioBackend> createAudioBackend();
// Installs createAudioBackend() as the AudioEngine's back end.
void installAudio();

}  // namespace engine::sdl
