// An additive particle emitter drawn on Mesa's OpenGL ES 1.1 through its
// scene object's commit, against fixtures/particle_glow.py: the quads of
// fixtures/particle_sim.py's simulation (the same rand sequence) projected
// by the camera and added up, within 2 per channel; and the same pixels again
// after the graphics context was lost and rebuilt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisualPS.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"

using namespace vdl;

namespace {

constexpr int kSize = 64;

using MesaParticles = gfxtest::GfxMesaScene;

}  // namespace

TEST_F(MesaParticles, AdditiveEmitterMatchesThePrediction) {
    // Written before CreateVisual, because the emitter's properties name this file by its full
    // path under mFolder.
    Write("white.qnt", gfxtest::Texture("ffffffff"));
    // These values are repeated by hand, in another order, at the end of the prediction's
    // arguments below: 16, 0, 8 8, the two colours, the two sizes, and so on. A change here needs
    // the same change there, or the two simulations part.
    auto visualRes = gfxtest::ResFromText(
        "{ .properties { .max_particles 16 .max_emitted_particles 0 .particles_second <8. 8.> .life_time 3000 "
        ".initial_speed 1.5 .dispersion 0.8 .position_dispersion 0.3 .initial_size 0.25 .final_size 0.15 "
        ".initial_color <1. 0.5 0.2 0.8> .final_color <0.2 0.3 1. 0.4> .additive_blend 1 .texture @\"" +
        mFolder + "white.qnt\" } }");
    ASSERT_TRUE(visualRes);
    const res::CResRef ref(visualRes.get(), visualRes->GetOffset(res::CResLock(visualRes.get()).GetCell()));
    const gfxVisual visual = Manager()->CreateVisual(ref, gfx::Id(gfx::gid_visPS));
    ASSERT_FALSE(visual.IsEmpty());
    auto objectRes = gfxtest::ResFromText("{ .Type Object }");
    ASSERT_TRUE(objectRes);
    gfxScnObj object(World()->CreateObject("emitter", res::CResLock(objectRes.get()), nullptr, false));
    ASSERT_TRUE(object.AddVisual("glow", visual));

    const GVec3<float> eye(0, -6, 1.5f), target(0, 0, 1.2f), up(0, 0, 1);
    const float fovy = 0.8f;
    gfxScnCam camera = EyeCamera(eye, target, up, fovy);
    GMat3x4<float> world2Cam;
    camera.Get()->GetWorld2Cam(world2Cam);

    // 60 steps of 1/30 s make 2 s, so at 8 particles per second about 16 are born, which is also
    // max_particles.
    constexpr int kSteps = 60;
    constexpr float kDt = 1.0f / 30.0f;
    // Restarts the C rand sequence just before the steps that draw from it. A call to rand between
    // this line and the loop would shift every later value, and the predicted particles would no
    // longer be the drawn ones.
    std::srand(1);
    for (int step = 0; step < kSteps; ++step) visual.Get()->Update(kDt);
    // The cast is unchecked and relies on the visual having been created with gid_visPS.
    ASSERT_GT(static_cast<gfx::CVisualPS*>(visual.Get())->LiveCount(), 8u);

    const galPass blend = RenderManager().FindPass(gal::gid_DiffuseBlend);
    gfx::CScnObj* list[] = {object.Get()};
    const std::vector<uint8_t> pixels = RenderToTexture(kSize, camera.Get()->GetProj(), world2Cam, [&] {
        // A failed ASSERT here leaves only the lambda: nothing is committed, and the test goes on
        // to compare the picture.
        ASSERT_TRUE(Target().BeginBlock(blend));
        gfx::CScnObj::Commit(list, list + 1, blend, &Target(), gfx::CScnObj::TBatchIdSource());
        Target().EndBlock();
    });

    std::ostringstream args;
    // Nine significant digits carry a float exactly. With the default six, kDt would be passed as
    // 0.0333333 instead of 0.0333333351, and the difference would add up over the steps.
    args.precision(9);
    args << kSize << ' ' << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << target.x << ' ' << target.y << ' '
         << target.z << ' ' << up.x << ' ' << up.y << ' ' << up.z << ' ' << fovy << " 1 -- 1 " << kSteps << ' ' << kDt
         << " 16 0 8 8 1 0.5 0.2 0.8 0.2 0.3 1 0.4 0.25 0.15 1.5 0 0 0.8 0.3 0 0 0 3000 1 1 0";
    int compared = 0;
    const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("particle_glow.py", args.str()), pixels, kSize, 2,
                                               compared);
    EXPECT_EQ(0, off) << "pixels off by more than 2";
    // Cells predicted as '?' are not counted, so this keeps the match from resting on a few
    // pixels: more than 2048 of the 4096 must have been compared.
    EXPECT_GT(compared, kSize * kSize / 2) << "most pixels are predicted";
    int lit = 0;
    // The sum is compared with 0 first, so each pixel with any colour adds one, whatever its
    // brightness.
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 ? 1 : 0;
    EXPECT_GT(lit, 40) << "the particles show";
}

