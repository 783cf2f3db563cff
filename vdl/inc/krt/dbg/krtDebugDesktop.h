// Handles on the debug desktop and its windows. The desktop is drawn, updated
// and given input only where a host calls Render, Update and the input entry
// points each frame. Handles hold one plain pointer (no count): copying
// copies it, the destructor forgets it. A window ends through its handle's
// Destroy, its close button or the desktop's Clear; each calls the window's
// close delegate once, so an owner that keeps a handle can forget it there.
// Windows closed while the desktop handles an event or an update are freed
// when that call returns. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/delegate.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {

class CPropTable;

namespace krt {
namespace input {
struct TKeyboardEvent;
struct TMouseEvent;
}  // namespace input
namespace dbg {
namespace dsk {
class CDesktopCtrl;
class CWidgetCtrl;
}  // namespace dsk
}  // namespace dbg
}  // namespace krt

class krtDebugWidget {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TOnClick = dtl::delegate<void(void*)>;
    using TOnClose = dtl::delegate<void(krtDebugWidget)>;

    // Window style flags.
    enum : int {
        FLAG_MOVABLE = 1,
        FLAG_ROLL_BUTTON = 2,
        FLAG_MINIMIZE_BUTTON = 4,
        FLAG_CLOSE_BUTTON = 8,
        FLAG_FOOT_BUTTONS = 16,
    };
    struct TParams {
        int mFlags = 0;
        GVec4<float> mColor{0.0f, 0.0f, 0.0f, 0.0f};
    };

    krtDebugWidget() = default;
    // `widget`: a window (CWidgetCtrl) or null.
    explicit krtDebugWidget(void* widget);

    bool IsOk() const { return mWidget != nullptr; }
    // Closes the window (see the header comment) and forgets it. Other handles
    // on the same window are left dangling: keep one handle per window.
    bool Destroy();
    void OnCloseDelegate(const TOnClose& onClose);
    void SetPos(const GVec2<float>& position);
    void SetBackgroundColor(const GVec4<float>& colour);
    void Minimize();
    void Maximize();
    // False without the foot-buttons style.
    bool AddFootButton(const char* text, const TOnClick& onClick, void* userData);
    // Removes the first foot button with the text; false when none has it.
    bool RemoveFootButton(const char* text);

    krt::dbg::dsk::CWidgetCtrl* GetWidget() const { return mWidget; }
    bool operator==(const krtDebugWidget& other) const { return mWidget == other.mWidget; }

protected:
    krt::dbg::dsk::CWidgetCtrl* mWidget = nullptr;
};

// Content handles: a window handle whose content is of the named kind. A
// handle made from a window of another kind holds nothing.
class krtDebugWidgetToolBar : public krtDebugWidget {
public:
    krtDebugWidgetToolBar() = default;
    krtDebugWidgetToolBar(const krtDebugWidget& widget);  // NOLINT: a plain conversion by design
    bool AddToolButton(const char* text, const TOnClick& onClick, void* userData);
    // Removes the first tool button with the text; false when none has it.
    bool RemoveToolButton(const char* text);
    void ClearButtons();
};

class krtDebugWidgetTreeView : public krtDebugWidget {
public:
    krtDebugWidgetTreeView() = default;
    krtDebugWidgetTreeView(const krtDebugWidget& widget);  // NOLINT: a plain conversion by design
    // Item ids as CTreeViewCtrl hands them out: 0 is the root as a parent,
    // 0xFFFFFFFF none; stale and foreign ids are refused.
    uint32_t Add(const char* name, void* userData, uint32_t parent);
    bool Remove(uint32_t item);
    uint32_t FindByName(const char* name, uint32_t parent) const;
    uint32_t FindByUserData(void* userData, uint32_t parent) const;
    bool AddButton(uint32_t item, const char* text, const TOnClick& onClick);
};

class krtDebugWidgetStatsPanel : public krtDebugWidget {
public:
    krtDebugWidgetStatsPanel() = default;
    krtDebugWidgetStatsPanel(const krtDebugWidget& widget);  // NOLINT: a plain conversion by design
    CPropTable* GetPropTable() const;
};

class krtDebugWidgetTweakPanel : public krtDebugWidget {
public:
    krtDebugWidgetTweakPanel() = default;
    krtDebugWidgetTweakPanel(const krtDebugWidget& widget);  // NOLINT: a plain conversion by design
    CPropTable* GetPropTable() const;
};

class krtDebugDesktop {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TTimeSource = dtl::delegate<double(CPropTable&)>;
    using TOnTweak = dtl::delegate<bool(CPropTable&)>;

    krtDebugDesktop() = default;
    explicit krtDebugDesktop(krt::dbg::dsk::CDesktopCtrl* desktop) : mDesktop(desktop) {}

    bool IsOk() const { return mDesktop != nullptr; }
    // Bit value 2 (catching clicks) is always cleared.
    void SetFlags(int flags);
    void SetRectangle(const GVec2<float>& position, const GVec2<float>& size);
    void SetBackgroundColor(const GVec4<float>& colour);
    bool Render();
    bool Update(double elapsed);
    bool OnMouseEvent(const krt::input::TMouseEvent& event);
    bool OnKeyboardEvent(const krt::input::TKeyboardEvent& event);

    // Factories: a window named `name` with the content, appended on top.
    // Empty handles without a desktop or without memory. Panels that own
    // their table free it with krt::mem::Free.
    krtDebugWidget CreateWidget(const TName& name, const krtDebugWidget::TParams& params);
    krtDebugWidget CreateToolBar(const TName& name, const krtDebugWidget::TParams& params);
    krtDebugWidget CreateTreeView(const TName& name, const krtDebugWidget::TParams& params, unsigned unused);
    krtDebugWidget CreateStatsPanel(const TName& name, const krtDebugWidget::TParams& params, double timeStamp,
                                    CPropTable* table, const TTimeSource& timeSource, bool ownsTable);
    krtDebugWidget CreateTweakPanel(const TName& name, const krtDebugWidget::TParams& params, CPropTable* table,
                                    const TOnTweak& onTweak, bool ownsTable);

    void MinimizeAll();
    void MaximizeAll();
    // Closes every window, shown or minimized.
    void Clear();
    // Destroys the desktop and every window; the process's handle forgets it,
    // so the next krtGetDebugDesktop makes a new one.
    bool Destroy();

    krt::dbg::dsk::CDesktopCtrl* GetDesktop() const { return mDesktop; }

private:
    krtDebugWidget Place(krt::dbg::dsk::CWidgetCtrl* widget, const TName& name, float fractionX, float fractionY);

    krt::dbg::dsk::CDesktopCtrl* mDesktop = nullptr;
};

// The process's desktop, made on the first call for which a debug drawing
// object is registered (krt::dbg::GetFirstGuiDebugObj); empty before.
krtDebugDesktop krtGetDebugDesktop();

}  // namespace vdl
