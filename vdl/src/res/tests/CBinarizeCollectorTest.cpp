/*
 * Checks the binary form that EditRes trees are turned into, mostly by parsing a short text,
 * binarizing it and looking at the raw cells, tables and blobs. Reads through CResLock confirm
 * that the same values come back. Other cases build trees by hand to reach limits and pool states
 * that are simpler to set up directly. Refusals are tested next to accepted neighbours where the
 * exact limit matters.
 */
#include "res/CBinarizeCollector.h"

#include <gtest/gtest.h>

#include <cstring>

#include "EditResTestUtil.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

using namespace vdl::res;
using namespace editres_test;

TEST(CBinarizeCollector, LayoutOrderAndChildOffsets) {
    EditRes res;
    MustParse("{.a {.c 2} .b 1}", res);
    CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    ASSERT_EQ(bin.mCellCount, 7u);
    const CResData* cells = bin.mRoot;
    // 0 root, 1 key a, 2 inner dict, 3 key b, 4 value 1, 5 key c, 6 value 2
    const EType types[7] = {eDict, eId, eDict, eId, eUInt, eId, eUInt};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cells[i].Type(), types[i]) << i;
    // A container's mValue is the distance in cells from itself to its first child. The root at 0
    // holds 1, and the inner dictionary at 2 holds 3, which leads to key c at 5. All four cells of
    // the root's pairs come before the inner dictionary's cells, so each container's children stay
    // in one run.
    EXPECT_EQ(cells[0].mValue, 1u);
    EXPECT_EQ(cells[0].Count(), 2u);
    EXPECT_EQ(cells[2].mValue, 3u);
    EXPECT_EQ(cells[4].mValue, 1u);
    EXPECT_EQ(cells[6].mValue, 2u);
    // An identifier cell holds an index into the context's table, not the text or its hash.
    EXPECT_STREQ(bin.mContext->mIds[cells[5].mValue].GetText(), "c");
}

TEST(CBinarizeCollector, DataItemsStringsAndContextRemap) {
    EditRes res;
    // Identifiers x and z are used; y stays in the table but not in the tree.
    res.GetContext().AddID(Id("x"));
    res.GetContext().AddID(Id("y"));
    res.GetContext().AddID(Id("z"));
    MustParse("{.v <1.5 2.5 3.5> .bin [!1 0102030405] .w <7> .e \"\" .f [1.0 2.0 3.0] .id z\n}", res);
    CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    CResLock root(&bin);
    const CResData* v = root(Id("v")).GetCell();
    // A vector is a single cell of its element type: Aux is the element size in bytes (4 for a
    // float) and Count is the number of elements.
    EXPECT_EQ(v->Type(), eFloat);
    EXPECT_EQ(v->Aux(), 4u);
    EXPECT_EQ(v->Count(), 3u);
    const uint8_t* binData = bin.GetDataItem(root(Id("bin")).GetCell()->mValue);
    const uint8_t* wData = bin.GetDataItem(root(Id("w")).GetCell()->mValue);
    EXPECT_EQ(wData - binData, 8) << "5 bytes round up to 8";
    const uint8_t padding[3] = {0, 0, 0};
    EXPECT_EQ(std::memcmp(binData + 5, padding, 3), 0) << "padding is zero";
    CResLock e = root(Id("e"));
    EXPECT_EQ(e.Size(), 0u);
    // The result is the empty string and not the fallback "x", so an empty string stays distinct
    // from a value that cannot be read as text.
    EXPECT_STREQ(e.AsChar("x"), "");
    CResLock f = root(Id("f"));
    EXPECT_TRUE(f.GetCell()->IsPlainArray());
    EXPECT_EQ(f[1].AsFloat(0), 2.0f);
    // x (from the keys) and z stay, y goes: the keys come first in the table.
    EXPECT_EQ(bin.mContext->FindID(Id("y")), -1);
    EXPECT_EQ(root(Id("id")).AsStrId(Id("")), Id("z"));
}

TEST(CBinarizeCollector, ReferencesBecomeSignedOffsets) {
    EditRes res;
    // By layout order the root's pairs take cells 1-6 and the list's elements 7-9. The first
    // element points from 7 back to the value of a at 2, the second from 8 to the root at 0, and b
    // points forward from 6 to the 3 at 9.
    MustParse("{.a 1 .list [>[ a ] >[ ] 3] .b >[ list 2 ]}", res);
    CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    const CResData* cells = bin.mRoot;
    for (uint32_t i = 0; i < bin.mCellCount; ++i) {
        if (cells[i].Type() != eRef) continue;
        const CResData* target = cells[i].Resolve();
        EXPECT_TRUE(target >= cells && target < cells + bin.mCellCount);
    }
    CResLock root(&bin);
    EXPECT_EQ(root(Id("b")).AsUnsigned(0), 3u);
    EXPECT_EQ(root(Id("list"))[0u].AsUnsigned(0), 1u);
    EXPECT_EQ(root(Id("list"))[1u].Type(), eDict) << "the empty path designates the root";
    // The first element refers back: a negative distance.
    const CResData* list = root(Id("list")).GetCell();
    EXPECT_LT(list->RawChild(0)->Offset(), 0);
    // The root is at offset 0, so the distance back to it is the cell's own offset negated.
    // RawChild is needed here because indexing a lock follows the reference and would give the
    // target instead.
    EXPECT_EQ(list->RawChild(1)->Offset(), -int32_t(bin.GetOffset(list->RawChild(1))));
}

