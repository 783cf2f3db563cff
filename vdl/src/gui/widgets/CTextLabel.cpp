#include "gui/CTextLabel.h"

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/CLayout.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

ETextAlignment StrIdToTextAlignment(const krt::HashString<krt::CHStrMgrNS>& id) {
    if (id == Key(gid_left)) return eTextAlignLeft;
    if (id == Key(gid_right)) return eTextAlignRight;
    return eTextAlignCenter;
}

ETextEffect StrIdToTextEffect(const krt::HashString<krt::CHStrMgrNS>& id) {
    if (id == Key(gid_stroke)) return eTextEffectStroke;
    if (id == Key(gid_strong)) return eTextEffectStrong;
    if (id == Key(gid_bigstroke)) return eTextEffectBigStroke;
    if (id == Key(gid_shadow)) return eTextEffectShadow;
    return eTextEffectNone;
}

EVerticalAlignment StrIdToVerticalAlignment(const krt::HashString<krt::CHStrMgrNS>& id) {
    if (id == Key(gid_middle)) return eVAlignMiddle;
    if (id == Key(gid_bottom)) return eVAlignBottom;
    return eVAlignTop;
}

CControl* CreateTextLabel() { return new CTextLabel(); }
CControl* CreateTextButton() { return new CTextButton(); }

void CTextLabel::RegisterProperties() {
    CControl::RegisterProperties();
    const gal::TColor white(1.0f, 1.0f, 1.0f, 1.0f);
    RegisterProperty<TTextId>(PROP_TEXT, Key(gid_text), TTextId());
    RegisterProperty<TStrId>(PROP_ALIGN, Key(gid_align), Key(gid_left));
    RegisterProperty<TStrId>(PROP_EFFECT, Key(gid_effect), Key(gid_stroke));
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), white);
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_SCROLL, Key(gid_scroll), false);
    RegisterProperty<TStrId>(PROP_VALIGN, Key(gid_valign), Key(gid_top));
    RegisterProperty<bool>(PROP_UPPERCASE, Key(gid_uppercase), false);
    RegisterProperty<gal::TColor>(PROP_STROKECOLOR, Key(gid_strokecolor), white);
    RegisterProperty<TStrId>(PROP_ONCLICK, Key(gid_onclick), TStrId());
}

bool CTextLabel::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    mScroller.SetScroll(GetPropertyBool(PROP_SCROLL));
    SetPropertyBool(PROP_FOCUSABLE, !GetPropertyStrId(PROP_ONCLICK).IsEmpty());
    return result;
}

void CTextLabel::OnTick() {
    CControl::OnTick();
    if (mScroller.OnTick()) {
        Update();
    }
}

bool CTextLabel::OnMousePress(int32_t x, int32_t y) {
    const TStrId action = GetPropertyStrId(PROP_ONCLICK);
    if (action.IsEmpty()) {
        return false;
    }
    CControl::OnMousePress(x, y);
    if (mLayout != nullptr) {
        mLayout->RaiseAction(action);
    }
    return true;
}

void CTextLabel::UpdateTextParams() {
    mLastText = GetVisiblePropertyTextId(PROP_TEXT);
    mLastSize = GetSize();
}

bool CTextLabel::ChangesInTextParams() const {
    const GVec2<float> size = GetVisibleSize();
    return size.x != mLastSize.x || size.y != mLastSize.y || !(GetVisiblePropertyTextId(PROP_TEXT) == mLastText);
}

void CTextLabel::DrawText(CCanvas* canvas, GVec2<uint32_t>* size) {
    if (canvas == nullptr) {
        return;
    }
    const ETextAlignment alignment = StrIdToTextAlignment(GetPropertyStrId(PROP_ALIGN));
    const ETextEffect effect = StrIdToTextEffect(GetPropertyStrId(PROP_EFFECT));
    const float v = float(StrIdToVerticalAlignment(GetPropertyStrId(PROP_VALIGN)));
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider != nullptr && (ChangesInTextParams() || !mScroller.GetTexture())) {
        UpdateTextParams();
        provider->mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
        const double font = GetPropertyTReal(PROP_FONT);
        mScroller.SetFontParameters(GetSize(), uint32_t(alignment), uint32_t(effect),
                                    uint32_t(SaturateToInt(font < 0.0 ? 0.0 : font)));
        mScroller.Init(mLastText, mContext, GetPropertyBool(PROP_UPPERCASE));
        provider->SetFont(0);
        ++mGenerations;
    }
    canvas->Clear();
    canvas->SetBlendMode(BLEND_ALPHA);
    const float height = mScroller.GetHeight();
    // A first line pushed down by an accented capital is drawn higher, its
    // accent above the box, so that its baseline meets its neighbours'.
    const float rise = mScroller.GetRise();
    const float y = v * (GetVisiblePropertyTReal(PROP_HEIGHT) - height) * 0.5f - rise;
    if (mScroller.GetSprite().mTexture) {
        if (rise > 0.0f) {
            canvas->EnterSection(canvas->GetOrigin(), GVec2<float>(0.0f, -rise),
                                 GVec2<float>(GetVisiblePropertyTReal(PROP_WIDTH), GetVisiblePropertyTReal(PROP_HEIGHT)));
        }
        canvas->DrawSprite(0.0f, y, FromGfxSpriteDesc(mScroller.GetSprite()), GetTextColor(), 0.0f);
        if (rise > 0.0f) canvas->LeaveSection();
    }
    if (size != nullptr) {
        const int32_t width = SaturateToInt(mScroller.GetWindowWidth());
        *size = GVec2<uint32_t>(uint32_t(width < 0 ? 0 : width), uint32_t(SaturateToInt(height)));
    }
}

void CTextButton::RegisterProperties() {
    CTextLabel::RegisterProperties();
    RegisterProperty<TStrId>(PROP_ACTION, Key(gid_action), TStrId());
}

bool CTextButton::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CTextLabel::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    return result;
}

bool CTextButton::OnMouseClick(int32_t, int32_t) {
    const TStrId action = GetPropertyStrId(PROP_ACTION);
    if (action.IsEmpty()) {
        return false;
    }
    if (mLayout != nullptr) {
        mLayout->RaiseAction(action);
    }
    return true;
}

}  // namespace gui
}  // namespace vdl
