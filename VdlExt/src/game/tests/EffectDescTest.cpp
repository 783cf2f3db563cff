// Effect descriptors from packages, which may be the user's: every value is
// read into a safe range, and an effect without slots does nothing.
#include "VdlExt/game/CBulletTrace.h"
#include "VdlExt/game/CParticleSystem.h"
#include "VdlExt/game/CSmokeTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "EffectFixture.h"
#include "res/CResData.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Stores `value` in the scalar float cell under `key` (text cannot spell NaN
// or infinity; a binary package can).
void Poke(guitest::TextRes& res, const char* key, float value) {
    const res::CResData* cell = res.Root()(guitest::TStr(key)).GetCell();
    ASSERT_NE(cell, nullptr) << key;
    ASSERT_EQ(cell->Type(), res::eFloat) << key;
    std::memcpy(&const_cast<res::CResData*>(cell)->mValue, &value, 4);
}

// Adds nothing to the scene. Most tests here parse text into a descriptor and compare its fields;
// the last one also needs the scene's group and manager to initialise effects.
class EffectDesc : public efftest::EffectScene {};

}  // namespace

TEST_F(EffectDesc, ParticleValuesAreKeptInSafeRanges) {
    const struct {
        const char* what;
        const char* text;
        const char* poke;  // float key set to NaN, or null
        int32_t maxParticles, maxEmitted, rateMin, rateMax, columns, rows;
        float framerate;
    } cases[] = {
        {"defaults", "{ }", nullptr, 0, 0, 1, 1, 1, 1, 0},
        {"negative counts", "{ .max_particles -5.0 .max_emitted_particles -1 }", nullptr, 0, 0, 1, 1, 1, 1, 0},
        {"huge counts", "{ .max_particles 3000000000 .max_emitted_particles 20000.0 }", nullptr, 10000, 10000, 1, 1, 1, 1, 0},
        {"NaN count reads the default", "{ .max_particles 40.0 }", "max_particles", 0, 0, 1, 1, 1, 1, 0},
        {"int32-wide rate", "{ .particles_second [ 2147483647 5 ] }", nullptr, 0, 0, 5, 1000000, 1, 1, 0},
        {"negative rate", "{ .particles_second [ -4.0 3 ] }", nullptr, 0, 0, 0, 3, 1, 1, 0},
        {"a single rate is no pair", "{ .particles_second 9 }", nullptr, 0, 0, 1, 1, 1, 1, 0},
        {"sprite grid", "{ .num_sprites [ 0 100000 ] }", nullptr, 0, 0, 1, 1, 1, 64, 0},
        {"sprite grid below 1", "{ .num_sprites [ -3.0 2 ] }", nullptr, 0, 0, 1, 1, 1, 2, 0},
        {"frame rate bounds", "{ .sprites_framerate 1000000000.0 }", nullptr, 0, 0, 1, 1, 1, 1, 1e6f},
        {"negative frame rate", "{ .sprites_framerate -2.0 }", nullptr, 0, 0, 1, 1, 1, 1, 0},
        {"NaN frame rate", "{ .sprites_framerate 3.0 }", "sprites_framerate", 0, 0, 1, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        guitest::TextRes res(c.text);
        if (c.poke != nullptr) Poke(res, c.poke, kNaN);
        // A fresh descriptor for each case, so no value is carried over from the one before.
        TParticleDesc desc;
        CParticleSystem::ParseParticleDesc(res.Root(), desc);
        EXPECT_EQ(desc.maxParticles, c.maxParticles);
        EXPECT_EQ(desc.maxEmittedParticles, c.maxEmitted);
        EXPECT_EQ(desc.particlesSecondMin, c.rateMin);
        EXPECT_EQ(desc.particlesSecondMax, c.rateMax);
        EXPECT_EQ(desc.spriteColumns, c.columns);
        EXPECT_EQ(desc.spriteRows, c.rows);
        // As both factors are at least 1, the product is never 0.
        EXPECT_EQ(desc.spriteCount, c.columns * c.rows);
        EXPECT_EQ(desc.spritesFramerate, c.framerate);
    }
}

TEST_F(EffectDesc, NonFiniteValuesReadAsDefaults) {
    // Packed floats reach the vector readers: 0x7fc00000 is NaN, 0x7f800000 infinity.
    guitest::TextRes res(
        "{ .initial_color [! 4 0000c07f 0000003f 0000807f 0000803f ] .acceleration [! 12 0000c07f0000803f00000040 ] "
        ".life_time 1000.0 .initial_speed 2.0 .dispersion 1.0 .angle_speed [! 8 0000807f 0000b442 ] }");
    // Both keys were written as ordinary floats in the text, which gives Poke a cell of the right
    // type to overwrite.
    Poke(res, "initial_speed", kNaN);
    Poke(res, "dispersion", std::numeric_limits<float>::infinity());
    TParticleDesc desc;
    CParticleSystem::ParseParticleDesc(res.Root(), desc);
    // The replacement works per component: the valid 0.5 is kept between two that were replaced.
    EXPECT_EQ(desc.initialColor, gal::TColor(1.0f, 0.5f, 1.0f, 1.0f)) << "NaN and infinity take the default's component";
    EXPECT_EQ(desc.acceleration, GVec3<float>(0, 1, 2));
    EXPECT_EQ(desc.initialSpeed, 0.0f);
    EXPECT_EQ(desc.dispersion, 0.0f);
    EXPECT_EQ(desc.angleSpeedMin, 0.0f);
    // 32 steps for a quarter turn means 128 steps for a full one.
    EXPECT_FLOAT_EQ(desc.angleSpeedMax, 32.0f) << "90 degrees a second is 32 steps";
}

TEST_F(EffectDesc, LifeTimeOfZeroGivesNoChangeRates) {
    // One text serves both parsers, which share these keys. The final colour and size differ from
    // the start values, so a rate found by dividing by the life would be a division by zero; the
    // deltas must be 0 instead.
    guitest::TextRes res("{ .life_time 0 .final_color [ 0 0 0 0 ] .final_size 9.0 .max_particles 4 }");
    TParticleDesc particles;
    CParticleSystem::ParseParticleDesc(res.Root(), particles);
    EXPECT_EQ(particles.colorDelta, gal::TColor());
    TParticleSmokeDesc smoke;
    CSmokeTrace::ParseParticleDesc(res.Root(), smoke);
    EXPECT_EQ(smoke.colorDelta, gal::TColor());
    EXPECT_EQ(smoke.sizeDelta, 0.0f);
    EXPECT_EQ(smoke.maxParticles, 4);
    TBulletTraceDesc trace;
    guitest::TextRes traces("{ .max_traces -3.0 .speed 1000000000.0 }");
    CBulletTrace::ParseDescriptor(traces.Root(), trace);
    // The trace reader limits its values as well: a negative count becomes 0 and a speed of 1e9
    // becomes 1e6.
    EXPECT_EQ(trace.max_traces, 0);
    EXPECT_EQ(trace.speed, 1e6f);
}

TEST_F(EffectDesc, NoSlotsMakesUpdateDoNothing) {
    // There is no max_particles here, so both effects get 0 slots and their Init returns false.
    // The rate and life are valid, which leaves the missing slots as the reason.
    guitest::TextRes res("{ .particles_second [ 5 50 ] .life_time 500 }");
    TParticleDesc particleDesc;
    CParticleSystem::ParseParticleDesc(res.Root(), particleDesc);
    particleDesc.name = "Empty";
    CParticleSystem::TPool pool;
    ASSERT_TRUE(pool.Init(16384, "particles", 0));
    CParticleSystem particles;
    EXPECT_FALSE(particles.Init(particleDesc, mGroup, Manager(), &pool));
    TParticleSmokeDesc smokeDesc;
    CSmokeTrace::ParseParticleDesc(res.Root(), smokeDesc);
    CSmokeTrace smoke;
    EXPECT_FALSE(smoke.Init(smokeDesc, mGroup, Manager()));

    std::srand(9);
    const int expected = std::rand();
    std::srand(9);
    for (int i = 0; i < 10; ++i) {
        particles.Update(0.1f);
        // Moves 5 units per update, more than the three a working trail needs for a segment, so a
        // trail with slots would draw here.
        smoke.mEmitterPosition = GVec3<float>(float(i) * 5, 0, 0);
        smoke.Update(0.1f, {0, 0, 10});
    }
    EXPECT_EQ(std::rand(), expected) << "an effect without slots draws no random numbers";
    EXPECT_EQ(particles.GetDrawnQuads(), 0u);
    EXPECT_EQ(smoke.GetDrawnQuads(), 0u);
    // End has to be harmless after an Init that returned false.
    particles.End();
    smoke.End();
    // Called here because this fixture has no TearDown of its own to end the static tables.
    CParticleSystem::EndRotationTables();
}