TEST_F(MesaParticles, SamePixelsAfterTheContextIsRebuilt) {
    Write("white.qnt", gfxtest::Texture("ffffffff"));
    auto visualRes = gfxtest::ResFromText(
        "{ .properties { .max_particles 16 .max_emitted_particles 0 .particles_second <8. 8.> .life_time 3000 "
        ".initial_speed 1.5 .dispersion 0.8 .initial_size 0.25 .initial_color <1. 0.5 0.2 0.8> .additive_blend 1 "
        ".texture @\"" + mFolder + "white.qnt\" } }");
    ASSERT_TRUE(visualRes);
    const res::CResRef ref(visualRes.get(), visualRes->GetOffset(res::CResLock(visualRes.get()).GetCell()));
    const gfxVisual visual = Manager()->CreateVisual(ref, gfx::Id(gfx::gid_visPS));
    ASSERT_FALSE(visual.IsEmpty());
    auto objectRes = gfxtest::ResFromText("{ .Type Object }");
    ASSERT_TRUE(objectRes);
    gfxScnObj object(World()->CreateObject("emitter", res::CResLock(objectRes.get()), nullptr, false));
    ASSERT_TRUE(object.AddVisual("glow", visual));
    gfxScnCam camera = EyeCamera(GVec3<float>(0, -6, 1.5f), GVec3<float>(0, 0, 1.2f), GVec3<float>(0, 0, 1), 0.8f);
    GMat3x4<float> world2Cam;
    camera.Get()->GetWorld2Cam(world2Cam);
    // No seed is needed: nothing is predicted here, and both pictures show the state reached after
    // these 45 steps, as no Update runs between the draws.
    for (int step = 0; step < 45; ++step) visual.Get()->Update(1.0f / 30.0f);

    gfx::CScnObj* list[] = {object.Get()};
    auto draw = [&] {
        // Looked up on each call, so the second picture does not use a pass handle obtained before
        // the context ended.
        const galPass blend = RenderManager().FindPass(gal::gid_DiffuseBlend);
        return RenderToTexture(kSize, camera.Get()->GetProj(), world2Cam, [&] {
            ASSERT_TRUE(Target().BeginBlock(blend));
            gfx::CScnObj::Commit(list, list + 1, blend, &Target(), gfx::CScnObj::TBatchIdSource());
            Target().EndBlock();
        });
    };
    const std::vector<uint8_t> before = draw();
    int lit = 0;
    for (size_t i = 0; i < before.size(); i += 4) lit += before[i] > 0 ? 1 : 0;
    // Without this, two black pictures would count as equal.
    ASSERT_GT(lit, 20) << "the particles show";
    // The order matters: the context is ended, made anew and given its default framebuffer before
    // draw() renders again. The visual, object and camera are kept, so they must draw with the new
    // context.
    ASSERT_TRUE(mRender->EndContext());
    ASSERT_TRUE(mRender->InitContext());
    vdltest::MesaDisplay()->SetDefaultFBO();
    // Compared byte for byte, alpha included and without tolerance, since the same state is drawn
    // twice.
    EXPECT_TRUE(before == draw()) << "the rebuilt geometry and material draw the same pixels";
}
