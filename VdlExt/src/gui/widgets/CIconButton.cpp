/*
 * Runs a button made of an icon and a label to its right, with a highlight that fades after a
 * press. Press starts the fade and records the click, the release handlers clear mPressed, and
 * OnTick raises the action when the fade is far enough along, the button is released and the focus
 * is still there. Redraw blends the icon between its two colours by the same highlight value. The
 * label and icon are cached, and mDirty asks Redraw to rebuild them first.
 */
#include "VdlExt/gui/CIconButton.h"

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "gui/CTextLabel.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace gui {

CControl* CreateIconButton() { return new CIconButton(); }

bool CIconButton::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mDirty = true;
    return result;
}

void CIconButton::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty<TTextId>(PROP_TEXT, Key(gid_text), TTextId());
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_FILE, Key(gid_file), TStrId());
    RegisterProperty<gal::TColor>(PROP_COLOR1, Key(gid_color1), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_COLOR2, Key(gid_color2), gal::TColor(1.0f, 1.0f, 0.2f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty(PROP_HIGHLIGHT, Key(gid_highlight), 0.0f, true, CURVE_BEZIER, 1000);
    RegisterProperty(PROP_TEXTMARGIN, Key(gid_textmargin), 48.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ACTION, Key(gid_action), TStrId());
    RegisterProperty<TStrId>(PROP_EFFECT, Key(gid_effect), Key(gid_none));
    RegisterProperty<bool>(PROP_INTERACTIVE, Key(gid_interactive), true);
}

void CIconButton::Press() {
    // The order matters: the first call jumps to full highlight, the second sets the target to 0
    // and lets the value fade. Swapped, the button would stay lit.
    SetPropertyTReal(PROP_HIGHLIGHT, 1.0f, true);
    SetPropertyTReal(PROP_HIGHLIGHT, 0.0f, false);
    mPressed = true;
    mClicked = true;
}

bool CIconButton::OnMousePress(int32_t, int32_t) {
    // A button that is not interactive still takes the mouse press but starts nothing. The key
    // handler, in contrast, passes the key on.
    if (GetPropertyBool(PROP_INTERACTIVE)) Press();
    return true;
}

bool CIconButton::OnMouseRelease(int32_t, int32_t) {
    mPressed = false;
    return true;
}

bool CIconButton::OnKeyPress(EKeyCode key) {
    if (key != krt::input::KEY_OK || !GetPropertyBool(PROP_INTERACTIVE)) return false;
    Press();
    return true;
}

bool CIconButton::OnKeyRelease(EKeyCode key) {
    if (key != krt::input::KEY_OK) return false;
    mPressed = false;
    return true;
}

void CIconButton::OnTick() {
    if (gamewidget::TextStateChanged(mContext, mLanguageStamp, GetPropertyBool(PROP_INTERACTIVE), mLastInteractive,
                                     mDirty)) {
        ++mValueCounter;
    }
    const float highlight = GetVisiblePropertyTReal(PROP_HIGHLIGHT);
    const bool focused = IsFocused();
    // The action waits until the highlight has faded below 0.4, so the flash is seen before the
    // action takes effect.
    if (focused && highlight >= 0.4f) return;
    // Losing the focus during the fade cancels the click and ends the highlight at once.
    if (!focused && highlight != 0.0f) {
        SetPropertyTReal(PROP_HIGHLIGHT, 0.0f, true);
        mPressed = false;
        mClicked = false;
        return;
    }
    if (mPressed) return;
    if (focused && mClicked) {
        TStrId action = GetPropertyStrId(PROP_ACTION);
        // The text key stands in for a missing action. The result can still be empty, and then
        // nothing is raised.
        if (action.IsEmpty()) action = gamewidget::ExistingIdentifier(GetPropertyTextId(PROP_TEXT).GetText());
        if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
    }
    mClicked = false;
}

void CIconButton::GenerateSprites() {
    const char* text = gamewidget::TranslatedOrSelf(mContext, GetPropertyTextId(PROP_TEXT).GetText());
    GVec2<int> size(0, 0);
    mLabel = gamewidget::RenderText(mContext, text, gamewidget::FontId(GetPropertyTReal(PROP_FONT)),
                                    GVec2<int>(256, 256), eTextAlignLeft,
                                    StrIdToTextEffect(GetPropertyStrId(PROP_EFFECT)), &size);
    // The measured size is kept because Redraw centres the label by its height, not by the height
    // of the 256 by 256 box.
    mTextSize = GVec2<float>(float(size.x), float(size.y));
    // The provider is shared through the context, so its font goes back to 0 after use.
    if (mContext != nullptr && mContext->mTextProvider != nullptr) mContext->mTextProvider->SetFont(0);
    const TStrId file = GetPropertyStrId(PROP_FILE);
    if (!file.IsEmpty()) mIcon = gamewidget::LoadPicture(mContext, file);
    mDirty = false;
    mLanguageStamp = gamewidget::TranslationStamp(mContext);
}

void CIconButton::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    canvas->Clear();
    if (mDirty) GenerateSprites();
    gal::TColor rest = GetVisiblePropertyTColor(PROP_COLOR1);
    gal::TColor lit = GetVisiblePropertyTColor(PROP_COLOR2);
    gal::TColor textColour = GetVisiblePropertyTColor(PROP_TEXTCOLOR);
    if (!GetPropertyBool(PROP_INTERACTIVE)) {
        rest.a *= 0.5f;
        lit.a *= 0.5f;
        textColour.a *= 0.5f;
    }
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float k = GetVisiblePropertyTReal(PROP_HIGHLIGHT);
    if (mIcon.mTexture) {
        // The two weights add up to 1: at a highlight of 0.4 the icon has 60 percent of the
        // resting colour and 40 percent of the lit one.
        canvas->DrawSprite(0.0f, 0.0f, mIcon, gamewidget::Blend(rest, 1.0f - k, lit, k), 0.0f);
    }
    if (mLabel.mTexture) {
        // The label is centred and then raised by 2: a height of 64 and a text height of 20 give y
        // = 20.
        canvas->DrawSprite(GetVisiblePropertyTReal(PROP_TEXTMARGIN), (h - mTextSize.y) * 0.5f - 2.0f, mLabel,
                           gamewidget::Clamped(textColour), 0.0f);
    }
}

}  // namespace gui
}  // namespace vdl
