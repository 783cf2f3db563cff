/*
 * Shows a row of options that slides sideways behind a fixed view and lets the user pick one by
 * tap or drag. The selection is a real position in which option i is centred at i + 0.5;
 * PROP_SELECTEDINDEX holds the whole index derived from it. Init reads options from the
 * description or a list provider, GenerateSprites makes their pictures when mDirty is set, and
 * Redraw places them around the visible position. Mouse handlers move the position, release snaps
 * it to a centre, and UndoLockedSelection steers it off locked options. OnTick picks up provider
 * changes and repairs a locked selection.
 */
#include "VdlExt/gui/CSliderChooser.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdio>
#include <strings.h>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "gui/CTextLabel.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"
#include "res/CResData.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

using TTextCS = krt::HashString<krt::CHStrMgrCS>;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

TSpriteDesc FilePicture(const CContext* context, const resFileId& file) {
    const char* name = file.GetFullNameNoCopy();
    return gamewidget::LoadPicture(context, gamewidget::TStrId(name != nullptr ? name : ""));
}

// Double-resolution art has twice the pixels; halving the drawn size keeps it as large on screen
// as normal art, while the texture stays as it is.
void Halve(TSpriteDesc& sprite) {
    sprite.mWidth *= 0.5f;
    sprite.mHeight *= 0.5f;
}

// Compares by full name, with an empty id standing for the empty name, so two empty ids are equal.
bool SameFile(const resFileId& a, const resFileId& b) {
    const std::string left = a.IsEmpty() ? std::string() : std::string(a.GetFullNameNoCopy());
    const std::string right = b.IsEmpty() ? std::string() : std::string(b.GetFullNameNoCopy());
    return left == right;
}

}  // namespace

CControl* CreateSliderChooser() { return new CSliderChooser(); }

// Maps a position to an option index, wrapping at both ends. With 4 options 2.5 gives 2, 5.5 gives
// 5 mod 4 = 1, and -0.5 truncates to 0, drops to -1 and wraps to 3. No options or a position that
// isn't finite gives 0, so a caller still has to check for an empty list before indexing.
uint32_t CSliderChooser::PositionToIndex(float position, uint32_t count) {
    if (count == 0 || !std::isfinite(position)) return 0;
    double whole = std::trunc(double(position));
    if (position < 0.0f) whole -= 1.0;
    double index = std::fmod(whole, double(count));
    if (index < 0.0) index += double(count);
    return SaturateToUnsigned(index);
}

float CSliderChooser::PositionToIndex(float position) const {
    return float(PositionToIndex(position, uint32_t(mOptions.size())));
}

