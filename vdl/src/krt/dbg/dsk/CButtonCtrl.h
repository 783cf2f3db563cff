// A static text that calls its click delegate with its user data when a
// release lands inside it; the text shows the pressed colour from a press
// inside until a release inside or the loss of the focus.
#pragma once

#include "dtl/delegate.h"
#include "krt/dbg/dsk/CStaticTextCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CButtonCtrl : public CStaticTextCtrl {
public:
    using TOnClick = dtl::delegate<void(void*)>;

    CButtonCtrl(const char* text, void* userData);

    bool OnMouseButtonPressed(const TVector2& position, int buttons, const input::TMouseEvent& event) override;
    bool OnMouseButtonReleased(const TVector2& position, int buttons, const input::TMouseEvent& event) override;
    void OnFocusLost() override;

    // Sets the text, normal and pressed colours at once.
    void SetTextColors(const TColor& colour) {
        mNormalColor = colour;
        mPressedColor = colour;
        mTextColor = colour;
    }
    bool IsPressed() const { return mPressed; }

    void* mUserData;
    TOnClick mOnClick;
    bool mPressed = false;
    TColor mNormalColor{0.0f, 0.0f, 0.0f, 1.0f};
    TColor mPressedColor{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
