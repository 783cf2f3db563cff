// The camera's animation slots, their update and its animatable properties.
#include "gfx/CScnCam.h"

#include "anm/anmTypes.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CPropAnim.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnAnimSlot.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxScnCam.h"
#include "krt/ptable/CPropRange.h"

namespace vdl {
namespace gfx {

namespace {

// A camera without a node has no root, and null is passed on to the slot helpers.
CHierarchyRoot* CameraRoot(CHierarchyNode* node) { return node != nullptr ? node->GetRoot() : nullptr; }

}  // namespace

CScnAnim* CScnCam::CreateHierarchyAnim() { return animslot::Create<CHierarchyAnim>(mHierarchyAnim, CameraRoot(mNode)); }

CScnAnim* CScnCam::CreatePropAnim() { return animslot::Create<CPropAnim>(mPropAnim, CameraRoot(mNode)); }

// One body serves both slots through a member pointer. The callback finds the same slot in another
// frame, and checks the type first because the cast to CScnCam is valid only for a camera.
void CScnCam::MoveAnim(CScnAnim* CScnCam::*slot, CScnAnim* anim) {
    animslot::TakeOver(this->*slot, anim, CameraRoot(mNode), [slot](CScnFrame* frame) -> CScnAnim** {
        return frame != nullptr && frame->GetType() == eCamera ? &(static_cast<CScnCam*>(frame)->*slot) : nullptr;
    });
}

void CScnCam::SetHierarchyAnim(CScnAnim* anim) { MoveAnim(&CScnCam::mHierarchyAnim, anim); }

void CScnCam::SetPropAnim(CScnAnim* anim) { MoveAnim(&CScnCam::mPropAnim, anim); }

void CScnCam::DropAnims() {
    animslot::Drop(mHierarchyAnim);
    animslot::Drop(mPropAnim);
}

void CScnCam::Update(float seconds) {
    CScnFrame::Update(seconds);
    // Converted once, so both animations advance by the same whole number of milliseconds.
    const int32_t ms = anm::TruncateMs(seconds * 1000.0f);
    if (mHierarchyAnim != nullptr && mHierarchyAnim->GetRoot() != nullptr) {
        // The cast relies on this slot holding a CHierarchyAnim, the type CreateHierarchyAnim puts
        // there. A controller without a root is not advanced.
        static_cast<CHierarchyAnim*>(mHierarchyAnim)->Update(ms);
    }
    if (mPropAnim != nullptr && mPropAnim->GetRoot() != nullptr) static_cast<CPropAnim*>(mPropAnim)->Update(ms);
}

// OnAnimUpdate reads these by position, so field of view must stay first and aspect ratio second.
void CScnCam::AddAnimProps(CPropRange& range) {
    range.AddValue<float>(Id(gid_fov), GetFOV(false));
    range.AddValue<float>(Id(gid_aspectratio), mAspect);
}

// Called by CPropAnim with this camera's group; fewer than two values are ignored. The animated
// aspect ratio serves only as a divisor in vertical mode: 1.2 and 1.5 give 1.2 / 1.5 = 0.8. The
// projection keeps mAspect in both modes.
void CScnCam::OnAnimUpdate(CPropRange& range) {
    if (!range.UpdateModified() || range.GetSize() < 2) return;
    const CPropTable& table = range.GetTable();
    const float x = table.GetValue<float>(range.GetBegin());
    if (mVerticalFovAnim) {
        const float y = table.GetValue<float>(range.GetBegin() + 1);
        SetProjectionFOV(x / y, mAspect, mNear, mFar, true);
    } else {
        SetProjectionFOV(x, mAspect, mNear, mFar, false);
    }
}

}  // namespace gfx

// Asking for the animation goes through CreateHierarchyAnim, so this getter can change the camera.
gfxAnimation gfxScnCam::GetHierarchyAnim() const {
    return gfxAnimation(IsEmpty() ? nullptr : Get()->CreateHierarchyAnim());
}

gfxAnimation gfxScnCam::GetPropAnim() const { return gfxAnimation(IsEmpty() ? nullptr : Get()->CreatePropAnim()); }

void gfxScnCam::SetHierarchyAnim(const gfxAnimation& anim) const {
    if (!IsEmpty()) Get()->SetHierarchyAnim(anim.Get());
}

void gfxScnCam::SetPropAnim(const gfxAnimation& anim) const {
    if (!IsEmpty()) Get()->SetPropAnim(anim.Get());
}

void gfxScnCam::SetVerticalFovAnimation(bool vertical) const {
    if (!IsEmpty()) Get()->SetVerticalFovAnimation(vertical);
}

// An empty handle answers true.
bool gfxScnCam::IsVerticalFovAnimation() const { return IsEmpty() || Get()->IsVerticalFovAnimation(); }

}  // namespace vdl
