// One line of text (at most 63 characters) drawn with the debug font. The
// control sizes itself to its text: (length x character width, line height).
#pragma once

#include "krt/dbg/dsk/CSimpleCtrl.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CStaticTextCtrl : public CSimpleCtrl {
public:
    enum : int { TEXT_CAPACITY = 64 };  // bytes, terminator included

    explicit CStaticTextCtrl(const char* text = nullptr);

    // A text of TEXT_CAPACITY characters or more is refused (false): the
    // previous text and its length stay. Null counts as the empty text.
    bool SetText(const char* text);
    bool SetText(const HashString<CHStrMgrNS>& text) { return SetText(text.GetText()); }
    const char* GetText() const { return mText; }
    int GetTextLength() const { return mTextLength; }

    // (character width, line height) in pixels; resizes to the natural size.
    void SetFontSizes(const TVector2& sizes);
    TVector2 GetFontSizes() const { return mFontSizes; }
    void SetTextColor(const TColor& colour) { mTextColor = colour; }
    TColor GetTextColor() const { return mTextColor; }

    TVector2 GetNaturalSizes() const override;
    bool Draw(IGuiDebugObj* drawing) override;

protected:
    int mTextLength = 0;
    char mText[TEXT_CAPACITY] = {};
    TColor mTextColor{1.0f, 1.0f, 1.0f, 1.0f};
    TVector2 mFontSizes{10.0f, 16.0f};
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
