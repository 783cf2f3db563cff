// The particle emitter's life cycle on the null GL table: emission limits,
// the rate factor, disabled emission, restarts, short lives, sizes, the
// sprite frames and the fade of quads round the eye.
#include "VdlExt/game/CParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdlib>

#include "EffectFixture.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Fixture for an emitter that parses its settings from text, emits into a fixed number of slots
// and writes one quad per drawn particle into a dynamic visual. Make builds a system, Update
// advances and redraws it, and the tests read slots, counters and vertices. The viewer position,
// the view axes, the rotation tables and the fill budget are static, thus shared by all systems:
// TearDown resets the position and the tables, and the tests that change the budget put it back
// themselves.
class ParticleSystem : public efftest::EffectScene {
protected:
    void SetUp() override {
        efftest::EffectScene::SetUp();
        ASSERT_TRUE(mPool.Init(16384, "particles", 0));
        // A viewer well apart from the emitters at the origin.
        CParticleSystem::mViewPosition = GVec3<float>(0.0f, -100.0f, 0.0f);
    }
    void TearDown() override {
        CParticleSystem::mViewPosition = GVec3<float>();
        CParticleSystem::EndRotationTables();
        efftest::EffectScene::TearDown();
    }
    // Parses the text into a descriptor and initialises the system with it on the shared pool. The
    // parsed text and the descriptor are locals, gone when this returns. The result is that of
    // Init, so callers assert it before the first Update.
    bool Make(CParticleSystem& system, const std::string& text) {
        guitest::TextRes res(text);
        TParticleDesc desc;
        desc.name = "Fx";
        CParticleSystem::ParseParticleDesc(res.Root(), desc);
        return system.Init(desc, mGroup, Manager(), &mPool);
    }
    // Walks every slot, as GetParticle returns null for one without a live particle. This differs
    // from GetEmittedCount, which still counts particles that have died.
    static uint32_t Live(const CParticleSystem& system) {
        uint32_t live = 0;
        for (uint32_t i = 0; i < system.GetSlotCount(); ++i) live += system.GetParticle(i) != nullptr;
        return live;
    }

    // Outlives the systems, which are locals of the test bodies and are ended there.
    CParticleSystem::TPool mPool;
};

}  // namespace

TEST_F(ParticleSystem, EmissionLimitHoldsUntilTheNextInstance) {
    CParticleSystem system;
    ASSERT_TRUE(Make(system, "{ .max_particles 10 .max_emitted_particles 5 .particles_second [ 20 20 ] .life_time 100 }"));
    // A fixed seed makes the random draws the same in each run.
    std::srand(2);
    system.InitInstance();
    // 3 s at 20 a second would give about 60 particles, far past the limit of 5. The last of the
    // five is emitted early on, so its 100 ms life is long over by the end.
    for (int i = 0; i < 60; ++i) system.Update(0.05f);
    EXPECT_EQ(system.GetEmittedCount(), 5);
    EXPECT_EQ(Live(system), 0u) << "the five lived 0.1 s and are gone";
    system.InitInstance();
    // At 20 a second the interval is 0.05 s, so 0.06 s is enough for one particle and too short
    // for two.
    system.Update(0.06f);
    EXPECT_EQ(system.GetEmittedCount(), 1) << "a new instance may emit again";
    system.End();
}

