// A tracer and an additive emitter drawn on Mesa's OpenGL ES 1.1 through
// their scene objects' commit, against fixtures/effect_glow.py: the quads of
// fixtures/effect_sim.py's simulation (the same draws) projected and
// added up by the graphics tests' rasteriser, within 2 per channel.
#include "VdlExt/game/CBulletTrace.h"
#include "VdlExt/game/CParticleSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "EffectFixture.h"
#include "MesaPrediction.h"
#include "TestPaths.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxScnCam.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

constexpr int kMesaSize = 64;
constexpr float kMesaDt = 1.0f / 30.0f;
// The camera, the tracer's viewer, the emitter's view axes and the prediction's arguments are all
// taken from these, so a change here moves the drawing and the prediction together.
const GVec3<float> kEye(0, -6, 1.5f), kTarget(0, 0, 1.2f), kUp(0, 0, 1);
constexpr float kFovy = 0.8f;

class MesaEffects : public efftest::EffectScene {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, so that the scene it builds is already meant for Mesa and
        // not for the null table.
        mOnMesa = true;
        efftest::EffectScene::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the lines below would use a world that may not exist.
        if (HasFatalFailure()) return;
        // White, so the texture brings no colour of its own and the simulator's arguments need not
        // mention it.
        Write("white.qnt", gfxtest::Texture("ffffffff"));
        mCamera = gfxScnCam(static_cast<gfx::CScnCam*>(World()->CreateCamera("eye", res::CResLock(), nullptr, false)));
        ASSERT_FALSE(mCamera.IsEmpty());
        mCamera.Get()->SetProjectionFOV(kFovy, 1.0f, 1.0f, 100.0f, true);
        mCamera.Get()->SetView(kEye, kTarget, kUp);
    }
    void TearDown() override {
        // The handle goes before the base TearDown takes down the scene the camera was created in.
        mCamera = gfxScnCam();
        CParticleSystem::EndRotationTables();
        efftest::EffectScene::TearDown();
    }
    // Gives the reference as descriptor text, with its quotes, ready to be pasted after .texture.
    std::string WhiteTexture() const { return "@\"" + mFolder + "white.qnt\""; }

    // Draws the object's blended pass as the scene would: its visuals are
    // updated first (their pass masks follow their materials).
    std::vector<uint8_t> Draw(const gfxScnObj& object) {
        for (int i = 0; i < object.GetNumVisuals(); ++i) object.GetVisual(i).Get()->Update(0.0f);
        GMat3x4<float> world2Cam;
        mCamera.Get()->GetWorld2Cam(world2Cam);
        const galPass blend = RenderManager().FindPass(gal::gid_DiffuseBlend);
        // Commit takes a first and a past-the-end pointer, so a single object is passed as an
        // array of one.
        gfx::CScnObj* list[] = {object.Get()};
        return RenderToTexture(kMesaSize, mCamera.Get()->GetProj(), world2Cam, [&] {
            // Inside the lambda a failed ASSERT returns from the lambda alone: nothing is
            // committed, and Draw still hands back the target's pixels.
            ASSERT_TRUE(Target().BeginBlock(blend));
            gfx::CScnObj::Commit(list, list + 1, blend, &Target(), gfx::CScnObj::TBatchIdSource());
            Target().EndBlock();
        });
    }

    void ExpectPrediction(const std::vector<uint8_t>& pixels, const std::string& simArgs) {
        std::ostringstream args;
        // Nine significant digits bring any 32-bit float back unchanged, so the script works with
        // the very camera values used for drawing.
        args.precision(9);
        // Everything before the -- describes the image and the camera; simArgs after it describes
        // the effect.
        args << kMesaSize << ' ' << kEye.x << ' ' << kEye.y << ' ' << kEye.z << ' ' << kTarget.x << ' ' << kTarget.y
             << ' ' << kTarget.z << ' ' << kUp.x << ' ' << kUp.y << ' ' << kUp.z << ' ' << kFovy << " 1 -- " << simArgs;
        int compared = 0;
        // Returns how many pixels differ by more than 2 and sets compared to how many were
        // checked. Not every pixel has to be predicted, hence the demand below for more than 2048
        // of the 4096.
        const int off = gfxtest::ComparePrediction(
            gfxtest::PredictCellsFrom(std::string(VDL_TEST_SOURCE_DIR) + "/game/tests/fixtures/effect_glow.py",
                                      args.str()),
            pixels, kMesaSize, 2, compared);
        EXPECT_EQ(0, off) << "pixels off by more than 2";
        EXPECT_GT(compared, kMesaSize * kMesaSize / 2) << "most pixels are predicted";
        int lit = 0;
        // Steps over RGBA pixels and counts those with some red, green or blue; alpha is left out.
        // A blank image that agreed with a blank prediction would pass the two checks above, but
        // not this one.
        for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 ? 1 : 0;
        EXPECT_GT(lit, 40) << "the effect shows";
    }

    gfxScnCam mCamera;
};

