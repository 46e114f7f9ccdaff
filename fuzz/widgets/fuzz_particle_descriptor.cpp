// Fuzzes the particle descriptor reader: any bytes give a descriptor or a reason, never a crash, and
// every descriptor it accepts runs a particle system for a few frames with finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/director.h"
#include "engine/particle_system.h"

namespace {

// Frames simulated per accepted descriptor; enough to emit, age and kill particles.
constexpr int kFrames = 8;
constexpr float kFrameSeconds = 0.1f;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto d = engine::parseParticleDescriptor(text, &error);
    if (!d) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    // The picture is not what is under test; flat squares keep the run independent of files.
    d->texture.clear();
    engine::Director::getInstance();
    engine::ParticleSystem* p = engine::ParticleSystem::createWithDescriptor(*d);
    if (!p) std::abort();
    for (int i = 0; i < kFrames; ++i) p->update(kFrameSeconds);
    for (const auto& q : p->getParticles()) {
        if (!std::isfinite(q.pos.x) || !std::isfinite(q.pos.y) || !std::isfinite(q.size)) std::abort();
    }
    if (p->getParticleCount() > static_cast<size_t>(engine::kMaxParticles)) std::abort();
    engine::Director::reset();
    return 0;
}
