#include "krt/dbg/dsk/CStaticTextCtrl.h"

#include "krt/dbg/IGuiDebugObj.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

CStaticTextCtrl::CStaticTextCtrl(const char* text) {
    mColor = TColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (text != nullptr) {
        SetText(text);
    }
}

bool CStaticTextCtrl::SetText(const char* text) {
    const char* source = text != nullptr ? text : "";
    const int32_t length = sal::StrLength(source);
    if (length >= TEXT_CAPACITY) {
        return false;
    }
    sal::StrCopy(mText, TEXT_CAPACITY, source, length + 1);
    mTextLength = length;
    SetSizes(GetNaturalSizes());
    return true;
}

void CStaticTextCtrl::SetFontSizes(const TVector2& sizes) {
    mFontSizes = sizes;
    SetSizes(GetNaturalSizes());
}

ICtrl::TVector2 CStaticTextCtrl::GetNaturalSizes() const {
    return TVector2(static_cast<float>(mTextLength) * mFontSizes.x, mFontSizes.y);
}

bool CStaticTextCtrl::Draw(IGuiDebugObj* drawing) {
    if (!CSimpleCtrl::Draw(drawing)) {
        return false;
    }
    // The drawing object moves uncentred text half a cell right and down.
    const TVector2 corner = GetPosAbs();
    const TVector2 origin(corner.x - mFontSizes.x / 2.0f, corner.y - mFontSizes.y / 2.0f);
    drawing->DrawText(origin, mText, false, mTextColor, 1.0f);
    return true;
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