// The options have to be in place before the selection is settled at the end, since the index
// wraps by their count. A provider, when one is found, takes precedence over the options in the
// description.
bool CSliderChooser::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mOptions.clear();
    mOverlays.clear();
    mDirty = true;
    const bool doubleSprites = sal::ReferenceResolution::mDoubleResolutionSprites;
    res::CResLock list = description.DictFind(Key(gid_options));
    bool doubleResolution = false;
    if (doubleSprites) {
        const res::CResLock x2 = description.DictFind(Key(gid_options_x2));
        if (x2.IsOk()) {
            list = x2;
            doubleResolution = true;
        }
    }
    if (list.Type() == res::eArray) {
        for (uint32_t i = 0; i < list.Size(); ++i) {
            const res::CResLock element = list[i];
            TOption option;
            option.doubleResolution = doubleResolution;
            // The element's type picks the kind of option: a dictionary maps version numbers to
            // files, a file is an icon, a number becomes text, and anything else is read as text
            // and translated.
            switch (element.Type()) {
                case res::eDict:
                    for (uint32_t k = 0; k < element.Size(); ++k) {
                        option.versions[element.DictKey(k).AsUnsigned(0)] = element.DictVal(k).AsFile(resFileId());
                    }
                    break;
                case res::eFile:
                    option.icon = element.AsFile(resFileId());
                    break;
                case res::eUInt: {
                    char buffer[32];
                    std::snprintf(buffer, sizeof(buffer), "%d", int(element.AsUnsigned(0)));
                    option.text = TTextCS(buffer);
                    break;
                }
                default:
                    option.text = TTextCS(gamewidget::TranslatedOrSelf(mContext, element.AsChar("")));
                    break;
            }
            mOptions.push_back(option);
        }
    }
    mProvider = nullptr;
    const TStrId provider = GetPropertyStrId(PROP_PROVIDER);
    if (!provider.IsEmpty()) {
        mProvider = IListProvider::GetProvider(provider);
        if (mProvider != nullptr) UpdateOptions();
    }
    const res::CResLock overlays = description.DictFind(Key(gid_text_overlays));
    if (overlays.Type() == res::eArray) {
        for (uint32_t i = 0; i < overlays.Size(); ++i) {
            const res::CResLock entry = overlays[i];
            if (entry.Type() != res::eDict) continue;
            TOverlay overlay;
            const res::CResLock text = entry.DictFind(Key(gid_text));
            if (text.IsOk()) {
                overlay.text = TTextCS(gamewidget::TranslatedOrSelf(mContext, text.AsChar("")));
            } else {
                const res::CResLock x2 = entry.DictFind(Key(gid_image_x2));
                if (doubleSprites && x2.IsOk()) {
                    overlay.sprite = FilePicture(mContext, x2.AsFile(resFileId()));
                    Halve(overlay.sprite);
                } else {
                    overlay.sprite = FilePicture(mContext, entry.DictFind(Key(gid_image)).AsFile(resFileId()));
                }
            }
            // Reads an unsigned cell; a missing one or one of another type counts as 0. An overlay
            // without an option entry thus belongs to the first option.
            auto number = [&](const TGID& key) {
                const res::CResLock cell = entry.DictFind(Key(key));
                return cell.Type() == res::eUInt ? cell.AsUnsigned(0) : 0u;
            };
            overlay.option = number(gid_option);
            overlay.x = float(number(gid_x));
            overlay.y = float(number(gid_y));
            overlay.version = float(number(gid_version));
            const res::CResLock align = entry.DictFind(Key(gid_align));
            overlay.align = align.IsOk() ? StrIdToTextAlignment(align.AsStrId(TStrId())) : eTextAlignLeft;
            mOverlays.push_back(overlay);
        }
    }
    // Moves the stored selection to the middle of its option: 2 or 2.9 becomes 2.5, from which
    // PositionToIndex takes 2 when there are at least three options.
    const float rest = std::floor(GetPropertyTReal(PROP_SELECTEDOPTION)) + 0.5f;
    SetPropertyTReal(PROP_SELECTEDOPTION, rest, false);
    SetPropertyTReal(PROP_SELECTEDINDEX, PositionToIndex(rest), false);
    return result;
}

