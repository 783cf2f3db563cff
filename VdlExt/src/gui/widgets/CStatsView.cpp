/*
 * Shows rows of icon, text and value, split into pages that slide sideways and wrap round. Rows
 * come from the description or from a stats provider, whose rows replace the described ones.
 * Redraw first reloads rows if the provider's stamp is newer, then regenerates sprites if mDirty
 * is set, then draws the two pages that can be in view. PROP_SELECTEDPAGE ties drawing and mouse
 * handling together: page k rests at k + 0.5, and fractions in between are slides under way.
 * OnTick notices changed translations and ends drags that have gone quiet.
 */
#include "VdlExt/gui/CStatsView.h"

#include <algorithm>
#include <cmath>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CGameDataManager.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace gui {

namespace {

// floor(value) as an integer, saturated.
int32_t FloorToInt(float value) { return SaturateToInt(std::floor(double(value))); }

}  // namespace

CControl* CreateStatsView() { return new CStatsView(); }

void CStatsView::RegisterProperties() {
    CControl::RegisterProperties();
    const gal::TColor grey(0.5f, 0.5f, 0.5f, 0.6f);
    RegisterProperty(PROP_SELECTEDPAGE, Key(gid_selectedpage), 0.5f, true, CURVE_BEZIER, 750);
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ARROWSFONT, Key(gid_arrowsfont), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_MODE, Key(gid_mode), TStrId("achievements"));
    RegisterProperty(PROP_BORDER, Key(gid_border), 2.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_PAGEBORDER, Key(gid_pageborder), 32.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_BGCOLOR, Key(gid_bgcolor), grey);
    RegisterProperty<gal::TColor>(PROP_ICONBGCOLOR, Key(gid_iconbgcolor), grey);
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    // The value -1 stands for the font of the ordinary rows; GenerateSprites tests for exactly
    // this number.
    RegisterProperty(PROP_TITLEFONT, Key(gid_titlefont), -1.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_TITLEBGCOLOR, Key(gid_titlebgcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TITLETEXTCOLOR, Key(gid_titletextcolor), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<TStrId>(PROP_STATSPROVIDER, Key(gid_statsprovider), TStrId());
    RegisterProperty(PROP_ICONMARGINX, Key(gid_iconmarginx), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ICONMARGINY, Key(gid_iconmarginy), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ICONPADDING, Key(gid_iconpadding), 8.0f, false, CURVE_NONE, 0);
    // A result, not a setting: GenerateSprites overwrites it, and OnMousePress reads it to decide
    // whether there is anything to page through.
    RegisterProperty(PROP_PAGECOUNT, Key(gid_pagecount), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_TEXTOFFSETY, Key(gid_textoffsety), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_TRANSLATE, Key(gid_translate), true);
    RegisterProperty<TStrId>(PROP_ARROWLEFT, Key(gid_arrowleft), TStrId());
    RegisterProperty<TStrId>(PROP_ARROWRIGHT, Key(gid_arrowright), TStrId());
    RegisterProperty<bool>(PROP_DRAWARROW, Key(gid_drawarrow), true);
}

// Reads each row as an array: text first, then an optional second item whose type decides its
// meaning, then an optional icon file. An array of two or more becomes a query, an id can mark the
// row as a title, and a string is a fixed value. The provider is loaded after this loop because
// its rows replace all of these.
bool CStatsView::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mStats.clear();
    mDirty = true;
    const TStrId providerName = GetPropertyStrId(PROP_STATSPROVIDER);
    mProvider = providerName.IsEmpty() ? nullptr : FindStatsProvider(providerName);
    const res::CResLock stats = description.DictFind(Key(gid_stats));
    if (stats.Type() == res::eArray) {
        for (uint32_t i = 0; i < stats.Size(); ++i) {
            const res::CResLock entry = stats[i];
            // Entries that are not arrays, and empty ones, are skipped.
            if (entry.Type() != res::eArray || entry.Size() == 0) continue;
            mStats.emplace_back();
            TStat& row = mStats.back();
            const char* text = entry[0u].AsChar("");
            row.mText = text != nullptr ? text : "";
            const res::CResLock second = entry[1u];
            if (second.Type() == res::eArray && second.Size() >= 2) {
                if (manager != nullptr) manager->CreateQuery(&row.mQuery, second);
            } else if (second.Type() == res::eId) {
                row.mIsTitle = second.AsStrId(TStrId()) == Key(gid_title);
            } else if (second.Type() == res::eString) {
                const char* value = second.AsChar("");
                row.mValue = value != nullptr ? value : "";
            }
            if (entry.Size() > 2) row.mIconFile = entry[2u].AsFile(resFileId());
        }
    }
    if (mProvider != nullptr) LoadStatsFromProvider();
    // Puts the start on the centre of a page: 1.0 and 1.8 both become 1.5.
    SetPropertyTReal(PROP_SELECTEDPAGE, float(std::floor(double(GetPropertyTReal(PROP_SELECTEDPAGE)))) + 0.5f, true);
    return result;
}

