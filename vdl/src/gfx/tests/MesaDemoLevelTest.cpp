// The demo level of the content package on Mesa's OpenGL ES 1.1: drawn by a
// "Default" scene-draw object in a GUI layer it matches the same meshes drawn by a hand-written GL ES 1.1 loop
// from glm matrices, the camera-facing sign included.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "../../gui/tests/MesaTextureFixture.h"
#include "GfxSceneFixture.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gfx/CMaterial.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "vdltest/MesaDisplay.h"

using namespace vdl;
using gfx::CScnFrame;
using TName = CScnFrame::TName;

namespace {

constexpr int kSize = 96;

// A "Default" drawer in a "Scene" layer looking through the level's camera.
struct TLevelView {
    gfx::CScnCam* mCamera = nullptr;
    GMat4x4<float> mProjection;
    GMat3x4<float> mWorld2Cam;
    gfxGui mGui;
    gfxGuiSceneDrawObj mDrawer;
    gfx::CDefaultRenderService* mService = nullptr;
};

class MesaDemoLevel : public gfxtest::GfxContentScene {
protected:
    void SetUp() override {
        mOnMesa = true;
        gfxtest::GfxContentScene::SetUp();
    }
    // Updates the scene once, without elapsed time.
    void ViewThroughLevelCamera(gfxScene& scene, const gfxScnGrp& level, TLevelView& view) {
        view.mCamera = static_cast<gfx::CScnCam*>(level.Get()->FindKind("cam", CScnFrame::eCamera));
        ASSERT_NE(nullptr, view.mCamera);
        scene.Update(0.0f);
        view.mCamera->GetProj(view.mProjection);
        view.mCamera->GetWorld2Cam(view.mWorld2Cam);
        view.mGui = gfxGui(mAPI.Get()->GetGui());
        gfxGuiLayer layer = view.mGui.CreateLayer("Scene", false);
        view.mDrawer = view.mGui.CreateSceneDrawObj("view", gfx::gid_Default);
        ASSERT_TRUE(layer.AddObj(view.mDrawer));
        view.mDrawer.SetScene(scene);
        view.mDrawer.SetCamera(gfxScnCam(view.mCamera));
        view.mService = static_cast<gfx::CDefaultRenderService*>(view.mDrawer.Get());
    }
};

glm::mat4 Model(const gfxScnFrame& frame) {
    const GVec3<float> p = frame.GetPos(), s = frame.GetScale();
    const numeric::TQuaternion<float> q = frame.GetRot();
    return glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z)) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z));
}

// Turned so that its second axis points at the camera, its third as close to
// the camera's up as that allows.
glm::mat4 FacingModel(const gfxScnFrame& frame, const glm::mat4& camera) {
    const GVec3<float> p = frame.GetPos(), s = frame.GetScale();
    const numeric::TQuaternion<float> q = frame.GetRot();
    const glm::vec3 pos(p.x, p.y, p.z);
    const glm::vec3 b1 = glm::normalize(glm::vec3(camera[3]) - pos);
    const glm::vec3 b2 = glm::normalize(glm::cross(b1, glm::vec3(camera[0])));
    const glm::vec3 b0 = glm::cross(b2, b1);
    const glm::mat3 turn = glm::mat3(b0, b1, b2) * glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
    glm::mat4 m(turn);
    m[3] = glm::vec4(pos, 1.0f);
    return m * glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z));
}

// A parameter of the first material of the object's first visual.
template <class T>
T ObjectParam(const gfxScnGrp& level, const char* object, const char* param) {
    const CScnFrame* frame = level.Get()->FindChild(TName(object), true);
    const gfx::CScnObj* obj = frame != nullptr ? frame->AsObj() : nullptr;
    EXPECT_TRUE(obj != nullptr && !obj->mVisuals.empty()) << object;
    if (obj == nullptr || obj->mVisuals.empty()) return T();
    const gal::CShaderInstance* instance = obj->mVisuals[0].mVisual->mMaterials[0].second->GetInstance();
    const uint32_t index = instance->mParams.Find(TName(param), CPropTypeBuilder<T>::Type());
    EXPECT_NE(index, CPropTable::INVALID_PROPERTY) << object << " has " << param;
    return index == CPropTable::INVALID_PROPERTY ? T() : instance->mParams.GetValue<T>(index);
}

}  // namespace

