/*
 * Draws a horizontal strip of text options that repeats without end and lets the user drag or tap
 * it until one option stands in the middle. The shared coordinate is PROP_SELECTEDOPTION: option k
 * covers k to k + 1, rests at k + 0.5, and values beyond the list wrap round. Init fills mTexts
 * from the description or a provider, and mDirty makes the next Redraw call GenerateSprites, which
 * measures mWidths. Drawing and mouse hits both lay out the strip through WalkLeft, so they agree.
 * OnTick watches the translation and provider stamps and raises the select actions when the strip
 * rests.
 */
#include "VdlExt/gui/CSliderMenu.h"

#include <cmath>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace gui {

CControl* CreateSliderMenu() { return new CSliderMenu(); }

void CSliderMenu::RegisterProperties() {
    CControl::RegisterProperties();
    // The default 0.5 is the centre of option 0; a whole number would be the edge between two
    // options.
    RegisterProperty(PROP_SELECTEDOPTION, Key(gid_selectedoption), 0.5f, true, CURVE_BEZIER, 750);
    RegisterProperty<TStrId>(PROP_ONSELECT, Key(gid_onselect), TStrId());
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_BORDER, Key(gid_border), 16.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_SELECTEDCOLOR, Key(gid_selectedcolor), gal::TColor(0.9f, 0.75f, 0.2f, 1.0f));
    RegisterProperty<TStrId>(PROP_ONCLICK, Key(gid_onclick), TStrId());
    RegisterProperty<TStrId>(PROP_ONPRESSED, Key(gid_onpressed), TStrId());
    RegisterProperty<TStrId>(PROP_PROVIDER, Key(gid_provider), TStrId());
    RegisterProperty<bool>(PROP_PULSE, Key(gid_pulse), false);
    RegisterProperty(PROP_HIGHLIGHT, Key(gid_highlight), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_SELECTEDINDEX, Key(gid_selectedindex), 0.5f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_TRANSLATE, Key(gid_translate), true);
}

bool CSliderMenu::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mTexts.clear();
    mDirty = true;
    const res::CResLock options = description.DictFind(Key(gid_options));
    if (options.Type() == res::eArray) {
        for (uint32_t i = 0; i < options.Size(); ++i) {
            const char* text = options[i].AsChar("");
            mTexts.push_back(text != nullptr ? text : "");
        }
    }
    // A named provider takes precedence: UpdateOptions replaces the options just read from the
    // description unless both lists already match.
    const TStrId providerName = GetPropertyStrId(PROP_PROVIDER);
    mProvider = providerName.IsEmpty() ? nullptr : IListProvider::GetProvider(providerName);
    if (mProvider != nullptr) UpdateOptions();
    // Moves a configured position to the centre of its option, so 2.0 and 2.3 both become 2.5.
    // OnTick raises select actions only near a centre.
    SetPropertyTReal(PROP_SELECTEDOPTION, float(std::floor(double(GetPropertyTReal(PROP_SELECTEDOPTION)))) + 0.5f, true);
    return result;
}

// Copies the provider's list into mTexts, but leaves the texts and their sprites alone when the
// count and every text already match. A null text counts as an empty one, both here and in the
// copy.
void CSliderMenu::UpdateOptions() {
    if (mProvider == nullptr) return;
    const uint32_t count = mProvider->GetCount();
    if (count == mTexts.size()) {
        bool same = true;
        for (uint32_t i = 0; i < count && same; ++i) {
            const char* text = mProvider->GetText(i);
            same = sal::StrCaseCompare(mTexts[i].c_str(), text != nullptr ? text : "", 0x7fffffff) == 0;
        }
        if (same) return;
    }
    mDirty = true;
    mTexts.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = mProvider->GetText(i);
        mTexts.push_back(text != nullptr ? text : "");
    }
    mProviderStamp = mProvider->GetTimeStamp();
}