void CSliderChooser::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_SELECTEDOPTION, Key(gid_selectedoption), 0.5f, true, CURVE_BEZIER, 250);
    RegisterProperty<TStrId>(PROP_ONSELECT, Key(gid_onselect), TStrId());
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_BORDER, Key(gid_border), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_TOPBORDER, Key(gid_topborder), 2.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_COLOR, Key(gid_color), gal::TColor(0.93f, 0.8f, 0.36f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_BGCOLOR, Key(gid_bgcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<bool>(PROP_CYCLING, Key(gid_cycling), false);
    // With 0, Redraw takes the control's width plus PROP_BORDER as the slot width.
    RegisterProperty(PROP_OPTIONWIDTH, Key(gid_optionwidth), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_SELECTEDGRAPHIC, Key(gid_selectedgraphic), TStrId());
    RegisterProperty<TStrId>(PROP_ARROWLEFT, Key(gid_arrowleft), TStrId());
    RegisterProperty<TStrId>(PROP_ARROWRIGHT, Key(gid_arrowright), TStrId());
    // Arrow margins are fractions of the control's size, not pixels: at width 300 the default 0.1
    // centres the arrows at 30 and 270.
    RegisterProperty(PROP_ARROWMARGINX, Key(gid_arrowmarginx), 0.1f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ARROWMARGINY, Key(gid_arrowmarginy), 0.4f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_LOCKICON, Key(gid_lockicon), TStrId());
    RegisterProperty<TStrId>(PROP_ONCHANGE, Key(gid_onchange), TStrId());
    RegisterProperty<bool>(PROP_INTERACTIVE, Key(gid_interactive), true);
    RegisterProperty<TStrId>(PROP_PROVIDER, Key(gid_provider), TStrId());
    RegisterProperty<bool>(PROP_TEXTONLY, Key(gid_textonly), false);
    RegisterProperty(PROP_SELECTEDINDEX, Key(gid_selectedindex), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_SELECTEDVERSION, Key(gid_selectedversion), 0.0f, false, CURVE_NONE, 0);
}

// Compares the provider's list with the current options first, because a rebuild drops the loaded
// sprites and makes GenerateSprites run again.
void CSliderChooser::UpdateOptions() {
    if (mProvider == nullptr) return;
    const uint32_t count = mProvider->GetCount();
    if (count == mOptions.size()) {
        bool same = true;
        for (uint32_t i = 0; i < count && same; ++i) {
            const TOption& option = mOptions[i];
            const char* text = gamewidget::TranslatedOrSelf(mContext, mProvider->GetText(i));
            same = SameFile(option.icon, mProvider->GetIcon(i)) && option.locked == mProvider->GetLocked(i) &&
                   strcasecmp(option.text.GetText(), text != nullptr ? text : "") == 0;
        }
        if (same) return;
    }
    mDirty = true;
    mOptions.clear();
    for (uint32_t i = 0; i < count; ++i) {
        TOption option;
        option.text = TTextCS(gamewidget::TranslatedOrSelf(mContext, mProvider->GetText(i)));
        option.icon = mProvider->GetIcon(i);
        option.locked = mProvider->GetLocked(i);
        option.doubleResolution = mProvider->GetDoubleResolution(i);
        mOptions.push_back(option);
    }
    // OnTick compares this stamp with the provider's, so a list rebuilt here isn't looked at again
    // until the provider reports another stamp.
    mProviderStamp = uint32_t(mProvider->GetTimeStamp());
    ++mValueCounter;
}

void CSliderChooser::GenerateSprites() {
    const uint32_t font = gamewidget::FontId(GetVisiblePropertyTReal(PROP_FONT));
    const GVec2<int> box(SaturateToInt(GetVisiblePropertyTReal(PROP_WIDTH)),
                         SaturateToInt(GetVisiblePropertyTReal(PROP_HEIGHT)));
    const uint32_t version = SaturateToUnsigned(GetVisiblePropertyTReal(PROP_SELECTEDVERSION));
    const bool textOnly = GetPropertyBool(PROP_TEXTONLY);
    for (TOption& option : mOptions) {
        // Options with versions load again when the version changes. Here mSpritesVersion still
        // names the version of the previous run, so it has to be updated after this loop and not
        // before.
        if (!option.versions.empty() && (version != mSpritesVersion || !option.sprite.mTexture)) {
            option.sprite = FilePicture(mContext, option.versions[version]);
            if (option.doubleResolution) Halve(option.sprite);
        }
        if (!option.icon.IsEmpty() && !textOnly && !option.sprite.mTexture) {
            option.sprite = FilePicture(mContext, option.icon);
            if (option.doubleResolution) Halve(option.sprite);
        } else if (!option.text.IsEmpty()) {
            option.sprite = gamewidget::RenderText(mContext, option.text.GetText(), font, box, eTextAlignLeft,
                                                   eTextEffectNone, nullptr);
        }
    }
    const TStrId lock = GetPropertyStrId(PROP_LOCKICON);
    if (!lock.IsEmpty()) mLockIcon = gamewidget::LoadPicture(mContext, lock);
    const TStrId left = GetPropertyStrId(PROP_ARROWLEFT);
    const TStrId right = GetPropertyStrId(PROP_ARROWRIGHT);
    // Picture arrows need both files; with one missing, both arrows fall back to rendered text,
    // whose widths come from the size RenderText reports.
    if (!left.IsEmpty() && !right.IsEmpty()) {
        mRightArrow = gamewidget::LoadPicture(mContext, right);
        mLeftArrow = gamewidget::LoadPicture(mContext, left);
        mRightArrowWidth = mRightArrow.mWidth;
        mLeftArrowWidth = mLeftArrow.mWidth;
        mArrowHeight = mLeftArrow.mHeight;
    } else {
        GVec2<int> size(0, 0);
        mLeftArrow = gamewidget::RenderText(mContext, "<", font, GVec2<int>(32, 32), eTextAlignLeft, eTextEffectNone,
                                            &size);
        mLeftArrowWidth = float(size.x);
        mRightArrow = gamewidget::RenderText(mContext, ">", font, GVec2<int>(32, 32), eTextAlignLeft,
                                             eTextEffectNone, &size);
        mRightArrowWidth = float(size.x);
        mArrowHeight = float(size.y);
    }
    for (TOverlay& overlay : mOverlays) {
        if (overlay.text.IsEmpty() || overlay.sprite.mTexture) continue;
        overlay.sprite = gamewidget::RenderText(mContext, overlay.text.GetText(), font, GVec2<int>(1024, 64),
                                                eTextAlignLeft, eTextEffectStroke, nullptr);
    }
    const TStrId selected = GetPropertyStrId(PROP_SELECTEDGRAPHIC);
    if (!selected.IsEmpty()) mSelectedGraphic = gamewidget::LoadPicture(mContext, selected);
    if (mContext != nullptr && mContext->mTextProvider != nullptr) mContext->mTextProvider->SetFont(0);
    mSpritesVersion = version;
    mDirty = false;
}

void CSliderChooser::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    const uint32_t version = SaturateToUnsigned(GetVisiblePropertyTReal(PROP_SELECTEDVERSION));
    // Has to come before the mDirty test, so that the pictures of a new version show in the same
    // frame.
    if (version != mSpritesVersion) mDirty = true;
    canvas->Clear();
    if (mDirty) GenerateSprites();
    if (mOptions.empty()) return;
    const uint32_t n = uint32_t(mOptions.size());
    const float W = GetVisiblePropertyTReal(PROP_WIDTH);
    const float H = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float p = GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    const float top = GetVisiblePropertyTReal(PROP_TOPBORDER);
    const gal::TColor c = GetVisiblePropertyTColor(PROP_COLOR);
    const gal::TColor g = GetVisiblePropertyTColor(PROP_BGCOLOR);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    const bool cycling = GetPropertyBool(PROP_CYCLING);
    float w = GetVisiblePropertyTReal(PROP_OPTIONWIDTH);
    if (!(w > 0.0f)) w = W + GetVisiblePropertyTReal(PROP_BORDER);
    // Without a positive slot width the loop over x below would never advance, and a position that
    // isn't finite has no slot.
    if (!(w > 0.0f) || !std::isfinite(p)) return;
    if (g.a > 0.0f) canvas->DrawRect(0.0f, 0.0f, W, H, gamewidget::Clamped(g));
    // Whole-number arithmetic in double: a position far out stays defined.
    auto indexOf = [&](double position) -> int64_t {
        // With 4 options -0.5 gives -1, or 3 when cycling. Without cycling, numbers outside 0 to n
        // - 1 are kept on purpose: they mark places beyond the ends, where no option is drawn.
        double whole = std::trunc(position);
        if (position < 0.0) whole -= 1.0;
        if (cycling) {
            whole = std::fmod(whole, double(n));
            if (whole < 0.0) whole += double(n);
        }
        // The limit keeps the conversion defined, as a double outside the range of int64_t has no
        // valid result.
        return int64_t(std::max(-1e15, std::min(1e15, whole)));
    };
    const int64_t chosen = indexOf(p);
    const float half = W / 2.0f;
    // Going k slots left of the middle one is enough to reach the left edge. With W = 300, w = 100
    // and p = 1.5, k is 2 and x0 = 150 - 50 - 200 = -100. Slots then start at -100, 0, 100 and 200
    // with indices -1 to 2 when not cycling, and option 1 spans 100 to 200, centred in the view.
    const double k = std::trunc(double(W) / double(w) / 2.0) + 1.0;
    const double x0 = double(half) - double(w) * (double(p) - std::floor(double(p))) - double(w) * k;
    const int64_t first = indexOf(double(p) - k);
    const float fadeWidth = W;
    // Pass 0 draws the slots that start right of the middle, pass 1 the others from left to right.
    // The slot under the middle thus comes last, and wide sprites of its neighbours lie beneath
    // it.
    for (int pass = 0; pass < 2; ++pass) {
        int64_t index = first;
        // Bounded: at most W / w + 3 slots lie left of W.
        for (double x = x0; x < double(W); x += double(w)) {
            const bool right = x > double(half);
            if (right == (pass == 0)) {
                const float xs = float(x);
                const float d = xs + w / 2.0f;
                // Opacity falls with distance from the middle: at W = 300 a slot centred at 250 is
                // 100 away and gets 1 - 100 / 300, about 0.67.
                const float F = Clamp01(1.0f - std::fabs(half - d) / fadeWidth);
                const bool isOption = index >= 0 && index < int64_t(n);
                if (isOption) {
                    const TOption& option = mOptions[size_t(index)];
                    float a = alpha * F;
                    if (option.locked) a *= 0.25f;
                    const gal::TColor tint = gamewidget::Clamped(gal::TColor(c.r, c.g, c.b, a));
                    // Overlays hang from the sprite's left edge, or from the slot's centre when
                    // the option has no sprite.
                    float o = d;
                    if (option.sprite.mTexture) {
                        o = d - option.sprite.mWidth / 2.0f;
                        canvas->DrawSprite(o, top, option.sprite, tint, 0.0f);
                    }
                    if (option.locked && mLockIcon.mTexture) {
                        canvas->DrawSprite(d - mLockIcon.mWidth / 2.0f, (H - mLockIcon.mHeight) / 2.0f, mLockIcon,
                                           gamewidget::Clamped(gal::TColor(1.0f, 1.0f, 1.0f, 0.75f * F)), 0.0f);
                    }
                    if (index == chosen && mSelectedGraphic.mTexture) {
                        canvas->DrawSprite(d - mSelectedGraphic.mWidth / 2.0f, top, mSelectedGraphic, tint, 0.0f);
                    }
                    for (const TOverlay& overlay : mOverlays) {
                        if (int64_t(overlay.option) != index || overlay.version != float(version) ||
                            !overlay.sprite.mTexture) {
                            continue;
                        }
                        // Left-aligned overlays start at their x; with another alignment they end
                        // there, so x = 40 and a width of 30 cover 10 to 40.
                        const float ox = overlay.align == eTextAlignLeft ? o + overlay.x
                                                                         : o + overlay.x - overlay.sprite.mWidth;
                        canvas->DrawSprite(ox, top + overlay.y, overlay.sprite, tint, 0.0f);
                    }
                } else if (g.a * alpha * F > 0.0f) {
                    canvas->DrawRect(xs, 0.0f, w, H, gamewidget::Clamped(gal::TColor(g.r, g.g, g.b, g.a * alpha * F)));
                }
            }
            ++index;
            if (cycling && index >= int64_t(n)) index = 0;
        }
    }
    if (!GetPropertyBool(PROP_INTERACTIVE)) return;
    const float mx = GetVisiblePropertyTReal(PROP_ARROWMARGINX);
    const float my = GetVisiblePropertyTReal(PROP_ARROWMARGINY);
    auto arrow = [&](const TSpriteDesc& sprite, float cx, float width, float e) {
        if (!sprite.mTexture) return;
        canvas->DrawSprite(cx - width / 2.0f, H * my - mArrowHeight / 2.0f, sprite,
                           gamewidget::Clamped(gal::TColor(c.r, c.g, c.b, alpha * e)), 0.0f);
    };
    if (cycling) {
        arrow(mRightArrow, W * (1.0f - mx), mRightArrowWidth, 1.0f);
        arrow(mLeftArrow, W * mx, mLeftArrowWidth, 1.0f);
        return;
    }
    if (!(p > 0.0f) && chosen >= int64_t(n) - 1) return;
    // Without cycling an arrow fades as its end comes near. With 4 options the right one has 4 -
    // 0.5 - 2.5 = 1 at p = 2.5, 0.25 at 3.25 and 0 at 3.5; the left one has 0 at 0.5 and 1 from
    // 1.5 on.
    arrow(mRightArrow, W * (1.0f - mx), mRightArrowWidth, Clamp01(float(n) - 0.5f - p));
    if (p > 0.0f) arrow(mLeftArrow, W * mx, mLeftArrowWidth, Clamp01(p - 0.5f));
}

