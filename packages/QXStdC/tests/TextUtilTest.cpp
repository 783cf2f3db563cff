/*
 * Checks the text helpers that split lines and fields, convert hex, search and match wildcards,
 * partly with tables and partly with random input against a simpler method. The splitting
 * functions work on a range or a length and hand back a position, which the next call takes as its
 * start. BoyerMooreSearch is compared with std::string::find, and MatchPattern with
 * ReferenceMatch. The 16-bit overloads get shorter checks of the same rules.
 */
#include "QXStdC/TextUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace QX::StdC;

namespace {

// The parsers return a pair of pointers into the source text, with no terminator at the end, so
// the field is copied out by range.
std::string Field(const char* b, const char* e) { return std::string(b, e); }

// The matching rules applied literally by recursion (exponential; small inputs only).
bool ReferenceMatch(const char* s, const char* p) {
    // Tested before the end of the text, so a single last star also matches nothing: "" matches
    // "*". In "**" the first star is not the last character, so the next test rejects it when the
    // text has run out.
    if (p[0] == '*' && p[1] == 0)
        return true;
    if (*s == 0)
        return *p == 0;
    // The star either matches nothing and is dropped, or takes one character and stays. For "ab"
    // and "a**" the first star is dropped at b, and the last one then takes the rest.
    if (*p == '*')
        return ReferenceMatch(s, p + 1) || ReferenceMatch(s + 1, p);
    if (*p == '?' || *p == *s)
        return ReferenceMatch(s + 1, p + 1);
    return false;
}

}  // namespace

TEST(TextUtil, GetTextLineTreatsCRLFAsOneBreak) {
    struct Case { const char* text; size_t lineEnd; size_t next; };
    // Two different break characters in a row count as one break, in either order, while two equal
    // ones are two breaks: "ab\r\rcd" continues at 3. Without a break, the line end and the next
    // position are both the end of the text.
    const Case cases[] = {
        {"ab\r\ncd", 2, 4}, {"ab\n\rcd", 2, 4}, {"ab\r\rcd", 2, 3},
        {"ab\n\ncd", 2, 3}, {"abcd", 4, 4},     {"ab\r", 2, 3}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        const char* next = nullptr;
        EXPECT_EQ(GetTextLine(c.text, end, &next) - c.text, ptrdiff_t(c.lineEnd)) << c.text;
        EXPECT_EQ(next - c.text, ptrdiff_t(c.next)) << c.text;
    }
    const char16_t* w = u"x\r\ny";
    const char16_t* next = nullptr;
    EXPECT_EQ(GetTextLine(w, w + 4, &next), w + 1);
    EXPECT_EQ(next, w + 3);
}

TEST(TextUtil, ParseDelimitedText) {
    struct Case { const char* text; char delimiter; bool found; const char* field; size_t next; };
    // next is the offset of the delimiter itself, not the one after it: in "a  ,b" it is 3, the
    // comma. A loop over fields has to step over it, since ",x" gives an empty field with next
    // still at 0. With a space as the delimiter, a tab ends a field too.
    const Case cases[] = {
        {"a  ,b", ',', true, "a", 3},
        {"\"x,y\",z", ',', true, "x,y", 5},
        {"  abc", ',', true, "abc", 5},
        {"abc  ", ',', true, "abc  ", 5},        // reached the end: not trimmed
        {"   ", ',', false, "", 3},
        {"one two", ' ', true, "one", 3},
        {"one\ttwo", ' ', true, "one", 3},
        {"\"a b\" c", ' ', true, "a b", 5},
        {"\"", ',', true, "\"", 1},              // one quote is not a pair
        {",x", ',', true, "", 0},
    };
    for (const Case& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        const char *b = nullptr, *e = nullptr, *next = nullptr;
        EXPECT_EQ(ParseDelimitedText(c.text, end, c.delimiter, &b, &e, &next), c.found) << c.text;
        EXPECT_EQ(Field(b, e), c.field) << c.text;
        EXPECT_EQ(next - c.text, ptrdiff_t(c.next)) << c.text;
    }
    const char16_t* w = u"\"p,q\" , r";
    const char16_t *b = nullptr, *e = nullptr, *next = nullptr;
    EXPECT_TRUE(ParseDelimitedText(w, w + 9, u',', &b, &e, &next));
    EXPECT_EQ(std::u16string(b, e), u"p,q");
    // The closing quote is at 4 and the space after it is skipped, so next lands on the comma at
    // 6.
    EXPECT_EQ(next, w + 6);
}

