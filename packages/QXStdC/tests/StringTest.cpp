/*
 * Compares the 8-bit string functions with their C library counterparts on random text, and checks
 * the 16-bit, converting and extended functions against worked results. Placed and the two-page
 * test control where text lies in memory, because scans that read whole words depend on alignment
 * and on what follows the terminator. Buffers are mostly filled with 'q' beforehand so that stray
 * or missing writes change the result. The converting Strlcpy and Strlcat calls return the length
 * that the full result needs, so a short or null destination can be used to measure.
 */
#include "QXStdC/String.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace QX::StdC;

namespace {

// The C library promises only the sign of a comparison result, so both sides are reduced to -1, 0
// or 1 before they are compared.
int Sign(int v) { return (v > 0) - (v < 0); }

// Random text over a small alphabet (so searches hit) with bytes >= 0x80 mixed in.
std::string RandomText(std::mt19937& rng, size_t maxLen) {
    static const char kAlphabet[] = "abAB \xE9\xC9\x80\xFF";
    std::uniform_int_distribution<size_t> len(0, maxLen);
    // The bounds are inclusive. The array holds 9 characters and a terminator, so sizeof is 10 and
    // the last usable index is 8; a terminator picked by mistake would cut the text short.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string s(len(rng), ' ');
    for (char& c : s)
        c = kAlphabet[pick(rng)];
    return s;
}

// Places text at a chosen misalignment inside a buffer so word-at-a-time scans
// meet every start offset and every position of the terminator within a word.
struct Placed {
    // p points into this vector. A copied Placed would still point into the storage of the
    // original, so use the object where it was built.
    std::vector<char> storage;
    char* p;
    // The 16 bytes after the terminator stay 'Z', so a scan that misses the zero runs on into
    // nonzero text and returns a wrong length.
    Placed(const std::string& s, size_t offset) : storage(s.size() + offset + 1 + 16, 'Z') {
        p = storage.data() + offset;
        std::memcpy(p, s.c_str(), s.size() + 1);
    }
};

std::u16string U16(const char16_t* s) { return std::u16string(s); }

}  // namespace

TEST(String, MatchesGlibcOnRandomTextAtEveryAlignment) {
    // The fixed seed makes a failing iteration repeat on the next run.
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 3000; ++iter) {
        const std::string a = RandomText(rng, 40);
        const std::string b = RandomText(rng, 6);
        const size_t off = iter % 16;
        // The offset of b moves on once every 16 iterations, after a has gone through all of its
        // own. The 16 * 8 = 128 pairs of offsets therefore each occur at least 23 times in 3000
        // iterations.
        Placed pa(a, off), pb(b, (iter / 16) % 8);
        const char* s = pa.p;
        const char* f = pb.p;
        SCOPED_TRACE("a='" + a + "' b='" + b + "' offset " + std::to_string(off));
        ASSERT_EQ(Strlen(s), strlen(s));
        ASSERT_EQ(Strend(s), s + strlen(s));
        // The search value is converted to a char, so 0xE9, -23 and 0x1E9 all look for the byte
        // 0xE9, and 0xFF and -1 for the byte 0xFF. Zero must find the terminator.
        for (int c : {0, int('a'), int('B'), int(' '), 0xE9, -23, 0x80, 0xFF, -1, 0x1E9}) {
            ASSERT_EQ(Strchr(s, c), strchr(s, c)) << "c=" << c;
            ASSERT_EQ(Strrchr(s, c), strrchr(s, c)) << "c=" << c;
        }
        ASSERT_EQ(Strcspn(s, f), strcspn(s, f));
        ASSERT_EQ(Strspn(s, f), strspn(s, f));
        ASSERT_EQ(Strpbrk(s, f), strpbrk(s, f));
        ASSERT_EQ(Strstr(s, f), strstr(s, f));
        ASSERT_EQ(Sign(Strcmp(s, f)), Sign(strcmp(s, f)));
        // A bound of 0 compares nothing and gives equality; 100 is beyond both texts, so the
        // terminator has to end the comparison.
        for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(100)})
            ASSERT_EQ(Sign(Strncmp(s, f, n)), Sign(strncmp(s, f, n))) << "n=" << n;
        // strcasecmp in the C locale folds ASCII only, as the tables do.
        ASSERT_EQ(Sign(Stricmp(s, f)), Sign(strcasecmp(s, f)));
        ASSERT_EQ(Sign(Strnicmp(s, f, 3)), Sign(strncasecmp(s, f, 3)));

        // The longest text built here has 40 + 6 + 2 + 6 = 54 characters, well inside 128.
        // Comparing the whole arrays also catches writes past the terminator.
        char mine[128], theirs[128];
        std::memset(mine, 'q', sizeof mine);
        std::memset(theirs, 'q', sizeof theirs);
        ASSERT_EQ(Strcpy(mine, s), mine);
        strcpy(theirs, s);
        ASSERT_EQ(Strcat(mine, f), mine);
        strcat(theirs, f);
        ASSERT_EQ(0, std::memcmp(mine, theirs, sizeof mine));
        // Each step works on what the previous one left, so both buffers must go through the same
        // calls in the same order. With n = 50 the source is at most 40 long, so Strncpy has to
        // pad with zeros.
        for (size_t n : {size_t(0), size_t(2), size_t(50)}) {
            ASSERT_EQ(Strncat(mine, f, n), mine);
            strncat(theirs, f, n);
            ASSERT_EQ(0, std::memcmp(mine, theirs, sizeof mine)) << "Strncat n=" << n;
            ASSERT_EQ(Strncpy(mine, s, n), mine);
            strncpy(theirs, s, n);
            ASSERT_EQ(0, std::memcmp(mine, theirs, sizeof mine)) << "Strncpy n=" << n;
        }
    }
}

