#include "krt/dbg/dsk/CTreeItemCtrl.h"

#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/dsk/DskColors.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

CTreeItemCtrl::CTreeItemCtrl(const char* name, void* userData) : mUserData(userData), mNameButton(name, nullptr) {
    const char* source = name != nullptr ? name : "";
    const int32_t length = sal::StrLength(source);
    if (length < NAME_CAPACITY) {
        sal::StrCopy(mName, NAME_CAPACITY, source, length + 1);
        mNameLength = length;
    }
    mChildrenColumn.SetMargins(TVector2(10.0f, 0.0f), TVector2(0.0f, 0.0f));
    AddChild(&mColumn);
    mColumn.AddChild(&mHeaderRow);
    mHeaderRow.AddChild(&mNameButton);
    mNameButton.SetColor(DskClear());
    mNameButton.SetTextColors(DskWhite());
    mNameButton.mOnClick = CButtonCtrl::TOnClick(this, &CTreeItemCtrl::ToggleRoll);
}

CTreeItemCtrl::~CTreeItemCtrl() {
    mHeaderRow.RemoveChild(&mNameButton);
    mHeaderRow.RemoveAndDeleteChildren();
    mChildrenColumn.RemoveAndDeleteChildren();
    mColumn.RemoveChild(&mChildrenColumn);
    mColumn.RemoveChild(&mHeaderRow);
    RemoveChild(&mColumn);
}

void CTreeItemCtrl::ShowRolledLook(bool collapsed) {
    mNameButton.SetColor(collapsed ? DskWhite() : DskBlack());
    mNameButton.SetTextColors(collapsed ? DskBlack() : DskWhite());
}

void CTreeItemCtrl::ToggleRoll(void*) {
    if (mChildrenColumn.GetFirstChild() == nullptr) {
        return;
    }
    if (mCollapsed) {
        mColumn.AddChild(&mChildrenColumn);
    } else {
        mColumn.RemoveChild(&mChildrenColumn);
    }
    ShowRolledLook(!mCollapsed);
    mCollapsed = !mCollapsed;
}

CTreeItemCtrl* CTreeItemCtrl::FindByUserData(void* userData) const {
    for (ICtrl* child = mChildrenColumn.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        CTreeItemCtrl* item = static_cast<CTreeItemCtrl*>(child);
        if (item->mUserData == userData) {
            return item;
        }
        if (CTreeItemCtrl* found = item->FindByUserData(userData)) {
            return found;
        }
    }
    return nullptr;
}

CTreeItemCtrl* CTreeItemCtrl::FindByName(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (ICtrl* child = mChildrenColumn.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        CTreeItemCtrl* item = static_cast<CTreeItemCtrl*>(child);
        if (sal::StrCompare(item->mName, name, -1) == 0) {
            return item;
        }
        if (CTreeItemCtrl* found = item->FindByName(name)) {
            return found;
        }
    }
    return nullptr;
}

void CTreeItemCtrl::Relabel() {
    char label[NAME_CAPACITY];
    if (mChildCount > 0) {
        sal::SPrintf(label, NAME_CAPACITY, "%s#%d", mName, mChildCount);
    } else {
        sal::SPrintf(label, NAME_CAPACITY, "%s", mName);
    }
    mNameButton.SetText(label);
}

void CTreeItemCtrl::AppendItem(CTreeItemCtrl* item) {
    if (mChildrenColumn.GetFirstChild() == nullptr && mCollapsed) {
        ShowRolledLook(true);
    }
    mChildrenColumn.AddChild(item);
    item->mParentItem = this;
    ++mChildCount;
    Relabel();
}

bool CTreeItemCtrl::DetachItem(CTreeItemCtrl* item) {
    if (item == nullptr || item->mParentItem != this || !mChildrenColumn.RemoveChild(item)) {
        return false;
    }
    item->mParentItem = nullptr;
    --mChildCount;
    Relabel();
    if (mChildrenColumn.GetFirstChild() == nullptr) {
        // No children left: an expanded item folds away its empty column.
        if (!mCollapsed) {
            mColumn.RemoveChild(&mChildrenColumn);
            mCollapsed = true;
        }
        mNameButton.SetColor(DskClear());
        mNameButton.SetTextColors(DskWhite());
    }
    return true;
}

void CTreeItemCtrl::AppendButton(CButtonCtrl* button) { mHeaderRow.AddChild(button); }

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
