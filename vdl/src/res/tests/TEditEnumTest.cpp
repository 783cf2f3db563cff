// The text writer (TEditEnum behind CTextParser::Save).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "EditResTestUtil.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

using namespace vdl::res;
using namespace editres_test;

// The type of a number shows in its text: unsigned 100 is written bare, int 3 as `+3`, and a float
// keeps a decimal point, as in `1.0`. The expected text also fixes the blanks at line ends, after
// a vector's `>` and after a key whose value starts on the next line.
TEST(TEditEnum, WritesTheDocumentedLayout) {
    EditRes res;
    EditResRef root = res.GetRoot();
    root.AddPair(Id("name"), Id("tank"));
    root.AddPair(Id("hp"), 100u);
    root.AddPair(Id("speed"), 2.5f);
    // `mVal` refers to the value inside the tree, so what is added through it afterwards becomes
    // part of the root's dictionary.
    EditResRef tags = root.AddPair(Id("tags"), Array{}).mVal;
    tags.Add(Id("a"));
    tags.Add(Id("b"));
    const float pos[3] = {1, 2, 3};
    root.AddPair(Id("pos"), res.Create<float>(pos, 3));
    EditResRef inner = root.AddPair(Id("k"), Dict{}).mVal;
    inner.AddPair(Id("x"), -3);
    inner.AddPair(Id("y"), 3);
    EXPECT_EQ(Write(root),
              "{\r\n"
              "    .name tank\r\n"
              "    .hp 100\r\n"
              "    .speed 2.5\r\n"
              "    .tags [ a b ]\r\n"
              "    .pos < 1.0 2.0 3.0 > \r\n"
              "    .k \r\n"
              "    {\r\n"
              "        .x -3\r\n"
              "        .y +3\r\n"
              "    }\r\n"
              "}\r\n");
}

TEST(TEditEnum, ContainerLayoutRules) {
    // An array stays on one line with up to five simple elements and a call with up to three
    // arguments; one more puts each on its own line. A dictionary or binary array inside also
    // breaks its holder, while a reference does not, as `[ 5 6 >[ l 0 ] ]` shows. The identifier
    // 'null' needs quotes to differ from NULL, whereas `nullable` does not. Signs survive in `+0`
    // and `-0.0`.
    const struct {
        const char* mText;
        const char* mWritten;
    } cases[] = {
        {"[1 2 3 4 5]", "[ 1 2 3 4 5 ]\r\n"},
        {"[1 2 3 4 5 6]", "[\r\n    1\r\n    2\r\n    3\r\n    4\r\n    5\r\n    6\r\n]\r\n"},
        {"[{}]", "[\r\n    {\r\n    }\r\n]\r\n"},
        {"{}", "{\r\n}\r\n"},
        {"[]", "[ ]\r\n"},
        {"(f)", "( f )\r\n"},
        {"(f 1 2 3)", "( f 1 2 3 )\r\n"},
        {"(f 1 2 3 4)", "( f\r\n    1\r\n    2\r\n    3\r\n    4\r\n)\r\n"},
        {"[!1 ]", "[! 1 ]\r\n"},
        {"[!2 0a0b 0c0d]", "[! 2 0a0b 0c0d ]\r\n"},
        {"{.b [!4 000000000100000002000000030000000400000005000000]}",
         "{\r\n    .b \r\n    [!\r\n        4\r\n        00000000 01000000 02000000 03000000 04000000 05000000 \r\n"
         "    ]\r\n}\r\n"},
        {"{.a 1 .r >[ a ] .l [5 6 >[ l 0 ]]}", "{\r\n    .a 1\r\n    .r >[ a ]\r\n    .l [ 5 6 >[ l 0 ] ]\r\n}\r\n"},
        {"{.s \"q\\\"b\\\\\" .f @\"Dir/Name.ext\" .n NULL}",
         "{\r\n    .s \"q\\\"b\\\\\"\r\n    .f @\"Dir/Name.ext\"\r\n    .n NULL\r\n}\r\n"},
        {"{.'two words' 'null' .nullable x\n}", "{\r\n    .'two words' 'null'\r\n    .nullable x\r\n}\r\n"},
        {"[<+1 +0 -2> 0.0000001 -0.0]", "[ < +1 +0 -2 >  0.0000001 -0.0 ]\r\n"},
        // A binary array is an array: its holder takes several lines.
        {"{.n [[!1 00]]}", "{\r\n    .n \r\n    [\r\n        [! 1 00 ]\r\n    ]\r\n}\r\n"},
        {"[[!2 0a0b] 7]", "[\r\n    [! 2 0a0b ]\r\n    7\r\n]\r\n"},
        {"(f [!1 00])", "( f\r\n    [! 1 00 ]\r\n)\r\n"},
    };
    for (const auto& c : cases) {
        EditRes res;
        ASSERT_TRUE(Parse(c.mText, res)) << c.mText;
        bool ok = false;
        // The text is compared first and `ok` after it, so a wrong layout and a reported failure
        // show up as separate messages.
        EXPECT_EQ(Write(res.GetRoot(), &ok), c.mWritten) << c.mText;
        EXPECT_TRUE(ok) << c.mText;
    }
}