// Looks for an unlocked position near the given one, which is returned as it is when its option is
// open or there are no options. Steps are counted both ways with wrapping: among 5 options with 2
// and 3 locked, 2.5 finds 1.5 below and 4.5 above. When every option is locked, both searches come
// back to the start and the result is still locked, so callers have to test it.
float CSliderChooser::UndoLockedSelection(float position) const {
    const uint32_t n = uint32_t(mOptions.size());
    if (n == 0) return position;
    const uint32_t i = PositionToIndex(position, n);
    if (!mOptions[i].locked) return position;
    float down = position;
    uint32_t j = i;
    do {
        j = j == 0 ? n - 1 : j - 1;
        down -= 1.0f;
    } while (j != i && mOptions[j].locked);
    float up = position;
    j = i;
    do {
        j = j + 1 == n ? 0 : j + 1;
        up += 1.0f;
    } while (j != i && mOptions[j].locked);
    float chosen, other;
    // After little travel the nearer side wins, the upper one on a tie. After a longer drag the
    // finger decides: moving right brings lower options into view, so the lower side is taken.
    if (mDragDistance < float(SaturateToInt(GetVisiblePropertyTReal(PROP_OPTIONWIDTH)))) {
        const bool downNearer = (position - down) < (up - position);
        chosen = downNearer ? down : up;
        other = downNearer ? up : down;
    } else {
        const bool movedRight = float(mPressX) < mLastX;
        chosen = movedRight ? down : up;
        other = movedRight ? up : down;
    }
    // Without cycling a search that wrapped past an end left the options;
    // the other way then holds the nearest unlocked one.
    if (!GetPropertyBool(PROP_CYCLING)) {
        // With 4 options and option 0 locked, the search down from 0.5 wraps and ends at -0.5,
        // which is outside, so the 1.5 found above is returned.
        const auto inside = [n](float q) { return q >= 0.0f && q < float(n); };
        if (!inside(chosen) && inside(other)) return other;
    }
    return chosen;
}

