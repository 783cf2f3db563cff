/*
 * Implements a control without children: setters store geometry and report it to the parent, and
 * absolute positions are summed up the parent chain. Input is sorted by event kind and passed to
 * hooks that handle nothing until a derived class overrides them. Two independent state bits steer
 * this: the visible bit gates drawing, the active bit gates the hooks and the result of Update.
 */
#include "krt/dbg/dsk/CSimpleCtrl.h"

#include "krt/dbg/IGuiDebugObj.h"
#include "krt/input/TInputEvent.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

// All four edges count as inside. With the corner at (10, 10) and sizes (20, 5), the point (30,
// 15) is still a hit, so two controls that share an edge both contain the points on it, and a
// control of size zero contains its own corner.
bool IsInsideCtrl(const ICtrl& ctrl, const ICtrl::TVector2& point) {
    const ICtrl::TVector2 corner = ctrl.GetPosAbs();
    const ICtrl::TVector2 sizes = ctrl.GetSizes();
    return corner.x <= point.x && point.x <= corner.x + sizes.x && corner.y <= point.y &&
           point.y <= corner.y + sizes.y;
}

bool CSimpleCtrl::SetFlags(int flags) {
    mFlags = flags;
    return true;
}

// The value is stored before the parent is told, so a parent that reads the position back while
// handling the notice gets the new one. The notice is sent even if the position did not change, so
// a parent that sets it again from there is notified again.
bool CSimpleCtrl::SetPosRel(const TVector2& position) {
    mPosRel = position;
    if (mParent != nullptr) {
        mParent->NotifyChildChange(this, CHANGE_POSITION);
    }
    return true;
}

bool CSimpleCtrl::SetSizes(const TVector2& sizes) {
    mSizes = sizes;
    if (mParent != nullptr) {
        mParent->NotifyChildChange(this, CHANGE_SIZE);
    }
    return true;
}

void CSimpleCtrl::SetColor(const TColor& colour) { mColor = colour; }
int CSimpleCtrl::GetFlags() const { return mFlags; }
ICtrl::TVector2 CSimpleCtrl::GetPosRel() const { return mPosRel; }

// Recurses up to the root, whose relative position is taken as absolute. A control at (5, 5) in a
// parent at (100, 50) without a parent of its own gives (105, 55). Nothing is cached, so moving a
// parent moves its descendants at once.
ICtrl::TVector2 CSimpleCtrl::GetPosAbs() const {
    if (mParent == nullptr) {
        return mPosRel;
    }
    const TVector2 parent = mParent->GetPosAbs();
    return TVector2(mPosRel.x + parent.x, mPosRel.y + parent.y);
}

ICtrl::TVector2 CSimpleCtrl::GetSizes() const { return mSizes; }
ICtrl::TVector2 CSimpleCtrl::GetNaturalSizes() const { return GetSizes(); }
ICtrl::TColor CSimpleCtrl::GetColor() const { return mColor; }

// Sets only this side of the link; the parent's child list is not touched.
bool CSimpleCtrl::SetParent(ICtrl* parent) {
    mParent = parent;
    return true;
}

bool CSimpleCtrl::AddChild(ICtrl*) { return false; }
bool CSimpleCtrl::RemoveChild(ICtrl*) { return false; }

bool CSimpleCtrl::SetNextSibling(ICtrl* sibling) {
    mNextSibling = sibling;
    return true;
}

ICtrl* CSimpleCtrl::GetParent() const { return mParent; }
ICtrl* CSimpleCtrl::GetFirstChild() const { return nullptr; }
ICtrl* CSimpleCtrl::GetNextSibling() const { return mNextSibling; }

// Both setters are virtual, so overrides run here too; their results are ignored.
bool CSimpleCtrl::UnlinkParentAndSibling() {
    SetParent(nullptr);
    SetNextSibling(nullptr);
    return true;
}

bool CSimpleCtrl::NotifyChildChange(ICtrl*, int) { return false; }

