/*
 * Checks the parts a compiled resource is made of: the context with its identifier, file and
 * function tables, the file ids, and the comparing, copying and releasing of the resource itself.
 * A builder lays out a small resource, which the tests compare, copy deeply, or pass from a
 * CUnmanagedRes to a binary resource through Parse. Block ownership is moved by hand: after Parse
 * the former owner's block pointer is cleared, and the test frees the block through the new owner.
 */
#include "res/CRes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ResTestBuilder.h"
#include "krt/mem/Mem.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl::res;
using restest::ResBuilder;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// root {name: "abc", v: [1,2] as a vector}
void BuildSmall(ResBuilder& b) {
    // Cell 0 is the root. The four cells reserved next hold key, value, key, value, so the
    // resource has five cells while the dictionary's own count is 2, in pairs.
    b.Reserve(1);
    const uint32_t kv = b.Reserve(4);
    b.SetContainer(0, eDict, 2, kv);
    b.Set(kv, eId, 0, 0, b.Id("name"));
    b.Set(kv + 1, eString, 3, 0, b.Str("abc"));
    b.Set(kv + 2, eId, 0, 0, b.Id("v"));
    const uint32_t values[2] = {1, 2};
    // Two elements of 4 bytes each, hence the 8 bytes of data.
    b.Set(kv + 3, eUInt, 2, 4, b.Data(values, 8));
    // None of the cells above refers to this file or function; they only fill the tables of the
    // context.
    b.File("Folder/File.Ext");
    b.Fn("Print");
}

// A binary resource outside any factory.
struct LooseBinRes : CBinRes {
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

}  // namespace

TEST(ResContext, AddFindAndCopy) {
    CResContext context;
    EXPECT_EQ(context.AddID(TStr("Alpha")), 0);
    EXPECT_EQ(context.AddID(TStr("beta")), 1);
    EXPECT_EQ(context.AddID(TStr("ALPHA")), 0) << "present identifiers keep their index";
    EXPECT_EQ(context.mIds.size(), 2u);
    EXPECT_EQ(context.FindID(TStr("gamma")), -1);
    EXPECT_EQ(context.AddFile(vdl::resFileId("Data/Map.QNT")), 0);
    EXPECT_EQ(context.FindFile(vdl::resFileId("data/map.qnt")), 0) << "file ids ignore case";
    EXPECT_EQ(context.FindFile(vdl::resFileId("data/map.txt")), -1);
    EXPECT_EQ(context.AddFn(FnHnd("If")), 0);
    EXPECT_EQ(context.FindFn(FnHnd("if")), 0);

    CResContext copy;
    vdl::dtl::vector<uint32_t> m1, m2, m3;
    // A leftover entry, so that the check below can tell an emptied map from one that was never
    // touched.
    m1.push_back(7);
    EXPECT_TRUE(copy.AddContext(&context, m1, m2, m3));
    EXPECT_TRUE(copy == context);
    EXPECT_TRUE(m1.empty()) << "the maps are emptied and stay empty";
    // Appending again lands behind, without looking for duplicates.
    EXPECT_TRUE(copy.AddContext(&context, m1, m2, m3));
    EXPECT_EQ(copy.mIds.size(), 4u);
    // Index 2 is the first appended entry, behind the two that were there. Identifiers compare
    // without case, so alpha matches Alpha.
    EXPECT_EQ(copy.mIds[2], TStr("alpha"));
    EXPECT_FALSE(copy == context);
    copy = context;
    EXPECT_TRUE(copy == context);
    // An assignment that cleared its target first would lose the tables here.
    copy = copy;
    EXPECT_TRUE(copy == context);
}

TEST(ResFileId, PartsNamesAndCase) {
    const vdl::resFileId a("Data/Levels/One.Qnt");
    EXPECT_STREQ(a.mPath.GetText(), "Data/Levels/");
    EXPECT_STREQ(a.mName.GetText(), "One");
    EXPECT_STREQ(a.mExt.GetText(), "Qnt");
    EXPECT_STREQ(a.GetFullNameNoCopy(), "Data/Levels/One.Qnt");
    // Name and extension without the path.
    EXPECT_EQ(a.GetFileName(), TStr("one.qnt"));
    EXPECT_TRUE(a.SameFile(vdl::resFileId("data/levels/ONE.qnt")));

    // The backslash is also turned into a slash.
    const vdl::resFileId noExt("dir\\readme");
    EXPECT_STREQ(noExt.GetFullNameNoCopy(), "dir/readme") << "no trailing dot without extension";

    // The path comes without its closing slash, and the full name gets one.
    const vdl::resFileId parts("A/B", "Name", "Ext");
    EXPECT_STREQ(parts.GetFullNameNoCopy(), "A/B/Name.Ext");

    // A file id without a file-system id gets the lower-cased full name.
    vdl::resFileId bare;
    bare.mPath = TStr("Some/Dir/");
    bare.mName = TStr("File");
    bare.mExt = TStr("BIN");
    const vdl::krt::io::CFileId fs = bare;
    EXPECT_STREQ(fs.GetFullNameNoCopy(), "some/dir/file.bin");

    // Composing never overruns the 1024-character buffer.
    const std::string longName(3000, 'x');
    const vdl::resFileId big(("d/" + longName).c_str());
    // The input has 3002 characters. The composed name is cut to kMaxFullName and still ends with
    // its terminator, or strlen would run on.
    EXPECT_EQ(std::strlen(big.GetFullNameNoCopy()), vdl::resFileId::kMaxFullName);
}

