// quindal.h — the one shared object of the game logic: the rule record and the dice seeding.
#pragma once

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

    // The record without a virtual call, for the hot paths; creates the object on first use.
    static const Config& config() { return *(instance_ ? instance_ : sharedInstance())->config_; }

private:
    Quindal();

    Config* config_ = nullptr;
    std::string lastScene_;

    static Quindal* instance_;
};

}  // namespace quindal
