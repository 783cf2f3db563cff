// Registry and resource factory of one render API: shaders (by name, with
// recycled ids), programs (by description id), passes, render globals, debug
// modes, geometry transforms, texture combiners, shared geometry infos, the
// pass-script compiler, the pools of textures, meshes, shaders and shader
// instances, the pool of render-target textures, and the unload and reload of
// every GPU resource around a loss of the graphics context.
//
// Name keys order by the full address of the interned item. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/any.h"
#include "dtl/objectPool.h"
#include "dtl/pair.h"
#include "dtl/rawPool.h"
#include "dtl/sortered_vector.h"
#include "dtl/svector.h"
#include "gal/CGeometry.h"
#include "gal/CResource.h"
#include "gal/CProgram.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galPass.h"
#include "krt/ptable/CPropTable.h"
#include "krt/script/CCompiler.h"

namespace vdl {
namespace gal {

class CGeometryTransform;
class CTexture;

class CRenderManager {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    struct CTargetID {
        TName mFormat;
        uint32_t mKey;  // width:11, height:11, min:2, mag:2, wrap S:3, wrap T:3 (low bits first)
    };
    using TTargetEntry = dtl::pair<CTargetID, dtl::CRefPtr<CTextureBase>>;

    // Reload argument of pooled render targets.
    struct CTargetLoader {
        uint32_t mWidth;
        uint32_t mHeight;
        TName mFormat;
        EFilterType mMinFilter;
        EFilterType mMagFilter;
        EWrapType mWrapS;
        EWrapType mWrapT;
    };

    // A null api, or one without a display, leaves the manager empty: nothing
    // is registered and every lookup misses.
    explicit CRenderManager(CRenderAPI* api);
    ~CRenderManager();
    CRenderManager(const CRenderManager&) = delete;
    CRenderManager& operator=(const CRenderManager&) = delete;

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }

    // Shaders.
    bool AddShader(const TName& name, const dtl::CRefPtrConst<CShader>& shader, bool replace);
    // The entry of the name, else the "Texture" shader's, else a null handle.
    const dtl::CRefPtrConst<CShader>& GetShader(const TName& name) const;
    // The entry of the name only; a null handle when none is registered.
    const dtl::CRefPtrConst<CShader>& FindShader(const TName& name) const;
    void DeleteShader(CShader* shader);

    // Programs.
    dtl::CRefPtrConst<CProgramBase> AddProgram(dtl::CRefPtrConst<CProgramBase> program);
    dtl::CRefPtrConst<CProgramBase> GetProgram(uint32_t id) const;

    // Geometry transforms: on true the manager owns the transform.
    bool RegisterGeoTransform(const TName& name, CGeometryTransform* transform);
    CGeometryTransform* GetGeometryTransform(const TName& name) const;

    // Passes, globals, debug modes, combiners, geometry infos.
    galPass AddPass(const TName& name);
    galPass FindPass(const TName& name) const;
    galGlobal AddGlobal(const CPropDef& def);
    galGlobal FindGlobal(const CPropDef& def) const;
    int32_t AddDebugMode(const TName& name);
    // 0xFFFF means "no combiner": the 65,536th distinct combiner is refused
    // (reported) and gets 0xFFFF.
    uint16_t GetCombinerIdx(const TCombiner& combiner);
    bool ShareGeometryInfo(dtl::CRefPtr<CGeometryInfo>& info);

    // Pooled resources: null when the immediate load failed (nothing stays
    // behind in the pool). The caller takes the first reference.
    CTexture* CreateTexture(const TName& name, const TReloadFn& reload, const dtl::any& argument, bool load);
    CGeometry* CreateGeometry(const TName& name, const TReloadFn& reload, const dtl::any& argument, bool load);
    CShader* CreateShader(const TName& name, const TReloadFn& reload, const dtl::any& argument, bool load);
    CShaderInstance* CreateInstance();
    void FreeInstance(CShaderInstance* instance);

