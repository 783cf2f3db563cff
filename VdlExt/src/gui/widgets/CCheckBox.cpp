/*
 * Draws a check box with a text label and toggles it when a press is followed by a release, from
 * the mouse or the OK key. The input handlers just set mPressed and mReleased; OnTick turns them
 * into a raised action and a new PROP_CHECKED value. Redraw blends the unchecked and checked
 * pictures by that value, after rebuilding the label and pictures through GenerateSprites if
 * mDirty is set.
 */
#include "VdlExt/gui/CCheckBox.h"

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "gui/CTextLabel.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"
#include "krt/input/EKeyCode.h"

namespace vdl {
namespace gui {

CControl* CreateCheckBox() { return new CCheckBox(); }

bool CCheckBox::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mDirty = true;
    return result;
}

void CCheckBox::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty<TTextId>(PROP_TEXT, Key(gid_text), TTextId());
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_FILE, Key(gid_file), TStrId("gui/tex/gr4_multiplayer_login_remember_off.tex"));
    RegisterProperty<TStrId>(PROP_FILE_CHECKED, Key(gid_file_checked),
                             TStrId("gui/tex/gr4_multiplayer_login_remember_on.tex"));
    RegisterProperty<gal::TColor>(PROP_COLOR, Key(gid_color), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<TStrId>(PROP_ACTION, Key(gid_action), TStrId());
    RegisterProperty<TStrId>(PROP_EFFECT, Key(gid_effect), Key(gid_none));
    RegisterProperty<bool>(PROP_INTERACTIVE, Key(gid_interactive), true);
    // The one property here registered with a curve. Redraw reads its visible value as a blend, so
    // values between 0 and 1 are expected there. The default of 1 means checked.
    RegisterProperty(PROP_CHECKED, Key(gid_checked), 1.0f, true, CURVE_BEZIER, 650);
    RegisterProperty(PROP_CHECKBOXWIDTH, Key(gid_checkboxwidth), 24.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ALIGN, Key(gid_align), Key(gid_right));
}

// Returns true even when the control is not interactive; the press is then taken without being
// recorded, so the release does nothing.
bool CCheckBox::OnMousePress(int32_t, int32_t) {
    if (GetPropertyBool(PROP_INTERACTIVE)) mPressed = true;
    return true;
}

// The position is ignored: a release counts wherever it happens, provided a press was recorded
// first.
bool CCheckBox::OnMouseRelease(int32_t, int32_t) {
    if (mPressed) {
        mPressed = false;
        mReleased = true;
    }
    return true;
}

bool CCheckBox::OnKeyPress(EKeyCode key) {
    if (key != krt::input::KEY_OK || !GetPropertyBool(PROP_INTERACTIVE)) return false;
    mPressed = true;
    return true;
}

// An OK release returns true even if no press was recorded, whereas OnKeyPress returns false for a
// control that is not interactive.
bool CCheckBox::OnKeyRelease(EKeyCode key) {
    if (key != krt::input::KEY_OK) return false;
    if (mPressed) {
        mPressed = false;
        mReleased = true;
    }
    return true;
}

void CCheckBox::OnTick() {
    if (gamewidget::TextStateChanged(mContext, mLanguageStamp, GetPropertyBool(PROP_INTERACTIVE), mLastInteractive,
                                     mDirty)) {
        ++mValueCounter;
    }
    // The control must have focus at the tick itself. A release without focus, or one followed by
    // a new press before the tick, is dropped, because mReleased is cleared below in either case.
    if (!mPressed && IsFocused() && mReleased) {
        TStrId action = GetPropertyStrId(PROP_ACTION);
        // Without an explicit action, the label's text id serves as the action name if such an
        // identifier exists. If neither gives a name, no action is raised but the box still
        // toggles.
        if (action.IsEmpty()) action = gamewidget::ExistingIdentifier(GetPropertyTextId(PROP_TEXT).GetText());
        if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
        // Zero becomes 1 and any other value becomes 0, so 0.4 also turns into 0. This runs after
        // the action has been raised.
        SetPropertyTReal(PROP_CHECKED, GetPropertyTReal(PROP_CHECKED) == 0.0f ? 1.0f : 0.0f, false);
    }
    mReleased = false;
}

