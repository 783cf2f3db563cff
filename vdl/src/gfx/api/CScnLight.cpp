/*
 * Sets up a scene light from a resource and keeps its bounding sphere in step with its type, range
 * and node position. Init hangs a new root node under the given parent, then reads direction and
 * colour from the resource's properties. The setters and OnAnimUpdate store a value and mark the
 * spatial item as moved; UpdateSpatial works out the sphere itself.
 */
#include "gfx/CScnLight.h"

#include "gfx/CHierarchyNode.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxGID.h"
#include "krt/ptable/CPropRange.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {

CScnLight::CScnLight()
    : CScnFrame(0, eLight),
      mLightType(eDirectional),
      mEnabled(false),
      mIntensity(0.0f),
      mRangeBase(0.0f),
      mRangeMax(0.0f),
      mDirection(),
      mOuterAngle(0.0f),
      mInnerAngle(0.0f) {}

bool CScnLight::Init(const TName& name, const TName& nodeName, const res::CResRef& ref, CHierarchyNode* parent,
                     CWorld* world, bool flag) {
    // Tested before the node is allocated, so a null world leaves nothing linked to the parent.
    if (world == nullptr) return false;
    auto* node = new CHierarchyRoot(this, nodeName);
    if (parent != nullptr) parent->Link(node);
    const res::CResLock lock(ref);
    const bool framed = CScnFrame::Init(name, lock, node, world, flag);
    mFlags |= kVisible;
    if (!framed) return false;
    if (lock.IsOk()) {
        const res::CResLock props = lock(Id(gid_Properties));
        const res::CResLock direction = props(Id(gid_Direction));
        if (direction.IsOk()) mDirection = direction.AsVec3(mDirection);
        const res::CResLock color = props(Id(gid_Color));
        if (color.IsOk()) {
            const GVec3<float> rgb = color.AsVec3(GVec3<float>(mDiffuse.r, mDiffuse.g, mDiffuse.b));
            mDiffuse = gal::TColor(rgb.x, rgb.y, rgb.z, 1.0f);
        }
    }
    return true;
}

// A point light with mRangeMax 20 on a node at (5, 0, 0) gets a sphere of radius 20 around (5, 0,
// 0); without a node the centre is the origin.
void CScnLight::UpdateSpatial(bool) {
    if (mSpatialItem == nullptr) return;
    GVec3<float> position = mNode != nullptr ? mNode->GetGlobal().pos : GVec3<float>();
    float radius = 0.0f;
    switch (mLightType) {
        case eDirectional:
            // Direction alone defines this light, so mRangeMax plays no part in its sphere.
            radius = kBigFloat;
            break;
        case eSpot:
        case ePoint:
            radius = mRangeMax;
            break;
        default:
            // An unlisted type shrinks to a zero-radius sphere at the origin, wherever its node
            // is.
            position = GVec3<float>();
            break;
    }
    SetSphere(*mSpatialItem, position, radius);
}

void CScnLight::AddAnimProps(CPropRange& range) { range.AddValue<GVec3<float> >(gid_Direction, mDirection); }

void CScnLight::OnAnimUpdate(CPropRange& range) {
    if (range.GetSize() == 0) return;
    const uint32_t first = range.GetBegin();
    CPropTable& table = range.GetTable();
    if (!table.IsModified(first)) return;
    const CPropType* type = table.GetType(first);
    if (type == nullptr || !type->SameValueType(CPropTypeBuilder<GVec3<float> >::Type())) return;
    mDirection = table.GetValue<GVec3<float> >(first);
    MarkSpatialMoved(mSpatialItem);
    // Cleared once the value is taken, so later calls return early until the property is modified
    // again.
    table.SetModified(first, false);
}

void CScnLight::SetLightType(int32_t type) {
    mLightType = type;
    MarkSpatialMoved(mSpatialItem);
}

void CScnLight::SetRangeMax(float range) {
    mRangeMax = range;
    MarkSpatialMoved(mSpatialItem);
}

void CScnLight::SetOuterAngle(float angle) {
    mOuterAngle = angle;
    MarkSpatialMoved(mSpatialItem);
}

void CScnLight::SetDirection(const GVec3<float>& direction) {
    mDirection = direction;
    MarkSpatialMoved(mSpatialItem);
}

}  // namespace gfx
}  // namespace vdl