TEST(TEditEnum, RefusesWhatWouldNotReadBack) {
    EditRes res(Array{});
    EditResRef root = res.GetRoot();
    root.Add(std::numeric_limits<float>::infinity());
    bool ok = true;
    Write(root, &ok);
    EXPECT_FALSE(ok) << "infinity has no text form";

    EditRes nan(Array{});
    nan.GetRoot().Add(std::nanf(""));
    Write(nan.GetRoot(), &ok);
    EXPECT_FALSE(ok);

    EditRes quote(Array{});
    quote.GetRoot().Add(Id("it's"));
    Write(quote.GetRoot(), &ok);
    EXPECT_FALSE(ok) << "a quoted identifier cannot hold a quote";

    EditRes empty(Array{});
    const unsigned none[1] = {0};
    EditResRef vector = empty.Create(0u);
    ASSERT_TRUE(empty.GetRoot().Add(vector));
    // The cell starts as a plain unsigned and becomes a vector of length 0 here; `none` only
    // supplies a pointer, none of its elements is used.
    ASSERT_TRUE(empty.SetPtr<unsigned>(vector.GetCell(), none, 0));
    Write(empty.GetRoot(), &ok);
    EXPECT_FALSE(ok) << "an empty vector has no text form (it would not read back as a vector)";

    EditRes outside;
    ASSERT_TRUE(Parse("{.a 1 .sub [>[ a ]]}", outside));
    // Only `sub` is written, so its reference to `a` would name something that the resulting text
    // does not contain.
    Write(outside.GetRoot().Find(outside.Create(Id("sub"))), &ok);
    EXPECT_FALSE(ok) << "reference outside the written subtree";

    EXPECT_FALSE(CTextParser::Save(nullptr, outside.GetRoot())) << "an unopened stream";
    StringOut sink;
    // With a working stream, a null reference and a default lock still have to be refused, so the
    // failure does not depend on the stream.
    EXPECT_FALSE(CTextParser::Save(&sink, EditResRef()));
    EXPECT_FALSE(CTextParser::Save(&sink, CResLock()));
}

TEST(TEditEnum, EveryFailedWriteIsReported) {
    EditRes res;
    // Holds an array, a dictionary, a string, a call, a binary array and a reference, so the
    // stream runs full inside different kinds of output.
    ASSERT_TRUE(Parse("{.a [1 2 {.b \"s\"}] .c (f [!1 00]) .r >[ a ]}", res));
    const std::string full = Write(res.GetRoot());
    // The limit runs over each length short of the full text, so each byte in turn is the first
    // that does not fit. At `full.size()` the write would succeed.
    for (size_t limit = 0; limit < full.size(); ++limit) {
        StringOut out(limit);
        EXPECT_FALSE(CTextParser::Save(&out, res.GetRoot())) << "stream full after " << limit << " bytes";
        // What did get through must be the exact beginning of the full text: with a limit of 3
        // that is the opening brace and its line end.
        EXPECT_EQ(out.mText, full.substr(0, limit));
    }
}

