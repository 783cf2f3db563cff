#include "krt/dbg/dsk/CDesktopCtrl.h"

#include "krt/dbg/IGuiDebugObj.h"
#include "krt/dbg/dsk/CWidgetCtrl.h"
#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/input/TInputEvent.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

CMinimizedWidgetContainerCtrl::CMinimizedWidgetContainerCtrl() : mCaption("**Minimized**") { AddChild(&mCaption); }

CMinimizedWidgetContainerCtrl::~CMinimizedWidgetContainerCtrl() {
    for (CButtonCtrl* button : mEntries) {
        RemoveChild(button);
        DeleteCtrl(static_cast<CWidgetCtrl*>(button->mUserData));
        DeleteCtrl(button);
    }
    for (CButtonCtrl* button : mSpares) {
        DeleteCtrl(button);
    }
    RemoveChild(&mCaption);
}

bool CMinimizedWidgetContainerCtrl::Add(CWidgetCtrl* widget) {
    CButtonCtrl* button = nullptr;
    if (mSpares.size() > 0) {
        button = mSpares[mSpares.size() - 1];
        mSpares.erase(mSpares.end() - 1);
    } else {
        button = NewCtrl<CButtonCtrl>("unnamed", nullptr);
    }
    if (button == nullptr) {
        return false;
    }
    if (mEntries.push_back(button) == nullptr) {
        mSpares.push_back(button);
        return false;
    }
    button->SetText(widget->GetCaption());
    button->mUserData = widget;
    button->mOnClick = CButtonCtrl::TOnClick(this, &CMinimizedWidgetContainerCtrl::Maximize);
    AddChild(button);
    return true;
}

bool CMinimizedWidgetContainerCtrl::Remove(CWidgetCtrl* widget) {
    for (uint32_t i = 0; i < mEntries.size(); ++i) {
        CButtonCtrl* button = mEntries[i];
        if (button->mUserData != widget) {
            continue;
        }
        mEntries[i] = mEntries[mEntries.size() - 1];
        mEntries.erase(mEntries.end() - 1);
        RemoveChild(button);
        button->OnFocusLost();
        button->mUserData = nullptr;
        if (mSpares.push_back(button) == nullptr) {
            DeleteCtrl(button);
        }
        return true;
    }
    return false;
}

bool CMinimizedWidgetContainerCtrl::Contains(const CWidgetCtrl* widget) const {
    for (const CButtonCtrl* button : mEntries) {
        if (button->mUserData == widget) {
            return true;
        }
    }
    return false;
}

CWidgetCtrl* CMinimizedWidgetContainerCtrl::GetEntryWidget(uint32_t index) const {
    return index < mEntries.size() ? static_cast<CWidgetCtrl*>(mEntries[index]->mUserData) : nullptr;
}

CDesktopCtrl* CMinimizedWidgetContainerCtrl::GetDesktop() const { return static_cast<CDesktopCtrl*>(GetParent()); }

void CMinimizedWidgetContainerCtrl::Maximize(void* widget) {
    CDesktopCtrl* desktop = GetDesktop();
    if (desktop != nullptr) {
        desktop->Maximize(static_cast<CWidgetCtrl*>(widget));
    }
}

void CMinimizedWidgetContainerCtrl::MaximizeAll() { Maximize(nullptr); }

void CMinimizedWidgetContainerCtrl::Clear() {
    while (mEntries.size() > 0) {
        CWidgetCtrl* widget = GetEntryWidget(mEntries.size() - 1);
        Remove(widget);
        widget->Close();
    }
}

CDesktopCtrl::CDesktopCtrl(IGuiDebugObj* drawing) : mDrawing(drawing) {
    mMinimized = NewCtrl<CMinimizedWidgetContainerCtrl>();
    if (mMinimized != nullptr) {
        mMinimized->SetPosRel(TVector2(0.0f, 0.0f));
        mMinimized->SetColor(TColor(1.0f, 1.0f, 1.0f, 0.5f));
        AddChild(mMinimized);
    }
    SetFlags(0);
}

CDesktopCtrl::~CDesktopCtrl() {
    // Every window closes (its owner hears of it) before the desktop goes.
    Clear();
    if (mMinimized != nullptr) {
        RemoveChild(mMinimized);
        DeleteCtrl(mMinimized);
        mMinimized = nullptr;
    }
}

bool CDesktopCtrl::SetParent(ICtrl*) { return false; }
bool CDesktopCtrl::SetNextSibling(ICtrl*) { return false; }

template <class TCall>
bool CDesktopCtrl::Guarded(TCall call) {
    ++mDepth;
    const bool result = call();
    --mDepth;
    FreePending();
    return result;
}

