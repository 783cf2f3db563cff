/*
 * Prepares the shadow of one light for one camera: the receivers, the objects that can cast on
 * them, volumes around both, and the light's matrix. Execute stores its arguments in members that
 * the helpers read, and the order matters: view and receivers give the focus, casters are those
 * whose line along the light meets it, and the matrix needs the unit direction and the fit volume.
 * Early exits leave mValid false, and casters and volumes may then still belong to an earlier run.
 */
#include "gfx/CShadowPhase.h"

#include <cmath>

#include "gfx/CHierarchyNode.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnFrame.h"
#include "gfx/CScnLight.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/bvutils.h"
#include "gfx/gfxMath.h"
#include "numeric/GMat3x4.h"

namespace vdl {
namespace gfx {

namespace {

constexpr float kBig = 3.4028235e38f;
constexpr unsigned kMaxVertexs = 256;

// A copy of the volume with every slab widened by r on both sides.
CSlabVol Widened(const CSlabVol& volume, float r) {
    CSlabVol out = volume;
    // With its walls moved out by a sphere's radius, the volume can be tested against a line
    // through the centre alone: -1..1 and radius 0.5 give -1.5..1.5.
    for (uint32_t k = 0; k < out.mNumSlabs; ++k) {
        out.mSlabs[k].mMin -= r;
        out.mSlabs[k].mMax += r;
    }
    return out;
}

bool LineMeets(const CSlabVol& volume, const GVec3<float>& point, const GVec3<float>& dir) {
    return math::TestIntersection(volume.mSlabs, volume.mSlabs + volume.mNumSlabs, point, dir);
}

bool Finite(const GMat4x4<float>& m) {
    for (unsigned i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

}  // namespace

void CShadowPhase::CResult::GetShadowProj(GMat4x4<float>& out, float bias, const GMat4x4<float>& m) const {
    GMat4x4<float> b;
    // Takes x, y and z from -1..1 to 0..1 after the divide by w. The bias sits in the w column, so
    // the divide leaves it whole: depth 0 with bias -1/256 comes out as 0.49609375.
    b(0, 0) = 0.5f;
    b(0, 3) = 0.5f;
    b(1, 1) = 0.5f;
    b(1, 3) = 0.5f;
    b(2, 2) = 0.5f;
    b(2, 3) = 0.5f + bias;
    b(3, 3) = 1.0f;
    out = b * m;
}

CShadowPhase::CShadowPhase() {
    mReceiverSpheres.reserve(64);
    mCasterSpheres.reserve(64);
}

void CShadowPhase::Execute(const CScnCam* camera, const CScnLight* light, const std::vector<const CScnFrame*>& frames,
                           EProjectionType type, CResult& result) {
    mResult = &result;
    mCamera = camera;
    mLight = light;
    mFrames = &frames;
    mProjType = type;
    result.mValid = false;
    if (camera == nullptr || light == nullptr) {
        result.mReceivers.clear();
        return;
    }

    GMat4x4<float> world2View;
    camera->GetWorld2View(world2View);
    result.mViewVolume = mViewVolume.Get(world2View);

    result.mReceivers.clear();
    mReceiverSpheres.clear();
    for (const CScnFrame* frame : frames) {
        if (frame == nullptr || (frame->GetFlags() & CScnFrame::kShadowReceiver) == 0) continue;
        // Without a spatial entry there is nothing to bound it by.
        if (frame->GetSpatialItem() == nullptr) continue;
        result.mReceivers.push_back(frame);
        mReceiverSpheres.push_back(GetSphere(*frame->GetSpatialItem()));
    }
    if (result.mReceivers.empty()) return;

    result.mReceiverVolume = math::ComputeBoundingVolume(
        dtl::TBaseStrideIterator::Of(mReceiverSpheres.data(), uint32_t(mReceiverSpheres.size())));
    // Must be set before GetShadowCasters, which tests against it.
    mFocus = mFocusUnion.Get(result.mViewVolume, result.mReceiverVolume);

    GetShadowCasters();
    if (result.mCasters.empty()) return;

    result.mCasterVolume = math::ComputeBoundingVolume(
        dtl::TBaseStrideIterator::Of(mCasterSpheres.data(), uint32_t(mCasterSpheres.size())));
    result.mFitVolume = mFitUnion.Get(result.mCasterVolume, mFocus);
    GetShadowMtxs();
    result.mValid = true;
}

void CShadowPhase::GetShadowCasters() {
    CResult& result = *mResult;
    result.mCasters.clear();
    mCasterSpheres.clear();
    if (result.mReceivers.empty()) return;
    // A zero or non-finite direction casts no shadow.
    const GVec3<float>& stored = mLight->mDirection;
    // Doubles keep the squares in range: 1e30 squared is beyond a float but not a double.
    const double len = std::sqrt(double(stored.x) * stored.x + double(stored.y) * stored.y + double(stored.z) * stored.z);
    if (!(len > 0.0) || !std::isfinite(len)) return;
    // The matrix steps use this too, so they must run after it is set.
    mDirection = GVec3<float>(float(stored.x / len), float(stored.y / len), float(stored.z / len));

    for (const CScnFrame* frame : *mFrames) {
        if (frame == nullptr || (frame->GetFlags() & CScnFrame::kShadowCaster) == 0) continue;
        const CScnObj* object = frame->AsObj();
        if (object == nullptr || frame->GetSpatialItem() == nullptr) continue;
        const TBoundingSphere<float> sphere = GetSphere(*frame->GetSpatialItem());
        if (!LineMeets(Widened(mFocus, sphere.mRadius), sphere.mCenter, mDirection)) continue;
        const CHierarchyNode* node = frame->GetNode();
        if (node != nullptr && node->IsSkeletal() && node->GetFirstChild() != nullptr) {
            const CHierarchyNode* skeleton = node->GetFirstChild();
            // Starting from the root's own position gives a length of zero there, so the root adds
            // no sphere.
            GetSpheres(skeleton, skeleton->GetGlobalPos(), mFocus, mDirection);
        } else {
            mCasterSpheres.push_back(sphere);
        }
        result.mCasters.push_back(object);
    }
}

void CShadowPhase::GetSpheres(const CHierarchyNode* node, const GVec3<float>& q, const CSlabVol& volume,
                              const GVec3<float>& dir) {
    const GVec3<float> p = node->GetGlobalPos();
    // The bone from q to p is bounded by a sphere around its midpoint: from (0, 0, 0) to (0, 2,
    // 0), h is (0, -1, 0), the centre (0, 1, 0) and the radius 1.
    const GVec3<float> h = (q - p) / 2.0f;
    const double r = std::sqrt(double(h.x) * h.x + double(h.y) * h.y + double(h.z) * h.z);
    if (r > 0.001) {
        const GVec3<float> c = p + h;
        if (LineMeets(Widened(volume, float(r)), c, dir)) mCasterSpheres.push_back(TBoundingSphere<float>(c, float(r)));
    }
    // Children are visited even when this bone was too short or missed the volume, since theirs
    // may still reach it.
    for (const CHierarchyNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        GetSpheres(child, p, volume, dir);
}

void CShadowPhase::GetShadowMtxs() {
    CResult& result = *mResult;
    result.mShadowMtx = GMat4x4<float>::Identity();
    if (mLight->mLightType == CScnLight::eDirectional) {
        GVec3<float> eye, view;
        mCamera->GetEye(eye);
        mCamera->GetLookAt(view);
        GVec3<float> up = view;
        // Up along the light leaves the look-at without a side axis: take
        // the world axis least aligned with the light instead.
        if (Length(Cross(up, mDirection)) < 1e-6f) {
            const float ax = std::fabs(mDirection.x), ay = std::fabs(mDirection.y), az = std::fabs(mDirection.z);
            // For a light straight down, (0, -1, 0), x and z tie at 0 and x is taken.
            up = ax <= ay && ax <= az ? GVec3<float>(1, 0, 0)
                                      : (ay <= az ? GVec3<float>(0, 1, 0) : GVec3<float>(0, 0, 1));
        }
        math::SetToLookAt(eye, eye + mDirection, up, COORD_SYSTEM_DEFAULT, result.mShadowMtx);
    }
    // Replaces the matrix only on success, so the one set above serves as the fallback.
    if (mProjType == eLiSPSM) ComputeLSPSMShadowMtx();
}

void CShadowPhase::ComputeLSPSMShadowMtx() {
    CResult& result = *mResult;
    const GVec3<float> L = mDirection;
    GVec3<float> V;
    mCamera->GetLookAt(V);

    const double cosGamma = double(Dot(V, L));
    // Rounding can push the cosine slightly past 1; the clamp keeps a negative value out of the
    // root.
    const double sinGamma = std::sqrt(std::max(0.0, 1.0 - cosGamma * cosGamma));
    // With view and light nearly parallel, the cross product below would vanish and the division
    // by sinGamma would blow up. The negated form also stops a NaN.
    if (!(sinGamma >= kMinSinGamma)) return;

    const GVec3<float> Y = -L;
    // X is at right angles to view and light, and Z is the view direction with its part along the
    // light taken out.
    const GVec3<float> X = Normalize(Cross(V, Y));
    const GVec3<float> Z = Cross(Y, X);

    GVec3<float> vertexs[kMaxVertexs];
    const unsigned count = math::GetVertexs(result.mFitVolume, vertexs, kMaxVertexs);
    if (count == 0) return;

    GMat3x4<float> world2Cam;
    mCamera->GetWorld2Cam(world2Cam);
    GVec3<float> P;
    float best = -kBig;
    float zmin = kBig, zmax = -kBig;
    for (unsigned i = 0; i < count; ++i) {
        const float cz = world2Cam.TransformPoint(vertexs[i]).z;
        // P becomes the corner with the greatest camera z; subtracting its X and Y parts later
        // puts it on the axis of the warp.
        if (cz > best) {
            best = cz;
            P = vertexs[i];
        }
        const float z = Dot(Z, vertexs[i]);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    }
    const double D = std::fabs(double(zmax) - double(zmin));
    const float e = Dot(X, P), f = Dot(Y, P);

    const double radicand = double(zmax) * (double(zmax) + D * sinGamma);
    if (!(radicand >= 0.0) || !std::isfinite(radicand)) return;
    // With zmax 10, D 8 and sinGamma 1 the root is that of 180, about 13.42, so near is 23.42 and
    // far 31.42.
    const double n = (double(zmax) + std::sqrt(radicand)) / sinGamma;
    if (!std::isfinite(n) || !(n > 0.0)) return;
    const float nearD = float(n), farD = float(D + n);

    GMat4x4<float> LV;
    const GVec3<float> rows[3] = {X, Y, Z};
    // Moves zmax to -near and zmin to -far: in the example above, 10 becomes -23.42 and 2 becomes
    // -31.42.
    const float offsets[3] = {-e, -f, -(zmax + nearD)};
    for (unsigned r = 0; r < 3; ++r) {
        LV(r, 0) = rows[r].x;
        LV(r, 1) = rows[r].y;
        LV(r, 2) = rows[r].z;
        LV(r, 3) = offsets[r];
    }
    LV(3, 3) = 1.0f;

    GMat4x4<float> P1;
    // A trial projection that only measures the corners. Its window is 2 by 2, so projected x and
    // y are positions on the near plane and can bound the second projection directly.
    math::SetToPerspective(2.0f, 2.0f, nearD, farD, COORD_SYSTEM_DEFAULT, P1);
    const GMat4x4<float> PL = P1 * LV;
    TAABB box;
    for (unsigned i = 0; i < count; ++i) box.Add(PL.TransformPoint(vertexs[i]));

    GMat4x4<float> P2;
    math::SetToPerspectiveOffCenter(box.mMin.x, box.mMax.x, box.mMin.y, box.mMax.y, nearD, farD, COORD_SYSTEM_DEFAULT,
                                    P2);
    // P2 · LV looks along the view direction, with the light along its y:
    // the map looks along the light instead, in the look-at's convention
    // that the crop expects. Its x stays, its y is the warped distance
    // along the view (upwards, as the look-at's up) and its z grows towards
    // the light, so faces towards the light keep their winding and, once
    // cropped, the surface nearest the light wins the depth test.
    GMat4x4<float> toMap = GMat4x4<float>::Identity();
    // Turns (x, y, z) into (x, -z, y) and leaves w alone, so the perspective divide is unchanged.
    toMap(1, 1) = 0.0f;
    toMap(1, 2) = -1.0f;
    toMap(2, 2) = 0.0f;
    toMap(2, 1) = 1.0f;
    const GMat4x4<float> m = toMap * P2 * LV;
    if (Finite(m)) result.mShadowMtx = m;
}

}  // namespace gfx
}  // namespace vdl