TEST(Res, EqualityComparesCellsBlobsAndContext) {
    ResBuilder b;
    BuildSmall(b);
    CUnmanagedRes x, y;
    b.Build(x);
    b.Build(y);
    EXPECT_TRUE(x == y);
    // Table entries pointing elsewhere with the same blob contents: still equal.
    y.mStringTable[0] = y.StringBlobOf();
    EXPECT_TRUE(x == y);
    // One byte of the data blob differs.
    y.DataBlobOf()[4] ^= 1;
    EXPECT_FALSE(x == y);
    // The same XOR a second time restores the byte, so the last check sees a difference in the
    // context alone.
    y.DataBlobOf()[4] ^= 1;
    y.mContext->mIds[0] = TStr("other");
    EXPECT_FALSE(x == y);
}

TEST(UnmanagedRes, DeepCopySurvivesItsSource) {
    ResBuilder b;
    BuildSmall(b);
    CUnmanagedRes copy;
    {
        LooseBinRes* source = new LooseBinRes();
        CUnmanagedRes raw;
        b.Build(raw);
        EXPECT_TRUE(source->Parse(raw, vdl::dtl::any_ptr()));
        raw.mBlock = nullptr;  // the block now belongs to `source`
        copy = *source;
        EXPECT_TRUE(static_cast<const CRes&>(copy) == *source);
        // Block and source are gone before the copy is read, so a pointer from the copy into the
        // old block would dangle below.
        vdl::krt::mem::Free(source->mBlock);
        delete source;
    }
    EXPECT_EQ(copy.mFactory, nullptr);
    // Although assigned from a LooseBinRes, the copy carries the type id of its own class.
    EXPECT_EQ(copy.mTypeId, vdl::dtl::TypeId<CUnmanagedRes>());
    const CResLock root(&copy);
    EXPECT_STREQ(root(TStr("name")).AsChar(nullptr), "abc");
    // The cell holds the unsigned integers 1 and 2; AsVec2 converts them to floats.
    EXPECT_EQ(root(TStr("v")).AsVec2(restest::Vec2{}).y, 2.f);

    CUnmanagedRes second(copy);
    EXPECT_TRUE(second == copy);
    CUnmanagedRes::Swap(second, copy);
    EXPECT_TRUE(second == copy);
    second.FreeMem();
    EXPECT_EQ(second.mContext, nullptr);
    EXPECT_EQ(second.mRoot, nullptr);
    // Copying a freed resource is allowed and gives an empty one.
    CUnmanagedRes fromEmpty(second);
    EXPECT_EQ(fromEmpty.mRoot, nullptr);
}

TEST(UnmanagedRes, FactoryOperationsAreContractViolations) {
    vdltest::NotifyCapture capture;
    CUnmanagedRes res;
    EXPECT_FALSE(res.Collect());
    EXPECT_FALSE(res.Register());
    EXPECT_FALSE(res.Save());
    ASSERT_EQ(capture.Count(), 3u);
    EXPECT_TRUE(capture.Contains("This method can't be called"));
    // Reports are kept in call order: index 0 comes from Collect, index 2 from Save.
    EXPECT_EQ(capture.Reports()[0].line, 189);
    EXPECT_EQ(capture.Reports()[2].line, 191);
    EXPECT_STREQ(res.GetSourceInfo(), "Not available on resource");
}

TEST(BinRes, ReleaseBinaryDataKeepsTheCells) {
    ResBuilder b;
    BuildSmall(b);
    CUnmanagedRes raw;
    b.Build(raw);
    LooseBinRes res;
    res.Parse(raw, vdl::dtl::any_ptr());
    raw.mBlock = nullptr;
    {
        // The inner scope drops the lock before the next attempt, which then succeeds.
        CResLock lock(&res);
        EXPECT_FALSE(res.ReleaseBinaryData()) << "refused while locked";
    }
    EXPECT_TRUE(res.ReleaseBinaryData());
    EXPECT_EQ(res.mDataBlobSize, 0u);
    EXPECT_EQ(res.mDataTableSize, 0u);
    EXPECT_EQ(res.mCellCount, 5u);
    // Keys do not live in the released data, so the second one, index 1, can still be read.
    EXPECT_EQ(CResLock(&res).DictKey(1).AsStrId(TStr()), TStr("v"));
    EXPECT_FALSE(res.ReleaseBinaryData()) << "nothing left to release";
    // Parse made this resource the holder of the block, and the test has to free it.
    vdl::krt::mem::Free(res.mBlock);
}