TEST(String, SixteenBitLengthAtEveryAlignment) {
    // The 16-bit scan tests words for a zero unit; a unit such as 0x0100 has a
    // zero byte but is not a terminator.
    for (size_t off = 0; off < 8; ++off) {
        for (size_t len = 0; len < 20; ++len) {
            // The 8 units after the terminator are nonzero, so a missed terminator gives a length
            // that is too large instead of stopping by luck.
            std::vector<char16_t> buf(off + len + 1 + 8, u'x');
            for (size_t i = 0; i < len; ++i)
                buf[off + i] = (i % 3 == 0) ? char16_t(0x0100) : char16_t(0x8000 + i);
            // Offsets 0 to 7 and lengths 0 to 19 put this zero at every position within an 8-byte
            // word, which holds four units.
            buf[off + len] = 0;
            ASSERT_EQ(Strlen(buf.data() + off), len) << "offset " << off;
            ASSERT_EQ(Strend(buf.data() + off), buf.data() + off + len);
        }
    }
}

TEST(String, StrchrFindsHighBytesAsC) {
    const char s[] = "ab\xE9z";
    EXPECT_EQ(Strchr(s, 0xE9), s + 2) << "int 0xE9 converts to the byte 0xE9";
    EXPECT_EQ(Strchr(s, -23), s + 2);
    EXPECT_EQ(Strrchr(s, 0xE9), s + 2);
    EXPECT_EQ(Strchr(s, 0), s + 4) << "the terminator can be found";
    EXPECT_EQ(Strchr(s, 'q'), nullptr);
    const char16_t* w = u"x\u20ACy\u20AC";
    EXPECT_EQ(Strchr(w, u'\u20AC'), w + 1);
    EXPECT_EQ(Strrchr(w, u'\u20AC'), w + 3);
}