// 16 particles a second for 2 s in updates of 1/8 s (exact in binary): the
// rate factor scales the count, clamped to 0 to 1; a system held at 0 keeps
// no backlog, and a new instance starts at full rate.
TEST_F(ParticleSystem, TheRateFactorScalesTheEmittedCount) {
    CParticleSystem system;
    // A max_emitted_particles of 0 sets no limit. 64 slots and a life of 5 s exceed what 2 s can
    // emit or outlast, so the live count must equal the emitted count.
    ASSERT_TRUE(Make(system, "{ .max_particles 64 .max_emitted_particles 0 .particles_second [ 16 16 ] "
                             ".life_time 5000 }"));
    const struct {
        float factor;
        int32_t emitted;
    } cases[] = {{1.0f, 31}, {0.5f, 15}, {0.25f, 7}, {0.0f, 0}, {2.0f, 31}, {-1.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        system.InitInstance();
        // Set after InitInstance, which puts the factor back to 1.
        system.mEmissionRateFactor = c.factor;
        for (int i = 0; i < 16; ++i) system.Update(0.125f);
        EXPECT_EQ(system.GetEmittedCount(), c.emitted) << "factor " << c.factor;
        EXPECT_EQ(Live(system), uint32_t(c.emitted));
    }
    system.InitInstance();
    EXPECT_EQ(system.mEmissionRateFactor, 1.0f);
    system.mEmissionRateFactor = 0.0f;
    for (int i = 0; i < 8; ++i) system.Update(0.125f);
    system.mEmissionRateFactor = 1.0f;
    // One update at full rate spans two intervals of 1/16 s and emits 1, as the second is just
    // reached. A backlog from the held second would add about 16 more.
    system.Update(0.125f);
    EXPECT_EQ(system.GetEmittedCount(), 1) << "a second held at 0 does not burst out";
    system.End();
}

TEST_F(ParticleSystem, DisabledEmissionLetsParticlesFinish) {
    CParticleSystem system;
    ASSERT_TRUE(Make(system, "{ .max_particles 10 .max_emitted_particles 0 .particles_second [ 10 10 ] .life_time 1000 }"));
    system.InitInstance();
    for (int i = 0; i < 5; ++i) system.Update(0.1f);
    const uint32_t live = Live(system);
    EXPECT_GT(live, 0u);
    system.DisableParticleEmission();
    // By now 0.6 s have passed, less than the life of 1 s, so no particle can have died and hidden
    // a newly emitted one in the count.
    system.Update(0.1f);
    EXPECT_EQ(Live(system), live) << "no new particle, the live ones stay";
    // Another 1.2 s outlasts even the youngest particle.
    for (int i = 0; i < 12; ++i) system.Update(0.1f);
    EXPECT_EQ(Live(system), 0u);
    EXPECT_FALSE(system.GetObject().IsVisible());
    system.InitInstance();
    system.Update(0.15f);
    EXPECT_GT(Live(system), 0u) << "a new instance clears the flag";
    system.End();
}

TEST_F(ParticleSystem, WithoutLifeTimeParticlesVanishNextUpdate) {
    CParticleSystem system;
    ASSERT_TRUE(Make(system, "{ .max_particles 4 .max_emitted_particles 0 .particles_second [ 10 10 ] }"));
    // Init alone is enough to start emitting; no InitInstance comes first here. 0.15 s passes the
    // interval of 0.1 s once, so one particle appears and is still live at the end of the update
    // that emitted it.
    system.Update(0.15f);
    EXPECT_EQ(Live(system), 1u);
    // Adds so little time that no second particle can take the slot that is read next.
    system.Update(0.001f);
    EXPECT_EQ(system.GetParticle(0), nullptr) << "a life of 1 ms or less ends at the next update";
    system.End();
}

TEST_F(ParticleSystem, RestartEveryResetTimeDrawsNothingThatUpdate) {
    CParticleSystem system;
    ASSERT_TRUE(Make(system, "{ .max_particles 40 .max_emitted_particles 0 .particles_second [ 20 20 ] .life_time 5000 "
                             ".reset_time [ 500 500 ] }"));
    system.InitInstance();
    int restarts = 0;
    for (int i = 0; i < 16; ++i) {
        const int32_t before = system.GetEmittedCount();
        system.Update(0.125f);
        // A restart shows as the emitted count falling back to 0. Each update spans more than two
        // intervals of 0.05 s, so the count is above 0 again well before the next restart.
        if (system.GetEmittedCount() == 0 && before > 0) {
            ++restarts;
            EXPECT_EQ(system.GetDrawnQuads(), 0u) << "the restarting update draws nothing";
            EXPECT_EQ(Live(system), 0u);
        }
    }
    // Four updates of 0.125 s reach 0.5 s exactly, and reaching it is enough: the restarts fall on
    // updates 4, 8, 12 and 16.
    EXPECT_EQ(restarts, 4) << "2 s of updates restart a 0.5 s instance four times";
    system.End();
}

TEST_F(ParticleSystem, SizesAndSpriteFrames) {
    CParticleSystem sized;
    ASSERT_TRUE(Make(sized, "{ .max_particles 30 .max_emitted_particles 0 .particles_second [ 30 30 ] .life_time 5000 "
                            ".initial_size [ 1 2 ] }"));
    // About 1 s at 30 a second fills most of the 30 slots, which gives the range check many random
    // sizes to look at; none dies within its 5 s.
    for (int i = 0; i < 10; ++i) sized.Update(0.001f + 0.1f);
    for (uint32_t i = 0; i < sized.GetSlotCount(); ++i) {
        if (const CParticleSystem::TParticle* p = sized.GetParticle(i)) {
            ASSERT_GE(p->size, 1.0f);
            ASSERT_LE(p->size, 2.0f);
        }
    }
    sized.End();

    CParticleSystem sheet;
    // With a single slot and a life of 60 s, the same particle stays in slot 0 for the whole loop,
    // even though another would be due a second later.
    ASSERT_TRUE(Make(sheet, "{ .max_particles 1 .max_emitted_particles 0 .particles_second [ 1 1 ] .life_time 60000 "
                            ".num_sprites [ 4 2 ] .sprites_framerate 8 }"));
    sheet.Update(1.01f);  // emits the one particle
    ASSERT_NE(sheet.GetParticle(0), nullptr);
    const auto* dyn = static_cast<const gfx::CVisualDyn*>(sheet.GetVisual().Get());
    const struct {
        uint32_t frame;
        float u, v;  // of vertex 2 (top-left of the cell)
    } frames[] = {{1, 0.25f, 0}, {2, 0.5f, 0}, {3, 0.75f, 0}, {4, 0, 0.5f}, {5, 0.25f, 0.5f}, {6, 0.5f, 0.5f},
                  {7, 0.75f, 0.5f}, {0, 0, 0}};
    for (const auto& f : frames) {
        // At 8 frames a second, 0.125 s is one frame.
        sheet.Update(0.125f);
        // The frame is held in fixed point with 16 fraction bits, so the shift yields the whole
        // frame.
        EXPECT_EQ(sheet.GetParticle(0)->spriteFrame >> 16, f.frame);
        EXPECT_EQ(dyn->Vertices()[2].mUV[0], f.u) << "frame " << f.frame;
        EXPECT_EQ(dyn->Vertices()[2].mUV[1], f.v) << "frame " << f.frame;
        // One cell is a quarter of the sheet wide. These fractions are exact in binary, so plain
        // equality holds.
        EXPECT_EQ(dyn->Vertices()[1].mUV[0], f.u + 0.25f) << "bottom-right of frame " << f.frame;
    }
    sheet.End();
}

TEST_F(ParticleSystem, SpinningQuadsFollowANewUpAxis) {
    CParticleSystem system;
    ASSERT_TRUE(Make(system, "{ .max_particles 1 .max_emitted_particles 0 .particles_second [ 1 1 ] .life_time 60000 "
                             ".angle_speed [ 90 90 ] .initial_size 1.0 .final_size 1.0 }"));
    system.Update(1.01f);  // emits the particle at angle 0
    ASSERT_NE(system.GetParticle(0), nullptr);
    const auto* dyn = static_cast<const gfx::CVisualDyn*>(system.GetVisual().Get());
    const struct {
        GVec3<float> up;
    } views[] = {{{0, 0, 1}}, {{0, 1, 0}}};
    for (const auto& view : views) {
        CParticleSystem::SetViewDirection(GVec3<float>(1, 0, 0), view.up);
        // A step of 0 leaves the angle alone but still rebuilds the vertices from the axes set
        // just before.
        system.Update(0.0f);  // no turn: the quad of angle 0
        const GVec3<float> corner(dyn->Vertices()[3].mPosition[0], dyn->Vertices()[3].mPosition[1],
                                  dyn->Vertices()[3].mPosition[2]);
        // With a half-size of 1 and no rotation, the top-right corner is the centre plus one right
        // axis plus one up axis.
        const GVec3<float> expected = system.GetParticle(0)->position + GVec3<float>(1, 0, 0) + view.up;
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_NEAR(corner[i], expected[i], 1e-5f) << "top-right corner along the current axes, component " << i;
        }
    }
    system.End();
}