TEST(TEditEnum, WritesLockedBinaryNodes) {
    EditRes res;
    ASSERT_TRUE(Parse("{.a {.b [1 2]}}", res));
    CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    StringOut out;
    // A node below the root is written as a text of its own: `a` starts without its key and
    // without indentation.
    ASSERT_TRUE(CTextParser::Save(&out, CResLock(&bin)(Id("a"))));
    EXPECT_EQ(out.mText, "{\r\n    .b [ 1 2 ]\r\n}\r\n");
}

// ---- random round trips -----------------------------------------------------------

namespace {

// Builds random trees of every value kind the text form carries.
class TreeGen {
public:
    // The seed alone determines the sequence, so the seed printed with a failure is enough to
    // build the same tree again with the same library.
    explicit TreeGen(uint32_t seed) : mRng(seed) {}

    void Fill(EditRes& res) {
        // The recorded values are cell numbers of one tree and mean nothing in the next.
        mValues.clear();
        EditResRef root = res.GetRoot();
        FillDict(res, root, 0);
        // References to values reached by keys and indices.
        for (int i = 0; i < 4 && !mValues.empty(); ++i) {
            // Targets are drawn from the values recorded while the tree was filled. CreateRef may
            // give a null reference, and such a target is skipped. The keys ref0 to ref3 cannot
            // meet the generated ones, which are numbers or start with k.
            EditResRef target(&res, mValues[Pick(uint32_t(mValues.size()))]);
            EditResRef ref = res.CreateRef(target);
            if (!ref.IsNull()) root.AddPair(res.Create(Id(("ref" + std::to_string(i)).c_str())), ref, true);
        }
    }

private:
    // Gives 0 to n - 1. `n` must be at least 1, since n - 1 would wrap around for 0.
    uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(mRng); }

    EditResRef Leaf(EditRes& res) {
        // Several of these cannot stand bare in a text, such as `null`, the empty identifier and
        // the one with a blank, so quoting is exercised too.
        static const char* const kIds[] = {"a", "nullTexture", "null", "NULL2", "x:y", "_u", "two words", "", "k9"};
        static const char* const kFiles[] = {"dir/sub/name.ext", "name", "a\\b.c", "Tex/Ground.TGA"};
        switch (Pick(10)) {
            case 0:
                return res.Create<unsigned int>(uint32_t(mRng()));
            case 1:
                return res.Create<int>(int32_t(mRng()));
            case 2: {
                uint32_t bits;
                float f;
                do {
                    // Random bits reach tiny and huge values alike that a plain range would hardly
                    // hit. Infinity and NaN are drawn again, because the writer refuses them.
                    bits = uint32_t(mRng());
                    std::memcpy(&f, &bits, 4);
                } while (!std::isfinite(f));
                return res.Create<float>(f);
            }
            case 3: {
                std::string text;
                const uint32_t n = Pick(12);
                for (uint32_t i = 0; i < n; ++i) {
                    char ch;
                    // Characters run from 1 to 255 without the newline. Zero is left out because
                    // it ends the string; the length passed below includes that terminator.
                    do ch = char(1 + Pick(255));
                    while (ch == '\n');
                    text += ch;
                }
                return res.Create(StrData{text.c_str(), uint32_t(text.size() + 1)});
            }
            case 4:
                return res.Create(Id(kIds[Pick(9)]));
            case 5:
                return res.Create(vdl::resFileId(kFiles[Pick(4)]));
            case 6:
                return res.Create(eNull);
            case 7: {
                unsigned char bytes[12];
                for (unsigned char& b : bytes) b = (unsigned char)mRng();
                const uint32_t size = 1 + Pick(4);
                // The count is at most 12 / size, so size times count never exceeds the 12 bytes
                // of the buffer. With size 4 and a draw of 11 there are 2 elements, 8 bytes; a
                // draw below the size gives an empty array.
                return res.Create(BinArray{bytes, size, uint32_t(Pick(13) / size)});
            }
            case 8: {
                uint32_t words[5];
                // At least one element, since an empty vector has no text form.
                const uint32_t n = 1 + Pick(5);
                const uint32_t kind = Pick(3);
                for (uint32_t& w : words) {
                    w = uint32_t(mRng());
                    // The mask clears the sign and the lowest exponent bit. An exponent of all
                    // ones is then impossible, so neither infinity nor NaN can occur.
                    if (kind == 2) w &= 0x7F7FFFFF;  // finite
                }
                if (kind == 0) return res.Create<unsigned int>(words, n);
                if (kind == 1) return res.Create<int>(reinterpret_cast<int*>(words), n);
                return res.Create<float>(reinterpret_cast<float*>(words), n);
            }
            default:
                return res.Create<float>(-0.0f);
        }
    }

