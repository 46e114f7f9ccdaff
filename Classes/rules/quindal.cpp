#include "rules/quindal.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/log.h"
#include "rules/random.h"

namespace quindal {

Quindal* Quindal::instance_ = nullptr;

namespace {

// Values thrown away after seeding, so that two starts within the same second still differ early.
constexpr float kMinDescartes = 5;
constexpr float kMaxDescartes = 10;

}  // namespace

Quindal::Quindal() : config_(new Config()) {}

Quindal::~Quindal() {
    ENGINE_LOGD("quindal: deallocing Quindal %p", static_cast<void*>(this));
    if (config_) config_->release();
    config_ = nullptr;
    if (instance_ == this) instance_ = nullptr;
}

Quindal* Quindal::sharedInstance() {
    if (instance_) return instance_;
    instance_ = new Quindal();
    srand48(static_cast<long>(time(nullptr)));
    const int descartes = static_cast<int>(std::floor(RandomFloat(kMinDescartes, kMaxDescartes) + 0.5f));
    for (int i = 0; i < descartes; ++i) lrand48();
    return instance_;
}

}  // namespace quindal
