// Animation slots of frames (cameras, objects): a counted pointer to a scene
// animation, created on demand and taken over only from the frame whose same
// slot holds it.
#pragma once

#include "gfx/CHierarchyNode.h"
#include "gfx/CScnAnim.h"

namespace vdl {
namespace gfx {
namespace animslot {

// The slot's animation; a new TAnim bound to `root` when the slot is empty.
template <class TAnim>
CScnAnim* Create(CScnAnim*& slot, CHierarchyRoot* root) {
    if (slot != nullptr) return slot;
    TAnim* anim = new TAnim();
    if (anim == nullptr) return nullptr;
    anim->AddRef();
    slot = anim;
    anim->Init(root);
    return slot;
}

// Unbinds and releases the slot's animation.
inline void Drop(CScnAnim*& slot) {
    if (CScnAnim* anim = slot) {
        slot = nullptr;
        anim->Done();
        anim->Release();
    }
}

// Drops the slot's animation, then takes `anim` over (with its reference)
// from the frame of its root when slotOf(frame) is that frame's slot holding
// it, rebinding it to `root`. Otherwise the slot stays empty.
template <class TSlotOf>
void TakeOver(CScnAnim*& slot, CScnAnim* anim, CHierarchyRoot* root, const TSlotOf& slotOf) {
    if (slot == anim) return;
    Drop(slot);
    if (anim == nullptr || anim->GetRoot() == nullptr) return;
    CScnAnim** other = slotOf(anim->GetRoot()->GetFrame());
    if (other == nullptr || *other != anim) return;
    *other = nullptr;
    slot = anim;
    anim->ResetNode(root);
}

}  // namespace animslot
}  // namespace gfx
}  // namespace vdl