// The level's pond with shadow maps and reflections on, seen by the level
// camera: its surface's reflection image shows the flat orange of what
// stands above the mirror and none of the green cube below it; the sun's map
// is bound to the surface (a receiver) and to the cube and the skinned strip
// above it (casters, numbered).
TEST_F(MesaDemoLevel, PondReflectsWhatIsAboveAndItsCastersShareTheMap) {
    using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;
    res::CResRef desc;
    gfxScene scene;
    gfxScnGrp level;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(desc, scene, level));
    TLevelView view;
    ASSERT_NO_FATAL_FAILURE(ViewThroughLevelCamera(scene, level, view));
    gfx::CDefaultRenderService* service = view.mService;
    const GMat4x4<float>& projection = view.mProjection;
    const GMat3x4<float>& world2Cam = view.mWorld2Cam;
    gfxGui& gui = view.mGui;
    const res::CResLock effects = res::CResLock(desc)(TName("Effects"));
    service->mShadowMapsEnabled = effects(TName("ShadowMapsEnabled")).AsInt(0) != 0;
    service->mPlannarReflectorsEnabled = effects(TName("PlannarReflectorsEnabled")).AsInt(0) != 0;
    ASSERT_TRUE(service->mShadowMapsEnabled && service->mPlannarReflectorsEnabled) << "the level switches both on";
    // The lights as the level sets them up: the lamp is a point light whose
    // reach ends before the pond, so the sun lights it and casts its shadow.
    const res::CResLock lighting = res::CResLock(desc)(TName("Lighting"));
    service->mLightingEnabled = lighting(TName("LighintEnabled")).AsInt(0) != 0;
    const res::CResLock lamp = lighting(TName("Lights"))(TName("lamp"));
    auto* lampLight = static_cast<gfx::CScnLight*>(level.Get()->FindKind("lamp", CScnFrame::eLight));
    ASSERT_NE(nullptr, lampLight);
    lampLight->SetLightType(lamp(TName("Kind")).AsInt(gfx::CScnLight::eDirectional));
    lampLight->mRangeBase = lamp(TName("RangeBase")).AsFloat(lampLight->mRangeBase);
    lampLight->SetRangeMax(lamp(TName("RangeMax")).AsFloat(0.0f));
    ASSERT_EQ(gfx::CScnLight::ePoint, lampLight->mLightType);
    // The pond's reflection image after a frame drawn with the named objects hidden.
    const auto reflection = [&](std::vector<const char*> hidden) {
        for (const char* name : hidden) gfxScnFrame(level.Get()->FindChild(TName(name), true)).AsObj().SetVisible(false, false);
        RenderToTexture(kSize, projection, world2Cam, [&] { EXPECT_TRUE(gui.Render()); });
        for (const char* name : hidden) gfxScnFrame(level.Get()->FindChild(TName(name), true)).AsObj().SetVisible(true, false);
        const TTextureRef image = ObjectParam<TTextureRef>(level, "pondSurface", "Reflection");
        EXPECT_TRUE(image) << "the pond was reflected";
        return image ? guitest::ReadTexture(galTexture(image.Get())) : std::vector<uint8_t>();
    };
    // The flat colour of scene/demo/caster.txt.
    const auto orange = [](const std::vector<uint8_t>& pixels) {
        size_t n = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            n += std::abs(pixels[i] - 230) <= 1 && std::abs(pixels[i + 1] - 89) <= 1 && std::abs(pixels[i + 2] - 26) <= 1;
        return n;
    };
    const std::vector<uint8_t> all = reflection({});
    ASSERT_FALSE(all.empty());
    EXPECT_GT(orange(all), 20u) << "the cube and the strip above the mirror";
    EXPECT_EQ(0u, orange(reflection({"pondAbove", "pondStrip"}))) << "nothing else is their orange";
    EXPECT_TRUE(all == reflection({"pondBelow"})) << "the cube below the mirror is not in the image";

    const TTextureRef map = ObjectParam<TTextureRef>(level, "pondSurface", "ShadowMap0");
    ASSERT_TRUE(map) << "the surface receives a map";
    for (const char* caster : {"pondAbove", "pondStrip"}) {
        SCOPED_TRACE(caster);
        EXPECT_EQ(map.Get(), ObjectParam<TTextureRef>(level, caster, "ShadowMap0").Get());
        EXPECT_GT(ObjectParam<float>(level, caster, "ShadowId"), 0.0f) << "numbered as a caster";
    }
    EXPECT_NE(ObjectParam<float>(level, "pondAbove", "ShadowId"), ObjectParam<float>(level, "pondStrip", "ShadowId"));
    gui.RemoveAllLayers();
}