TEST(String, CopiesAndTheirPadding) {
    char buf[8];
    std::memset(buf, 'q', sizeof buf);
    Strncpy(buf, "ab", 5);
    EXPECT_EQ(0, std::memcmp(buf, "ab\0\0\0qqq", 8)) << "Strncpy pads with zeros up to n";
    std::memset(buf, 'q', sizeof buf);
    StringnCopy(buf, "ab", 5);
    EXPECT_EQ(0, std::memcmp(buf, "ab\0qqqqq", 8)) << "StringnCopy stops after the terminator";
    std::memset(buf, 'q', sizeof buf);
    StringnCopy(buf, "abcdef", 3);
    EXPECT_EQ(0, std::memcmp(buf, "abcqqqqq", 8)) << "no terminator when the source is longer";

    struct Case { size_t capacity; const char* expect; };
    for (const Case& c : {Case{0, "qqqq"}, Case{1, ""}, Case{3, "ab"}, Case{10, "abcde"}}) {
        std::memset(buf, 'q', sizeof buf);
        // Ends the untouched text for the capacity 0 case, where Strlcpy writes nothing and the
        // check must read "qqqq".
        buf[4] = 0;
        // The result is the source length whatever was copied, so a caller detects a cut when the
        // result is not less than the capacity: 5 with capacity 3 means only "ab" fitted.
        EXPECT_EQ(Strlcpy(buf, "abcde", c.capacity), 5u);
        EXPECT_STREQ(buf, c.expect) << "capacity " << c.capacity;
    }
    char16_t w[4] = {u'q', u'q', u'q', 0};
    EXPECT_EQ(Strlcpy(w, u"xyzw", 3), 4u);
    EXPECT_EQ(U16(w), u"xy");
}

TEST(String, ConvertingCopyToUTF8WritesWholeCharacters) {
    char buf[8];
    const char16_t src[] = {0x00E9, 0x0041, 0};
    struct Case { size_t capacity; const char* expect; };
    // U+00E9 takes 2 bytes and A takes 1. Capacity 3 leaves 2 for text, so only the first fits;
    // capacity 2 leaves 1, and half a character is not written. The literal is split before "A"
    // because a hex escape takes in every hex digit that follows it.
    for (const Case& c : {Case{3, "\xC3\xA9"}, Case{2, ""}, Case{4, "\xC3\xA9" "A"}, Case{1, ""}}) {
        std::memset(buf, 'q', sizeof buf);
        EXPECT_EQ(Strlcpy(buf, src, c.capacity), 3u);
        EXPECT_STREQ(buf, c.expect) << "capacity " << c.capacity;
    }
    std::memset(buf, 'q', sizeof buf);
    EXPECT_EQ(Strlcpy(buf, src, 0), 3u);
    EXPECT_EQ(buf[0], 'q') << "capacity 0 writes nothing";
    EXPECT_EQ(Strlcpy(static_cast<char*>(nullptr), src, 100), 3u) << "null destination measures";
    EXPECT_EQ(Strlcpy(buf, src, sizeof buf, 1), 2u) << "source count limits the units read";

    // A surrogate pair is one 4-byte character; a lone half is encoded alone.
    const char16_t pair[] = {0xD83D, 0xDE00, 0xD800, u'x', 0};
    char out[16];
    // The pair gives 4 bytes, the lone 0xD800 gives 3 and x gives 1, 8 in all.
    EXPECT_EQ(Strlcpy(out, pair, sizeof out), 8u);
    EXPECT_STREQ(out, "\xF0\x9F\x98\x80\xED\xA0\x80x");
    // Capacity 4 leaves 3 bytes for text. The 3-byte sequence of the lone half would fit there,
    // but copying ends at the first character that does not fit, while the result still counts
    // everything.
    EXPECT_EQ(Strlcpy(out, pair, 4), 8u);
    EXPECT_STREQ(out, "") << "a 4-byte character that does not fit is not split";
}

