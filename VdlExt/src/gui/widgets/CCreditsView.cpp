/*
 * Scrolls credits vertically, as lines of text in which some lines are replaced by pictures.
 * GenerateSprites builds mLines with a top and height for each line, from one text or from a run
 * of numbered translation keys. Redraw draws the lines that mScroll brings into view and renders
 * the texture of a text line when it first appears. OnTick advances mScroll, except during a drag,
 * when the mouse handlers set it. Changes of text or language set mRegenerate, and the next Redraw
 * rebuilds the lines before drawing.
 */
#include "VdlExt/gui/CCreditsView.h"

#include <cstdio>
#include <cstring>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"
#include "krt/strings/StaticHashString.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace gui {

namespace {

// Interned again whenever the shared-string manager starts.
const krt::StaticHashString<krt::CHStrMgrNS> sCreditsEnd("END");

}  // namespace

namespace {

// Box height given to the text layout, large enough that the width is what shapes the lines.
constexpr int32_t kCreditsBoxHeight = 99999;

// Reads the font currently set in the provider, so SetFont has to come first. Gives 0 when there
// is no provider or font.
int32_t FontLineHeight(const CContext* context) {
    const CTextProvider* provider = context != nullptr ? context->mTextProvider : nullptr;
    return provider != nullptr && provider->GetFont().Get() != nullptr ? provider->GetFont()->mLineHeight : 0;
}

}  // namespace

CControl* CreateCreditsView() { return new CCreditsView(); }

bool CCreditsView::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mRegenerate = true;
    // Starts one view height above the content: with a height of 300 the scroll is -300, so a line
    // with top 0 would sit at y = 300, just below the view.
    mScroll = -SaturateToInt(GetPropertyTReal(PROP_HEIGHT));
    mImages.clear();
    const res::CResLock images = description.DictFind(Key(gid_images));
    // Each key is the name a credits line must carry, and its value is the picture file shown
    // instead. Any other type leaves the control without pictures.
    if (images.Type() == res::eDict) {
        for (uint32_t i = 0; i < images.Size(); ++i) {
            const res::CResLock key = images.DictKey(i);
            TImage image;
            image.mName = key.AsStrId(TStrId());
            image.mNameLength = int32_t(std::strlen(image.mName.GetText()));
            const resFileId file = images.DictVal(i).AsFile(resFileId());
            const char* name = file.GetFullNameNoCopy();
            image.mSprite = gamewidget::LoadPicture(mContext, TStrId(name != nullptr ? name : ""));
            mImages.push_back(image);
        }
    }
    return result;
}

void CCreditsView::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_PREFIX, Key(gid_prefix), TStrId());
    RegisterProperty(PROP_FIRST_NUMBER, Key(gid_first_number), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_LAST_NUMBER, Key(gid_last_number), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TTextId>(PROP_TEXT, Key(gid_text), TTextId());
    RegisterProperty(PROP_REPEAT, Key(gid_repeat), 0.0f, false, CURVE_NONE, 0);
    // Hundredths of a unit per tick: the default of 100 moves the text by 1 each tick.
    RegisterProperty(PROP_SPEED, Key(gid_speed), 100.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_LIMIT, Key(gid_limit), false);
    RegisterProperty<bool>(PROP_SCROLLARROWS, Key(gid_scrollarrows), false);
    RegisterProperty<TStrId>(PROP_ARROW_UP, Key(gid_arrow_up), TStrId("gui/tex/gr4_main_menu_little_arrow_up.tex"));
    RegisterProperty<TStrId>(PROP_ARROW_DOWN, Key(gid_arrow_down),
                             TStrId("gui/tex/gr4_main_menu_little_arrow_down.tex"));
}

// True when the line begins with the name, ignoring case, and has nothing visible in ASCII after
// it. For the name "logo", "LOGO  " matches and "logos" does not.
bool CCreditsView::LineMatchesImage(const char* line, const char* name, int32_t nameLength) {
    if (line == nullptr || name == nullptr || nameLength <= 0) return false;
    if (std::strlen(line) < size_t(nameLength) || sal::StrCaseCompare(line, name, nameLength) != 0) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line) + nameLength;
    while (*p != 0) {
        // Reading p[1] is within the string because p[0] is not the terminator.
        if (p[0] == 0xC2 && p[1] == 0xAC) {
            // An inline command: its mark and the two bytes after it.
            p += 2;
            // Stops at the terminator, so a command cut short at the end of the line does not
            // carry p past it.
            for (int i = 0; i < 2 && *p != 0; ++i) ++p;
            continue;
        }
        // The signed cast makes bytes from 0x80 up negative, so they are passed over like blanks;
        // values 33 to 127 end the match.
        if (static_cast<signed char>(*p) > 32) return false;
        ++p;
    }
    return true;
}

