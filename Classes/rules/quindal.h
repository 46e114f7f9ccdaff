// quindal.h — the one shared object of the game logic: the rule record, the screens' dice generator
// and the last screen that opened a match.
//
// The rules themselves need no shared object: config() is the process's read-only record, built on
// first use from any thread, and every match or thread that rolls dice owns its Generador. The shared
// object (main thread only) is for the screens.
#pragma once

#include <optional>
#include <string>

#include "engine/ref.h"
#include "rules/almacen.h"
#include "rules/config.h"
#include "rules/random.h"

namespace quindal {

class Quindal : public engine::Ref {
public:
    // The one object, created (and its dice generator seeded) on the first call.
    static Quindal* sharedInstance();
    ~Quindal() override;

    virtual Config* getConfig() { return config_; }
    // Replaces the reference without taking or releasing ownership.
    virtual void setConfig(Config* config) { config_ = config; }
    virtual std::string getLastScene() { return lastScene_; }
    virtual void setLastScene(std::string name) { lastScene_ = std::move(name); }

    // The generator of the screens' dice (RandomFloat, RandomDado); tests reseed it to repeat a run.
    Generador& getGenerador() { return generador_; }

    // Profile picture records: the paths of a user's picture in three sizes and the time (seconds
    // since 1970) they were stored, kept in the persistent store under "image_<uid>_original",
    // "_resized", "_thumbnail" and "_ts" of the store given to setAlmacen; without one nothing is kept.
    void setProfileImage(const std::string& uid, const std::string& original, const std::string& resized,
                         const std::string& thumbnail);
    std::optional<std::string> getProfileOriginalImage(const std::string& uid);
    std::optional<std::string> getProfileResizedImage(const std::string& uid);
    std::optional<std::string> getProfileThumbnailImage(const std::string& uid);
    std::optional<std::string> getProfileTimestamp(const std::string& uid);
    // The persistent store of the profile picture records (not owned); the app shell's store gives
    // itself before any screen runs. Static, so that it can be given before the shared object exists.
    static void setAlmacen(AlmacenClaves* almacen) { almacen_ = almacen; }
    static AlmacenClaves* getAlmacen() { return almacen_; }

    // The record, read-only, without a virtual call and without the shared object: safe on every
    // thread (built once, on the first call from any of them).
    static const Config& config() {
        static const Config* const record = new Config();
        return *record;
    }

private:
    Quindal();

    Config* config_ = nullptr;
    std::string lastScene_;
    Generador generador_;

    static Quindal* instance_;
    static inline AlmacenClaves* almacen_ = nullptr;
};

}  // namespace quindal
