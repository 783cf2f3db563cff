// Formatted input and text-to-number conversion, checked against glibc.
#include <QXStdC/Scanf.h>

#include <QXStdC/TextConversion.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace QX::StdC;

namespace {

// Every test below starts in the "C" locale, because glibc's strtod, snprintf and sscanf take
// their decimal point from the locale. Under a locale with a decimal comma the reference results
// would change and the comparisons would mean nothing.
class ScanfFixture : public ::testing::Test {
protected:
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

// Copies the object representation so that doubles can be compared bit for bit. Plain == would
// take -0.0 for 0.0 and would never find a NaN equal to itself, and the NaN tests need both
// distinctions.
uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

TEST_F(ScanfFixture, IntegersMatchGlibc) {
    const char* inputs[] = {"0",    "42",   "-17",  "+9",      "  123abc", "0x1F", "0X7f", "017",      "-0x10",
                            "ff",   "777",  "1010", "2147483647", "-2147483648", "4294967295", "99999", "0", "z"};
    const char* formats[] = {"%d", "%i", "%u", "%o", "%x", "%X", "%3d", "%2x", "%1i", "%hhd", "%hu", "%lld", "%llx"};
    for (const char* f : formats) {
        for (const char* in : inputs) {
            // Both destinations start at zero and are compared as whole long longs. A narrow
            // conversion such as %hhd then leaves the same upper bytes on both sides, and a store
            // that is too wide shows up as a difference.
            long long ours = 0, libc = 0;
            int oursN = 0, libcN = 0;
            char oursRest[32] = "", libcRest[32] = "";
            // The trailing %31s captures whatever the number left unread, so the stopping point is
            // compared as well as the value. With "%3d" on "99999" the number is 999 and the rest
            // is "99". The limit of 31 leaves room for the terminator in the 32-byte arrays.
            const std::string format = std::string(f) + "%n%31s";
            const int r1 = Sscanf(in, format.c_str(), &ours, &oursN, oursRest);
            const int r2 = std::sscanf(in, format.c_str(), &libc, &libcN, libcRest);
            if (r2 == EOF) continue;  // empty-input result: see the departures
            EXPECT_EQ(r1, r2) << f << " on " << in;
            EXPECT_EQ(ours, libc) << f << " on " << in;
            EXPECT_STREQ(oursRest, libcRest) << f << " on " << in;
        }
    }
}

TEST_F(ScanfFixture, DoublesAreBitExactAgainstStrtod) {
    // The fixed seed gives the same bit patterns on each run, so a failing text can be reproduced.
    std::mt19937_64 rng(99);
    const char* layouts[] = {"%.17g", "%.15g", "%.25e", "%.40g", "%.3e", "%.20f"};
    for (int i = 0; i < 4000; ++i) {
        // Clearing the top bit makes the value non-negative. Drawing raw bits rather than a
        // uniform real spreads the values over all binary exponents, subnormals included; the
        // infinities and NaNs this also produces are dropped below.
        uint64_t bits = rng() & 0x7FFFFFFFFFFFFFFFull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        char text[2048];
        std::snprintf(text, sizeof text, layouts[i % 6], v);
        // The reference is strtod on the printed text, not v itself. Layouts such as "%.3e" keep
        // too few digits to give v back, and "%.20f" prints very small values as zero.
        const double expected = std::strtod(text, nullptr);
        double ours = -1;
        ASSERT_EQ(Sscanf(text, "%lf", &ours), 1) << text;
        ASSERT_EQ(Bits(ours), Bits(expected)) << text;
        ASSERT_EQ(Bits(StrtodEnglish(text, nullptr)), Bits(expected)) << text;
        // The float is checked against strtof on the same text and not against the double cast
        // down: rounding first to double and then to float can differ in the last bit from
        // rounding once.
        float oursF = -1;
        ASSERT_EQ(Sscanf(text, "%f", &oursF), 1);
        ASSERT_EQ(Bits(oursF), Bits(std::strtof(text, nullptr))) << text;
    }
    // Long random decimal strings, including ones far past 17 digits.
    for (int i = 0; i < 2000; ++i) {
        // Builds one digit, a point, 1 to 60 further digits and an exponent from -330 to 309. That
        // range reaches past both ends of double, so results that underflow to zero or overflow to
        // infinity are compared too.
        std::string text = std::to_string(rng() % 10);
        text += ".";
        const int digits = 1 + static_cast<int>(rng() % 60);
        for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + rng() % 10);
        text += "e" + std::to_string(static_cast<int>(rng() % 640) - 330);
        double ours = 0;
        ASSERT_EQ(Sscanf(text.c_str(), "%lf", &ours), 1);
        ASSERT_EQ(Bits(ours), Bits(std::strtod(text.c_str(), nullptr))) << text;
    }
    // Exactly halfway cases and the round trip the fast path used to break.
    const char* hard[] = {"0.3", "0.1", "9007199254740993", "2.2250738585072011e-308", "4.9e-324", "2.4703282292062328e-324",
                          "1.7976931348623157e308", "123456789012345678901234567890e-10",
                          "0.500000000000000166533453693773481063544750213623046875", "1e23", "8.589973e9"};
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and must go to the even one,
    // 9007199254740992. 2.4703282292062328e-324 lies just above half the smallest subnormal, so it
    // must round up to that subnormal and not down to zero.
    for (const char* t : hard) {
        double ours = 0;
        Sscanf(t, "%lf", &ours);
        EXPECT_EQ(Bits(ours), Bits(std::strtod(t, nullptr))) << t;
    }
}

TEST_F(ScanfFixture, PartEdgeCases) {
    int a = 0, b = 0;
    char s[16] = {};
    EXPECT_EQ(Sscanf("  42abc", "%d%s", &a, s), 2);
    EXPECT_EQ(a, 42);
    EXPECT_STREQ(s, "abc");
    int x = 0, y = 0, z = 0;
    // %i chooses the base from the prefix: 0x1F is hexadecimal and gives 31, 017 is octal and
    // gives 8 + 7 = 15, and 17 is decimal.
    EXPECT_EQ(Sscanf("0x1F 017 17", "%i %i %i", &x, &y, &z), 3);
    EXPECT_EQ(x, 31);
    EXPECT_EQ(y, 15);
    EXPECT_EQ(z, 17);
    EXPECT_EQ(Sscanf("12345", "%3d%d", &a, &b), 2);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(b, 45);
    // The star reads the 1 and discards it. It takes no argument and adds nothing to the result,
    // so &a receives the 2 and the count is 1.
    EXPECT_EQ(Sscanf("1 2", "%*d %d", &a), 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(Sscanf("12", "%5*d", &a), 0) << "invalid specification ends the scan";
    // Here the star stands before the width, which is its proper place. The result is still 0,
    // since a suppressed conversion is not counted.
    EXPECT_EQ(Sscanf("12", "%*5d", &a), 0);
    EXPECT_EQ(Sscanf("ab,cd", "%[^,]", s), 1);
    EXPECT_STREQ(s, "ab");
    // A ] directly after the opening bracket belongs to the set instead of closing it, so the set
    // holds ] and a, and the scan stops at b.
    EXPECT_EQ(Sscanf("]a]b", "%[]a]", s), 1);
    EXPECT_STREQ(s, "]a]");
    EXPECT_EQ(Sscanf("abcd", "%[a-c]", s), 1);
    EXPECT_STREQ(s, "abc");
    char c3[4] = {'#', '#', '#', '#'};
    // %c does not skip white space as %d and %s do, so the leading space is itself the character
    // read.
    EXPECT_EQ(Sscanf(" x", "%c", c3), 1);
    EXPECT_EQ(c3[0], ' ');
    EXPECT_EQ(Sscanf("wxyz", "%3c", c3), 1);
    EXPECT_EQ(std::string(c3, 4), "wxy#") << "%c stores no terminator";
    double d = 0;
    errno = 0;
    // Overflow still counts as a successful conversion: the value becomes infinity and the range
    // error is reported through errno alone. errno is cleared beforehand because a stale ERANGE
    // would satisfy the check.
    EXPECT_EQ(Sscanf("1e400", "%lf", &d), 1);
    EXPECT_TRUE(std::isinf(d));
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(Sscanf("-nan(abc)", "%lf", &d), 1);
    // The sign sets the top bit on top of the all-ones pattern that a plain "nan" gives in the
    // departures test. The text in parentheses does not affect the bits.
    EXPECT_EQ(Bits(d), 0xFFFFFFFFFFFFFFFFull);
    float f = 0;
    EXPECT_EQ(Sscanf("0.000001", "%f", &f), 1);
    EXPECT_EQ(f, 0.000001f);
    EXPECT_EQ(Sscanf("", "%d", &a), 0);
    a = -1;
    // Literal characters and %n do not add to the result, so it is 0 although %n did store the 2
    // characters read. The -1 put in a beforehand proves that the store happened.
    EXPECT_EQ(Sscanf("ab", "ab%n", &a), 0);
    EXPECT_EQ(a, 2);
    long l = 0;
    void* p = nullptr;
    EXPECT_EQ(Sscanf("-5 123456789abc", "%ld %p", &l, &p), 2);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0x123456789abcull) << "%p reads 64 bits";
    EXPECT_EQ(Sscanf("101", "%b", &a), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(Sscanf("12%", "%d%%", &a), 1);
}

TEST_F(ScanfFixture, DeparturesFromTheCLibrary) {
    int a = 7;
    EXPECT_EQ(Sscanf("", "%d", &a), 0);
    EXPECT_EQ(std::sscanf("", "%d", &a), EOF) << "glibc reports end of input";
    long long big = 0, libcBig = 0;
    // 9223372036854775808 is 2^63, one more than the largest signed 64-bit value, so wrapping
    // yields the smallest one. StrtoU64 and StrtoI64 follow glibc's range handling instead, as
    // StrtoMatchesGlibc checks.
    Sscanf("9223372036854775808", "%lld", &big);
    std::sscanf("9223372036854775808", "%lld", &libcBig);
    EXPECT_EQ(big, INT64_MIN) << "integers wrap";
    EXPECT_EQ(libcBig, INT64_MAX) << "glibc saturates";
    double d = 0;
    Sscanf("nan", "%lf", &d);
    EXPECT_EQ(Bits(d), 0x7FFFFFFFFFFFFFFFull) << "NaN with every payload bit set";
    EXPECT_EQ(Sscanf("0x1p3", "%lf%n", &d, &a), 1);
    // Read as a hexadecimal float the text would be 1 * 2^3 = 8. The expected 0.0 comes from the
    // leading zero alone, and it counts as a conversion.
    EXPECT_EQ(d, 0.0) << "no hexadecimal floats";
}

TEST_F(ScanfFixture, WideEngineAndConversions) {
    char16_t ws[16] = {};
    int n = 0;
    // The negated set accepts the unit above 255 and stops before the comma, which the literal
    // comma then consumes. %*s drops the y, so only the set and the 42 are counted.
    EXPECT_EQ(Sscanf(u"\u4E2Dx,y 42", u"%[^,],%*s %d", ws, &n), 2);
    EXPECT_EQ(std::u16string(ws), u"\u4E2Dx");
    EXPECT_EQ(n, 42);
    EXPECT_EQ(Sscanf(u"\u4E2Dab", u"%[a-z]", ws), 0) << "a unit above 255 is never in a positive set";
    EXPECT_EQ(Sscanf(u"\u4E2Dab cd", u"%s", ws), 1);
    EXPECT_EQ(std::u16string(ws), u"\u4E2Dab");
    char narrow[8] = {};
    // Each é takes two bytes in UTF-8. Two of them use 4 of the 5 bytes allowed and a third would
    // need 6, so the conversion stops after two rather than storing half a character.
    EXPECT_EQ(Sscanf(u"\u00E9\u00E9\u00E9\u00E9", u"%5hs", narrow), 1);
    EXPECT_STREQ(narrow, "\xC3\xA9\xC3\xA9") << "the width bounds the UTF-8 bytes stored";
    // 8-bit engine, wide destination: UTF-8 decoded, 4-byte characters as pairs.
    EXPECT_EQ(Sscanf("\xC3\xA9\xF0\x9F\x98\x80 x", "%ls", ws), 1);
    EXPECT_EQ(std::u16string(ws), u"\u00E9\U0001F600");
    EXPECT_EQ(Sscanf("\xE2\x82", "%ls", ws), -1) << "input ends inside a UTF-8 sequence";
    // A conversion that fails leaves its destination as it was, whatever it
    // read before the input ended.
    for (const char* text : {"ab\xE2\x82", "\xC3\xA9\xC3\xA9\xF0\x9F\x98", "x\xC3"}) {
        char16_t kept[8] = {u'k', u'e', u'p', u't', 0};
        // Each text has complete characters before the broken sequence, so an engine that stored
        // units as it decoded them would already have overwritten "kept" by the time it fails. The
        // set conversion below has to keep the same rule.
        EXPECT_EQ(Sscanf(text, "%ls", kept), -1) << text;
        EXPECT_EQ(std::u16string(kept), u"kept") << text << ": the failed conversion wrote into its destination";
        char16_t set[8] = {u'k', u'e', u'p', u't', 0};
        EXPECT_EQ(Sscanf(text, "%l[^,]", set), -1) << text;
        EXPECT_EQ(std::u16string(set), u"kept") << text;
    }
    // Runs longer than any inner buffer arrive whole.
    std::string longText(3000, 'a');
    longText += "\xC3\xA9 end";
    // The filler holds no zero, so the comparisons below find the end of the text only if the scan
    // wrote a terminator itself.
    std::vector<char16_t> longRun(4000, u'x');
    EXPECT_EQ(Sscanf(longText.c_str(), "%ls", longRun.data()), 1);
    // The two bytes of é arrive as a single 16-bit unit here, 3001 units in all, while the narrow
    // %s further down keeps both bytes.
    EXPECT_EQ(std::u16string(longRun.data()), std::u16string(3000, u'a') + u"\u00E9");
    std::vector<char> narrowRun(4000, 'x');
    EXPECT_EQ(Sscanf(longText.c_str(), "%s", narrowRun.data()), 1);
    EXPECT_EQ(std::string(narrowRun.data()), std::string(3000, 'a') + "\xC3\xA9");
}

TEST_F(ScanfFixture, StreamAndCallbackReaders) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("17 abc", f);
    // A stream that was just written must be repositioned before it is read; the rewind does that
    // and also moves back to the start.
    std::rewind(f);
    int a = 0;
    char s[8] = {};
    EXPECT_EQ(Fscanf(f, "%d %s", &a, s), 2);
    EXPECT_EQ(a, 17);
    EXPECT_STREQ(s, "abc");
    std::fclose(f);
    // State for the callback reader, which captures nothing and gets this object through its
    // context pointer. actions counts the calls for each ReadAction, with the action's value as
    // the index.
    struct Source {
        const char* text;
        int pos;
        int actions[6];
    } src{"5", 0, {}};
    auto reader = [](ReadAction action, int value, void* ctx) -> int {
        auto* s = static_cast<Source*>(ctx);
        ++s->actions[action];
        // At the terminator the position does not move, so further reads keep reporting -1.
        if (action == kReadActionRead) return s->text[s->pos] ? s->text[s->pos++] : -1;
        // Only a real character moves the position back. Putting back the -1 of the end must leave
        // it alone, since that read never advanced it.
        if (action == kReadActionPutBack && value >= 0) --s->pos;
        return 0;
    };
    EXPECT_EQ(Cscanf(reader, &src, "%d", &a), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(src.actions[kReadActionBegin], 1);
    EXPECT_EQ(src.actions[kReadActionEnd], 1);
    // Reads return -1 just as at the end of input, and only the error query answers 1. That answer
    // is what turns the result into -1, whereas plain empty input gives 0.
    auto failing = [](ReadAction action, int, void*) -> int { return action == kReadActionError ? 1 : -1; };
    EXPECT_EQ(Cscanf(failing, nullptr, "%d", &a), -1) << "input error before any conversion";
}

TEST_F(ScanfFixture, StrtoMatchesGlibc) {
    const char* inputs[] = {"0", "  -0x10", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                            "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                            "123456789012345678901", "-123456789012345678901", "-1", "+42z", "077", "xyz", "zz",
                            "  \t\n12", "1010", "0x", "-"};
    const int bases[] = {0, 2, 8, 10, 16, 36};
    for (const char* in : inputs) {
        for (int base : bases) {
            char* oursEnd;
            char* libcEnd;
            errno = 0;
            const uint64_t ou = StrtoU64(in, &oursEnd, base);
            const int oursErr = errno;
            errno = 0;
            const uint64_t lu = std::strtoull(in, &libcEnd, base);
            const int libcErr = errno;
            // True when the first "0x" in the input is also its last two characters. It matters
            // only where a prefix is recognised, in bases 0 and 16; in the other bases "0x" goes
            // through the normal comparison.
            const bool bareHexPrefix = (base == 0 || base == 16) && std::strstr(in, "0x") != nullptr &&
                                       std::strlen(std::strstr(in, "0x")) == 2;
            if (bareHexPrefix) {
                EXPECT_EQ(oursEnd, in) << "a bare 0x reads nothing (glibc reads the 0)";
                continue;
            }
            // Value, characters consumed and errno must all agree, because for out-of-range input
            // the value alone is ambiguous: UINT64_MAX can be a correctly read number or the
            // result of an overflow.
            EXPECT_EQ(ou, lu) << in << " base " << base;
            EXPECT_EQ(oursEnd - in, libcEnd - in) << in << " base " << base;
            EXPECT_EQ(oursErr, libcErr) << in << " base " << base;
            errno = 0;
            const int64_t os = StrtoI64(in, &oursEnd, base);
            const int oursErr2 = errno;
            errno = 0;
            const int64_t ls = std::strtoll(in, &libcEnd, base);
            EXPECT_EQ(os, ls) << in << " base " << base;
            EXPECT_EQ(oursErr2, errno) << in << " base " << base;
        }
    }
    char* end;
    // 4294967297 is 2^32 + 1, and the result keeps the low 32 bits, which are 1; it does not
    // saturate.
    EXPECT_EQ(StrtoI32("4294967297", &end, 10), 1);
    EXPECT_EQ(StrtoU64("5", &end, 37), 0u);
    // The 16-bit overload accepts a null end pointer, skips the blanks, finds base 16 from the
    // prefix and negates modulo 2^64.
    EXPECT_EQ(StrtoU64(u"  -0x10", nullptr, 0), static_cast<uint64_t>(-16));
}

TEST_F(ScanfFixture, NumberToTextConversions) {
    char buf[128];
    EXPECT_STREQ(I32toa(INT32_MIN, buf, 10), "-2147483648");
    EXPECT_STREQ(U32toa(255, buf, 16), "ff");
    EXPECT_STREQ(I64toa(INT64_MIN, buf, 10), "-9223372036854775808");
    // This is the longest text written here: 64 binary digits and the terminator.
    EXPECT_STREQ(U64toa(UINT64_MAX, buf, 2), std::string(64, '1').c_str());
    EXPECT_STREQ(I32toa(-1, buf, 16), "ffffffff") << "no sign outside base 10";
    int dp = 0, sign = -1;
    // Rounding 9999 to three digits carries into a new leading digit, so the digits are "100" and
    // the point moves from 4 to 5: 0.100 * 10^5. In the next case 0.00123 is 0.12 * 10^-2, hence
    // -2.
    EXPECT_STREQ(EcvtBuf(9999.0, 3, &dp, &sign, buf), "100");
    EXPECT_EQ(dp, 5);
    EXPECT_STREQ(EcvtBuf(0.00123, 2, &dp, &sign, buf), "12");
    EXPECT_EQ(dp, -2);
    EXPECT_STREQ(FcvtBuf(1.5, 0, &dp, &sign, buf), "2");
    EXPECT_EQ(dp, 1);
    EXPECT_STREQ(EcvtBuf(-0.0, 3, &dp, &sign, buf), "000");
    EXPECT_EQ(sign, 0);
    sign = 7;
    EXPECT_STREQ(EcvtBuf(NAN, 3, &dp, &sign, buf), "NAN");
    EXPECT_EQ(sign, 7) << "sign untouched for NaN";
    char16_t w[32];
    EcvtBuf(-2.5, 2, &dp, &sign, w);
    EXPECT_EQ(std::u16string(w), u"25");
    EXPECT_EQ(sign, 1);
    struct FtoaRow {
        double v;
        int precision;
        bool exp;
        const char* expected;
    };
    // The precision counts fraction digits, and trailing zeros are dropped. 999.6 is 9.996e+2,
    // which rounds to 10.00e+2 and is renormalised to 1e+3. -0.001 rounds to zero at two digits
    // and loses its sign, and 0.5 stays in plain form even where an exponent is allowed.
    const FtoaRow rows[] = {{1234.5, 2, true, "1.23e+3"}, {1234.5, 2, false, "1234.5"}, {0.5, 3, true, "0.5"},
                            {-0.001, 2, false, "0"},      {0.00001234, 3, true, "1.234e-5"}, {999.6, 2, true, "1e+3"}};
    for (const FtoaRow& r : rows) {
        ASSERT_NE(FtoaEnglish(r.v, buf, sizeof buf, r.precision, r.exp), nullptr);
        EXPECT_STREQ(buf, r.expected) << r.v;
    }
    // Four units hold three characters and the terminator. The null result is the only sign that
    // the text was cut.
    EXPECT_EQ(FtoaEnglish(1234.5, buf, 4, 2, false), nullptr);
    EXPECT_STREQ(buf, "123") << "cut and terminated";
    EXPECT_EQ(FtoaEnglish(1.0, buf, 0, 2, false), nullptr);
    struct ReduceRow {
        const char* in;
        const char* out;
    };
    const ReduceRow reduce[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"1.50e10", "1.5e10"}, {"0.000", "0"}, {"0.25", ".25"}, {"", ""}};
    for (const ReduceRow& r : reduce) {
        char t[32];
        // The reduction works in place, so the literal is copied to a writable array first. It
        // returns the new length, removes zeros before an exponent as well, and drops the leading
        // zero of "0.25" but keeps the single digit of "0.000".
        std::strcpy(t, r.in);
        EXPECT_EQ(ReduceFloatString(t), static_cast<int>(std::strlen(r.out)));
        EXPECT_STREQ(t, r.out) << r.in;
    }
    char16_t wt[16] = u"1.500";
    EXPECT_EQ(ReduceFloatString(wt), 3);
    EXPECT_EQ(std::u16string(wt), u"1.5");
}

TEST_F(ScanfFixture, StrtodEnglishEndPointer) {
    struct Row {
        const char* text;
        double value;
        int end;
    };
    // In the first row the end is 2 blanks plus the 6 characters of "-1.5e2". "1e" counts the e as
    // read although no exponent digits follow, "+." consumes just the sign, and "abc" leaves the
    // end at the start.
    const Row rows[] = {{"  -1.5e2x", -150.0, 8}, {"1e", 1.0, 2}, {"+.", 0.0, 1}, {"abc", 0.0, 0}, {".5", 0.5, 2}};
    for (const Row& r : rows) {
        char* end;
        EXPECT_EQ(StrtodEnglish(r.text, &end), r.value) << r.text;
        EXPECT_EQ(end - r.text, r.end) << r.text;
    }
}

TEST_F(ScanfFixture, Tokenisers) {
    char text[] = "a,,b";
    char* ctx = nullptr;
    // The position between calls lives in ctx, and a null first argument continues from there.
    // Neighbouring delimiters count as one, so the empty field in "a,,b" is never returned.
    EXPECT_STREQ(Strtok(text, ",", &ctx), "a");
    EXPECT_STREQ(Strtok(nullptr, ",", &ctx), "b");
    EXPECT_EQ(Strtok(nullptr, ",", &ctx), nullptr);
    const char* src = ", a b";
    size_t len = 0;
    // Strtok2 leaves its source unchanged and reports a token as pointer and length, without a
    // terminator. To continue, the caller passes the last token back with its length still in len
    // and false as the last argument, so len must not be altered between calls.
    const char* t = Strtok2(src, ", ", &len, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t, len), "a");
    t = Strtok2(t, ", ", &len, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t, len), "b");
    EXPECT_EQ(Strtok2(t, ", ", &len, false), nullptr);
    char16_t wtext[] = u"x y";
    char16_t* wctx = nullptr;
    EXPECT_EQ(std::u16string(Strtok(wtext, u" ", &wctx)), u"x");
}
