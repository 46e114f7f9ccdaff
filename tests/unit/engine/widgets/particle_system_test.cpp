// Particle descriptors and the particle simulation: totality of the reader, determinism, the end.
#include <gtest/gtest.h>

#include "engine/particle_system.h"
#include "engine/software_renderer.h"
#include "widgets_fixture.h"

using namespace engine;
using namespace widgetstest;

namespace {

// Checks the particle code from text to pixels: JSON is read into a ParticleDescriptor, a
// ParticleSystem is created from it, and frames are ticked by hand in the fixture's scene. One
// shared descriptor feeds most of the simulation tests, which override single fields where they
// need another behavior. Time advances only through ticks with a fixed step, so particle counts
// can be worked out from rate, duration and life. A system must be added to the scene before
// ticking, and a seed is set before that.
constexpr float kFrame = 1.0f / 60;

ParticleDescriptor burst() {
    std::string error;
    auto d = parseParticleDescriptor(R"({
        "totalParticles": 50, "emissionRate": 100, "duration": 0.2,
        "life": 0.5, "lifeVariance": 0.2, "speed": 60, "speedVariance": 20,
        "angle": 90, "angleVariance": 180, "gravity": [0, -30], "positionVariance": [4, 4],
        "startSize": 8, "startSizeVariance": 2, "endSize": 0,
        "startColor": [1, 0.5, 0, 1], "startColorVariance": [0, 0.2, 0, 0],
        "endColor": [1, 0, 0, 0]
    })",
                                     &error);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failed
    // parse the default descriptor lets the calling test go on, with the reason already reported.
    EXPECT_TRUE(d) << error;
    return d.value_or(ParticleDescriptor{});
}

// Compares particle by particle in list order and with exact float equality, since equal seeds
// have to repeat the same arithmetic. Position, size and alpha stand for the whole particle;
// velocity and the other color channels are not looked at.
bool sameParticles(const ParticleSystem* a, const ParticleSystem* b) {
    if (a->getParticleCount() != b->getParticleCount()) return false;
    for (size_t i = 0; i < a->getParticleCount(); ++i) {
        const auto& p = a->getParticles()[i];
        const auto& q = b->getParticles()[i];
        if (!(p.pos == q.pos) || p.size != q.size || p.color.a != q.color.a) return false;
    }
    return true;
}

}  // namespace

TEST(ParticleDescriptor, reads_every_field_and_keeps_defaults_for_the_rest) {
    ParticleDescriptor d = burst();
    EXPECT_EQ(d.totalParticles, 50);
    EXPECT_FLOAT_EQ(d.duration, 0.2f);
    EXPECT_EQ(d.gravity, Vec2(0, -30));
    EXPECT_FLOAT_EQ(d.startColor.g, 0.5f);
    EXPECT_FLOAT_EQ(d.endColor.a, 0);
    EXPECT_EQ(d.texture, "");
    EXPECT_FLOAT_EQ(d.endSizeVariance, 0);

    std::string error;
    // A negative duration other than the constant, here -3, has to come out as
    // kParticleDurationInfinity, and an unknown key must not make the reader fail.
    auto forever =
        parseParticleDescriptor(R"({"duration": -3, "texture": "fire.png", "unknown": [1]})", &error);
    ASSERT_TRUE(forever) << error;
    EXPECT_FLOAT_EQ(forever->duration, kParticleDurationInfinity);
    EXPECT_EQ(forever->texture, "fire.png");
}

TEST(ParticleDescriptor, rejects_bad_descriptors_with_a_reason) {
    struct Case {
        const char* text;
        const char* reasonContains;
    };
    // Each text breaks one rule, and the reason must contain the given word, so a descriptor
    // refused on other grounds still fails the test.
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"life\": 1,", "not JSON"},
        {"[1, 2]", "object"},
        {"{\"totalParticles\": -1}", "totalParticles"},
        {"{\"totalParticles\": 1e9}", "totalParticles"},
        {"{\"totalParticles\": 2.5}", "totalParticles"},
        {"{\"life\": \"1\"}", "life"},
        {"{\"life\": -1}", "life"},
        {"{\"speed\": 1e300}", "speed"},
        {"{\"gravity\": [0]}", "gravity"},
        {"{\"startColor\": [1, 1, 1]}", "startColor"},
        {"{\"endColor\": [1, 1, 1, 2]}", "endColor"},
        {"{\"texture\": 3}", "texture"},
        {"{\"a\": [[[[[[[[[[[[1]]]]]]]]]]]]}", "deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parseParticleDescriptor(c.text, &error));
        EXPECT_NE(error.find(c.reasonContains), std::string::npos) << error;
    }
    // One byte over the size limit, with a null error pointer: the caller may leave out the
    // reason.
    EXPECT_FALSE(parseParticleDescriptor(std::string(kMaxParticleDescriptorBytes + 1, ' '), nullptr));
}