TEST_F(MesaDemoLevel, DefaultServiceMatchesAHandWrittenLoop) {
    res::CResRef desc;
    gfxScene scene;
    gfxScnGrp level;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(desc, scene, level));
    const char* const cubes[] = {"crate", "sign", "stool"};
    for (const char* name : cubes) {
        ASSERT_FALSE(gfxScnFrame(level.Get()->FindChild(TName(name), true)).AsObj().IsEmpty()) << name;
        EXPECT_EQ(1, gfxScnFrame(level.Get()->FindChild(TName(name), true)).AsObj().GetNumVisuals()) << name;
    }
    // The skinned rope is drawn by the CPU skinning of the render target; the hand loop draws cubes only.
    gfxScnObj rope = level.FindObject("rope");
    ASSERT_FALSE(rope.IsEmpty());
    EXPECT_TRUE(rope.HasSkining());
    rope.SetVisible(false, false);
    // The stand-in loop has no occlusion: the wall and the cube it hides are left to the occlusion tests.
    for (const char* name : {"wall", "hidden"}) level.FindObject(name).SetVisible(false, false);
    // The pond's flat-colour objects and the emitter are left to the driver's frame-1 golden.
    for (const char* name : {"pondSurface", "pondAbove", "pondBelow", "pondStrip", "sparks"}) {
        gfxScnObj object = gfxScnFrame(level.Get()->FindChild(TName(name), true)).AsObj();
        ASSERT_FALSE(object.IsEmpty()) << name;
        object.SetVisible(false, false);
    }
    TLevelView levelView;
    ASSERT_NO_FATAL_FAILURE(ViewThroughLevelCamera(scene, level, levelView));
    gfx::CScnCam* cam = levelView.mCamera;
    gfx::CDefaultRenderService* service = levelView.mService;
    const GMat4x4<float>& projection = levelView.mProjection;
    const GMat3x4<float>& world2Cam = levelView.mWorld2Cam;
    gfxGui& gui = levelView.mGui;
    service->mCullFarPlane = res::CResLock(desc)(TName("CullFarPlane")).AsFloat(0.0f);
    ASSERT_GT(service->mCullFarPlane, 0.0f) << "the level sets the drawer's cull far plane";
    const std::vector<uint8_t> engine = RenderToTexture(kSize, projection, world2Cam, [&] { EXPECT_TRUE(gui.Render()); });
    const auto& visible = service->GetVisibleObjects();
    const CScnFrame* far = level.Get()->FindChild(TName("far"), true);
    ASSERT_NE(nullptr, far);
    EXPECT_EQ(std::find(visible.begin(), visible.end(), far), visible.end()) << "past the cull far plane";
    size_t objects = 0;
    for (const CScnFrame* frame : visible) objects += static_cast<const gfx::CScnObj*>(frame)->mVisuals.empty() ? 0 : 1;
    EXPECT_EQ(3u, objects) << "the three cubes are in view, the hidden rope is not drawn";
    gui.RemoveAllLayers();

    // The hand-written loop: glm matrices from the camera's numbers, the mesh's own arrays.
    const gfxScnFrame camFrame(cam);
    const GVec3<float> camPos = camFrame.GetPos();
    const numeric::TQuaternion<float> camRot = camFrame.GetRot();
    glm::mat4 camera = glm::mat4_cast(glm::quat(camRot.w, camRot.x, camRot.y, camRot.z));
    camera[3] = glm::vec4(camPos.x, camPos.y, camPos.z, 1.0f);
    const glm::mat4 view = glm::inverse(camera);
    const glm::mat4 proj = glm::perspective(cam->GetFOV(true), cam->GetAspect(), 0.5f, 50.0f);
    const dtl::CRefPtr<gal::CGeometry> mesh = Manager()->GetMesh(resFileId("scene/demo/cube.bin"));
    ASSERT_TRUE(mesh && mesh->GetInfo() != nullptr);
    const gal::CGeometryInfo& info = *mesh->GetInfo();
    const uint32_t colourOffset = gal::Geometry::LayoutOffset(info.mMask, info.mFormat, 5);
    const sal::TGLESFunctions& gl = vdltest::MesaLayer()->Functions();
    const std::vector<uint8_t> hand = RenderToTexture(kSize, projection, world2Cam, [&] {
        gl.Viewport(0, 0, kSize, kSize);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        // The state of the built-in Flat shader's opaque variation.
        gl.DepthMask(GL_FALSE);
        gl.Disable(GL_BLEND);
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_BACK);
        gl.FrontFace(GL_CCW);
        gl.Disable(GL_TEXTURE_2D);
        gl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, float(GL_REPLACE));
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(glm::value_ptr(proj));
        gl.MatrixMode(GL_MODELVIEW);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DisableClientState(GL_NORMAL_ARRAY);
        gl.VertexPointer(3, GL_FLOAT, int(info.mPaddedStride), info.mVertexData.data());
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, int(info.mPaddedStride), info.mVertexData.data() + colourOffset);
        for (const char* name : cubes) {
            const gfxScnFrame frame(level.Get()->FindChild(TName(name), true));
            const bool facing = (frame.Get()->mFlags & CScnFrame::kCameraFacing) != 0;
            const glm::mat4 modelView = view * (facing ? FacingModel(frame, camera) : Model(frame));
            gl.LoadMatrixf(glm::value_ptr(modelView));
            // The cube's own subsets: meshes of one layout share their geometry's arrays.
            for (uint32_t k = mesh->mFirstSubset; k < mesh->mEndSubset; ++k) {
                const auto& subset = info.mSubsets[k];
                gl.DrawElements(GL_TRIANGLES, int(subset.mIndexEnd - subset.mIndexBegin), GL_UNSIGNED_SHORT,
                                info.mIndexData.data() + subset.mIndexBegin);
            }
        }
    });

    int compared = 0, lit = 0, off = 0;
    for (int row = 1; row + 1 < kSize; ++row) {
        for (int col = 1; col + 1 < kSize; ++col) {
            const uint8_t* h = &hand[(size_t(row) * kSize + col) * 4];
            bool edge = false;  // a neighbour of another colour in the reference
            for (int dy = -1; dy <= 1 && !edge; ++dy) {
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const uint8_t* n = &hand[(size_t(row + dy) * kSize + col + dx) * 4];
                    for (int c = 0; c < 3; ++c) edge = edge || std::abs(int(n[c]) - int(h[c])) > 24;
                }
            }
            if (edge) continue;
            ++compared;
            const uint8_t* e = &engine[(size_t(row) * kSize + col) * 4];
            if (h[0] + h[1] + h[2] > 0) ++lit;
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int(e[c]) - int(h[c])) <= 2;
            if (!same && off++ < 5) {
                ADD_FAILURE() << "pixel (" << col << ", " << row << "): engine " << int(e[0]) << " " << int(e[1]) << " "
                              << int(e[2]) << ", hand " << int(h[0]) << " " << int(h[1]) << " " << int(h[2]);
            }
        }
    }
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_GT(lit, kSize * kSize / 40) << "the cubes cover part of the picture";
}

