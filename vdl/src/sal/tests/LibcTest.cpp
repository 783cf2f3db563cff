/*
 * Checks the string, number, formatting and memory functions of the libc layer against fixed
 * inputs, mostly through tables run by a loop. Buffers are filled or sized so that a refused call,
 * or a write beyond the agreed end, leaves a trace the test can see. In the copy, append and
 * compare calls a count of -1 means the whole string. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sal/libc/libc.h"

using namespace vdl::sal;

// The capacity must hold the terminator when the whole string is copied, so "abc" needs 4. With a
// count, exactly that many bytes are written: 3 of "abcdef" get no terminator, and 5 of "ab" are
// filled up with zeros.
TEST(StrCopy, RefusesWhatDoesNotFitAndFollowsStrncpy) {
    struct Case {
        const char* source;
        int32_t capacity;
        int32_t count;
        bool written;
        const char* expected;  // bytes expected in the first `count` positions
        int expectedBytes;
    };
    const Case cases[] = {
        {"abc", 4, -1, true, "abc\0", 4},
        {"abc", 3, -1, false, "", 0},
        {"abcdef", 8, 3, true, "abc", 3},
        {"ab", 8, 5, true, "ab\0\0\0", 5},
    };
    for (const Case& c : cases) {
        // No capacity in the table exceeds these 8 bytes, and the largest expectedBytes is 5, so
        // the marker checked after the copy lies inside the buffer.
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        char* result = StrCopy(buffer, c.capacity, c.source, c.count);
        if (!c.written) {
            EXPECT_EQ(result, nullptr) << c.source << " must be refused at capacity " << c.capacity;
            EXPECT_EQ(buffer[0], 'x') << "a refused copy leaves the destination untouched";
            continue;
        }
        ASSERT_EQ(result, buffer);
        // memcmp is used because a counted copy may have no terminator, and because the padding
        // zeros must be compared too.
        EXPECT_EQ(0, std::memcmp(buffer, c.expected, c.expectedBytes)) << c.source;
        EXPECT_EQ(buffer[c.expectedBytes], 'x') << "nothing written past count for " << c.source;
    }
}

TEST(StrCat, AppendsWholeOrNothing) {
    char buffer[8] = "abc";
    // Three bytes, three more and the terminator fill a capacity of 7 exactly; at 6 the same
    // append is refused.
    EXPECT_EQ(StrCat(buffer, 7, "def", -1), buffer);
    EXPECT_STREQ(buffer, "abcdef");

    char small[8] = "abc";
    EXPECT_EQ(StrCat(small, 6, "def", -1), nullptr);
    EXPECT_STREQ(small, "abc") << "a refused append leaves the destination as it was";

    char part[8] = "ab";
    // Unlike a counted StrCopy, a counted append ends with a terminator.
    EXPECT_EQ(StrCat(part, 8, "cdef", 2), part);
    EXPECT_STREQ(part, "abcd");
}

// The result is exactly -1, 0 or 1. With a count of -1 a difference in length gives -1 whichever
// side is longer, and so does a null on either side, so swapping the arguments need not swap the
// sign.
TEST(StrCaseCompare, FollowsTheEngineRules) {
    struct Case {
        const char* a;
        const char* b;
        int32_t count;
        int expected;
    };
    const Case cases[] = {
        {"abc", "ABD", -1, -1}, {"abc", "ab", -1, -1}, {"ab", "abc", -1, -1},
        {"abc", "ABC", -1, 0},  {"ab", "abc", 3, 0},   {"ABC", "abd", 2, 0},
        {nullptr, "a", -1, -1}, {"a", nullptr, -1, -1}, {"abd", "ABC", -1, 1},
        {"NULL", "nullTexture", 4, 0},
        {"a", "_", -1, -1},            // letters order by their upper-case form
        {"\x80", "A", -1, -1},         // bytes from 0x80 are negative
        {"abc", "abcd", -5, 0},        // a count below -1 is no limit and skips the length test
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrCaseCompare(c.a, c.b, c.count), c.expected)
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)") << " count " << c.count;
    }
}

TEST(StrCompare, CountLimitsTheComparison) {
    EXPECT_EQ(StrCompare("abc", "abd", 2), 0);
    EXPECT_LT(StrCompare("abc", "abd", -1), 0);
    EXPECT_GT(StrCompare("\xff", "a", -1), 0) << "bytes compare as unsigned";
}

// There is no exponent and no plus sign: "1e3" stops at the e and "+3" gives 0. A minus after
// leading zeros and blanks still counts, as "0 0-1" shows.
TEST(StrToFloat, ReadsShortDecimalNumerals) {
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {{"12.5", 12.5f}, {"-0.25", -0.25f}, {"  007", 7.0f}, {".5", 0.5f},
                          {"1e3", 1.0f},   {"+3", 0.0f},      {"abc", 0.0f},   {" -5", -5.0f},
                          {"", 0.0f},      {"0 0-1", -1.0f}};
    for (const Case& c : cases) {
        // Exact comparison works because each expected value has an exact binary form.
        EXPECT_EQ(StrToFloat(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The float nearest to 3.14159 is 3.14159012; rounding after each digit ends two float steps
// lower, so a tolerance would hide the difference.
TEST(StrToFloat, AccumulatesInSinglePrecision) {
    const float value = StrToFloat("3.14159");
    EXPECT_EQ(value, 3.14158964f) << "digits are added one by one in float";
    EXPECT_NE(value, 3.14159012f);
}

TEST(StrCase, OnlyAsciiLettersChange) {
    char text[] = "aZ_\xe9 09";
    EXPECT_STREQ(StrUpperCase(text), "AZ_\xe9 09");
    EXPECT_STREQ(StrLowerCase(text), "az_\xe9 09");
    EXPECT_EQ(ToUpper('q'), 'Q');
    // 0xC9 is 201 as an int and comes back as 201 - 256 = -55.
    EXPECT_EQ(ToLower(0xC9), static_cast<signed char>(0xC9)) << "taken as a signed byte, unchanged";
}

TEST(StrSearch, ChrAndStr) {
    const char* text = "hello";
    EXPECT_EQ(StrChr(text, 'l'), text + 2);
    EXPECT_EQ(StrChr(text, 0), text + 5) << "searching for 0 finds the terminator";
    EXPECT_EQ(StrChr(text, 'z'), nullptr);
    EXPECT_EQ(StrStr(text, ""), text);
    EXPECT_EQ(StrStr(text, "llo"), text + 2);
}

TEST(SPrintf, ReturnsTheFullLengthAndCuts) {
    char buffer[6];
    // "1234-abc" has 8 characters, while 6 bytes hold 5 and the terminator. A result not below the
    // capacity therefore means the text was cut.
    EXPECT_EQ(SPrintf(buffer, sizeof buffer, "%d-%s", 1234, "abc"), 8);
    EXPECT_STREQ(buffer, "1234-");
    EXPECT_EQ(SPrintf(nullptr, 0, "%s", "abc"), 3) << "capacity 0 writes nothing";
}

TEST(Memory, WrappersBehaveAsTheCLibrary) {
    char a[8] = "abcdefg";
    // Source and destination overlap by three bytes, so a simple forward copy would repeat the
    // first letter.
    MemoryMove(a + 1, a, 4);
    EXPECT_STREQ(a, "aabcdfg");
    unsigned char x[2] = {0x01, 0xff}, y[2] = {0x01, 0x00};
    EXPECT_GT(MemoryCmp(x, y, 2), 0) << "bytes compare unsigned";
    MemorySet(a, 'z', 3);
    EXPECT_EQ(std::string(a, 3), "zzz");
    void* block = MemoryAllocate(16);
    ASSERT_NE(block, nullptr);
    block = MemoryReallocate(block, 32);
    ASSERT_NE(block, nullptr);
    MemoryFree(block);
}
