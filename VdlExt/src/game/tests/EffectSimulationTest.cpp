// The particle emitter and the smoke trail after 120 updates against an
// independent simulation in 32-bit floats (fixtures/effect_sim.py) that draws
// the emitter's own stream (PCG32 in Python): every vertex of every quad.
#include "VdlExt/game/CParticleSystem.h"
#include "VdlExt/game/CSmokeTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "EffectFixture.h"
#include "TestPaths.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// One line of the simulator's output. RunSimulation parses five floats and then four integers in
// this order, so the members have to follow the column order the script prints.
struct TSimVertex {
    float values[5];  // x y z u v
    int colour[4];
};

// The script answers with a header line, "quads N", followed by one line per vertex. quads stays 0
// when the pipe cannot be opened or the header does not parse, so callers have to check it before
// trusting a match. args goes into the shell command unquoted: spaces separate the script's
// arguments, and a single argument cannot contain one.
std::vector<TSimVertex> RunSimulation(const std::string& args, uint32_t& quads) {
    const std::string command =
        std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR + "/game/tests/fixtures/effect_sim.py " + args;
    std::vector<TSimVertex> vertices;
    quads = 0;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return vertices;
    char buffer[512];
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) std::sscanf(buffer, "quads %u", &quads);
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        // Zeroed first, so a line that parses only in part still gives a vertex with defined
        // values and still counts towards the 4 per quad that ExpectVertices demands.
        TSimVertex v{};
        std::sscanf(buffer, "%f %f %f %f %f %d %d %d %d", &v.values[0], &v.values[1], &v.values[2], &v.values[3],
                    &v.values[4], &v.colour[0], &v.colour[1], &v.colour[2], &v.colour[3]);
        vertices.push_back(v);
    }
    // The loop above has read to the end of the output, so the script is not cut off while it
    // writes. A non-zero exit status fails the test but still returns what was read.
    EXPECT_EQ(0, pclose(pipe)) << command;
    return vertices;
}

// Both counts are checked before any vertex is read, which keeps the index v inside both arrays. A
// failed ASSERT leaves only this helper; the calling test goes on and still ends its system.
void ExpectVertices(const gfxVisual& visual, uint32_t drawn, const std::vector<TSimVertex>& expected, uint32_t quads) {
    ASSERT_EQ(drawn, quads) << "quads drawn by the last update";
    ASSERT_EQ(expected.size(), 4u * quads);
    const auto* dyn = static_cast<const gfx::CVisualDyn*>(visual.Get());
    for (uint32_t v = 0; v < 4 * quads; ++v) {
        const gfx::CVisualDyn::TVertex& actual = dyn->Vertices()[v];
        const float got[5] = {actual.mPosition[0], actual.mPosition[1], actual.mPosition[2], actual.mUV[0],
                              actual.mUV[1]};
        // Positions and texture coordinates may differ by an absolute 1e-4, while the colour
        // channels are compared as whole numbers and must be equal.
        for (int k = 0; k < 5; ++k) ASSERT_NEAR(got[k], expected[v].values[k], 1e-4f) << "vertex " << v << " value " << k;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(int(actual.mColor[k]), expected[v].colour[k]) << "vertex " << v;
    }
}

class EffectSimulation : public efftest::EffectScene {
protected:
    void TearDown() override {
        // The tables are static and belong to no single system. Ending them here covers a test
        // that an ASSERT left before its own call, and it comes before the scene goes.
        CParticleSystem::EndRotationTables();
        efftest::EffectScene::TearDown();
    }
};

GVec3<float> Vec(float x, float y, float z) { return GVec3<float>(x, y, z); }

}  // namespace

