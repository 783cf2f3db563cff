/*
 * Checks the text parser in both directions: text into an editable tree or a binary resource, and
 * a tree back into text. Trees are compared through the string that Describe makes of them, so its
 * notation is part of the expected values. Refused input is checked for the failed load and, where
 * a place matters, for line, column and message in the error record. Because the scanner works in
 * blocks, texts are also shifted or lengthened so that their parts cross a block end.
 */
#include "res/CTextParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "EditResTestUtil.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

using namespace vdl::res;
using namespace editres_test;

namespace {

// In the tree notation u, i, f and s mark unsigned, signed, float and string values, # an
// identifier, and @ a file as path, name and extension split by bars. Binary arrays show their
// element size and bytes: [!2 0a0b 0c0d] becomes bin2:0a0b0c0d.
struct TReadCase {
    const char* mText;
    const char* mTree;  // Describe() of the result, or null when the load must fail
};

// Reads `text`, and the same text behind 4094 blanks, so that each form
// straddles the end of the scanner's first block, and returns the tree or
// "FAIL".
std::string ReadBoth(const std::string& text, std::string* straddling) {
    EditRes whole, padded;
    const bool okWhole = Parse(text, whole);
    // Blanks before a value carry no meaning, so the padded text must give the same tree or the
    // same failure.
    const bool okPadded = Parse(std::string(4094, ' ') + text, padded);
    *straddling = okPadded ? Describe(padded) : "FAIL";
    return okWhole ? Describe(whole) : "FAIL";
}

}  // namespace

