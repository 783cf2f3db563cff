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

#include "GfxSceneFixture.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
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

class MesaDemoLevel : public gfxtest::GfxContentScene {
protected:
    void SetUp() override {
        mOnMesa = true;
        gfxtest::GfxContentScene::SetUp();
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

}  // namespace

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
    auto* cam = static_cast<gfx::CScnCam*>(level.Get()->FindKind("cam", CScnFrame::eCamera));
    ASSERT_NE(nullptr, cam);
    scene.Update(0.0f);

    GMat4x4<float> projection;
    GMat3x4<float> world2Cam;
    cam->GetProj(projection);
    cam->GetWorld2Cam(world2Cam);
    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiLayer layer = gui.CreateLayer("Scene", false);
    gfxGuiSceneDrawObj drawer = gui.CreateSceneDrawObj("view", gfx::gid_Default);
    ASSERT_TRUE(layer.AddObj(drawer));
    drawer.SetScene(scene);
    drawer.SetCamera(gfxScnCam(cam));
    auto* service = static_cast<gfx::CDefaultRenderService*>(drawer.Get());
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
    EXPECT_EQ((std::vector<uint32_t>{0}), panel->mMaterials[0].second->mDrawList) << "left";
    EXPECT_EQ((std::vector<uint32_t>{2}), panel->mMaterials[1].second->mDrawList) << "right";
    gui.RemoveAllLayers();
}
