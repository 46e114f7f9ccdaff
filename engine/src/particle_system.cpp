// particle_system.cpp — the descriptor reader and the particle simulation.
#include "engine/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <rapidjson/document.h>

#include "engine/actions.h"
#include "engine/file_utils.h"
#include "engine/limits.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "qjson/json.h"

namespace engine {
namespace {

using Json = rapidjson::Value;

// Reads one member into out; false (with error set) when it is there but of the wrong kind.
class FieldReader {
public:
    // Keeps a reference to the root object, so the parsed document must outlive the reader.
    FieldReader(const Json& root, std::string* error) : root_(root), error_(error) {}

    // Every member is optional: a missing one succeeds and leaves the descriptor's default in out.
    // The upper limit is fixed in toNumber; only the lower one can be chosen.
    bool number(const char* key, float& out, double min = -kMaxParticleDescriptorNumber) {
        auto it = root_.FindMember(key);
        if (it == root_.MemberEnd()) return true;
        return toNumber(key, it->value, min, out);
    }
    bool integer(const char* key, int& out, int min, int max) {
        auto it = root_.FindMember(key);
        if (it == root_.MemberEnd()) return true;
        if (!it->value.IsInt()) return fail(key, "must be a whole number");
        int v = it->value.GetInt();
        if (v < min || v > max) return fail(key, "is out of range");
        out = v;
        return true;
    }
    bool vec2(const char* key, Vec2& out) {
        auto it = root_.FindMember(key);
        if (it == root_.MemberEnd()) return true;
        const Json& v = it->value;
        if (!v.IsArray() || v.Size() != 2) return fail(key, "must be an array of two numbers");
        // Both parts are read into locals first, so out changes only when the whole array is
        // valid.
        float x = 0, y = 0;
        if (!toNumber(key, v[0], -kMaxParticleDescriptorNumber, x) ||
            !toNumber(key, v[1], -kMaxParticleDescriptorNumber, y))
            return false;
        out = Vec2(x, y);
        return true;
    }
    bool color(const char* key, Color4F& out) {
        auto it = root_.FindMember(key);
        if (it == root_.MemberEnd()) return true;
        const Json& v = it->value;
        if (!v.IsArray() || v.Size() != 4) return fail(key, "must be an array of four numbers (r, g, b, a)");
        float c[4];
        for (rapidjson::SizeType i = 0; i < 4; ++i) {
            if (!toNumber(key, v[i], 0, c[i])) return false;
            // toNumber has already refused negative components; the upper bound of 1 is checked
            // here, with its own message.
            if (c[i] > 1) return fail(key, "has a component above 1");
        }
        out = Color4F{c[0], c[1], c[2], c[3]};
        return true;
    }
    bool text(const char* key, std::string& out) {
        auto it = root_.FindMember(key);
        if (it == root_.MemberEnd()) return true;
        if (!it->value.IsString()) return fail(key, "must be a text");
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }

private:
    bool toNumber(const char* key, const Json& v, double min, float& out) {
        if (!v.IsNumber()) return fail(key, "must be a number");
        double d = v.GetDouble();
        // Checked as a double, before narrowing, so a value beyond the limit cannot turn into a
        // float infinity.
        if (!std::isfinite(d) || d < min || d > kMaxParticleDescriptorNumber)
            return fail(key, "is out of range");
        out = static_cast<float>(d);
        return true;
    }
    bool fail(const char* key, const char* what) {
        if (error_) *error_ = std::string("\"") + key + "\" " + what;
        return false;
    }
    const Json& root_;
    std::string* error_;
};

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

std::optional<ParticleDescriptor> parseParticleDescriptor(std::string_view text, std::string* error) {
    auto failed = [error](const std::string& why) -> std::optional<ParticleDescriptor> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Size and nesting depth are both limited, the size before any parsing is done.
    if (text.size() > kMaxParticleDescriptorBytes) return failed("descriptor is larger than 64 KiB");
    rapidjson::Document doc;
    std::string why;
    if (!qjson::parse(text, &doc, &why, kMaxParticleDescriptorDepth)) return failed(why);
    if (!doc.IsObject()) return failed("descriptor must be a JSON object");

    ParticleDescriptor d;
    FieldReader r(doc, error);
    // Evaluation stops at the first bad member, so *error names that one. emissionRate and endSize
    // may go down to -1 because a negative value has a meaning of its own: a rate derived from the
    // life, and a size that stays constant.
    bool ok = r.integer("totalParticles", d.totalParticles, 0, kMaxParticles) &&
              r.number("emissionRate", d.emissionRate, -1) && r.number("duration", d.duration) &&
              r.number("life", d.life, 0) && r.number("lifeVariance", d.lifeVariance) &&
              r.number("speed", d.speed) && r.number("speedVariance", d.speedVariance) &&
              r.number("angle", d.angle) && r.number("angleVariance", d.angleVariance) &&
              r.vec2("gravity", d.gravity) && r.vec2("positionVariance", d.positionVariance) &&
              r.number("startSize", d.startSize, 0) && r.number("startSizeVariance", d.startSizeVariance) &&
              r.number("endSize", d.endSize, -1) && r.number("endSizeVariance", d.endSizeVariance) &&
              r.color("startColor", d.startColor) && r.color("startColorVariance", d.startColorVariance) &&
              r.color("endColor", d.endColor) && r.color("endColorVariance", d.endColorVariance) &&
              r.text("texture", d.texture);
    if (!ok) return std::nullopt;
    // Any negative duration means forever, so -0.5 does not stop at once by accident.
    if (d.duration < 0) d.duration = kParticleDurationInfinity;
    return d;
}

// ParticleSystem

ParticleSystem* ParticleSystem::create(const std::string& file) {
    std::optional<std::string> text = FileUtils::getInstance()->getStringFromFile(file);
    if (!text) {
        ENGINE_LOGW("ParticleSystem: particle file \"%s\" not found", file.c_str());
        return nullptr;
    }
    std::string error;
    std::optional<ParticleDescriptor> d = parseParticleDescriptor(*text, &error);
    if (!d) {
        ENGINE_LOGW("ParticleSystem: particle file \"%s\": %s", file.c_str(), error.c_str());
        return nullptr;
    }
    return createWithDescriptor(*d);
}

ParticleSystem* ParticleSystem::createWithDescriptor(const ParticleDescriptor& descriptor) {
    auto* p = new ParticleSystem();
    if (!p->initWithDescriptor(descriptor)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool ParticleSystem::initWithDescriptor(const ParticleDescriptor& descriptor) {
    if (!Node::init()) return false;
    d_ = descriptor;
    // Clamps the count again, since a descriptor built in code need not have passed through the
    // parser.
    setTotalParticles(d_.totalParticles);
    setTextureName(d_.texture);
    resetSystem();
    return true;
}

void ParticleSystem::setTotalParticles(int n) {
    d_.totalParticles = std::clamp(n, 0, kMaxParticles);
    // Particles are stored in order of birth, so shrinking drops the youngest at once. Raising the
    // limit only makes room for later emission.
    if (particles_.size() > static_cast<size_t>(d_.totalParticles)) particles_.resize(d_.totalParticles);
}

// A negative rate is derived so that births balance deaths: 100 particles living 2 seconds give 50
// per second. If life is 0 as well, the derived rate is 0 and nothing is emitted.
float ParticleSystem::getEmissionRate() const {
    if (d_.emissionRate >= 0) return d_.emissionRate;
    return d_.life > 0 ? static_cast<float>(d_.totalParticles) / d_.life : 0;
}

void ParticleSystem::setTextureName(const std::string& name) {
    d_.texture = name;
    // An empty name clears the texture, and draw then passes a null one to the renderer.
    texture_.reset(name.empty() ? nullptr : TextureCache::instance().addImage(name));
}

void ParticleSystem::setSeed(uint32_t seed) {
    // The seed is remembered as well as applied, so resetSystem can start the same sequence again.
    seed_ = seed;
    rng_.seed(seed);
}

// Returns to the state before the first update but keeps the descriptor. Clearing removing_ lets
// automatic removal happen again after a restart.
void ParticleSystem::resetSystem() {
    particles_.clear();
    elapsed_ = 0;
    emitCounter_ = 0;
    active_ = true;
    removing_ = false;
    rng_.seed(seed_);
}

// Ends emission only; living particles go on moving in update until their time is up.
void ParticleSystem::stopSystem() {
    active_ = false;
    elapsed_ = d_.duration;
    emitCounter_ = 0;
}

float ParticleSystem::randomMinus1To1() {
    // Our own mapping of the raw 32 bits, so the numbers are the same with every standard library.
    constexpr float kUnit = 1.0f / 16777216.0f;  // 2^-24
    // The upper 24 bits fit a float exactly. The result covers -1 up to just below 1: 0 gives -1
    // and 0x800000 gives 0.
    return static_cast<float>(rng_() >> 8) * kUnit * 2.0f - 1.0f;
}

// All values are drawn from one random sequence, so adding, removing or moving a draw changes
// everything after it for a given seed.
void ParticleSystem::addParticle() {
    Particle p;
    p.timeToLive = std::max(0.0f, d_.life + d_.lifeVariance * randomMinus1To1());
    p.pos = Vec2(d_.positionVariance.x * randomMinus1To1(), d_.positionVariance.y * randomMinus1To1());
    const float angle =
        (d_.angle + d_.angleVariance * randomMinus1To1()) * std::numbers::pi_v<float> / 180.0f;
    const float speed = d_.speed + d_.speedVariance * randomMinus1To1();
    // The angle is in degrees, counted from the positive x axis: 90 with speed 10 gives a velocity
    // of about (0, 10).
    p.velocity = Vec2(std::cos(angle) * speed, std::sin(angle) * speed);

    const float startSize = std::max(0.0f, d_.startSize + d_.startSizeVariance * randomMinus1To1());
    float endSize = startSize;
    // A negative endSize keeps the start size for the particle's whole life and skips the random
    // draw.
    if (d_.endSize >= 0) endSize = std::max(0.0f, d_.endSize + d_.endSizeVariance * randomMinus1To1());
    p.size = startSize;

    auto vary = [this](const Color4F& c, const Color4F& v) {
        float r = clamp01(c.r + v.r * randomMinus1To1());
        float g = clamp01(c.g + v.g * randomMinus1To1());
        float b = clamp01(c.b + v.b * randomMinus1To1());
        float a = clamp01(c.a + v.a * randomMinus1To1());
        return Color4F{r, g, b, a};
    };
    const Color4F start = vary(d_.startColor, d_.startColorVariance);
    const Color4F end = vary(d_.endColor, d_.endColorVariance);
    p.color = start;
    if (p.timeToLive > 0) {
        const float t = p.timeToLive;
        // Changes are stored per second: growing from 10 to 30 over 2 seconds gives 10. The test
        // above avoids dividing by a zero life.
        p.deltaSize = (endSize - startSize) / t;
        p.deltaColor = Color4F{(end.r - start.r) / t, (end.g - start.g) / t, (end.b - start.b) / t,
                               (end.a - start.a) / t};
    } else {
        p.deltaColor = Color4F{0, 0, 0, 0};
    }
    particles_.push_back(p);
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    Node::onExit();
}

// The order is emission, movement, removal of the dead, then removal of the node. A particle born
// in this call is therefore also aged and moved by the full dt.
void ParticleSystem::update(float dt) {
    if (active_) {
        const float rate = getEmissionRate();
        const size_t total = static_cast<size_t>(d_.totalParticles);
        // While the system is full, no time is added to emitCounter_, so a freed place does not
        // set off a burst of overdue particles.
        if (rate > 0 && particles_.size() < total) {
            const double interval = 1.0 / rate;
            emitCounter_ += dt;
            // At 50 per second the interval is 0.02, so a dt of 0.05 emits two particles and
            // carries 0.01 over. The epsilon keeps rounding from delaying a particle that is due.
            while (particles_.size() < total && emitCounter_ + kTimeEpsilon >= interval) {
                addParticle();
                emitCounter_ -= interval;
            }
        }
        elapsed_ += dt;
        // Tested after emission, so the update that reaches the end still emits. A duration of 0
        // therefore gets one update of emission, while a negative one never stops here.
        if (d_.duration >= 0 && elapsed_ + kTimeEpsilon >= d_.duration) stopSystem();
    }

    for (Particle& p : particles_) {
        p.timeToLive -= dt;
        // Dead particles are only skipped here; erasing them inside the loop would disturb the
        // iteration.
        if (p.timeToLive <= 0) continue;
        // Velocity changes before position, so this step's gravity already affects this step's
        // movement.
        p.velocity += d_.gravity * dt;
        p.pos += p.velocity * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.color = Color4F{clamp01(p.color.r + p.deltaColor.r * dt), clamp01(p.color.g + p.deltaColor.g * dt),
                          clamp01(p.color.b + p.deltaColor.b * dt), clamp01(p.color.a + p.deltaColor.a * dt)};
    }
    // Keeps the order of the survivors, so draws stay the same run after run.
    std::erase_if(particles_, [](const Particle& p) { return p.timeToLive <= 0; });

    // The node goes only once emission has stopped and the last particle is gone. removing_
    // prevents a second action if update runs again before the first has taken effect.
    if (!active_ && particles_.empty() && autoRemove_ && !removing_ && getParent()) {
        removing_ = true;
        // Through an action, which keeps us alive until the removal is done.
        runAction(RemoveSelf::create());
    }
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
    if (!renderer || particles_.empty() || opacity == 0) return;
    std::vector<Vertex> v;
    // Two triangles of three vertices for each particle, all sent in one call.
    v.reserve(particles_.size() * 6);
    const float o = opacity / 255.0f;
    // Adding 0.5 rounds to the nearest step instead of down: 0.5 becomes 128.
    auto byte = [](float f) { return static_cast<uint8_t>(clamp01(f) * 255.0f + 0.5f); };
    for (const Particle& p : particles_) {
        if (p.size <= 0) continue;
        const float h = p.size / 2;
        // The node's opacity scales alpha alone; red, green and blue stay as simulated.
        const Color4B c{byte(p.color.r), byte(p.color.g), byte(p.color.b), byte(p.color.a * o)};
        // Corners are transformed here, so the vertices reach the renderer with the node's
        // transform already applied. The texture's v is 1 at the bottom corners and 0 at the top.
        Vertex bl{nodeToWorld.apply({p.pos.x - h, p.pos.y - h}), {0, 1}, c};
        Vertex br{nodeToWorld.apply({p.pos.x + h, p.pos.y - h}), {1, 1}, c};
        Vertex tr{nodeToWorld.apply({p.pos.x + h, p.pos.y + h}), {1, 0}, c};
        Vertex tl{nodeToWorld.apply({p.pos.x - h, p.pos.y + h}), {0, 0}, c};
        // Both triangles share the diagonal from bl to tr and run in the same direction.
        v.insert(v.end(), {bl, br, tr, bl, tr, tl});
    }
    // The list can be empty even with living particles, because those of size 0 are skipped.
    if (!v.empty()) renderer->drawTriangles(texture_.get(), v.data(), v.size());
}

}  // namespace engine
