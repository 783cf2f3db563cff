// The "Default" render service on Mesa's OpenGL ES 1.1: a red quad facing
// the camera drawn through a scene-draw object in a GUI layer, with fog off
// and on (linear and exponential), against fixtures/fog_quad.py's picture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gal/CStateManagerBase.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

constexpr int kSize = 64;

class MesaDefaultService : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        mOnMesa = true;
        gfxtest::GfxScene::SetUp();
    }
};

TEST_F(MesaDefaultService, FogOffAndOnMatchThePrediction) {
    // A 6 x 6 quad at depth 15 in the z = -15 plane, textured red.
    const float h = 3.0f, depth = 15.0f;
    const std::vector<V3> corners = {V3(-h, -h, -depth), V3(h, -h, -depth), V3(h, h, -depth), V3(-h, h, -depth)};
    Write("red.qnt", gfxtest::Texture("ff0000ff"));
    Write("tint.qnt", gfxtest::kTintShaderText);
    Write("quad.qnt", gfxtest::MeshText(corners, {0, 1, 2, 0, 2, 3}, {{"m", 0, 6}}, V3(-h, -h, -depth - 0.1f),
                                        V3(h, h, -depth + 0.1f), {}, {0, 0, 1, 0, 1, 1, 0, 1}));
    auto levelRes = gfxtest::ResFromText("{ .Type Group .Childs { .quad { .Type Object .Visuals { .body { .Mesh @\"" +
                                         mFolder + "quad.qnt\" .Materials { .m { .ShaderType @\"" + mFolder +
                                         "tint.qnt\" .ShaderParams { .Detail @\"" + mFolder + "red.qnt\" } } } } } } } }");
    ASSERT_TRUE(levelRes);
    gfxScene scene(World()->CreateScene());
    gfxScnGrp level(World()->CreateGroup("Level", res::CResLock(levelRes.get()), nullptr, false));
    ASSERT_FALSE(level.IsEmpty());
    ASSERT_EQ(1, level.FindObject("quad").GetNumVisuals()) << "the quad's mesh visual";
    scene.AddGroup(level);
    const V3 eye(0.5f, -0.25f, 0.0f), target(0.0f, 0.0f, -depth), up(0, 1, 0);
    const float fovy = 0.8f;
    gfxScnCam camera(static_cast<gfx::CScnCam*>(World()->CreateCamera("eye", res::CResLock(), nullptr, false)));
    camera.Get()->SetProjectionFOV(fovy, 1.0f, 1.0f, 100.0f, true);
    camera.Get()->SetView(eye, target, up);
    scene.Update(0.0f);

    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiLayer layer = gui.CreateLayer("Scene", false);
    gfxGuiSceneDrawObj view = gui.CreateSceneDrawObj("view", gfx::gid_Default);
    ASSERT_TRUE(layer.AddObj(view));
    view.SetScene(scene);
    view.SetCamera(camera);
    auto& service = *static_cast<gfx::CDefaultRenderService*>(view.Get());

    struct Case {
        const char* what;
        bool fog;
        gal::TFogParams params;
    };
    gal::TFogParams linear;
    linear.mMode = 1;
    linear.mStart = 5.0f;
    linear.mEnd = 25.0f;
    linear.mColor[2] = 1.0f;
    linear.mColor[3] = 1.0f;
    gal::TFogParams exponential = linear;
    exponential.mMode = 0;
    exponential.mDensity = 0.05f;
    exponential.mColor[1] = 1.0f;
    const Case cases[] = {
        {"fog off", false, linear},
        {"linear fog halfway", true, linear},
        {"exponential fog", true, exponential},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.mFogEnabled = c.fog;
        service.mFogParams = c.params;
        GMat3x4<float> world2Cam;
        camera.Get()->GetWorld2Cam(world2Cam);
        const std::vector<uint8_t> pixels =
            RenderToTexture(kSize, camera.Get()->GetProj(), world2Cam, [&] { EXPECT_TRUE(gui.Render()); });
        std::ostringstream args;
        args << kSize << ' ' << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << target.x << ' ' << target.y << ' '
             << target.z << ' ' << up.x << ' ' << up.y << ' ' << up.z << ' ' << fovy << " 1";
        for (const V3& p : corners) args << ' ' << p.x << ' ' << p.y << ' ' << p.z;
        args << " 1 0 0";
        if (c.fog) {
            args << ' ' << c.params.mMode << ' ' << c.params.mStart << ' ' << c.params.mEnd << ' ' << c.params.mDensity;
            for (int i = 0; i < 3; ++i) args << ' ' << c.params.mColor[i];
        } else {
            args << " off";
        }
        int compared = 0;
        std::vector<std::string> colours;
        const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("fog_quad.py", args.str()), pixels, kSize, 2,
                                                   compared, &colours);
        EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
        EXPECT_EQ(1u, colours.size()) << "the quad shows in one colour";
        EXPECT_GT(compared, kSize * kSize / 2);
    }
    gui.RemoveAllLayers();
    scene.Get()->End();
}

}  // namespace
