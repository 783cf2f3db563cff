// Shadow maps: per frame, one square colour map for each light that has
// shadow receivers and casters among the objects it reaches. The receivers
// ("ZFill") and casters ("ShadowZ") are drawn with the light's cropped shadow
// matrix; the map and the world-to-map matrix go to their shaders as
// "ShadowMap0" and "ShadowMapPrj0", and every caster's materials get their
// own "ShadowId" (k / 255 for the k-th caster). Maps are pooled render
// targets held until Clear. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "dtl/TBaseStrideIterator.h"
#include "gal/galPass.h"
#include "gfx/CLightPhase.h"
#include "gfx/CParamsBinder.h"
#include "gfx/CShadowPhase.h"
#include "gfx/bvutils.h"
#include "gfx/CSimpleRenderPhase.h"
#include "krt/ptable/CPropTable.h"
#include "numeric/GMat4x4.h"

namespace vdl {
namespace gal {
class CRenderManager;
class CRenderTargetBase;
class CTextureBase;
}  // namespace gal
namespace gfx {

class CScnCam;

class CShadowMapPhaseParamsBinder : public CParamsBinder {
public:
    class CBinder : public CShaderBinder {
    public:
        GMat4x4<float> mProj = GMat4x4<float>::Identity();
        dtl::CRefPtrConst<gal::CTextureBase> mTexture;
        int32_t mShadowIdIndex = -1;
        int32_t mShadowMapPrjIndex = -1;
        int32_t mShadowMapIndex = -1;
        bool mReady = false;
    };
    struct TData {
        const gal::CTextureBase* mTexture;
        const GMat4x4<float>* mMatrix;
    };

    // Binds the map with `receiverMtx` to the receivers and with `casterMtx`
    // to the casters, then numbers the casters' "ShadowId" from 1 / 255.
    void Update(const gal::CTextureBase* texture, const CShadowPhase::CResult& result,
                const GMat4x4<float>& receiverMtx, const GMat4x4<float>& casterMtx);

    const std::vector<CBinder>& GetBinders() const { return mBinders; }

protected:
    const CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const dtl::any_ptr& context) override;

private:
    std::vector<CBinder> mBinders;  // by shader id
};

// CShadowMapPhase::CropMatrix kept with what it was made from: the corners of
// the fit, caster and receiver volumes (each searched again only for another
// volume) and the matrix (compared bit for bit). A still view asks for the
// same crop frame after frame.
class CKeptShadowCrop {
public:
    // As CShadowMapPhase::CropMatrix(result, m, out); out is left alone when
    // false.
    bool Get(const CShadowPhase::CResult& result, const GMat4x4<float>& m, GMat4x4<float>& out);

private:
    math::CSlabVolCorners mFitCorners;
    math::CSlabVolCorners mCasterCorners;
    math::CSlabVolCorners mReceiverCorners;
    // The corner searches of the three, the matrix and the answer of the
    // last crop made.
    uint32_t mSearches[3] = {};
    GMat4x4<float> mMatrix;
    GMat4x4<float> mCrop;
    bool mCropped = false;
    bool mValid = false;
};

class CShadowMapPhase {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    // Maps are at least this many texels wide (a one-texel border around a
    // drawn texel) and at most kMaxSize.
    static constexpr uint32_t kMinSize = 3;
    static constexpr uint32_t kMaxSize = 2048;

    // "Size" 256, "Bias" -1/256, "ProjType" "Ortho".
    CShadowMapPhase();
    ~CShadowMapPhase();

    // The manager, the passes "ShadowZ" and "ZFill" and the global "ShadowProj".
    void Init(gal::CRenderManager* manager);
    // Renders and binds this frame's maps; `lights` and `objects` hold
    // CScnFrame* (const or not), CScnObj* or CScnLight*.
    void GenerateShadowMap(const CScnCam* camera, const dtl::TBaseStrideIterator& lights,
                           const dtl::TBaseStrideIterator& objects, gal::CRenderTargetBase* target);
    // Every held map back to the render manager's pool.
    void Clear();

    // "Size" as drawn: clamped to kMinSize .. kMaxSize.
    static uint32_t ClampSize(uint32_t size);
    // The orthographic crop of matrix m around the fit volume's x and y and
    // the caster and receiver volumes' depth; false when a volume has no
    // corner or the box has no extent (no map is drawn then).
    static bool CropMatrix(const CShadowPhase::CResult& result, const GMat4x4<float>& m, GMat4x4<float>& out);

    CPropTable& GetParams() { return mParams; }
    const std::vector<dtl::CRefPtrConst<gal::CTextureBase>>& GetTargets() const { return mTargets; }
    const CShadowMapPhaseParamsBinder& GetBinder() const { return mBinder; }
    const galPass& GetCasterPass() const { return mCasterPass; }
    const galPass& GetReceiverPass() const { return mReceiverPass; }
    const galGlobal& GetShadowProjGlobal() const { return mShadowProjGlobal; }

private:
    gal::CRenderManager* mRenderManager = nullptr;
    // The parameters' names and the orthographic choice, interned once.
    TName mSizeName{"Size"};
    TName mBiasName{"Bias"};
    TName mProjTypeName{"ProjType"};
    TName mOrthoName{"Ortho"};
    CPropTable mParams;
    galPass mCasterPass;
    galPass mReceiverPass;
    galGlobal mShadowProjGlobal;
    CLightPhase mLightPhase;
    CShadowPhase mShadowPhase;
    CSimpleRenderPhase mRenderPhase;
    CLightPhase::CResult mLightGroups;
    CShadowPhase::CResult mShadowResult;
    CKeptShadowCrop mCrop;
    CShadowMapPhaseParamsBinder mBinder;
    std::vector<dtl::CRefPtrConst<gal::CTextureBase>> mTargets;
};

}  // namespace gfx
}  // namespace vdl