// Replaces all lines, which also drops the textures Redraw had rendered for them. Without a text
// provider the list stays empty and the content height is 0.
void CCreditsView::GenerateSprites() {
    const uint32_t font = gamewidget::FontId(GetVisiblePropertyTReal(PROP_FONT));
    const int32_t width = SaturateToInt(GetVisiblePropertyTReal(PROP_WIDTH));
    const TStrId prefix = GetPropertyStrId(PROP_PREFIX);
    const TTextId text = GetPropertyTextId(PROP_TEXT);
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider != nullptr) provider->SetFont(font);
    // With double resolution sprites the layout is measured at twice the size, so tops and heights
    // are halved. Integer division drops the odd unit: 41 becomes 20.
    const bool halve = sal::ReferenceResolution::mDoubleResolutionSprites;
    mLines.clear();
    mContentHeight = 0;
    if (!text.IsEmpty()) {
        // Remembered so that OnTick can notice when PROP_TEXT changes.
        if (!(text == mShownText)) mShownText = text;
        const char* shown = gamewidget::TranslatedOrSelf(mContext, text.GetText());
        if (provider != nullptr) {
            GVec2<int> size(0, 0);
            const CTextGen generator = provider->CreateTextGen(shown, GVec2<int>(width, kCreditsBoxHeight),
                                                               eTextAlignCenter, eTextEffectShadow, &size);
            CText layout;
            generator.GenerateText(layout);
            const auto& entries = layout.GetLines();
            const char* all = layout.GetText();
            const char* end = all != nullptr ? all + std::strlen(all) : nullptr;
            // The last entry only marks where the text ends: each line's height is the distance to
            // the next entry's mY, so n entries give n - 1 lines.
            for (uint32_t i = 0; i + 1 < entries.size(); ++i) {
                const char* start = entries[i].mStart;
                const char* stop = entries[i + 1].mStart != nullptr ? entries[i + 1].mStart : end;
                TLine line;
                if (start != nullptr && stop != nullptr && stop >= start) line.mText.assign(start, stop);
                line.mTop = entries[i].mY;
                line.mHeight = entries[i + 1].mY - entries[i].mY;
                line.mColor = entries[i].mColor;
                if (halve) {
                    line.mTop /= 2;
                    line.mHeight /= 2;
                }
                // Overwritten on each pass, so it ends as the bottom of the last line.
                mContentHeight = line.mTop + line.mHeight;
                mLines.push_back(line);
            }
        }
    } else {
        const uint32_t first = SaturateToUnsigned(GetVisiblePropertyTReal(PROP_FIRST_NUMBER));
        const uint32_t last = SaturateToUnsigned(GetVisiblePropertyTReal(PROP_LAST_NUMBER));
        // The comparison is strict, so equal numbers, including the default 0 and 0, produce no
        // lines.
        if (first < last && provider != nullptr) {
            // Limits the run to kMaxNumberedLines. The sum and the loop counter are 64 bits wide
            // because in 32 bits the sum could wrap, and n <= stop would hold forever if stop were
            // the largest value.
            const uint64_t stop = uint64_t(first) + kMaxNumberedLines - 1 < last ? uint64_t(first) + kMaxNumberedLines - 1
                                                                                   : uint64_t(last);
            int32_t y = 0;
            for (uint64_t n = first; n <= stop; ++n) {
                char key[64];
                // Numbers are padded to three digits: prefix "LINE_" and 7 give "LINE_007".
                sal::SPrintf(key, sizeof key, "%s%03d", prefix.GetText(), int32_t(uint32_t(n)));
                const char* translated = gamewidget::TranslatedOrSelf(mContext, key);
                // Getting the key itself back means there is no translation. The line is then
                // empty but stays in the list, and the font's line height below makes it a visible
                // gap.
                const char* shown = std::strcmp(translated, key) == 0 ? "" : translated;
                GVec2<int> size(0, 0);
                const CTextGen generator = provider->CreateTextGen(shown, GVec2<int>(width, kCreditsBoxHeight),
                                                                   eTextAlignCenter, eTextEffectShadow, &size);
                CText layout;
                generator.GenerateText(layout);
                TLine line;
                line.mText = shown;
                line.mTop = y;
                const int32_t fontHeight = FontLineHeight(mContext);
                line.mHeight = size.y > fontHeight ? size.y : fontHeight;
                if (halve) line.mHeight /= 2;
                line.mColor = layout.GetLines().empty() ? provider->mTextColor : layout.GetLines()[0].mColor;
                mLines.push_back(line);
                y += line.mHeight;
            }
            mContentHeight = y;
        }
    }
    if (!mImages.empty()) {
        for (size_t i = 0; i < mLines.size(); ++i) {
            TLine& line = mLines[i];
            for (const TImage& image : mImages) {
                if (!LineMatchesImage(line.mText.c_str(), image.mName.GetText(), image.mNameLength)) continue;
                line.mSprite = image.mSprite;
                line.mImage = true;
                const int32_t delta = SaturateToInt(image.mSprite.mHeight) - line.mHeight + 6;
                line.mHeight += delta;
                for (size_t j = i + 1; j < mLines.size(); ++j) mLines[j].mTop += delta;
                mContentHeight += delta;
                // The first matching picture wins; going on could add a second delta to the same
                // line.
                break;
            }
        }
    }
    mRegenerate = false;
    // A limited view begins at the top of the content instead of below the view, and returns there
    // on each rebuild.
    if (GetPropertyBool(PROP_LIMIT)) mScroll = 0;
    mTranslationStamp = gamewidget::TranslationStamp(mContext);
    if (GetPropertyBool(PROP_SCROLLARROWS) && !mUpArrow.mTexture) {
        mUpArrow = gamewidget::LoadPicture(mContext, GetPropertyStrId(PROP_ARROW_UP));
        mDownArrow = gamewidget::LoadPicture(mContext, GetPropertyStrId(PROP_ARROW_DOWN));
    }
}