// The level's blended, alpha-tested and two-material objects: each lands in
// the pass its shader names, the blended pair on layers 0 and 2, and the
// panel draws the two strips its materials name, never the middle one.
TEST_F(MesaDemoLevel, TranslucentAndTwoMaterialObjectsLandInTheirPasses) {
    res::CResRef desc;
    gfxScene scene;
    gfxScnGrp level;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(desc, scene, level));
    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiLayer layer = gui.CreateLayer("Scene", false);
    gfxGuiSceneDrawObj drawer = gui.CreateSceneDrawObj("view", gfx::gid_Default);
    ASSERT_TRUE(layer.AddObj(drawer));
    drawer.SetScene(scene);
    auto* cam = static_cast<gfx::CScnCam*>(level.Get()->FindKind("cam", CScnFrame::eCamera));
    ASSERT_NE(nullptr, cam);
    drawer.SetCamera(gfxScnCam(cam));
    scene.Update(0.0f);
    EXPECT_TRUE(gui.Render());
    auto* service = static_cast<gfx::CDefaultRenderService*>(drawer.Get());
    const uint32_t opaque = 1u << service->mOpaquePass.mIndex, blend = 1u << service->mBlendPass.mIndex,
                   test = 1u << service->mTestPass.mIndex;

    const struct {
        const char* name;
        uint32_t passes, layer;
    } cases[] = {
        {"glassNear", blend, 0}, {"glassFar", blend, 2}, {"fence", test, 0}, {"panel", opaque | blend, 0},
        {"wall", opaque, 0},
    };
    for (const auto& c : cases) {
        gfxScnObj obj = level.FindObject(c.name);
        ASSERT_FALSE(obj.IsEmpty()) << c.name;
        EXPECT_EQ(c.passes, obj.Get()->GetPasses() & (opaque | blend | test)) << c.name;
        EXPECT_EQ(c.layer, (obj.Get()->mFlags & CScnFrame::kLayerMask) >> 28) << c.name;
    }
    const gfx::CVisual* panel = level.FindObject("panel").Get()->mVisuals.at(0).mVisual.Get();
    ASSERT_EQ(2u, panel->mMaterials.size());
    EXPECT_EQ((gfx::TDrawList{0}), panel->mMaterials[0].second->mDrawList) << "left";
    EXPECT_EQ((gfx::TDrawList{2}), panel->mMaterials[1].second->mDrawList) << "right";
    gui.RemoveAllLayers();
}

