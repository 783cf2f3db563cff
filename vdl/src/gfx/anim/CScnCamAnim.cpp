// The camera's animation slots, their update and its animatable properties.
#include "gfx/CScnCam.h"

#include "anm/anmTypes.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CPropAnim.h"
#include "gfx/CScnAnim.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxScnCam.h"
#include "krt/ptable/CPropRange.h"

namespace vdl {
namespace gfx {

namespace {

CHierarchyRoot* CameraRoot(CHierarchyNode* node) { return node != nullptr ? node->GetRoot() : nullptr; }

template <class TAnim>
CScnAnim* CreateInSlot(CScnAnim*& slot, CHierarchyNode* node) {
    if (slot != nullptr) return slot;
    TAnim* anim = new TAnim();
    if (anim == nullptr) return nullptr;
    anim->AddRef();
    slot = anim;
    anim->Init(CameraRoot(node));
    return slot;
}

}  // namespace

CScnAnim* CScnCam::CreateHierarchyAnim() { return CreateInSlot<CHierarchyAnim>(mHierarchyAnim, mNode); }

CScnAnim* CScnCam::CreatePropAnim() { return CreateInSlot<CPropAnim>(mPropAnim, mNode); }

void CScnCam::MoveAnim(CScnAnim* CScnCam::*slot, CScnAnim* anim) {
    if (this->*slot == anim) return;
    if (CScnAnim* old = this->*slot) {
        this->*slot = nullptr;
        old->Done();
        old->Release();
    }
    if (anim == nullptr || anim->GetRoot() == nullptr) return;
    CScnFrame* frame = anim->GetRoot()->GetFrame();
    if (frame == nullptr || frame->GetType() != eCamera) return;
    CScnCam* other = static_cast<CScnCam*>(frame);
    if (other->*slot != anim) return;
    other->*slot = nullptr;
    this->*slot = anim;
    anim->ResetNode(CameraRoot(mNode));
}

void CScnCam::SetHierarchyAnim(CScnAnim* anim) { MoveAnim(&CScnCam::mHierarchyAnim, anim); }

void CScnCam::SetPropAnim(CScnAnim* anim) { MoveAnim(&CScnCam::mPropAnim, anim); }

void CScnCam::DropAnims() {
    for (CScnAnim* CScnCam::*slot : {&CScnCam::mHierarchyAnim, &CScnCam::mPropAnim}) {
        if (CScnAnim* anim = this->*slot) {
            this->*slot = nullptr;
            anim->Done();
            anim->Release();
        }
    }
}

void CScnCam::Update(float seconds) {
    CScnFrame::Update(seconds);
    const int32_t ms = anm::TruncateMs(seconds * 1000.0f);
    if (mHierarchyAnim != nullptr && mHierarchyAnim->GetRoot() != nullptr) {
        static_cast<CHierarchyAnim*>(mHierarchyAnim)->Update(ms);
    }
    if (mPropAnim != nullptr && mPropAnim->GetRoot() != nullptr) static_cast<CPropAnim*>(mPropAnim)->Update(ms);
}

void CScnCam::AddAnimProps(CPropRange& range) {
    range.AddValue<float>(Id(gid_fov), GetFOV(false));
    range.AddValue<float>(Id(gid_aspectratio), mAspect);
}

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

bool gfxScnCam::IsVerticalFovAnimation() const { return IsEmpty() || Get()->IsVerticalFovAnimation(); }

}  // namespace vdl