// Expects mProvider to be set; both callers check it. Taking the stamp here stops Redraw from
// reloading until the provider reports a newer one, and mDirty makes the same Redraw rebuild the
// sprites.
void CStatsView::LoadStatsFromProvider() {
    const uint32_t count = mProvider->GetStatCount();
    // Clearing before resizing builds every row afresh. Otherwise a row whose value has become
    // empty would keep its old text, since mValue is assigned below only for non-empty values.
    mStats.clear();
    mStats.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        TStat& row = mStats[i];
        row.mIsTitle = mProvider->GetStatTitle(i);
        row.mIconFile = mProvider->GetStatIcon(i);
        const char* text = mProvider->GetStatText(i);
        row.mText = text != nullptr ? text : "";
        row.mColor = mProvider->GetStatColor(i);
        row.mIconColor = mProvider->GetIconColor(i);
        const char* value = mProvider->GetStatValue(i);
        if (value != nullptr && value[0] != 0) row.mValue = value;
    }
    mProviderStamp = mProvider->GetTimeStamp();
    mDirty = true;
}

// GenerateSprites and Redraw both take their measures from here, so the sizes computed and the
// places drawn rest on the same properties.
CStatsView::TMetrics CStatsView::Metrics() const {
    TMetrics m;
    m.width = GetVisiblePropertyTReal(PROP_WIDTH);
    m.height = GetVisiblePropertyTReal(PROP_HEIGHT);
    m.border = GetVisiblePropertyTReal(PROP_BORDER);
    m.pageBorder = GetVisiblePropertyTReal(PROP_PAGEBORDER);
    m.padding = GetVisiblePropertyTReal(PROP_ICONPADDING);
    m.marginX = GetVisiblePropertyTReal(PROP_ICONMARGINX);
    m.marginY = GetVisiblePropertyTReal(PROP_ICONMARGINY);
    return m;
}

// Rounds up: 25 rows at 10 per page give (10 + 25 - 1) / 10 = 3 pages, and no rows give 0.
// mRowsPerPage is 0 when no row height could be computed, and the early return avoids dividing by
// it.
uint32_t CStatsView::PageCount() const {
    if (mRowsPerPage == 0) return 0;
    return uint32_t((uint64_t(mRowsPerPage) + mStats.size() - 1) / mRowsPerPage);
}

