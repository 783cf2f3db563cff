// Scene library over a render API on the null GL table: the library root, its
// world and manager (its mesh visual registered as "visStd"),
// and test visuals over caller-made meshes drawn with the built-in "Flat"
// shader.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "GfxLibraryFixture.h"
#include "GfxResText.h"
#include "GfxStandIns.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScnObj.h"
#include "gfx/CWorld.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"

namespace gfxtest {

using TGeometryRef = vdl::dtl::CRefPtrConst<vdl::gal::CGeometry>;

using CTestVisual = CFixedVisual;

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
        if (material) material->mDrawList = std::move(ids);
        return material;
    }
    vdl::gfxAPI mAPI;
    std::vector<vdl::dtl::CRefPtr<vdl::gal::CGeometry>> mMeshes;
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
};

}  // namespace gfxtest
