// The compass arrow on the null GL table: turning between objectives, the
// snap after re-enabling, fading, a disabled arrow and its size on screen.
#include "VdlExt/game/CCompassArrow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "EffectFixture.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Fixture for an arrow that turns toward a set point, fades toward a target and is sized by its
// camera. SetUp initialises the arrow in the scene's group and gives it a camera at the origin
// looking along +y with z up, so the tests can use round coordinates. A test then sets a
// destination or a fade target, calls Update with a time step and reads the heading, the fade or
// the built vertices. Nothing changes between updates except through SetEnabled, which acts at
// once.
class CompassArrow : public efftest::EffectScene {
protected:
    void SetUp() override {
        efftest::EffectScene::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so the check here keeps
        // the arrow from being initialised on a half-built scene.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mArrow.Init(mGroup, Manager(), galTexture()));
        mArrow.mCamera =
            gfxScnCam(static_cast<gfx::CScnCam*>(World()->CreateCamera("eye", res::CResLock(), nullptr, false)));
        ASSERT_FALSE(mArrow.mCamera.IsEmpty());
        mArrow.mCamera.Get()->SetProjectionFOV(0.6f, 1.5f, 0.5f, 100.0f, true);
        mArrow.mCamera.Get()->SetView(GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0), GVec3<float>(0, 0, 1));
    }
    // Tears down in reverse order: the arrow ends and drops its camera handle while the scene that
    // created both still exists.
    void TearDown() override {
        mArrow.End();
        mArrow.mCamera = gfxScnCam();
        efftest::EffectScene::TearDown();
    }
    // Normalises the expected vector, so a caller can pass any length, such as {5, 5, 0}, but not
    // a zero vector.
    static void ExpectDirection(const GVec3<float>& actual, const GVec3<float>& expected, const char* what) {
        const GVec3<float> unit = Normalize(expected);
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], unit[i], 1e-5f) << what << ", component " << i;
    }

    CCompassArrow mArrow;
};

}  // namespace

TEST_F(CompassArrow, TurnsOverOneSecondToANewObjective) {
    mArrow.SetDestinationPoint({10, 0, 2});
    mArrow.Update(0.125f, {}, true);
    // The objective lies 2 higher than the origin, yet the expected heading has no z part: the
    // arrow turns in the horizontal plane. A heading in space would have z near 0.2.
    ExpectDirection(mArrow.GetDirection(), {1, 0, 0}, "the first update points straight at the objective");
    mArrow.SetDestinationPoint({0, 10, 2});
    for (int i = 0; i < 4; ++i) mArrow.Update(0.125f, {}, true);
    mArrow.SetDestinationPoint({0, 10, 2});  // the same point does not restart the turn
    mArrow.Update(0.125f, {}, true);
    // Five updates of 0.125 s have run since the new objective, yet the heading is at the half:
    // the first one starts the turn and the other four make up 0.5 s. Had the repeated point
    // restarted it, the heading would still be at {1, 0, 0}.
    ExpectDirection(mArrow.GetDirection(), {5, 5, 0}, "half a second into the turn");
    for (int i = 0; i < 6; ++i) mArrow.Update(0.125f, {}, true);
    ExpectDirection(mArrow.GetDirection(), {0, 1, 0}, "after the turn");
    EXPECT_TRUE(mArrow.GetObject().IsVisible());
}

TEST_F(CompassArrow, ReEnablingSnapsToTheDestination) {
    mArrow.SetDestinationPoint({10, 0, 2});
    mArrow.Update(0.1f, {}, true);
    mArrow.SetEnabled(false);
    EXPECT_FALSE(mArrow.GetObject().IsVisible());
    mArrow.SetDestinationPoint({0, -10, 2});
    mArrow.Update(0.1f, {}, true);
    ExpectDirection(mArrow.GetDirection(), {1, 0, 0}, "a disabled arrow ignores updates");
    mArrow.SetEnabled(true);
    mArrow.Update(0.1f, {}, true);
    // The new heading is a quarter turn away. A turn over one second would hardly have begun after
    // this single update, so reaching it at once proves the snap.
    ExpectDirection(mArrow.GetDirection(), {0, -1, 0}, "straight at the destination, without a turn");
}

