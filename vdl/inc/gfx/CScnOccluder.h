// An occluder: a footprint polygon in the x-y plane extruded along +z (world
// coordinates). For an eye, it builds the volume hidden behind the quad that
// joins its two silhouette points; the occlusion phase skips what lies inside.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gfx/CScnFrame.h"
#include "gfx/gfxScnFrame.h"
#include "numeric/GVec3.h"
#include "phy/col/FixedDir.h"

namespace vdl {
namespace gfx {

class CScnOccluder : public CScnFrame {
public:
    struct TPoint2 {
        float x;
        float y;
    };
    // n . p - d >= 0 inside.
    struct TPlane {
        GVec3<float> n;
        float d;
    };
    enum { kLeft, kBottom, kRight, kTop, kFront, kNumPlanes };

    CScnOccluder();
    ~CScnOccluder() override;

    // Makes the occluder's root node (linked below `parent` when given);
    // reads no key of the resource.
    bool Init(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, CWorld* world, bool flag);
    // Replaces the footprint; false (footprint empty) with fewer than two
    // points. Resets the flag word to visible.
    bool SetUp(const GVec3<float>* points, unsigned count, float height);
    void UpdateSpatial(bool force) override;
    // Builds the volume for the eye; false (both indices -1) without a
    // footprint or a silhouette. A candidate at zero horizontal distance
    // from the eye is never a silhouette point.
    bool UpdateObserver(const GVec3<float>& eye);

    bool IsOccluded(const GVec3<float>* points, unsigned count) const;
    bool IsOccluded(const GVec3<float>& centre, float radius) const;
    bool IsOccluded(const GVec3<float>& cornerA, const GVec3<float>& cornerB) const;
    bool IsOccludedAABB(const GVec3<float>& centre, const GVec3<float>& halfExtents) const;
    bool IsOccluded(const phy::col::FixedVol<float>& volume) const;
    // Widens `other`'s side planes by this one's when they overlap; both must
    // have run UpdateObserver with `eye`.
    bool MergeTo(const GVec3<float>& eye, CScnOccluder& other) const;

    std::vector<TPoint2> mPoints;
    float mBaseZ;
    float mHeight;
    float mLeftDistSq;
    float mRightDistSq;
    float mNearDistSq;
    int32_t mLeftIndex;
    int32_t mRightIndex;
    TPlane mPlanes[kNumPlanes];
    GVec3<float> mCorners[4];
    GVec3<float> mObserver;

private:
    int32_t FindSilhouette(const GVec3<float>& eye, float side) const;
};

}  // namespace gfx

class gfxScnGrp;

// Counted handle of an occluder; an empty handle does nothing and returns
// false, an empty handle or the null name.
class gfxScnOccluder {
public:
    gfxScnOccluder() = default;
    explicit gfxScnOccluder(gfx::CScnOccluder* occluder) : mOccluder(occluder) {}
    gfx::CScnOccluder* Get() const { return mOccluder.Get(); }
    bool IsEmpty() const { return mOccluder.Get() == nullptr; }

    // Bit 0 of the flag word only.
    void SetVisible(bool value) {
        if (mOccluder) mOccluder->mFlags = (mOccluder->mFlags & ~gfx::CScnFrame::kVisible) | (value ? gfx::CScnFrame::kVisible : 0u);
    }
    bool SetUp(const GVec3<float>* points, unsigned count, float height) {
        return mOccluder && mOccluder->SetUp(points, count, height);
    }
    gfxScnFrame GetFrame() const { return gfxScnFrame(mOccluder.Get()); }
    gfxScnGrp GetParentGroup() const;
    gfxScnFrame::TName GetName() const { return mOccluder ? mOccluder->mName : gfxScnFrame::TName(); }

private:
    dtl::CRefPtr<gfx::CScnOccluder> mOccluder;
};

}  // namespace vdl
