/*
 * Checks conversion between UTF-8 and UTF-16 units, and upper-casing of UTF-8 text, against fixed
 * tables and against iconv. The helpers turn pointer-based calls into functions from string to
 * string: they copy the input, prefill an output buffer with a non-zero pattern, make the call and
 * read the result back up to its first zero. Well-formed, malformed and random texts then go
 * through the same helpers. A result that contains a zero unit is therefore seen only up to that
 * unit.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "krt/strings/UTF8.h"

using vdl::krt::ConvertUnicodeToUTF8;
using vdl::krt::ConvertUTF8ToUnicode;
using vdl::krt::UTF8ToUpper;

namespace {

// The bytes in a heap block of exactly their size plus the terminator, so that
// a read past the terminator is caught by the address sanitizer.
std::unique_ptr<char[]> ExactText(const std::string& bytes) {
    std::unique_ptr<char[]> text(new char[bytes.size() + 1]);
    std::memcpy(text.get(), bytes.data(), bytes.size());
    text[bytes.size()] = 0;
    return text;
}

std::u16string Decode(const std::string& bytes) {
    auto text = ExactText(bytes);
    // No sequence gives more than one unit, so one unit per input byte plus the terminator is
    // enough. The non-zero fill keeps a missing terminator from being hidden by zeros already in
    // the buffer.
    std::vector<char16_t> out(bytes.size() + 1, u'\xAAAA');
    ConvertUTF8ToUnicode(out.data(), text.get());
    return std::u16string(out.data());
}

std::string Upper(const std::string& bytes) {
    auto text = ExactText(bytes);
    // Text can grow when it ends in a cut-off sequence: the single byte F4 becomes F4 80 80 80.
    // With the terminator that is 5 bytes, exactly the 1 + 4 reserved here.
    std::vector<char> out(bytes.size() + 4, '\x55');
    UTF8ToUpper(text.get(), out.data());
    return std::string(out.data());
}

std::string Encode(const std::u16string& units) {
    std::vector<char16_t> in(units.begin(), units.end());
    in.push_back(0);
    // A unit takes at most three bytes, as 0xFFFF does with EF BF BF; the extra byte is for the
    // terminator.
    std::vector<char> out(units.size() * 3 + 1, '\x55');
    ConvertUnicodeToUTF8(out.data(), in.data());
    return std::string(out.data());
}

// glibc's converter as the reference for well-formed text.
std::string IconvConvert(const char* to, const char* from, const std::string& input) {
    iconv_t cd = iconv_open(to, from);
    // Failures come back as readable text, so the comparison in the test fails and shows which
    // call went wrong.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<iconv_open failed>";
    std::string out(input.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* o = &out[0];
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return "<iconv failed>";
    // iconv lowers outLeft by the bytes it writes, so the difference is the length of the
    // converted text.
    out.resize(out.size() - outLeft);
    return out;
}

std::string Utf16LeBytes(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        // Low byte first, to match the UTF-16LE name given to iconv: 0x20AC becomes AC 20.
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

}  // namespace

TEST(UTF8, DecodesEachSequenceLengthToOneUnit) {
    // E2 82 AC carries the bits 2, 02 and 2C, which give 0x2000 + 0x80 + 0x2C = 0x20AC.
    EXPECT_EQ(Decode("A\xC3\xA9\xE2\x82\xAC"), (std::u16string{u'A', 0xE9, 0x20AC}));
    EXPECT_EQ(Decode("\xF0\x9F\x98\x80"), std::u16string(1, char16_t(0xF600)))
        << "characters past U+FFFF keep their low 16 bits";
    EXPECT_EQ(Decode(""), std::u16string());
}

TEST(UTF8, EncodesUnitsInOneToThreeBytes) {
    EXPECT_EQ(Encode(std::u16string{0x41, 0xE9, 0x20AC}), "\x41\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Encode(std::u16string{0xD83D, 0xDE00}), "\xED\xA0\xBD\xED\xB8\x80")
        << "surrogates are encoded one by one";
    // These are the values on both sides of each change in length: 0x7F is the last in one byte,
    // 0x7FF the last in two.
    EXPECT_EQ(Encode(std::u16string{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");
}

TEST(UTF8, UpperCasesAsciiAndLatin1SmallLetters) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // The small letters from E0 to FE lie 0x20 above their capitals, so E9 becomes C9, written C3
    // 89. F7 and FF must be left out of that rule: subtracting would give the multiplication sign
    // and sharp s. The overlong C1 A1 decodes to 0x40 + 0x21 = 0x61, an 'a'.
    const Case cases[] = {
        {"abc", "ABC"},
        {"", ""},
        {"a-z{`", "A-Z{`"},
        {"\xC3\xA9", "\xC3\x89"},                 // e acute
        {"\xC3\xA0\xC3\xB6\xC3\xB8\xC3\xBE", "\xC3\x80\xC3\x96\xC3\x98\xC3\x9E"},
        {"\xC3\xB7", "\xC3\xB7"},                 // division sign stays
        {"\xC3\xBF", "\xC3\xBF"},                 // y diaeresis stays
        {"\xC3\x9F", "\xC3\x9F"},                 // sharp s stays
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80X"},  // four-byte form written again
        {"\xC1\xA1", "A"},                        // overlong 'a' in its shortest form
        {"\xE0\x81\xA1", "A"},
        {"\xC3\xA9\xC3\xA9", "\xC3\x89\xC3\x89"},
    };
    for (const Case& c : cases) EXPECT_EQ(Upper(c.input), c.expected) << "input " << c.input;
}

TEST(UTF8, MalformedInputNeverReadsPastTheText) {
    // Each text sits in a block of exactly its size: running under the
    // address sanitizer proves nothing past the terminator is read.
    struct Case {
        std::string input;
        std::u16string decoded;
        std::string upper;
    };
    // Missing continuation bytes count as zero bits: E2 82 gives 0x2000 + 0x80 = 0x2080. A stray
    // continuation byte, or a lead byte of F8 or above, gives one question mark. In the last row
    // 'z' is taken as a continuation: 0xC0 + 0x3A = 0xFA, whose capital is 0xDA.
    const Case cases[] = {
        {"\x80", u"?", "?"},
        {"\x80z", u"?z", "?Z"},
        {"\xBF\xBF", u"??", "??"},
        {"\xF8\xFF", u"??", "??"},
        {"\xC3", u"\x00C0", "\xC3\x80"},
        {"\xE2", u"\x2000", "\xE2\x80\x80"},
        {"\xE2\x82", u"\x2080", "\xE2\x82\x80"},
        // U+100000 keeps the low 16 bits, 0: the unit string ends at once.
        {"\xF4", std::u16string(), "\xF4\x80\x80\x80"},
        {"\xF4\x8F", u"\xF000", "\xF4\x8F\x80\x80"},
        {"\xF0\x9F\x98", u"\xF600", "\xF0\x9F\x98\x80"},
        {"a\xF0\x9F", std::u16string{u'a', 0xF000}, "A\xF0\x9F\x80\x80"},
        {"\xC3z", std::u16string(1, char16_t(0xFA)), "\xC3\x9A"},  // continuation not checked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.input), c.decoded) << "decoding a malformed text";
        EXPECT_EQ(Upper(c.input), c.upper) << "upper-casing a malformed text";
    }
}

TEST(UTF8, AgreesWithGlibcOnWellFormedText) {
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> length(1, 40);
    // Picks the encoded length first, so one-, two- and three-byte forms are about equally
    // frequent; a plain draw over all units would give mostly three-byte ones.
    std::uniform_int_distribution<int> range(0, 2);
    for (int round = 0; round < 200; ++round) {
        std::u16string units;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            char16_t u = 0;
            switch (range(random)) {
                // Starts at 1 because a zero unit would end the text early in Encode.
                case 0: u = static_cast<char16_t>(std::uniform_int_distribution<int>(1, 0x7F)(random)); break;
                case 1: u = static_cast<char16_t>(std::uniform_int_distribution<int>(0x80, 0x7FF)(random)); break;
                default:
                    // Surrogates are drawn again: iconv refuses unpaired ones and joins pairs into
                    // four bytes, while Encode writes three bytes for each.
                    do {
                        u = static_cast<char16_t>(std::uniform_int_distribution<int>(0x800, 0xFFFF)(random));
                    } while (u >= 0xD800 && u <= 0xDFFF);
                    break;
            }
            units.push_back(u);
        }
        const std::string reference = IconvConvert("UTF-8", "UTF-16LE", Utf16LeBytes(units));
        ASSERT_EQ(Encode(units), reference) << "round " << round;
        ASSERT_EQ(Decode(reference), units) << "round " << round;
    }
}
