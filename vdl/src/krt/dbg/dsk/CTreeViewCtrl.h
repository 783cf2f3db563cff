// A collapsible tree of named items under a root item "<root>". Callers hold
// items by 32-bit id: ids index the view's table of live items, are never
// reused, and an id that designates no live item of this view is refused.
// Id 0 stands for the root where a parent is expected; NO_ITEM means none.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/dbg/dsk/CTreeItemCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CTreeViewCtrl : public CFrameLayoutCtrl {
public:
    static constexpr uint32_t ROOT_ITEM = 0u;
    static constexpr uint32_t NO_ITEM = 0xFFFFFFFFu;

    explicit CTreeViewCtrl(unsigned unused = 0);
    ~CTreeViewCtrl() override;

    // The new item's id; NO_ITEM when the parent id is refused or no memory
    // could be had.
    uint32_t Add(const char* name, void* userData, uint32_t parent);
    // Destroys the item and its subtree and relabels its parent. The root
    // cannot be removed; false for a refused id.
    bool Remove(uint32_t item);
    // First item by name (pre-order) below the parent, the parent excluded.
    uint32_t FindByName(const char* name, uint32_t parent) const;
    // First item carrying the user data (pre-order) below the parent, the
    // parent excluded.
    uint32_t FindByUserData(void* userData, uint32_t parent) const;
    // Appends a button to the item's header row; it calls `onClick` with the
    // item's user data. The root (id 0) takes no buttons.
    bool AddButton(uint32_t item, const char* text, const CButtonCtrl::TOnClick& onClick);

    CTreeItemCtrl* GetRoot() const { return mRoot; }
    // The live item of the id (the root for 0), or null.
    CTreeItemCtrl* ItemOf(uint32_t id) const;

private:
    struct TItemEntry {
        uint32_t mId = 0;
        CTreeItemCtrl* mItem = nullptr;
    };
    uint32_t IdOf(const CTreeItemCtrl* item) const;
    // Drops the table entries of the item and its descendants.
    void ForgetSubtree(CTreeItemCtrl* item);

    CTreeItemCtrl* mRoot = nullptr;
    // Ascending ids (appended in increasing order, erased in place).
    dtl::svector<TItemEntry> mItems;
    uint32_t mNextId = 1;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
