// The group's animation slots and their update.
#include "gfx/CScnGrp.h"

#include "anm/anmTypes.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CPropAnim.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnAnimSlot.h"

namespace vdl {
namespace gfx {

namespace {

// A group without a node yields a null root.
CHierarchyRoot* GroupRoot(CHierarchyNode* node) { return node != nullptr ? node->GetRoot() : nullptr; }

}  // namespace

// The template argument fixes the type that UpdateAnims later casts this slot to, so the two must
// change together.
CScnAnim* CScnGrp::CreateHierarchyAnim() { return animslot::Create<CHierarchyAnim>(mHierarchyAnim, GroupRoot(mNode)); }

CScnAnim* CScnGrp::CreatePropAnim() { return animslot::Create<CPropAnim>(mPropAnim, GroupRoot(mNode)); }

// The member pointer picks the slot, and the callback looks up the same slot in another frame.
// Frames that are not groups give null, since casting them to CScnGrp would be invalid.
void CScnGrp::MoveAnim(CScnAnim* CScnGrp::*slot, CScnAnim* anim) {
    animslot::TakeOver(this->*slot, anim, GroupRoot(mNode), [slot](CScnFrame* frame) -> CScnAnim** {
        return frame != nullptr && frame->GetType() == eGroup ? &(static_cast<CScnGrp*>(frame)->*slot) : nullptr;
    });
}

void CScnGrp::SetHierarchyAnim(CScnAnim* anim) { MoveAnim(&CScnGrp::mHierarchyAnim, anim); }

void CScnGrp::SetPropAnim(CScnAnim* anim) { MoveAnim(&CScnGrp::mPropAnim, anim); }

void CScnGrp::DropAnims() {
    animslot::Drop(mHierarchyAnim);
    animslot::Drop(mPropAnim);
}

// Groups without animations leave before the time is converted. Otherwise both slots get the same
// millisecond step, the hierarchy first and the properties second, and a controller with no root
// is left out.
void CScnGrp::UpdateAnims(float seconds) {
    if (mHierarchyAnim == nullptr && mPropAnim == nullptr) return;
    const int32_t ms = anm::TruncateMs(seconds * 1000.0f);
    if (mHierarchyAnim != nullptr && mHierarchyAnim->GetRoot() != nullptr) {
        static_cast<CHierarchyAnim*>(mHierarchyAnim)->Update(ms);
    }
    if (mPropAnim != nullptr && mPropAnim->GetRoot() != nullptr) static_cast<CPropAnim*>(mPropAnim)->Update(ms);
}

}  // namespace gfx

// An empty group handle gives an empty animation handle; otherwise the call goes through the
// create method and may fill the slot.
gfxAnimation gfxScnGrp::GetHierarchyAnim() const {
    return gfxAnimation(IsEmpty() ? nullptr : Get()->CreateHierarchyAnim());
}

gfxAnimation gfxScnGrp::GetPropAnim() const { return gfxAnimation(IsEmpty() ? nullptr : Get()->CreatePropAnim()); }

// Passing an empty animation handle sends null to the slot.
void gfxScnGrp::SetHierarchyAnim(const gfxAnimation& anim) const {
    if (!IsEmpty()) Get()->SetHierarchyAnim(anim.Get());
}

void gfxScnGrp::SetPropAnim(const gfxAnimation& anim) const {
    if (!IsEmpty()) Get()->SetPropAnim(anim.Get());
}

}  // namespace vdl
