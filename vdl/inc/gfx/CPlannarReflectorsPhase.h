// Planar reflections: every visible reflector becomes a mirrored camera (the
// reflected eye, a mirrored view-projection whose near plane lies on the
// reflector's plane, and the texture matrix into the reflection image) with
// the objects that carry its surface. The binder gives those objects'
// shaders the image ("Reflection") and the texture matrix
// ("ReflectionProj"). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gfx/CParamsBinder.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gal {
class CRenderManager;
class CTextureBase;
}  // namespace gal
namespace gfx {

class CScnCam;
class CScnFrame;
class CScnReflector;

class CPlannarReflectorsPhase {
public:
    class CReflector {
    public:
        GVec3<float> mEye;
        GMat4x4<float> mViewProj;
        GMat4x4<float> mTexProj;
        const CScnReflector* mReflector = nullptr;
        std::vector<const CScnFrame*> mObjects;  // objects below the reflector, pre-order

        // What KeptMirror last mirrored into this entry (mEye, mViewProj and
        // mTexProj from).
        struct TMirrored {
            GVec3<float> mEye, mCentre, mNormal;
            GMat4x4<float> mView, mProj;
        };
        TMirrored mMirrored;
        bool mMirroredValid = false;
    };

    // Entries are reused from frame to frame, so their lists keep storage.
    class CResult {
    public:
        void Clear() { mCount = 0; }
        CReflector& Push();
        void Pop() {
            if (mCount != 0) --mCount;
        }
        std::vector<CReflector>::iterator Begin() { return mEntries.begin(); }
        std::vector<CReflector>::iterator End() { return mEntries.begin() + mCount; }
        std::vector<CReflector>::const_iterator Begin() const { return mEntries.begin(); }
        std::vector<CReflector>::const_iterator End() const { return mEntries.begin() + mCount; }
        uint32_t GetCount() const { return mCount; }

        uint32_t mCount = 0;
        std::vector<CReflector> mEntries;
    };

    // One entry per reflector among `frames`, in their order; true.
    bool Execute(const CScnCam* camera, const std::vector<const CScnFrame*>& frames, CResult& result);

    // The entry of one reflector seen by a camera with eye, view and
    // projection; the plane passes through `centre` with unit normal `normal`.
    static void Mirror(const GVec3<float>& eye, const GMat4x4<float>& view, const GMat4x4<float>& proj,
                       const GVec3<float>& centre, const GVec3<float>& normal, CReflector& out);
    // Mirror, unless `out` holds the mirror of these very inputs (bit for
    // bit) from an earlier call.
    static void KeptMirror(const GVec3<float>& eye, const GMat4x4<float>& view, const GMat4x4<float>& proj,
                           const GVec3<float>& centre, const GVec3<float>& normal, CReflector& out);
};

class CPlannarReflectorsPhaseParamsBinder : public CParamsBinder {
public:
    class CBinder : public CShaderBinder {
    public:
        GMat4x4<float> mProj = GMat4x4<float>::Identity();
        dtl::CRefPtrConst<gal::CTextureBase> mTexture;
        int32_t mReflectionProjIndex = -1;
        int32_t mReflectionIndex = -1;
        bool mReady = false;
    };
    struct TData {
        const CPlannarReflectorsPhase::CReflector* mReflector;
    };

    ~CPlannarReflectorsPhaseParamsBinder() override;

    // The render manager the images go back to.
    void SetRenderManager(gal::CRenderManager* manager) { mRenderManager = manager; }
    // Holds the image, then binds it and the entry's texture matrix to the
    // entry's objects.
    void Update(const CPlannarReflectorsPhase::CReflector& entry, const gal::CTextureBase* texture);
    // Every held image back to the render manager's pool.
    void ClearTargets();

    const std::vector<dtl::CRefPtrConst<gal::CTextureBase>>& GetTargets() const { return mTargets; }
    const std::vector<CBinder>& GetBinders() const { return mBinders; }

protected:
    const CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const dtl::any_ptr& context) override;

private:
    gal::CRenderManager* mRenderManager = nullptr;
    std::vector<dtl::CRefPtrConst<gal::CTextureBase>> mTargets;
    std::vector<CBinder> mBinders;  // by shader id
};

}  // namespace gfx
}  // namespace vdl