void CDesktopCtrl::FreePending() {
    if (mDepth != 0) {
        return;
    }
    while (mPending.size() > 0) {
        CWidgetCtrl* widget = mPending[mPending.size() - 1];
        mPending.erase(mPending.end() - 1);
        DeleteCtrl(widget);
    }
}

bool CDesktopCtrl::OnMouseEvent(const input::TMouseEvent& event) {
    const uint32_t previous = mLastButtons;
    mLastButtons = event.mButtons;
    if (((previous ^ event.mButtons) & 1u) == 0 && event.mKind != input::MOUSE_EVENT_MOVE) {
        return false;
    }
    return Guarded([&] { return CComplexCtrl::OnMouseEvent(event); });
}

bool CDesktopCtrl::OnKeyboardEvent(const input::TKeyboardEvent& event) {
    return Guarded([&] { return CComplexCtrl::OnKeyboardEvent(event); });
}

bool CDesktopCtrl::Update(double elapsed) {
    Guarded([&] { return CComplexCtrl::Update(elapsed); });
    return true;
}

bool CDesktopCtrl::Draw(IGuiDebugObj* drawing) {
    return Guarded([&] {
        if (!CComplexCtrl::Draw(drawing)) {
            return false;
        }
        const TVector2 corner = GetPosAbs();
        const TVector2 sizes = GetSizes();
        drawing->DrawBox2D(corner, TVector2(corner.x + sizes.x, corner.y + sizes.y), TColor(0.0f, 0.0f, 0.0f, 1.0f),
                           TColor(0.0f, 0.0f, 0.0f, 0.0f));
        return true;
    });
}

CWidgetCtrl* CDesktopCtrl::FindChild(const char* caption) const {
    if (caption == nullptr) {
        return nullptr;
    }
    for (ICtrl* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child != mMinimized) {
            CWidgetCtrl* widget = static_cast<CWidgetCtrl*>(child);
            if (sal::StrCompare(widget->GetCaption(), caption, -1) == 0) {
                return widget;
            }
        }
    }
    if (mMinimized != nullptr) {
        for (uint32_t i = 0; i < mMinimized->GetEntryCount(); ++i) {
            CWidgetCtrl* widget = mMinimized->GetEntryWidget(i);
            if (sal::StrCompare(widget->GetCaption(), caption, -1) == 0) {
                return widget;
            }
        }
    }
    return nullptr;
}

void CDesktopCtrl::Minimize(CWidgetCtrl* widget) {
    if (mMinimized == nullptr) {
        return;
    }
    if (widget != nullptr) {
        if (widget->GetParent() == this && RemoveChild(widget)) {
            if (!mMinimized->Add(widget)) {
                AddChild(widget);  // no memory for an entry: the window stays shown
            }
        }
        return;
    }
    ICtrl* child = GetFirstChild();
    while (child != nullptr) {
        ICtrl* next = child->GetNextSibling();
        if (child != mMinimized) {
            Minimize(static_cast<CWidgetCtrl*>(child));
        }
        child = next;
    }
}

void CDesktopCtrl::Maximize(CWidgetCtrl* widget) {
    if (mMinimized == nullptr) {
        return;
    }
    if (widget != nullptr) {
        if (mMinimized->Remove(widget)) {
            AddChild(widget);
        }
        return;
    }
    while (mMinimized->GetEntryCount() > 0) {
        Maximize(mMinimized->GetEntryWidget(mMinimized->GetEntryCount() - 1));
    }
}

void CDesktopCtrl::Clear() {
    Guarded([&] {
        Minimize(nullptr);
        if (mMinimized != nullptr) {
            mMinimized->Clear();
        }
        // Windows that found no entry in the list close where they are.
        ICtrl* child = GetFirstChild();
        while (child != nullptr) {
            ICtrl* next = child->GetNextSibling();
            if (child != mMinimized) {
                static_cast<CWidgetCtrl*>(child)->Close();
            }
            child = next;
        }
        return true;
    });
}

void CDesktopCtrl::DestroyWindow(CWidgetCtrl* widget) {
    if (widget == nullptr) {
        return;
    }
    if (widget->GetParent() == this) {
        RemoveChild(widget);
    } else if (mMinimized != nullptr) {
        mMinimized->Remove(widget);
    }
    widget->SetDesktop(nullptr);
    if (mDepth > 0 && mPending.push_back(widget) != nullptr) {
        return;
    }
    DeleteCtrl(widget);
}

void CDesktopCtrl::AddWidget(CWidgetCtrl* widget) {
    if (widget == nullptr) {
        return;
    }
    widget->SetDesktop(this);
    AddChild(widget);
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
