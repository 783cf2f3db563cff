/*
 * Reads and writes a scene frame's position, rotation, scale and matrix through a handle that may
 * be empty. The float methods look up the frame's hierarchy node and work on it, while the
 * fixed-point overloads only convert and call the float ones, so behaviour is decided in one
 * place. A frame may have no node: transform getters then return a neutral value and setters do
 * nothing. Global setters go through the node's SetGlobal family and local ones through SetLocal,
 * but the scale is a plain field.
 */
#include "gfx/gfxScnFrame.h"

#include "gfx/CHierarchyNode.h"
#include "res/CResLock.h"

namespace vdl {

namespace {

using TFix = gfxScnFrame::TFix;
using TQuat = gfxScnFrame::TQuat;
using TAffine = gfx::CHierarchyNode::TAffine;

// In turns fixed point into float and Out does the reverse; the vector, quaternion and matrix
// overloads are built on these two scalar ones.
float In(TFix v) { return v.ToFloat(); }
// Truncation drops what the fixed type can't hold. Were its step 1/4096, 0.9999 would become
// 4095/4096, where rounding would give 1.
TFix Out(float v) { return TFix::FromFloatTruncated(v); }
GVec3<float> In(const GVec3<TFix>& v) { return GVec3<float>(In(v.x), In(v.y), In(v.z)); }
GVec3<TFix> Out(const GVec3<float>& v) { return GVec3<TFix>(Out(v.x), Out(v.y), Out(v.z)); }
TQuat In(const numeric::TQuaternion<TFix>& q) { return TQuat(In(q.x), In(q.y), In(q.z), In(q.w)); }
numeric::TQuaternion<TFix> Out(const TQuat& q) {
    return numeric::TQuaternion<TFix>(Out(q.x), Out(q.y), Out(q.z), Out(q.w));
}
GMat3x4<float> In(const GMat3x4<TFix>& m) {
    GMat3x4<float> r;
    // Twelve is three rows of four; both sides share the same storage order, so a flat copy is
    // enough.
    for (unsigned i = 0; i < 12; ++i) r.m[i] = In(m.m[i]);
    return r;
}
GMat3x4<TFix> Out(const GMat3x4<float>& m) {
    GMat3x4<TFix> r;
    for (unsigned i = 0; i < 12; ++i) r.m[i] = Out(m.m[i]);
    return r;
}

// The rotation part is copied by row and column, so the two matrix types need not share a storage
// order, and the position is carried over separately.
GMat3x4<float> ToMat3x4(const TAffine& a) {
    GMat3x4<float> r;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) r(row, col) = a.mat(row, col);
    }
    r.SetTranslation(a.pos);
    return r;
}

// Reverses ToMat3x4. The 3 by 3 part is taken as it stands, with no step to turn it into a pure
// rotation.
TAffine ToAffine(const GMat3x4<float>& m) {
    TAffine a;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) a.mat(row, col) = m(row, col);
    }
    a.pos = m.GetTranslation();
    return a;
}

}  // namespace

// Declares node in the calling function and returns from that function when there is no frame or
// no node. It expands to several statements, so it has to stand at the top of a body and not under
// an unbraced if. Setters pass an empty argument, which leaves a bare return.
#define VDL_NODE_OR(value)                                         \
    gfx::CHierarchyNode* node = mFrame ? mFrame->mNode : nullptr; \
    if (node == nullptr) return value

// The node's name wins; mName is used only for a frame without a node.
gfxScnFrame::TName gfxScnFrame::GetBoneName() const {
    if (mFrame == nullptr) return TName();
    return mFrame->mNode != nullptr ? mFrame->mNode->GetName() : mFrame->mName;
}

void gfxScnFrame::Link(const gfxScnFrame& child) {
    if (mFrame == nullptr || child.mFrame == nullptr) return;
    // This second handle on the child lasts until Link returns, so the call does not lean on the
    // caller's handle alone.
    const gfxScnFrame hold(child);
    mFrame->Link(child.mFrame);
}

void gfxScnFrame::UnLink() {
    if (mFrame) mFrame->UnLink();
}

// The type tag is what makes the downcast valid; a frame of another type gives an empty dummy
// handle.
gfxScnDummy gfxScnFrame::AsDummy() const {
    return gfxScnDummy(mFrame && mFrame->mType == gfx::CScnFrame::eDummy ? static_cast<gfx::CScnDummy*>(mFrame)
                                                                         : nullptr);
}

