/*
 * Checks the editable resource, a set of cells addressed by index with cell 0 as the root, through
 * creation, attachment, retyping, pool storage, equality, reference resolution, deep copies and
 * paths. Trees are built with Create and AddPair or parsed from text by MustParse, and many
 * results are compared as the compact strings that Describe gives. A dictionary lookup takes a key
 * cell made with Create, so a lookup itself adds a detached cell and raises the cell count. Tests
 * that compare cell counts or walk the cells must allow for that.
 */
#include "res/EditRes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EditResTestUtil.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

using namespace vdl::res;
using namespace editres_test;

TEST(EditRes, NewResourceHasOneDetachedDictionaryRoot) {
    EditRes res;
    ASSERT_EQ(res.GetCellCount(), 1u);
    EXPECT_EQ(res.Cell(0).mType, eDict);
    ASSERT_EQ(res.GetDetached().size(), 1u);
    EXPECT_EQ(res.GetDetached()[0], 0u);

    // Cell 0 is the root, so the first created cell gets index 1. It starts detached, which is why
    // RemoveRef refuses it until AddRef has attached it.
    EditResRef cell = res.Create<unsigned int>(7u);
    EXPECT_EQ(cell.GetCell(), 1u);
    EXPECT_TRUE(res.IsDetached(1));
    EXPECT_FALSE(res.RemoveRef(1)) << "a detached cell cannot be detached again";
    EXPECT_TRUE(res.AddRef(1));
    EXPECT_FALSE(res.AddRef(1)) << "an attached cell cannot be attached again";
    EXPECT_TRUE(res.Remove(0u)) << "the root always counts as removable";
    EXPECT_FALSE(res.Remove(1u)) << "attached cells are not removable";
    // The cell count is one past the last index, so this tries an index that names no cell.
    EXPECT_FALSE(res.Remove(res.GetCellCount()));
}

TEST(EditRes, SetTypeKeepsValueOfSameTypeAndDropsChildrenOtherwise) {
    EditRes res;
    // The count of 4 includes the closing zero byte. Describe prints that byte too, so the
    // expected text needs an explicit length: s, quote, a, b, c, zero, quote make 7.
    EditResRef s = res.Create(StrData{"abc", 4});
    EXPECT_TRUE(res.SetType(s.GetCell(), eString));
    EXPECT_EQ(Describe(res, s.GetCell()), std::string("s\"abc\0\"", 7));

    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(Id("k"), 1u).mAdded);
    // The pair was added under "k" and is looked up as "K": keys match whatever their case.
    EditResRef value = root.Find(res.Create(Id("K")));
    ASSERT_FALSE(value.IsNull());
    EXPECT_TRUE(res.SetType(0, eArray));
    EXPECT_EQ(res.Cell(0).mCount, 0u);
    // The value keeps its index after the root is retyped. Only its link to the parent goes, so
    // the handle taken before the change can still be used.
    EXPECT_TRUE(res.IsDetached(value.GetCell())) << "children of a retyped container are detached";
}

TEST(EditRes, PointerlessCreationAppendsZerosAndKeepsPoolData) {
    EditRes res;
    const float first[2] = {1.5f, 2.5f};
    EditResRef a = res.Create<float>(first, 2);
    EditResRef b = res.Create<float>(static_cast<const float*>(nullptr), 3);
    EXPECT_EQ(Describe(res, a.GetCell()), "f<1.5,2.5>");
    EXPECT_EQ(Describe(res, b.GetCell()), "f<0,0,0>");
    EXPECT_TRUE(res.SetPtr<float>(a.GetCell(), nullptr, 3));
    // The 8 words are 2 for the first value, 3 for the second and 3 appended when the first was
    // set again.
    EXPECT_EQ(res.GetWords().size(), 8u) << "a new vector value appends; the old words stay";

    EditResRef s = res.Create(StrData{nullptr, 4});
    EXPECT_EQ(Describe(res, s.GetCell()), std::string("s\"\0\0\0\0\"", 7));

    const unsigned char bytes[4] = {1, 2, 3, 4};
    // The fields are data, element size and element count, so this stores 2 * 2 = 4 bytes. Setting
    // 1 * 3 bytes without a pointer then keeps the first three of them.
    EditResRef bin = res.Create(BinArray{bytes, 2, 2});
    EXPECT_TRUE(res.SetVal(bin.GetCell(), BinArray{nullptr, 1, 3}));
    EXPECT_EQ(Describe(res, bin.GetCell()), "bin1:010203") << "truncated, leading bytes kept";
}

