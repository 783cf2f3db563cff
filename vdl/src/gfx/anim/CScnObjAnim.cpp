// A scene object's property animation slot, its default controller and its
// per-frame update.
#include "gfx/CScnObj.h"

#include "gfx/CAnimLayer.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CPropAnim.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnAnimSlot.h"

namespace vdl {
namespace gfx {

namespace {

// Null for an object that has no node yet.
CHierarchyRoot* ObjectRoot(CHierarchyNode* node) { return node != nullptr ? node->GetRoot() : nullptr; }

}  // namespace

CScnAnim* CScnObj::CreatePropAnim() {
    CScnAnim* anim = animslot::Create<CPropAnim>(mPropAnim, ObjectRoot(mNode));
    // Wakes the object whenever the slot is filled, also when the controller was there before the
    // call.
    if (mPropAnim != nullptr) Wake();
    return anim;
}

// The callback returns another object's slot, or null for a frame of a different type. Clearing
// the slot does not wake the object.
void CScnObj::SetPropAnim(CScnAnim* anim) {
    animslot::TakeOver(mPropAnim, anim, ObjectRoot(mNode), [](CScnFrame* frame) -> CScnAnim** {
        return frame != nullptr && frame->GetType() == eObject ? &static_cast<CScnObj*>(frame)->mPropAnim : nullptr;
    });
    if (mPropAnim != nullptr) Wake();
}

void CScnObj::UpdatePropAnim(int ms) {
    if (mPropAnim != nullptr && mPropAnim->GetRoot() != nullptr) static_cast<CPropAnim*>(mPropAnim)->Update(ms);
}

void CScnObj::DropPropAnim() { animslot::Drop(mPropAnim); }

// Returns the current controller if it is a layer list, and otherwise installs a new one. With
// replace false a controller of another type stays in place and the result is null.
CAnimLayerList* CScnObj::CreateDefaultController(bool replace) {
    if (mController != nullptr) {
        if (mController->GetType() == dtl::TypeId<CAnimLayerList>()) return static_cast<CAnimLayerList*>(mController);
        // Never handed out as a list: the caller would use it as one.
        if (!replace) return nullptr;
    }
    CAnimLayerList* list = new CAnimLayerList();
    if (list == nullptr) return nullptr;
    SetController(list);
    return list;
}

}  // namespace gfx

gfxAnimation gfxScnObj::GetPropAnim() const { return gfxAnimation(mObj ? mObj->CreatePropAnim() : nullptr); }

gfxAnimLayerList gfxScnObj::GetHierarchyAnim() const {
    // Passing false means that reading the handle never displaces a controller of another type;
    // the caller gets an empty list handle instead.
    return gfxAnimLayerList(mObj ? mObj->CreateDefaultController(false) : nullptr);
}

void gfxScnObj::SetHierarchyAnim(const gfxAnimLayerList& list) const {
    if (mObj) mObj->SetController(list.Get());
}

// An empty object handle ignores the call.
void gfxScnObj::SetPropAnim(const gfxAnimation& anim) const {
    if (mObj) mObj->SetPropAnim(anim.Get());
}

}  // namespace vdl
