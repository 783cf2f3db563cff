// The birthday and country operations between the online layer's texts and
// the rows of their tables, on the started front end with the packaged
// countries; the actions they raise are recorded.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "frontend/tests/FrontEndFixture.h"
#include "FrontEndRecorders.h"

namespace {

using TName = vdl::GR4::CEngine::TName;

class AccountSettings : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        Start();
        // Attached after Start, so actions raised while starting are not recorded and the first
        // recorded one belongs to the test.
        mCapture.Attach(*mEngine);
    }
    void TearDown() override {
        mCapture.Detach();
        FrontEndFixture::TearDown();
    }
    void SetText(const char* key, const char* text) { Settings().SetString(TName(key), text); }

    gr4test::ActionCapture mCapture;
};

TEST_F(AccountSettings, BirthdayTextToRowsAndBack) {
    struct TCase {
        const char* text;
        float day, month, year;
        const char* back;
    };
    // Day and month rows count from 0 and year rows from 1900, so July 4th 1985 is rows 3, 6 and
    // 85. A missing or zero day or month gives row 0, and an empty text gives year row 110, which
    // is 2010. A null last field skips the way back.
    const TCase cases[] = {
        {"1985-07-04", 3, 6, 85, "1985-07-04"},
        {"", 0, 0, 110, "2010-01-01"},
        {"1985", 0, 0, 85, "1985-01-01"},
        {"1999-12", 0, 11, 99, "1999-12-01"},
        {"2001-0-0", 0, 0, 101, "2001-01-01"},
        // A year below 1900 is kept as the row.
        {"1850-03-09", 8, 2, 1850, "3750-03-09"},
        {"99999999999999999999-05-06", 5, 4, 2147483647.0f - 1900.0f, nullptr},
    };
    for (const TCase& test : cases) {
        SetText("loginbirthday", test.text);
        mEngine->SetBirthdaySettings();
        EXPECT_EQ(Real("loginbirthday_day"), test.day) << test.text;
        EXPECT_EQ(Real("loginbirthday_month"), test.month) << test.text;
        EXPECT_EQ(Real("loginbirthday_year"), test.year) << test.text;
        if (test.back != nullptr) {
            // The placeholder proves that the text compared next was written by this call.
            SetText("loginbirthday", "unchanged");
            mEngine->GetBirthdaySettings();
            EXPECT_EQ(Text("loginbirthday"), test.back) << test.text;
        }
    }
    // Each operation raises its own action, so the first case leaves these two in front.
    EXPECT_EQ(mCapture.Actions().front(), gr4test::Lower("SetBirthdaySettings_done"));
    EXPECT_EQ(mCapture.Actions()[1], gr4test::Lower("GetBirthdaySettings_done"));
}

TEST_F(AccountSettings, RowsBeyondAnyNumberStillWriteADate) {
    SetReal("loginbirthday_year", 1e30f);
    SetReal("loginbirthday_month", -1e30f);
    SetReal("loginbirthday_day", std::numeric_limits<float>::quiet_NaN());
    // The year row stops at 2147483647 and 1900 is added in a wider type, giving 2147485547. The
    // month stops at -2147483648 and becomes -2147483647 after adding 1. The NaN day counts as row
    // 0, the first.
    mEngine->GetBirthdaySettings();
    EXPECT_EQ(Text("loginbirthday"), "2147485547--2147483647-01")
        << "saturated rows, without an undefined conversion";
}

TEST_F(AccountSettings, CountryCodesAndRows) {
    struct TCode {
        const char* code;
        float row;
    };
    const TCode codes[] = {{"jp", 4}, {"GB", 5}, {"Ca", 0}, {"us", 6}, {"zz", 0}, {"", 0}};
    for (const TCode& test : codes) {
        // Starting from row 3 shows that an unknown or empty code really writes row 0 and does not
        // just leave the old row.
        SetReal("logincountry_code", 3);
        SetText("logincountry", test.code);
        mEngine->SetCountrySettings();
        EXPECT_EQ(Real("logincountry_code"), test.row) << test.code;
    }
    struct TRow {
        float row;
        const char* code;
    };
    // Rows are truncated towards zero: 3.9 reads row 3 and -0.5 reads row 0. With seven countries,
    // row 7 is already outside and gives an empty code, as do -1 and 1e10.
    const TRow rows[] = {{6, "US"}, {3.9f, "DE"}, {7, ""}, {-1, ""}, {-0.5f, "CA"}, {1e10f, ""}};
    for (const TRow& test : rows) {
        SetText("logincountry", "unchanged");
        SetReal("logincountry_code", test.row);
        mEngine->GetCountrySettings();
        EXPECT_EQ(Text("logincountry"), test.code) << "row " << test.row;
    }
    // The first loop only sets and the second only gets, so the two ends of the record show one
    // action of each kind.
    EXPECT_EQ(mCapture.Actions().front(), gr4test::Lower("SetCountrySettings_done"));
    EXPECT_EQ(mCapture.Actions().back(), gr4test::Lower("GetCountrySettings_done"));
}

}  // namespace
