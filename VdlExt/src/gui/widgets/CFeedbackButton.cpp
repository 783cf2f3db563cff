/*
 * Runs a push button that flashes first and acts afterwards. A press sets the target of "blink" to
 * 1 and marks the button as pressed and clicked; Redraw turns the visible, moving value of "blink"
 * into flashes between two colour sets. OnTick raises the action once the visible value has
 * reached 1, the press has ended and the button still has the focus. A button with a "highlightif"
 * other than -1 belongs to an option group, and its lit state then follows "option". Text and
 * pictures are cached by GenerateSprites and rebuilt when mRegenerate is set.
 */
#include "VdlExt/gui/CFeedbackButton.h"

#include <cmath>
#include <cstring>

#include "GameWidgetSupport.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "gui/CTextLabel.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace gui {

CControl* CreateFeedbackButton() { return new CFeedbackButton(); }

bool CFeedbackButton::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    // Set after the base Init, so the button can take the focus whatever that call left in the
    // property. OnTick drops clicks on a button without focus.
    SetPropertyBool(PROP_FOCUSABLE, true);
    mRegenerate = true;
    return result;
}

void CFeedbackButton::RegisterProperties() {
    CControl::RegisterProperties();
    const gal::TColor black(0.0f, 0.0f, 0.0f, 1.0f);
    const gal::TColor white(1.0f, 1.0f, 1.0f, 1.0f);
    RegisterProperty<TTextId>(PROP_TEXT, Key(gid_text), TTextId());
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_COLOR, Key(gid_color), black);
    RegisterProperty<gal::TColor>(PROP_COLOR2, Key(gid_color2), black);
    RegisterProperty<gal::TColor>(PROP_BGCOLOR1, Key(gid_bgcolor1), gal::TColor(1.0f, 1.0f, 1.0f, 0.8f));
    RegisterProperty<gal::TColor>(PROP_BGCOLOR2, Key(gid_bgcolor2), gal::TColor(1.0f, 0.9f, 0.2f, 0.9f));
    RegisterProperty<gal::TColor>(PROP_BORDERCOLOR1, Key(gid_bordercolor1), white);
    RegisterProperty<gal::TColor>(PROP_BORDERCOLOR2, Key(gid_bordercolor2), gal::TColor(1.0f, 0.9f, 0.5f, 1.0f));
    RegisterProperty(PROP_BLINK, Key(gid_blink), 0.0f, true, CURVE_BEZIER, 600);
    RegisterProperty(PROP_BORDER, Key(gid_border), 1.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_BLINKCOUNT, Key(gid_blinkcount), 3.0f, false, CURVE_NONE, 0);
    // The value -1 marks a plain button. Another value makes it one choice of a group, lit while
    // "option" equals that value.
    RegisterProperty(PROP_HIGHLIGHTIF, Key(gid_highlightif), -1.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_OPTION, Key(gid_option), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ALIGN, Key(gid_align), Key(gid_center));
    RegisterProperty<TStrId>(PROP_FILE_ON, Key(gid_file_on), TStrId());
    RegisterProperty<TStrId>(PROP_FILE_OFF, Key(gid_file_off), TStrId());
    // A negative value is a conditional default: Redraw turns -4 into a shift of 4 when there is
    // an "on" picture, and into 0 when there is none.
    RegisterProperty(PROP_PRESSEDOFFSET, Key(gid_pressedoffset), -4.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), white);
    RegisterProperty(PROP_TEXTOFFSET, Key(gid_textoffset), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_AUTOOFF, Key(gid_autooff), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_EFFECT, Key(gid_effect), Key(gid_none));
    RegisterProperty<TStrId>(PROP_ACTION, Key(gid_action), TStrId());
    RegisterProperty<bool>(PROP_INTERACTIVE, Key(gid_interactive), true);
    RegisterProperty(PROP_TEXTOFFSETX, Key(gid_textoffsetx), 0.0f, false, CURVE_NONE, 0);
}