// One still particle of half-size 1 at the origin seen from a distance along
// y: a camera-facing quad is hidden within two half-sizes of the eye, fades
// in up to three and keeps its own alpha beyond; a spark's streak is drawn
// whatever the distance.
TEST_F(ParticleSystem, QuadsRoundTheEyeFadeOut) {
    const char* const still = "{ .max_particles 1 .max_emitted_particles 0 .particles_second [ 1 1 ] "
                              ".life_time 60000 .initial_size 1.0 .final_size 1.0 "
                              ".initial_color [ 1 1 1 1 ] .final_color [ 1 1 1 1 ] }";
    const char* const spark = "{ .max_particles 1 .max_emitted_particles 0 .particles_second [ 1 1 ] "
                              ".life_time 60000 .initial_size 1.0 .final_size 1.0 .initial_speed 1.0 "
                              ".initial_color [ 1 1 1 1 ] .final_color [ 1 1 1 1 ] .sparks true }";
    const struct {
        const char* desc;
        float distance;
        uint16_t drawn;
        // The alpha rises from 0 at two half-sizes to full at three: at 2.5 it is half of 255,
        // 127.5, cut to 127. At exactly 2.0 it is 0 and the quad is left out.
        int alpha;  // of the drawn quad's vertices
    } cases[] = {{still, 0.0f, 0, 0},    {still, 1.5f, 0, 0},  {still, 2.0f, 0, 0},  {still, 2.5f, 1, 127},
                 {still, 3.0f, 1, 255},  {still, 40.0f, 1, 255}, {spark, 0.5f, 1, 255}};
    for (const auto& c : cases) {
        CParticleSystem system;
        ASSERT_TRUE(Make(system, c.desc));
        // The previous case left the viewer close to its particle; moving it away gives each
        // emission the same start.
        CParticleSystem::mViewPosition = GVec3<float>(0.0f, -100.0f, 0.0f);
        system.Update(1.01f);  // emits the particle
        ASSERT_NE(system.GetParticle(0), nullptr);
        // Read from the particle and not assumed to be the origin, since the spark has a speed.
        const GVec3<float> at = system.GetParticle(0)->position;
        CParticleSystem::mViewPosition = at - GVec3<float>(0.0f, c.distance, 0.0f);
        // Redraws for the new viewer position without moving or ageing the particle.
        system.Update(0.0f);
        EXPECT_EQ(system.GetDrawnQuads(), c.drawn) << "at " << c.distance << " half-sizes";
        if (c.drawn != 0) {
            const auto* dyn = static_cast<const gfx::CVisualDyn*>(system.GetVisual().Get());
            for (int v = 0; v < 4; ++v) {
                EXPECT_EQ(int(dyn->Vertices()[v].mColor[3]), c.alpha) << "vertex " << v << " at " << c.distance;
                EXPECT_EQ(int(dyn->Vertices()[v].mColor[0]), 255) << "the colour itself is kept";
            }
        }
        system.End();
    }
}