TEST(String, ConvertingCopyFromUTF8) {
    char16_t buf[8];
    // expectResult counts 16-bit units, so a surrogate pair counts as 2, or is kSizeInvalid for
    // malformed input. What was decoded before the bad sequence stays in the destination.
    struct Case {
        const char* src;
        size_t expectResult;
        std::u16string expectText;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", 3, u"a\u00E9\u20AC"},
        {"\xC0\x80", kSizeInvalid, u""},             // not a lead byte
        {"ab\xE0\x80\x80" "cd", 2, u"ab"},           // overlong: ends like a terminator
        {"ab\xF4\x90\x80\x80" "cd", 2, u"ab"},       // above U+10FFFF
        {"a\xE2\x82", kSizeInvalid, u"a"},           // truncated by the terminator
        {"a\xE2(\xAC", kSizeInvalid, u"a"},          // bad continuation byte
        {"\xF0\x9F\x98\x80!", 3, u"\U0001F600!"},    // surrogate pair
        {"\xED\xA0\x80", 1, std::u16string(1, char16_t(0xD800))},
    };
    for (const Case& c : cases) {
        // With 'q' everywhere, the text can match only if the call wrote its own terminator, also
        // when it reports kSizeInvalid.
        std::fill(std::begin(buf), std::end(buf), u'q');
        EXPECT_EQ(Strlcpy(buf, c.src, 8), c.expectResult) << c.src;
        EXPECT_EQ(U16(buf), c.expectText) << c.src;
    }
    // The count bounds the bytes read: a sequence longer than the rest is invalid.
    EXPECT_EQ(Strlcpy(buf, "a\xC3\xA9", 8, 2), kSizeInvalid);
    // Three bytes cover "a" and the complete two-byte character, giving 2 units; "b" lies beyond
    // the count and is not read.
    EXPECT_EQ(Strlcpy(buf, "a\xC3\xA9" "b", 8, 3), 2u);
    // Capacity: a pair is written only when both units fit.
    std::fill(std::begin(buf), std::end(buf), u'q');
    // The full result needs 1 + 2 + 1 = 4 units. Capacity 3 leaves 2 for text and x takes one, so
    // the pair does not fit; y would, but must not be written after a gap.
    EXPECT_EQ(Strlcpy(buf, "x\xF0\x9F\x98\x80y", 3), 4u);
    EXPECT_EQ(U16(buf), u"x");
    EXPECT_EQ(Strlcpy(static_cast<char16_t*>(nullptr), "x\xF0\x9F\x98\x80y", 0), 4u);
}

