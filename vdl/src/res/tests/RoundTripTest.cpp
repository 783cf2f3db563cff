// Text -> binary file -> text -> binary file over every value form, and the
// reference shapes that must survive it: references to an ancestor, unsigned
// steps into dictionaries, references that only function arguments reach.
#include <gtest/gtest.h>

#include <string>

#include "EditResTestUtil.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResIO.h"
#include "res/ResFile.h"

using namespace vdl::res;
using namespace editres_test;

namespace {

// Text -> binary file bytes (through the editable tree, as the compiler does).
bool CompileText(const std::string& text, std::string& bytes, ECompressionType compression = eCompressionNone) {
    // Each step hands its result to the next (parse, Binarize, SaveRes), and `bytes` is assigned
    // only after the last has succeeded, so a caller's old bytes stay as they were when any step
    // fails.
    EditRes tree;
    if (!Parse(text, tree)) return false;
    CUnmanagedRes bin;
    if (!tree.Binarize(bin)) return false;
    StringOut out;
    if (!SaveRes(&out, bin, compression, false)) return false;
    bytes = out.mText;
    return true;
}

bool LoadBytes(const std::string& bytes, CUnmanagedRes& res) {
    StringIn in(bytes);
    // Both conditions count: the load has to report success and the resource has to call itself
    // loaded, so a test can use `res` at once after a true result.
    return LoadRes(&in, res) && res.IsLoaded();
}

// Binary file bytes -> text, as the decompiler does.
bool DecompileBytes(const std::string& bytes, std::string& text) {
    CUnmanagedRes res;
    if (!LoadBytes(bytes, res)) return false;
    EditRes tree(res);
    // An editable copy without cells means the conversion gave nothing, so this is checked before
    // the root is asked for.
    if (tree.GetCellCount() == 0) return false;
    bool ok = false;
    // `text` is overwritten even when the writer fails; only the return value tells whether it is
    // complete.
    text = Write(tree.GetRoot(), &ok);
    return ok;
}

// Counts what a walk reports; follows every reference it is allowed to.
struct TCountingWalk : CRes::IEnumerate {
    unsigned mRefs = 0;
    unsigned mValues = 0;
    // Returning true asks the walk to enter the target, so with a reference to an ancestor it is
    // Enumerate, not this visitor, that has to bring the walk to an end.
    bool OnRefOpen(const CResData&) override {
        ++mRefs;
        return true;
    }
    bool OnVal(const CResData&) override {
        ++mValues;
        return true;
    }
};

TEST(ResRoundTrip, EveryValueFormEndsByteIdentical) {
    // In the first text `>[ array 3 ]` designates x, `>[ nested 1 ]` the pair at index 1 (key 0,
    // value zero) and `>[ nested deep 0 k ]` the value v. `.long` has seven elements, which the
    // writer spreads over several lines, while the four of `.array` stay on one.
    const char* const texts[] = {
        "{\r\n"
        "    .unsigned 42\r\n"
        "    .hex 0xFFFFFFFF\r\n"
        "    .positive +2147483647\r\n"
        "    .negative -2147483648\r\n"
        "    .float 0.0000001\r\n"
        "    .big 340282346638528859811704183484516925440.0\r\n"
        "    .string \"two\\\"words\\\\ and a \\\n line\"\r\n"
        "    .id tank_01\r\n"
        "    .quoted 'with space'\r\n"
        "    .file @\"gui/tex/a.b.png\"\r\n"
        "    .dotted @\"data/a...\"\r\n"
        "    .none NULL\r\n"
        "    .array [ 1 -2 3.5 x ]\r\n"
        "    .long [ 1 2 3 4 5 6 7 ]\r\n"
        "    .bytes [! 2 0a0b 0c0d ]\r\n"
        "    .empty [ ]\r\n"
        "    .u <1 2 3>\r\n"
        "    .i <+1 -2>\r\n"
        "    .f <1.5 -2.25>\r\n"
        "    .fn ( scale 2 0.5 [ a ] )\r\n"
        "    .nested { .1 one .0 zero .deep [ { .k v } ] }\r\n"
        "    .toKey >[ id ]\r\n"
        "    .toIndex >[ array 3 ]\r\n"
        "    .toPair >[ nested 1 ]\r\n"
        "    .toDeep >[ nested deep 0 k ]\r\n"
        "    .toRoot >[ ]\r\n"
        "    .toParent { .up >[ toParent ] }\r\n"
        "}\r\n",
        "[ 1 >[ ] ]",
        "{ .a { .b >[ a ] } }",
    };
    for (const char* text : texts) {
        std::string first, decompiled, second, again;
        ASSERT_TRUE(CompileText(text, first)) << text;
        ASSERT_TRUE(DecompileBytes(first, decompiled)) << "the binary has a text form: " << text;
        ASSERT_TRUE(CompileText(decompiled, second)) << decompiled;
        // Comparing file bytes is stricter than comparing values: an int written without its plus
        // sign would read back as unsigned and show up here.
        EXPECT_EQ(second, first) << "text -> binary -> text -> binary ends where it began:\n" << decompiled;
        ASSERT_TRUE(DecompileBytes(second, again));
        // The source text itself is not compared, because the writer has its own layout, such as
        // blanks inside `< >`. Only its own output has to repeat.
        EXPECT_EQ(again, decompiled) << "the written text is stable";
    }
}

TEST(ResRoundTrip, ReferencesToAnAncestorLoadAndWalk) {
    // `mRefs` is the number of references in the text: the third has `>[ x ]` and `>[ ]` inside x,
    // and `>[ x ]` under y, which makes 3.
    const struct {
        const char* mText;
        unsigned mRefs;
    } cases[] = {{"[ 1 >[ ] ]", 1}, {"{ .a { .b >[ a ] } }", 1}, {"{ .x [ 1 >[ x ] >[ ] ] .y >[ x ] }", 3}};
    for (const auto& c : cases) {
        std::string bytes;
        ASSERT_TRUE(CompileText(c.mText, bytes)) << c.mText;
        CUnmanagedRes loaded;
        ASSERT_TRUE(LoadBytes(bytes, loaded)) << c.mText << ": a reference to an ancestor is no cycle";
        TCountingWalk walk;
        EXPECT_TRUE(loaded.Enumerate(walk)) << c.mText;
        // The count is a lower bound because following a reference may report the references
        // inside its target again.
        EXPECT_GE(walk.mRefs, c.mRefs) << c.mText << ": the walk reports every reference and ends";
        // A second load has cells of its own, so equality has to come from the contents and not
        // from shared addresses.
        CUnmanagedRes other;
        ASSERT_TRUE(LoadBytes(bytes, other));
        EXPECT_TRUE(CResLock(&loaded) == CResLock(&other)) << c.mText << ": deep comparison ends";
    }
    // What the resource designates: the root array's second element is the root.
    std::string bytes;
    ASSERT_TRUE(CompileText("[ 1 >[ ] ]", bytes));
    CUnmanagedRes loaded;
    ASSERT_TRUE(LoadBytes(bytes, loaded));
    // This compares addresses: an equal copy of the root would fail.
    EXPECT_EQ(loaded.mRoot->Child(1), loaded.mRoot);
}

TEST(ResRoundTrip, ReferenceIntoFunctionArgumentsHasNoTextForm) {
    std::string bytes;
    // The binary form keeps the reference: the target is the cell itself.
    CUnmanagedRes bin;
    {
        // The editable tree lives only in this block, so what is saved below comes from `bin`
        // alone.
        EditRes tree;
        ASSERT_TRUE(Parse("{ .f ( fn 2 ) }", tree));
        EditResRef fn = tree.GetRoot().Find(tree.Create(Id("f")));
        uint32_t fnCell = 0;
        ASSERT_TRUE(fn.Target(fnCell));
        // The children of a function cell are its arguments without the name, so index 0 is the
        // cell of `2`.
        const uint32_t arg = tree.Cell(fnCell).mChildren[0];
        // A reference built by hand: base = the function cell, path [ 0 ].
        EditResRef ref = tree.Create(eRef);
        EditResRef path = tree.Create(eArray);
        ASSERT_TRUE(path.Add(tree.Create(0u)));
        ASSERT_TRUE(ref.Add(path));
        // The base cell goes into the reference's own value, and the path step 0 then counts from
        // the function cell instead of the root.
        tree.Cell(ref.GetCell()).mValue = fnCell;
        ASSERT_TRUE(tree.GetRoot().AddPair(tree.Create(Id("r")), ref, true));
        bool ok = false;
        // Shows that the reference is valid in the tree, so the failure expected at the end is due
        // to the text form and not to a broken reference.
        ASSERT_EQ(tree.Resolve(ref.GetCell(), true, &ok), arg);
        ASSERT_TRUE(tree.Binarize(bin));
    }
    StringOut out;
    ASSERT_TRUE(SaveRes(&out, bin, eCompressionNone, false));
    std::string text;
    EXPECT_FALSE(DecompileBytes(out.mText, text)) << "written as a copy it would read back as another tree: " << text;
}

TEST(ResRoundTrip, UnsignedStepsAreWrittenAsPairIndices) {
    // Written to the letter: >[ d 1 ] is the second pair (key 0), whatever the keys are.
    std::string bytes;
    ASSERT_TRUE(CompileText("{ .d { .1 x .0 y } .r >[ d 1 ] }", bytes));
    CUnmanagedRes loaded;
    ASSERT_TRUE(LoadBytes(bytes, loaded));
    const CResLock r = CResLock(&loaded)(Id("r"));
    // A dictionary's children alternate key and value: 1, x, 0, y. The value of pair 1 is
    // therefore child 2 * 1 + 1 = 3.
    EXPECT_EQ(r.GetCell(), CResLock(&loaded)(Id("d")).GetCell()->Child(3)) << "designates y";
    std::string text;
    ASSERT_TRUE(DecompileBytes(bytes, text));
    // Writing the key instead of the index would give `>[ d 0 ]`, which reads back as the first
    // pair and designates x.
    EXPECT_NE(text.find(".r >[ d 1 ]"), std::string::npos) << text;
}

}  // namespace
