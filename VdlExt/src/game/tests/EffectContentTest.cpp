// The effect descriptors of the content package: each is read from core.pak,
// finds its picture there, and runs as its effect.
#include "VdlExt/game/CBulletTrace.h"
#include "VdlExt/game/CParticleSystem.h"
#include "VdlExt/game/CSmokeTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "EffectFixture.h"
#include "gal/CTextureBase.h"
#include "gfx/CManager.h"
#include "res/ResFile.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Fixture that runs effects from the mounted package instead of from inline text. Each descriptor
// is loaded and parsed, its picture is looked up by the texture id it names, and the effect is
// then initialised and updated. The package must be mounted before the first load and stay mounted
// while the test runs.
class EffectContent : public efftest::EffectScene {
protected:
    void SetUp() override {
        efftest::EffectScene::SetUp();
        if (HasFatalFailure()) return;
        MountContent();
    }
    // Undoes SetUp backwards: the content is unmounted before the scene goes.
    void TearDown() override {
        CParticleSystem::EndRotationTables();
        UnmountContent();
        efftest::EffectScene::TearDown();
    }
    // The caller owns res, which has to outlive the returned lock on it. The check is not fatal,
    // because gtest's fatal assertions need a function returning void; after a failed load the
    // parser still gets the lock.
    res::CResLock Load(const char* file, res::CUnmanagedRes& res) {
        EXPECT_TRUE(res::LoadRes(resFileId(file), res)) << file << " is in the package";
        return res::CResLock(&res);
    }
    void ExpectPicture(const resFileId& texture, const char* what) {
        const dtl::CRefPtr<gal::CTextureBase> picture = Manager()->GetTexture(texture);
        // Fatal since the next line reads through the pointer, but it leaves just this helper and
        // the test goes on.
        ASSERT_NE(picture.Get(), nullptr) << what;
        EXPECT_EQ(picture->GetWidth(), 8u) << what << ": the generated 8 x 8 picture";
    }
};

}  // namespace

TEST_F(EffectContent, TracerEmitterAndSmokeRun) {
    // One resource for each descriptor, declared ahead of the locks that refer to them.
    res::CUnmanagedRes tracerRes, fireRes, smokeRes;
    TBulletTraceDesc tracerDesc;
    CBulletTrace::ParseDescriptor(Load("data/effects/tracer.bin", tracerRes), tracerDesc);
    EXPECT_EQ(tracerDesc.max_traces, 16);
    EXPECT_TRUE(tracerDesc.additive_blend);
    ExpectPicture(tracerDesc.texture, "tracer");

    TParticleDesc fireDesc;
    fireDesc.name = "Fire";
    CParticleSystem::ParseParticleDesc(Load("data/effects/fire.bin", fireRes), fireDesc);
    EXPECT_EQ(fireDesc.maxParticles, 60);
    EXPECT_EQ(fireDesc.particlesSecondMax, 40);
    ExpectPicture(fireDesc.texture, "fire");

    TParticleSmokeDesc smokeDesc;
    CSmokeTrace::ParseParticleDesc(Load("data/effects/smoke.bin", smokeRes), smokeDesc);
    EXPECT_EQ(smokeDesc.maxParticles, 40);
    ExpectPicture(smokeDesc.texture, "smoke");

    CBulletTrace tracer;
    ASSERT_TRUE(tracer.Init(tracerDesc, mGroup, Manager()));
    // Declared before the fire system that uses it, so it is destroyed after it.
    CParticleSystem::TPool pool;
    ASSERT_TRUE(pool.Init(16384, "particles", 0));
    CParticleSystem fire;
    ASSERT_TRUE(fire.Init(fireDesc, mGroup, Manager(), &pool));
    CSmokeTrace smoke;
    ASSERT_TRUE(smoke.Init(smokeDesc, mGroup, Manager()));
    std::srand(4);
    fire.InitInstance();
    int shown = 0;
    // 60 frames of 1/30 s simulate 2 s. The smoke emitter moves 0.5 per frame, 29.5 in all, enough
    // for many segments.
    for (int frame = 0; frame < 60; ++frame) {
        // A negative result means no trace was added, so shown counts the successes.
        if (tracer.AddTrace({0, 0, 1}, {0, 40, 1}, frame) >= 0) ++shown;
        tracer.Update(1.0f / 30.0f, {5, 0, 2});
        fire.Update(1.0f / 30.0f);
        smoke.mEmitterPosition = GVec3<float>(0.5f * float(frame), 0, 2);
        smoke.Update(1.0f / 30.0f, {5, 0, 2});
    }
    // More than the 16 traces the descriptor allows at a time, so finished ones must have made
    // room for new ones.
    EXPECT_GT(shown, 20);
    EXPECT_GT(tracer.GetDrawnQuads(), 0u);
    EXPECT_GT(fire.GetDrawnQuads(), 10u);
    EXPECT_GT(smoke.GetDrawnQuads(), 0u);
    tracer.End();
    fire.End();
    smoke.End();
}
