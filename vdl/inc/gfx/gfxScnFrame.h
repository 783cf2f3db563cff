// Public handles of scene frames: one counted reference each. Every operation
// on an empty handle does nothing; getters then return the empty value (type
// 3, the empty name, false) or leave their output untouched. Positions and
// rotations without "Local" are world space; with "Local", parent space.
#pragma once

#include "gfx/CDbgRecords.h"
#include "gfx/CScnFrame.h"
#include "numeric/GMat3x4.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/TFixedPoint.h"
#include "numeric/TQuaternion.h"

namespace vdl {

namespace res {
// Named only through a reference in ResetFromRes, so the declaration is enough here.
class CResRef;
}

// These handle classes appear below only as return types of declared methods, for which an
// incomplete type suffices; code that calls AsCam or GetParentGroup needs the full definition.
class gfxScnCam;
class gfxScnDummy;
class gfxScnGrp;
class gfxScnLight;
class gfxScnObj;

class gfxScnFrame {
public:
    using eType = gfx::CScnFrame::eType;
    using TName = gfx::CScnFrame::TName;
    using TQuat = numeric::TQuaternion<float>;
    // Fixed-point arguments: the integer divided by 32768.
    using TFix = numeric::TFixedPoint<15u, int>;

    gfxScnFrame() : mFrame(nullptr) {}
    // Adds a reference of its own and leaves any the caller holds untouched. Not explicit, so a
    // raw frame pointer converts to a handle wherever one is expected.
    gfxScnFrame(gfx::CScnFrame* frame) : mFrame(frame) { if (mFrame) mFrame->AddRef(); }
    gfxScnFrame(const gfxScnFrame& other) : gfxScnFrame(other.mFrame) {}
    // The new frame is counted before the old one is released. On self-assignment a count of 1
    // goes to 2 and back to 1; releasing first would take it to 0 while the handle still needs the
    // frame.
    gfxScnFrame& operator=(const gfxScnFrame& other) {
        if (other.mFrame) other.mFrame->AddRef();
        if (mFrame) mFrame->Release();
        mFrame = other.mFrame;
        return *this;
    }
    ~gfxScnFrame() { if (mFrame) mFrame->Release(); }

    // No reference is added for the caller: the pointer is good only as long as some handle or
    // other owner keeps the frame counted.
    gfx::CScnFrame* Get() const { return mFrame; }
    bool IsEmpty() const { return mFrame == nullptr; }

    // An empty handle gives the same answer as a frame whose type is eFrame; IsEmpty tells them
    // apart.
    eType GetType() const { return mFrame ? mFrame->mType : gfx::CScnFrame::eFrame; }
    TName GetName() const { return mFrame ? mFrame->mName : TName(); }
    TName GetBoneName() const;
    // The result counts its own reference, and a null link becomes an empty handle, so calls can
    // be chained past the root and a sibling walk ends on IsEmpty.
    gfxScnFrame GetParent() const { return gfxScnFrame(mFrame ? mFrame->GetParent() : nullptr); }
    gfxScnFrame GetFirstChild() const { return gfxScnFrame(mFrame ? mFrame->GetChild() : nullptr); }
    gfxScnFrame GetNextSibling() const { return gfxScnFrame(mFrame ? mFrame->GetNextSibling() : nullptr); }
    // An empty result means either that nothing matched or that this handle was empty.
    gfxScnFrame FindChild(const TName& name, bool recursive) const {
        return gfxScnFrame(mFrame ? mFrame->FindChild(name, recursive) : nullptr);
    }
    void Link(const gfxScnFrame& child);
    void UnLink();
    void SetAnimable(bool value, bool recursive) { if (mFrame) mFrame->SetAnimable(value, recursive); }
    // The inspectors' debug hooks.
    gfxFrameDbgInfo CreateDbgInfo() const { return gfxFrameDbgInfo(mFrame ? mFrame->CreateDbgInfo() : nullptr); }
    // Const covers the handle's pointer, not the frame behind it, so these calls are open to const
    // handles.
    void DestroyDbgInfo() const { if (mFrame) mFrame->DestroyDbgInfo(); }
    void CreateDbgInspector() const { if (mFrame) mFrame->CreateDbgInspector(); }
    void DestroyDbgInspector() const { if (mFrame) mFrame->DestroyDbgInspector(); }
    bool GetAnimable() const { return mFrame != nullptr && mFrame->GetAnimable(); }
    gfxScnDummy AsDummy() const;
    // Handles of the kind the type names; empty for another type.
    gfxScnObj AsObj() const;
    gfxScnGrp AsGrp() const;
    gfxScnCam AsCam() const;
    gfxScnLight AsLight() const;