// The order matters: icons set the column width, which sets the room for text, and the text
// heights then set the row height, from which the rows per page and the page count follow.
void CStatsView::GenerateSprites() {
    const float font = GetVisiblePropertyTReal(PROP_FONT);
    const float titleFontValue = GetVisiblePropertyTReal(PROP_TITLEFONT);
    const uint32_t normalFont = gamewidget::FontId(font);
    const uint32_t titleFont = gamewidget::FontId(titleFontValue == -1.0f ? font : titleFontValue);
    const TMetrics m = Metrics();
    const float width = m.width, height = m.height, border = m.border, padding = m.padding;
    const float marginX = m.marginX, marginY = m.marginY;
    const bool translate = GetPropertyBool(PROP_TRANSLATE);
    mRowHeight = 0.0f;
    mIconColumnWidth = 0.0f;
    mIconHeight = 0.0f;
    for (TStat& row : mStats) {
        row.mIcon = TSpriteDesc();
        if (row.mIconFile.IsEmpty()) continue;
        const char* name = row.mIconFile.GetFullNameNoCopy();
        row.mIcon = gamewidget::LoadPicture(mContext, TStrId(name != nullptr ? name : ""));
        // The margins are an outer edge of the picture that does not count for the layout: an icon
        // 64 wide with marginX 4 takes up 56. Redraw shifts the picture back by the same margin.
        mIconColumnWidth = std::max(mIconColumnWidth, row.mIcon.mWidth - 2.0f * marginX);
        mIconHeight = std::max(mIconHeight, row.mIcon.mHeight - 2.0f * marginY);
    }
    // For example, width 600, page border 32, border 2, padding 8 and an icon column of 56 leave
    // 600 - 32 - 4 - 8 - 56 - 6 = 494 for text.
    mTextWidth = width - m.pageBorder - 2.0f * border - padding - mIconColumnWidth - 6.0f;
    const GVec2<int> box(SaturateToInt(mTextWidth), SaturateToInt(height));
    for (TStat& row : mStats) {
        const char* text = translate ? gamewidget::TranslatedOrSelf(mContext, row.mText.c_str()) : row.mText.c_str();
        GVec2<int> size(0, 0);
        row.mTextSprite = gamewidget::RenderText(mContext, text, row.mIsTitle ? titleFont : normalFont, box,
                                                 eTextAlignLeft, eTextEffectNone, &size);
        row.mTextHeight = float(size.y);
        mRowHeight = std::max(mRowHeight, row.mTextHeight);
        // Queried values are fetched only when sprites are generated, so they are as old as the
        // last rebuild.
        if (row.mQuery.mProvider != nullptr) {
            const char* value = row.mQuery.mProvider->QueryString(&row.mQuery);
            row.mValue = value != nullptr ? value : "";
        }
        row.mValueSprite = TSpriteDesc();
        if (!row.mValue.empty()) {
            row.mValueSprite = gamewidget::RenderText(mContext, row.mValue.c_str(), row.mIsTitle ? titleFont : normalFont,
                                                      box, eTextAlignRight, eTextEffectNone, nullptr);
        }
    }
    // The taller of text and icon decides for all rows. With border 2, a text height of 24 needs
    // 32 and an icon height of 30 needs 44, so each row gets 44, and a height of 440 holds 10 of
    // them.
    mRowHeight = std::max(mRowHeight + 4.0f * border, mIconHeight + 7.0f * border);
    // Padding joins the column only now, because mTextWidth above has already subtracted it
    // separately. Without icons the column stays 0, which Redraw takes as having none.
    if (mIconColumnWidth > 0.0f) mIconColumnWidth += padding;
    mRowsPerPage = mRowHeight > 0.0f ? SaturateToUnsigned(height / mRowHeight) : 0u;
    mLeftArrow = TSpriteDesc();
    mRightArrow = TSpriteDesc();
    mRightArrowWidth = 0.0f;
    if (GetPropertyBool(PROP_DRAWARROW)) {
        const TStrId left = GetPropertyStrId(PROP_ARROWLEFT);
        const TStrId right = GetPropertyStrId(PROP_ARROWRIGHT);
        // Pictures are used only when both are named; with one missing, both arrows fall back to
        // text so that they match.
        if (!left.IsEmpty() && !right.IsEmpty()) {
            mRightArrow = gamewidget::LoadPicture(mContext, right);
            mLeftArrow = gamewidget::LoadPicture(mContext, left);
            mRightArrowWidth = mRightArrow.mWidth;
        } else {
            const uint32_t arrowsFont = gamewidget::FontId(GetVisiblePropertyTReal(PROP_ARROWSFONT));
            mLeftArrow = gamewidget::RenderText(mContext, "<", arrowsFont, box, eTextAlignLeft, eTextEffectNone, nullptr);
            GVec2<int> size(0, 0);
            mRightArrow = gamewidget::RenderText(mContext, ">", arrowsFont, box, eTextAlignLeft, eTextEffectNone, &size);
            // The arrow is rendered into the wide row box, so its measured text width is kept for
            // placing it against the right edge.
            mRightArrowWidth = float(size.x);
        }
    }
    if (mContext != nullptr && mContext->mTextProvider != nullptr) mContext->mTextProvider->SetFont(0);
    mDirty = false;
    mTranslationStamp = gamewidget::TranslationStamp(mContext);
    // Must come after mRowsPerPage is set, as PageCount divides by it.
    SetPropertyTReal(PROP_PAGECOUNT, float(PageCount()), true);
}