void CCreditsView::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    const uint32_t font = gamewidget::FontId(GetVisiblePropertyTReal(PROP_FONT));
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    // Must come before mScroll and mContentHeight are used, as the rebuild can change both.
    if (mRegenerate) GenerateSprites();
    canvas->Clear();
    if (mContentHeight < SaturateToInt(h)) mScroll = 0;
    size_t passed = 0;
    for (TLine& line : mLines) {
        const int64_t scroll = mScroll;
        // A line counts as passed one full height after its bottom has left the view: top 100 and
        // height 20 give 140, not 120. Its text texture is then released, since it can be rendered
        // again from mText; a picture is kept because only Init loads it. The sums use 64 bits so
        // that they cannot overflow.
        if (scroll >= int64_t(line.mTop) + 2 * int64_t(line.mHeight)) {
            ++passed;
            if (line.mSprite.mTexture && !line.mImage) line.mSprite = TSpriteDesc();
            continue;
        }
        // Still below the view. With h = 300 and scroll -300 a line at top 0 is skipped; at -299
        // it is drawn at y = 299.
        if (!(h + float(mScroll) > float(line.mTop))) continue;
        if (!line.mSprite.mTexture) {
            if (line.mText.empty()) continue;
            line.mSprite = gamewidget::RenderText(mContext, line.mText.c_str(), font,
                                                  GVec2<int>(SaturateToInt(w), kCreditsBoxHeight), eTextAlignCenter,
                                                  eTextEffectShadow, nullptr);
        }
        // Text is rendered centred in the full width and so starts at 0, while a picture has to be
        // centred here.
        const float x = line.mImage ? (w - line.mSprite.mWidth) * 0.5f : 0.0f;
        gal::TColor colour = line.mColor;
        colour.a = alpha;
        canvas->DrawSprite(x, float(int64_t(line.mTop) - scroll), line.mSprite, gamewidget::Clamped(colour), 0.0f);
    }
    // Reached when the last line has passed, and at once if there are no lines, as 0 equals 0. The
    // test runs on each redraw, so END can be raised more than once while the layout keeps the
    // control.
    if (passed == mLines.size()) {
        if (GetPropertyTReal(PROP_REPEAT) != 0.0f) {
            mRemainder = 0;
            mScroll = -SaturateToInt(GetPropertyTReal(PROP_HEIGHT));
        } else if (mLayout != nullptr) {
            mLayout->RaiseAction(sCreditsEnd);
        }
    }
    if (GetPropertyBool(PROP_SCROLLARROWS)) {
        const GVec2<float> screen = gamewidget::ScreenSize();
        const float screenWidth = screen.x, screenHeight = screen.y;
        const GVec2<float> origin = canvas->GetOrigin();
        // This section spans the whole screen but keeps the control's coordinates, because the
        // arrows lie outside the control, above y = 0 and below y = h.
        canvas->EnterSection(origin, GVec2<float>(-origin.x, -origin.y),
                             GVec2<float>(screenWidth - origin.x, screenHeight - origin.y));
        const gal::TColor white(1.0f, 1.0f, 1.0f, 1.0f);
        if (mUpArrow.mTexture && mScroll > 1) {
            canvas->DrawSprite(w * 0.5f - mUpArrow.mWidth * 0.5f, -2.0f - mUpArrow.mHeight, mUpArrow, white, 0.0f);
        }
        // Content is left below the view: with 500 units of content and h = 300 the arrow shows
        // while the scroll is under 200.
        if (mDownArrow.mTexture && float(int64_t(mContentHeight) - mScroll) > h) {
            canvas->DrawSprite(w * 0.5f - mDownArrow.mWidth * 0.5f, h + 2.0f, mDownArrow, white, 0.0f);
        }
        canvas->LeaveSection();
    }
}

