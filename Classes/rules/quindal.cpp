#include "rules/quindal.h"

#include <cmath>
#include <ctime>

#include "engine/log.h"

namespace quindal {

Quindal* Quindal::instance_ = nullptr;

namespace {

// Values thrown away after seeding, so that two starts within the same second still differ early.
constexpr float kMinDescartes = 5;
constexpr float kMaxDescartes = 10;

}  // namespace

// The record is the process's one read-only Config, which outlives this object.
Quindal::Quindal() : config_(const_cast<Config*>(&config())) {}

Quindal::~Quindal() {
    ENGINE_LOGD("quindal: deallocing Quindal %p", static_cast<void*>(this));
    config_ = nullptr;
    if (instance_ == this) instance_ = nullptr;
}

Quindal* Quindal::sharedInstance() {
    if (instance_) return instance_;
    instance_ = new Quindal();
    Generador& g = instance_->generador_;
    g.sembrar(static_cast<long>(time(nullptr)));
    const int descartes = static_cast<int>(std::floor(g.randomFloat(kMinDescartes, kMaxDescartes) + 0.5f));
    for (int i = 0; i < descartes; ++i) g.siguiente();
    return instance_;
}

}  // namespace quindal
