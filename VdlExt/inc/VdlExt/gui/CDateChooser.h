// A date held as day, month and year, with the texts of three columns
// around it (days, months, years; one rendered text per visible row) made in
// the language of the moment. It draws nothing and takes the touches that
// reach it. Each column owns 18 of the 54 sprite slots: days from slot 0,
// months from slot 18, years from slot 36; at most 16 rows are made.
#pragma once

#include <string>

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CDateChooser : public CControl {
public:
    enum EDateProperty : uint32_t {
        PROP_DATE = PROP_BASE_COUNT,
        PROP_FONT,
        PROP_BGFILE_DAY,
        PROP_BGFILE_MONTH,
        PROP_BGFILE_YEAR,
        PROP_FGFILE_DAY,
        PROP_FGFILE_MONTH,
        PROP_FGFILE_YEAR,
        PROP_TEXTCOLOR,
        PROP_ONCHANGE,
    };
    enum EColumn : uint32_t { COLUMN_DAY = 0, COLUMN_MONTH = 1, COLUMN_YEAR = 2 };
    static constexpr uint32_t kSlotCount = 54;
    static constexpr uint32_t kSlotsPerColumn = 18;
    static constexpr uint32_t kMaxRows = 16;
    // Bytes of one printed row text, terminating zero included.
    static constexpr uint32_t kRowTextBytes = 64;

    const char* GetClassName() const override { return "CDateChooser"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnMousePress(int32_t, int32_t) override { return true; }
    bool OnMouseRelease(int32_t, int32_t) override { return true; }
    // Prepares the column texts; without a font line height nothing is made.
    void GenerateSprites();

    // Days of `month` (1..12) in `year`; any other month has 31.
    static int32_t DaysInMonth(int32_t month, int32_t year);

    // The current date; the texts are prepared again at the next redraw.
    void SetDate(int32_t day, int32_t month, int32_t year);
    int32_t GetDay() const { return mDay; }
    int32_t GetMonth() const { return mMonth; }
    int32_t GetYear() const { return mYear; }
    uint32_t GetRowCount() const { return mRowCount; }
    int32_t GetFirstDay() const { return mFirstDay; }
    int32_t GetFirstMonth() const { return mFirstMonth; }
    int32_t GetFirstYear() const { return mFirstYear; }
    // Row `row` of a column: its sprite and the text it was rendered from.
    const TSpriteDesc& GetSlot(EColumn column, uint32_t row) const;
    const std::string& GetSlotText(EColumn column, uint32_t row) const;
    bool NeedsRegenerate() const { return mRegenerate; }

private:
    void RenderRow(EColumn column, uint32_t row, const char* text, int32_t boxWidth, int32_t fontHeight);

    bool mRegenerate = true;
    TSpriteDesc mSlots[kSlotCount];
    std::string mSlotTexts[kSlotCount];
    uint32_t mRowCount = 0;
    int32_t mTranslationStamp = 0;
    int32_t mDay = 0;
    int32_t mMonth = 0;
    int32_t mYear = 0;
    int32_t mFirstDay = 0;
    int32_t mFirstMonth = 0;
    int32_t mFirstYear = 0;
};

CControl* CreateDateChooser();

}  // namespace gui
}  // namespace vdl