// Works in two passes, because each sprite is rendered into one common box and its size is known
// only after every text has been measured. mWidths, mSprites and mTexts end up with the same
// length and order, which Redraw relies on when it indexes them together.
void CSliderMenu::GenerateSprites() {
    const float border = GetVisiblePropertyTReal(PROP_BORDER);
    const uint32_t font = gamewidget::FontId(GetVisiblePropertyTReal(PROP_FONT));
    const bool translate = GetPropertyBool(PROP_TRANSLATE);
    const bool pulse = GetPropertyBool(PROP_PULSE);
    mWidths.clear();
    mMaxTextWidth = 0;
    mMaxTextHeight = 0;
    // Holds bare pointers, some of them into mTexts, so mTexts must not change before the sprites
    // are rendered.
    std::vector<const char*> shown;
    for (const std::string& text : mTexts) {
        shown.push_back(translate ? gamewidget::TranslatedOrSelf(mContext, text.c_str()) : text.c_str());
    }
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider != nullptr) provider->SetFont(font);
    for (const char* text : shown) {
        GVec2<int> size(0, 0);
        if (provider != nullptr) provider->CreateTextGen(text, GVec2<int>(1024, 256), eTextAlignLeft, eTextEffectNone, &size);
        // The inner width has one border and the strip width two: a text 100 wide with border 16
        // gives 116 here and 132 in mWidths. Redraw draws at left + border, which leaves 16 on
        // either side.
        const uint32_t inner = SaturateToUnsigned(double(SaturateToUnsigned(border)) + double(size.x));
        mWidths.push_back(SaturateToUnsigned(double(border) + double(inner)));
        mMaxTextWidth = std::max(mMaxTextWidth, SaturateToInt(double(inner)));
        mMaxTextHeight = std::max(mMaxTextHeight, size.y);
    }
    mSprites.clear();
    mHighlightSprites.clear();
    const GVec2<int> box(mMaxTextWidth, mMaxTextHeight);
    for (const char* text : shown) {
        mSprites.push_back(gamewidget::RenderText(mContext, text, font, box, eTextAlignLeft, eTextEffectNone, nullptr));
        if (pulse) {
            mHighlightSprites.push_back(
                gamewidget::RenderText(mContext, text, font, box, eTextAlignLeft, eTextEffectNone, nullptr));
        }
    }
    // The text provider belongs to the context, so the font chosen above is set back to 0.
    if (provider != nullptr) provider->SetFont(0);
    mDirty = false;
    if (gamewidget::Translations(mContext) != nullptr) mTranslationStamp = gamewidget::TranslationStamp(mContext);
}

// Maps any strip position to an option by wrapping. With 4 options, 5.5 leaves remainder 1.5 and
// gives 1. For -0.5 the cast truncates to 0, the correction makes it -1, and adding 4 gives 3. An
// empty list also returns 0, so callers must check for options before indexing mTexts.
uint32_t CSliderMenu::IndexOf(float position) const {
    const size_t n = mTexts.size();
    if (n == 0) return 0;
    const double remainder = std::fmod(double(position), double(n));
    int64_t index = int64_t(remainder);
    if (position < 0.0f) index -= 1;
    if (index < 0) index += int64_t(n);
    if (index < 0 || index >= int64_t(n)) index = 0;  // NaN and rounding at the edge
    return uint32_t(index);
}

// Width of one full pass through all options. The sum is a double, so large widths cannot overflow
// an integer.
double CSliderMenu::Turn() const {
    double total = 0.0;
    for (uint32_t width : mWidths) total += double(width);
    return total;
}

// Guards the loops that step by option width: if every width were 0, they would never advance and
// never end.
bool CSliderMenu::AnyWidth() const {
    for (uint32_t width : mWidths) {
        if (width > 0) return true;
    }
    return false;
}

// Takes a strip position and the screen x where it lies, and steps left one option at a time until
// x is at or below 0. With four options 100 wide, x = 250 and position 2.5, the first step takes
// half an option to x = 200 and position 2. Two full steps then reach x = 0, position 0, index 0.
// The three references are both input and result; after a false return they must not be used as a
// layout.
bool CSliderMenu::WalkLeft(float& x, float& position, uint32_t& index) const {
    // The widths lag behind mTexts between a change of options and the next GenerateSprites, hence
    // the size check. Infinite values are refused because subtracting widths would never bring
    // them to 0.
    if (mWidths.empty() || mWidths.size() != mTexts.size() || !AnyWidth() || !std::isfinite(x) ||
        !std::isfinite(position)) {
        return false;
    }
    const uint32_t n = uint32_t(mWidths.size());
    index = IndexOf(position);
    // Whole turns of the strip are skipped, so that far points cost no more
    // than near ones.
    const double turn = Turn();
    // Between one and two turns remain. With a turn of 400, x = 1000 drops one turn to 600 and
    // position falls by the option count. index stays valid, since a whole turn ends on the same
    // option.
    if (double(x) > 2.0 * turn) {
        const double turns = std::floor(double(x) / turn) - 1.0;
        x = float(double(x) - turns * turn);
        position = float(double(position) - turns * double(n));
    }
    while (x > 0.0f) {
        float f = position - std::floor(position);
        // Standing exactly on an option's left edge means the next step covers the whole option
        // before it.
        if (f == 0.0f) {
            f = 1.0f;
            index = index == 0 ? n - 1 : index - 1;
        }
        x -= float(mWidths[index]) * f;
        position -= f;
    }
    return true;
}

