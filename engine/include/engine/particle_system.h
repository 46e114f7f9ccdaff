// particle_system.h — small particle effects read from descriptor files (see docs/particles.md).
//
// Particles live in the system's own space, so moving or scaling the system moves its cloud. Each
// frame (a per-frame update while running) it emits at its rate until its duration runs out, ages,
// accelerates and moves every particle, and blends size and color from start to end over a
// particle's life. Randomness comes from a generator seeded per system (setSeed, resetSystem
// restarts it), so the same seed and the same frames give the same particles. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/limits.h"
#include "engine/node.h"
#include "engine/sprite.h"

namespace engine {

// Duration of an effect that emits until stopped.
constexpr float kParticleDurationInfinity = -1;
// Seed of a system that was given none.
constexpr uint32_t kDefaultParticleSeed = 1;

struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
};

// Everything a descriptor file sets; the defaults are those of a field the file leaves out.
struct ParticleDescriptor {
    int totalParticles = 100;
    // Particles per second; below 0 means totalParticles / life.
    float emissionRate = -1;
    float duration = kParticleDurationInfinity;
    float life = 1, lifeVariance = 0;
    float speed = 0, speedVariance = 0;
    // Degrees, counter-clockwise from the +x axis.
    float angle = 90, angleVariance = 0;
    Vec2 gravity;
    Vec2 positionVariance;
    float startSize = 10, startSizeVariance = 0;
    // Below 0 means the start size (particles keep their size).
    float endSize = -1, endSizeVariance = 0;
    Color4F startColor, startColorVariance{0, 0, 0, 0};
    Color4F endColor, endColorVariance{0, 0, 0, 0};
    // Picture of every particle; empty draws flat squares.
    std::string texture;
};

// Parses a descriptor's text. Total: any bytes give a descriptor or nothing with the reason in error.
std::optional<ParticleDescriptor> parseParticleDescriptor(std::string_view text, std::string* error);

class ParticleSystem : public Node {
public:
    struct Particle {
        Vec2 pos;
        Vec2 velocity;
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float timeToLive = 0;
    };

    // Reads the descriptor file through FileUtils; null (with a warning) when it is missing or wrong.
    static ParticleSystem* create(const std::string& file);
    static ParticleSystem* createWithDescriptor(const ParticleDescriptor& descriptor);
    bool initWithDescriptor(const ParticleDescriptor& descriptor);

    // Properties, as in the descriptor.
    void setTotalParticles(int n);
    int getTotalParticles() const { return d_.totalParticles; }
    void setEmissionRate(float perSecond) { d_.emissionRate = perSecond; }
    // The rate in use (the derived one when none was set).
    float getEmissionRate() const;
    void setDuration(float seconds) { d_.duration = seconds; }
    float getDuration() const { return d_.duration; }
    void setLife(float v) { d_.life = v; }
    float getLife() const { return d_.life; }
    void setLifeVariance(float v) { d_.lifeVariance = v; }
    float getLifeVariance() const { return d_.lifeVariance; }
    void setSpeed(float v) { d_.speed = v; }
    float getSpeed() const { return d_.speed; }
    void setSpeedVariance(float v) { d_.speedVariance = v; }
    float getSpeedVariance() const { return d_.speedVariance; }
    void setAngle(float v) { d_.angle = v; }
    float getAngle() const { return d_.angle; }
    void setAngleVariance(float v) { d_.angleVariance = v; }
    float getAngleVariance() const { return d_.angleVariance; }
    void setGravity(const Vec2& g) { d_.gravity = g; }
    const Vec2& getGravity() const { return d_.gravity; }
    void setPositionVariance(const Vec2& v) { d_.positionVariance = v; }
    const Vec2& getPositionVariance() const { return d_.positionVariance; }
    void setStartSize(float v) { d_.startSize = v; }
    float getStartSize() const { return d_.startSize; }
    void setStartSizeVariance(float v) { d_.startSizeVariance = v; }
    float getStartSizeVariance() const { return d_.startSizeVariance; }
    void setEndSize(float v) { d_.endSize = v; }
    float getEndSize() const { return d_.endSize; }
    void setEndSizeVariance(float v) { d_.endSizeVariance = v; }
    float getEndSizeVariance() const { return d_.endSizeVariance; }
    void setStartColor(const Color4F& c) { d_.startColor = c; }
    const Color4F& getStartColor() const { return d_.startColor; }
    void setStartColorVariance(const Color4F& c) { d_.startColorVariance = c; }
    const Color4F& getStartColorVariance() const { return d_.startColorVariance; }
    void setEndColor(const Color4F& c) { d_.endColor = c; }
    const Color4F& getEndColor() const { return d_.endColor; }
    void setEndColorVariance(const Color4F& c) { d_.endColorVariance = c; }
    const Color4F& getEndColorVariance() const { return d_.endColorVariance; }
    // Looks the picture up; a missing one is a warning and flat squares.
    void setTextureName(const std::string& name);
    const std::string& getTextureName() const { return d_.texture; }
    void setTexture(Texture2D* texture) { texture_ = texture; }
    Texture2D* getTexture() const { return texture_.get(); }
    const ParticleDescriptor& getDescriptor() const { return d_; }

    // Removes itself from its parent once it has stopped and its last particle has died.
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
    bool isAutoRemoveOnFinish() const { return autoRemove_; }
    // Seeds the generator; takes effect at once and again at every resetSystem.
    void setSeed(uint32_t seed);
    uint32_t getSeed() const { return seed_; }

    // Starts again from nothing: no particles, time 0, emitting, generator reseeded.
    void resetSystem();
    // Stops emitting; live particles finish their lives.
    void stopSystem();
    bool isActive() const { return active_; }
    size_t getParticleCount() const { return particles_.size(); }
    const std::vector<Particle>& getParticles() const { return particles_; }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

protected:
    ParticleSystem() = default;

private:
    void addParticle();
    // -1..1
    float randomMinus1To1();

    ParticleDescriptor d_;
    RefPtr<Texture2D> texture_;
    std::vector<Particle> particles_;
    std::mt19937 rng_{kDefaultParticleSeed};
    uint32_t seed_ = kDefaultParticleSeed;
    double elapsed_ = 0;
    double emitCounter_ = 0;
    bool active_ = true;
    bool autoRemove_ = false;
    bool removing_ = false;
};

}  // namespace engine
