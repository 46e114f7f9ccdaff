// quindal.h — the one shared object of the game logic: the rule record and the dice seeding.
#pragma once

#include <optional>
#include <string>

#include "engine/ref.h"
#include "rules/config.h"

namespace quindal {

class Quindal : public engine::Ref {
public:
    // The one object, created (and the dice generator seeded) on the first call.
    static Quindal* sharedInstance();
    ~Quindal() override;

    virtual Config* getConfig() { return config_; }
    // Replaces the reference without taking or releasing ownership.
    virtual void setConfig(Config* config) { config_ = config; }
    virtual std::string getLastScene() { return lastScene_; }
    virtual void setLastScene(std::string name) { lastScene_ = std::move(name); }

    // Profile picture records: the paths of a user's picture in three sizes and the time (seconds
    // since 1970) they were stored, kept in the persistent store under "image_<uid>_original",
    // "_resized", "_thumbnail" and "_ts". Not virtual: they live in the app shell (quindal_shell), and
    // the server and the simulator link this class without it.
    void setProfileImage(const std::string& uid, const std::string& original, const std::string& resized,
                         const std::string& thumbnail);
    std::optional<std::string> getProfileOriginalImage(const std::string& uid);
    std::optional<std::string> getProfileResizedImage(const std::string& uid);
    std::optional<std::string> getProfileThumbnailImage(const std::string& uid);
    std::optional<std::string> getProfileTimestamp(const std::string& uid);

    // The record without a virtual call, for the hot paths; creates the object on first use.
    static const Config& config() { return *(instance_ ? instance_ : sharedInstance())->config_; }

private:
    Quindal();

    Config* config_ = nullptr;
    std::string lastScene_;

    static Quindal* instance_;
};

}  // namespace quindal