bool CFeedbackButton::OnMousePress(int32_t, int32_t) {
    if (!GetPropertyBool(PROP_INTERACTIVE)) return false;
    // This moves the target and leaves the visible value to travel there, and that travel is the
    // flashing. The action waits in OnTick for its end.
    SetPropertyTReal(PROP_BLINK, 1.0f, false);
    const float highlightIf = GetPropertyTReal(PROP_HIGHLIGHTIF);
    // Choosing an option happens at the press, before the action is raised.
    if (highlightIf != -1.0f) SetPropertyTReal(PROP_OPTION, highlightIf, false);
    mPressed = true;
    mClicked = true;
    return true;
}

bool CFeedbackButton::OnMouseRelease(int32_t x, int32_t y) {
    // A release without a press that this button accepted is left to others.
    if (!mPressed) return false;
    const int32_t w = SaturateToInt(GetPropertyTReal(PROP_WIDTH));
    const int32_t h = SaturateToInt(GetPropertyTReal(PROP_HEIGHT));
    // 64-bit sums: a width near the 32-bit limit must not wrap the margin.
    if (x < -kReleaseMargin || y < -kReleaseMargin || int64_t(x) >= int64_t(w) + kReleaseMargin ||
        int64_t(y) >= int64_t(h) + kReleaseMargin) {
        // Letting go beyond the margin cancels the click but still ends the press. The flash runs
        // to its end and OnTick then raises nothing.
        mClicked = false;
    }
    mPressed = false;
    ++mValueCounter;
    return true;
}

bool CFeedbackButton::OnKeyPress(EKeyCode key) {
    if (key != krt::input::KEY_OK || !GetPropertyBool(PROP_INTERACTIVE)) return false;
    SetPropertyTReal(PROP_BLINK, 1.0f, false);
    mPressed = true;
    mClicked = true;
    return true;
}

bool CFeedbackButton::OnKeyRelease(EKeyCode key) {
    if (key != krt::input::KEY_OK || !GetPropertyBool(PROP_INTERACTIVE)) return false;
    mPressed = false;
    return true;
}

void CFeedbackButton::OnTick() {
    if (gamewidget::TranslationStamp(mContext) != mTranslationStamp) {
        ++mValueCounter;
        mRegenerate = true;
    }
    const float blink = GetVisiblePropertyTReal(PROP_BLINK);
    if (!IsFocused()) {
        // The chosen button of an option group stays lit whatever holds the
        // focus: "option" alone drives it (Redraw).
        const float highlightIf = GetPropertyTReal(PROP_HIGHLIGHTIF);
        const bool chosen = highlightIf != -1.0f && GetVisiblePropertyTReal(PROP_OPTION) == highlightIf;
        if (blink != 0.0f && !chosen) {
            // Both the visible value and the target are cleared, so the button goes dark at once
            // instead of flashing backwards on its way to 0. A click that was still waiting is
            // dropped with it.
            SetVisiblePropertyTReal(PROP_BLINK, 0.0f);
            SetPropertyTReal(PROP_BLINK, 0.0f, false);
            mClicked = false;
            mPressed = false;
        }
        return;
    }
    // The flash must be complete and the button released, in whichever order that happens. Holding
    // the button therefore delays the action.
    if (blink != 1.0f || mPressed) return;
    if (mClicked) {
        TStrId action = GetPropertyStrId(PROP_ACTION);
        // Without an explicit action, the untranslated text key serves as the action name, so
        // renaming a text key also changes what such a button raises.
        if (action.IsEmpty()) action = TStrId(GetPropertyTextId(PROP_TEXT).GetText());
        if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
    }
    // With "autooff" the button returns to rest after the flash. Without it "blink" stays at 1,
    // and the button remains lit while it has the focus.
    if (GetVisiblePropertyTReal(PROP_AUTOOFF) != 0.0f) {
        SetVisiblePropertyTReal(PROP_BLINK, 0.0f);
        SetPropertyTReal(PROP_BLINK, 0.0f, false);
    }
    // Cleared once the click is handled, since this point is reached on each tick while the button
    // stays lit and would raise the action again.
    mClicked = false;
}