// What follows a value matters. The identifier abc is refused when the text ends right behind it
// and accepted before a newline, whereas NULL or a closed container may be the last thing in the
// text. Inside strings a bare line feed is stored as CR LF, an existing CR LF is kept as it is,
// and a lone CR stays alone.
TEST(CTextParser, ReadsEveryValueFormAndRefusesBadText) {
    // The spelling picks the type: 5 is unsigned, +5 and -5 are signed, and a decimal point makes
    // a float. Integers are refused one step past their range, such as 4294967296 or +2147483648.
    // Floats round within their range, so 16777217.0 becomes 16777216, because a 32-bit float has
    // 24 significant bits; 2 to the power 128 is too large and refused. The elements of a numeric
    // vector must agree in type, so <1 -2> and <1.5 2> fail.
    const TReadCase cases[] = {
        // no value at all
        {"", nullptr},
        {"  // only a comment\r\n /* and a block */ ", nullptr},
        // numbers
        {"5 ", "u5"},
        {"+5 ", "i5"},
        {"-5 ", "i-5"},
        {"5.25 ", "f5.25"},
        {"5. ", "f5"},
        {"-0.5 ", "f-0.5"},
        {"0x1f ", "u31"},
        {"0x1F ", "u31"},
        {"0X1F ", nullptr},
        {"5x ", nullptr},
        {"1e3 ", nullptr},
        {"+x ", nullptr},
        {"0x ", nullptr},
        {".5 ", nullptr},
        // literals out of range are refused, never wrapped
        {"4294967295 ", "u4294967295"},
        {"4294967296 ", nullptr},
        {"0xFFFFFFFF ", "u4294967295"},
        {"0x100000000 ", nullptr},
        {"+2147483647 ", "i2147483647"},
        {"+2147483648 ", nullptr},
        {"-2147483648 ", "i-2147483648"},
        {"-2147483649 ", nullptr},
        {"99999999999999999999 ", nullptr},
        {"340282346638528859811704183484516925440.0 ", "f3.40282347e+38"},
        {"340282366920938463463374607431768211456.0 ", nullptr},
        {"-340282366920938463463374607431768211456.0 ", nullptr},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000.0 ",
         nullptr},
        {"<1 4294967296>", nullptr},
        {"0.0000001 ", "f1.00000001e-07"},
        {"16777217.0 ", "f16777216"},
        // NULL, and identifiers that only begin like it
        {"null ", "null"},
        {"Null ", "null"},
        {"NULL", "null"},
        {"nullTexture\n", "#nullTexture"},
        {"[NULL nullx]", "[null,#nullx]"},
        // identifiers
        {"abc", nullptr},
        {"abc\n", "#abc"},
        {"abc\r\n", "#abc"},
        {"abc\r", nullptr},
        {"'two words' ", "#two words"},
        {"'' ", "#"},
        {"'open\n' ", nullptr},
        {"[a//c\n]", nullptr},
        {"[a\xc3\xa9]", nullptr},
        {"[a::b_1 _x]", "[#a::b_1,#_x]"},
        // strings and files
        {"\"a\\\"b\\\\c\\d\" ", "s\"a\"b\\cd\\0\""},
        {"\"l1\nl2\" ", "s\"l1\r\nl2\\0\""},
        {"\"l1\r\nl2\" ", "s\"l1\r\nl2\\0\""},
        {"\"cr\ronly\" ", "s\"cr\ronly\\0\""},
        {"\"esc\\\nlf\" ", "s\"esc\r\nlf\\0\""},
        {"\"/* not a comment */\" ", "s\"/* not a comment */\\0\""},
        {"\"open ", nullptr},
        {"\"open\\", nullptr},
        {"@\"Dir/Sub/File.TGA\" ", "@Dir/Sub/|File|TGA"},
        {"@\"noext\" ", "@|noext|"},
        {"@\"open ", nullptr},
        // dictionaries
        {"{}", "{}"},
        {"{ .a 1 .b [ 2 ] }", "{#a:u1,#b:[u2]}"},
        {"[.a 1]", "{#a:u1}"},
        {"[ . a 1 ]", "{#a:u1}"},
        {"{.a 1 .a 2}", nullptr},
        {"{.A 1 .a 2}", nullptr},
        {"{.5 x\n}", "{u5:#x}"},
        {"{.-1 2}", nullptr},
        {"{.a 1,.b 2}", nullptr},
        {"{.a 1", nullptr},
        {"{ 1 }", nullptr},
        {"{.'k' 1}", "{#k:u1}"},
        // arrays
        {"[ ]", "[]"},
        {"[1 2]", "[u1,u2]"},
        {"[1 [2 [3]]]", "[u1,[u2,[u3]]]"},
        {"[1 2", nullptr},
        // binary arrays
        {"[!1 ab cd]", "bin1:abcd"},
        {"[!2 0a0b 0c0d]", "bin2:0a0b0c0d"},
        {"[!2 0a0b0c0d]", "bin2:0a0b0c0d"},
        {"[!1 ab /* c */ cd\r\n ef]", "bin1:abcdef"},
        {"[!2 0a0b0c]", nullptr},
        {"[!1 a]", nullptr},
        {"[!0 ]", nullptr},
        {"[! ab]", nullptr},
        {"[!1.5 ab]", nullptr},
        {"[!1x ab]", nullptr},
        {"[!1 a b]", nullptr},
        {"[!1 ]", "bin1:"},
        // numeric vectors
        {"<1 2 3>", "u<1,2,3>"},
        {"<+1 -2>", "i<1,-2>"},
        {"<1.5 2.5>", "f<1.5,2.5>"},
        {"<1 -2>", nullptr},
        {"<1.5 2>", nullptr},
        {"<>", nullptr},
        {"< >", nullptr},
        {"[!4294967297 00]", nullptr},
        {"<1 2", nullptr},
        // function handles
        {"(scale 2 0.5)", "(scale u2 f0.5)"},
        {"( f )", "(f)"},
        {"('quoted name' 1)", "(quoted name u1)"},
        {"( 1 2 )", nullptr},
        {"(f 1", nullptr},
        // references: the path is not checked while reading
        {"{.a 1 .b >[ a ]}", "{#a:u1,#b:>[#a]}"},
        {"{.l [1 2 3] .r >[ l 2 ]}", "{#l:[u1,u2,u3],#r:>[#l,u2]}"},
        {"{.r >[ nowhere ]}", "{#r:>[#nowhere]}"},
        {">[ 1", nullptr},
        // comments
        {"// line\n5 ", "u5"},
        {"// line \r still comment\n5 ", "u5"},
        {"/* a /* b */ 5 ", "u5"},
        {"/* a /* b */ c */", "#c"},
        {"/* never closed 5", nullptr},
        {"\x80\xff 5 ", "u5"},
        // text after the root value is not read
        {"{} garbage ]]] \"", "{}"},
        // characters that start no value
        {"} ", nullptr},
        {"* ", nullptr},
    };
    for (const TReadCase& c : cases) {
        std::string piecewise;
        const std::string whole = ReadBoth(c.mText, &piecewise);
        // Strings are stored with their terminating NUL, marked \\0 in the table.
        std::string want = "FAIL";
        // A null tree leaves FAIL in place, the word ReadBoth gives for a refused load, so success
        // and failure go through the same comparison.
        if (c.mTree != nullptr) {
            want.clear();
            for (const char* p = c.mTree; *p != 0; ++p) {
                // In memory the mark is two characters, a backslash and the digit 0, and becomes
                // one NUL byte. The table cannot hold the NUL itself, since this loop would take
                // it for the end of the text. A backslash before another character, as in b\cd, is
                // copied unchanged.
                if (p[0] == '\\' && p[1] == '0') {
                    want += '\0';
                    // Steps onto the digit, and the loop's own increment then passes it; otherwise
                    // the 0 would be copied as well.
                    ++p;
                } else {
                    want += *p;
                }
            }
        }
        EXPECT_EQ(whole, want) << "text: " << c.mText;
        EXPECT_EQ(piecewise, want) << "text across the first block end: " << c.mText;
    }
}

