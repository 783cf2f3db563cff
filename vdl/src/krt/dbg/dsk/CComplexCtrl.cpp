#include "krt/dbg/dsk/CComplexCtrl.h"

#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/input/TInputEvent.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

CComplexCtrl::~CComplexCtrl() {
    if (mOwnsChildren) {
        RemoveAndDeleteChildren();
    }
}

bool CComplexCtrl::AddChild(ICtrl* child) {
    if (child == nullptr) {
        return false;
    }
    if (mFirstChild == nullptr) {
        mFirstChild = child;
    } else {
        ICtrl* last = mFirstChild;
        while (last->GetNextSibling() != nullptr) {
            last = last->GetNextSibling();
        }
        last->SetNextSibling(child);
    }
    child->SetParent(this);
    return true;
}

bool CComplexCtrl::RemoveChild(ICtrl* child) {
    if (child == nullptr || mFirstChild == nullptr) {
        return false;
    }
    if (mFirstChild == child) {
        mFirstChild = child->GetNextSibling();
    } else {
        ICtrl* before = mFirstChild;
        while (before->GetNextSibling() != nullptr && before->GetNextSibling() != child) {
            before = before->GetNextSibling();
        }
        if (before->GetNextSibling() != child) {
            return false;
        }
        before->SetNextSibling(child->GetNextSibling());
    }
    if (mFocusedChild == child) {
        mFocusedChild = nullptr;
    }
    child->UnlinkParentAndSibling();
    return true;
}

ICtrl* CComplexCtrl::GetFirstChild() const { return mFirstChild; }
bool CComplexCtrl::NotifyChildChange(ICtrl*, int) { return false; }

void CComplexCtrl::OnFocusLost() {
    if (mFocusedChild != nullptr) {
        mFocusedChild->OnFocusLost();
    }
    mFocusedChild = nullptr;
    mHasFocus = false;
}

bool CComplexCtrl::OnKeyboardEvent(const input::TKeyboardEvent& event) {
    if (!IsActive()) {
        return false;
    }
    if (mFocusedChild != nullptr && mFocusedChild->OnKeyboardEvent(event)) {
        return true;
    }
    return CSimpleCtrl::OnKeyboardEvent(event);
}

bool CComplexCtrl::OnMouseEvent(const input::TMouseEvent& event) {
    if (!IsActive()) {
        return false;
    }
    if (mFocusedChild != nullptr && mFocusedChild->OnMouseEvent(event)) {
        return true;
    }
    const TVector2 point(static_cast<float>(event.mX), static_cast<float>(event.mY));
    for (ICtrl* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (!IsInsideCtrl(*child, point)) {
            continue;
        }
        if (event.mKind == input::MOUSE_EVENT_DOWN && child != mFocusedChild) {
            if (mFocusedChild != nullptr) {
                mFocusedChild->OnFocusLost();
            }
            // A child that refuses the focus leaves nothing focused.
            mFocusedChild = child->OnFocusGained() ? child : nullptr;
        }
        if (child->OnMouseEvent(event)) {
            return true;
        }
    }
    return CSimpleCtrl::OnMouseEvent(event);
}

bool CComplexCtrl::Update(double elapsed) {
    if (!IsActive()) {
        return false;
    }
    CSimpleCtrl::Update(elapsed);
    for (ICtrl* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->Update(elapsed);
    }
    return true;
}

bool CComplexCtrl::Draw(IGuiDebugObj* drawing) {
    if (!CSimpleCtrl::Draw(drawing)) {
        return false;
    }
    for (ICtrl* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->Draw(drawing);
    }
    return true;
}

void CComplexCtrl::RemoveAndDeleteChildren() {
    ICtrl* child = mFirstChild;
    mFirstChild = nullptr;
    mFocusedChild = nullptr;
    while (child != nullptr) {
        ICtrl* next = child->GetNextSibling();
        DeleteCtrl(child);
        child = next;
    }
}

void CComplexCtrl::Rec_Update(double elapsed) {
    for (ICtrl* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->Update(elapsed);
    }
}

void CComplexCtrl::Rec_Draw(IGuiDebugObj* drawing) {
    for (ICtrl* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->Draw(drawing);
    }
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
