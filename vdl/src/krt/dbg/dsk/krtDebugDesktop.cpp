/*
 * Gives callers small handles to the debug desktop and its windows, each wrapping a plain pointer
 * to a control. Calls on an empty handle do nothing and return false, null, NO_ITEM or another
 * empty handle. The tool bar, tree view, statistics and tweak handles also check the kind of the
 * window's content, both when they are built and again in their own operations. New windows are
 * made in three steps: the content is allocated, MakeWidget wraps it, and Place positions the
 * window and adds it to the desktop. One desktop is kept for the process and is created on first
 * request.
 */
#include "krt/dbg/krtDebugDesktop.h"

#include "krt/dbg/Debug.h"
#include "krt/dbg/dsk/CDesktopCtrl.h"
#include "krt/dbg/dsk/CStatsMonitorCtrl.h"
#include "krt/dbg/dsk/CTreeViewCtrl.h"
#include "krt/dbg/dsk/CTweakPropTableCtrl.h"
#include "krt/dbg/dsk/CWidgetCtrl.h"
#include "krt/dbg/dsk/CtrlMemory.h"
#include "sal/libc/libc.h"

namespace vdl {

using krt::dbg::dsk::CButtonCtrl;
using krt::dbg::dsk::CDesktopCtrl;
using krt::dbg::dsk::CStatsMonitorCtrl;
using krt::dbg::dsk::CTreeViewCtrl;
using krt::dbg::dsk::CTweakPropTableCtrl;
using krt::dbg::dsk::CVerticalLayoutCtrl;
using krt::dbg::dsk::CWidgetCtrl;
using krt::dbg::dsk::DeleteCtrl;
using krt::dbg::dsk::ICtrl;
using krt::dbg::dsk::NewCtrl;

namespace {

// The process's desktop; forgotten when destroyed.
krtDebugDesktop sProcessDesktop;

// The window's content as C, or null when the window holds another kind.
template <class C>
C* ContentOf(const krtDebugWidget& widget) {
    // The pointer test covers an empty handle. The cast is checked at run time, so a handle to a
    // window of another kind yields null and the caller backs out.
    return widget.GetWidget() != nullptr ? dynamic_cast<C*>(widget.GetWidget()->GetContent()) : nullptr;
}

// A tool bar: a vertical layout that owns its buttons.
class CToolBarCtrl : public CVerticalLayoutCtrl {
public:
    CToolBarCtrl() { SetOwnsChildren(true); }
};

// Empties a handle whose window has no content of kind C.
template <class C>
krt::dbg::dsk::CWidgetCtrl* WidgetWithContent(const krtDebugWidget& widget) {
    return ContentOf<C>(widget) != nullptr ? widget.GetWidget() : nullptr;
}

}  // namespace

// The cast checks nothing: the pointer must have been a CWidgetCtrl pointer when it became void,
// as it is in Place. A pointer to one of its bases would not be adjusted.
krtDebugWidget::krtDebugWidget(void* widget) : mWidget(static_cast<CWidgetCtrl*>(widget)) {}

bool krtDebugWidget::Destroy() {
    if (mWidget == nullptr) {
        return false;
    }
    CWidgetCtrl* widget = mWidget;
    // The handle is emptied before Close, so code that runs during the close and looks at this
    // handle finds no window, and a second Destroy returns false. Copies of the handle are not
    // emptied; their owners have to drop them, for which the close delegate can be used.
    mWidget = nullptr;
    widget->Close();
    return true;
}

void krtDebugWidget::OnCloseDelegate(const TOnClose& onClose) {
    if (mWidget != nullptr) {
        // A window has one close delegate; a later call replaces the earlier one.
        mWidget->mOnClose = onClose;
    }
}

void krtDebugWidget::SetPos(const GVec2<float>& position) {
    if (mWidget != nullptr) {
        mWidget->SetPosRel(position);
    }
}

void krtDebugWidget::SetBackgroundColor(const GVec4<float>& colour) {
    if (mWidget != nullptr) {
        mWidget->SetColor(colour);
    }
}

void krtDebugWidget::Minimize() {
    // Minimizing is the desktop's work, so a window that is on no desktop is left as it is.
    if (mWidget != nullptr && mWidget->GetDesktop() != nullptr) {
        mWidget->GetDesktop()->Minimize(mWidget);
    }
}

void krtDebugWidget::Maximize() {
    if (mWidget != nullptr && mWidget->GetDesktop() != nullptr) {
        mWidget->GetDesktop()->Maximize(mWidget);
    }
}

bool krtDebugWidget::AddFootButton(const char* text, const TOnClick& onClick, void* userData) {
    return mWidget != nullptr && mWidget->GetFootBar().AddButton(text, onClick, userData);
}

bool krtDebugWidget::RemoveFootButton(const char* text) {
    return mWidget != nullptr && mWidget->GetFootBar().RemoveButton(text);
}

krtDebugWidgetToolBar::krtDebugWidgetToolBar(const krtDebugWidget& widget) {
    // Leaves the handle empty when the window holds something other than a tool bar, so later
    // calls through it fail quietly.
    mWidget = WidgetWithContent<CToolBarCtrl>(widget);
}

// Returns false both for a handle without a tool bar and when no memory could be had. Texts are
// not checked for duplicates.
bool krtDebugWidgetToolBar::AddToolButton(const char* text, const TOnClick& onClick, void* userData) {
    CToolBarCtrl* bar = ContentOf<CToolBarCtrl>(*this);
    if (bar == nullptr) {
        return false;
    }
    CButtonCtrl* button = NewCtrl<CButtonCtrl>(text, userData);
    if (button == nullptr) {
        return false;
    }
    button->mOnClick = onClick;
    button->SetColor(ICtrl::TColor(0.0f, 0.0f, 0.0f, 0.0f));
    // The bar owns its children, so from here on the button ends with the bar or through
    // RemoveToolButton or ClearButtons.
    bar->AddChild(button);
    return true;
}

// Removes the first button whose text matches. When several share the text, each call takes one of
// them.
bool krtDebugWidgetToolBar::RemoveToolButton(const char* text) {
    CToolBarCtrl* bar = ContentOf<CToolBarCtrl>(*this);
    if (bar == nullptr || text == nullptr) {
        return false;
    }
    for (ICtrl* child = bar->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // The unchecked cast relies on AddToolButton putting nothing but buttons into the bar.
        // Adding another kind of child would break it.
        CButtonCtrl* button = static_cast<CButtonCtrl*>(child);
        if (sal::StrCompare(button->GetText(), text, -1) == 0) {
            // Detaching comes first, because DeleteCtrl does not touch the bar's list and would
            // leave a freed button linked in it. The loop has to end here as well: its next step
            // would read the sibling from the freed button.
            bar->RemoveChild(button);
            DeleteCtrl(button);
            return true;
        }
    }
    return false;
}

// Removes and frees the buttons but keeps the bar and its window, so new buttons can be added
// afterwards.
void krtDebugWidgetToolBar::ClearButtons() {
    if (CToolBarCtrl* bar = ContentOf<CToolBarCtrl>(*this)) {
        bar->RemoveAndDeleteChildren();
    }
}

krtDebugWidgetTreeView::krtDebugWidgetTreeView(const krtDebugWidget& widget) {
    mWidget = WidgetWithContent<CTreeViewCtrl>(widget);
}

// The returned number identifies the item in Remove and AddButton, and as the parent of further
// items. NO_ITEM also comes back when the handle has no tree.
uint32_t krtDebugWidgetTreeView::Add(const char* name, void* userData, uint32_t parent) {
    CTreeViewCtrl* tree = ContentOf<CTreeViewCtrl>(*this);
    return tree != nullptr ? tree->Add(name, userData, parent) : CTreeViewCtrl::NO_ITEM;
}

bool krtDebugWidgetTreeView::Remove(uint32_t item) {
    CTreeViewCtrl* tree = ContentOf<CTreeViewCtrl>(*this);
    return tree != nullptr && tree->Remove(item);
}

uint32_t krtDebugWidgetTreeView::FindByName(const char* name, uint32_t parent) const {
    CTreeViewCtrl* tree = ContentOf<CTreeViewCtrl>(*this);
    return tree != nullptr ? tree->FindByName(name, parent) : CTreeViewCtrl::NO_ITEM;
}

uint32_t krtDebugWidgetTreeView::FindByUserData(void* userData, uint32_t parent) const {
    CTreeViewCtrl* tree = ContentOf<CTreeViewCtrl>(*this);
    return tree != nullptr ? tree->FindByUserData(userData, parent) : CTreeViewCtrl::NO_ITEM;
}

bool krtDebugWidgetTreeView::AddButton(uint32_t item, const char* text, const TOnClick& onClick) {
    CTreeViewCtrl* tree = ContentOf<CTreeViewCtrl>(*this);
    return tree != nullptr && tree->AddButton(item, text, onClick);
}

krtDebugWidgetStatsPanel::krtDebugWidgetStatsPanel(const krtDebugWidget& widget) {
    mWidget = WidgetWithContent<CStatsMonitorCtrl>(widget);
}

CPropTable* krtDebugWidgetStatsPanel::GetPropTable() const {
    CStatsMonitorCtrl* monitor = ContentOf<CStatsMonitorCtrl>(*this);
    return monitor != nullptr ? monitor->GetPropTable() : nullptr;
}

krtDebugWidgetTweakPanel::krtDebugWidgetTweakPanel(const krtDebugWidget& widget) {
    mWidget = WidgetWithContent<CTweakPropTableCtrl>(widget);
}

CPropTable* krtDebugWidgetTweakPanel::GetPropTable() const {
    CTweakPropTableCtrl* panel = ContentOf<CTweakPropTableCtrl>(*this);
    return panel != nullptr ? panel->GetPropTable() : nullptr;
}

void krtDebugDesktop::SetFlags(int flags) {
    if (mDesktop != nullptr) {
        // Bit 2 is masked out before the flags reach the desktop: 7 arrives as 5.
        mDesktop->SetFlags(flags & ~2);
    }
}

void krtDebugDesktop::SetRectangle(const GVec2<float>& position, const GVec2<float>& size) {
    if (mDesktop != nullptr) {
        mDesktop->SetPosRel(position);
        mDesktop->SetSizes(size);
    }
}

void krtDebugDesktop::SetBackgroundColor(const GVec4<float>& colour) {
    if (mDesktop != nullptr) {
        mDesktop->SetColor(colour);
    }
}

// Draws with the drawing object the desktop itself holds, so the caller passes none.
bool krtDebugDesktop::Render() { return mDesktop != nullptr && mDesktop->Draw(mDesktop->GetDrawing()); }
bool krtDebugDesktop::Update(double elapsed) { return mDesktop != nullptr && mDesktop->Update(elapsed); }

bool krtDebugDesktop::OnMouseEvent(const krt::input::TMouseEvent& event) {
    return mDesktop != nullptr && mDesktop->OnMouseEvent(event);
}

bool krtDebugDesktop::OnKeyboardEvent(const krt::input::TKeyboardEvent& event) {
    return mDesktop != nullptr && mDesktop->OnKeyboardEvent(event);
}

// Expects mDesktop to be set; the Create methods test it before they call. A null widget, meaning
// that MakeWidget failed, becomes an empty handle.
krtDebugWidget krtDebugDesktop::Place(CWidgetCtrl* widget, const TName& name, float fractionX, float fractionY) {
    if (widget == nullptr) {
        return krtDebugWidget();
    }
    const ICtrl::TVector2 size = mDesktop->GetSizes();
    // The fractions apply to the desktop's size at this moment and set the window's position, not
    // its centre. On a 640x480 desktop, 0.1 and 0.5 give (64, 240). A later SetRectangle does not
    // run this again, so the desktop should get its size first.
    widget->SetPosRel(ICtrl::TVector2(fractionX * size.x, fractionY * size.y));
    widget->SetFontSizes(mDesktop->GetFontSizes());
    widget->SetCaption(name.GetText());
    mDesktop->AddWidget(widget);
    return krtDebugWidget(widget);
}

namespace {

// The window around `content` (owned from here on); null, with the content
// freed, when no memory could be had.
CWidgetCtrl* MakeWidget(const krtDebugWidget::TParams& params, ICtrl* content, bool needsContent) {
    // needsContent tells two kinds of null apart: with true, null means the content could not be
    // allocated; with false, it is a plain window without content.
    if (needsContent && content == nullptr) {
        return nullptr;
    }
    CWidgetCtrl* widget = NewCtrl<CWidgetCtrl>(params.mColor, params.mFlags, content);
    if (widget == nullptr) {
        // No window took the content over, so it is freed here. For a plain window it is null,
        // which DeleteCtrl accepts.
        DeleteCtrl(content);
    }
    return widget;
}

}  // namespace

krtDebugWidget krtDebugDesktop::CreateWidget(const TName& name, const krtDebugWidget::TParams& params) {
    return mDesktop != nullptr ? Place(MakeWidget(params, nullptr, false), name, 0.5f, 0.5f) : krtDebugWidget();
}

krtDebugWidget krtDebugDesktop::CreateToolBar(const TName& name, const krtDebugWidget::TParams& params) {
    if (mDesktop == nullptr) {
        return krtDebugWidget();
    }
    // The fresh content is passed on untested; the true argument makes MakeWidget turn a failed
    // allocation into null.
    return Place(MakeWidget(params, NewCtrl<CToolBarCtrl>(), true), name, 0.5f, 0.5f);
}

krtDebugWidget krtDebugDesktop::CreateTreeView(const TName& name, const krtDebugWidget::TParams& params,
                                               unsigned unused) {
    if (mDesktop == nullptr) {
        return krtDebugWidget();
    }
    // The last parameter is handed on to the tree view's constructor.
    return Place(MakeWidget(params, NewCtrl<CTreeViewCtrl>(unused), true), name, 0.1f, 0.5f);
}

krtDebugWidget krtDebugDesktop::CreateStatsPanel(const TName& name, const krtDebugWidget::TParams& params,
                                                 double timeStamp, CPropTable* table, const TTimeSource& timeSource,
                                                 bool ownsTable) {
    if (mDesktop == nullptr) {
        return krtDebugWidget();
    }
    return Place(MakeWidget(params, NewCtrl<CStatsMonitorCtrl>(timeStamp, table, timeSource, ownsTable), true), name,
                 0.1f, 0.2f);
}

krtDebugWidget krtDebugDesktop::CreateTweakPanel(const TName& name, const krtDebugWidget::TParams& params,
                                                 CPropTable* table, const TOnTweak& onTweak, bool ownsTable) {
    if (mDesktop == nullptr) {
        return krtDebugWidget();
    }
    return Place(MakeWidget(params, NewCtrl<CTweakPropTableCtrl>(table, onTweak, ownsTable), true), name, 0.5f,
                 0.2f);
}

void krtDebugDesktop::MinimizeAll() {
    if (mDesktop != nullptr) {
        // A null window addresses all windows at once, unlike the call in
        // krtDebugWidget::Minimize, which names one.
        mDesktop->Minimize(nullptr);
    }
}

void krtDebugDesktop::MaximizeAll() {
    if (mDesktop != nullptr) {
        mDesktop->Maximize(nullptr);
    }
}

void krtDebugDesktop::Clear() {
    if (mDesktop != nullptr) {
        mDesktop->Clear();
    }
}

bool krtDebugDesktop::Destroy() {
    if (mDesktop == nullptr) {
        return false;
    }
    // The pointer is kept in a local because both handles are emptied before the desktop is
    // deleted.
    CDesktopCtrl* desktop = mDesktop;
    mDesktop = nullptr;
    // Without this, krtGetDebugDesktop would go on handing out the deleted desktop. A desktop made
    // separately leaves the process's one alone.
    if (sProcessDesktop.GetDesktop() == desktop) {
        sProcessDesktop = krtDebugDesktop();
    }
    DeleteCtrl(desktop);
    return true;
}

// While there is no drawing object, the result is an empty handle and the next call tries again.
// After a Destroy, the next call can create a new desktop. The handle is returned by value, and
// its copies refer to the same desktop.
krtDebugDesktop krtGetDebugDesktop() {
    if (!sProcessDesktop.IsOk()) {
        krt::dbg::IGuiDebugObj* drawing = krt::dbg::GetFirstGuiDebugObj();
        if (drawing != nullptr) {
            sProcessDesktop = krtDebugDesktop(NewCtrl<CDesktopCtrl>(drawing));
        }
    }
    return sProcessDesktop;
}

}  // namespace vdl
