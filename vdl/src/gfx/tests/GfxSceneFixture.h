// Scene library over a render API on the null GL table: the library root, its
// world and manager (its mesh visual registered as "visStd"), caller-made
// meshes and materials, and mesh visuals made from written mesh files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "GfxLibraryFixture.h"
#include "GfxResText.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisualStd.h"
#include "dtl/objectPool.h"
#include "gfx/gfxGID.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MeshText.h"

namespace gfxtest {

using TGeometryRef = vdl::dtl::CRefPtrConst<vdl::gal::CGeometry>;

// The library root over GfxLibrary.
class GfxScene : public GfxLibrary {
protected:
    void SetUp() override {
        GfxLibrary::SetUp();
        if (HasFatalFailure()) return;
        mAPI = vdl::gfxAPI::Create(mRender.get(), &mResManager);
        ASSERT_FALSE(mAPI.IsEmpty());
    }
    void TearDown() override {
        mMeshes.clear();
        mAPI = vdl::gfxAPI();
        mVisualResources.clear();
        GfxLibrary::TearDown();
    }
    vdl::gfx::CWorld* World() const { return mAPI.Get()->GetWorld(); }
    vdl::gfx::CManager* Manager() const { return mAPI.Get()->GetManager(); }
    vdl::gal::CRenderManager& RenderManager() const { return *mRender->GetRenderManager(); }
    vdl::gal::CRenderTargetBase& Target() const { return *mRender->GetMainTarget(); }

