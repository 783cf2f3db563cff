// Font binding by display width, font family and edition against a recording
// target, rebinding only on a change of family, and the European sets bound
// from the built package through the GUI's real font manager.
#include "TestProbes.h"
#include "data/CFonts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gui/CFontManager.h"
#include "res/resFileId.h"
#include "PackageResources.h"

namespace {

using vdl::GR4::CFonts;
using vdl::GR4::TFontDisplay;

// Records the bindings in the order of the calls, so comparing with the expected list also catches
// a wrong order, a double binding or one too many.
class CRecordingTarget : public vdl::GR4::IFontTarget {
public:
    void AddFont(uint32_t number, const vdl::resFileId& file) override {
        // The pair's string takes its own copy of the name, so the record does not depend on the
        // file id after the call.
        mBound.emplace_back(number, file.GetFullNameNoCopy());
    }
    std::vector<std::pair<uint32_t, std::string>> mBound;
};

// The font files of each family: standard set numbers 0 to 6, then the
// large set 0 to 9.
const std::map<int32_t, std::vector<std::string>> kFiles = {
    {0, {"euro14", "euro14bold", "euro20", "euro24bold", "euro32bold", "euro12", "euro10", "euro28", "euro28bold",
         "euro40", "euro48bold", "euro64bold", "euro24", "euro20", "euro14", "euro24bold", "euro10"}},
    {1, {"chin14", "chin14", "chin20", "chin24", "chin32", "chin12", "chin10", "chin28", "chin28", "chin40",
         "chin48", "chin64", "chin24", "chin20", "chin14", "chin24", "chin10"}},
    {2, {"kore14", "kore14", "kore20", "kore24", "kore32", "kore12", "kore10", "kore14d", "kore14d", "kore20d",
         "kore24d", "kore32d", "kore12d", "kore10d", "kore14", "kore12d", "kore10"}},
    {3, {"japa14", "japa14", "japa20", "japa24", "japa32", "japa12", "japa10", "japa14d", "japa14d", "japa20d",
         "japa24d", "japa32d", "japa12d", "japa10d", "japa14", "japa12d", "japa10"}},
};

// A row holds 7 standard names followed by 10 large ones, so the large set starts at index 7.
// Large number 8 of family 2 is index 15, "kore12d".
std::vector<std::pair<uint32_t, std::string>> Expected(int32_t fontClass, bool large) {
    const std::vector<std::string>& files = kFiles.at(fontClass);
    std::vector<std::pair<uint32_t, std::string>> bound;
    const uint32_t count = large ? 10 : 7;
    for (uint32_t number = 0; number < count; ++number) {
        bound.emplace_back(number, "fonts/" + files[(large ? 7 : 0) + number] + ".font");
    }
    return bound;
}

}  // namespace

TEST(Fonts, SetByDisplayFamilyAndEdition) {
    // The flag is both input and output of the load: doubleBefore is its value going in,
    // doubleAfter the value expected afterwards.
    struct TCase {
        const char* what = "";
        TFontDisplay display;
        int32_t fontClass = 0;
        bool large = false;
        bool doubleBefore = false;
        bool doubleAfter = false;
    };
    // The large set is taken when the width exceeds a known reference, or on a tablet at either
    // width. The large set writes the flag: 960 over 480 sets it, a tablet clears it even at 2048
    // over 1024. The standard set leaves it alone, so true stays true in the second row.
    const TCase cases[] = {
        {"480 wide, no reference", {480, false, 0, false}, 0, false, false, false},
        {"480 wide, standard set leaves the flag", {480, true, 480, false}, 0, false, true, true},
        {"960 wide over a 480 reference", {960, true, 480, false}, 0, true, false, true},
        {"960 wide without a reference", {960, false, 0, false}, 1, false, false, false},
        {"tablet at its reference", {1024, true, 1024, true}, 2, true, true, false},
        {"tablet at double resolution", {2048, true, 1024, true}, 3, true, true, false},
        {"Korean large set", {640, true, 320, false}, 2, true, false, true},
        {"Japanese standard set", {320, true, 320, false}, 3, false, false, false},
    };
    for (const TCase& c : cases) {
        // A fresh object for each case, because several cases in a row use family 0 and a second
        // load of the same family binds nothing.
        CFonts fonts;
        CRecordingTarget target;
        // A copy, since the load changes the flag through a reference and the table is const.
        bool doubleResolution = c.doubleBefore;
        EXPECT_TRUE(fonts.Load(c.fontClass, c.display, doubleResolution, target)) << c.what;
        EXPECT_EQ(target.mBound, Expected(c.fontClass, c.large)) << c.what;
        EXPECT_EQ(doubleResolution, c.doubleAfter) << c.what;
    }
    EXPECT_STREQ(CFonts::FileName(2, true, 8), "fonts/kore12d.font");
    EXPECT_STREQ(CFonts::FileName(2, true, 9), "fonts/kore10.font");
    // One past the last number of either set gives null, 7 for the standard set and 10 for the
    // large one.
    EXPECT_EQ(CFonts::FileName(0, false, 7), nullptr) << "the standard set binds 0 to 6";
    EXPECT_EQ(CFonts::FileName(0, true, 10), nullptr);
    EXPECT_STREQ(CFonts::FileName(7, false, 0), "fonts/euro14.font") << "an unknown family reads as European";
}