void CFeedbackButton::GenerateSprites() {
    const ETextEffect effect = StrIdToTextEffect(GetPropertyStrId(PROP_EFFECT));
    const char* key = GetPropertyTextId(PROP_TEXT).GetText();
    const char* text = gamewidget::TranslatedOrSelf(mContext, key);
    // The key is remembered, not the translation: Redraw compares it with the property to notice a
    // new text, while OnTick watches for a new language.
    mShownKey = key;
    const float boxWidth = GetPropertyTReal(PROP_WIDTH) - 12.0f;
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    // The provider belongs to the context and keeps its settings, so the colour is set just before
    // rendering, and both font and colour are put back below.
    if (provider != nullptr) provider->mTextColor = gamewidget::Clamped(GetVisiblePropertyTColor(PROP_TEXTCOLOR));
    const uint32_t font = gamewidget::FontId(GetVisiblePropertyTReal(PROP_FONT));
    const bool centred = GetPropertyStrId(PROP_ALIGN) == Key(gid_center);
    GVec2<int> size(0, 0);
    mTextSprite = gamewidget::RenderText(mContext, text, font, GVec2<int>(SaturateToInt(boxWidth), 256),
                                         centred ? eTextAlignCenter : eTextAlignLeft, effect, &size);
    // Centred text is placed inside the whole box by the renderer, so the block is as wide as the
    // box. For a width of 200 the box is 188 and Redraw starts it at x = 6. Otherwise the measured
    // width counts, which right alignment needs.
    mTextBlockWidth = centred ? SaturateToUnsigned(boxWidth) : uint32_t(size.x > 0 ? size.x : 0);
    mTextBlockHeight = uint32_t(size.y > 0 ? size.y : 0);
    if (provider != nullptr) {
        provider->SetFont(0);
        provider->mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    mRegenerate = false;
    mTranslationStamp = gamewidget::TranslationStamp(mContext);
    const TStrId on = GetPropertyStrId(PROP_FILE_ON);
    // An empty name leaves the picture loaded earlier in place.
    if (!on.IsEmpty()) mOnPicture = gamewidget::LoadPicture(mContext, on);
    const TStrId off = GetPropertyStrId(PROP_FILE_OFF);
    if (!off.IsEmpty()) mOffPicture = gamewidget::LoadPicture(mContext, off);
    ++mGenerations;
}

void CFeedbackButton::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    if (std::strcmp(GetPropertyTextId(PROP_TEXT).GetText(), mShownKey.c_str()) != 0) mRegenerate = true;
    canvas->Clear();
    if (mRegenerate) GenerateSprites();

    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    gal::TColor text1 = GetVisiblePropertyTColor(PROP_COLOR), text2 = GetVisiblePropertyTColor(PROP_COLOR2);
    gal::TColor back1 = GetVisiblePropertyTColor(PROP_BGCOLOR1), back2 = GetVisiblePropertyTColor(PROP_BGCOLOR2);
    gal::TColor frame1 = GetVisiblePropertyTColor(PROP_BORDERCOLOR1);
    gal::TColor frame2 = GetVisiblePropertyTColor(PROP_BORDERCOLOR2);
    const float border = GetVisiblePropertyTReal(PROP_BORDER);
    float blink = GetVisiblePropertyTReal(PROP_BLINK);
    const float count = GetVisiblePropertyTReal(PROP_BLINKCOUNT);
    const float option = GetVisiblePropertyTReal(PROP_OPTION);
    const float highlightIf = GetVisiblePropertyTReal(PROP_HIGHLIGHTIF);
    float offset = GetVisiblePropertyTReal(PROP_PRESSEDOFFSET);
    float textOffset = GetVisiblePropertyTReal(PROP_TEXTOFFSET);
    const float textOffsetX = GetVisiblePropertyTReal(PROP_TEXTOFFSETX);
    if (!GetPropertyBool(PROP_INTERACTIVE)) {
        // A button that is not interactive fades by half. These are local copies, so the
        // properties keep their values.
        for (gal::TColor* colour : {&text1, &text2, &back1, &back2, &frame1, &frame2}) colour->a *= 0.5f;
    }
    if (offset < 0.0f) offset = mOnPicture.mTexture ? -offset : 0.0f;

    const bool optionButton = GetPropertyTReal(PROP_HIGHLIGHTIF) != -1.0f;
    // An option button follows "option" at once: the chosen one shows lit
    // from its first frame, with no flashes.
    if (optionButton) {
        // The blink value is set without travel in both directions, and the local copy is changed
        // too, so this very frame shows the new state.
        if (option != highlightIf && blink != 0.0f) {
            SetPropertyTReal(PROP_BLINK, 0.0f, true);
            blink = 0.0f;
        } else if (option == highlightIf && blink == 0.0f) {
            SetPropertyTReal(PROP_BLINK, 1.0f, true);
            blink = 1.0f;
        }
    }

    float normal, lit;
    if (count > 0.0f) {
        // Needed as a case of its own: with a count of 3, a blink of 1 gives t = 3 and f = 0,
        // which would show the resting colours at the end.
        if (blink == 1.0f) {
            normal = 0.0f;
            lit = 1.0f;
        } else {
            const float t = blink * count;
            // The fraction splits each flash into a resting half and a lit half. With a count of
            // 3, blink 0.1 gives f = 0.3 and rests, blink 0.25 gives f = 0.75 and is lit. The last
            // half before 1 is lit, so the flash ends without a jump.
            const float f = t - std::floor(t);
            normal = f < 0.5f ? 1.0f : 0.0f;
            lit = 1.0f - normal;
        }
    } else if (blink > 0.0f) {
        // Without flashes there is nothing to wait for. Moving the visible value to 1 lets OnTick
        // raise the action as soon as the button is released.
        SetVisiblePropertyTReal(PROP_BLINK, 1.0f);
        normal = 0.0f;
        lit = 1.0f;
    } else {
        normal = 1.0f - blink;
        lit = blink;
    }
    const gal::TColor background = gamewidget::Blend(back1, normal, back2, lit);
    const gal::TColor frame = gamewidget::Blend(frame1, normal, frame2, lit);
    const gal::TColor tint = gamewidget::Blend(text1, normal, text2, lit);

    const bool selected = mPressed || (optionButton && option == highlightIf);
    if (!selected) offset = 0.0f;

    // The picture look needs both textures; with one missing, the plain frame and background are
    // drawn.
    if (mOnPicture.mTexture && mOffPicture.mTexture) {
        const TSpriteDesc& picture = selected ? mOnPicture : mOffPicture;
        const GVec2<float> origin = canvas->GetOrigin();
        const GVec2<float> clip = canvas->GetClipMin();
        // The picture is drawn twice so that its right end shows at this width. Here it is shifted
        // until its column 416 falls on x = w - 3, and clipped to the last three pixels: for w =
        // 300 it starts at -119. The second pass draws from the left edge. Both clip boxes are
        // measured from the current clip minimum.
        canvas->EnterSection(origin, GVec2<float>(clip.x + w - 3.0f, clip.y), GVec2<float>(clip.x + w, clip.y + h));
        canvas->DrawSprite(w - 419.0f, 0.0f, picture, background, 0.0f);
        canvas->LeaveSection();
        canvas->EnterSection(origin, clip, GVec2<float>(clip.x + w - 4.0f, clip.y + h));
        canvas->DrawSprite(0.0f, 0.0f, picture, background, 0.0f);
        canvas->LeaveSection();
        textOffset -= 2.0f;
        if (gIpadVersion) textOffset -= selected ? 3.0f : 6.0f;
    } else {
        if (border > 0.0f) {
            // The side bars start below the top bar and stop above the bottom one. No corner is
            // painted twice, which would show with a translucent frame colour.
            canvas->DrawRect(0.0f, 0.0f, w, border, frame);
            canvas->DrawRect(0.0f, border, border, h - 2.0f * border, frame);
            canvas->DrawRect(w - border, border, border, h - 2.0f * border, frame);
            canvas->DrawRect(0.0f, h - border, w, border, frame);
        }
        canvas->DrawRect(border, border, w - 2.0f * border, h - 2.0f * border, background);
    }

    const TStrId align = GetPropertyStrId(PROP_ALIGN);
    float x0;
    if (align == Key(gid_center)) {
        x0 = (w - float(mTextBlockWidth)) * 0.5f;
    } else if (align == Key(gid_right)) {
        x0 = w - float(mTextBlockWidth) - 16.0f;
    } else {
        x0 = 16.0f;
    }
    const float y0 = (h - float(mTextBlockHeight) - 1.0f) * 0.5f + textOffset;
    if (mTextSprite.mTexture) {
        // The pressed offset moves the text along both axes, while the background stays where it
        // is.
        canvas->DrawSprite(x0 + offset + textOffsetX, y0 + offset, mTextSprite, tint, 0.0f);
    }
}

}  // namespace gui
}  // namespace vdl