TEST(EditRes, CreationMayCopyFromItsOwnPools) {
    EditRes res;
    EditResRef s = res.Create(StrData{"pooled text", 12});
    // Grow the pools many times while copying from them.
    for (int i = 0; i < 200; ++i) {
        // The source pointer leads into the same character pool that Create appends to. If growth
        // moves the pool, the pointer goes stale, so Create has to take the text over in a way
        // that survives the move.
        EditResRef copy = res.Create(StrData{res.GetChars().data() + res.Cell(s.GetCell()).mValue, 12});
        s = copy;
    }
    // The length 15 is the letter s, two quotes and 12 pooled characters, the last of them the
    // zero byte.
    EXPECT_EQ(Describe(res, s.GetCell()), std::string("s\"pooled text\0\"", 15));
    const unsigned int words[3] = {1, 2, 3};
    EditResRef v = res.Create<unsigned int>(words, 3);
    for (int i = 0; i < 200; ++i) {
        // The word pool gets the same treatment, each round copying from the newest copy.
        v = res.Create<unsigned int>(res.GetWords().data() + res.Cell(v.GetCell()).mValue, 3);
    }
    EXPECT_EQ(Describe(res, v.GetCell()), "u<1,2,3>");
}

TEST(EditRes, StorageEqualityCountsDetachedCellsAndDeadPoolData) {
    auto build = [](EditRes& res) {
        res.GetRoot().AddPair(Id("a"), 1u);
        res.GetRoot().AddPair(Id("s"), StrData{"x", 2});
    };
    EditRes a, b;
    build(a);
    build(b);
    EXPECT_TRUE(a == b);
    EditRes copy(a);
    EXPECT_TRUE(copy == a);
    b.Create(eNull);
    EXPECT_FALSE(a == b) << "an extra detached cell";
    EditRes c;
    build(c);
    // The lookup leaves an extra key cell in c. The twin made in d below leaves the string pool as
    // the difference between the two.
    EditResRef s = c.GetRoot().Find(c.Create(Id("s")));
    EditRes d;
    build(d);
    d.Create(Id("s"));  // keep cell counts alike
    ASSERT_TRUE(c.SetVal(s.GetCell(), StrData{"x", 2}));
    EXPECT_FALSE(c == d) << "the replaced string's old bytes stay in the pool";
}

TEST(EditRes, ClearLeavesNoCellAndNextCreateIsRoot) {
    EditRes res;
    res.GetRoot().AddPair(Id("a"), 1u);
    // After this call not even the root is left, so index 0 names no cell until the next Create.
    res.Clear(false);
    EXPECT_EQ(res.GetCellCount(), 0u);
    EXPECT_EQ(res.GetContext().mIds.size(), 0u);
    EXPECT_EQ(res.Create(eDict).GetCell(), 0u);
}

TEST(EditRes, FirstChildReservesRoomFor255) {
    EditRes res(Array{});
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.Add(1u).mAdded);
    EXPECT_EQ(res.Cell(0).mChildren.capacity(), 255u);
    for (unsigned i = 1; i < 256; ++i) root.Add(i);
    // The root now has 1 + 255 = 256 children, one more than the reserved room. The capacity grows
    // by half of itself: 255 + 127 = 382.
    EXPECT_EQ(res.Cell(0).mChildren.capacity(), 382u);
}