TEST(Fonts, BindsOnlyWhenTheFamilyChanges) {
    CFonts fonts;
    CRecordingTarget target;
    bool doubleResolution = false;
    const TFontDisplay display{480, false, 0, false};
    // -1 is no family number, so even a first load of family 0 counts as a change.
    EXPECT_EQ(vdl::GR4::CFontsProbe(fonts).GetLoadedClass(), -1) << "the first call always binds";
    ASSERT_TRUE(fonts.Load(0, display, doubleResolution, target));
    // Emptied after the first load, so anything found below was bound by the second.
    target.mBound.clear();
    // False means that nothing was bound because the family is already loaded; it does not signal
    // a failure.
    EXPECT_FALSE(fonts.Load(0, display, doubleResolution, target)) << "same family";
    EXPECT_TRUE(target.mBound.empty());
    EXPECT_TRUE(fonts.Load(3, display, doubleResolution, target)) << "European to Japanese";
    EXPECT_EQ(target.mBound, Expected(3, false));
    EXPECT_EQ(vdl::GR4::CFontsProbe(fonts).GetLoadedClass(), 3);
}

TEST(Fonts, EuropeanSetsFromThePackage) {
    // Declared outside the block below, so the font managers and fonts made there are gone before
    // the package is.
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    {
        // Binds through the GUI's font manager and records the heights.
        class CManagerTarget : public vdl::GR4::IFontTarget {
        public:
            // The font is really loaded here, so a missing or unreadable file fails the test with
            // its name.
            void AddFont(uint32_t number, const vdl::resFileId& file) override {
                EXPECT_TRUE(mFonts.AddFont(number, file)) << file.GetFullNameNoCopy() << " loads from the package";
            }
            vdl::gui::CFontManager mFonts;
        };
        // Index 0 holds the standard set's heights and index 1 the large set's, ten entries each.
        std::vector<int> heights[2];
        for (int large = 0; large < 2; ++large) {
            // A new target for each set; with a shared one, fonts bound for one set could pass for
            // fonts of the other.
            CManagerTarget target;
            // Has to come before the load, which opens the font files through this manager at
            // once.
            target.mFonts.SetResManager(package.Resources());
            CFonts fonts;
            bool doubleResolution = false;
            const TFontDisplay display = large != 0 ? TFontDisplay{960, true, 480, false} : TFontDisplay{480, true, 480, false};
            ASSERT_TRUE(fonts.Load(0, display, doubleResolution, target));
            // All ten numbers are read for both sets, so that 7 to 9 of the standard set are
            // recorded as 0 and can be checked below.
            for (uint32_t number = 0; number < 10; ++number) {
                const vdl::dtl::CRefPtr<vdl::gui::CFont> font = target.mFonts.GetFont(number);
                heights[large].push_back(font ? font->GetMaxHeight() : 0);
            }
        }
        for (uint32_t number = 0; number < 7; ++number) {
            EXPECT_GT(heights[0][number], 0) << "standard font " << number;
            // Asks for more than one and a half times the height, in whole numbers: a standard
            // height of 15 gives a limit of 22. Rounding in the font files thus does not break the
            // check.
            EXPECT_GT(heights[1][number], heights[0][number] * 3 / 2) << "large font " << number << " is double size";
        }
        for (uint32_t number = 7; number < 10; ++number) {
            EXPECT_EQ(heights[0][number], 0) << "standard set leaves " << number << " unbound";
        }
        EXPECT_EQ(heights[1][7], heights[0][0]) << "large 7 is euro14 as standard 0";
        EXPECT_EQ(heights[1][9], heights[0][6]) << "large 9 is euro10 as standard 6";
        // Numbers 6 and 5 of the standard set, whose order by number is not their order by size.
        EXPECT_LT(heights[0][6], heights[0][5]) << "euro10 below euro12";
    }
}
