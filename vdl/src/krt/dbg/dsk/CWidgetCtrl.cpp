#include "krt/dbg/dsk/CWidgetCtrl.h"

#include "krt/dbg/dsk/CDesktopCtrl.h"
#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/dsk/DskColors.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

namespace {

void MakePlainButton(CButtonCtrl& button) {
    button.SetColor(DskClear());
    button.mNormalColor = DskBlack();
    button.mPressedColor = DskWhite();
    button.SetTextColor(DskBlack());
}

}  // namespace

CCaption::CCaption(CWidgetCtrl* widget) : CStaticTextCtrl(nullptr), mWidget(widget) {}

bool CCaption::OnMouseButtonPressed(const TVector2& position, int, const input::TMouseEvent&) {
    if ((mWidget->GetStyleFlags() & krtDebugWidget::FLAG_MOVABLE) == 0 || !IsInsideCtrl(*this, position)) {
        return false;
    }
    if (mDragState == 0) {
        mDragState = 1;
        mLastPosition = position;
    }
    return true;
}

bool CCaption::OnMouseMove(const TVector2& position, const input::TMouseEvent&) {
    if (mDragState != 1) {
        return false;
    }
    const TVector2 at = mWidget->GetPosRel();
    TVector2 moved(at.x + position.x - mLastPosition.x, at.y + position.y - mLastPosition.y);
    const ICtrl* parent = mWidget->GetParent();
    const TVector2 bar = mWidget->GetHeadBar().GetSizes();
    const TVector2 bound = parent != nullptr ? TVector2(parent->GetSizes().x - bar.x, parent->GetSizes().y - bar.y)
                                             : TVector2(moved.x, moved.y);
    moved.x = moved.x < 0.0f ? 0.0f : (moved.x > bound.x ? bound.x : moved.x);
    moved.y = moved.y < 0.0f ? 0.0f : (moved.y > bound.y ? bound.y : moved.y);
    mWidget->SetPosRel(moved);
    mLastPosition = position;
    return true;
}

bool CCaption::OnMouseButtonReleased(const TVector2&, int, const input::TMouseEvent&) {
    if (!HasFocus() || mDragState != 1) {
        return false;
    }
    mDragState = 0;
    return true;
}

CHeadBar::CHeadBar(CWidgetCtrl* widget)
    : mWidget(widget), mCaption(widget), mRollButton("-", nullptr), mMinimizeButton("_", nullptr),
      mCloseButton("X", nullptr) {
    MakePlainButton(mRollButton);
    MakePlainButton(mMinimizeButton);
    MakePlainButton(mCloseButton);
    mCaption.SetFontSizes(TVector2(8.0f, 13.0f));
    mCaption.SetTextColor(DskWhite());
    mCaption.SetText("Unnamed");
    const int flags = widget->GetStyleFlags();
    if ((flags & krtDebugWidget::FLAG_ROLL_BUTTON) != 0) {
        mRollButton.mOnClick = CButtonCtrl::TOnClick(this, &CHeadBar::ToggleRoll);
        AddChild(&mRollButton);
    }
    AddChild(&mCaption);
    if ((flags & krtDebugWidget::FLAG_MINIMIZE_BUTTON) != 0) {
        mMinimizeButton.mOnClick = CButtonCtrl::TOnClick(this, &CHeadBar::Minimize);
        AddChild(&mMinimizeButton);
    }
    if ((flags & krtDebugWidget::FLAG_CLOSE_BUTTON) != 0) {
        mCloseButton.mOnClick = CButtonCtrl::TOnClick(this, &CHeadBar::Close);
        AddChild(&mCloseButton);
    }
}

CHeadBar::~CHeadBar() {
    while (GetFirstChild() != nullptr) {
        RemoveChild(GetFirstChild());
    }
}

void CHeadBar::ToggleRoll(void*) {
    mWidget->SetRolled(!mWidget->IsRolled());
    mRollButton.SetText(mWidget->IsRolled() ? "+" : "-");
}