TEST(CTextParser, NullOrEmptyStreamFails) {
    EditRes res;
    EXPECT_FALSE(CTextParser::Load(nullptr, res));
    StringIn empty("");
    CTextParser::TError error;
    EXPECT_FALSE(CTextParser::Load(&empty, res, &error));
    EXPECT_EQ(error.mLine, 0u);
}

TEST(CTextParser, SyntaxErrorReportsLineAndColumn) {
    // Lines and columns count from 1, and CR LF ends a single line. A bad literal is located at
    // its first character: behind four blanks, .b and a blank, the 0 of 0x is in column 8. An
    // equal key is noticed only once its value has been read, hence column 5, just behind .a 2. An
    // unclosed string is reported where the text ends, in column 9 of the third line.
    const struct {
        const char* mText;
        uint32_t mLine, mColumn;
    } cases[] = {
        {"{\r\n    .a 1\r\n    .b 0x\r\n}", 3, 8},
        {"{\n.a 1\n.a 2\n}", 3, 5},
        {"[1\n 2\n   \"open", 3, 9},
        {"[\n  1 -2 5x\n]", 2, 8},
        {"[\n  1 4294967296\n]", 2, 5},
        {"{\n .a -2147483649\n}", 2, 5},
        {"[\n <>\n]", 2, 2},
        {"[ 1\n 2 [!4294967297 00] ]", 2, 6},
        {"[\n 1.0 340282366920938463463374607431768211456.0 ]", 2, 6},
    };
    for (const auto& c : cases) {
        EditRes res;
        CTextParser::TError error;
        EXPECT_FALSE(Parse(c.mText, res, 1u << 30, &error)) << c.mText;
        EXPECT_EQ(error.mLine, c.mLine) << c.mText << " / " << error.mMessage;
        EXPECT_EQ(error.mColumn, c.mColumn) << c.mText << " / " << error.mMessage;
        // The wording is left open here; there only has to be a message.
        EXPECT_STRNE(error.mMessage, "") << c.mText;
    }
}

TEST(CTextParser, LongInputIsReadAcrossManyBlocks) {
    // A text much longer than the scanner's blocks, with a string that spans
    // lines and a typed array that must be re-read from its saved position.
    std::string text = "{\n";
    for (int i = 0; i < 3000; ++i) text += "  .k" + std::to_string(i) + " " + std::to_string(i) + "\n";
    text += "  .s \"line one\nline two\"\n  .v <";
    for (int i = 0; i < 2000; ++i) text += std::to_string(i) + ".5 ";
    text += ">\n}";
    for (unsigned chunk : {1u << 30}) {
        EditRes res;
        ASSERT_TRUE(Parse(text, res, chunk)) << chunk;
        const EditRes::TEditCell& root = res.Cell(0);
        // The 3000 numbered keys plus s and v.
        ASSERT_EQ(root.mCount, 3002u);
        // Keys and values alternate in mChildren, so the value of pair n is at 2 * n + 1; s is
        // pair 3000 and v is pair 3001. The expected text contains a NUL, and without the explicit
        // length of 22 the string would end there.
        EXPECT_EQ(Describe(res, root.mChildren[2 * 3000 + 1]), std::string("s\"line one\r\nline two\0\"", 22));
        const EditRes::TEditCell& v = res.Cell(root.mChildren[2 * 3001 + 1]);
        EXPECT_EQ(v.mType, eFloat);
        EXPECT_EQ(v.mCount, 2000u);
    }
}

TEST(CTextParser, BinaryFormBinarizesAndLeavesResourceUntouchedOnFailure) {
    StringIn good("{ .name tank .hp 100 }");
    CUnmanagedRes res;
    ASSERT_TRUE(CTextParser::Load(&good, res));
    CResLock lock(&res);
    // Stored as hp and asked for as HP: identifiers ignore case in the binary form too.
    EXPECT_EQ(lock(Id("HP")).AsUnsigned(0), 100u);
    EXPECT_STREQ(lock(Id("name")).AsChar(""), "tank");

    // The failure comes at the second .a, after one pair has been read, so a parser that wrote
    // into the resource as it went would leave a trace.
    StringIn bad("{ .a 1 .a 2 }");
    EXPECT_FALSE(CTextParser::Load(&bad, res));
    EXPECT_EQ(CResLock(&res)(Id("hp")).AsUnsigned(0), 100u) << "a failed parse must not touch the resource";
}

