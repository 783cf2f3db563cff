#include "QXStdC/TimeFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <random>
#include <string>

using namespace QX::StdC;

namespace {

tm MakeTm(int year, int mon, int mday, int hour, int min, int sec) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    time_t tt = timegm(&t);  // fills weekday and day of year
    gmtime_r(&tt, &t);
    return t;
}

std::string Mine(const char* format, const tm& t) {
    char buf[256];
    const size_t n = Strftime(buf, sizeof buf, format, &t);
    return std::string(buf, n);
}

std::string Glibc(const char* format, const tm& t) {
    char buf[256];
    const size_t n = strftime(buf, sizeof buf, format, &t);
    return std::string(buf, n);
}

}  // namespace

TEST(TimeFormat, StrftimeMatchesGlibcWhereTheyCorrespond) {
    // %c, %V, %Z, %#-flags and unknown letters differ; see the departures table.
    const char* formats[] = {"%a %A %b %h %B", "%C %d %e %H %I %j %m %M", "%n%t%p %S %u %w %y %Y",
                             "%D|%R|%T|%x|%X|%r", "%U %W", "%%", "plain text", "%Ey %Od"};
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<int64_t> when(-2208988800LL, 4102444800LL);  // 1900 to 2100
    for (int iter = 0; iter < 3000; ++iter) {
        const time_t tt = static_cast<time_t>(when(rng));
        tm t{};
        gmtime_r(&tt, &t);
        for (const char* f : formats)
            ASSERT_EQ(Mine(f, t), Glibc(f, t)) << "format " << f << " at " << tt;
    }
}

TEST(TimeFormat, StrftimeDeparturesFromGlibc) {
    const tm march = MakeTm(2009, 3, 5, 14, 7, 9);  // Thursday
    const tm sunday = MakeTm(2012, 1, 1, 0, 0, 0);  // 1 January on a Sunday
    struct Case { const char* format; tm t; const char* mine; const char* glibc; };
    const Case cases[] = {
        {"%c", march, "Thu Mar 05 14:07:09 2009", "Thu Mar  5 14:07:09 2009"},  // %d, not %e
        {"%Z", march, "LT", "GMT"},
        {"%#d", march, "5", "05"},         // '#' drops leading zeros
        {"%#e", march, "5", " 5"},
        {"%q", march, "q", "%q"},          // unknown: the letter itself
        {"%V", sunday, "53", "52"},        // week 0 prints 53
        {"%V", MakeTm(2008, 12, 29, 0, 0, 0), "53", "01"},
        {"%k", march, "k", "14"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mine(c.format, c.t), c.mine) << c.format;
        EXPECT_EQ(Glibc(c.format, c.t), c.glibc) << c.format << " (glibc side of the table)";
    }
}

TEST(TimeFormat, StrftimePartExamples) {
    const tm t = MakeTm(2009, 3, 5, 14, 7, 0);
    EXPECT_EQ(Mine("%Y-%m-%d", t), "2009-03-05");
    EXPECT_EQ(Mine("%j", t), "064");
    EXPECT_EQ(Mine("%e", t), " 5");
    EXPECT_EQ(Mine("%I", t), "02");
    EXPECT_EQ(Mine("%p", t), "PM");
    char buf[11];
    EXPECT_EQ(Strftime(buf, 10, "%Y-%m-%d", &t), 0u) << "a size equal to the text's length";
    EXPECT_EQ(Strftime(buf, 11, "%Y-%m-%d", &t), 10u);
    EXPECT_EQ(Strftime(buf, 0, "x", &t), 0u);
    tm bad = t;
    bad.tm_wday = 7;
    EXPECT_EQ(Strftime(buf, sizeof buf, "%a", &bad), 0u);
    bad = t;
    bad.tm_mon = -1;
    EXPECT_EQ(Strftime(buf, sizeof buf, "%B", &bad), 0u);
    tm midnight = MakeTm(2009, 3, 5, 0, 0, 0);
    EXPECT_EQ(Mine("%I %p %H", midnight), "12 AM 00");

    TimeLocale loc = {{"S", "M", "T", "W", "T", "F", "S"}, {}, {}, {}, {"am", "pm"}, "%c", "%x", "%X", "%r"};
    EXPECT_EQ(Strftime(buf, sizeof buf, "%c", &t, &loc), 0u) << "a self-referring locale format fails";
    EXPECT_EQ(Strftime(buf, sizeof buf, "%a%A|%p", &t, &loc), 4u) << "null names read as empty";
    EXPECT_STREQ(buf, "T|pm");
}