TEST_F(WidgetsTest, particles_are_the_same_for_the_same_seed) {
    ParticleSystem* a = ParticleSystem::createWithDescriptor(burst());
    ParticleSystem* b = ParticleSystem::createWithDescriptor(burst());
    ParticleSystem* other = ParticleSystem::createWithDescriptor(burst());
    // Only this system leaves the default seed; a and b must agree without being given one.
    other->setSeed(7);
    for (Node* n : {static_cast<Node*>(a), static_cast<Node*>(b), static_cast<Node*>(other)})
        scene->addChild(n);
    ticks(10, kFrame);
    // Ten frames are about 0.17 s, so at 100 a second some 16 particles are out and none has
    // reached the shortest life of 0.3 s. The bound also covers the index 3 used below.
    ASSERT_GT(a->getParticleCount(), 5u);
    EXPECT_TRUE(sameParticles(a, b));
    EXPECT_FALSE(sameParticles(a, other));

    // A restart replays the same cloud.
    std::vector<ParticleSystem::Particle> first = a->getParticles();
    a->resetSystem();
    b->resetSystem();
    ticks(10, kFrame);
    ASSERT_EQ(a->getParticleCount(), first.size());
    EXPECT_EQ(a->getParticles()[3].pos, first[3].pos);
}

TEST_F(WidgetsTest, particles_stop_after_their_duration_and_die_out) {
    ParticleSystem* p = ParticleSystem::createWithDescriptor(burst());
    p->setAutoRemoveOnFinish(true);
    p->setPosition(240, 160);
    scene->addChild(p);
    // Holds a reference of its own, because the system removes itself from the scene when finished
    // and p is still read after that.
    RefPtr<ParticleSystem> keep(p);
    ticks(6, 0.05f);  // 0.3 s: past the 0.2 s of emission
    EXPECT_FALSE(p->isActive());
    const size_t emitted = p->getParticleCount();
    EXPECT_GT(emitted, 0u);
    EXPECT_LE(emitted, 20u);  // 100 a second for 0.2 s
    ticks(14, 0.05f);         // every life (at most 0.7 s) has ended
    EXPECT_EQ(p->getParticleCount(), 0u);
    ticks(2, 0.05f);
    EXPECT_EQ(p->getParent(), nullptr);
}

TEST_F(WidgetsTest, endless_particles_keep_their_count_at_the_total) {
    ParticleDescriptor d = burst();
    d.duration = kParticleDurationInfinity;
    d.totalParticles = 10;
    // Lives of 4.8 to 5.2 s outlast the one second run here, so no particle dies and the count
    // shows the cap of 10, not the 100 that the rate would give.
    d.life = 5;
    ParticleSystem* p = ParticleSystem::createWithDescriptor(d);
    scene->addChild(p);
    ticks(60, kFrame);
    EXPECT_TRUE(p->isActive());
    EXPECT_EQ(p->getParticleCount(), 10u);
    p->stopSystem();
    EXPECT_FALSE(p->isActive());
}

TEST_F(WidgetsTest, particles_are_drawn_where_they_are) {
    SoftwareRenderer r(1);
    director->setRenderer(&r);
    ParticleDescriptor d;
    d.totalParticles = 1;
    // At 1000 a second the single particle is due within the first frame, and its life of 10 s
    // leaves it almost unaged after three.
    d.emissionRate = 1000;
    d.life = 10;
    d.startSize = 10;
    d.startColor = Color4F{0, 1, 0, 1};
    d.endColor = d.startColor;
    ParticleSystem* p = ParticleSystem::createWithDescriptor(d);
    p->setPosition(100, 100);
    scene->addChild(p);
    ticks(3, kFrame);
    ASSERT_EQ(p->getParticleCount(), 1u);
    EXPECT_EQ(r.pixelAtPoint({100, 100}), (Color4B{0, 255, 0, 255}));
    // A particle 10 wide around x = 100 ends at 105, so 106 shows the background.
    EXPECT_EQ(r.pixelAtPoint({106, 100}), (Color4B{0, 0, 0, 255}));
}

TEST_F(WidgetsTest, a_missing_particle_file_gives_null) {
    EXPECT_EQ(ParticleSystem::create("no-such-effect.plist"), nullptr);
}