// A view from the origin along +y whose half-height is half the depth and
// whose width is twice its height: at depth 10 it spans 20 x 10.
TEST_F(ParticleSystem, ViewCoverIsThePartOfTheViewASquareCovers) {
    // Replaces the distant viewer from SetUp: the depths in the table count from the origin.
    CParticleSystem::mViewPosition = GVec3<float>();
    CParticleSystem::SetViewDirection(GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 1));
    const struct {
        const char* what;
        float tanHalfHeight;
        GVec3<float> at;
        float size, cover;
    } cases[] = {{"centred", 0.5f, {0, 10, 0}, 1.0f, 0.02f},
                 {"a negative size as its magnitude", 0.5f, {0, 10, 0}, -1.0f, 0.02f},
                 {"larger than the view", 0.5f, {0, 10, 0}, 20.0f, 1.0f},
                 {"half out over the right edge", 0.5f, {10, 10, 0}, 1.0f, 0.01f},
                 {"a quarter in at the top right corner", 0.5f, {10, 10, 5}, 1.0f, 0.005f},
                 {"wholly beside the view", 0.5f, {12, 10, 0}, 1.0f, 0.0f},
                 {"behind the eye", 0.5f, {0, -10, 0}, 1.0f, 0.0f},
                 {"in the eye's plane", 0.5f, {0, 0, 0}, 1.0f, 0.0f},
                 {"no projection", 0.0f, {0, 10, 0}, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        CParticleSystem::mFillBudget.tanHalfHeight = c.tanHalfHeight;
        CParticleSystem::mFillBudget.aspect = 2.0f;
        EXPECT_NEAR(CParticleSystem::ViewCover(c.at, c.size), c.cover, 1e-6f) << c.what;
    }
    // The budget is static; without this the next test would start with this one's projection.
    CParticleSystem::mFillBudget = CParticleSystem::TFillBudget();
}