// Tells which strip position lies at x, given that reference lies at referenceX. It finds a
// starting edge with WalkLeft, then walks right to the option containing x and interpolates inside
// it. With widths of 100, referenceX = 250 and reference 2.5, x = 80 gives 0.8. If the strip
// cannot be laid out, reference comes back unchanged.
float CSliderMenu::CalculateOptionAt(float x, float referenceX, float reference) const {
    float left = referenceX, position = reference;
    uint32_t index = 0;
    if (!WalkLeft(left, position, index) || !std::isfinite(x)) return reference;
    const uint32_t n = uint32_t(mWidths.size());
    const double turn = Turn();
    if (double(x) - double(left) > 2.0 * turn) {
        const double turns = std::floor((double(x) - double(left)) / turn) - 1.0;
        left = float(double(left) + turns * turn);
        position = float(double(position) + turns * double(n));
    }
    while (x > left) {
        const float w = float(mWidths[index]);
        // Here x lies right of left and before left + w, so w is above 0 and the division is sound
        // even when some options have no width.
        if (x < left + w) return position + (x - left) / w;
        left += w;
        position += 1.0f;
        index = index + 1 == n ? 0 : index + 1;
    }
    return position;
}

float CSliderMenu::CalculateSelectedOption(float referenceX, float reference) const {
    return CalculateOptionAt(GetVisiblePropertyTReal(PROP_WIDTH) / 2.0f, referenceX, reference);
}

// Lays the strip out from the middle: the selected position sits at w / 2, WalkLeft finds the
// first option to draw, and the loop wraps through the list until the right edge. A short list
// therefore appears several times, and each copy of the selected option gets the selected colour.
void CSliderMenu::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    canvas->Clear();
    if (mDirty) GenerateSprites();
    if (mMaxTextWidth == 0) return;
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float p = GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    const float border = GetVisiblePropertyTReal(PROP_BORDER);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    const float highlight = GetVisiblePropertyTReal(PROP_HIGHLIGHT);
    const gal::TColor normal = gamewidget::Clamped(GetVisiblePropertyTColor(PROP_TEXTCOLOR));
    const gal::TColor selected = gamewidget::Clamped(GetVisiblePropertyTColor(PROP_SELECTEDCOLOR));
    const uint32_t s = IndexOf(p);
    SetPropertyTReal(PROP_SELECTEDINDEX, float(s), true);
    float left = w / 2.0f, position = p;
    uint32_t index = 0;
    if (!WalkLeft(left, position, index)) return;
    const uint32_t n = uint32_t(mWidths.size());
    const float y = (h - float(mMaxTextHeight)) / 2.0f;
    while (left < w) {
        canvas->DrawSprite(left + border, y, mSprites[index], index == s ? selected : normal, 0.0f);
        // Highlight sprites exist only if pulsing was on when the sprites were generated, so their
        // count is checked before indexing.
        if (index == s && highlight > 0.0f && mHighlightSprites.size() == n) {
            canvas->SetBlendMode(BLEND_THIRD);
            canvas->DrawSprite(left + border, y, mHighlightSprites[index],
                               gamewidget::Clamped(gal::TColor(1.0f, 0.95f, 0.84f, 0.5f * alpha * highlight * highlight)),
                               0.0f);
            // The following options must be drawn with normal blending again.
            canvas->SetBlendMode(BLEND_ALPHA);
        }
        left += float(mWidths[index]);
        index = index + 1 == n ? 0 : index + 1;
    }
}

