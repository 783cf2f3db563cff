// Printing one integer into a format from data: one integer conversion is
// applied, everything else is printed as it stands.
#include "VdlExt/gui/IntegerFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Runs each format through the same buffer size and checks both the text and the returned length.
TEST(IntegerFormat, AppliesOneIntegerConversionAndPrintsTheRestLiterally) {
    struct Case {
        const char* format;
        int32_t value;
        const char* expected;
    };
    // In "%5.3d|" the precision turns -4 into "-004" and the width of five adds one space in
    // front. In "%ld %lld" the first conversion loses its modifier and is used; the second stays
    // as text, modifier included.
    const Case cases[] = {
        {"%d", 7, "7"},
        {"Day %02d.", 3, "Day 03."},
        {"%i/%d", 5, "5/%d"},            // a second conversion stays text
        {"%s %d", 12, "%s 12"},          // a string conversion reads nothing
        {"%n%d", 1, "%n1"},
        {"%*d", 4, "%*d"},               // a width from the arguments is refused
        {"%5.3d|", -4, " -004|"},
        {"%-4d|", 9, "9   |"},
        {"%+d", 9, "+9"},
        {"%x %X %o %u", 255, "ff %X %o %u"},
        {"%u", -1, "4294967295"},
        {"%ld %lld", 8, "8 %lld"},
        {"100%% of %d", 3, "100% of 3"},
        {"DATECTRL_DAY", 5, "DATECTRL_DAY"},
        {"MONTH_%02d", 11, "MONTH_11"},
        {"%", 1, "%"},
        {"%5", 1, "%5"},
        {"", 1, ""},
        {"%.f", 1, "%.f"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        const size_t length = vdl::gui::FormatInteger(buffer, sizeof buffer, c.format, c.value);
        EXPECT_STREQ(buffer, c.expected) << c.format;
        // The length excludes the terminator and, as nothing is cut here, equals that of the whole
        // text.
        EXPECT_EQ(length, std::strlen(c.expected)) << c.format;
    }
}

// The width is clamped to the capacity of 16, so the result already fills the 15 usable characters
// and the '|' after it is lost.
TEST(IntegerFormat, CutsLongOutputAndBoundsHugeWidths) {
    char buffer[16];
    EXPECT_EQ(vdl::gui::FormatInteger(buffer, sizeof buffer, "abcdefghijklmnopqrstuvwxyz", 0), 15u);
    EXPECT_STREQ(buffer, "abcdefghijklmno");
    EXPECT_EQ(vdl::gui::FormatInteger(buffer, sizeof buffer, "%-99999999999999999999d|", 1), 15u)
        << "a width beyond the buffer pads only to its end";
    EXPECT_EQ(std::string(buffer), "1" + std::string(14, ' '));
    EXPECT_EQ(vdl::gui::FormatInteger(buffer, sizeof buffer, nullptr, 1), 0u);
    EXPECT_STREQ(buffer, "");
    // A capacity of one has room for the terminator only.
    EXPECT_EQ(vdl::gui::FormatInteger(buffer, 1, "%d", 123), 0u);
    EXPECT_STREQ(buffer, "");
}
