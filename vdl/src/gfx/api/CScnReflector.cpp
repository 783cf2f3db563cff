/*
 * Keeps a flat rectangular reflector as a centre, three axes, a plane and a size read from a
 * resource, and gives its spatial item a bounding sphere. Init fills in the local values, and
 * UpdateSpatial moves the centre by the node's global transform when there is a node.
 */
#include "gfx/CScnReflector.h"

#include <cmath>

#include "gfx/CHierarchyNode.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxGID.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {

CScnReflector::CScnReflector()
    : CScnFrame(kVisible | kCullable, eReflector),
      mPlane(0.0f, 0.0f, 1.0f, -0.0f),
      mCenter(),
      mNormal(0.0f, 0.0f, 1.0f),
      mTangent(0.0f, 1.0f, 0.0f),
      mBitangent(1.0f, 0.0f, 0.0f),
      mWidth(0.0f),
      mHeight(0.0f) {}

bool CScnReflector::Init(const TName& name, const TName& nodeName, const res::CResRef& ref, CHierarchyNode* parent,
                         CWorld* world, bool flag) {
    auto* node = new CHierarchyRoot(this, nodeName);
    if (parent != nullptr) parent->Link(node);
    const res::CResLock lock(ref);
    if (!CScnFrame::Init(name, lock, node, world, flag)) return false;
    // Without usable data Init still succeeds, with the constructor's zero-sized rectangle on the
    // plane z = 0.
    if (!lock.IsOk()) return true;
    const res::CResLock props = lock(Id(gid_Properties));
    mNormal = props(Id(gid_Normal)).AsVec3(mNormal);
    mTangent = props(Id(gid_Tangent)).AsVec3(mTangent);
    mBitangent = props(Id(gid_Bitangent)).AsVec3(mBitangent);
    mCenter = props(Id(gid_Center)).AsVec3(mCenter);
    // Dot(normal, p) + w is zero on the plane: normal (0, 0, 1) and centre (0, 0, 5) give w = -5.
    mPlane = GVec4<float>(mNormal, -Dot(mNormal, mCenter));
    mWidth = props(Id(gid_Width)).AsFloat(mWidth);
    mHeight = props(Id(gid_Height)).AsFloat(mHeight);
    return true;
}

GVec3<float> CScnReflector::GetWorldCenter() const {
    if (mNode == nullptr) return mCenter;
    return mNode->GetGlobal().TransformPoint(mCenter);
}

void CScnReflector::UpdateSpatial(bool) {
    if (mSpatialItem == nullptr) return;
    const GVec3<float> c = GetWorldCenter();
    // Half the diagonal reaches the corners: 6 by 8 gives 5.
    const float r = std::sqrt((mWidth / 2.0f) * (mWidth / 2.0f) + (mHeight / 2.0f) * (mHeight / 2.0f));
    SetSphere(*mSpatialItem, c, r);
}

}  // namespace gfx
}  // namespace vdl