TEST(TimeFormat, StrptimeReadsFields) {
    tm t{};
    const char* text = "Mar 5";
    EXPECT_EQ(Strptime(text, "%b %d", &t), text + 5);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 5);
    EXPECT_NE(Strptime("march", "%B", &t), nullptr);
    EXPECT_EQ(Strptime("24", "%H", &t), nullptr);
    t = tm{};
    EXPECT_NE(Strptime("12AM", "%I%p", &t), nullptr);
    EXPECT_EQ(t.tm_hour, 0);
    EXPECT_NE(Strptime("12PM", "%I%p", &t), nullptr);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_NE(Strptime("03pm", "%I%p", &t), nullptr);
    EXPECT_EQ(t.tm_hour, 15);

    struct Case { const char* text; const char* format; bool ok; int year, mon, mday, hour, min, sec, yday; };
    const Case cases[] = {
        {"2009-03-05 14:07:09", "%Y-%m-%d %H:%M:%S", true, 2009, 2, 5, 14, 7, 9, -1},
        {"03/05/09", "%D", true, 2009, 2, 5, 0, 0, 0, -1},
        {"03/05/75", "%x", true, 1975, 2, 5, 0, 0, 0, -1},
        {"19 75", "%C %y", true, 1975, 0, 0, 0, 0, 0, -1},
        {"20", "%C", true, 2000, 0, 0, 0, 0, 0, -1},
        {"Thursday Mar 05 14:07:09 2009", "%A %b %d %T %Y", true, 2009, 2, 5, 14, 7, 9, -1},
        {"366", "%j", true, 1900, 0, 0, 0, 0, 0, 365},
        {"367", "%j", false, 1900, 0, 0, 0, 0, 0, -1},
        {"32", "%d", false, 1900, 0, 0, 0, 0, 0, -1},
        {"  \t7", " %d", true, 1900, 0, 7, 0, 0, 0, -1},
        {"%x", "%%x", true, 1900, 0, 0, 0, 0, 0, -1},
        {"5", "%Q", false, 1900, 0, 0, 0, 0, 0, -1},
        {"5", "%", false, 1900, 0, 0, 0, 0, 0, -1},
        {"60", "%M%S", true, 1900, 0, 0, 0, 6, 0, -1},  // second digit only below 6
        {"61", "%S", true, 1900, 0, 0, 0, 0, 61, -1},
    };
    for (const Case& c : cases) {
        tm r{};
        r.tm_yday = -1;
        const char* end = Strptime(c.text, c.format, &r);
        EXPECT_EQ(end != nullptr, c.ok) << c.text << " / " << c.format;
        if (!c.ok || end == nullptr)
            continue;
        EXPECT_EQ(*end, 0) << c.text;
        EXPECT_EQ(r.tm_year + 1900, c.year) << c.text;
        EXPECT_EQ(r.tm_mon, c.mon) << c.text;
        EXPECT_EQ(r.tm_mday, c.mday) << c.text;
        EXPECT_EQ(r.tm_hour, c.hour) << c.text;
        EXPECT_EQ(r.tm_min, c.min) << c.text;
        EXPECT_EQ(r.tm_sec, c.sec) << c.text;
        EXPECT_EQ(r.tm_yday, c.yday) << c.text;
    }
}

TEST(TimeFormat, StrptimeReadsWhatStrftimeWrites) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int64_t> when(0, 4102444800LL);
    for (int iter = 0; iter < 2000; ++iter) {
        const time_t tt = static_cast<time_t>(when(rng));
        tm t{};
        gmtime_r(&tt, &t);
        const std::string text = Mine("%A %B %d %Y %I:%M:%S %p %j", t);
        tm back{};
        const char* end = Strptime(text.c_str(), "%A %B %d %Y %r %j", &back);
        ASSERT_NE(end, nullptr) << text;
        ASSERT_EQ(back.tm_wday, t.tm_wday) << text;
        ASSERT_EQ(back.tm_mon, t.tm_mon) << text;
        ASSERT_EQ(back.tm_mday, t.tm_mday) << text;
        ASSERT_EQ(back.tm_year, t.tm_year) << text;
        ASSERT_EQ(back.tm_hour, t.tm_hour) << text;
        ASSERT_EQ(back.tm_min, t.tm_min) << text;
        ASSERT_EQ(back.tm_sec, t.tm_sec) << text;
        ASSERT_EQ(back.tm_yday, t.tm_yday) << text;
    }
}
