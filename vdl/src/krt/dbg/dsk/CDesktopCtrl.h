// The root of the debug windows: shown windows are its children (drawn in
// list order, so the newest is on top), minimized ones are detached and
// listed as buttons in the minimized list, its first child. Windows are
// destroyed only through DestroyWindow, which frees them once the event,
// update or draw the desktop is running has returned.
#pragma once

#include "dtl/svector.h"
#include "krt/dbg/dsk/CButtonCtrl.h"
#include "krt/dbg/dsk/ILayoutCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CDesktopCtrl;
class CWidgetCtrl;

// One button per minimized window, in the order they were minimized; a
// click restores the window. Unused buttons are kept for reuse.
class CMinimizedWidgetContainerCtrl : public CVerticalLayoutCtrl {
public:
    CMinimizedWidgetContainerCtrl();
    // Destroys the listed windows, their buttons and the spare buttons.
    ~CMinimizedWidgetContainerCtrl() override;

    bool Add(CWidgetCtrl* widget);
    // The last entry takes the removed one's place; false without an entry.
    bool Remove(CWidgetCtrl* widget);
    bool Contains(const CWidgetCtrl* widget) const;
    // An entry button's click target: restores the window (null: all of them).
    void Maximize(void* widget);
    // Restores every listed window, last entry first.
    void MaximizeAll();
    // Takes every entry off and hands its window to the desktop to close.
    void Clear();
    CDesktopCtrl* GetDesktop() const;

    uint32_t GetEntryCount() const { return mEntries.size(); }
    CWidgetCtrl* GetEntryWidget(uint32_t index) const;
    uint32_t GetSpareCount() const { return mSpares.size(); }

private:
    CStaticTextCtrl mCaption;
    dtl::svector<CButtonCtrl*> mEntries;
    dtl::svector<CButtonCtrl*> mSpares;
};

class CDesktopCtrl : public CComplexCtrl {
public:
    // `drawing` is not owned; it must outlive the desktop.
    explicit CDesktopCtrl(IGuiDebugObj* drawing);
    // Closes every window, shown or minimized.
    ~CDesktopCtrl() override;

    // A root: both refuse.
    bool SetParent(ICtrl* parent) override;
    bool SetNextSibling(ICtrl* sibling) override;
    // Passes only moves and events that change button bit 0.
    bool OnMouseEvent(const input::TMouseEvent& event) override;
    bool OnKeyboardEvent(const input::TKeyboardEvent& event) override;
    bool Update(double elapsed) override;
    bool Draw(IGuiDebugObj* drawing) override;

    // The first shown or minimized window with the caption; null when none.
    CWidgetCtrl* FindChild(const char* caption) const;
    // Null: every shown window, in list order.
    void Minimize(CWidgetCtrl* widget);
    // Null: every minimized window, last entry first. A window that is not
    // minimized is left alone.
    void Maximize(CWidgetCtrl* widget);
    // Closes every window (close delegates run once each).
    void Clear();
    // Detaches the window from the desktop or the minimized list and frees it,
    // at once or, during an event, update or draw, when that returns.
    void DestroyWindow(CWidgetCtrl* widget);
    // Appends a window made for this desktop (it then belongs to it).
    void AddWidget(CWidgetCtrl* widget);

    IGuiDebugObj* GetDrawing() const { return mDrawing; }
    TVector2 GetFontSizes() const { return mFontSizes; }
    CMinimizedWidgetContainerCtrl& GetMinimizedList() { return *mMinimized; }

private:
    // Runs `call` counting the nesting, then frees the windows closed meanwhile.
    template <class TCall>
    bool Guarded(TCall call);
    void FreePending();

    IGuiDebugObj* mDrawing;
    TVector2 mFontSizes{10.0f, 16.0f};
    uint32_t mLastButtons = 0;
    CMinimizedWidgetContainerCtrl* mMinimized = nullptr;
    int mDepth = 0;
    dtl::svector<CWidgetCtrl*> mPending;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