// Each case states its effect twice, as a descriptor for the real system and as arguments for the
// simulator. A value changed in one has to be changed in the other, or the two simulate different
// effects.
TEST_F(EffectSimulation, ParticleQuadsAfter120Updates) {
    const std::string kBillboards =
        "{ .max_particles 40 .max_emitted_particles 0 .particles_second [ 20 35 ] .initial_color [ 1 0.5 0.25 1 ] "
        ".final_color [ 0 1 1 0 ] .initial_size [ 0.5 0.8 ] .final_size 2.0 .initial_speed 3.0 .dispersion 0.7 "
        ".position_dispersion 0.4 .acceleration [ 0 0.5 -2.0 ] .life_time 1500 .angle_speed [ 90 400 ] }";
    const std::string kBillboardArgs =
        "max=40 max_emitted=0 rate=20,35 initial_color=1,0.5,0.25,1 final_color=0,1,1,0 initial_size=0.5,0.8 "
        "final_size=2,2 speed=3 dispersion=0.7 position_dispersion=0.4 acceleration=0,0.5,-2 life=1500 "
        "angle_speed=90,400 emitter=1,2,3 direction=0.6,0,0.8 view_x=0.6,0.8,0 view_z=-0.48,0.36,0.8";
    const struct {
        const char* what;
        std::string descriptor;
        // The two notations are not word for word the same. A plain number for a size stands for
        // both ends (0.1 becomes 0.1,0.1), but the sprite case's plain particles_second 3 is
        // expected to run at the rate 1,1.
        std::string args;
        // viewX and viewZ have to be perpendicular unit vectors: for the billboards 0.6 x -0.48 +
        // 0.8 x 0.36 = 0. Their cross product is (0.64, -0.48, 0.6), and 20 times that added to
        // the emitter (1, 2, 3) gives the view position (13.8, -7.6, 15).
        GVec3<float> emitter, direction, viewX, viewZ, viewPosition;
        // The four numbers stand in the same order as in the fill argument; empty braces leave the
        // type's defaults.
        CParticleSystem::TFillBudget budget;  // its frame share given again before each update
    } cases[] = {
        {"spinning billboards with dispersion, colours, sizes and acceleration",
         kBillboards,
         kBillboardArgs,
         Vec(1, 2, 3), Vec(0.6f, 0, 0.8f), Vec(0.6f, 0.8f, 0), Vec(-0.48f, 0.36f, 0.8f), Vec(0, 0, 0), {}},
        {"the same seen from 20 m through a field of view: one system's fill budget leaves quads out",
         kBillboards,
         kBillboardArgs + " view_position=13.8,-7.6,15 fill=0.3,1.5,1.0,100",
         Vec(1, 2, 3), Vec(0.6f, 0, 0.8f), Vec(0.6f, 0.8f, 0), Vec(-0.48f, 0.36f, 0.8f), Vec(13.8f, -7.6f, 15.0f),
         {0.3f, 1.5f, 1.0f, 100.0f}},
        {"the same with only the frame's fill left to spend",
         kBillboards,
         kBillboardArgs + " view_position=13.8,-7.6,15 fill=0.3,1.5,100,0.6",
         Vec(1, 2, 3), Vec(0.6f, 0, 0.8f), Vec(0.6f, 0.8f, 0), Vec(-0.48f, 0.36f, 0.8f), Vec(13.8f, -7.6f, 15.0f),
         {0.3f, 1.5f, 100.0f, 0.6f}},
        {"sparks stretched along the motion",
         "{ .max_particles 24 .max_emitted_particles 0 .particles_second [ 12 12 ] .initial_speed 4.0 .dispersion 0.3 "
         ".sparks true .sparks_length 2.5 .life_time 1200 .initial_size 0.1 .final_size 0.02 }",
         "max=24 max_emitted=0 rate=12,12 speed=4 dispersion=0.3 sparks=1 sparks_length=2.5 life=1200 "
         "initial_size=0.1,0.1 final_size=0.02,0.02 direction=0,0,1 view_position=5,-4,2",
         Vec(0, 0, 0), Vec(0, 0, 1), Vec(1, 0, 0), Vec(0, 0, 1), Vec(5, -4, 2), {}},
        {"a 4 x 2 sprite sheet with an emission limit",
         "{ .max_particles 16 .max_emitted_particles 12 .particles_second 3 .initial_speed 2.0 .life_time 1900 "
         ".num_sprites [ 4 2 ] .sprites_framerate 7.5 .final_color [ 1 1 1 0 ] }",
         "max=16 max_emitted=12 rate=1,1 speed=2 life=1900 sprites=4,2 framerate=7.5 final_color=1,1,1,0 "
         "direction=0,1,0",
         Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 0, 0), Vec(0, 0, 1), Vec(0, 0, 0), {}},
    };
    // Declared outside the loop because each system gets a pointer to it, so it has to outlive
    // them all.
    CParticleSystem::TPool pool;
    ASSERT_TRUE(pool.Init(16384, "particles", 0));
    const CParticleSystem::TFillBudget unbudgeted;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        guitest::TextRes res(c.descriptor);
        TParticleDesc desc;
        desc.name = "Particles";
        CParticleSystem::ParseParticleDesc(res.Root(), desc);
        CParticleSystem system;
        ASSERT_TRUE(system.Init(desc, mGroup, Manager(), &pool));
        // The view axes and the view position are static and carry over from one case to the next,
        // so every case sets both, even when it does not depend on them.
        CParticleSystem::SetViewDirection(c.viewX, c.viewZ);
        CParticleSystem::mViewPosition = c.viewPosition;
        system.mEmitterPosition = c.emitter;
        system.mEmitterDirection = c.direction;
        std::srand(1);
        for (int step = 0; step < 120; ++step) {
            // Static as well. Without a fresh copy the later updates would start from what the
            // earlier ones had left of the frame's share.
            CParticleSystem::mFillBudget = c.budget;
            system.Update(1.0f / 30.0f);
        }
        // Back to the defaults, so that a later test in the same process does not inherit the last
        // case's limits.
        CParticleSystem::mFillBudget = unbudgeted;
        uint32_t quads = 0;
        // The first words are the effect, the number of updates and the step. 0.0333333333 rounds
        // to the same 32-bit float as 1.0f / 30.0f, so both sides advance by the same time.
        const std::vector<TSimVertex> expected = RunSimulation("particles 120 0.0333333333 " + c.args, quads);
        // Without this, a system that draws nothing would agree with a simulation that shows
        // nothing.
        EXPECT_GT(quads, 0u) << "the case must show particles";
        ExpectVertices(system.GetVisual(), system.GetDrawnQuads(), expected, quads);
        EXPECT_TRUE(system.GetObject().IsVisible());
        system.End();
        // Each case begins without the tables of the one before it.
        CParticleSystem::EndRotationTables();
    }
}