// Nesting stops at the binary reader's limit, at the value that would open
// one level too many, whatever the containers; what is accepted binarizes
// and loads. Far deeper text fails the same way without exhausting the stack.
TEST(CTextParser, NestingDeeperThanTheReaderAcceptsIsRefusedAtItsPlace) {
    const struct {
        const char* mOpen;
        const char* mClose;
    } forms[] = {{"[", "]"}, {"{ .k ", "}"}, {"(f ", ")"}, {"[\n", "\n]"}};
    for (const auto& form : forms) {
        for (const uint32_t levels : {kMaxDepth - 1, kMaxDepth, kMaxDepth + 1, 50000u}) {
            SCOPED_TRACE(testing::Message() << form.mOpen << " " << levels << " levels");
            // `levels` containers around a number: levels + 1 cells deep.
            std::string text;
            for (uint32_t i = 0; i < levels; ++i) text += form.mOpen;
            text += "7";
            for (uint32_t i = 0; i < levels; ++i) text += form.mClose;
            EditRes res;
            CTextParser::TError error;
            const bool ok = Parse(text, res, 1u << 30, &error);
            // The number in the middle is a cell too: with the limit of 1024, 1023 containers pass
            // and 1024 are refused.
            EXPECT_EQ(ok, levels + 1 <= kMaxDepth);
            if (ok) {
                CUnmanagedRes binary;
                ASSERT_TRUE(res.Binarize(binary));
                vdl::krt::CDynamicMemOutputStream out(1024);
                // Saving and loading again sends the accepted tree through the binary reader,
                // which shows that the parser's limit is not looser than the reader's.
                ASSERT_TRUE(SaveRes(&out, binary, eCompressionNone, false));
                vdl::krt::CMemInputStream in(out.GetData(), out.GetSize());
                CUnmanagedRes loaded;
                EXPECT_TRUE(LoadRes(&in, loaded)) << "what the parser accepts, the reader reads";
                continue;
            }
            EXPECT_STREQ(error.mMessage, "nesting deeper than 1024 levels, the limit of resource files");
            // For the one-character form this index reads the terminating NUL, so it is valid for
            // every form.
            const bool multiLine = form.mOpen[1] == '\n';
            EXPECT_EQ(error.mLine, multiLine ? kMaxDepth + 1 : 1u);
            EXPECT_EQ(error.mColumn, multiLine ? 1u : uint32_t(kMaxDepth * std::strlen(form.mOpen) + 1))
                << "at the value one level too deep";
        }
    }
}

// Deep trees are written with the indentation of 64 levels at most, so their
// text grows with the cells, not with the square of the depth, and reads back.
TEST(CTextParser, DeepTreeIsWrittenWithBoundedIndentationAndReadsBack) {
    std::string text;
    for (uint32_t i = 0; i < kMaxDepth - 1; ++i) text += "[ ";
    text += "7";
    for (uint32_t i = 0; i < kMaxDepth - 1; ++i) text += " ]";
    EditRes tree;
    ASSERT_TRUE(Parse(text, tree));
    vdl::krt::CDynamicMemOutputStream out(1024);
    ASSERT_TRUE(CTextParser::Save(&out, tree.GetRoot()));
    const std::string written(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    size_t widest = 0;
    for (size_t start = 0; start < written.size();) {
        // Behind the last newline find returns npos; min turns that into the end of the text, so a
        // final line without a newline is measured and the loop still ends.
        const size_t end = std::min(written.find('\n', start), written.size());
        // The distance to the first character that is not a blank is the indentation. A newline is
        // such a character, so a blank line counts only its own blanks.
        widest = std::max(widest, written.find_first_not_of(' ', start) - start);
        start = end + 1;
    }
    // Four blanks for each of 64 levels, 256 in all.
    EXPECT_EQ(widest, 4u * 64) << "indentation stops growing at 64 levels";
    // Allows each level an opening and a closing line of 300 characters, 614400 in total.
    // Indentation that kept growing by 4 at each of about 1024 levels would alone take some 4
    // million.
    EXPECT_LT(written.size(), 2u * 300u * kMaxDepth) << "the text grows linearly with the depth";
    EditRes back;
    ASSERT_TRUE(Parse(written, back));
    EXPECT_EQ(Describe(back), Describe(tree)) << "the written text reads back as the tree";
}
