#include "krt/dbg/dsk/CTreeViewCtrl.h"

#include "krt/dbg/dsk/CtrlMemory.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

CTreeViewCtrl::CTreeViewCtrl(unsigned) {
    mRoot = NewCtrl<CTreeItemCtrl>("<root>", nullptr);
    AddChild(mRoot);
}

CTreeViewCtrl::~CTreeViewCtrl() { RemoveAndDeleteChildren(); }

CTreeItemCtrl* CTreeViewCtrl::ItemOf(uint32_t id) const {
    if (id == ROOT_ITEM) {
        return mRoot;
    }
    uint32_t low = 0;
    uint32_t high = mItems.size();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (mItems[middle].mId < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < mItems.size() && mItems[low].mId == id ? mItems[low].mItem : nullptr;
}

uint32_t CTreeViewCtrl::IdOf(const CTreeItemCtrl* item) const {
    if (item == nullptr) {
        return NO_ITEM;
    }
    for (const TItemEntry& entry : mItems) {
        if (entry.mItem == item) {
            return entry.mId;
        }
    }
    return NO_ITEM;
}

uint32_t CTreeViewCtrl::Add(const char* name, void* userData, uint32_t parent) {
    CTreeItemCtrl* parentItem = ItemOf(parent);
    if (parentItem == nullptr || mRoot == nullptr || mNextId == NO_ITEM) {
        return NO_ITEM;
    }
    CTreeItemCtrl* item = NewCtrl<CTreeItemCtrl>(name, userData);
    if (item == nullptr) {
        return NO_ITEM;
    }
    TItemEntry entry;
    entry.mId = mNextId;
    entry.mItem = item;
    if (mItems.push_back(entry) == nullptr) {
        DeleteCtrl(item);
        return NO_ITEM;
    }
    ++mNextId;
    parentItem->AppendItem(item);
    return entry.mId;
}

void CTreeViewCtrl::ForgetSubtree(CTreeItemCtrl* item) {
    for (ICtrl* child = item->GetChildrenColumn().GetFirstChild(); child != nullptr;
         child = child->GetNextSibling()) {
        ForgetSubtree(static_cast<CTreeItemCtrl*>(child));
    }
    for (uint32_t i = 0; i < mItems.size(); ++i) {
        if (mItems[i].mItem == item) {
            mItems.erase(mItems.begin() + i);
            break;
        }
    }
}

bool CTreeViewCtrl::Remove(uint32_t id) {
    CTreeItemCtrl* item = id != ROOT_ITEM ? ItemOf(id) : nullptr;
    if (item == nullptr || item->GetParentItem() == nullptr) {
        return false;
    }
    item->GetParentItem()->DetachItem(item);
    ForgetSubtree(item);
    DeleteCtrl(item);
    return true;
}

uint32_t CTreeViewCtrl::FindByName(const char* name, uint32_t parent) const {
    const CTreeItemCtrl* start = ItemOf(parent);
    return start != nullptr ? IdOf(start->FindByName(name)) : NO_ITEM;
}

uint32_t CTreeViewCtrl::FindByUserData(void* userData, uint32_t parent) const {
    const CTreeItemCtrl* start = ItemOf(parent);
    return start != nullptr ? IdOf(start->FindByUserData(userData)) : NO_ITEM;
}

bool CTreeViewCtrl::AddButton(uint32_t id, const char* text, const CButtonCtrl::TOnClick& onClick) {
    CTreeItemCtrl* item = id != ROOT_ITEM ? ItemOf(id) : nullptr;
    if (item == nullptr) {
        return false;
    }
    CButtonCtrl* button = NewCtrl<CButtonCtrl>(text, item->GetUserData());
    if (button == nullptr) {
        return false;
    }
    button->mOnClick = onClick;
    item->AppendButton(button);
    return true;
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
