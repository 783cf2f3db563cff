/*
 * Builds the text sprites of a three-column date wheel, with rows of days, months and years laid
 * out around the chosen date. SetDate, or a language change noticed in OnTick, raises mRegenerate,
 * and the next Redraw answers it by running GenerateSprites. That method works out the first value
 * of the columns from the control's height and the font's line height, then fills the flat slot
 * arrays through RenderRow. GetSlot and GetSlotText read those arrays, so they show the state of
 * the last Redraw, not of the last SetDate.
 */
#include "VdlExt/gui/CDateChooser.h"

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "VdlExt/gui/IntegerFormat.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace gui {

CControl* CreateDateChooser() { return new CDateChooser(); }

bool CDateChooser::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    mRegenerate = true;
    return result;
}

void CDateChooser::RegisterProperties() {
    CControl::RegisterProperties();
    const TStrId picture("gui/tex/gr4_multiplayer_login_remember_on.tex");
    RegisterProperty<TTextId>(PROP_DATE, Key(gid_date), TTextId());
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_BGFILE_DAY, Key(gid_bgfile_day), picture);
    RegisterProperty<TStrId>(PROP_BGFILE_MONTH, Key(gid_bgfile_month), picture);
    RegisterProperty<TStrId>(PROP_BGFILE_YEAR, Key(gid_bgfile_year), picture);
    RegisterProperty<TStrId>(PROP_FGFILE_DAY, Key(gid_fgfile_day), picture);
    RegisterProperty<TStrId>(PROP_FGFILE_MONTH, Key(gid_fgfile_month), picture);
    RegisterProperty<TStrId>(PROP_FGFILE_YEAR, Key(gid_fgfile_year), picture);
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<TStrId>(PROP_ONCHANGE, Key(gid_onchange), TStrId());
}