TEST(String, ConversionsRoundTripAllCodePoints) {
    std::u16string all;
    // Starts at 1 because 0 would end the text. The step of 97 samples about 11,500 code points
    // across all four UTF-8 lengths.
    for (uint32_t cp = 1; cp < 0x110000; cp += 97) {
        // Surrogate values are skipped: a high one followed by a low one would be read as a single
        // pair and so change the text.
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        if (cp < 0x10000) {
            all.push_back(char16_t(cp));
        } else {
            // Splits the 20 bits above 0x10000 into two halves of 10. For U+1F600 the rest is
            // 0xF600, which gives 0x3D and 0x200, so the pair is 0xD83D 0xDE00.
            all.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    // The first call only measures. The result leaves out the terminator, which is why each buffer
    // below gets one more element.
    const size_t bytes = Strlcpy(static_cast<char*>(nullptr), all.c_str(), 0);
    std::vector<char> utf8(bytes + 1);
    ASSERT_EQ(Strlcpy(utf8.data(), all.c_str(), utf8.size()), bytes);
    std::vector<char16_t> back(all.size() + 1);
    ASSERT_EQ(Strlcpy(back.data(), utf8.data(), back.size()), all.size());
    EXPECT_EQ(std::u16string(back.data()), all);
}

TEST(String, Appends) {
    char buf[8] = "ab";
    // 2 + 6 = 8 units are needed; capacity 6 holds 5 of them and the terminator.
    EXPECT_EQ(Strlcat(buf, "cdefgh", 6), 8u);
    EXPECT_STREQ(buf, "abcde");
    // The destination holds 5 characters, more than the capacity of 4, and its full length is
    // counted: 5 + 2 = 7.
    EXPECT_EQ(Strlcat(buf, "xy", 4), 7u) << "text already filling the capacity";
    EXPECT_STREQ(buf, "abcde") << "nothing is written";
    EXPECT_EQ(Strlcat(buf, "xy", 0), 2u) << "capacity 0 measures the destination as 0";

    char16_t w[8] = u"ab";
    EXPECT_EQ(Strlcat(w, "\xC3\xA9" "cd", 5), 5u);
    EXPECT_EQ(U16(w), u"ab\u00E9c");
    char16_t w2[8] = u"ab";
    EXPECT_EQ(Strlcat(w2, "\xF0\x9F\x98\x80", 8), 4u) << "a 4-byte character needs two units";
    EXPECT_EQ(U16(w2), u"ab\U0001F600");

    char b2[8] = "ab";
    // The need is 2 + 2 + 3 = 7 bytes. Capacity 6 leaves 5 for text; "ab" and U+00E9 use 4, so the
    // 3-byte U+20AC is left out whole.
    EXPECT_EQ(Strlcat(b2, u"\u00E9\u20AC", 6), 7u);
    EXPECT_STREQ(b2, "ab\xC3\xA9");

    char b3[8] = "ab";
    EXPECT_EQ(StringnCat(b3, "cd", 0), b3);
    EXPECT_STREQ(b3, "ab");
    StringnCat(b3, "cdef", 2);
    EXPECT_STREQ(b3, "abcd");
}

TEST(String, SearchesFromTheEnd) {
    const char* s = "abcabc";
    EXPECT_EQ(Strrstr(s, "bc"), s + 4);
    EXPECT_EQ(Strrstr(s, ""), s) << "an empty find returns the start";
    EXPECT_EQ(Strrstr(s, "abcabcx"), nullptr);
    EXPECT_EQ(Strrstr(s, "cab"), s + 2);
    EXPECT_EQ(Strirstr(s, "BC"), s + 4);
    EXPECT_EQ(Stristr(s, "CA"), s + 2);
    EXPECT_EQ(Stristr(s, ""), s);
    EXPECT_EQ(Stristr("\xC9", "\xE9"), nullptr) << "Latin-1 letters have no case mapping";
    const char16_t* w = u"xAbxab";
    // Ignoring case, "Ab" at 1 and "ab" at 4 both match, and the search from the end takes the
    // later one. The exact search below also gives 4, because "Ab" differs in case.
    EXPECT_EQ(Strirstr(w, u"AB"), w + 4);
    EXPECT_EQ(Strstr(w, u"ab"), w + 4);
}

TEST(String, ComparisonsAreUnsignedDifferences) {
    // As a signed char 0xE9 would be -23 and order before z, so the bytes have to be compared as
    // unsigned values.
    EXPECT_GT(Strcmp("\xE9", "z"), 0) << "0xE9 orders after z";
    EXPECT_EQ(Strcmp("abc", "abd"), 'c' - 'd');
    EXPECT_NE(Stricmp("\xC9", "\xE9"), 0);
    EXPECT_EQ(Stricmp("HeLLo", "hello"), 0);
    // The bound of 5 ends the comparison just before the characters that differ.
    EXPECT_EQ(Strnicmp("HeLLo!", "hello?", 5), 0);
    // The same rule for 16-bit units: 0xFFFF must count as 65535 and not as -1.
    EXPECT_GT(Strcmp(u"\uFFFF", u"a"), 0);
    EXPECT_EQ(Stricmp(u"\u00C9A", u"\u00C9a"), 0);
    EXPECT_EQ(Strcoll("a", "b"), Strcmp("a", "b"));
}

TEST(String, NaturalComparison) {
    struct Case { const char* a; const char* b; int sign; };
    // Digit runs compare by value, so "file01" and "file1" give 0 although the texts differ; a
    // result of 0 does not mean identical strings. A letter orders before a digit, against the
    // byte order: "ab" comes before "a1". 4294967296 is 2 to the power 32, which would wrap to 0
    // in 32 bits and order before 1.
    const Case cases[] = {
        {"file9", "file10", -1}, {"file01", "file1", 0}, {"a01b", "a1c", 0},
        {"x9", "x10", -1},       {"x10", "x9", 1},      {"ab", "a1", -1},
        {"a1", "ab", 1},         {"abc", "abd", -1},    {"", "", 0},
        {"v1.10", "v1.9", 1},
        // Values past 32 bits keep their order.
        {"x4294967296", "x1", 1}, {"x1", "x4294967296", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(StrcmpAlnum(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        // Widening character by character is enough because all the cases are ASCII.
        std::u16string wa(c.a, c.a + std::strlen(c.a)), wb(c.b, c.b + std::strlen(c.b));
        EXPECT_EQ(Sign(StrcmpAlnum(wa.c_str(), wb.c_str())), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(StricmpAlnum("FILE9", "file10"), -1);
    EXPECT_EQ(StrcmpAlnum("x9", "x15"), -6) << "the difference of the values";
}

TEST(String, CaseMappingAndCapitalisingCopy) {
    char s[] = "Hello \xC9W";
    // Both calls change s in place, so Strupr starts from the lowered text.
    EXPECT_STREQ(Strlwr(s), "hello \xC9w");
    EXPECT_STREQ(Strupr(s), "HELLO \xC9W");
    struct Case { const char* src; const char* delims; const char* expect; };
    // The first letter after a delimiter becomes upper case and later ones lower case. A digit
    // does not use up the capital, so "9lives" gives "9Lives"; the byte 0xE9 does count as the
    // first letter, so the T after it is lowered.
    const Case cases[] = {
        {"hello WORLD-foo", " -", "Hello World-Foo"},
        {"9lives", " ", "9Lives"},
        {"", " ", ""},
        {"\xE9T\xC9", " ", "\xE9t\xC9"},  // Latin-1 letters have classes but no mapping
    };
    for (const Case& c : cases) {
        char out[32];
        EXPECT_STREQ(Strmix(out, c.src, c.delims), c.expect) << c.src;
    }
    char16_t w[16];
    // The unit 0x4E00 is no delimiter, so the c after it does not begin a new word.
    EXPECT_EQ(U16(Strmix(w, u"ab\u4E00cd ef", u" ")), u"Ab\u4E00cd Ef");
}

TEST(String, ReverseSetDuplicateTransform) {
    char r[] = "abcd";
    EXPECT_STREQ(Strrev(r), "dcba");
    char16_t wr[] = u"xyz";
    EXPECT_EQ(U16(Strrev(wr)), u"zyx");
    char e[] = "";
    EXPECT_STREQ(Strrev(e), "");

    char s[] = "abcdef";
    // 0x17A keeps only its low byte 0x7A, which is 'z'. The count of 3 leaves "def" alone.
    EXPECT_STREQ(Strnset(s, 0x17A, 3), "zzzdef") << "8-bit: the low byte of c";
    EXPECT_STREQ(Strset(s, '-'), "------");

    char* d = Strdup("copy");
    EXPECT_STREQ(d, "copy");
    Strdel(d);
    // Null passes through Strdup as null, and Strdel must accept it, so a caller can free the
    // result without testing it first.
    EXPECT_EQ(Strdup(static_cast<const char*>(nullptr)), nullptr);
    Strdel(static_cast<char*>(nullptr));

    struct Case { const char* src; size_t n; size_t result; const char* expect; };
    // n includes the terminator. "abcd" with n = 4 returns 4 but stores only "abc", so a result of
    // n or more means the text was cut.
    const Case cases[] = {{"abc", 4, 3, "abc"}, {"abcd", 4, 4, "abc"}, {"ab", 4, 2, "ab"}, {"abc", 1, 3, ""}};
    for (const Case& c : cases) {
        char out[8];
        std::memset(out, 'q', sizeof out);
        EXPECT_EQ(Strxfrm(out, c.src, c.n), c.result) << c.src;
        EXPECT_STREQ(out, c.expect) << c.src;
        EXPECT_EQ(out[c.n], 'q') << "nothing beyond n units";
    }
    char untouched = 'q';
    EXPECT_EQ(Strxfrm(&untouched, "abc", 0), 3u);
    EXPECT_EQ(untouched, 'q');
}

TEST(String, CharacterTables) {
    // Tested for equality and not by mask, so an extra class bit on a character fails as well.
    EXPECT_EQ(QXSTDC_WCTYPE_MAP['A'], kCharClassUpper | kCharClassHexDigit);
    EXPECT_EQ(QXSTDC_WCTYPE_MAP['g'], kCharClassLower);
    EXPECT_EQ(QXSTDC_WCTYPE_MAP['5'], kCharClassDigit | kCharClassHexDigit);
    EXPECT_EQ(QXSTDC_WCTYPE_MAP[0xAD], kCharClassControl);
    EXPECT_EQ(QXSTDC_WCTYPE_MAP[0xD7], kCharClassUpper);
    EXPECT_EQ(QXSTDC_WCTYPE_MAP[0xF7], kCharClassPunct);
    EXPECT_EQ(QXSTDC_WCTYPE_MAP[0xA0], kCharClassBlank);
    for (int c = 0; c < 256; ++c) {
        // ASCII classes agree with the C locale's ctype.
        if (c < 0x80) {
            // The ctype functions return any nonzero value for true, so both sides are turned into
            // a bool first.
            EXPECT_EQ((QXSTDC_WCTYPE_MAP[c] & kCharClassDigit) != 0, isdigit(c) != 0) << c;
            EXPECT_EQ((QXSTDC_WCTYPE_MAP[c] & kCharClassLower) != 0, islower(c) != 0) << c;
            EXPECT_EQ((QXSTDC_WCTYPE_MAP[c] & kCharClassPunct) != 0, ispunct(c) != 0) << c;
            EXPECT_EQ(QXSTDC_WLOWER_MAP[c], tolower(c)) << c;
            EXPECT_EQ(QXSTDC_WUPPER_MAP[c], toupper(c)) << c;
        } else {
            // Above ASCII both maps return the character itself; this is what keeps 0xC9 and 0xE9
            // different in the comparisons that ignore case.
            EXPECT_EQ(QXSTDC_WLOWER_MAP[c], c);
            EXPECT_EQ(QXSTDC_WUPPER_MAP[c], c);
        }
    }
}

TEST(String, WordScansStopAtThePageEnd) {
    // Two pages, the second inaccessible: text that ends on the last byte of
    // the first page must be read without touching the second.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    // From here on, a read of even one byte past the first page ends the test program with a
    // memory fault.
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
    char* pageEnd = static_cast<char*>(map) + page;
    for (size_t len = 0; len < 24; ++len) {
        // Puts the terminator on the last byte of the page: for len = 3 the text starts 4 bytes
        // before pageEnd and the zero sits at pageEnd - 1.
        char* a = pageEnd - len - 1;
        std::memset(a, 'k', len);
        a[len] = 0;
        std::string b(len, 'k');
        EXPECT_EQ(Strcmp(a, b.c_str()), 0) << len;
        // Swapping the arguments puts the text at the page end in the other position, since either
        // side could be read a word at a time.
        EXPECT_EQ(Strcmp(b.c_str(), a), 0) << len;
        EXPECT_EQ(Strncmp(a, b.c_str(), 1000), 0) << len;
        EXPECT_EQ(Stricmp(a, b.c_str()), 0) << len;
        // The cast comes before the subtraction so that len + 1 counts 16-bit units and not bytes;
        // the terminator then fills the last two bytes of the page.
        char16_t* w = reinterpret_cast<char16_t*>(pageEnd) - len - 1;
        for (size_t i = 0; i < len; ++i)
            w[i] = u'k';
        w[len] = 0;
        EXPECT_EQ(Strlen(w), len);
    }
    // Unterminated arrays compared within their bound n.
    char* tail = pageEnd - 8;
    // These 8 bytes fill the page to its end with no terminator, so Strncmp must stop at n and not
    // look at a ninth.
    std::memcpy(tail, "abcdefgh", 8);
    EXPECT_EQ(Strncmp(tail, "abcdefgh", 8), 0);
    munmap(map, 2 * page);
}