bool CSliderMenu::OnMousePress(int32_t x, int32_t) {
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    // Remembers which strip position is under the pointer. OnMouseMove keeps that position there
    // for the rest of the drag.
    mGrabPosition = CalculateOptionAt(float(x), w / 2.0f, GetPropertyTReal(PROP_SELECTEDOPTION));
    mDragging = true;
    mDragDistance = 0.0f;
    mLastX = float(x);
    mPressX = x;
    mPressTarget = GetPropertyTReal(PROP_SELECTEDOPTION);
    return true;
}

bool CSliderMenu::OnMouseMove(int32_t x, int32_t) {
    if (!mDragging) return false;
    // Adds up the path travelled, not the net offset, so a drag out and back to the start does not
    // pass for a tap.
    mDragDistance += std::fabs(float(x) - mLastX);
    mLastX = float(x);
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    // The press calculation in reverse: the grabbed position is now at x, and the position at the
    // centre is wanted. With widths of 100 and the centre at 200, grabbing 1.5 and moving it to x
    // = 150 selects 2.0.
    SetPropertyTReal(PROP_SELECTEDOPTION, CalculateOptionAt(w / 2.0f, float(x), mGrabPosition), true);
    return true;
}

bool CSliderMenu::OnMouseRelease(int32_t x, int32_t) {
    if (!mDragging) return false;
    mDragging = false;
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float rest = float(std::floor(double(GetVisiblePropertyTReal(PROP_SELECTEDOPTION)))) + 0.5f;
    float target = rest;
    // A tap in the left third goes one option back, in the right third one forward, and in the
    // middle raises the click action. For a width of 300 the limits are 100 and 200.
    if (mDragDistance < kTapTravel) {
        if (float(x) < w / 3.0f) {
            target = rest - 1.0f;
        } else if (float(x) > 2.0f * w / 3.0f) {
            target = rest + 1.0f;
        } else {
            const TStrId click = GetPropertyStrId(PROP_ONCLICK);
            if (!click.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(click);
        }
    } else if (std::fabs(rest - mPressTarget) < 0.05f) {
        if (int64_t(x) < int64_t(mPressX) - 6) {
            target = rest + 1.0f;
        } else if (int64_t(x) > int64_t(mPressX) + 6) {
            target = rest - 1.0f;
        }
    }
    SetPropertyTReal(PROP_SELECTEDOPTION, target, false);
    return true;
}

void CSliderMenu::OnTick() {
    if (GetPropertyBool(PROP_PULSE)) {
        mPulse += mPulseStep;
        // Turning the step round at both ends makes the highlight swing between 0 and 1.
        if (mPulse >= kPulseTop || mPulse <= 0) mPulseStep = -mPulseStep;
        SetPropertyTReal(PROP_HIGHLIGHT, float(mPulse) / float(kPulseTop), true);
        ++mValueCounter;
    }
    if (mDragging) {
        const TStrId pressed = GetPropertyStrId(PROP_ONPRESSED);
        if (!pressed.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(pressed);
    }
    // GenerateSprites renews mTranslationStamp, so mDirty is set on each tick until then. The
    // provider is looked at only in ticks where the translation is current.
    if (gamewidget::Translations(mContext) != nullptr &&
        gamewidget::TranslationStamp(mContext) != mTranslationStamp) {
        mDirty = true;
    } else if (mProvider != nullptr && mProvider->GetTimeStamp() != mProviderStamp) {
        UpdateOptions();
    }
    const float v = GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    const float rest = float(std::floor(double(v))) + 0.5f;
    // Without options there is nothing to rest on and nothing is raised.
    if (!mTexts.empty() && std::fabs(v - std::floor(v) - 0.5f) < 0.1f && rest != mLastRaised && !mDragging) {
        // Remembering the centre keeps the actions from being raised again on each tick at rest.
        // The untranslated option text serves as an action name too, after the general select
        // action.
        mLastRaised = rest;
        if (mLayout != nullptr) {
            const TStrId select = GetPropertyStrId(PROP_ONSELECT);
            if (!select.IsEmpty()) mLayout->RaiseAction(select);
            const std::string& name = mTexts[IndexOf(rest)];
            if (!name.empty()) mLayout->RaiseAction(TStrId(name.c_str()));
        }
    }
}

}  // namespace gui
}  // namespace vdl