// Months count from 1, so December (12) leaves through the range test, with the right result of
// 31. The same test keeps the shift below it within the width of the mask for a month that is
// negative or far too large.
int32_t CDateChooser::DaysInMonth(int32_t month, int32_t year) {
    if (month < 0 || month > 11) return 31;
    const uint32_t bit = 1u << month;
    // Bits 4, 6, 9 and 11 are set in 0xA50, the months of 30 days. April gives 1 << 4 = 0x10,
    // which is in the mask.
    if ((bit & 0xA50u) != 0) return 30;
    if (month == 2) {
        // By this rule 2024 and 2000 have 29 days in February, while 1900 has 28.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return 31;
}

void CDateChooser::SetDate(int32_t day, int32_t month, int32_t year) {
    mDay = day;
    mMonth = month;
    mYear = year;
    mRegenerate = true;
    ++mValueCounter;
}

const TSpriteDesc& CDateChooser::GetSlot(EColumn column, uint32_t row) const {
    static const TSpriteDesc kEmpty;
    // A column or row out of range yields one shared empty sprite, so the returned reference is
    // valid either way.
    return column <= COLUMN_YEAR && row < kSlotsPerColumn ? mSlots[column * kSlotsPerColumn + row] : kEmpty;
}

const std::string& CDateChooser::GetSlotText(EColumn column, uint32_t row) const {
    static const std::string kEmpty;
    return column <= COLUMN_YEAR && row < kSlotsPerColumn ? mSlotTexts[column * kSlotsPerColumn + row] : kEmpty;
}

void CDateChooser::OnTick() {
    if (gamewidget::TranslationStamp(mContext) != mTranslationStamp) {
        ++mValueCounter;
        mRegenerate = true;
    }
}

void CDateChooser::Redraw(CCanvas* canvas) {
    if (canvas != nullptr) canvas->Clear();
    if (mRegenerate) GenerateSprites();
}

void CDateChooser::RenderRow(EColumn column, uint32_t row, const char* text, int32_t boxWidth, int32_t fontHeight) {
    // Columns lie one after another in the flat arrays. The row is not checked here, so the caller
    // must keep it below kSlotsPerColumn or the write lands in another column.
    const uint32_t slot = column * kSlotsPerColumn + row;
    mSlotTexts[slot] = text;
    mSlots[slot] = gamewidget::RenderText(mContext, text, gamewidget::FontId(GetVisiblePropertyTReal(PROP_FONT)),
                                          GVec2<int>(boxWidth, fontHeight), eTextAlignCenter, eTextEffectNone,
                                          nullptr);
}

void CDateChooser::GenerateSprites() {
    // The formats are copied: a translation stays valid only until the next
    // language change, and the month rows translate again.
    const std::string dayFormat = gamewidget::TranslatedOrSelf(mContext, "DATECTRL_DAY");
    const std::string monthFormat = gamewidget::TranslatedOrSelf(mContext, "DATECTRL_MONTH");
    const std::string yearFormat = gamewidget::TranslatedOrSelf(mContext, "DATECTRL_YEAR");
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider != nullptr) provider->SetFont(gamewidget::FontId(GetVisiblePropertyTReal(PROP_FONT)));
    const int32_t fontHeight =
        provider != nullptr && provider->GetFont().Get() != nullptr ? provider->GetFont()->mLineHeight : 0;
    // The flag and the stamp are settled before the early return below. Otherwise a font without a
    // line height would cause a new attempt at each redraw.
    mRegenerate = false;
    mTranslationStamp = gamewidget::TranslationStamp(mContext);
    if (fontHeight <= 0) {
        mRowCount = 0;
        return;
    }
    // One row more than fits is made. A height of 200 with a line height of 40 gives 6 rows and
    // half = 3, so for day 2 the first row stands for day -1.
    const uint32_t rows = SaturateToUnsigned(double(GetVisiblePropertyTReal(PROP_HEIGHT)) / fontHeight + 1.0);
    const int64_t half = int64_t(rows / 2);
    const auto Shift = [half](int32_t value) {
        // The subtraction runs in 64 bits because a value near INT32_MIN would overflow. Since
        // half is not negative, just the lower bound needs a clamp.
        const int64_t shifted = int64_t(value) - half;
        return int32_t(shifted < INT32_MIN ? INT32_MIN : shifted);
    };
    mFirstDay = Shift(mDay);
    mFirstMonth = Shift(mMonth);
    mFirstYear = Shift(mYear);
    mRowCount = rows > 15 ? kMaxRows : rows;
    const int32_t days = DaysInMonth(mMonth, mYear);
    char text[kRowTextBytes];
    for (uint32_t row = 0; row < mRowCount; ++row) {
        const int64_t i = int64_t(mFirstDay) + row;
        // Values past either end wrap once. With 31 days and a first value of -1, the rows read
        // 30, 31, 1, 2, 3, 4.
        const int64_t day = i < 1 ? i + days : i > days ? i - days : i;
        FormatInteger(text, sizeof text, dayFormat.c_str(), int32_t(day));
        RenderRow(COLUMN_DAY, row, text, 42, fontHeight);
    }
    for (uint32_t row = 0; row < mRowCount; ++row) {
        const int64_t j = int64_t(mFirstMonth) + row;
        const int64_t month = j < 1 ? j + 12 : j > 12 ? j - 12 : j;
        FormatInteger(text, sizeof text, monthFormat.c_str(), int32_t(month));
        // The formatted month is itself a translation key, so it is looked up a second time to get
        // the name to show.
        const std::string translated = gamewidget::TranslatedOrSelf(mContext, text);
        RenderRow(COLUMN_MONTH, row, translated.c_str(), 171, fontHeight);
    }
    for (uint32_t row = 0; row < mRowCount; ++row) {
        const int64_t k = int64_t(mFirstYear) + row;
        FormatInteger(text, sizeof text, yearFormat.c_str(), int32_t(k));
        RenderRow(COLUMN_YEAR, row, text, 171, fontHeight);
    }
}

}  // namespace gui
}  // namespace vdl
