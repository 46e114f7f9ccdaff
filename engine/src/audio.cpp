// audio.cpp — sound lookup by stem, the audio engine and the silent back end.
#include "engine/audio.h"

#include <algorithm>
#include <array>

#include "engine/file_utils.h"
#include "engine/log.h"

namespace engine {
namespace {

// Formats a clip may come in, in the order they are preferred.
constexpr std::array<const char*, 4> kSoundExtensions = {".wav", ".ogg", ".mp3", ".m4a"};
// Folders a clip may sit in, relative to each search path.
constexpr std::array<const char*, 2> kSoundFolders = {"", "sounds/"};

// The name without the extension of its last component: "sfx/button.m4a" → "sfx/button".
std::string stemOf(const std::string& name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "v1.2/click" is returned whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    if (dot == (slash == std::string::npos ? 0 : slash + 1)) return name;  // ".hidden" has no extension
    return name.substr(0, dot);
}

float clampVolume(float v) {
    if (!(v >= 0)) return 0;  // also NaN
    return std::min(v, 1.0f);
}

}  // namespace

// NullAudioBackend

int NullAudioBackend::playEffect(const std::string& name, const std::string& fullPath, bool loop) {
    ENGINE_LOGD("Audio (silent): effect %s%s at %s", name.c_str(), loop ? " (loop)" : "", fullPath.c_str());
    // Nothing sounds, but the names are recorded in call order, also when no file was found, and
    // each call gets a new id as if an effect had started.
    played_.push_back(name);
    return nextId_++;
}

void NullAudioBackend::stopEffect(int id) {
    ENGINE_LOGD("Audio (silent): stop effect %d", id);
}

void NullAudioBackend::stopAllEffects() {
    ENGINE_LOGD("Audio (silent): stop all effects");
}

void NullAudioBackend::preloadEffect(const std::string& name, const std::string&) {
    ENGINE_LOGD("Audio (silent): preload %s", name.c_str());
}

void NullAudioBackend::unloadEffect(const std::string& name, const std::string&) {
    ENGINE_LOGD("Audio (silent): unload %s", name.c_str());
}

void NullAudioBackend::setEffectsVolume(float volume) {
    ENGINE_LOGD("Audio (silent): effects volume %.2f", volume);
}

void NullAudioBackend::playBackgroundMusic(const std::string& name, const std::string&, bool loop) {
    ENGINE_LOGD("Audio (silent): music %s%s", name.c_str(), loop ? " (loop)" : "");
    // Remembered so that resuming after a pause can tell there is music to go back to.
    music_ = name;
    musicPlaying_ = true;
}

void NullAudioBackend::stopBackgroundMusic() {
    ENGINE_LOGD("Audio (silent): stop music");
    music_.clear();
    musicPlaying_ = false;
}

void NullAudioBackend::pauseBackgroundMusic() {
    // Unlike stopping, this keeps the name in music_.
    musicPlaying_ = false;
}

void NullAudioBackend::resumeBackgroundMusic() {
    // After a stop the name is cleared, so resuming leaves the state at not playing.
    musicPlaying_ = !music_.empty();
}

void NullAudioBackend::setBackgroundMusicVolume(float volume) {
    ENGINE_LOGD("Audio (silent): music volume %.2f", volume);
}

// AudioEngine

AudioEngine::AudioEngine() : backend_(std::make_unique<NullAudioBackend>()) {}

AudioEngine* AudioEngine::getInstance() {
    // Built at the first call, once even if several threads get here together, and destroyed at
    // program exit.
    static AudioEngine engine;
    return &engine;
}

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    // Null falls back to the silent back end, so the other methods can use backend_ without a
    // check.
    backend_ = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
    // The new back end has not seen earlier volume calls, so the stored levels are passed on to
    // it.
    backend_->setEffectsVolume(effectsVolume_);
    backend_->setBackgroundMusicVolume(musicVolume_);
}

NullAudioBackend* AudioEngine::getNullBackend() const {
    // Gives null while another kind of back end is installed.
    return dynamic_cast<NullAudioBackend*>(backend_.get());
}

// Tries the name as given first, then its stem with the known folders and extensions, so a request
// for "click.wav" can be met by "sounds/click.ogg". An empty result means not found.
std::string AudioEngine::findSound(const std::string& name) {
    if (name.empty()) return "";
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(name);
    if (!path.empty()) return path;
    const std::string stem = stemOf(name);
    // Folders form the outer loop, so a less preferred format in an earlier folder wins over a
    // preferred one in a later folder.
    for (const char* folder : kSoundFolders) {
        for (const char* ext : kSoundExtensions) {
            path = files->fullPathForFilename(folder + stem + ext);
            if (!path.empty()) return path;
        }
    }
    return "";
}

// Adds a log line to findSound() for a miss. The callers hand the empty path on, so a back end has
// to cope with one.
std::string AudioEngine::resolve(const std::string& name) const {
    std::string path = findSound(name);
    if (path.empty()) ENGINE_LOGD("Audio: sound \"%s\" not found; playing nothing", name.c_str());
    return path;
}

int AudioEngine::playEffect(const std::string& name, bool loop) {
    return backend_->playEffect(name, resolve(name), loop);
}

void AudioEngine::stopEffect(int id) {
    // An id of 0 is treated as no effect and does not reach the back end.
    if (id != 0) backend_->stopEffect(id);
}

void AudioEngine::stopAllEffects() {
    backend_->stopAllEffects();
}

void AudioEngine::preloadEffect(const std::string& name) {
    backend_->preloadEffect(name, resolve(name));
}

void AudioEngine::unloadEffect(const std::string& name) {
    // Uses findSound() directly, so unloading a clip that does not exist logs no miss.
    backend_->unloadEffect(name, findSound(name));
}

void AudioEngine::setEffectsVolume(float volume) {
    // The clamped level is stored so that setBackend() can apply it again; 1.5 becomes 1, and a
    // negative value or NaN becomes 0.
    effectsVolume_ = clampVolume(volume);
    backend_->setEffectsVolume(effectsVolume_);
}

void AudioEngine::playBackgroundMusic(const std::string& name, bool loop) {
    backend_->playBackgroundMusic(name, resolve(name), loop);
}

void AudioEngine::stopBackgroundMusic() {
    backend_->stopBackgroundMusic();
}

void AudioEngine::pauseBackgroundMusic() {
    backend_->pauseBackgroundMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    backend_->resumeBackgroundMusic();
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    musicVolume_ = clampVolume(volume);
    backend_->setBackgroundMusicVolume(musicVolume_);
}

bool AudioEngine::isBackgroundMusicPlaying() const {
    // The engine keeps no playing state of its own, so the answer is the back end's.
    return backend_->isBackgroundMusicPlaying();
}

}  // namespace engine