TEST(CBinarizeCollector, RefusesTreesWithoutBinaryForm) {
    EditRes outside;
    // The path starts at the root, so a lies outside sub. Binarizing sub alone has no cell for the
    // reference to point to.
    MustParse("{.a 1 .sub [>[ a ]]}", outside);
    CUnmanagedRes bin;
    EditResRef sub = outside.GetRoot().Find(outside.Create(Id("sub")));
    EXPECT_FALSE(sub.Binarize(bin, false)) << "target outside the subtree";
    EXPECT_FALSE(bin.IsLoaded());

    EditRes wide;
    // The limits are checked on the declared sizes, so null data is enough to test them. Seven
    // bits hold 0 to 127, which makes 128 the first size refused.
    EXPECT_TRUE(wide.GetRoot().AddPair(Id("k"), BinArray{nullptr, 128, 1}).mAdded);
    EXPECT_FALSE(wide.Binarize(bin)) << "element size 128 does not fit 7 bits";

    EditRes many(Array{});
    EXPECT_TRUE(many.GetRoot().Add(BinArray{nullptr, 1, (1u << 21)}).mAdded);
    EXPECT_FALSE(many.Binarize(bin)) << "2,097,152 elements do not fit 21 bits";
    EditRes fits(Array{});
    // 2,097,151 is the largest count that 21 bits can hold, so this array must pass where one more
    // element fails.
    EXPECT_TRUE(fits.GetRoot().Add(BinArray{nullptr, 1, (1u << 21) - 1}).mAdded);
    EXPECT_TRUE(fits.Binarize(bin));

    EditRes fns(Array{});
    char name[16];
    // The names fn0 to fn128 take the indices 0 to 128, so only the last of the 129 goes past the
    // limit of 127.
    for (int i = 0; i < 129; ++i) {
        std::snprintf(name, sizeof name, "fn%d", i);
        fns.GetRoot().Add(fns.Create(FnHnd(name)));
    }
    EXPECT_FALSE(fns.Binarize(bin)) << "function index 128 does not fit 7 bits";
}

TEST(CBinarizeCollector, ScalarRootAndDuplicatedStringOffsets) {
    EditRes scalar(Array{});
    // Clearing without a new root lets the next created cell become the root, which gives a
    // resource of one plain value with no tables.
    scalar.Clear(false);
    scalar.Create<unsigned int>(42u);
    CUnmanagedRes bin;
    ASSERT_TRUE(scalar.Binarize(bin));
    EXPECT_EQ(bin.mCellCount, 1u);
    EXPECT_EQ(bin.mDataTableSize, 0u);
    EXPECT_EQ(bin.mStringTableSize, 0u);
    EXPECT_EQ(CResLock(&bin).AsUnsigned(0), 42u);

    // Two string cells sharing one pool offset take one string-table entry;
    // the place the second one reserved stays zero.
    EditRes res(Array{});
    EditResRef a = res.Create(StrData{"hello", 6});
    EditResRef b = res.Create(StrData{"x", 2});
    // Points b at the text of a, and the next line raises its count from 2 to 6 so that both cells
    // describe "hello" with its terminator.
    res.Cell(b.GetCell()).mValue = res.Cell(a.GetCell()).mValue;
    res.Cell(b.GetCell()).mCount = 6;
    res.GetRoot().Add(a);
    res.GetRoot().Add(b);
    ASSERT_TRUE(res.Binarize(bin));
    EXPECT_EQ(bin.mRoot[1].mValue, 0u);
    EXPECT_EQ(bin.mRoot[2].mValue, 0u);
    // Both cells still reserve their 6 bytes, which makes 12. Only the first 6 are written, and
    // both cells hold string index 0.
    EXPECT_EQ(bin.mStringBlobSize, 12u);
    EXPECT_EQ(std::memcmp(bin.GetStringBlob(), "hello\0\0\0\0\0\0\0", 12), 0);
}

TEST(CBinarizeCollector, InliningCopiesLeafTargetsAndRefusesContainers) {
    EditRes res;
    MustParse("{.a 5 .s \"txt\" .r >[ a ] .t >[ s ]}", res);
    CUnmanagedRes bin;
    // The second argument asks for references to be replaced by copies of their targets. That
    // works for the number and the string here because neither has child cells.
    ASSERT_TRUE(res.GetRoot().Binarize(bin, true));
    CResLock root(&bin);
    EXPECT_EQ(root(Id("r")).GetCell()->Type(), eUInt) << "the reference is replaced by a copy";
    EXPECT_EQ(root(Id("r")).AsUnsigned(0), 5u);
    EXPECT_STREQ(root(Id("t")).AsChar(""), "txt");

    EditRes container;
    MustParse("{.d {.x 1} .r >[ d ]}", container);
    EXPECT_FALSE(container.GetRoot().Binarize(bin, true)) << "a container copy would break its parent's run";
    // The same tree is accepted when the reference is kept, so the refusal comes from the inlining
    // and not from the reference itself.
    EXPECT_TRUE(container.GetRoot().Binarize(bin, false));
}