bool CSliderChooser::OnMousePress(int32_t x, int32_t) {
    if (!GetPropertyBool(PROP_INTERACTIVE)) return false;
    float s = GetVisiblePropertyTReal(PROP_OPTIONWIDTH);
    if (s == 0.0f) s = GetVisiblePropertyTReal(PROP_WIDTH);
    mPressX = x;
    mDragging = true;
    // Ties the row to the finger: with s = 200, a visible position of 1.5 and x = 150 the anchor
    // is 1.5 + 50 / 200 = 1.75. Moving to x = 50 then gives 1.75 + 0.25 = 2, half a slot for 100
    // pixels. Starting from the visible position keeps the row from jumping when picture and
    // stored value differ.
    mDragAnchor = s != 0.0f ? GetVisiblePropertyTReal(PROP_SELECTEDOPTION) + (float(x) - s / 2.0f) / s
                            : GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    mLastX = float(x);
    mIdleTicks = 0;
    mDragDistance = 0.0f;
    return true;
}

bool CSliderChooser::OnMouseMove(int32_t x, int32_t) {
    if (!mDragging) return false;
    // Adds up the path, not the net shift: 4 pixels right and 4 back make 8, which release no
    // longer takes as a tap.
    mDragDistance += std::fabs(float(x) - mLastX);
    mLastX = float(x);
    float s = GetVisiblePropertyTReal(PROP_OPTIONWIDTH);
    if (s == 0.0f) s = GetVisiblePropertyTReal(PROP_WIDTH);
    // A control of no width has no slots to move through.
    float q = s != 0.0f ? mDragAnchor - (float(x) - s / 2.0f) / s : GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    if (!GetPropertyBool(PROP_CYCLING)) {
        const float n = float(mOptions.size());
        // Lets a drag go a quarter slot past the centre of the first and last option: 0.25 to 3.75
        // with 4 options.
        if (q < 0.25f) q = 0.25f;
        if (!(q < n - 0.25f)) q = n - 0.25f;
    }
    mIdleTicks = 0;
    // Over a locked option the drag moves the picture alone: the bound data
    // keeps the last open option, so that a drag never released here (its
    // screen left while the finger is down) leaves no locked choice behind.
    if (!mOptions.empty() && mOptions[PositionToIndex(q, uint32_t(mOptions.size()))].locked) {
        SetVisiblePropertyTReal(PROP_SELECTEDOPTION, q);
        return true;
    }
    SetPropertyTReal(PROP_SELECTEDOPTION, q, true);
    SetPropertyTReal(PROP_SELECTEDINDEX, PositionToIndex(q), false);
    return true;
}

