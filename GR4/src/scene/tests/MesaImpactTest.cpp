// A bullet impact spawned through a level's effects manager and drawn by the
// level's drawers on Mesa's OpenGL ES 1.1, against the extensions' effect
// prediction (VdlExt/src/game/tests/fixtures/effect_glow.py: the particle
// simulation of the same stream's draws, projected and added up by the
// graphics tests' rasteriser), within 2 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FXFixture.h"
#include "frontend/CEngine.h"
#include "MesaPrediction.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxGui.h"
#include "vdltest/RenderTarget.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

// Width and height of the square target in pixels; at four bytes a pixel the image read back has
// 36864 bytes.
constexpr int kSize = 96;
// Six frames of 33 ms make 198 ms. At 160 a second the eight particles are out after 50 ms, and
// each lives 350 ms, so all eight are in flight when the picture is taken. The count of drawn
// quads depends on this.
constexpr int kFrames = 6;
constexpr uint32_t kFrameMs = 33;

// The arena's stone impact: additive sparks thrown up from the hit, stretched
// along their flight, here in plain white.
const char* const kImpact =
    "{ .impact { .timeToLive 0 .max_instances 1 .particle_params { .max_particles 8 .max_emitted_particles 8"
    "  .particles_second [ 160 160 ] .initial_color [ 1.0 0.8 0.5 1.0 ] .final_color [ 1.0 0.8 0.5 0.0 ]"
    "  .initial_size [ 0.02 0.03 ] .final_size [ 0.01 0.02 ] .initial_speed 4.0 .dispersion 0.6"
    "  .acceleration [ 0 0 -9.8 ] .life_time 350 .sparks true .sparks_length 2.5"
    "  .texture @\"data/effects/tex/white.bin\" .additive_blend true } } }";

class MesaImpact : public fxtest::FXFixture {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, which does the building; afterwards the flag would come too
        // late for it.
        mOnMesa = true;
        FXFixture::SetUp();
    }
};

// Joined by commas without spaces, so a vector stays a single argument on the prediction's command
// line.
std::string Floats(const V3& v) {
    std::ostringstream out;
    out.precision(9);
    out << v.x << ',' << v.y << ',' << v.z;
    return out.str();
}

TEST_F(MesaImpact, AnImpactFrameMatchesThePrediction) {
    Load(kImpact, "{ }");
    const V3 eye(0.0f, -1.6f, 0.35f), target(0.0f, 0.0f, 0.25f);
    CLevelImplProbe(*mLevel).GetCameras().SetView(eye, target);
    mLevel->GetGfxScene().Update(0.0f);
    // The same axes go to the effects manager and to the prediction. With this eye and target,
    // view is about (0, 0.998, -0.062), right is (1, 0, 0) and up is about (0, 0.062, 0.998).
    const V3 view = Normalize(target - eye);
    const V3 right = Normalize(Cross(view, V3(0.0f, 0.0f, 1.0f)));
    const V3 up = Cross(right, view);
    Fx().SetCameraParams(eye, view, up);
    const uint32_t id = Fx().AddLocalEffect(V3(0.0f, 0.0f, 0.0f), V3(0.0f, 0.0f, 1.0f), TName("impact"), false);
    ASSERT_NE(id, 0u);
    ASSERT_NE(Fx().GetEffectParticleSystem(id), nullptr) << "a pooled particle system";
    // The spawn's own draws are done; the particles' stream starts anew in
    // its default seeding, as the prediction's does.
    const_cast<CParticleSystem*>(Fx().GetEffectParticleSystem(id))->mRandom = vdl::numeric::CRandomStream();
    // A frame of no time comes before the timed ones; the prediction is told only of the six that
    // follow.
    Frame(0);
    for (int frame = 0; frame < kFrames; ++frame) {
        Frame(kFrameMs);
    }
    const CParticleSystem& system = *Fx().GetEffectParticleSystem(id);
    ASSERT_EQ(system.GetDrawnQuads(), 8u);

    gfx::CScnCam* camera = CLevelImplProbe(*mLevel).GetCamera().Get();
    GMat4x4<float> projection;
    GMat3x4<float> world2Cam;
    camera->GetProj(projection);
    camera->GetWorld2Cam(world2Cam);
    gfxGui gui(mEngine->mGraphics.Get()->GetGui());
    const std::vector<uint8_t> pixels = vdltest::RenderToTarget(
        *mEngine->mGraphics.Get()->GetRenderAPI(), kSize, projection, world2Cam, [&] { EXPECT_TRUE(gui.Render()); });

    const gfx::CScnCam* render = mEngine->mSceneDrawer.GetRenderCamera().Get();
    ASSERT_NE(render, nullptr);
    std::ostringstream args;
    args.precision(9);
    const float dt = float(kFrameMs) * 0.001f;
    // The particle settings repeat kImpact by hand, so a change to the effect has to be made in
    // both places or the pictures drift apart.
    args << kSize << ' ' << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << target.x << ' ' << target.y << ' '
         << target.z << " 0 0 1 " << render->GetFOV(true) << ' ' << render->GetAspect() << " -- particles " << kFrames
         << ' ' << dt
         << " max=8 max_emitted=8 rate=160,160 initial_color=1,0.8,0.5,1 final_color=1,0.8,0.5,0"
            " initial_size=0.02,0.03 final_size=0.01,0.02 speed=4 dispersion=0.6 acceleration=0,0,-9.8 life=350"
            " sparks=1 sparks_length=2.5 emitter=0,0,0 direction=0,0,1 view_position="
         << Floats(eye) << " view_x=" << Floats(right) << " view_z=" << Floats(up);
    int compared = 0;
    const int off = gfxtest::ComparePrediction(
        gfxtest::PredictCellsFrom(std::string(VDL_TEST_SOURCE_DIR) + "/../../VdlExt/src/game/tests/fixtures/effect_glow.py",
                                  args.str()),
        pixels, kSize, 2, compared);
    EXPECT_EQ(0, off) << "pixels off by more than 2";
    // A prediction that left most pixels undecided would pass the check above with little
    // compared; at least 4609 of the 9216 have to count.
    EXPECT_GT(compared, kSize * kSize / 2) << "most pixels are predicted";
    int lit = 0;
    // Steps over whole pixels and adds up three channels, leaving the fourth out, so an opaque
    // black pixel isn't counted as lit.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 40) << "the sparks show";
}

}  // namespace