    // A mesh over the caller's arrays with index ranges as subsets.
    vdl::gal::CGeometry* Mesh(const std::vector<uint16_t>& indices, const std::vector<vdl::GVec3<float>>& positions,
                              const std::vector<std::pair<uint32_t, uint32_t>>& subsets) {
        using namespace vdl::gal;
        const Geometry::TComponent list[] = {
            {Geometry::SEM_INDICES, vdl::dtl::TypeId<uint16_t>(), indices.data(), indices.data() + indices.size(), 2},
            {Geometry::SEM_POSITION, vdl::dtl::TypeId<vdl::GVec3<float>>(), positions.data(),
             positions.data() + positions.size(), 12},
            {Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        mMeshes.emplace_back(RenderManager().CreateGeometry("m", vdl::gal::TReloadFn(), vdl::dtl::any(), false));
        CGeometry* mesh = mMeshes.back().Get();
        EXPECT_TRUE(mesh->Init(Geometry::PRIMITIVE_TRIANGLES, list, Geometry::FORMAT_FLOAT));
        CGeometryInfo* info = mesh->mInfo.Get();
        info->mSubsets.clear();
        for (const auto& range : subsets) {
            CGeometryInfo::CSubSet subset;
            subset.mIndexBegin = range.first;
            subset.mIndexEnd = range.second;
            subset.mVertexEnd = uint32_t(positions.size());
            info->mSubsets.push_back(subset);
        }
        mesh->mFirstSubset = 0;
        mesh->mEndSubset = uint32_t(subsets.size());
        return mesh;
    }
    // A shared Flat material of the manager drawing `ids` of `mesh`.
    vdl::dtl::CRefPtr<vdl::gfx::CMaterial> Material(const vdl::gal::CGeometry* mesh, std::vector<uint32_t> ids) {
        const vdl::gfxMaterial made =
            Manager()->CreateMaterial(RenderManager().GetShader(vdl::gal::gid_Flat), vdl::res::CResRef(), mesh);
        vdl::dtl::CRefPtr<vdl::gfx::CMaterial> material(made.Get());
        EXPECT_TRUE(material) << "a Flat material";
        if (material) material->mDrawList.assign(ids.data(), ids.data() + ids.size());
        return material;
    }
    // A mesh visual from the text of its resource, "MESH" standing for the
    // written mesh file `mesh`.
    vdl::gfxVisual MeshVisual(std::string text, const std::string& mesh = "mesh.qnt") {
        const std::string path = "@\"" + mFolder + mesh + "\"";
        for (size_t at = text.find("MESH"); at != std::string::npos; at = text.find("MESH")) text.replace(at, 4, path);
        auto res = gfxtest::ResFromText(text);
        if (!res) return vdl::gfxVisual();
        mVisualResources.push_back(std::move(res));
        vdl::res::CUnmanagedRes& made = *mVisualResources.back();
        const vdl::res::CResRef ref(&made, made.GetOffset(vdl::res::CResLock(&made).GetCell()));
        return Manager()->CreateVisual(ref, vdl::gfx::Id(vdl::gfx::gid_visStd));
    }
    // A mesh visual of one triangle bounded by [lo, hi], drawn with `shader`
    // (a built-in name); one mesh file per distinct box.
    vdl::gfxVisual BoxVisual(const vdl::GVec3<float>& lo, const vdl::GVec3<float>& hi, const char* shader = "Flat") {
        const std::string text = MeshText({lo, vdl::GVec3<float>(hi.x, lo.y, lo.z), hi}, {0, 1, 2}, {{"m", 0, 3}}, lo, hi);
        std::string& name = mBoxFiles[text];
        if (name.empty()) {
            name = "box" + std::to_string(mBoxFiles.size()) + ".qnt";
            Write(name, text);
        }
        return MeshVisual(std::string("{ .Mesh MESH .Materials { .m { .ShaderType ") + shader + " } } }", name);
    }
    // A mesh visual over a written mesh of `positions` and `indices`, one
    // subset per range, bounded by [lo, hi], with bone indices and weights
    // (all zero) when `skinned`, with texture coordinates when `uvs` is not
    // empty (not together with `skinned`). Its materials are left to the caller: the
    // one the file binds is dropped.
    vdl::gfxVisual GeometryVisual(const std::vector<vdl::GVec3<float>>& positions, const std::vector<uint16_t>& indices,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& ranges,
                                  const vdl::GVec3<float>& lo, const vdl::GVec3<float>& hi, bool skinned = false,
                                  const std::vector<float>& uvs = {}) {
        std::vector<TMeshSubset> subsets;
        for (const auto& range : ranges) subsets.push_back({"m", range.first, range.second});
        std::string text = MeshText(positions, indices, subsets, lo, hi, {}, uvs);
        if (skinned) {
            std::string vertices = " ] .Vertices [! 32";
            for (const auto& p : positions) vertices += " " + Hex(&p, 12) + std::string(40, '0');
            const size_t begin = text.find(" ] .Vertices"), end = text.find(" ] .Subsets");
            text = text.substr(0, begin) + vertices + text.substr(end);
            text.replace(text.find(".VertexFormat 2 "), 16, ".VertexFormat 770 ");
        }
        const std::string name = "geometry" + std::to_string(mGeometryFiles++) + ".qnt";
        Write(name, text);
        vdl::gfxVisual visual = MeshVisual("{ .Mesh MESH .Materials { .m { .ShaderType Flat } } }", name);
        if (!visual.IsEmpty()) visual.Get()->mMaterials.clear();
        return visual;
    }
    // A world camera "eye" at `eye` looking at `target`: perspective with
    // `fovy`, square aspect, planes 1 and 100.
    vdl::gfxScnCam EyeCamera(const vdl::GVec3<float>& eye, const vdl::GVec3<float>& target,
                             const vdl::GVec3<float>& up, float fovy) {
        vdl::gfxScnCam camera(
            static_cast<vdl::gfx::CScnCam*>(World()->CreateCamera("eye", vdl::res::CResLock(), nullptr, false)));
        EXPECT_FALSE(camera.IsEmpty()) << "a world camera";
        if (camera.IsEmpty()) return camera;
        camera.Get()->SetProjectionFOV(fovy, 1.0f, 1.0f, 100.0f, true);
        camera.Get()->SetView(eye, target, up);
        return camera;
    }
    // A "Default" scene-draw object "view" in a new GUI layer "Scene" of the
    // library, drawing `scene` through `camera`.
    vdl::gfxGuiSceneDrawObj SceneView(const vdl::gfxScene& scene, const vdl::gfxScnCam& camera) {
        vdl::gfxGui gui(mAPI.Get()->GetGui());
        vdl::gfxGuiLayer layer = gui.CreateLayer("Scene", false);
        vdl::gfxGuiSceneDrawObj view = gui.CreateSceneDrawObj("view", vdl::gfx::gid_Default);
        EXPECT_TRUE(layer.AddObj(view)) << "the scene-draw object in its layer";
        view.SetScene(scene);
        view.SetCamera(camera);
        return view;
    }
    // RenderToTexture through the camera's projection and view.
    std::vector<uint8_t> RenderSeenBy(const vdl::gfx::CScnCam& camera, int size, const std::function<void()>& draw) {
        vdl::GMat3x4<float> world2Cam;
        camera.GetWorld2Cam(world2Cam);
        return RenderToTexture(size, camera.GetProj(), world2Cam, draw);
    }
    // The picture and camera arguments the rasteriser fixtures begin with:
    // size, eye, target, up, fovy and aspect 1.
    static std::string ViewArgs(int size, const vdl::GVec3<float>& eye, const vdl::GVec3<float>& target,
                                const vdl::GVec3<float>& up, float fovy) {
        std::ostringstream args;
        args << size << ' ' << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << target.x << ' ' << target.y << ' '
             << target.z << ' ' << up.x << ' ' << up.y << ' ' << up.z << ' ' << fovy << " 1";
        return args.str();
    }
    // Mesh visuals alive (made by the "visStd" factory and not yet deleted).
    static int LiveMeshVisuals() {
        const vdl::dtl::objectPool<vdl::gfx::CVisualStd>* pool = vdl::gfx::CVisualStd::Factory().GetPool();
        return pool != nullptr ? int(pool->GetLiveCount()) : 0;
    }

    vdl::gfxAPI mAPI;
    std::vector<vdl::dtl::CRefPtr<vdl::gal::CGeometry>> mMeshes;
    std::vector<std::unique_ptr<vdl::res::CUnmanagedRes>> mVisualResources;
    std::map<std::string, std::string> mBoxFiles;
    int mGeometryFiles = 0;
};

// GfxScene on Mesa's OpenGL ES 1.1.
class GfxMesaScene : public GfxScene {
protected:
    void SetUp() override {
        mOnMesa = true;
        GfxScene::SetUp();
    }
};

// GfxScene over the mounted content package (on Mesa when mOnMesa is set
// before SetUp).
class GfxContentScene : public GfxScene {
protected:
    void SetUp() override {
        GfxScene::SetUp();
        if (HasFatalFailure()) return;
        MountContent();
    }
    void TearDown() override {
        mMeshes.clear();
        mAPI = vdl::gfxAPI();
        UnmountContent();
        GfxScene::TearDown();
    }

    // The content's demo level as group "Demo" in a new scene; `desc` is its
    // description.
    void LoadDemoLevel(vdl::res::CResRef& desc, vdl::gfxScene& scene, vdl::gfxScnGrp& level) {
        desc = Manager()->GetDesc(vdl::resFileId("scene/demo/level.bin"));
        ASSERT_FALSE(desc.IsNull());
        scene = vdl::gfxScene(World()->CreateScene());
        level = vdl::gfxScnGrp(World()->CreateGroup("Demo", vdl::res::CResLock(desc), nullptr, false));
        ASSERT_FALSE(level.IsEmpty());
        scene.AddGroup(level);
    }
};

}  // namespace gfxtest