// A drag that arrives without a press starts one here. A control that isn't interactive refuses
// the press, so mDragging stays false and the move is refused too.
bool CSliderChooser::OnMouseDrag(int32_t x, int32_t y) {
    if (!mDragging) OnMousePress(x, y);
    return OnMouseMove(x, y);
}

bool CSliderChooser::OnMouseRelease(int32_t x, int32_t) {
    if (!mDragging) return false;
    mDragging = false;
    const bool cycling = GetPropertyBool(PROP_CYCLING);
    const float n = float(mOptions.size());
    float q = GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    if (!cycling) {
        if (q < 0.0f) q = 0.0f;
        if (!(n > q)) q = n - 1.0f;
    }
    float r = std::floor(q) + 0.5f;
    // Less than 6 pixels of travel is a tap. With W = s = 300, x below 50 steps left, above 250
    // steps right, and in between goes to the next option, from the last one back to 0.5 even
    // without cycling.
    if (mDragDistance < 6.0f) {
        float s = GetVisiblePropertyTReal(PROP_OPTIONWIDTH);
        if (s == 0.0f) s = GetVisiblePropertyTReal(PROP_WIDTH);
        const float W = GetVisiblePropertyTReal(PROP_WIDTH);
        const float fx = float(x);
        if (fx < W / 2.0f - s / 3.0f) {
            // Without cycling the ends hold: with 4 options 0.5 goes no lower and 3.5 no higher.
            // With cycling the position may pass them, as 4.5 still maps to index 0 and the row
            // needn't run back through the other options.
            if (cycling || r >= 1.0f) r -= 1.0f;
        } else if (fx > W / 2.0f + s / 3.0f) {
            if (cycling || r <= n - 1.0f) r += 1.0f;
        } else {
            r = r + 1.0f < n ? r + 1.0f : 0.5f;
        }
    }
    // With no options there is nothing to settle on; the position stays.
    if (mOptions.empty() || !std::isfinite(r)) return true;
    r = UndoLockedSelection(r);
    // Every option locked: nothing to settle on; the position stays.
    if (mOptions[PositionToIndex(r, uint32_t(mOptions.size()))].locked) return true;
    SetPropertyTReal(PROP_SELECTEDOPTION, r, false);
    SetPropertyTReal(PROP_SELECTEDINDEX, PositionToIndex(r), false);
    const TStrId action = GetPropertyStrId(PROP_ONCHANGE);
    // Raised after both properties are set, so a handler reads the settled choice.
    if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
    return true;
}