    // Render-target textures, recycled by format and description.
    CTextureBase* GetTarget(uint32_t width, uint32_t height, const TName& format, EFilterType minFilter,
                            EFilterType magFilter, EWrapType wrapS, EWrapType wrapT);
    void ReleaseTarget(const CTextureBase* texture);
    static bool Reload_Target(CResource* resource, const dtl::any& argument);

    // False when geometry infos are still held outside the shared list.
    bool UnloadResources();
    // Reloads every resource; false when any reload failed.
    bool ReloadResources();

    // Pass scripts.
    const krt::CCompiler& GetCompiler() const { return mCompiler; }
    const CPropTable& GetGlobalTable() const { return mGlobals; }
    CPropTable& GetGlobalTable() { return mGlobals; }

    // Queries.
    uint32_t GetShaderCount() const { return mShaders.size(); }
    uint32_t GetShaderSortedCount() const { return mShaders.sorted_count(); }
    uint32_t GetPassCount() const { return mPasses.size(); }
    const galPass& GetPass(uint32_t index) const { return mPasses[index]; }
    uint32_t GetDebugModeCount() const { return mDebugModes.size(); }
    const TName& GetDebugMode(uint32_t index) const { return mDebugModes[index]; }
    uint32_t GetCombinerCount() const { return mCombiners.size(); }
    // Entry of the combiner table; null past its end.
    const TCombiner* GetCombiner(uint32_t index) const { return index < mCombiners.size() ? &mCombiners[index] : nullptr; }
    uint32_t GetSharedInfoCount() const { return mSharedInfos.size(); }
    const CGeometryInfo* GetSharedInfo(uint32_t i) const { return mSharedInfos[i].Get(); }
    uint32_t GetTargetsInUse() const { return mTargetsInUse.size(); }
    uint32_t GetFreeTargets() const { return mFreeTargets.size(); }
    const dtl::rawPool& GetTexturePool() const { return mTexturePool; }
    const dtl::rawPool& GetMeshPool() const { return mMeshPool; }
    const dtl::rawPool& GetShaderPool() const { return mShaderPool; }
    const dtl::rawPool& GetInstancePool() const { return mInstancePool; }
    dtl::rawPool& TexturePool() { return mTexturePool; }
    dtl::rawPool& MeshPool() { return mMeshPool; }

    // Key of a render-target request.
    static uint32_t TargetKey(uint32_t width, uint32_t height, EFilterType minFilter, EFilterType magFilter,
                              EWrapType wrapS, EWrapType wrapT);

private:
    template <class T, class Make>
    T* CreatePooled(dtl::rawPool& pool, Make make, const TReloadFn& reload, const dtl::any& argument, bool load);
    void DropUnsharedInfos();

    CRenderAPI* mRenderAPI;
    dtl::rawPool mTexturePool;
    dtl::rawPool mMeshPool;
    dtl::rawPool mShaderPool;
    dtl::objectPool<CShaderInstance> mInstancePool;
    dtl::svector<TTargetEntry> mTargetsInUse;
    dtl::svector<TTargetEntry> mFreeTargets;
    dtl::svector<dtl::CRefPtr<CGeometryInfo>> mSharedInfos;
    dtl::svector<galPass> mPasses;
    dtl::svector<TName> mDebugModes;
    CPropTable mGlobals;
    krt::CCompiler mCompiler;
    dtl::svector<uint32_t> mFreeShaderIds;
    dtl::sortered_vector<TName, dtl::CRefPtrConst<CShader>> mShaders;
    dtl::sortered_vector<TName, CGeometryTransform*> mGeoTransforms;
    dtl::sortered_vector<uint32_t, dtl::CRefPtrConst<CProgramBase>> mPrograms;
    dtl::svector<TCombiner> mCombiners;
    bool mOperatorsRegistered;
};

}  // namespace gal
}  // namespace vdl
