// One item of a tree view: a header row (name button, then extra buttons) and,
// while expanded, the column of its child items indented by 10 pixels.
// Clicking the name button of an item with children expands or collapses it.
// The item owns its extra buttons and its child items.
#pragma once

#include "krt/dbg/dsk/CButtonCtrl.h"
#include "krt/dbg/dsk/ILayoutCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CTreeItemCtrl : public CFrameLayoutCtrl {
public:
    enum : int { NAME_CAPACITY = 64 };

    CTreeItemCtrl(const char* name, void* userData);
    ~CTreeItemCtrl() override;

    // The name button's click target (the user data is ignored).
    void ToggleRoll(void* unused);
    // Depth-first, pre-order search of the descendants; the item itself is not
    // compared. Null when none matches.
    CTreeItemCtrl* FindByUserData(void* userData) const;
    CTreeItemCtrl* FindByName(const char* name) const;

    // Appends a child item (taking ownership) and relabels this item.
    void AppendItem(CTreeItemCtrl* item);
    // Detaches a direct child item (not destroyed) and relabels this item;
    // false when it is not a child.
    bool DetachItem(CTreeItemCtrl* item);
    // Appends an extra button (owned) to the header row.
    void AppendButton(CButtonCtrl* button);

    void* GetUserData() const { return mUserData; }
    const char* GetName() const { return mName; }
    int GetChildCount() const { return mChildCount; }
    bool IsCollapsed() const { return mCollapsed; }
    CTreeItemCtrl* GetParentItem() const { return mParentItem; }
    CButtonCtrl& GetNameButton() { return mNameButton; }
    CVerticalLayoutCtrl& GetChildrenColumn() { return mChildrenColumn; }

private:
    void Relabel();
    // Black on white while collapsed with children, white on black expanded.
    void ShowRolledLook(bool collapsed);

    void* mUserData;
    bool mCollapsed = true;
    CVerticalLayoutCtrl mColumn;
    CHorizontalLayoutCtrl mHeaderRow;
    CVerticalLayoutCtrl mChildrenColumn;
    CButtonCtrl mNameButton;
    int mChildCount = 0;
    int mNameLength = 0;
    char mName[NAME_CAPACITY] = {};
    CTreeItemCtrl* mParentItem = nullptr;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