TEST(EditRes, ReferenceCyclesAreDetectedInsteadOfHanging) {
    // The loops are a reference to itself, rings of two and three references, a reference inside
    // the very array it steps through, a path whose step is again a reference, and a root that is
    // itself a reference.
    const char* cycles[] = {
        "{.a >[ a ]}",
        "{.a >[ b ] .b >[ a ]}",
        "{.a >[ b ] .b >[ c ] .c >[ a ]}",
        "{.a [ >[ a 0 ] ]}",
        "{.a >[ >[ a ] ]}",
        ">[ x ]",
    };
    for (const char* text : cycles) {
        EditRes res;
        MustParse(text, res);
        CUnmanagedRes bin;
        EXPECT_FALSE(res.Binarize(bin)) << text;
        EXPECT_FALSE(bin.IsLoaded()) << text;
        bool ok = true;
        // The count is taken before the loop because the Find line creates a key cell in every
        // round. With the live count as the bound the loop would never end.
        const uint32_t cells = res.GetCellCount();
        for (uint32_t i = 0; i < cells; ++i) {
            // The result is not checked here. What counts is that Resolve, the comparison and Find
            // return at all.
            res.Resolve(i, true, &ok);
            EditResRef handle(&res, i);
            (void)(handle == EditResRef(&res, 0));
            (void)handle.Find(res.Create(Id("a")));
        }
    }
}

TEST(EditRes, ResolutionFollowsKeysAndIndicesAndRefusesMissingSteps) {
    EditRes res;
    MustParse("{.d {.1 one .0 zero} .l [a b c] .f (fn x y) .i >[ d 0 ] .j >[ l 2 ] .k >[ d 7 ] .m >[ l 3 ]"
              " .n {.x ex .y why} .o >[ n y ] .p >[ n 1 ] .q >[ n z ]}",
              res);
    // The dictionary d holds key 1 before key 0, which tells the two readings of >[ d 0 ] apart:
    // pair 0 is "one", while key 0 would lead to "zero". The targets without a name are a pair
    // index past the end, an array index one past the end and a key that is not there.
    const struct {
        const char* mKey;
        const char* mTarget;  // null: no target
    } cases[] = {
        // An unsigned step in a dictionary is the pair index, even where the keys are unsigned.
        {"i", "#one"}, {"j", "#c"}, {"k", nullptr}, {"m", nullptr},
        // Other steps are keys.
        {"o", "#why"}, {"p", "#why"}, {"q", nullptr}};
    for (const auto& c : cases) {
        EditResRef ref = res.GetRoot().Find(res.Create(Id(c.mKey)));
        ASSERT_FALSE(ref.IsNull());
        bool ok = true;
        const uint32_t target = res.Resolve(ref.GetCell(), true, &ok);
        if (c.mTarget == nullptr) {
            EXPECT_FALSE(ok) << c.mKey;
        } else {
            ASSERT_TRUE(ok) << c.mKey;
            EXPECT_EQ(Describe(res, target), c.mTarget) << c.mKey;
        }
    }
}

TEST(EditRes, DeepCopyKeepsInnerReferencesInsideTheCopy) {
    EditRes res;
    MustParse("{.outer 5 .sub {.x 1 .in >[ sub x ] .out >[ outer ]}}", res);
    EditResRef sub = res.GetRoot().Find(res.Create(Id("sub")));
    EditRes copy(sub);
    EXPECT_EQ(Describe(copy), "{#x:u1,#in:>[#x],#out:u5}")
        << "inner reference re-based on the copy, outer one replaced by its target";
    bool ok = true;
    // Children alternate key and value, so child 3 is the value of pair 1, the inner reference.
    const uint32_t in = copy.Cell(0).mChildren[3];
    EXPECT_EQ(Describe(copy, copy.Resolve(in, true, &ok)), "u1");
    EXPECT_TRUE(ok);

    // A reference to an ancestor outside the copied subtree is not followed forever.
    EditRes loop;
    MustParse("{.sub {.up >[ sub ]}}", loop);
    EditRes loopCopy(loop.GetRoot().Find(loop.Create(Id("sub"))));
    // The reference leads to the node that became the root of the copy, so its path has no steps
    // left.
    EXPECT_EQ(Describe(loopCopy), "{#up:>[]}");
}

