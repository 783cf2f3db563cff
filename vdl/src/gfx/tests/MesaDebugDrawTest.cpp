// The debug drawing object on Mesa's OpenGL ES 1.1: two overlapping
// translucent world quads drawn nearest first come out sorted farthest first,
// against fixtures/blend_quads.py's picture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxScnFrame.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

constexpr int kSize = 64;

class MesaDebugDraw : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        mOnMesa = true;
        gfxtest::GfxScene::SetUp();
    }
};

TEST_F(MesaDebugDraw, TranslucentQuadsAreSortedBackToFront) {
    struct TQuad {
        float x, depth, half, r, g, b;
    };
    const TQuad quads[2] = {{-0.8f, 6.0f, 1.5f, 1.0f, 0.0f, 0.0f}, {0.8f, 9.0f, 2.5f, 0.0f, 0.0f, 1.0f}};
    const V3 eye(0, 0, 0), target(0, 0, -1), up(0, 1, 0);
    const float fovy = 0.8f;
    gfxScnFrame cameraFrame(World()->CreateCamera("eye", res::CResLock(), nullptr, false));
    auto* camera = static_cast<gfx::CScnCam*>(cameraFrame.Get());
    camera->SetProjectionFOV(fovy, 1.0f, 1.0f, 100.0f, true);
    camera->SetView(eye, target, up);
    gfxGuiDebugObj debug = gfxGui(mAPI.Get()->GetGui()).CreateDebugObj(gfxGui::TName("debug"));
    ASSERT_FALSE(debug.IsEmpty());
    debug.Get()->SetCamera(camera);
    const GMat3x4<float> identity = GMat3x4<float>::Identity();
    for (const TQuad& q : quads) {  // the near quad first
        debug.DrawPlane(identity, V3(q.x - q.half, -q.half, -q.depth), V3(q.x + q.half, -q.half, -q.depth),
                        V3(q.x + q.half, q.half, -q.depth), V3(q.x - q.half, q.half, -q.depth),
                        GVec4<float>(q.r, q.g, q.b, 0.5f));
    }
    GMat3x4<float> world2Cam;
    camera->GetWorld2Cam(world2Cam);
    const std::vector<uint8_t> pixels = RenderToTexture(kSize, camera->GetProj(), world2Cam, [&] {
        EXPECT_TRUE(debug.Get()->Render(mRender->GetMainTarget()));
    });
    std::ostringstream args;
    args << kSize << ' ' << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << target.x << ' ' << target.y << ' '
         << target.z << ' ' << up.x << ' ' << up.y << ' ' << up.z << ' ' << fovy << " 1";
    for (int k : {1, 0}) {  // predicted in back-to-front order
        const TQuad& q = quads[k];
        args << ' ' << q.x - q.half << ' ' << -q.half << ' ' << -q.depth << ' ' << q.x + q.half << ' ' << -q.half
             << ' ' << -q.depth << ' ' << q.x + q.half << ' ' << q.half << ' ' << -q.depth << ' ' << q.x - q.half
             << ' ' << q.half << ' ' << -q.depth << ' ' << q.r << ' ' << q.g << ' ' << q.b << " 0.5";
    }
    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("blend_quads.py", args.str()), pixels, kSize, 2,
                                               compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_EQ(3u, colours.size()) << "each quad alone and their overlap";
    debug.Get()->SetCamera(nullptr);
}

}  // namespace
