// One light's shadow set-up: the receivers among the objects the light
// reaches, the region of the view where their shadows can fall, the casters
// whose shadow can reach that region (bone by bone for skeletal objects) and
// the light's shadow matrix, either the plain light look-at matrix (cropped
// later by the shadow map phase) or a light-space perspective matrix fitted
// to the casters and receivers in view. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/BoundingVolumes.h"
#include "gfx/bvutils.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gfx {

class CHierarchyNode;
class CScnCam;
class CScnFrame;
class CScnLight;
class CScnObj;

class CShadowPhase {
public:
    enum EProjectionType : int32_t { eOrtho = 0, eLiSPSM = 1 };

    // Below this sine of the angle between the view and the light the
    // perspective construction keeps the look-at matrix.
    static constexpr double kMinSinGamma = 1e-6;

    class CResult {
    public:
        // Bias matrix times m: clip x, y and z (-w..w) to texture
        // coordinates and depth (0..w), plus bias times w on the depth.
        void GetShadowProj(GMat4x4<float>& out, float bias, const GMat4x4<float>& m) const;

        GMat4x4<float> mShadowMtx = GMat4x4<float>::Identity();
        std::vector<const CScnFrame*> mReceivers;
        std::vector<const CScnObj*> mCasters;
        CSlabVol mReceiverVolume;
        CSlabVol mCasterVolume;
        CSlabVol mViewVolume;
        CSlabVol mFitVolume;
        // The caster and fit volumes and the shadow matrix belong to the last
        // Execute: it found receivers and casters and the light has a
        // direction. Otherwise they are left from an earlier light.
        bool mValid = false;
    };

    CShadowPhase();

    // Fills `result` for one light. Without receivers, or without casters,
    // it stops early and leaves mValid false.
    void Execute(const CScnCam* camera, const CScnLight* light, const std::vector<const CScnFrame*>& frames,
                 EProjectionType type, CResult& result);

    void GetShadowCasters();
    void GetShadowMtxs();
    // Keeps the matrix already in the result when the construction is
    // degenerate (light along the view, a negative or non-finite root, an
    // empty fit volume).
    void ComputeLSPSMShadowMtx();

    const CSlabVol& GetFocus() const { return mFocus; }
    const std::vector<TBoundingSphere<float>>& GetReceiverSpheres() const { return mReceiverSpheres; }
    const std::vector<TBoundingSphere<float>>& GetCasterSpheres() const { return mCasterSpheres; }

private:
    // Bone spheres of the skeleton below `node`, whose parent joint is at q.
    void GetSpheres(const CHierarchyNode* node, const GVec3<float>& q, const CSlabVol& volume,
                    const GVec3<float>& dir);

    CResult* mResult = nullptr;
    const CScnCam* mCamera = nullptr;
    const CScnLight* mLight = nullptr;
    const std::vector<const CScnFrame*>* mFrames = nullptr;
    EProjectionType mProjType = eOrtho;
    GVec3<float> mDirection;  // the light's direction, of unit length
    CSlabVol mFocus;
    // The camera's view volume, kept for a frame with the same camera matrix.
    math::CKeptFrustumVolume mViewVolume;
    // The two unions of the fit, kept for a frame that unites the same volumes.
    CSlabVolUnion mFocusUnion;
    CSlabVolUnion mFitUnion;
    std::vector<TBoundingSphere<float>> mReceiverSpheres;
    std::vector<TBoundingSphere<float>> mCasterSpheres;
};

}  // namespace gfx
}  // namespace vdl