TEST(TextUtil, HexConversion) {
    const uint8_t bytes[] = {0x0F, 0xA0};
    // Two bytes give four digits, and the fifth element is for the terminator.
    char text[5];
    ConvertBinaryDataToASCIIArray(bytes, 2, text);
    EXPECT_STREQ(text, "0FA0");
    char16_t wtext[5];
    ConvertBinaryDataToASCIIArray(bytes, 2, wtext);
    EXPECT_EQ(std::u16string(wtext), u"0FA0");

    struct Case { const char* text; size_t count; bool ok; std::vector<uint8_t> data; };
    // A false result can still leave converted bytes behind: "ab1" stores 0xAB before it fails,
    // and "0g" stores 0x00.
    const Case cases[] = {
        {"0fA0", 4, true, {0x0F, 0xA0}},
        {"0g", 2, false, {0x00}},
        {"", 0, true, {}},
        {"ab1", 3, false, {0xAB}},  // odd count: the last character is not read
    };
    for (const Case& c : cases) {
        // One byte more than expected, set to 0xEE, shows whether the conversion writes too far.
        std::vector<uint8_t> out(c.data.size() + 1, 0xEE);
        EXPECT_EQ(ConvertASCIIArrayToBinaryData(c.text, c.count, out.data()), c.ok) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.data) << c.text;
        EXPECT_EQ(out.back(), 0xEE) << "nothing written past count / 2 bytes";
    }
    uint8_t one = 0;
    EXPECT_TRUE(ConvertASCIIArrayToBinaryData(u"7e", 2, &one));
    EXPECT_EQ(one, 0x7E);
}

