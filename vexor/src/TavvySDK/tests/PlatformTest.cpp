#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <random>

#include "TavvySDK/platform/platform.h"

namespace {

TEST(PlatStr, FormatNeverTruncates) {
    char buffer[8];
    EXPECT_EQ(tv_snzprintf(buffer, sizeof(buffer), "%s", "1234567"), 7);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(tv_snzprintf(buffer, sizeof(buffer), "%s", "12345678"), 0) << "a text that does not fit is dropped";
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'x';
    EXPECT_EQ(tv_snzprintf(buffer, 0, "%d", 1), 0);
    EXPECT_EQ(buffer[0], 'x') << "size 0 writes nothing";
}

TEST(PlatStr, CopiesAndAppendsStayInsideTheBuffer) {
    char buffer[8];
    std::memset(buffer, 'z', sizeof(buffer));
    tv_strnzcpy(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[4], 'z') << "nothing written past size";

    char target[10] = "ab";
    EXPECT_EQ(tv_strnzcat(target, "cdefghijkl", sizeof(target)), 9);
    EXPECT_STREQ(target, "abcdefghi");
    char sub[10] = "x";
    EXPECT_EQ(tv_strsubzcat(sub, sizeof(sub), "12345", 2), 3);
    EXPECT_STREQ(sub, "x12");
    EXPECT_EQ(tv_strsubzcpy(sub, 4, "hello", 10), 3);
    EXPECT_STREQ(sub, "hel");
    EXPECT_EQ(tv_strsubzcpy(sub, 0, "hello", 10), 0);
}

TEST(PlatStr, CaseFoldingComparisons) {
    EXPECT_EQ(tv_stricmp("Hello", "hELLO"), 0);
    EXPECT_LT(tv_stricmp("abc", "abd"), 0);
    EXPECT_LT(tv_stricmp("\xe9", "a"), 0) << "bytes above 127 order below ASCII";
    EXPECT_EQ(tv_strnicmp("HelloX", "helloY", 5), 0);
    EXPECT_EQ(tv_strnicmp("a", "b", 0), 0);
    const char* text = "Content-Length: 5";
    EXPECT_EQ(tv_stristr(text, "LENGTH"), text + 8);
    EXPECT_EQ(tv_stristr(text, ""), nullptr);
    EXPECT_EQ(tv_stristr(nullptr, "a"), nullptr);
}

TEST(PlatTime, SecondsToCalendarMatchesTheCLibrary) {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> seconds(0, 0xFFFFFFFFu);
    for (int round = 0; round < 2000; ++round) {
        uint32_t value = round == 0 ? 0 : (round == 1 ? 0xFFFFFFFFu : seconds(random));
        struct tm ours;
        std::memset(&ours, 0, sizeof(ours));
        tv_secstotime(&ours, value);
        time_t platformValue = static_cast<time_t>(value);
        struct tm reference;
        gmtime_r(&platformValue, &reference);
        ASSERT_EQ(ours.tm_year, reference.tm_year) << value;
        ASSERT_EQ(ours.tm_mon, reference.tm_mon) << value;
        ASSERT_EQ(ours.tm_mday, reference.tm_mday) << value;
        ASSERT_EQ(ours.tm_yday, reference.tm_yday) << value;
        ASSERT_EQ(ours.tm_hour * 3600 + ours.tm_min * 60 + ours.tm_sec,
                  reference.tm_hour * 3600 + reference.tm_min * 60 + reference.tm_sec)
            << value;
        EXPECT_EQ(tv_timetosecs(&reference), value) << "calendar back to seconds agrees with timegm";
    }
}

TEST(PlatTime, CalendarToSecondsRejectsImpossibleDates) {
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    fields.tm_year = 100;
    fields.tm_mon = 1;
    fields.tm_mday = 29;
    EXPECT_EQ(tv_timetosecs(&fields), 951782400u);
    EXPECT_EQ(static_cast<time_t>(tv_timetosecs(&fields)), timegm(&fields));
    fields.tm_year = 99;
    EXPECT_EQ(tv_timetosecs(&fields), 0u) << "1999 has no 29 February";
    fields.tm_year = 60;
    EXPECT_EQ(tv_timetosecs(&fields), 0u) << "before 1970";
    fields.tm_year = 100;
    fields.tm_sec = -1;
    EXPECT_EQ(tv_timetosecs(&fields), 0u);
}

TEST(PlatTime, ReadsDateTexts) {
    struct Case {
        const char* text;
        uint32_t seconds;
    };
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777u},
        {"Sun Nov  6 08:49:37 1994", 784111777u},
        {"11/06/1994 08:49:37", 784111777u},
        {"06 Nov 1994 08:49", 0u},
        {"", 0u},
        {"garbage", 0u},
        {"Sun, 99999999999999999999 Nov 1994 08:49:37", 0u},
        {"11/06/99999999999999999999999 08:49:37", 0u},
        {"99999999999999999999/06/1994 08:49:37", 0u},
        {"Sun, 06 Nov 1994 99999999999:49:37", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv_strtotime(c.text), c.seconds) << "'" << c.text << "'";
}

uint32_t FixedTime(void* ref) {
    return *static_cast<uint32_t*>(ref);
}

TEST(PlatTime, TimeSourceIsSettable) {
    uint32_t now = 1234567u;
    tv_settimesource(FixedTime, &now);
    EXPECT_EQ(tv_timeinsecs(), 1234567u);
    tv_settimesource(nullptr, nullptr);
    EXPECT_NEAR(static_cast<double>(tv_timeinsecs()), static_cast<double>(time(nullptr)), 2.0);
    EXPECT_EQ(tv_timezone(), 0) << "the tests run in UTC";
}

}  // namespace
