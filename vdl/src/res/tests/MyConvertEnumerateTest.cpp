/*
 * Checks the conversion of binary resources into editable ones, which walks the binary tree and
 * creates cells as it goes. MustLoad makes the input by parsing text and binarizing it, and the
 * results are compared through Describe. References get the closest look: a target inside the
 * converted node becomes a path, one outside is copied in as a value. Saving and loading editable
 * resources through streams is covered as well.
 */
#include "res/MyConvertEnumerate.h"

#include <gtest/gtest.h>

#include "EditResTestUtil.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResIO.h"

using namespace vdl::res;
using namespace editres_test;

namespace {

// Text -> editable -> binary.
void MustLoad(const char* text, CUnmanagedRes& bin) {
    // A failed assertion here leaves only this helper, so the calling test goes on with an
    // unloaded resource and reports further failures.
    EditRes res;
    ASSERT_TRUE(Parse(text, res)) << text;
    ASSERT_TRUE(res.Binarize(bin)) << text;
}

}  // namespace

TEST(MyConvertEnumerate, CellsAreCreatedInWalkOrder) {
    CUnmanagedRes bin;
    MustLoad("{.a 1 .b [2 3]}", bin);
    EditRes res(bin);
    // The 7 cells are the dictionary, its two keys, the value 1, the array and its two elements.
    ASSERT_EQ(res.GetCellCount(), 7u);
    const char* order[7] = {"{#a:u1,#b:[u2,u3]}", "#a", "u1", "#b", "[u2,u3]", "u2", "u3"};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Describe(res, i), order[i]) << i;
    EXPECT_TRUE(res.GetRoot() == CResLock(&bin));
}

TEST(MyConvertEnumerate, KeepsValueKindsAndDuplicateKeys) {
    CUnmanagedRes bin;
    MustLoad("{.f 1.5 .v <1.5 2.5 3.5> .t [!4 000000000100000002000000] .s \"abc\" .n NULL}", bin);
    EditRes res(bin);
    // The string value ends in a zero byte, so the expected text is built with an explicit length.
    // Without one it would stop at that byte.
    EXPECT_EQ(Describe(res), std::string("{#f:f1.5,#v:f<1.5,2.5,3.5>,#t:bin4:000000000100000002000000,#s:s\"abc\0\",#n:null}", 79));

    // A dictionary holding one key twice (possible in binary files) keeps both pairs.
    EditRes twice;
    EditResRef root = twice.GetRoot();
    // With false as the last argument the second pair is added although its key is already there.
    root.AddPair(twice.Create(Id("k")), twice.Create(1u), false);
    root.AddPair(twice.Create(Id("k")), twice.Create(2u), false);
    CUnmanagedRes twiceBin;
    ASSERT_TRUE(twice.Binarize(twiceBin));
    EXPECT_EQ(Describe(EditRes(twiceBin)), "{#k:u1,#k:u2}");

    // Nodes that are not containers give no cells.
    EditRes scalar(CResLock(&bin)(Id("f")));
    EXPECT_EQ(scalar.GetCellCount(), 0u);
    EditRes none{CResLock()};
    EXPECT_EQ(none.GetCellCount(), 0u);
}

TEST(MyConvertEnumerate, ReferencesBecomePathsOrCopies) {
    CUnmanagedRes bin;
    MustLoad("{.early >[ late ] .late [7 8] .u {.1 one .0 zero} .toU >[ u 0 ] .toKey >[ a ] .a 5}", bin);
    EditRes res(bin);
    // Key 1 comes before key 0 in u, so the target of toU is pair 0 and its path ends in u0,
    // although that pair's key is 1.
    EXPECT_EQ(Describe(res), "{#early:>[#late],#late:[u7,u8],#u:{u1:#one,u0:#zero},#toU:>[#u,u0],#toKey:>[#a],#a:u5}");
    const struct {
        const char* mKey;
        const char* mTarget;
    } cases[] = {{"early", "[u7,u8]"}, {"toU", "#one"}, {"toKey", "u5"}};
    for (const auto& c : cases) {
        EditResRef ref = res.GetRoot().Find(res.Create(Id(c.mKey)));
        bool ok = true;
        const uint32_t target = res.Resolve(ref.GetCell(), true, &ok);
        ASSERT_TRUE(ok) << c.mKey;
        EXPECT_EQ(Describe(res, target), c.mTarget)
            << c.mKey << ": an unsigned step into a dictionary is the pair index, written back as one";
    }
    // And the tree binarizes back to the same binary resource.
    CUnmanagedRes again;
    // Binarizing needs each path to lead back to its cell, so equality here also proves the paths
    // right.
    ASSERT_TRUE(res.Binarize(again));
    EXPECT_TRUE(again == static_cast<const CRes&>(bin));
}

TEST(MyConvertEnumerate, SubtreeConversionCopiesTargetsOutside) {
    CUnmanagedRes bin;
    MustLoad("{.x 9 .sub {.in >[ sub ] .out >[ x ]}}", bin);
    EditRes sub(CResLock(&bin)(Id("sub")));
    // The reference to sub has no steps left because sub is now the root. The target x lies
    // outside and arrives as the plain value 9.
    EXPECT_EQ(Describe(sub), "{#in:>[],#out:u9}");
    bool ok = true;
    EXPECT_EQ(sub.Resolve(sub.Cell(0).mChildren[1], true, &ok), 0u) << "the node itself becomes the root";
}

TEST(MyConvertEnumerate, UnmanagedCopyOfLockAndEditableFileForms) {
    CUnmanagedRes bin;
    MustLoad("{.outer {.inner [1 2] .name x\n}}", bin);
    CUnmanagedRes copy(CResLock(&bin)(Id("outer")));
    // The node outer became the root of the copy, so inner is found directly below it.
    EXPECT_EQ(CResLock(&copy)(Id("inner"))[1u].AsUnsigned(0), 2u);

    EditRes res;
    ASSERT_TRUE(Parse("{.Name Tank .list [1 2] .f 2.5}", res));
    res.Create(eNull);  // detached storage is not carried over
    StringOut out;
    ASSERT_TRUE(SaveRes(&out, res, eCompressionNone, false));
    StringIn in(out.mText);
    // The target starts as an array, so the dictionary expected below can only come from the load.
    EditRes loaded(Array{});
    ASSERT_TRUE(LoadRes(&in, loaded));
    EXPECT_EQ(Describe(loaded), Describe(res));
    EXPECT_NE(loaded.GetCellCount(), res.GetCellCount());

    StringIn garbage("not a resource");
    // This resource still holds the tree loaded above, which lets the next check see whether a
    // refused load touched it.
    EXPECT_FALSE(LoadRes(&garbage, loaded));
    EXPECT_EQ(Describe(loaded), Describe(res)) << "a failed load leaves the resource as it was";
}
