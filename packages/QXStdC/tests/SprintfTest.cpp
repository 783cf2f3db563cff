// Formatted output, checked against glibc's snprintf where the two agree and
// against explicit expectations where this library departs from it.
#include <QXStdC/Sprintf.h>

#include <QXStdC/Int128.h>
#include <QXStdC/String.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace QX::StdC;

namespace {

// The "C" locale fixes the decimal point of the glibc reference texts. The helpers below also
// search those texts for '.', so another locale would break them as well as the comparisons.
class SprintfFixture : public ::testing::Test {
protected:
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

// Formats through Vsnprintf and returns a copy of the text. The arguments undergo the usual
// variadic promotions, so callers must pass the type the format names, just as with printf.
std::string Ours(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int r = Vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Vsnprintf reports the full length even when it cuts, so this check also fails if a text
    // outgrows the buffer or contains a zero character.
    EXPECT_EQ(r, static_cast<int>(std::strlen(buffer))) << format;
    return buffer;
}

// The reference counterpart of Ours: the same arguments go to glibc, so one format and value can
// be handed to both.
std::string Libc(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Removes trailing fraction zeros (and a bare point) from a glibc %e/%f text.
std::string StripZeros(const std::string& s) {
    // Without a point the zeros are integer digits and must stay, as in "100". With one,
    // "1.500e+10" is split at the e, cut to "1.5" and joined again, while "2.000" loses its point
    // as well.
    const size_t point = s.find('.');
    if (point == std::string::npos) return s;
    size_t e = s.find_first_of("eE");
    std::string mantissa = s.substr(0, e), exponent = e == std::string::npos ? "" : s.substr(e);
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    return mantissa + exponent;
}

// The library's %g: X from rounding to P+1 digits; f with P fraction digits or
// e with P fraction digits, trailing zeros removed.
std::string GOracle(double v, int p, bool upper) {
    // The exponent is read from the rounded text because rounding can raise it. With p = 6,
    // 9.9999999 prints as 1.000000e+01, so x is 1 and not 0.
    const std::string e = Libc("%.*e", p, v);
    const int x = v == 0.0 ? 0 : std::atoi(e.c_str() + e.find('e') + 1);
    // Standard %g treats p as the number of significant digits; here p fraction digits are
    // requested in either form. With p = 6, 1234.5678 therefore stays 1234.5678 where glibc's %g
    // gives 1234.57.
    std::string r = (x >= -4 && x < p) ? Libc("%.*f", p, v) : Libc(upper ? "%.*E" : "%.*e", p, v);
    return StripZeros(r);
}

// True when v lies exactly halfway at the last kept digit (fixed form with
// `fraction` digits, or exponent form with `fraction` digits after the first):
// glibc rounds such ties to even, this library half up (see the departures).
bool IsExactTie(double v, int fraction, bool exponentForm) {
    // The decimal expansion of a double is finite: at most 1074 fraction digits and fewer than 800
    // significant ones. The extra digits requested therefore print it exactly, without any
    // rounding that could fake or hide a tie.
    std::string s = exponentForm ? Libc("%.*e", fraction + 800, v) : Libc("%.*f", fraction + 1100, v);
    if (exponentForm) s = s.substr(0, s.find('e'));
    const size_t point = s.find('.');
    const std::string tail = s.substr(point + 1 + static_cast<size_t>(fraction));
    // A tie is a 5 followed by nothing but zeros. 0.125 at two digits leaves "5000..." and is one.
    // 2.675 is stored slightly below its decimal spelling, leaves "4999..." and is not.
    return tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos;
}

// Scales a mantissa between 1 and 2 by a power of two, so magnitudes spread evenly over binary
// exponents and not over the number line. maxExp may be at most 1023 or the result could overflow
// to infinity; a minExp below -1022 yields subnormals.
double RandomFinite(std::mt19937_64& rng, int minExp, int maxExp) {
    std::uniform_int_distribution<int> expDist(minExp, maxExp);
    std::uniform_real_distribution<double> mant(1.0, 2.0);
    double v = std::ldexp(mant(rng), expDist(rng));
    return (rng() & 1) ? -v : v;
}

}  // namespace

TEST_F(SprintfFixture, IntegersMatchGlibcForEveryFlag) {
    const char* flags[] = {"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "-#", "+ ", "-+#0 "};
    const char* widths[] = {"", "1", "8", "24"};
    const char* precisions[] = {"", ".0", ".1", ".5", ".30"};
    const char conversions[] = {'d', 'i', 'u', 'o', 'x', 'X', 'b'};
    const long long values[] = {0, 1, -1, 7, 42, 255, -255, 65535, 2147483647LL, -2147483647LL - 1,
                                4294967295LL, 9223372036854775807LL, -9223372036854775807LL - 1};
    const char* modifiers[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
    int checked = 0;
    for (const char* m : modifiers) {
        // These modifiers take a 64-bit argument on the platform tested, and the others take an
        // int. The value must be passed with the matching width, or the variadic call would read
        // the wrong argument.
        const bool wide = m[0] == 'l' || m[0] == 'j' || m[0] == 'z' || m[0] == 't';
        for (char c : conversions) {
            for (const char* f : flags) {
                for (const char* w : widths) {
                    for (const char* p : precisions) {
                        for (long long v : values) {
                            // Selects the combinations in which "#" treats a zero differently from
                            // glibc: the hexadecimal and binary forms at any precision, and the
                            // decimal ones at precision 0. Octal is left in, since both libraries
                            // print a lone 0 there.
                            const bool hashOnZeroHex =
                                std::strchr(f, '#') &&
                                (c == 'x' || c == 'X' || c == 'b' || (c != 'o' && std::strcmp(p, ".0") == 0));
                            const long long truncated = wide ? v : static_cast<int>(v);
                            // Zero is judged after narrowing, as the conversion sees it.
                            // -2147483648 is not zero as an int, but its low 16 bits are, so
                            // "%#hx" formats a zero and has to be skipped as well.
                            if (hashOnZeroHex && (truncated == 0 || (m[0] == 'h' && (v & 0xFFFF) == 0) ||
                                                  (std::strcmp(m, "hh") == 0 && (v & 0xFF) == 0))) {
                                continue;  // "#" on zero: see the departures table
                            }
                            const std::string format = std::string("%") + f + w + p + m + c;
                            const std::string ours = wide ? Ours(format.c_str(), v) : Ours(format.c_str(), static_cast<int>(v));
                            const std::string libc =
                                wide ? Libc(format.c_str(), v) : Libc(format.c_str(), static_cast<int>(v));
                            ASSERT_EQ(ours, libc) << "format " << format << " value " << v;
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    // The full table has 8 * 7 * 13 * 4 * 5 * 13 = 189280 combinations. The bound catches a skip
    // condition that has grown so wide that the loops compare next to nothing.
    EXPECT_GT(checked, 10000) << "the table must not be filtered away";
}

TEST_F(SprintfFixture, CharactersStringsPercentAndCountMatchGlibc) {
    struct Row {
        const char* format;
        int ch;
        const char* str;
    };
    const Row rows[] = {
        {"%c|%s", 'x', "abc"},       {"%5c|%-5s|", 'y', "ab"},  {"%-3c|%8.2s|", 'z', "abcdef"},
        {"%%|%c%c", 'a', ""},        {"[%.0s]%c", 'q', "xyz"},  {"%10s|%-10c|", 'a', "hello"},
        {"%.10s%c", '!', "short"},   {"a%%b%%%c", 'c', "x"},
    };
    for (const Row& r : rows) {
        const std::string format = r.format;
        // Formats take (char, string) or (string, char) in the order they name.
        const bool charFirst = format.find('c') < format.find('s');
        std::string ours, libc;
        // A format without %s gets the character twice, enough for "%c%c". Formats that name just
        // one ignore the second argument, which the language allows.
        if (format.find('s') == std::string::npos) {
            ours = Ours(r.format, r.ch, r.ch);
            libc = Libc(r.format, r.ch, r.ch);
        } else if (charFirst) {
            ours = Ours(r.format, r.ch, r.str);
            libc = Libc(r.format, r.ch, r.str);
        } else {
            ours = Ours(r.format, r.str, r.ch);
            libc = Libc(r.format, r.str, r.ch);
        }
        EXPECT_EQ(ours, libc) << r.format;
    }
    // %n stores the 3 characters written before it, and the output of the later %5d does not
    // change that.
    int oursCount = -1, libcCount = -1;
    Ours("abc%n%5d", &oursCount, 1);
    Libc("abc%n%5d", &libcCount, 1);
    EXPECT_EQ(oursCount, libcCount);
    // Starting from -1 sets all the bytes, so a store narrower than long long would leave high
    // bits set and the value would not be 10.
    long long oursLong = -1;
    Ours("%s%lln", "0123456789", &oursLong);
    EXPECT_EQ(oursLong, 10);
}

TEST_F(SprintfFixture, FloatingEAndFMatchGlibcTo15Digits) {
    std::mt19937_64 rng(20240501);
    for (int i = 0; i < 3000; ++i) {
        // A third of the values span the whole range of double, subnormals included. The rest stay
        // between about 1e-9 and 1e18, where the fixed form below gets used often.
        const double v = (i % 3 == 0) ? RandomFinite(rng, -1074, 1023) : RandomFinite(rng, -30, 60);
        const int p = static_cast<int>(rng() % 16);
        // Exact ties are skipped because the two libraries round them differently by design; the
        // departures test pins those results.
        if (IsExactTie(v, p, true)) continue;
        for (const char* format : {"%.*e", "%.*E", "%+.*e", "% 30.*e", "%-#.*e", "%030.*e"}) {
            ASSERT_EQ(Ours(format, p, v), Libc(format, p, v)) << format << " p=" << p << " v=" << v;
        }
        if (std::fabs(v) < 1e15) {
            // At most 15 significant digits: integer digits plus fraction digits.
            const int intDigits = std::fabs(v) < 1 ? 1 : 1 + static_cast<int>(std::floor(std::log10(std::fabs(v))));
            // Limits the fraction so that the total stays within 15 digits. 12345.6 has 5 integer
            // digits, so at most 10 fraction digits are compared.
            const int fp = std::min(p, std::max(0, 15 - intDigits));
            if (IsExactTie(v, fp, false)) continue;
            for (const char* format : {"%.*f", "%+.*F", "%#.*f", "%025.*f", "%- 25.*f"}) {
                ASSERT_EQ(Ours(format, fp, v), Libc(format, fp, v)) << format << " p=" << fp << " v=" << v;
            }
        }
    }
}

TEST_F(SprintfFixture, FloatingGFollowsItsFractionDigitRule) {
    std::mt19937_64 rng(77);
    for (int i = 0; i < 3000; ++i) {
        const double v = RandomFinite(rng, -20, 60);
        const int p = 1 + static_cast<int>(rng() % 15);
        const int x = static_cast<int>(std::floor(std::log10(std::fabs(v))));
        // The fixed form prints x + 1 integer digits and p fraction digits. With x = 3, p = 11
        // gives 15 digits and is compared, while p = 12 gives 16 and is skipped.
        if (x >= -4 && x < p && x + 1 + p > 15) continue;  // more than 15 significant digits
        // Both forms are tested for ties, since which one is printed depends on the exponent after
        // rounding.
        if (IsExactTie(v, p, true) || IsExactTie(v, p, false)) continue;
        EXPECT_EQ(Ours("%.*g", p, v), GOracle(v, p, false)) << "p=" << p << " v=" << v;
        EXPECT_EQ(Ours("%.*G", p, v), GOracle(v, p, true)) << "p=" << p << " v=" << v;
    }
    // Values whose decimal exponent sits on the switch-over points.
    for (double v : {100.0, 0.0001, 0.00001, 999999.5, 1e6, 123456.0, 0.0, 1.0, 9.9999999}) {
        // At the default precision of 6 the fixed form covers exponents from -4 to 5. 0.0001 and
        // 999999.5 therefore stay fixed, while 0.00001 and 1e6 switch to the exponent form.
        EXPECT_EQ(Ours("%g", v), GOracle(v, 6, false)) << v;
    }
}

TEST_F(SprintfFixture, DeparturesFromTheCLibrary) {
    struct Row {
        std::string ours;
        const char* expected;
        std::string libc;
        const char* why;
    };
    // An arbitrary address that is only printed and never dereferenced.
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234abcd));
    // Some results traced: 1234567.0 has exponent 6, not below the precision 6, so %g takes the
    // exponent form with six fraction digits. 300 reduced to 8 bits is 300 - 256 = 44. 0.1 at 20
    // digits has its last four filled with zeros, where glibc goes on with the stored value's
    // digits.
    const Row rows[] = {
        {Ours("[%5%]"), "[    %]", Libc("[%5%]"), "%% takes width and fill"},
        {Ours("[%05%]"), "[0000%]", Libc("[%05%]"), "%% takes zero fill"},
        {Ours("%#x", 0), "0x0", Libc("%#x", 0), "# prefixes zero too"},
        {Ours("%#X", 0), "0X0", Libc("%#X", 0), "# prefixes zero too"},
        {Ours("%#b", 0), "0b0", Libc("%#b", 0), "# prefixes zero too"},
        {Ours("%#.0x", 0), "0x0", Libc("%#.0x", 0), "# keeps one digit of zero"},
        {Ours("%#.0d", 0), "0", Libc("%#.0d", 0), "# keeps one digit of zero"},
        {Ours("%p", p), "1234abcd", Libc("%p", p), "%p has no prefix"},
        {Ours("%p", nullptr), "0", Libc("%p", nullptr), "%p of null is a number"},
        {Ours("%.2f", 0.125), "0.13", Libc("%.2f", 0.125), "ties round half up"},
        {Ours("%.0f", 0.5), "1", Libc("%.0f", 0.5), "ties round half up"},
        {Ours("%.0f", 2.5), "3", Libc("%.0f", 2.5), "ties round half up"},
        {Ours("%.1e", 1.25), "1.3e+00", Libc("%.1e", 1.25), "ties round half up"},
        {Ours("%g", 1234567.0), "1.234567e+06", Libc("%g", 1234567.0), "%g keeps precision fraction digits"},
        {Ours("%g", 1234.5678), "1234.5678", Libc("%g", 1234.5678), "%g keeps precision fraction digits"},
        {Ours("%a", 1.5), "1.5", Libc("%a", 1.5), "no hexadecimal floats"},
        {Ours("%a", 1e20), "1E+20", Libc("%a", 1e20), "%a uses the %G-like form with E"},
        {Ours("%f", -0.0), "0.000000", Libc("%f", -0.0), "negative zero prints no sign"},
        {Ours("%+f", HUGE_VAL), "inf", Libc("%+f", HUGE_VAL), "no sign flags on inf"},
        {Ours("%05f", HUGE_VAL), "00inf", Libc("%05f", HUGE_VAL), "zero fill applies to inf"},
        {Ours("[%.*d]", -1, 0), "[]", Libc("[%.*d]", -1, 0), "negative * precision is 0"},
        {Ours("%.20f", 0.1), "0.10000000000000000000", Libc("%.20f", 0.1), "f computes 16 fraction digits"},
        {Ours("%.3s", static_cast<const char*>(nullptr)), "(nu", Libc("%.3s", static_cast<const char*>(nullptr)),
         "null prints (null) cut by precision"},
        {Ours("%1025d", 5), "%1025d", Libc("%1025d", 5).substr(0, 6), "width over 1024 prints the text"},
        {Ours("%I64d", 5LL), "5", Libc("%I64d", 5LL), "I64 size prefix"},
        {Ours("%I8d", 300), "44", Libc("%I8d", 300), "I8 size prefix"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.ours, r.expected) << r.why;
        // The second check keeps the table honest: a row on which both libraries agree fails, so
        // it cannot linger here as a documented difference.
        EXPECT_NE(r.ours, r.libc) << "no longer a departure: " << r.why;
    }
}

TEST_F(SprintfFixture, PartEdgeCases) {
    struct Row {
        std::string got;
        const char* expected;
    };
    // The neighbours of bytes[1] act as guards. A store wider than one byte would overwrite
    // bytes[2].
    int8_t bytes[4] = {9, 9, 9, 9};
    Ours("abc%hhn", &bytes[1]);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 9) << "%hhn stores a single byte";
    // A negative star width means left alignment, so -6 pads the 1 on the right. Precision 0
    // prints no digits for a zero, but the width still applies, hence three blanks. -0.001 keeps
    // its sign although its digits round to zero. Unknown or incomplete specifications are printed
    // as they stand.
    const Row rows[] = {
        {Ours("%%"), "%"},
        {Ours("[%.0d]", 0), "[]"},
        {Ours("[%3.0d]", 0), "[   ]"},
        {Ours("%.0d", -5), "-5"},
        {Ours("%#o", 8), "010"},
        {Ours("%#x", 255), "0xff"},
        {Ours("%b", 5), "101"},
        {Ours("%05d", -42), "-0042"},
        {Ours("%-4d|", 7), "7   |"},
        {Ours("%#p", reinterpret_cast<void*>(0xbeef)), "0xbeef"},
        {Ours("%*d|", -6, 1), "1     |"},
        {Ours("%e", 0.0), "0.000000e+00"},
        {Ours("%.0e", 5.0), "5e+00"},
        {Ours("%#.0f", 3.0), "3."},
        {Ours("%.2f", -0.001), "-0.00"},
        {Ours("%f", std::nan("")), "nan"},
        {Ours("%F", -HUGE_VAL), "-INF"},
        {Ours("%s", static_cast<const char*>(nullptr)), "(null)"},
        {Ours("%.3s", "abcdef"), "abc"},
        {Ours("%ld", 9223372036854775807L), "9223372036854775807"},
        {Ours("%zu", static_cast<size_t>(-1)), "18446744073709551615"},
        {Ours("%td", static_cast<ptrdiff_t>(-3)), "-3"},
        {Ours("abc%"), "abc%"},
        {Ours("%y%5k"), "%y%5k"},
        {Ours("%Iq"), "%Iq"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.expected);
}

TEST_F(SprintfFixture, BoundedFormsCutAndReportTheFullLength) {
    char buffer[16];
    std::memset(buffer, 'Z', sizeof buffer);
    // Capacity 5 holds four characters and the terminator, while the result is the 7 characters
    // the whole text needs. A caller detects a cut by a result that is not below the capacity.
    EXPECT_EQ(Snprintf(buffer, 5, "%s", "abcdefg"), 7);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'Z') << "nothing written past the capacity";
    // A null destination with a nonzero capacity stores nothing and still measures the text.
    EXPECT_EQ(Snprintf(nullptr, 5, "%s", "abcdefg"), 7);
    buffer[0] = 'Q';
    // With capacity 0 not even a terminator is written, so the Q has to survive.
    EXPECT_EQ(Snprintf(buffer, 0, "%s", "abcdefg"), 7);
    EXPECT_EQ(buffer[0], 'Q');
    // "é" is two bytes, "€" three: a cut inside either keeps only whole characters.
    struct Row {
        size_t capacity;
        const char* expected;
    };
    // The text takes 1 + 2 + 3 = 6 bytes and each capacity includes the terminator. Capacity 6
    // leaves room for 5 bytes, which would split the three-byte character, so it is dropped whole;
    // only capacity 7 holds everything.
    const Row rows[] = {{2, "a"}, {3, "a"}, {4, "a\xC3\xA9"}, {5, "a\xC3\xA9"}, {6, "a\xC3\xA9"}, {7, "a\xC3\xA9\xE2\x82\xAC"}};
    for (const Row& r : rows) {
        char out[16];
        EXPECT_EQ(Snprintf(out, r.capacity, "a%s%s", "\xC3\xA9", "\xE2\x82\xAC"), 6);
        EXPECT_STREQ(out, r.expected) << "capacity " << r.capacity;
    }
    char16_t wide[4];
    // The capacity of the 16-bit form counts units and not bytes: three digits and the terminator.
    EXPECT_EQ(Snprintf(wide, 4, u"%d", 123456), 6);
    EXPECT_EQ(std::u16string(wide), u"123");
}

TEST_F(SprintfFixture, HugeFixedConversionFitsItsBuffer) {
    const std::string ours = Ours("%.1000f", 1e300);
    EXPECT_EQ(ours, Libc("%.1000f", 1e300));
    // 1e300 has 301 integer digits, followed by the point and 1000 fraction digits.
    EXPECT_EQ(ours.size(), 1302u);
    // The sum is 309 integer digits, the point, 1024 fraction digits, the minus sign and the bar.
    // The number alone is longer than the width of 1024, so no padding is added.
    EXPECT_EQ(Ours("%-1024.1024f|", -1.7976931348623157e308).size(), 309u + 1 + 1024 + 1 + 1);
    char small[100];
    EXPECT_EQ(Snprintf(small, sizeof small, "%.1000f", 1e300), 1302);
    EXPECT_EQ(std::strlen(small), 99u);
    // The smallest subnormal has 751 significant digits, so 1024 fraction digits show its exact
    // expansion followed by zeros, and rounding plays no part.
    EXPECT_EQ(Ours("%.1024e", 5e-324), Libc("%.1024e", 5e-324));
}

TEST_F(SprintfFixture, WideEngineAndTextConversion) {
    char16_t w[64];
    // In the 16-bit engine %s takes 16-bit text and %hs takes UTF-8. The result counts units: 2
    // for the first text, 3 for the second because its four-byte character becomes a surrogate
    // pair, 2 single characters and 3 bars make 10.
    EXPECT_EQ(Sprintf(w, u"%s|%hs|%c|%lc", u"x\u20AC", "\xC3\xA9\xF0\x9F\x98\x80", 'q', 0x263A), 10);
    EXPECT_EQ(std::u16string(w), std::u16string(u"x\u20AC|\u00E9\U0001F600|q|\u263A"));
    // Invalid UTF-8 makes the conversion print its own text.
    Sprintf(w, u"[%hs]", "a\xFF");
    EXPECT_EQ(std::u16string(w), u"[%hs]");
    // Wide text in the 8-bit engine becomes UTF-8; a surrogate pair one 4-byte character.
    EXPECT_EQ(Ours("%ls|%S", u"\u00E9\U0001F600", u"\u20AC"), "\xC3\xA9\xF0\x9F\x98\x80|\xE2\x82\xAC");
    EXPECT_EQ(Ours("%lc", 0x141), "A") << "the 8-bit engine writes a character's low 8 bits";
}

TEST_F(SprintfFixture, WideEngineRefusesTheLeadBytesStrlcpyRefuses) {
    struct Row {
        const char* utf8;
        const char16_t* expected;
        const char* why;
    };
    // A refused lead byte makes the whole conversion print its own text, while the overlong
    // sequence merely ends the string after the a. The literal in that row is split because a b
    // directly after \x80 would be read as another hexadecimal digit.
    const Row rows[] = {
        {"\xC0\x80", u"[%hs]", "0xC0 cannot start a sequence"},
        {"\xC1\xBF", u"[%hs]", "0xC1 cannot start a sequence"},
        {"\xF5\x80\x80\x80", u"[%hs]", "0xF5 cannot start a sequence"},
        {"\xF7\xBF\xBF\xBF", u"[%hs]", "0xF7 cannot start a sequence"},
        {"a\xE0\x80\x80" "b", u"[a]", "an overlong three-byte sequence ends the text"},
        {"\xF4\x8F\xBF\xBF", u"[\U0010FFFF]", "0xF4 leads the last plane"},
        {"\xC2\x80", u"[\u0080]", "0xC2 is the first two-byte lead"},
    };
    for (const Row& r : rows) {
        char16_t w[16];
        Sprintf(w, u"[%hs]", r.utf8);
        EXPECT_EQ(std::u16string(w), std::u16string(r.expected)) << r.why;
        // The same bytes through the converting Strlcpy: refused leads give kSizeInvalid.
        char16_t copy[16];
        const bool refused = Strlcpy(copy, r.utf8, 16, std::strlen(r.utf8)) == kSizeInvalid;
        // The check works in both directions: Strlcpy must refuse the rows where the format text
        // is expected, and must accept the others, the overlong row included.
        EXPECT_EQ(refused, std::u16string(r.expected) == u"[%hs]") << "agrees with Strlcpy: " << r.why;
    }
}

TEST_F(SprintfFixture, ZeroTakesTheFixedFormUnderA) {
    struct Row {
        std::string got;
        const char* expected;
    };
    // At precision 0 the usual test, exponent below precision, is 0 < 0 and would send zero to the
    // exponent form, as it does 1e5. Zero is exempt from it. "#" keeps the point and the fraction
    // zeros, and a negative zero prints no minus.
    const Row rows[] = {
        {Ours("%.0a", 0.0), "0"},      {Ours("%.0A", 0.0), "0"},     {Ours("%.0a", -0.0), "0"},
        {Ours("%+#3.0A", 0.0), "+0."}, {Ours("%#.0a", -0.0), "0."},  {Ours("%.0g", 0.0), "0"},
        {Ours("%.3a", 0.0), "0"},      {Ours("%#.2A", 0.0), "0.00"}, {Ours("%.0A", 1e5), "1E+05"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.got, r.expected);
    }
    char16_t w[16];
    // Negative zero counts as non-negative here, so the + flag gives it a plus sign.
    Sprintf(w, u"%+#3.0A", -0.0);
    EXPECT_EQ(std::u16string(w), u"+0.") << "the 16-bit engine agrees";
}

TEST_F(SprintfFixture, Int128Conversions) {
    const int128_t big = INT128_MIN;
    EXPECT_EQ(Ours("%I128d", big), "-170141183460469231731687303715884105728");
    EXPECT_EQ(Ours("%I128x", UINT128_MAX), "ffffffffffffffffffffffffffffffff");
    // The constructor takes the low half first, so this value is 2^64. The %d after it shows that
    // the 128-bit argument was consumed in full; otherwise the 7 would be read from the wrong
    // place.
    EXPECT_EQ(Ours("%I128u|%d", uint128_t(uint64_t(0), uint64_t(1)), 7), "18446744073709551616|7");
}

TEST_F(SprintfFixture, OrderedFormsPlaceArgumentsByPosition) {
    char out[64];
    EXPECT_EQ(OSnprintf(out, sizeof out, "%2:s-%1:s", "a", "b"), 3);
    EXPECT_STREQ(out, "b-a");
    EXPECT_EQ(OSnprintf(out, sizeof out, "%1:d%%", 5), 2);
    EXPECT_STREQ(out, "5%");
    // Positions may also start at 0. The format names them in the order 0, 2, 1, but a variable
    // argument list can only be walked front to back with every type known, so the types have to
    // be collected before any value is fetched.
    EXPECT_EQ(OSnprintf(out, sizeof out, "%0:5.2f|%2:c|%1:lld", 1.5, 9LL, 'x'), 9);
    EXPECT_STREQ(out, " 1.50|x|9");
    EXPECT_EQ(OSnprintf(out, 4, "%2:s-%1:s", "aaa", "bbb"), 7) << "cut text still reports the full length";
    EXPECT_STREQ(out, "bbb");
    int at = -1;
    EXPECT_EQ(OSnprintf(out, sizeof out, "ab%1:d%2:n", 12, &at), 4);
    EXPECT_EQ(at, 4) << "%n counts the whole text so far";
    // Rejected here are a position used twice, a gap in the positions, a position that is not a
    // number, a percent sign or a 128-bit integer as the conversion, ten arguments, and an
    // overlong specification. A gap cannot work, since the type of the skipped argument would be
    // unknown.
    const char* bad[] = {"%1:s %1:s", "%3:s %1:s", "%x:s", "%1:%", "%1:I128d",
                         "%1:d%2:d%3:d%4:d%5:d%6:d%7:d%8:d%9:d%0:d", "%1:0000000000000000000d"};
    for (const char* f : bad) EXPECT_EQ(OSnprintf(out, sizeof out, f, "a", "b", "c"), -1) << f;
    char16_t w[16];
    EXPECT_EQ(OSnprintf(w, 16, u"%2:s-%1:d", 3, u"z"), 3);
    EXPECT_EQ(std::u16string(w), u"z-3");
}

TEST_F(SprintfFixture, WriterFailureEndsWithMinusOne) {
    int calls = 0;
    // Succeeds on the first call and fails from the second on. A count of exactly 2 afterwards
    // proves that the writer is not called again once it has reported a failure.
    auto failing = [](const char*, unsigned long, void* ctx) -> int { return ++*static_cast<int*>(ctx) >= 2 ? -1 : 0; };
    EXPECT_EQ(Cprintf(failing, &calls, "ab%dcd", 5), -1);
    EXPECT_EQ(calls, 2);
    std::string collected;
    // Appends by the count it is given, so it does not rely on a terminator after the piece.
    auto collect = [](const char* d, unsigned long n, void* ctx) -> int {
        static_cast<std::string*>(ctx)->append(d, n);
        return 0;
    };
    // 2.25 is an exact tie at one digit and rounds up to 2.3. Padded to width 5 after "x=", it
    // makes 7 characters.
    EXPECT_EQ(Cprintf(collect, &collected, "x=%5.1f", 2.25), 7);
    EXPECT_EQ(collected, "x=  2.3");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Fprintf(f, "%s-%d", "ok", 1), 4);
    // Needed between writing and reading the same stream. The read below asks for at most 7 bytes,
    // so the zeroed array keeps a terminator for the string comparison.
    std::rewind(f);
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, 7, f), 4u);
    EXPECT_STREQ(back, "ok-1");
    std::fclose(f);
}

TEST_F(SprintfFixture, RandomFormatsMatchGlibc) {
    std::mt19937_64 rng(4242);
    const char* flagSet = "-+ 0#";
    const char intConv[] = "diuoxXb";
    for (int i = 0; i < 4000; ++i) {
        // The angle brackets make leading and trailing padding visible in a failure message.
        std::string format = "<%";
        // Flags are drawn independently, so they can repeat or contradict each other, as in "--0
        // ".
        for (int k = 0; k < 5; ++k) {
            if (rng() & 1) format += flagSet[rng() % 5];
        }
        if (rng() & 1) format += std::to_string(rng() % 30);
        if (rng() & 1) format += "." + std::to_string(rng() % 20);
        const int kind = static_cast<int>(rng() % 3);
        if (kind == 0) {
            const char c = intConv[rng() % 7];
            format += std::string("ll") + c + ">";
            // Shifting a random 64-bit value right by 0 to 63 bits gives numbers of every length.
            // Without it nearly all of them would have close to 19 digits, and padding and
            // precision would seldom matter.
            long long v = static_cast<long long>(rng()) >> (rng() % 64);
            // Zero with "#" is a deliberate difference from glibc, so the value is replaced and
            // the format still gets used.
            if (format.find('#') != std::string::npos && v == 0) v = 1;
            ASSERT_EQ(Ours(format.c_str(), v), Libc(format.c_str(), v)) << format << " " << v;
        } else if (kind == 1) {
            const bool e = rng() & 1;
            const int p = static_cast<int>(rng() % 16);
            format += "." + std::to_string(p) + (e ? "e>" : "f>");
            // The general part above may already have added a precision. Appending a second one
            // gives a malformed format such as "<%8.3.7f>", which is dropped here.
            if (std::count(format.begin(), format.end(), '.') > 1) continue;
            const double v = RandomFinite(rng, -40, 40);
            if (IsExactTie(v, p, e)) continue;
            ASSERT_EQ(Ours(format.c_str(), v), Libc(format.c_str(), v)) << format << " " << v;
        } else {
            format += "s>";
            const char* texts[] = {"", "a", "hello world", "0123456789abcdefghij"};
            // The lengths run from 0 to 20, so widths up to 29 pad them and precisions up to 19
            // cut the longer ones.
            const char* t = texts[rng() % 4];
            ASSERT_EQ(Ours(format.c_str(), t), Libc(format.c_str(), t)) << format;
        }
    }
}
