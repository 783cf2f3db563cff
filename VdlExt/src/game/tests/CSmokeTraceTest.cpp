// Smoke trails on the null GL table: when the first segment appears, the
// transparent start, the head limit, updates without time and the end.
#include "VdlExt/game/CSmokeTrace.h"

#include <gtest/gtest.h>

#include "EffectFixture.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Fixture for a trail that lays points behind a moving emitter and joins them with quads. Make
// parses a descriptor from text and initialises the trail with it, without a particle pool. A test
// moves mEmitterPosition, then calls Update with a time step and the viewer's position, and reads
// the points, the head index and the quads drawn. The emitter must be moved before the update that
// should see it.
class SmokeTrace : public efftest::EffectScene {
protected:
    bool Make(CSmokeTrace& smoke, const std::string& text) {
        guitest::TextRes res(text);
        TParticleSmokeDesc desc;
        CSmokeTrace::ParseParticleDesc(res.Root(), desc);
        return smoke.Init(desc, mGroup, Manager());
    }
};

// Lies off the x axis, along which all the emitters here move, so the trail is seen from the side
// and not end on.
const GVec3<float> kViewer(0, 0, 10);

}  // namespace

TEST_F(SmokeTrace, FirstSegmentAfterTheEmitterMovesThreeUnits) {
    CSmokeTrace smoke;
    ASSERT_TRUE(Make(smoke, "{ .max_particles 20 .life_time 5000 }"));
    const struct {
        float x;
        uint16_t quads;
    } steps[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3.5f, 1}, {4, 2}, {7, 2}, {8, 3}};
    for (const auto& s : steps) {
        smoke.mEmitterPosition = GVec3<float>(s.x, 0, 0);
        smoke.Update(0.1f, kViewer);
        EXPECT_EQ(smoke.GetDrawnQuads(), s.quads) << "emitter at x = " << s.x;
    }
    EXPECT_EQ(smoke.GetPoint(0)->colour.a, 0.0f) << "the trail starts transparent";
    EXPECT_EQ(smoke.GetPoint(0)->position, GVec3<float>(0, 0, 0));
    const auto* dyn = static_cast<const gfx::CVisualDyn*>(smoke.GetVisual().Get());
    EXPECT_EQ(dyn->Vertices()[1].mColor[3], 0u) << "the first segment fades in from the first point";
    EXPECT_EQ(dyn->Vertices()[0].mColor[3], 255u);
    EXPECT_TRUE(smoke.GetObject().IsVisible());
    smoke.End();
}

TEST_F(SmokeTrace, AlphaFallsAndStopsAtZero) {
    CSmokeTrace smoke;
    // A final alpha of 0 over 2000 ms makes the alpha fall by 0.5 a second.
    ASSERT_TRUE(Make(smoke, "{ .max_particles 8 .life_time 2000 .final_color [ 1 1 1 0 ] }"));
    smoke.mEmitterPosition = GVec3<float>(0, 0, 0);
    smoke.Update(0.5f, kViewer);
    smoke.mEmitterPosition = GVec3<float>(5, 0, 0);
    smoke.Update(0.5f, kViewer);  // point 1 laid at x = 5 and aged once
    EXPECT_NEAR(smoke.GetPoint(1)->colour.a, 0.75f, 1e-6f) << "0.5 per second over one 0.5 s update";
    smoke.Update(0.5f, kViewer);
    EXPECT_NEAR(smoke.GetPoint(1)->colour.a, 0.5f, 1e-6f);
    // Point 0 starts with an alpha of 0, so without a lower bound any ageing at all would take it
    // below.
    for (int i = 0; i < 3; ++i) smoke.Update(0.5f, kViewer);
    EXPECT_GE(smoke.GetPoint(0)->colour.a, 0.0f) << "alpha never goes below 0";
    smoke.End();
}

TEST_F(SmokeTrace, HeadStopsAtTheEmissionLimitAndFollows) {
    CSmokeTrace smoke;
    // The limit of 10 is below the 20 slots, so point 10 exists and can be checked to be unused.
    ASSERT_TRUE(Make(smoke, "{ .max_particles 20 .max_emitted_particles 10 .life_time 60000 }"));
    for (int i = 0; i < 30; ++i) {
        smoke.mEmitterPosition = GVec3<float>(4.0f * float(i), 0, 0);
        smoke.Update(0.1f, kViewer);
    }
    EXPECT_EQ(smoke.GetHead(), 9u);
    // Ten points have the indices 0 to 9. The last of the 30 steps puts the emitter at 4 x 29 =
    // 116, and point 9 is moved along instead of a new point being laid.
    EXPECT_EQ(smoke.GetPoint(9)->position.x, 116.0f) << "the last point follows the emitter";
    EXPECT_FALSE(smoke.GetPoint(10)->active);

    const uint16_t drawn = smoke.GetDrawnQuads();
    smoke.mEmitterPosition = GVec3<float>(500, 0, 0);
    smoke.Update(0.0f, kViewer);
    EXPECT_EQ(smoke.GetPoint(9)->position.x, 116.0f) << "an update without time lays down nothing";
    EXPECT_EQ(smoke.GetDrawnQuads(), drawn) << "but still draws the ribbon";
    smoke.End();
}

TEST_F(SmokeTrace, HiddenOnceEveryPointDied) {
    CSmokeTrace smoke;
    // The limit of 3 keeps new points from renewing the trail while the old ones die.
    ASSERT_TRUE(Make(smoke, "{ .max_particles 6 .max_emitted_particles 3 .life_time 300 }"));
    for (int i = 0; i < 3; ++i) {
        smoke.mEmitterPosition = GVec3<float>(4.0f * float(i), 0, 0);
        smoke.Update(0.1f, kViewer);
    }
    EXPECT_TRUE(smoke.GetObject().IsVisible());
    // One second more, over three times the life of 300 ms.
    for (int i = 0; i < 10; ++i) smoke.Update(0.1f, kViewer);
    EXPECT_EQ(smoke.GetDrawnQuads(), 0u);
    EXPECT_FALSE(smoke.GetObject().IsVisible());
    smoke.End();
}
