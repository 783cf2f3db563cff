// The text label: one text rendered white into a texture through a text
// scroller, tinted with the text colour and placed vertically in the label;
// the text button adds an action raised on a click. Also the mappings from
// alignment, vertical alignment and effect identifiers to their values.
#pragma once

#include "gui/CControl.h"
#include "gui/CText.h"
#include "gui/CTextScroller.h"

namespace vdl {
namespace gui {

// 0 top, 1 middle, 2 bottom: the factor of half the free height above a text.
enum EVerticalAlignment : int32_t { eVAlignTop = 0, eVAlignMiddle = 1, eVAlignBottom = 2 };

// "left" 0, "right" 2, anything else 1.
ETextAlignment StrIdToTextAlignment(const krt::HashString<krt::CHStrMgrNS>& id);
// "none" 0, "stroke" 1, "strong" 2, "bigstroke" 3, "shadow" 4, anything else 0.
ETextEffect StrIdToTextEffect(const krt::HashString<krt::CHStrMgrNS>& id);
// "middle" 1, "bottom" 2, anything else 0.
EVerticalAlignment StrIdToVerticalAlignment(const krt::HashString<krt::CHStrMgrNS>& id);

class CTextLabel : public CControl {
public:
    enum ELabelProperty : uint32_t {
        PROP_TEXT = 13,
        PROP_ALIGN,
        PROP_EFFECT,
        PROP_TEXTCOLOR,
        PROP_FONT,
        PROP_SCROLL,
        PROP_VALIGN,
        PROP_UPPERCASE,
        PROP_STROKECOLOR,
        PROP_ONCLICK,
        PROP_LABEL_COUNT,
    };

    const char* GetClassName() const override { return "CTextLabel"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override { DrawText(canvas, nullptr); }
    void OnTick() override;
    bool OnMousePress(int32_t x, int32_t y) override;

    // Regenerates the text when the visible text or size changed (or nothing
    // was generated yet), then draws it; `size` receives the window width and
    // the text height.
    void DrawText(CCanvas* canvas, GVec2<uint32_t>* size);
    void UpdateTextParams();
    bool ChangesInTextParams() const;
    gal::TColor GetTextColor() const { return GetVisiblePropertyTColor(PROP_TEXTCOLOR); }
    gal::TColor GetStrokeColor() const { return GetVisiblePropertyTColor(PROP_STROKECOLOR); }
    const CTextScroller& GetScroller() const { return mScroller; }
    uint32_t GetGenerationCount() const { return mGenerations; }

protected:
    CTextScroller mScroller;
    TTextId mLastText;
    GVec2<float> mLastSize{0.0f, 0.0f};
    uint32_t mGenerations = 0;
};

class CTextButton : public CTextLabel {
public:
    enum EButtonProperty : uint32_t { PROP_ACTION = PROP_LABEL_COUNT };

    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    bool OnMouseRelease(int32_t x, int32_t y) override { return CControl::OnMouseRelease(x, y); }
    bool OnMouseClick(int32_t x, int32_t y) override;
};

CControl* CreateTextLabel();
CControl* CreateTextButton();

}  // namespace gui
}  // namespace vdl