TEST(EditRes, SetValCopiesSubtreeIntoCell) {
    EditRes res;
    MustParse("{.src [1 2] .dst 9 .n NULL}", res);
    EditResRef src = res.GetRoot().Find(res.Create(Id("src")));
    EditResRef dst = res.GetRoot().Find(res.Create(Id("dst")));
    EditResRef n = res.GetRoot().Find(res.Create(Id("n")));
    ASSERT_TRUE(res.SetVal(dst.GetCell(), src));
    // The array is copied, not moved: src still shows both elements.
    EXPECT_EQ(Describe(res), "{#src:[u1,u2],#dst:[u1,u2],#n:null}");
    EXPECT_TRUE(res.SetVal(dst.GetCell(), n)) << "a NULL source leaves the cell NULL";
    EXPECT_EQ(res.Cell(dst.GetCell()).mType, eNull);
}

TEST(EditRes, GetPathAndCreateRef) {
    EditRes res;
    MustParse("{.a [x {.b 1}] .f (fn 3)}", res);
    EditResRef a = res.GetRoot().Find(res.Create(Id("a")));
    // Child 1 of the array is the inner dictionary, and child 1 of that dictionary is the value of
    // its first pair.
    const uint32_t inner = res.Cell(a.GetCell()).mChildren[1];
    const uint32_t b = res.Cell(inner).mChildren[1];
    EditResRef path = EditRes::GetPath(EditResRef(&res, b), res.GetRoot(), res);
    // Dictionary steps are written as keys and array steps as unsigned indices.
    EXPECT_EQ(Describe(res, path.GetCell()), "[#a,u1,#b]");
    EXPECT_EQ(Describe(res, EditRes::GetPath(a, a, res).GetCell()), "[]");
    // The target comes first and the base second. The root does not lie below a, so there is no
    // path.
    EXPECT_TRUE(EditRes::GetPath(res.GetRoot(), a, res).IsNull());
    const uint32_t fnArg = res.Cell(res.GetRoot().Find(res.Create(Id("f"))).GetCell()).mChildren[0];
    EXPECT_TRUE(EditRes::GetPath(EditResRef(&res, fnArg), res.GetRoot(), res).IsNull());
    // A detached cell hangs under no parent, so no path leads to it from the root.
    EXPECT_TRUE(EditRes::GetPath(res.Create(eNull), res.GetRoot(), res).IsNull());

    EditResRef rootRef = res.CreateRef(res.GetRoot());
    bool ok = true;
    EXPECT_EQ(res.Resolve(rootRef.GetCell(), true, &ok), 0u);
    EXPECT_TRUE(ok);
}

TEST(EditRes, GetPathOfBinaryCellsMatchesEditablePath) {
    EditRes res;
    MustParse("{.a [x {.b 1}] .f (fn 3)}", res);
    CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    CResLock root(&bin);
    CResLock a = root(Id("a"));
    CResLock b = a[1u](Id("b"));
    ASSERT_NE(b.GetCell(), nullptr);
    EditRes out;
    // The path cells are created in out, not in the resource that is walked, so out is what
    // Describe must read.
    EXPECT_EQ(Describe(out, EditRes::GetPath(b, root, out).GetCell()), "[#a,u1,#b]");
    EXPECT_EQ(Describe(out, EditRes::GetPath(a, a, out).GetCell()), "[]");
    EXPECT_TRUE(EditRes::GetPath(root, a, out).IsNull()) << "the base is not above the target";
    EXPECT_TRUE(EditRes::GetPath(root(Id("f"))[0u], root, out).IsNull()) << "function arguments have no path";
    EXPECT_TRUE(EditRes::GetPath(b, CResLock(), out).IsNull()) << "base in no resource";
}
