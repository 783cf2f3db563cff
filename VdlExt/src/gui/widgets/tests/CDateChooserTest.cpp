// The date chooser from a compiled screen: month lengths and leap years,
// the wrap of the day and month columns, the row cap, each column in its own
// slots, translated formats printed safely, and a language switch.
#include "VdlExt/gui/CDateChooser.h"

#include <gtest/gtest.h>

#include "GameWidgetFixture.h"

using vdl::gui::CDateChooser;

using gamewidgettest::TStr;

namespace {

// Fixture for the date chooser tests. The widget draws nothing itself but prepares one text and
// sprite per column and row, so the tests set a date, let Update or Tick prepare the slots and
// then read them back.
class DateChooserTest : public gamewidgettest::GameWidgetTest {
protected:
    std::vector<std::string> Column(const CDateChooser& date, CDateChooser::EColumn column) const {
        std::vector<std::string> texts;
        // Stops at the prepared row count, so a column always has as many entries as there are
        // rows.
        for (uint32_t row = 0; row < date.GetRowCount(); ++row) texts.push_back(date.GetSlotText(column, row));
        return texts;
    }
};

}  // namespace

TEST(DateChooserCalendar, MonthLengthsAndLeapYears) {
    struct Case {
        int32_t month, year, days;
    };
    // 2000 is divisible by 400 and is a leap year, 1900 only by 100 and is not. A month outside 1
    // to 12 gives 31 days, and the leap rule also holds for negative years, as -4 shows.
    const Case cases[] = {{2, 2000, 29}, {2, 1900, 28}, {2, 2012, 29}, {2, 2011, 28}, {4, 2011, 30},
                          {6, 2011, 30}, {9, 2011, 30}, {11, 2011, 30}, {1, 2011, 31}, {12, 2011, 31},
                          {0, 2011, 31}, {13, 2011, 31}, {-1, 2011, 31}, {7, 2011, 31}, {2, -4, 29}};
    for (const Case& c : cases) {
        EXPECT_EQ(CDateChooser::DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    }
}

TEST_F(DateChooserTest, ColumnsWrapAroundTheCurrentDateInTheirOwnSlots) {
    // Months are translated twice: the number is printed with the format, 12 becoming "M12", and
    // the result is then looked up as a key, giving "Dec". M02 has no entry and stays as printed.
    AddLanguage({{"DATECTRL_DAY", "%d"}, {"DATECTRL_MONTH", "M%02d"}, {"DATECTRL_YEAR", "Y%d"},
                 {"M12", "Dec"}, {"M01", "Jan"}});
    Open("date");
    auto* date = Find<CDateChooser>("date");
    ASSERT_NE(date, nullptr);
    // With five rows the date sits in row 2, so the first day is 1 - 2 = -1. Adding 31 turns -1
    // and 0 into 30 and 31. The length used is that of March, the month shown, not of February
    // before it.
    date->SetDate(1, 3, 2011);
    date->Update();
    ASSERT_EQ(date->GetRowCount(), 5u) << "45 units of 10-unit lines: 5 rows";
    EXPECT_EQ(date->GetFirstDay(), -1);
    EXPECT_EQ(Column(*date, CDateChooser::COLUMN_DAY), (std::vector<std::string>{"30", "31", "1", "2", "3"}))
        << "day 1 of a 31-day month";
    EXPECT_EQ(Column(*date, CDateChooser::COLUMN_MONTH),
              (std::vector<std::string>{"Jan", "M02", "M03", "M04", "M05"}));
    EXPECT_EQ(Column(*date, CDateChooser::COLUMN_YEAR),
              (std::vector<std::string>{"Y2009", "Y2010", "Y2011", "Y2012", "Y2013"}));
    for (auto column : {CDateChooser::COLUMN_DAY, CDateChooser::COLUMN_MONTH, CDateChooser::COLUMN_YEAR}) {
        EXPECT_TRUE(date->GetSlot(column, 0).mTexture) << "every column keeps its sprites";
    }

    struct Case {
        int32_t month;
        std::vector<std::string> months;
    };
    date->SetSize(vdl::GVec2<float>(400.0f, 25.0f), true);
    // The month column wraps at both ends: 13 becomes January and 0 becomes December.
    const Case cases[] = {{12, {"M11", "Dec", "Jan"}}, {1, {"Dec", "Jan", "M02"}}};
    for (const Case& c : cases) {
        date->SetDate(31, c.month, 2011);
        date->Update();
        ASSERT_EQ(date->GetRowCount(), 3u);
        EXPECT_EQ(Column(*date, CDateChooser::COLUMN_MONTH), c.months) << c.month;
    }
    date->SetDate(31, 12, 2011);
    date->Update();
    EXPECT_EQ(Column(*date, CDateChooser::COLUMN_DAY), (std::vector<std::string>{"30", "31", "1"}));
}

TEST_F(DateChooserTest, TwentyPossibleRowsPrepareSixteenFromTenBefore) {
    Open("date");
    auto* date = Find<CDateChooser>("date");
    ASSERT_NE(date, nullptr);
    // 190 units have room for 20 rows but only 16 are prepared. The start is still half of the 20:
    // day 15 - 10 = 5 and year 2000 - 10 = 1990, so the date itself is in row 10, not row 8.
    date->SetSize(vdl::GVec2<float>(400.0f, 190.0f), true);
    date->SetDate(15, 6, 2000);
    date->Update();
    EXPECT_EQ(date->GetRowCount(), 16u);
    EXPECT_EQ(date->GetFirstDay(), 5);
    EXPECT_EQ(date->GetFirstYear(), 1990);
    EXPECT_EQ(date->GetSlotText(CDateChooser::COLUMN_DAY, 0), "DATECTRL_DAY")
        << "without a translation the key prints unchanged";
    // Rows are counted from 0, so 15 is the last prepared one and 16 must come back without a
    // texture.
    EXPECT_FALSE(date->GetSlot(CDateChooser::COLUMN_DAY, 16).mTexture);
}

TEST_F(DateChooserTest, TranslatedFormatsPrintOneIntegerAndTheRestLiterally) {
    // The first integer conversion takes the number, and other conversions are copied as text:
    // "%s%d%n" gives "%s10%n", and the second %d of the year stays. %x counts as an integer
    // conversion, so 10 prints as "a". Handing such a text straight to printf would make it read
    // arguments that were not passed.
    AddLanguage({{"DATECTRL_DAY", "%s%d%n"}, {"DATECTRL_MONTH", "%x"}, {"DATECTRL_YEAR", "%d-%d"}});
    Open("date");
    auto* date = Find<CDateChooser>("date");
    ASSERT_NE(date, nullptr);
    date->SetDate(10, 10, 2020);
    date->Update();
    EXPECT_EQ(date->GetSlotText(CDateChooser::COLUMN_DAY, 2), "%s10%n");
    EXPECT_EQ(date->GetSlotText(CDateChooser::COLUMN_MONTH, 2), "a");
    EXPECT_EQ(date->GetSlotText(CDateChooser::COLUMN_YEAR, 2), "2020-%d");
}

TEST_F(DateChooserTest, ALanguageSwitchPreparesTheTextsAgainAndTouchesAreTaken) {
    AddLanguage({{"DATECTRL_YEAR", "Y%d"}});
    AddLanguage({{"DATECTRL_YEAR", "A%d"}});
    Open("date");
    auto* date = Find<CDateChooser>("date");
    ASSERT_NE(date, nullptr);
    date->SetDate(1, 1, 2000);
    // Here the tick alone prepares the slots, with no direct call of Update, and the same holds
    // after the switch.
    Tick();
    EXPECT_EQ(date->GetSlotText(CDateChooser::COLUMN_YEAR, 2), "Y2000");
    Wait(1);
    mTranslate->SetLanguage(1);
    Tick();
    EXPECT_EQ(date->GetSlotText(CDateChooser::COLUMN_YEAR, 2), "A2000");
    EXPECT_TRUE(date->OnMousePress(5, 5));
    EXPECT_TRUE(date->OnMouseRelease(5, 5));
    EXPECT_TRUE(Drawn(*date).empty()) << "it draws nothing";
}