TEST(TextUtil, SplitTokenDelimitedGivesEmptyFields) {
    const char* text = "a,,b";
    const char* pos = text;
    std::vector<std::string> fields;
    char token[8];
    // pos is both the input and the output, so the length is taken again each time. The guard ends
    // the loop after 10 rounds if a call succeeds without moving on.
    for (int guard = 0; guard < 10 && SplitTokenDelimited(pos, std::strlen(pos), ',', token, sizeof token, &pos);
         ++guard)
        fields.push_back(token);
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(pos, text + 4);

    char small[3];
    pos = "abcdef,x";
    EXPECT_TRUE(SplitTokenDelimited(pos, 8, ',', small, sizeof small, &pos));
    EXPECT_STREQ(small, "ab") << "the token is cut to capacity - 1";
    EXPECT_STREQ(pos, "x") << "but the whole field is taken";
    // Null text, empty text with a nonzero length, and a length of 0 are all refused. small held
    // "ab" before these calls and is empty after them.
    EXPECT_FALSE(SplitTokenDelimited(static_cast<const char*>(nullptr), 3, ',', small, sizeof small));
    EXPECT_FALSE(SplitTokenDelimited("", 3, ',', small, sizeof small));
    EXPECT_FALSE(SplitTokenDelimited("abc", 0, ',', small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST(TextUtil, SplitTokenSeparatedSkipsRuns) {
    const char* text = "  abc  d";
    const char* pos = text;
    char token[8];
    EXPECT_TRUE(SplitTokenSeparated(pos, std::strlen(pos), ' ', token, sizeof token, &pos));
    EXPECT_STREQ(token, "abc");
    // The run of separators after the token is skipped as well: "abc" ends at 5 and pos moves on
    // to the d at 7.
    EXPECT_EQ(pos, text + 7);
    EXPECT_TRUE(SplitTokenSeparated(pos, std::strlen(pos), ' ', token, sizeof token, &pos));
    EXPECT_STREQ(token, "d");
    EXPECT_FALSE(SplitTokenSeparated("   ", 3, ' ', token, sizeof token));
    const char16_t* w = u"--x--";
    const char16_t* wpos = w;
    char16_t wtoken[4];
    EXPECT_TRUE(SplitTokenSeparated(w, 5, u'-', wtoken, 4, &wpos));
    EXPECT_EQ(std::u16string(wtoken), u"x");
    EXPECT_EQ(wpos, w + 5);
}

TEST(TextUtil, BoyerMooreMatchesNaiveSearch) {
    int buf1[16], buf2[16], alphabet[256];
    // The text holds the pattern at 2 and at 5, and the first match counts.
    EXPECT_EQ(BoyerMooreSearch("abc", 3, "xxabcabc", 8, buf1, buf2, alphabet, 256), 2);
    int untouched[1] = {77};
    EXPECT_EQ(BoyerMooreSearch("", 0, "xyz", 3, untouched, untouched, untouched, 1), 0);
    EXPECT_EQ(untouched[0], 77) << "an empty pattern writes nothing";
    EXPECT_EQ(BoyerMooreSearch("abcd", 4, "abc", 3, buf1, buf2, alphabet, 256), -1);
    EXPECT_EQ(BoyerMooreSearch("zz", 2, "abzabz", 6, buf1, buf2, alphabet, 256), -1)
        << "no match is distinct from every match position";

    std::mt19937 rng(99);
    for (int iter = 0; iter < 20000; ++iter) {
        // Patterns stay at 12 characters or fewer, within the 16 elements of buf1 and buf2.
        // Drawing from only two or four letters makes partial matches frequent, which exercises
        // the shifts of the search.
        std::uniform_int_distribution<int> len(1, 12), tlen(0, 60), ch(0, iter % 2 ? 1 : 3);
        std::string pat(len(rng), 'a'), text(tlen(rng), 'a');
        for (char& c : pat) c = static_cast<char>('a' + ch(rng));
        for (char& c : text) c = static_cast<char>('a' + ch(rng));
        if (iter % 7 == 0) text[text.size() / 2 % (text.size() + 1)] = '\xFF';
        const size_t expect = text.find(pat);
        const int got = BoyerMooreSearch(pat.data(), int(pat.size()), text.data(), int(text.size()), buf1, buf2,
                                         alphabet, 256);
        ASSERT_EQ(got, expect == std::string::npos ? -1 : int(expect)) << pat << " in " << text;
    }
    // A small alphabet buffer must not be indexed past its end.
    int small[128];
    // 0xC3 is 195, past the 128 entries of the table, yet the match at 2 must still be found.
    EXPECT_EQ(BoyerMooreSearch("\xC3\xA9", 2, "ab\xC3\xA9", 4, buf1, buf2, small, 128), 2);
}

TEST(TextUtil, WildcardRules) {
    struct Case { const char* s; const char* p; bool match; };
    // The star rows fix the rule for the end of the text: "a" matches "a*" but not "a**", because
    // only a single last star may match nothing there.
    const Case cases[] = {
        {"abc", "a?c", true}, {"ac", "a?c", false}, {"", "*", true}, {"", "**", false},
        {"", "", true},       {"a", "a*", true},    {"a", "a**", false}, {"ab", "a**", true},
        {"abc", "*", true},   {"abc", "*c", true},  {"abc", "*b", false}, {"abc", "a*b*c", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchPattern(c.s, c.p), c.match) << c.s << " / " << c.p;
        EXPECT_EQ(c.match, ReferenceMatch(c.s, c.p)) << "table agrees with the rules: " << c.s << " / " << c.p;
    }
    EXPECT_FALSE(WildcardMatch("Readme.TXT", "*.txt", true));
    EXPECT_TRUE(WildcardMatch("Readme.TXT", "*.txt", false));
    EXPECT_TRUE(WildcardMatch(u"Readme.TXT", u"*.txt", false));
    EXPECT_FALSE(WildcardMatch(u"\u00C9", u"\u00E9", false)) << "only ASCII letters fold";
}

TEST(TextUtil, WildcardAgreesWithTheRecursiveRules) {
    std::mt19937 rng(7);
    const char kString[] = "ab";
    const char kPattern[] = "ab*?";
    for (int iter = 0; iter < 50000; ++iter) {
        // The lengths stay at 7 and 6 at most because ReferenceMatch tries every split at each
        // star. Half of the pattern characters drawn are wildcards.
        std::uniform_int_distribution<int> slen(0, 7), plen(0, 6), sc(0, 1), pc(0, 3);
        std::string s(slen(rng), 'a'), p(plen(rng), 'a');
        for (char& c : s) c = kString[sc(rng)];
        for (char& c : p) c = kPattern[pc(rng)];
        ASSERT_EQ(MatchPattern(s.c_str(), p.c_str()), ReferenceMatch(s.c_str(), p.c_str()))
            << "'" << s << "' / '" << p << "'";
    }
}

TEST(TextUtil, WildcardIsNotExponential) {
    // The recursive rules take on the order of C(60, 30) steps here; the matcher
    // must finish in about string length times pattern length.
    const std::string s(60, 'a');
    std::string p;
    // Each "*a" can match at many places in the run of a's, and the final b matches nowhere, so
    // plain recursion would try every combination before it fails.
    for (int i = 0; i < 30; ++i) p += "*a";
    p += "b";
    EXPECT_FALSE(MatchPattern(s.c_str(), p.c_str()));
    const std::string longText(100000, 'x');
    // With case ignored, the last "x?" takes the final two characters and the stars cover the rest
    // of the 100000.
    EXPECT_TRUE(WildcardMatch(longText.c_str(), "*X*x?", false)) << "long strings need no buffers";
}
