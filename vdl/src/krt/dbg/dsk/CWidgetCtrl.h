// A window of the debug desktop: head bar (roll, caption, minimize, close),
// an owned content control, and a foot bar for optional buttons, stacked
// vertically. A window on a desktop is destroyed through the desktop, which
// frees it only once the event or update it is handling has returned.
#pragma once

#include "dtl/svector.h"
#include "krt/dbg/dsk/CButtonCtrl.h"
#include "krt/dbg/dsk/ILayoutCtrl.h"
#include "krt/dbg/krtDebugDesktop.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CDesktopCtrl;
class CWidgetCtrl;

// Dragging the caption of a movable window moves the window, bounded by the
// window's parent.
class CCaption : public CStaticTextCtrl {
public:
    explicit CCaption(CWidgetCtrl* widget);

    bool OnMouseButtonPressed(const TVector2& position, int buttons, const input::TMouseEvent& event) override;
    bool OnMouseButtonReleased(const TVector2& position, int buttons, const input::TMouseEvent& event) override;
    bool OnMouseMove(const TVector2& position, const input::TMouseEvent& event) override;
    bool IsDragging() const { return mDragState != 0; }

private:
    CWidgetCtrl* mWidget;
    int mDragState = 0;
    TVector2 mLastPosition{0.0f, 0.0f};
};

class CHeadBar : public CHorizontalLayoutCtrl {
public:
    explicit CHeadBar(CWidgetCtrl* widget);
    ~CHeadBar() override;

    void ToggleRoll(void* unused);
    void Minimize(void* unused);
    void Close(void* unused);

    CCaption& GetCaption() { return mCaption; }
    CButtonCtrl& GetRollButton() { return mRollButton; }
    CButtonCtrl& GetMinimizeButton() { return mMinimizeButton; }
    CButtonCtrl& GetCloseButton() { return mCloseButton; }

private:
    CWidgetCtrl* mWidget;
    CCaption mCaption;
    CButtonCtrl mRollButton;
    CButtonCtrl mMinimizeButton;
    CButtonCtrl mCloseButton;
};

class CFootBar : public CHorizontalLayoutCtrl {
public:
    explicit CFootBar(CWidgetCtrl* widget) : mWidget(widget) {}
    ~CFootBar() override;

    // False without the window's foot-buttons style.
    bool AddButton(const char* text, const CButtonCtrl::TOnClick& onClick, void* userData);
    // Destroys the first button with the text; false when none has it.
    bool RemoveButton(const char* text);
    uint32_t GetButtonCount() const { return mButtons.size(); }

private:
    CWidgetCtrl* mWidget;
    dtl::svector<CButtonCtrl*> mButtons;
};

class CWidgetCtrl : public CVerticalLayoutCtrl {
public:
    // `content` (may be null) is owned and freed with DeleteCtrl.
    CWidgetCtrl(const TColor& colour, int styleFlags, ICtrl* content);
    ~CWidgetCtrl() override;

    // The window's own colour; the head bar gets half of it at alpha 0.5, the
    // content is cleared and the foot bar is opaque yellow.
    void SetColor(const TColor& colour) override;
    void SetFontSizes(const TVector2& sizes);
    void SetCaption(const char* text);
    const char* GetCaption() const { return mHeadBar->GetCaption().GetText(); }
    void SetRolled(bool rolled);
    bool IsRolled() const { return mRolled; }
    // Calls the close delegate once (then unbinds it), detaches the window and
    // destroys it: through its desktop when it has one. A second call does nothing.
    void Close();
    bool IsClosed() const { return mClosed; }

    // The desktop the window belongs to, shown or minimized (null for a
    // window made outside a desktop).
    CDesktopCtrl* GetDesktop() const { return mDesktop; }
    void SetDesktop(CDesktopCtrl* desktop) { mDesktop = desktop; }

    int GetStyleFlags() const { return mStyleFlags; }
    CHeadBar& GetHeadBar() { return *mHeadBar; }
    CFootBar& GetFootBar() { return *mFootBar; }
    ICtrl* GetContent() const { return mContent; }
    krtDebugWidget::TOnClose mOnClose;

private:
    int mStyleFlags;
    bool mRolled = false;
    bool mClosed = false;
    CHeadBar* mHeadBar = nullptr;
    ICtrl* mContent = nullptr;
    CFootBar* mFootBar = nullptr;
    CDesktopCtrl* mDesktop = nullptr;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