void CStatsView::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    // Reloading sets mDirty, so it has to come before the test below for new rows to be drawn in
    // this pass.
    if (mProvider != nullptr && mProvider->GetTimeStamp() > mProviderStamp) LoadStatsFromProvider();
    if (mDirty) GenerateSprites();
    canvas->Clear();
    const uint32_t pages = PageCount();
    // Also protects the modulo by pages further down.
    if (pages == 0) return;
    const float s = GetVisiblePropertyTReal(PROP_SELECTEDPAGE);
    const TMetrics m = Metrics();
    const float w = m.width, h = m.height, border = m.border, pageBorder = m.pageBorder, padding = m.padding;
    const float marginX = m.marginX, marginY = m.marginY;
    const float offsetY = GetVisiblePropertyTReal(PROP_TEXTOFFSETY);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    const gal::TColor bg = GetVisiblePropertyTColor(PROP_BGCOLOR);
    const gal::TColor iconBg = GetVisiblePropertyTColor(PROP_ICONBGCOLOR);
    const gal::TColor textColour = GetVisiblePropertyTColor(PROP_TEXTCOLOR);
    const gal::TColor titleBg = GetVisiblePropertyTColor(PROP_TITLEBGCOLOR);
    const gal::TColor titleText = GetVisiblePropertyTColor(PROP_TITLETEXTCOLOR);
    // The two pages from here on cover the view. With s = 2.75, page 2 starts at -0.25 w and page
    // 3 at 0.75 w; at rest with s = 2.5, page 2 starts at 0 and page 3 just beyond the right edge,
    // before the page border is added.
    const int64_t first = FloorToInt(s - 0.5f);
    for (int64_t p = first; p <= first + 1; ++p) {
        // Wraps negative pages too: for p = -1 and 3 pages, the remainder is -1, adding 3 gives 2,
        // the last page.
        const uint32_t pageIndex = uint32_t(((p % int64_t(pages)) + int64_t(pages)) % int64_t(pages));
        const float pageX = w * (float(p) - s + 0.5f) + pageBorder / 2.0f;
        for (uint32_t j = 0; j < mRowsPerPage; ++j) {
            const uint64_t k = uint64_t(pageIndex) * mRowsPerPage + j;
            // The last page may be only partly filled.
            if (k >= mStats.size()) continue;
            const TStat& row = mStats[size_t(k)];
            const float rowY = float(j) * mRowHeight;
            const gal::TColor& rowBg = row.mIsTitle ? titleBg : bg;
            const gal::TColor& columnBg = row.mIsTitle ? titleBg : iconBg;
            gal::TColor text = row.mIsTitle ? titleText : textColour;
            // Alpha 0 means the row has no colour of its own. Otherwise only red, green and blue
            // are taken, and the alpha still comes from the text property.
            if (row.mColor.a > 0.0f) {
                text.r = row.mColor.r;
                text.g = row.mColor.g;
                text.b = row.mColor.b;
            }
            if (mIconColumnWidth > 0.0f) {
                canvas->DrawRect(pageX, rowY, mIconColumnWidth, mRowHeight - border, gamewidget::Clamped(columnBg));
            }
            if (row.mIcon.mTexture) {
                gal::TColor tint = row.mIconColor;
                tint.a *= alpha;
                canvas->DrawSprite(pageX + 4.0f - marginX, rowY + (mRowHeight - mIconHeight) / 2.0f - marginY, row.mIcon,
                                   gamewidget::Clamped(tint), 0.0f);
            }
            if (rowBg.a > 0.0f) {
                canvas->DrawRect(pageX + mIconColumnWidth, rowY, w - pageBorder - mIconColumnWidth, mRowHeight - border,
                                 gamewidget::Clamped(rowBg));
            }
            // The icon column already contains the padding, so the padding is added only when
            // there is no column. With border 2, a column of 64 puts the text at 70, and none with
            // padding 8 at 14.
            const float textX = pageX + border + 4.0f + (mIconColumnWidth > 0.0f ? mIconColumnWidth : padding);
            const float textY = rowY + mRowHeight / 2.0f - row.mTextHeight / 2.0f - border + offsetY;
            if (row.mTextSprite.mTexture) {
                canvas->DrawSprite(textX, textY, row.mTextSprite, gamewidget::Clamped(text), 0.0f);
            }
            if (row.mValueSprite.mTexture) {
                // Drawn at the same x as the text: both sprites share one box width, and the right
                // alignment of the value moves it to the far end.
                canvas->DrawSprite(textX, textY, row.mValueSprite, gamewidget::Clamped(text), 0.0f);
            }
        }
    }
    if (pages != 1 && mLeftArrow.mTexture && mRightArrow.mTexture) {
        const gal::TColor arrow = gamewidget::Clamped(mDragging ? titleText : bg);
        canvas->DrawSprite(4.0f, (h - mLeftArrow.mHeight) / 2.0f, mLeftArrow, arrow, 0.0f);
        canvas->DrawSprite(w - 4.0f - mRightArrowWidth, (h - mRightArrow.mHeight) / 2.0f, mRightArrow, arrow, 0.0f);
    }
}