// Ten still quads of half-size 1 seen from 4 m (each 0.125 of that view): a
// system draws what its share and the frame's fill left allow, in slot
// order, and spends the frame's fill; sparks are not counted.
TEST_F(ParticleSystem, TheFillBudgetLeavesOutTheQuadsPastIt) {
    const char* const still = "{ .max_particles 10 .max_emitted_particles 0 .particles_second [ 100 100 ] "
                              ".life_time 60000 .initial_size 1.0 .final_size 1.0 }";
    const char* const sparks = "{ .max_particles 10 .max_emitted_particles 0 .particles_second [ 100 100 ] "
                               ".life_time 60000 .initial_size 1.0 .final_size 1.0 .initial_speed 0.1 .sparks true }";
    // Taking any finite fill from infinity leaves infinity, so such a budget does not run out.
    constexpr float kNone = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        const char* desc;
        float tanHalfHeight, perSystem, frameLeft;
        uint16_t drawn;
        float fill, frameLeftAfter;
    } cases[] = {{"no projection", still, 0.0f, 0.0f, 0.0f, 10, 0.0f, 0.0f},
                 {"unbounded", still, 0.5f, kNone, kNone, 10, 1.25f, kNone},
                 {"the system's share", still, 0.5f, 0.5f, 100.0f, 4, 0.5f, 99.5f},
                 {"the frame's fill left", still, 0.5f, 100.0f, 0.3f, 2, 0.25f, 0.05f},
                 {"nothing left", still, 0.5f, 100.0f, 0.0f, 0, 0.0f, 0.0f},
                 {"sparks", sparks, 0.5f, 0.0f, 0.0f, 10, 0.0f, 0.0f}};
    CParticleSystem::SetViewDirection(GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CParticleSystem system;
        ASSERT_TRUE(Make(system, c.desc));
        // Clears the spent budget of the previous case before the filling update.
        CParticleSystem::mFillBudget = CParticleSystem::TFillBudget();
        // 0.2 s at 100 a second is due more than 10 particles, so the slots are the limit.
        system.Update(0.2f);  // fills every slot
        ASSERT_EQ(Live(system), 10u);
        CParticleSystem::mViewPosition = GVec3<float>(0.0f, -4.0f, 0.0f);
        // Set after the filling update, because every update that draws spends from frameLeft. The
        // order is half-height tangent, aspect, share per system, fill left in the frame.
        CParticleSystem::mFillBudget = {c.tanHalfHeight, 2.0f, c.perSystem, c.frameLeft};
        system.Update(0.0f);
        EXPECT_EQ(system.GetDrawnQuads(), c.drawn);
        EXPECT_NEAR(system.GetDrawnFill(), c.fill, 1e-6f) << "views covered by the drawn quads";
        // Infinity minus infinity is NaN, which lies within no tolerance, so this case is tested
        // apart.
        if (std::isinf(c.frameLeftAfter)) {
            EXPECT_TRUE(std::isinf(CParticleSystem::mFillBudget.frameLeft));
        } else {
            EXPECT_NEAR(CParticleSystem::mFillBudget.frameLeft, c.frameLeftAfter, 1e-6f) << "the frame's fill left";
        }
        EXPECT_EQ(Live(system), 10u) << "a quad left out keeps its particle";
        system.End();
    }
    CParticleSystem::mFillBudget = CParticleSystem::TFillBudget();
}

// The loading screen's warm-up shows one particle of a system, a spinning
// and a spark one alike, without drawing a random number (the game's
// sequence, seeded for a run, goes on as without it) and with nothing
// emitted; EndInstance leaves nothing shown.
TEST_F(ParticleSystem, WarmUpShowsOneParticleAndDrawsNoRandomNumber) {
    // Each text leaves something to chance in normal emission, such as the rate and size or the
    // spin, so a draw made by the warm-up would shift the sequence.
    const char* const descs[] = {
        "{ .max_particles 4 .particles_second [ 20 40 ] .life_time 1 .initial_size [ 0.5 1 ] }",
        "{ .max_particles 4 .particles_second [ 20 40 ] .life_time 1 .angle_speed [ 10 20 ] }",
        "{ .max_particles 4 .particles_second [ 20 40 ] .life_time 1 .sparks 1 .sparks_length 2 }",
    };
    for (const char* text : descs) {
        SCOPED_TRACE(text);
        CParticleSystem system;
        ASSERT_TRUE(Make(system, text));
        std::srand(11);
        // Takes the first number of the seed, then seeds again: if the warm-up draws nothing, the
        // next call returns that same number. Make runs before this, so draws during Init would
        // not matter.
        const int expected = std::rand();
        std::srand(11);
        ASSERT_TRUE(system.ShowForWarmUp());
        EXPECT_EQ(std::rand(), expected) << "no random number drawn";
        EXPECT_EQ(system.GetDrawnQuads(), 1u);
        EXPECT_EQ(Live(system), 1u);
        EXPECT_EQ(system.GetEmittedCount(), 0) << "nothing counted as emitted";
        EXPECT_TRUE(system.GetObject().IsVisible());
        system.EndInstance();
        EXPECT_EQ(Live(system), 0u);
        EXPECT_FALSE(system.GetObject().IsVisible());
        system.End();
    }
}