    GVec3<float> GetPos() const;
    TQuat GetRot() const;
    GPosQuat<float> GetPosRot() const;
    GMat3x4<float> GetTransform() const;
    GVec3<float> GetLocalPos() const;
    TQuat GetLocalRot() const;
    GPosQuat<float> GetLocalPosRot() const;
    GMat3x4<float> GetLocalTransform() const;
    GVec3<float> GetScale() const;
    void SetScale(const GVec3<float>& scale);
    void SetPos(const GVec3<float>& pos);
    void SetRot(const TQuat& rot);
    void SetPosRot(const GPosQuat<float>& posRot) { SetPosRot(posRot.mPos, posRot.mQuat); }
    void SetPosRot(const GVec3<float>& pos, const TQuat& rot);
    void SetTransform(const GMat3x4<float>& transform);
    void SetLocalPos(const GVec3<float>& pos);
    void SetLocalRot(const TQuat& rot);
    void SetLocalPosRot(const GPosQuat<float>& posRot) { SetLocalPosRot(posRot.mPos, posRot.mQuat); }
    void SetLocalPosRot(const GVec3<float>& pos, const TQuat& rot);
    void SetLocalTransform(const GMat3x4<float>& transform);
    void ResetFromRes(const res::CResRef& ref);

    // Fixed-point twins: incoming integer × 2^-15; outgoing float × 2^15 in
    // double, truncated towards zero and saturated.
    GVec3<TFix> GetPos(TFix) const;
    // The unnamed TFix argument only selects the overload, as C++ cannot overload on return type
    // alone. A coordinate of 1.5 comes back as the integer 49152; 70000 exceeds what an int holds
    // at this scale (just under 65536) and comes back as 2147483647.
    GPosQuat<TFix> GetPosRot(TFix) const;
    GMat3x4<TFix> GetTransform(TFix) const;
    GVec3<TFix> GetLocalPos(TFix) const;
    GPosQuat<TFix> GetLocalPosRot(TFix) const;
    GMat3x4<TFix> GetLocalTransform(TFix) const;
    GVec3<TFix> GetScale(TFix) const;
    // The argument type selects the fixed-point form here, so no tag is needed. A factor of 1 is
    // the integer 32768, and 16384 halves the size.
    void SetScale(const GVec3<TFix>& scale);
    void SetPos(const GVec3<TFix>& pos);
    // GetRot has no fixed-point twin; a fixed-point rotation is read through GetPosRot or
    // GetLocalPosRot.
    void SetRot(const numeric::TQuaternion<TFix>& rot);
    void SetPosRot(const GPosQuat<TFix>& posRot);
    void SetPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot);
    void SetTransform(const GMat3x4<TFix>& transform);
    void SetLocalPos(const GVec3<TFix>& pos);
    void SetLocalRot(const numeric::TQuaternion<TFix>& rot);
    void SetLocalPosRot(const GPosQuat<TFix>& posRot);
    void SetLocalPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot);
    void SetLocalTransform(const GMat3x4<TFix>& transform);

private:
    // Null, or a frame on which this handle holds exactly one reference. The pointer is raw, so
    // the constructors, assignment and destructor must keep that count in step.
    gfx::CScnFrame* mFrame;
};

// Counting is left to the gfxScnFrame member, so the implicit copy, assignment and destructor are
// correct. The constructor accepts only a CScnDummy, which keeps other kinds of frame out.
class gfxScnDummy {
public:
    gfxScnDummy() : mFrame() {}
    explicit gfxScnDummy(gfx::CScnDummy* dummy) : mFrame(dummy) {}

    gfx::CScnFrame* Get() const { return mFrame.Get(); }
    bool IsEmpty() const { return mFrame.IsEmpty(); }
    // A copy with its own reference, through which the dummy is moved, linked or searched like any
    // other frame.
    gfxScnFrame GetFrame() const { return mFrame; }
    gfxScnFrame::TName GetName() const { return mFrame.GetName(); }
    gfxScnGrp GetParentGroup() const;

private:
    gfxScnFrame mFrame;
};

}  // namespace vdl