TEST_F(EffectSimulation, SmokeRibbonAfter120Updates) {
    guitest::TextRes res(
        "{ .max_particles 30 .initial_color [ 0.8 0.8 0.9 1 ] .final_color [ 0.2 0.2 0.2 0 ] .initial_size 0.3 "
        ".final_size 1.5 .life_time 2000 }");
    TParticleSmokeDesc desc;
    CSmokeTrace::ParseParticleDesc(res.Root(), desc);
    CSmokeTrace smoke;
    ASSERT_TRUE(smoke.Init(desc, mGroup, Manager()));
    const float dt = 1.0f / 30.0f;
    const GVec3<float> path(6.0f, 1.5f, 0.5f), viewer(3, -8, 4);
    for (int step = 0; step < 120; ++step) {
        // Set before the update, so the first one sees the emitter at the origin. The last, step
        // 119, sees it at 119/30 of path, about (23.8, 5.95, 1.98). The simulator gets the same
        // path and has to place its points in the same order.
        smoke.mEmitterPosition = path * (float(step) * dt);
        smoke.Update(dt, viewer);
    }
    uint32_t quads = 0;
    const std::vector<TSimVertex> expected = RunSimulation(
        "smoke 120 0.0333333333 max=30 initial_color=0.8,0.8,0.9,1 final_color=0.2,0.2,0.2,0 initial_size=0.3 "
        "final_size=1.5 life=2000 viewer=3,-8,4 path=6,1.5,0.5",
        quads);
    EXPECT_GE(quads, 3u) << "the ribbon must show several segments";
    ExpectVertices(smoke.GetVisual(), smoke.GetDrawnQuads(), expected, quads);
    smoke.End();
}