void CCreditsView::OnTick() {
    if (gamewidget::TranslationStamp(mContext) != mTranslationStamp) mRegenerate = true;
    // The comparison starts once a rebuild has recorded a text; a changed text then starts from
    // scroll 0, not from below the view.
    if (!mShownText.IsEmpty() && !(GetPropertyTextId(PROP_TEXT) == mShownText)) {
        mRegenerate = true;
        mScroll = 0;
    }
    if (!mDragging) {
        // The part under 100 is carried over to the next tick. At speed 150 the first tick moves 1
        // and keeps 50, the second has 200 and moves 2. Division truncates towards zero and the
        // remainder keeps its sign, so negative speeds work the same way.
        const int64_t sum = int64_t(SaturateToInt(GetVisiblePropertyTReal(PROP_SPEED))) + mRemainder;
        const int64_t position = int64_t(mScroll) + sum / 100;
        mScroll = int32_t(position > INT32_MAX ? INT32_MAX : position < INT32_MIN ? INT32_MIN : position);
        mRemainder = int32_t(sum % 100);
        ++mValueCounter;
    }
}

bool CCreditsView::OnMousePress(int32_t, int32_t y) {
    if (y < 0 || !(float(y) < GetVisiblePropertyTReal(PROP_HEIGHT))) return false;
    mDragging = true;
    // The content position under the pointer, which the drag holds fixed: a press at y = 100 with
    // scroll 40 gives 140, so moving to y = 80 sets the scroll to 60.
    mDragAnchor = float(int64_t(y) + mScroll);
    return true;
}

bool CCreditsView::OnMouseMove(int32_t, int32_t y) {
    if (!mDragging) return false;
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    int32_t position = SaturateToInt(double(mDragAnchor) - double(y));
    // A drag can pull the content down until it is just below the view, the same position Init
    // starts from.
    const int32_t lowest = -SaturateToInt(h);
    if (position < lowest) position = lowest;
    if (GetPropertyBool(PROP_LIMIT)) {
        // The limited range is 0 to content minus height, so 500 and 300 allow 0 to 200. The clamp
        // to 0 comes second because shorter content makes the upper bound negative.
        const double top = double(mContentHeight) - double(h);
        if (double(position) > top) position = SaturateToInt(top);
        if (position < 0) position = 0;
    }
    mScroll = position;
    ++mValueCounter;
    return true;
}

// Ends the drag, and the next tick scrolls on from where it left the content.
bool CCreditsView::OnMouseRelease(int32_t, int32_t) {
    if (!mDragging) return false;
    mDragging = false;
    return true;
}

}  // namespace gui
}  // namespace vdl