void CSliderChooser::OnTick() {
    // Comes before the lock test, so a selection whose option the provider has just locked is
    // moved in the same tick.
    if (mProvider != nullptr && uint32_t(mProvider->GetTimeStamp()) != mProviderStamp) UpdateOptions();
    if (mDragging) {
        ++mIdleTicks;
        // A finger held still gets 20 ticks before the row moves off a locked option. OnMouseMove
        // sets the count back to 0, so a moving drag is left alone.
        if (mIdleTicks <= 20) return;
    }
    if (mOptions.empty()) return;
    // A held finger's picture may stand on a locked option the data does not hold.
    const float target =
        mDragging ? GetVisiblePropertyTReal(PROP_SELECTEDOPTION) : GetPropertyTReal(PROP_SELECTEDOPTION);
    if (!std::isfinite(target)) return;
    if (mOptions[PositionToIndex(target, uint32_t(mOptions.size()))].locked) {
        const float undone = UndoLockedSelection(target);
        // Every option locked: no unlocked option to move to; stay.
        if (mOptions[PositionToIndex(undone, uint32_t(mOptions.size()))].locked) return;
        SetPropertyTReal(PROP_SELECTEDOPTION, undone, false);
        SetPropertyTReal(PROP_SELECTEDINDEX, PositionToIndex(undone), false);
    }
}

}  // namespace gui
}  // namespace vdl