void CCheckBox::GenerateSprites() {
    const char* text = gamewidget::TranslatedOrSelf(mContext, GetPropertyTextId(PROP_TEXT).GetText());
    const uint32_t font = gamewidget::FontId(GetPropertyTReal(PROP_FONT));
    // Keeps 48 units free of text, whatever PROP_CHECKBOXWIDTH says: a width of 200 leaves 152. A
    // width of 30 gives -18, which is raised to 0 below.
    const int32_t width = SaturateToInt(double(GetVisiblePropertyTReal(PROP_WIDTH)) - 48.0);
    GVec2<int> size(0, 0);
    mLabel = gamewidget::RenderText(mContext, text, font, GVec2<int>(width > 0 ? width : 0, 256), eTextAlignLeft,
                                    StrIdToTextEffect(GetPropertyStrId(PROP_EFFECT)), &size);
    mTextSize = GVec2<float>(float(size.x), float(size.y));
    // The text provider belongs to the context and serves other controls too, so it is put back to
    // font 0 once the label is rendered.
    if (mContext != nullptr && mContext->mTextProvider != nullptr) mContext->mTextProvider->SetFont(0);
    const TStrId file = GetPropertyStrId(PROP_FILE);
    // An empty file name leaves the picture loaded earlier in place; the same holds for the
    // checked one.
    if (!file.IsEmpty()) mUnchecked = gamewidget::LoadPicture(mContext, file);
    const TStrId checked = GetPropertyStrId(PROP_FILE_CHECKED);
    if (!checked.IsEmpty()) mChecked = gamewidget::LoadPicture(mContext, checked);
    mDirty = false;
    // Stored with the finished label so that OnTick can tell when the translations have changed
    // since.
    mLanguageStamp = gamewidget::TranslationStamp(mContext);
}

void CCheckBox::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    canvas->Clear();
    if (mDirty) GenerateSprites();
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float boxWidth = GetVisiblePropertyTReal(PROP_CHECKBOXWIDTH);
    const float checked = GetVisiblePropertyTReal(PROP_CHECKED);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    gal::TColor textColour = GetVisiblePropertyTColor(PROP_TEXTCOLOR);
    // A control that is not interactive shows its label at half opacity; the box pictures keep
    // theirs.
    if (!GetPropertyBool(PROP_INTERACTIVE)) textColour.a *= 0.5f;
    textColour = gamewidget::Clamped(textColour);
    if (mLabel.mTexture) {
        if (GetPropertyStrId(PROP_ALIGN) == Key(gid_left)) {
            // A label that fits is centred vertically: height 40 and text 24 give y = 8. A taller
            // one starts at the top instead, in a 480 by 320 section with the same origin.
            if (!(h < mTextSize.y)) {
                canvas->DrawSprite(0.0f, (h - mTextSize.y) * 0.5f, mLabel, textColour, 0.0f);
            } else {
                canvas->EnterSection(canvas->GetOrigin(), GVec2<float>(0.0f, 0.0f), GVec2<float>(480.0f, 320.0f));
                canvas->DrawSprite(0.0f, 0.0f, mLabel, textColour, 0.0f);
                canvas->LeaveSection();
            }
        } else {
            // The label ends 4 units before the box. With w = 200, a box of 24 and text 60 wide, x
            // is 112.
            canvas->DrawSprite(w - boxWidth - 4.0f - mTextSize.x, (h - mTextSize.y) * 0.5f, mLabel, textColour, 0.0f);
        }
    }
    const gal::TColor tint = GetVisiblePropertyTColor(PROP_COLOR);
    // Cross-fade: at checked = 0.25 and alpha 1 the unchecked picture gets 0.75 and the checked
    // one 0.25. At exactly 0 or 1 a single picture is drawn. The alpha of PROP_COLOR is not used.
    if (mUnchecked.mTexture && checked < 1.0f) {
        canvas->DrawSprite(w - boxWidth, 0.0f, mUnchecked,
                           gamewidget::Clamped(gal::TColor(tint.r, tint.g, tint.b, alpha * (1.0f - checked))), 0.0f);
    }
    if (mChecked.mTexture && checked > 0.0f) {
        canvas->DrawSprite(w - boxWidth, 0.0f, mChecked,
                           gamewidget::Clamped(gal::TColor(tint.r, tint.g, tint.b, alpha * checked)), 0.0f);
    }
}

}  // namespace gui
}  // namespace vdl