// Joined by commas without spaces, so that the vector stays one argument on the script's command
// line.
std::string Floats(const GVec3<float>& v) {
    std::ostringstream out;
    out.precision(9);
    out << v.x << ',' << v.y << ',' << v.z;
    return out.str();
}

}  // namespace

TEST_F(MesaEffects, TracerMatchesThePrediction) {
    guitest::TextRes res("{ .width 0.12 .length 1.2 .speed 6.0 .visible 1.0 .life_time 5000 .additive_blend true "
                         ".color [ 1 0.5 0.2 0.8 ] .texture " + WhiteTexture() + " }");
    TBulletTraceDesc desc;
    CBulletTrace::ParseDescriptor(res.Root(), desc);
    CBulletTrace traces;
    ASSERT_TRUE(traces.Init(desc, mGroup, Manager()));
    // Checked before drawing, so that a missing material or texture is reported as such and not as
    // a crowd of wrong pixels.
    ASSERT_EQ(traces.GetVisual().GetNumMaterials(), 1) << "the tracer has its material";
    ASSERT_NE(Manager()->GetTexture(desc.texture).Get(), nullptr) << "the white texture loads";
    // Each row is a start and an end point, and the shots argument below lists the same twelve
    // numbers in the same order. Both paths lie in the plane y = 0, 6 units in front of the eye.
    const GVec3<float> shots[2][2] = {{{-2, 0, 0}, {2, 0, 3}}, {{2, 0, 0.5f}, {-2, 0, 2.5f}}};
    std::srand(1);
    for (int step = 0; step < 12; ++step) {
        // The second shot is added one step later, so the two have 12 and 11 updates behind them
        // when drawn. At speed 6 the first has covered 12 x 6 / 30 = 2.4 of its path of length 5,
        // so both are still in flight.
        if (step < 2) traces.AddTrace(shots[step][0], shots[step][1], step);
        traces.Update(kMesaDt, kEye);
    }
    ASSERT_EQ(traces.GetDrawnQuads(), 2u);
    const std::vector<uint8_t> pixels = Draw(traces.GetObject());
    ExpectPrediction(pixels, "tracer 12 0.0333333333 width=0.12 length=1.2 speed=6 visible=1 life=5000 "
                             "color=1,0.5,0.2,0.8 viewer=" + Floats(kEye) + " shots=-2,0,0,2,0,3,2,0,0.5,-2,0,2.5");
    traces.End();
}

TEST_F(MesaEffects, AdditiveEmitterMatchesThePrediction) {
    guitest::TextRes res(
        "{ .max_particles 16 .max_emitted_particles 0 .particles_second [ 8 8 ] .life_time 3000 .initial_speed 1.5 "
        ".dispersion 0.8 .position_dispersion 0.3 .initial_size 0.25 .final_size 0.15 .initial_color [ 1 0.5 0.2 0.8 ] "
        ".final_color [ 0.2 0.3 1 0.4 ] .additive_blend true .texture " + WhiteTexture() + " }");
    TParticleDesc desc;
    desc.name = "Glow";
    CParticleSystem::ParseParticleDesc(res.Root(), desc);
    CParticleSystem::TPool pool;
    ASSERT_TRUE(pool.Init(16384, "particles", 0));
    CParticleSystem system;
    ASSERT_TRUE(system.Init(desc, mGroup, Manager(), &pool));
    // Rebuilds the camera's axes from the same points SetView was given, so that the quads face
    // this camera. z points from the target back to the eye, right comes out as (1, 0, 0) and
    // camUp as about (0, 0.05, 0.999). camUp needs no Normalize, being the cross product of two
    // perpendicular unit vectors.
    const GVec3<float> z = Normalize(kEye - kTarget);
    const GVec3<float> right = Normalize(Cross(kUp, z));
    const GVec3<float> camUp = Cross(z, right);
    CParticleSystem::SetViewDirection(right, camUp);
    std::srand(1);
    for (int step = 0; step < 60; ++step) system.Update(kMesaDt);
    ASSERT_GT(system.GetDrawnQuads(), 8u);
    const std::vector<uint8_t> pixels = Draw(system.GetObject());
    // The view axes are printed from the computed vectors, not typed in, so the simulator turns
    // its quads by the same values.
    ExpectPrediction(pixels, "particles 60 0.0333333333 max=16 max_emitted=0 rate=8,8 life=3000 speed=1.5 "
                             "dispersion=0.8 position_dispersion=0.3 initial_size=0.25,0.25 final_size=0.15,0.15 "
                             "initial_color=1,0.5,0.2,0.8 final_color=0.2,0.3,1,0.4 view_x=" +
                                 Floats(right) + " view_z=" + Floats(camUp));
    system.End();
}