TEST_F(CompassArrow, FadesTowardItsTarget) {
    mArrow.mFadeTarget = 0.0f;
    mArrow.Update(0.1f, {}, false);
    EXPECT_NEAR(mArrow.GetFade(), 0.9f, 1e-6f) << "10% of the distance per 0.1 s update";
    mArrow.Update(0.1f, {}, false);
    EXPECT_NEAR(mArrow.GetFade(), 0.81f, 1e-6f);
    const auto* dyn = static_cast<const gfx::CVisualDyn*>(mArrow.GetVisual().Get());
    // 0.81 x 220 is 178.2, cut to 178; the fraction leaves room for the small rounding error in
    // the stored fade.
    EXPECT_EQ(dyn->Vertices()[0].mColor[3], uint8_t(0.81f * 220.0f)) << "alpha is fade x 220";
    EXPECT_EQ(dyn->Vertices()[0].mColor[0], 0u) << "side walls are black";
    // The triangles share no vertices: the first 14 are the walls, so vertex 42 is the first of
    // the 10 that form the top and bottom.
    EXPECT_EQ(dyn->Vertices()[3 * 14].mColor[0], 255u) << "top and bottom are white";
    // The share of the distance covered is the time step in seconds, held to 1. Without that limit
    // 2.0 s would overshoot to -0.81.
    mArrow.Update(2.0f, {}, false);
    EXPECT_EQ(mArrow.GetFade(), 0.0f) << "a long step reaches the target in one update";
    ExpectDirection(mArrow.GetDirection(), {0, 1, 0}, "without aim the heading stays");
}

TEST_F(CompassArrow, SizeFollowsTheFieldOfView) {
    // Pointing along x puts the arrow's length on the x axis, so the x extent of all 72 vertices
    // measures it.
    mArrow.SetDestinationPoint({10, 0, 2});
    mArrow.Update(0.1f, {}, true);
    const auto* dyn = static_cast<const gfx::CVisualDyn*>(mArrow.GetVisual().Get());
    float low = 1e9f, high = -1e9f;
    for (int v = 0; v < 3 * 24; ++v) {
        low = std::min(low, dyn->Vertices()[v].mPosition[0]);
        high = std::max(high, dyn->Vertices()[v].mPosition[0]);
    }
    EXPECT_NEAR(high - low, 0.02f, 1e-6f) << "at a field of view of 0.6 the arrow is 0.02 long";
}

// The HUD's layout check reads where the arrow shows from its view box: the
// arrow's triangles, anchored at the top middle of the view (device x 0,
// y 0.8), pointing across the view here; none before an update places them,
// while disabled or once faded out.
TEST_F(CompassArrow, TheViewBoxHoldsTheTrianglesAtTheTopMiddleWhileTheyShow) {
    GVec4<float> box;
    EXPECT_FALSE(mArrow.GetViewBox(box)) << "no update has placed the triangles";
    mArrow.SetDestinationPoint({10, 0, 2});
    mArrow.Update(0.1f, {}, true);
    ASSERT_TRUE(mArrow.GetViewBox(box));
    EXPECT_LT(box.x, 0.0f);
    EXPECT_GT(box.z, 0.0f) << "across the middle";
    EXPECT_LT(box.y, 0.8f);
    EXPECT_GT(box.w, 0.8f) << "round the anchor's height";
    EXPECT_LT(box.z - box.x, 0.5f) << "a small arrow, not the view";
    EXPECT_GT(box.z - box.x, box.w - box.y) << "pointing to the right, it is wider than high";
    mArrow.SetEnabled(false);
    EXPECT_FALSE(mArrow.GetViewBox(box)) << "disabled";
    // Enabled again before fading, so that the last check fails to get a box because of the fade
    // and not because of the disabled state.
    mArrow.SetEnabled(true);
    mArrow.mFadeTarget = 0.0f;
    mArrow.Update(2.0f, {}, true);
    EXPECT_FALSE(mArrow.GetViewBox(box)) << "faded out";
}