bool CSimpleCtrl::OnFocusGained() {
    mHasFocus = true;
    return true;
}

void CSimpleCtrl::OnFocusLost() { mHasFocus = false; }
bool CSimpleCtrl::HasFocus() const { return mHasFocus; }
bool CSimpleCtrl::IsVisible() const { return (mState & STATE_VISIBLE) != 0; }

void CSimpleCtrl::SetVisible(bool visible) {
    mState = visible ? (mState | STATE_VISIBLE) : (mState & ~STATE_VISIBLE);
}

bool CSimpleCtrl::IsActive() const { return (mState & STATE_ACTIVE) != 0; }

void CSimpleCtrl::SetActive(bool active) {
    mState = active ? (mState | STATE_ACTIVE) : (mState & ~STATE_ACTIVE);
}

bool CSimpleCtrl::OnKeyboardEvent(const input::TKeyboardEvent& event) {
    if (!IsActive()) {
        return false;
    }
    const input::EKeyCode key = static_cast<input::EKeyCode>(event.mKeyCode);
    switch (event.mKind) {
        case input::KEYBOARD_EVENT_PRESSED:
            return OnKeyPressed(key, event);
        case input::KEYBOARD_EVENT_RELEASED:
            return OnKeyReleased(key, event);
        default:
            return false;
    }
}

bool CSimpleCtrl::OnMouseEvent(const input::TMouseEvent& event) {
    const TVector2 point(static_cast<float>(event.mX), static_cast<float>(event.mY));
    // The hit test does not depend on the active bit: an inactive control with FLAG_HIT_TEST runs
    // no hook but still reports events inside its rectangle as handled.
    const bool inside = (mFlags & FLAG_HIT_TEST) != 0 && IsInsideCtrl(*this, point);
    bool handled = false;
    if (IsActive()) {
        const int buttons = static_cast<int>(event.mButtons);
        switch (event.mKind) {
            case input::MOUSE_EVENT_DOWN:
                handled = OnMouseButtonPressed(point, buttons, event);
                break;
            case input::MOUSE_EVENT_UP:
                handled = OnMouseButtonReleased(point, buttons, event);
                break;
            case input::MOUSE_EVENT_MOVE:
                handled = OnMouseMove(point, event);
                break;
            default:
                break;
        }
    }
    return inside || handled;
}

bool CSimpleCtrl::Update(double) { return IsActive(); }

bool CSimpleCtrl::Draw(IGuiDebugObj* drawing) {
    if (!IsVisible() || drawing == nullptr) {
        return false;
    }
    const TVector2 corner = GetPosAbs();
    const TVector2 sizes = GetSizes();
    const TVector2 opposite(corner.x + sizes.x, corner.y + sizes.y);
    const TColor none(0.0f, 0.0f, 0.0f, 0.0f);
    // The frame is drawn before the control's own box and reaches 2 units beyond it on each side:
    // a box from (10, 10) to (30, 15) gets a frame from (8, 8) to (32, 17).
    if (mHasFocus && (mFlags & FLAG_FOCUS_FRAME) != 0) {
        drawing->DrawBox2D(TVector2(corner.x - 2.0f, corner.y - 2.0f), TVector2(opposite.x + 2.0f, opposite.y + 2.0f),
                           none, TColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    drawing->DrawBox2D(corner, opposite, none, mColor);
    return true;
}

bool CSimpleCtrl::OnKeyPressed(input::EKeyCode, const input::TKeyboardEvent&) { return false; }
bool CSimpleCtrl::OnKeyReleased(input::EKeyCode, const input::TKeyboardEvent&) { return false; }
bool CSimpleCtrl::OnMouseButtonPressed(const TVector2&, int, const input::TMouseEvent&) { return false; }
bool CSimpleCtrl::OnMouseButtonReleased(const TVector2&, int, const input::TMouseEvent&) { return false; }
bool CSimpleCtrl::OnMouseMove(const TVector2&, const input::TMouseEvent&) { return false; }

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