GVec3<float> gfxScnFrame::GetPos() const { VDL_NODE_OR(GVec3<float>()); return node->GetGlobalPos(); }
TQuat gfxScnFrame::GetRot() const { VDL_NODE_OR(TQuat::Identity()); return node->GetGlobalRot(); }
GPosQuat<float> gfxScnFrame::GetPosRot() const {
    VDL_NODE_OR(GPosQuat<float>());
    return GPosQuat<float>(node->GetGlobal().pos, node->GetGlobalRot());
}
GMat3x4<float> gfxScnFrame::GetTransform() const {
    VDL_NODE_OR(GMat3x4<float>::Identity());
    return ToMat3x4(node->GetGlobal());
}
GVec3<float> gfxScnFrame::GetLocalPos() const { VDL_NODE_OR(GVec3<float>()); return node->mLocalPos; }
TQuat gfxScnFrame::GetLocalRot() const { VDL_NODE_OR(TQuat::Identity()); return node->mLocalRot; }
GPosQuat<float> gfxScnFrame::GetLocalPosRot() const {
    VDL_NODE_OR(GPosQuat<float>());
    return GPosQuat<float>(node->mLocalPos, node->mLocalRot);
}
// Built from the local rotation and position only, so SetScale with (2, 2, 2) leaves this matrix
// unchanged.
GMat3x4<float> gfxScnFrame::GetLocalTransform() const {
    VDL_NODE_OR(GMat3x4<float>::Identity());
    return node->mLocalRot.ToMat3x4(node->mLocalPos);
}
// The neutral scale is one, not zero, so multiplying by the result of an empty handle changes
// nothing.
GVec3<float> gfxScnFrame::GetScale() const { VDL_NODE_OR(GVec3<float>(1, 1, 1)); return node->mScale; }
void gfxScnFrame::SetScale(const GVec3<float>& scale) { VDL_NODE_OR(); node->mScale = scale; }
void gfxScnFrame::SetPos(const GVec3<float>& pos) { VDL_NODE_OR(); node->SetGlobalPos(pos); }
void gfxScnFrame::SetRot(const TQuat& rot) { VDL_NODE_OR(); node->SetGlobalRot(rot); }
void gfxScnFrame::SetPosRot(const GVec3<float>& pos, const TQuat& rot) { VDL_NODE_OR(); node->SetGlobal(pos, rot); }
void gfxScnFrame::SetTransform(const GMat3x4<float>& transform) { VDL_NODE_OR(); node->SetGlobal(ToAffine(transform)); }
// SetLocal takes position and rotation together, so the half that is not being set is passed back
// as it was.
void gfxScnFrame::SetLocalPos(const GVec3<float>& pos) { VDL_NODE_OR(); node->SetLocal(pos, node->mLocalRot); }
void gfxScnFrame::SetLocalRot(const TQuat& rot) { VDL_NODE_OR(); node->SetLocal(node->mLocalPos, rot); }
void gfxScnFrame::SetLocalPosRot(const GVec3<float>& pos, const TQuat& rot) { VDL_NODE_OR(); node->SetLocal(pos, rot); }
void gfxScnFrame::SetLocalTransform(const GMat3x4<float>& transform) {
    VDL_NODE_OR();
    node->SetLocal(ToAffine(transform));
}

void gfxScnFrame::ResetFromRes(const res::CResRef& ref) {
    if (mFrame == nullptr) return;
    // The temporary lock lives until the end of the full statement, so it covers the whole
    // ResetFromRes call.
    mFrame->ResetFromRes(res::CResLock(ref));
}

// C++ can't overload on the return type alone, so the unnamed TFix parameter only picks the
// fixed-point version and its value is ignored.
GVec3<TFix> gfxScnFrame::GetPos(TFix) const { return Out(GetPos()); }
GPosQuat<TFix> gfxScnFrame::GetPosRot(TFix) const {
    const GPosQuat<float> p = GetPosRot();
    return GPosQuat<TFix>(Out(p.mPos), Out(p.mQuat));
}
GMat3x4<TFix> gfxScnFrame::GetTransform(TFix) const { return Out(GetTransform()); }
GVec3<TFix> gfxScnFrame::GetLocalPos(TFix) const { return Out(GetLocalPos()); }
GPosQuat<TFix> gfxScnFrame::GetLocalPosRot(TFix) const {
    const GPosQuat<float> p = GetLocalPosRot();
    return GPosQuat<TFix>(Out(p.mPos), Out(p.mQuat));
}
GMat3x4<TFix> gfxScnFrame::GetLocalTransform(TFix) const { return Out(GetLocalTransform()); }
GVec3<TFix> gfxScnFrame::GetScale(TFix) const { return Out(GetScale()); }
// In() yields a float vector, so the call resolves to the float overload and not back to this one.
void gfxScnFrame::SetScale(const GVec3<TFix>& scale) { SetScale(In(scale)); }
void gfxScnFrame::SetPos(const GVec3<TFix>& pos) { SetPos(In(pos)); }
void gfxScnFrame::SetRot(const numeric::TQuaternion<TFix>& rot) { SetRot(In(rot)); }
void gfxScnFrame::SetPosRot(const GPosQuat<TFix>& p) { SetPosRot(In(p.mPos), In(p.mQuat)); }
void gfxScnFrame::SetPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot) { SetPosRot(In(pos), In(rot)); }
void gfxScnFrame::SetTransform(const GMat3x4<TFix>& transform) { SetTransform(In(transform)); }
void gfxScnFrame::SetLocalPos(const GVec3<TFix>& pos) { SetLocalPos(In(pos)); }
void gfxScnFrame::SetLocalRot(const numeric::TQuaternion<TFix>& rot) { SetLocalRot(In(rot)); }
void gfxScnFrame::SetLocalPosRot(const GPosQuat<TFix>& p) { SetLocalPosRot(In(p.mPos), In(p.mQuat)); }
void gfxScnFrame::SetLocalPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot) {
    SetLocalPosRot(In(pos), In(rot));
}
void gfxScnFrame::SetLocalTransform(const GMat3x4<TFix>& transform) { SetLocalTransform(In(transform)); }

#undef VDL_NODE_OR

}  // namespace vdl