// Two frames of the level recorded one after the other: no GL call of the
// second sets a state to the value the frames left it at.
TEST_F(MesaDemoLevel, SecondFrameSetsNoStateToTheValueItHas) {
    res::CResRef desc;
    gfxScene scene;
    gfxScnGrp level;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(desc, scene, level));
    TLevelView view;
    ASSERT_NO_FATAL_FAILURE(ViewThroughLevelCamera(scene, level, view));
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "shadow maps and reflections on" : "as the level stands");
        view.mService->mShadowMapsEnabled = effects;
        view.mService->mPlannarReflectorsEnabled = effects;
        const auto frame = [&] {
            scene.Update(1.0f / 60.0f);
            RenderToTexture(kSize, view.mProjection, view.mWorld2Cam, [&] { EXPECT_TRUE(view.mGui.Render()); });
        };
        frame();
        mLayer->SetTable(&recorder.Table());
        recorder.Start(&vdltest::MesaLayer()->Functions());
        frame();
        recorder.Clear();
        frame();
        recorder.Stop();
        mLayer->SetTable(&vdltest::MesaLayer()->Functions());
        EXPECT_GT(recorder.CountOf("DrawElements"), 5u) << "the level's objects were drawn";
        EXPECT_EQ(recorder.RedundantCalls(), std::vector<std::string>{}) << "of " << recorder.Count() << " calls";
    }
    view.mGui.RemoveAllLayers();
}
