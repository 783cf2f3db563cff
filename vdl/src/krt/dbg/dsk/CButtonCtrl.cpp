#include "krt/dbg/dsk/CButtonCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

CButtonCtrl::CButtonCtrl(const char* text, void* userData) : CStaticTextCtrl(nullptr), mUserData(userData) {
    SetText(text);
    mTextColor = mNormalColor;
    mColor = TColor(0.0f, 0.0f, 0.0f, 0.0f);
}

bool CButtonCtrl::OnMouseButtonPressed(const TVector2& position, int, const input::TMouseEvent&) {
    if (!IsInsideCtrl(*this, position)) {
        return false;
    }
    mPressed = true;
    mTextColor = mPressedColor;
    return true;
}

bool CButtonCtrl::OnMouseButtonReleased(const TVector2& position, int, const input::TMouseEvent&) {
    if (!IsInsideCtrl(*this, position)) {
        return false;
    }
    mPressed = false;
    mTextColor = mNormalColor;
    if (!mOnClick.empty()) {
        mOnClick(mUserData);
    }
    return true;
}

void CButtonCtrl::OnFocusLost() {
    mPressed = false;
    mHasFocus = false;
    mTextColor = mNormalColor;
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