void CHeadBar::Minimize(void*) {
    if (CDesktopCtrl* desktop = mWidget->GetDesktop()) {
        desktop->Minimize(mWidget);
    }
}

void CHeadBar::Close(void*) { mWidget->Close(); }

CFootBar::~CFootBar() {
    for (CButtonCtrl* button : mButtons) {
        RemoveChild(button);
        DeleteCtrl(button);
    }
}

bool CFootBar::AddButton(const char* text, const CButtonCtrl::TOnClick& onClick, void* userData) {
    if ((mWidget->GetStyleFlags() & krtDebugWidget::FLAG_FOOT_BUTTONS) == 0) {
        return false;
    }
    CButtonCtrl* button = NewCtrl<CButtonCtrl>(text, userData);
    if (button == nullptr) {
        return false;
    }
    if (mButtons.push_back(button) == nullptr) {
        DeleteCtrl(button);
        return false;
    }
    MakePlainButton(*button);
    button->mOnClick = onClick;
    AddChild(button);
    return true;
}

bool CFootBar::RemoveButton(const char* text) {
    if (text == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < mButtons.size(); ++i) {
        CButtonCtrl* button = mButtons[i];
        if (sal::StrCompare(button->GetText(), text, -1) == 0) {
            mButtons.erase(mButtons.begin() + i);
            RemoveChild(button);
            DeleteCtrl(button);
            return true;
        }
    }
    return false;
}

CWidgetCtrl::CWidgetCtrl(const TColor& colour, int styleFlags, ICtrl* content)
    : mStyleFlags(styleFlags), mContent(content) {
    mHeadBar = NewCtrl<CHeadBar>(this);
    mFootBar = NewCtrl<CFootBar>(this);
    AddChild(mHeadBar);
    AddChild(mContent);
    AddChild(mFootBar);
    if (mFootBar != nullptr) {
        mFootBar->SetSizes(TVector2(0.0f, 10.0f));
    }
    SetColor(colour);
}

CWidgetCtrl::~CWidgetCtrl() {
    while (GetFirstChild() != nullptr) {
        RemoveChild(GetFirstChild());
    }
    DeleteCtrl(mFootBar);
    DeleteCtrl(mContent);
    DeleteCtrl(mHeadBar);
}

void CWidgetCtrl::SetColor(const TColor& colour) {
    mColor = colour;
    if (mHeadBar != nullptr) {
        mHeadBar->SetColor(TColor(colour.x / 2.0f, colour.y / 2.0f, colour.z / 2.0f, 0.5f));
    }
    if (mContent != nullptr) {
        mContent->SetColor(DskClear());
    }
    if (mFootBar != nullptr) {
        mFootBar->SetColor(TColor(1.0f, 1.0f, 0.0f, 1.0f));
    }
}

void CWidgetCtrl::SetFontSizes(const TVector2& sizes) {
    if (mHeadBar != nullptr) {
        mHeadBar->GetCaption().SetFontSizes(sizes);
    }
}

void CWidgetCtrl::SetCaption(const char* text) {
    if (mHeadBar != nullptr) {
        mHeadBar->GetCaption().SetText(text);
    }
}

void CWidgetCtrl::SetRolled(bool rolled) {
    if (rolled == mRolled) {
        return;
    }
    if (mContent != nullptr) {
        mContent->SetActive(!rolled);
        if (rolled) {
            RemoveChild(mContent);
        } else {
            RemoveChild(mFootBar);
            AddChild(mContent);
            AddChild(mFootBar);
        }
    }
    mRolled = rolled;
}

void CWidgetCtrl::Close() {
    if (mClosed) {
        return;
    }
    mClosed = true;
    if (!mOnClose.empty()) {
        const krtDebugWidget::TOnClose onClose = mOnClose;
        mOnClose = krtDebugWidget::TOnClose();
        onClose(krtDebugWidget(this));
    }
    if (mDesktop != nullptr) {
        mDesktop->DestroyWindow(this);
        return;
    }
    if (GetParent() != nullptr) {
        GetParent()->RemoveChild(this);
    }
    DeleteCtrl(this);
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
