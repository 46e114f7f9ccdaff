// audio.h — sound effects and background music behind a back end.
//
// A sound is found by its name's stem whatever the extension: "button.m4a" also finds "button.wav",
// "button.ogg", "sounds/button.wav" … through FileUtils, so the game's names work with whatever clips
// the resources carry. A sound that cannot be found is only a debug line: sound is never worth failing
// for. The default back end is silent (programs without SDL, tests); the SDL2_mixer one comes with the
// window. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

// What actually makes sound. Each call gets the name the game asked for and the full path it was
// found at, "" when it was not found, so a silent back end can still record what was asked for.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // An id for stopEffect; 0 when nothing plays.
    virtual int playEffect(const std::string& name, const std::string& fullPath, bool loop) = 0;
    virtual void stopEffect(int id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void preloadEffect(const std::string& name, const std::string& fullPath) = 0;
    virtual void unloadEffect(const std::string& name, const std::string& fullPath) = 0;
    virtual void setEffectsVolume(float volume) = 0;

    virtual void playBackgroundMusic(const std::string& name, const std::string& fullPath, bool loop) = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual bool isBackgroundMusicPlaying() const = 0;
};

// Makes no sound. Logs each call at debug level and keeps the names of the effects played, so tests
// can check what a screen asked for.
class NullAudioBackend : public AudioBackend {
public:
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
    bool isBackgroundMusicPlaying() const override { return musicPlaying_; }

    // Names as the game gave them, in the order played, found or not.
    const std::vector<std::string>& getPlayedEffects() const { return played_; }
    void clearPlayedEffects() { played_.clear(); }
    const std::string& getBackgroundMusic() const { return music_; }

private:
    std::vector<std::string> played_;
    std::string music_;
    bool musicPlaying_ = false;
    int nextId_ = 1;
};

class AudioEngine {
public:
    static AudioEngine* getInstance();

    // Null puts the silent back end back.
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* getBackend() const { return backend_.get(); }
    // The silent back end when it is the one installed (tests), else null.
    NullAudioBackend* getNullBackend() const;

    int playEffect(const std::string& name, bool loop = false);
    void stopEffect(int id);
    void stopAllEffects();
    void preloadEffect(const std::string& name);
    void unloadEffect(const std::string& name);
    // 0 (silent) to 1; values outside are clamped.
    void setEffectsVolume(float volume);
    float getEffectsVolume() const { return effectsVolume_; }

    void playBackgroundMusic(const std::string& name, bool loop = true);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void setBackgroundMusicVolume(float volume);
    float getBackgroundMusicVolume() const { return musicVolume_; }
    bool isBackgroundMusicPlaying() const;

    // The full path of a sound by the stem rule above; "" when none exists.
    static std::string findSound(const std::string& name);

private:
    AudioEngine();
    std::string resolve(const std::string& name) const;

    std::unique_ptr<AudioBackend> backend_;
    float effectsVolume_ = 1;
    float musicVolume_ = 1;
};

}  // namespace engine
