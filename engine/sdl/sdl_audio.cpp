// sdl_audio.cpp — sound effects and music through SDL2_mixer.
#include "engine_sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/log.h"

namespace engine::sdl {
namespace {

// Effects that may sound at once; the game rarely layers more than a few.
constexpr int kEffectChannels = 16;
// Samples per mixing buffer: small enough for a click to sound at once, large enough not to crackle.
constexpr int kChunkSamples = 1024;
constexpr int kOutputChannels = 2;
// Clips kept decoded; past this the cache starts afresh (the game names a few dozen).
constexpr size_t kMaxCachedEffects = 128;

// The mixer is one per process.
bool gMixerOpen = false;

// ALSA writes its own complaints to stderr (a screenful on a machine without a sound card). SDL loads
// it at run time, so it is reached the same way to give it a handler that says nothing.
extern "C" void alsaSinErrores(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&alsaSinErrores);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Somewhere to send sound: a driver chosen by the user, a sound server's socket or a sound card.
bool haveSoundDevice() {
    for (const char* var : {"SDL_AUDIODRIVER", "PULSE_SERVER", "AUDIODEV"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        const std::string dir(run);
        if (exists(dir + "/pulse/native") || exists(dir + "/pipewire-0")) return true;
    }
    return exists("/dev/snd") || exists("/dev/dsp");
}

int toMixVolume(float v) {
    if (!(v >= 0)) v = 0;
    return static_cast<int>(std::lround(std::min(v, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open() {
    if (gMixerOpen) {
        ENGINE_LOGW("SdlAudioBackend: the mixer is already open; keeping the silent back end");
        return nullptr;
    }
    if (!haveSoundDevice()) {
        ENGINE_LOG("SdlAudioBackend: no sound device on this machine; sound is off");
        return nullptr;
    }
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ENGINE_LOGW("SdlAudioBackend: cannot start SDL audio (%s); sound is off", SDL_GetError());
        return nullptr;
    }
    // WAV needs no decoder library; the others are welcome when present.
    const int wanted = MIX_INIT_OGG | MIX_INIT_MP3;
    const int got = Mix_Init(wanted);
    if ((got & wanted) != wanted)
        ENGINE_LOGD("SdlAudioBackend: some decoders are missing: %s", Mix_GetError());
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkSamples) != 0) {
        ENGINE_LOGW("SdlAudioBackend: Mix_OpenAudio failed (%s); sound is off", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    gMixerOpen = true;
    std::unique_ptr<SdlAudioBackend> backend(new SdlAudioBackend());
    const int channels = Mix_AllocateChannels(kEffectChannels);
    backend->channelIds_.assign(static_cast<size_t>(std::max(channels, 0)), 0);
    ENGINE_LOG("SdlAudioBackend: mixer open on \"%s\", %d channels", SDL_GetCurrentAudioDriver(), channels);
    return backend;
}

SdlAudioBackend::~SdlAudioBackend() {
    Mix_HaltChannel(-1);
    stopBackgroundMusic();
    freeEffects();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
    gMixerOpen = false;
}

// Effects

Mix_Chunk* SdlAudioBackend::chunkFor(const std::string& fullPath) {
    auto it = effects_.find(fullPath);
    if (it != effects_.end()) return it->second;
    if (effects_.size() >= kMaxCachedEffects) {
        Mix_HaltChannel(-1);
        freeEffects();
    }
    Mix_Chunk* chunk = Mix_LoadWAV(fullPath.c_str());
    if (!chunk) ENGINE_LOGW("SdlAudioBackend: cannot read %s: %s", fullPath.c_str(), Mix_GetError());
    // A failure is remembered too, so a broken clip warns once.
    effects_[fullPath] = chunk;
    return chunk;
}

void SdlAudioBackend::freeEffects() {
    for (auto& [path, chunk] : effects_) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    effects_.clear();
}

int SdlAudioBackend::playEffect(const std::string& name, const std::string& fullPath, bool loop) {
    if (fullPath.empty()) return 0;  // the engine has already said it was not found
    Mix_Chunk* chunk = chunkFor(fullPath);
    if (!chunk) return 0;
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || static_cast<size_t>(channel) >= channelIds_.size()) {
        ENGINE_LOGD("SdlAudioBackend: no free channel for %s", name.c_str());
        return 0;
    }
    const int id = nextId_++;
    channelIds_[static_cast<size_t>(channel)] = id;
    return id;
}

int SdlAudioBackend::channelOf(int id) const {
    if (id <= 0) return -1;
    for (size_t i = 0; i < channelIds_.size(); ++i) {
        if (channelIds_[i] == id) return static_cast<int>(i);
    }
    return -1;
}

bool SdlAudioBackend::isEffectPlaying(int id) const {
    const int channel = channelOf(id);
    return channel >= 0 && Mix_Playing(channel) != 0;
}

void SdlAudioBackend::stopEffect(int id) {
    // A channel since reused by another effect carries another id, so that one keeps sounding.
    const int channel = channelOf(id);
    if (channel >= 0) Mix_HaltChannel(channel);
}

void SdlAudioBackend::stopAllEffects() {
    Mix_HaltChannel(-1);
}

void SdlAudioBackend::preloadEffect(const std::string&, const std::string& fullPath) {
    if (!fullPath.empty()) chunkFor(fullPath);
}

void SdlAudioBackend::unloadEffect(const std::string&, const std::string& fullPath) {
    auto it = effects_.find(fullPath);
    if (it == effects_.end()) return;
    Mix_Chunk* chunk = it->second;
    effects_.erase(it);
    if (!chunk) return;
    // A chunk must not be freed while a channel still plays it.
    for (size_t i = 0; i < channelIds_.size(); ++i) {
        const int channel = static_cast<int>(i);
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk) Mix_HaltChannel(channel);
    }
    Mix_FreeChunk(chunk);
}

void SdlAudioBackend::setEffectsVolume(float volume) {
    Mix_Volume(-1, toMixVolume(volume));
}

// Music

void SdlAudioBackend::playBackgroundMusic(const std::string& name, const std::string& fullPath, bool loop) {
    stopBackgroundMusic();
    if (fullPath.empty()) return;
    music_ = Mix_LoadMUS(fullPath.c_str());
    if (!music_) {
        ENGINE_LOGW("SdlAudioBackend: cannot read music %s at %s: %s", name.c_str(), fullPath.c_str(),
                    Mix_GetError());
        return;
    }
    if (Mix_PlayMusic(music_, loop ? -1 : 0) != 0) {
        ENGINE_LOGW("SdlAudioBackend: cannot play music %s: %s", name.c_str(), Mix_GetError());
    }
}

void SdlAudioBackend::stopBackgroundMusic() {
    if (!music_) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
}

void SdlAudioBackend::pauseBackgroundMusic() {
    if (music_) Mix_PauseMusic();
}

void SdlAudioBackend::resumeBackgroundMusic() {
    if (music_) Mix_ResumeMusic();
}

void SdlAudioBackend::setBackgroundMusicVolume(float volume) {
    Mix_VolumeMusic(toMixVolume(volume));
}

bool SdlAudioBackend::isBackgroundMusicPlaying() const {
    return music_ && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

// Installation

std::unique_ptr<engine::AudioBackend> createAudioBackend() {
    if (auto backend = SdlAudioBackend::open()) return backend;
    return std::make_unique<engine::NullAudioBackend>();
}

void installAudio() {
    engine::AudioEngine::getInstance()->setBackend(createAudioBackend());
}

}  // namespace engine::sdl
