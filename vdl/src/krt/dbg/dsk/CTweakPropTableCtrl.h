// A column of live editors over a property table, one row per entry of a
// supported type, laid out by the table's sequence tags (separators and
// collapsible groups). Rows write straight into the table's values and mark
// their entries modified; every update hands the table to the owner's
// delegate and then clears the flags, so the owner sees exactly the entries
// edited since the previous update. Rows keep addresses of the values: the
// table must neither gain nor lose entries while the panel lives.
#pragma once

#include "dtl/delegate.h"
#include "dtl/svector.h"
#include "krt/dbg/dsk/CButtonCtrl.h"
#include "krt/dbg/dsk/ILayoutCtrl.h"

namespace vdl {
class CPropTable;
namespace krt {
namespace dbg {
namespace dsk {

// A collapsible group: a header button, then (while expanded) the content
// column indented by 20. It owns the content's rows and nested groups.
class CTweakVarGroupCtrl : public CVerticalLayoutCtrl {
public:
    explicit CTweakVarGroupCtrl(const char* name);
    ~CTweakVarGroupCtrl() override;

    // The header's click target (the user data is ignored).
    void ToggleRoll(void* unused);
    bool IsRolled() const { return mRolled; }
    CButtonCtrl& GetHeader() { return mHeader; }
    CVerticalLayoutCtrl& GetContent() { return mContent; }

private:
    bool mRolled = true;
    CButtonCtrl mHeader;
    CVerticalLayoutCtrl mContent;
};

class CTweakPropTableCtrl : public CVerticalLayoutCtrl {
public:
    using TOnChange = dtl::delegate<bool(CPropTable&)>;

    // A null table gives an empty panel. With ownsTable the panel releases
    // the handle and frees it (krt::mem::Free) when destroyed.
    CTweakPropTableCtrl(CPropTable* table, const TOnChange& onChange, bool ownsTable);
    ~CTweakPropTableCtrl() override;

    // Adds a row (taking ownership) to the innermost open group, else to the panel.
    void AddVar(ICtrl* row);
    void AddSeparator(const char* text);
    void BeginVarGroup(const char* name);
    // Closes the innermost open group; the name is not used.
    void EndVarGroup(const char* name);
    void NotifySubVarChange(unsigned int entryIndex);
    bool Update(double elapsed) override;

    CPropTable* GetPropTable() const { return mTable; }

private:
    void BuildRows();

    CPropTable* mTable;
    bool mOwnsTable;
    TOnChange mOnChange;
    dtl::svector<CTweakVarGroupCtrl*> mGroupStack;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