    EditResRef Value(EditRes& res, uint32_t depth) {
        // Of six draws, 0 makes a dictionary, 1 an array, 2 a call and the rest a leaf. From depth
        // 4 on only leaves are made, which bounds the recursion.
        const uint32_t kind = depth >= 4 ? 3 : Pick(6);
        if (kind == 0) {
            EditResRef dict = res.Create(eDict);
            FillDict(res, dict, depth + 1);
            return dict;
        }
        if (kind == 1 || kind == 2) {
            EditResRef container = kind == 1 ? res.Create(eArray) : res.Create(FnHnd(Pick(2) ? "fn" : "Other"));
            const uint32_t n = Pick(8);
            for (uint32_t i = 0; i < n; ++i) {
                EditResRef child = Value(res, depth + 1);
                container.Add(child);
                // Arguments of a call are not recorded as targets, because a reference to one has
                // no text form.
                if (kind == 1) mValues.push_back(child.GetCell());
            }
            return container;
        }
        return Leaf(res);
    }

    void FillDict(EditRes& res, EditResRef dict, uint32_t depth) {
        const uint32_t n = Pick(7);
        for (uint32_t i = 0; i < n; ++i) {
            EditResRef key = Pick(3) == 0 ? res.Create<unsigned int>(Pick(10))
                                          : res.Create(Id(("k" + std::to_string(Pick(20))).c_str()));
            EditResRef value = Value(res, depth);
            // Keys come from small ranges and can repeat within a dictionary. Only a value that
            // AddPair accepted is recorded; one that was turned down is not part of the tree and
            // could not be reached by a path.
            if (dict.AddPair(key, value, true)) mValues.push_back(value.GetCell());
        }
    }

    std::mt19937 mRng;
    std::vector<uint32_t> mValues;
};

}  // namespace

TEST(TEditEnum, RandomTreesRoundTripThroughTextAndBinary) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        EditRes tree;
        TreeGen(seed).Fill(tree);
        CUnmanagedRes direct;
        // This binary never passes through text and is the yardstick for the one read back from
        // `text1`.
        ASSERT_TRUE(tree.Binarize(direct)) << seed;

        // editable -> text -> binary
        bool ok = false;
        const std::string text1 = Write(tree.GetRoot(), &ok);
        ASSERT_TRUE(ok) << seed;
        StringIn in1(text1);
        CUnmanagedRes bin1;
        CTextParser::TError error;
        ASSERT_TRUE(CTextParser::Load(&in1, bin1, &error)) << seed << " line " << error.mLine << " col "
                                                           << error.mColumn << ": " << error.mMessage << "\n"
                                                           << text1;
        // Compared through locks, hence by content: the text must carry each value of the tree
        // unchanged.
        EXPECT_TRUE(CResLock(&bin1) == CResLock(&direct)) << seed << "\n" << text1;

        // binary -> text (through an editable copy) -> binary
        StringOut out2;
        ASSERT_TRUE(CTextParser::Save(&out2, CResLock(&bin1))) << seed;
        // The tree and the binary made from its text must be written alike, so the text does not
        // depend on which of the two forms it was taken from.
        EXPECT_EQ(out2.mText, text1) << seed;
        StringIn in2(out2.mText);
        CUnmanagedRes bin2;
        ASSERT_TRUE(CTextParser::Load(&in2, bin2)) << seed;
        // Here the resources themselves are compared, the second generation against the first.
        EXPECT_TRUE(bin2 == static_cast<const CRes&>(bin1)) << seed;

        // and the editable trees read back compare equal cell for cell
        EditRes back1(bin1), back2(bin2);
        EXPECT_TRUE(back1 == back2) << seed;
    }
}
