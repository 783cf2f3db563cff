// Lights on Mesa's OpenGL ES 1.1: squares of a small scene go through the cull
// phase, the light phase with one light per object and the light binder, then
// the render phase, with a shader whose combiner constant is "LightColor0".
// Each square shows the colour of its strongest light, or the shader's own
// colour when no light reaches it, as fixtures/light_tint.py predicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gfx/CCullPhase.h"
#include "gfx/CLightPhase.h"
#include "gfx/CLightPhaseParamsBinder.h"
#include "gfx/CMaterial.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnLight.h"
#include "gfx/CSimpleRenderPhase.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CVisual.h"
#include "gfx/gfxScnFrame.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

using namespace vdl;
using V3 = GVec3<float>;
using gfx::CScnFrame;
using gfx::CScnLight;

namespace {

constexpr int kSize = 64;

const char kTintByLightText[] = R"({
    .Programs { .Inline { .Samplers [ {
        .Combiner {
            .RGB   { .Operation Modulate .Src0 Texture .Src1 Constant }
            .Alpha { .Operation Replace .Src0 Constant }
        }
        .Texture  [ Detail 1 TexUV0 ]
        .Constant [ LightColor0 1 [ 0.5 0.5 0.5 1.0 ] ]
    } ] } }
    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { .DiffuseOpaque ( Return +0 ) }
})";

class MesaLightTint : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        mOnMesa = true;
        gfxtest::GfxScene::SetUp();
    }
    // A mesh visual of a square of half-size h in the z = 0 plane,
    // counter-clockwise seen from +z, with texture coordinates; one subset,
    // no material yet.
    gfxVisual Square(float h) {
        return GeometryVisual({V3(-h, -h, 0), V3(h, -h, 0), V3(h, h, 0), V3(-h, h, 0)}, {0, 1, 2, 0, 2, 3}, {{0, 6}},
                              V3(-h, -h, -0.1f), V3(h, h, 0.1f), false, {0, 0, 1, 0, 1, 1, 0, 1});
    }
};

struct TLight {
    int kind;
    V3 pos;
    float base, max;
    gal::TColor colour;
};
struct TSquare {
    V3 pos;
    float half;
};


}  // namespace