// Dragging starts only with more than one page, yet the press always counts as handled.
// PROP_PAGECOUNT is filled during drawing, so it reflects the last sprite rebuild.
bool CStatsView::OnMousePress(int32_t x, int32_t) {
    if (GetVisiblePropertyTReal(PROP_PAGECOUNT) > 1.0f) {
        const float s = GetVisiblePropertyTReal(PROP_SELECTEDPAGE);
        mPressX = x;
        mDragging = true;
        // Stores pointer and page as one sum that stays constant while dragging. With width 600, x
        // = 300 and s = 2.5 the anchor is 2.5; moving to x = 150 then gives 2.5 + 0.5 - 0.25 =
        // 2.75, a quarter page onward.
        mDragAnchor = float(x) / GetVisiblePropertyTReal(PROP_WIDTH) + (s - 0.5f);
        mPressPage = float(std::floor(double(s))) + 0.5f;
    }
    mIdleTicks = 0;
    return true;
}

bool CStatsView::OnMouseMove(int32_t x, int32_t) {
    if (!mDragging) return false;
    SetPropertyTReal(PROP_SELECTEDPAGE, mDragAnchor + 0.5f - float(x) / GetVisiblePropertyTReal(PROP_WIDTH), true);
    mIdleTicks = 0;
    return true;
}

// A drag that arrives without a press is treated as the press. The qualified calls stay with this
// class's own handlers even if a derived class overrides them.
bool CStatsView::OnMouseDrag(int32_t x, int32_t y) {
    return mDragging ? CStatsView::OnMouseMove(x, y) : CStatsView::OnMousePress(x, y);
}

// Settles on the page now in the middle. If that is still the page of the press, moving more than
// 24 turns one page, and moving at most 11 counts as a tap: with width 600, right of 450 goes
// forward and left of 150 goes back. Distances between these limits slide back to the same page.
bool CStatsView::OnMouseRelease(int32_t x, int32_t) {
    if (!mDragging) return false;
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float g = float(std::floor(double(GetVisiblePropertyTReal(PROP_SELECTEDPAGE)))) + 0.5f;
    float target = g;
    // Exact comparison works here, since both sides were made by the same floor plus 0.5.
    if (g == mPressPage) {
        const int64_t dx = int64_t(x) - int64_t(mPressX);
        if (dx > 24) {
            target = g - 1.0f;
        } else if (dx < -24) {
            target = g + 1.0f;
        } else if (dx <= 11 && dx >= -11) {
            if (float(mPressX) > 0.75f * w) {
                target = g + 1.0f;
            } else if (float(mPressX) < 0.25f * w) {
                target = g - 1.0f;
            }
        }
    }
    SetPropertyTReal(PROP_SELECTEDPAGE, target, false);
    mDragging = false;
    mIdleTicks = 0;
    return true;
}

void CStatsView::OnTick() {
    // Stays set until GenerateSprites takes over the new stamp.
    if (gamewidget::TranslationStamp(mContext) != mTranslationStamp) mDirty = true;
    // The redraw reloads the rows; a provider's change alone must ask for it.
    if (mProvider != nullptr && mProvider->GetTimeStamp() > mProviderStamp) ++mValueCounter;
    if (mDragging) {
        // Press and move reset this counter, so it measures ticks without mouse events. Past
        // kIdleTicks the drag is ended here, because a release that never arrives would otherwise
        // leave mDragging set.
        ++mIdleTicks;
        if (mIdleTicks > kIdleTicks) CStatsView::OnMouseRelease(0, 0);
    }
}

}  // namespace gui
}  // namespace vdl