TEST_F(MesaLightTint, EachSquareTakesItsStrongestLight) {
    const TLight lights[] = {
        {CScnLight::ePoint, V3(-3, 2, 1), 1.0f, 5.0f, gal::TColor(0.9f, 0.2f, 0.1f, 1)},
        {CScnLight::ePoint, V3(3, 2, 1), 1.0f, 5.0f, gal::TColor(0.1f, 0.8f, 0.3f, 1)},
        {CScnLight::ePoint, V3(-1, -3, 1), 0.5f, 4.0f, gal::TColor(0.2f, 0.3f, 1.0f, 1)},
        {CScnLight::eSpot, V3(3, -3.5f, 1), 0.0f, 5.0f, gal::TColor(1, 1, 1, 1)},  // never weighed
    };
    // Top left lit by the red light only; top right by the green one; bottom
    // left by the red (0.06) and the blue one (0.63); bottom right by none.
    const TSquare squares[] = {
        {V3(-2.5f, 2, 0), 1.2f}, {V3(2.5f, 2, 0), 1.2f}, {V3(-2, -2.5f, 0), 1.2f}, {V3(3, -3.5f, 0), 1.2f}};
    const V3 eye(0, 0, 12), target(0, 0, 0), up(0, 1, 0);
    const float fovy = 0.9f;

    const dtl::CRefPtrConst<gal::CShader> shader = Manager()->GetShader(Write("tint_by_light.qnt", kTintByLightText));
    ASSERT_TRUE(shader);
    // The white texture the shader modulates: the colour is the constant's.
    const resFileId whiteFile = Write("white.qnt", gfxtest::Texture("ffffffff"));
    const auto whiteParams =
        gfxtest::ResFromText(std::string("{ .Detail @\"") + whiteFile.GetFullNameNoCopy() + "\" }");
    ASSERT_TRUE(whiteParams);
    const res::CResRef white(whiteParams.get(), whiteParams->GetOffset(res::CResLock(whiteParams.get()).GetCell()));
    gfxScene scene(World()->CreateScene());
    gfxScnGrp group(World()->CreateGroup("Lit", res::CResLock(), nullptr, false));
    ASSERT_FALSE(group.IsEmpty());
    const auto objectRes = gfxtest::ResFromText("{ .Type Object }");
    std::vector<dtl::CRefPtr<CScnFrame>> keep;
    for (const TSquare& s : squares) {
        const float h = s.half;
        const gfxVisual square = Square(h);
        ASSERT_FALSE(square.IsEmpty());
        gfx::CVisual* visual = square.Get();
        const gfxMaterial made = Manager()->CreateMaterial(shader, white, visual->GetGeometry());
        ASSERT_FALSE(made.IsEmpty());
        gfx::CScnObj* object =
            World()->CreateObject("square", res::CResLock(objectRes.get()), group.Get()->GetNode(), false);
        ASSERT_NE(object, nullptr);
        keep.emplace_back(object);
        visual->mMaterials.emplace_back(gfx::CMaterial::TName("all"), dtl::CRefPtr<gfx::CMaterial>(made.Get()));
        made.Get()->mDrawList = {0};
        // As the mesh visual does: a changed material marks its visual for update.
        made.Get()->mCallback = gfx::CMaterial::TCallback(static_cast<gfx::CVisual*>(visual), &gfx::CVisual::_SetDirty);
        ASSERT_TRUE(gfxScnObj(object).AddVisual("square", square));
        object->mFlags |= CScnFrame::kVisible | CScnFrame::kCullable;
        gfxScnFrame(object).SetLocalPos(s.pos);
    }
    for (const TLight& l : lights) {
        CScnLight* light = World()->CreateLight("light", res::CResLock(), group.Get()->GetNode(), false);
        ASSERT_NE(light, nullptr);
        keep.emplace_back(light);
        light->SetLightType(l.kind);
        light->mRangeBase = l.base;
        light->SetRangeMax(l.max);
        light->mDiffuse = l.colour;
        gfxScnFrame(light).SetLocalPos(l.pos);
    }
    gfx::CScnCam* camera = World()->CreateCamera("Eye", res::CResLock(), nullptr, false);
    ASSERT_NE(camera, nullptr);
    keep.emplace_back(camera);
    camera->SetProjectionFOV(fovy, 1.0f, 1.0f, 100.0f, true);
    camera->SetView(eye, target, up);
    scene.AddGroup(group);  // registers the group's frames in the scene's index
    scene.Update(0.0f);

    // The default service's order: cull, lights grouped and bound, draw.
    gfx::CCullPhase cull;
    GMat4x4<float> world2View;
    camera->GetWorld2View(world2View);
    cull.Execute(scene.Get()->GetSpatialMgr(), world2View);
    std::vector<const CScnFrame*> visibleLights, visibleObjects;
    for (const CScnFrame* frame : cull.GetResult())
        (frame->GetType() == CScnFrame::eLight ? visibleLights : visibleObjects).push_back(frame);
    ASSERT_EQ(4u, visibleLights.size());
    ASSERT_EQ(4u, visibleObjects.size());
    gfx::CLightPhase lightPhase;
    gfx::CLightPhase::CResult groups;
    lightPhase.Execute(1, dtl::TBaseStrideIterator::Of(visibleLights.data(), uint32_t(visibleLights.size())),
                       dtl::TBaseStrideIterator::Of(visibleObjects.data(), uint32_t(visibleObjects.size())), groups);
    EXPECT_EQ(3u, groups.GetCount()) << "three squares lit, each by its own light";
    gfx::CLightPhaseParamsBinder binder;
    for (auto it = groups.Begin(); it != groups.End(); ++it) binder.Update(*it);

    GMat3x4<float> world2Cam;
    camera->GetWorld2Cam(world2Cam);
    gfx::CSimpleRenderPhase render;
    const galPass opaque = RenderManager().FindPass(gal::gid_DiffuseOpaque);
    std::vector<gfx::CScnObj*> drawn;
    for (const CScnFrame* frame : visibleObjects) drawn.push_back(const_cast<gfx::CScnObj*>(frame->AsObj()));
    const std::vector<uint8_t> pixels = RenderToTexture(kSize, camera->GetProj(), world2Cam, [&] {
        render.Execute(eye, world2Cam, camera->GetProj(),
                       dtl::TBaseStrideIterator::Of(drawn.data(), uint32_t(drawn.size())), opaque, galPass(), galPass(),
                       &Target(), nullptr, nullptr, gal::TColor(), GVec4<float>(0, 0, -1, -1));
    });

    std::ostringstream args;
    args << kSize << ' ' << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << target.x << ' ' << target.y << ' '
         << target.z << ' ' << up.x << ' ' << up.y << ' ' << up.z << ' ' << fovy << " 1 0.5 0.5 0.5";
    for (const TLight& l : lights)
        args << ' ' << l.kind << ' ' << l.pos.x << ' ' << l.pos.y << ' ' << l.pos.z << ' ' << l.base << ' ' << l.max
             << ' ' << l.colour.r << ' ' << l.colour.g << ' ' << l.colour.b;
    args << " -";
    for (const TSquare& s : squares) args << ' ' << s.pos.x << ' ' << s.pos.y << ' ' << s.pos.z << ' ' << s.half;
    const auto rows = gfxtest::PredictCells("light_tint.py", args.str());
    ASSERT_EQ(size_t(kSize), rows.size()) << "the Python prediction ran: " << args.str();

    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(rows, pixels, kSize, 2, compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_EQ(4u, colours.size()) << "the prediction shows four differently tinted squares";
}
