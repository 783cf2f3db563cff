/*
 * Drives the factory cache through a small numbered source and then through the binary file
 * factory. An id's Load looks in its factory's cache under the pair of resource class and
 * descriptor; a miss or an empty entry goes on to LoadRaw and the resource's Parse. References and
 * locks keep a loaded resource in the cache, and the manager's Garbage removes what neither holds.
 * The tests initialise the manager and register the factory before they expect a load to succeed.
 */
#include "res/CResFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "ResTestBuilder.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"

using namespace vdl::res;
using restest::ResBuilder;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// Descriptor of a numbered source: the resource holds the number.
struct NumDesc {
    NumDesc() = default;
    explicit NumDesc(uint32_t id) : mId(id) {}
    virtual ~NumDesc() = default;
    virtual const char* GetSourceInfo() const { return "numbered source"; }
    // Together with the resource class this order sorts the cache, so two descriptors of which
    // neither is less than the other name the same source.
    bool operator<(const NumDesc& other) const { return mId < other.mId; }
    uint32_t mId = 0;
};

struct NumFactory : CResFactory<NumFactory, NumDesc> {
    NumFactory() : CResFactory("NumFactory") {}
    bool LoadRaw(const NumDesc& desc, CRawRes& raw) override {
        // Counted before the failure check, so a refused attempt shows up in the count as well.
        ++mLoads;
        if (mFail) return false;
        ResBuilder b;
        b.Cell(eUInt, 0, 0, desc.mId);
        b.Build(raw);
        return true;
    }
    bool Save(const TKey* key, CRes*) {
        // Keeps the id from the cache key, so a test can tell that saving a resource reached this
        // factory with that resource's own key.
        mSavedId = key->second.mId;
        return true;
    }
    int mLoads = 0;
    bool mFail = false;
    uint32_t mSavedId = 0;
};

// Resource classes of the tests.
struct OtherRes : CBinRes {};
// Refuses the number 13 after LoadRaw has succeeded, which separates a rejected parse from a
// failed read.
struct PickyRes : CBinRes {
    bool Parse(const CRes& source, const vdl::dtl::any_ptr& params) override {
        if (source.mRoot != nullptr && source.mRoot->mValue == 13) return false;
        return CBinRes::Parse(source, params);
    }
};

class FactoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        manager.Init();
        factory = static_cast<NumFactory*>(manager.AddFactory(
            vdl::dtl::TypeId<NumFactory>(), new (vdl::krt::mem::Alloc(sizeof(NumFactory))) NumFactory()));
    }
    // Runs after the test body has returned, so the references and locks local to it are gone
    // before Done.
    void TearDown() override { manager.Done(); }

    template <class T = CBinRes>
    CResRef Load(uint32_t id) const {
        return CResId<NumFactory, T>(NumDesc(id), factory).Load();
    }

    CResManager manager;
    NumFactory* factory = nullptr;
};

}  // namespace

TEST_F(FactoryFixture, OneResourcePerSourceAndResourceClass) {
    CResRef first = Load(5);
    CResRef second = Load(5);
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first.mRes, second.mRes);
    // One count for each of the two references. The cache entry adds none, which is what lets
    // Garbage recognise an unused resource.
    EXPECT_EQ(first.mRes->mRefCount, 2u);
    EXPECT_EQ(factory->mLoads, 1) << "the second load is a lookup";
    EXPECT_EQ(CResLock(first).AsUnsigned(0), 5u);
    EXPECT_EQ(factory->Find(NumDesc(5), vdl::dtl::TypeId<CBinRes>()), first.mRes);
    EXPECT_EQ(factory->Find(NumDesc(6), vdl::dtl::TypeId<CBinRes>()), nullptr);

    CResRef other = Load<OtherRes>(5);
    EXPECT_NE(other.mRes, first.mRes) << "another resource class is another entry";
    EXPECT_EQ(factory->mCache.size(), 2u);
    EXPECT_EQ(other.mRes->mTypeId, vdl::dtl::TypeId<OtherRes>());
    EXPECT_EQ(other.mRes->mFactory, factory);
    EXPECT_STREQ(other.mRes->GetSourceInfo(), "numbered source");
    EXPECT_TRUE(other.mRes->Save());
    EXPECT_EQ(factory->mSavedId, 5u);
    EXPECT_EQ(manager.mResources.size(), 2u);
}

TEST_F(FactoryFixture, GarbageCollectsOnlyWhenNothingHoldsTheResource) {
    {
        CResRef ref = Load(1);
        // The lock is taken before the reference is cleared, so from then on it alone holds the
        // resource.
        const CResLock lock(ref);
        ref = CResRef();
        EXPECT_EQ(manager.Garbage(-1), 0) << "a lock keeps it";
    }
    CResRef kept = Load(2);
    EXPECT_EQ(manager.Garbage(-1), 1) << "only the unheld one goes";
    EXPECT_EQ(factory->mCache.size(), 1u);
    EXPECT_EQ(factory->Find(NumDesc(1), vdl::dtl::TypeId<CBinRes>()), nullptr);
    EXPECT_EQ(CResLock(kept).AsUnsigned(0), 2u);
    kept = CResRef();
    EXPECT_EQ(manager.Garbage(-1), 1);
    EXPECT_TRUE(factory->mCache.empty());
}

TEST_F(FactoryFixture, AReferenceAssignedToItselfKeepsItsResourceAndCount) {
    CResRef ref = Load(4);
    ASSERT_FALSE(ref.IsNull());
    CRes* const res = ref.mRes;
    CResRef& same = ref;
    // If the assignment let go of the old resource and cleared the pointer before reading its
    // source, the reference would come out empty, because both sides are the same object.
    ref = same;
    ASSERT_EQ(ref.mRes, res) << "the reference still holds its resource";
    EXPECT_EQ(res->mRefCount, 1u) << "no count is left behind";
    ref = CResRef();
    EXPECT_EQ(manager.Garbage(-1), 1) << "the resource can still be collected";
}

TEST_F(FactoryFixture, FailedLoadsLeaveOneEmptyEntryThatIsRetried) {
    factory->mFail = true;
    EXPECT_TRUE(Load(3).IsNull());
    EXPECT_TRUE(Load(3).IsNull());
    EXPECT_EQ(factory->mCache.size(), 1u);
    // Two loads, two attempts: the empty entry is found again but does not count as loaded.
    EXPECT_EQ(factory->mLoads, 2);
    factory->mFail = false;
    CResRef ref = Load(3);
    ASSERT_FALSE(ref.IsNull());
    EXPECT_EQ(CResLock(ref).AsUnsigned(0), 3u) << "the empty resource is loaded in place";
    EXPECT_EQ(factory->mCache.size(), 1u);

    // Refused data: a reference to an empty resource.
    CResRef picky = Load<PickyRes>(13);
    // LoadRaw succeeded here and Parse refused, so the reference is set but its resource has no
    // block, unlike the null reference of a failed LoadRaw above.
    ASSERT_FALSE(picky.IsNull());
    EXPECT_FALSE(CResLock(picky).IsOk());
    EXPECT_EQ(picky.mRes->mBlock, nullptr);

    CResId<NumFactory, CBinRes> orphan(NumDesc(4), nullptr);
    EXPECT_TRUE(orphan.Load().IsNull()) << "an id without a factory loads nothing";
}

TEST_F(FactoryFixture, CacheSortsWhenTheTailPassesAQuarter) {
    // Sorted-prefix length after each registration, for 24 registrations.
    const uint32_t expected[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 17, 17, 17, 17, 17, 23};
    std::vector<CResRef> refs;
    for (uint32_t i = 0; i < 24; ++i) {
        // 7 and 24 share no factor, so the ids 100 to 123 each come once: 100, 107, 114, 121, 104
        // and so on.
        refs.push_back(Load((i * 7) % 24 + 100));  // scrambled order
        // The sort runs before the new entry is appended. Registration 18 sorts the 17 entries
        // present and leaves itself as the tail. At registration 23 the tail is 5 of 22 entries,
        // not over a quarter (5.5); at registration 24 it is 6 of 23, over 5.75, so 23 become
        // sorted.
        EXPECT_EQ(factory->mSortedCount, expected[i]) << "after registration " << i + 1;
    }
    for (uint32_t i = 1; i < factory->mSortedCount; ++i) {
        EXPECT_LT(factory->mCache[i - 1].first.second.mId, factory->mCache[i].first.second.mId);
    }
    // Id 117 was registered last (23 * 7 % 24 = 17) and lies behind the 23 sorted entries, so Find
    // has to search the unsorted tail too.
    for (uint32_t id = 100; id < 124; ++id) {
        CRes* res = factory->Find(NumDesc(id), vdl::dtl::TypeId<CBinRes>());
        ASSERT_NE(res, nullptr) << id;
        EXPECT_EQ(CResLock(res).AsUnsigned(0), id);
    }
    // Collecting inside the sorted prefix keeps it sorted, one shorter.
    CRes* victim = factory->mCache[5].second;
    // The vector holds the only reference to the victim, so clearing that one makes just this
    // entry collectable.
    for (CResRef& ref : refs) {
        if (ref.mRes == victim) ref = CResRef();
    }
    EXPECT_EQ(manager.Garbage(-1), 1);
    EXPECT_EQ(factory->mSortedCount, 22u);
    for (uint32_t i = 1; i < factory->mSortedCount; ++i) {
        EXPECT_LT(factory->mCache[i - 1].first.second.mId, factory->mCache[i].first.second.mId);
    }
    uint32_t found = 0;
    for (uint32_t id = 100; id < 124; ++id) found += factory->Find(NumDesc(id), vdl::dtl::TypeId<CBinRes>()) != nullptr;
    EXPECT_EQ(found, 23u);
}

TEST(QNTFactory, LoadsSharesAndSavesBinaryFiles) {
    restest::LowerTempDir dir;
    ResBuilder b;
    // Cell 0 is a dictionary of one pair whose cells follow it: the key in cell 1, the value in
    // cell 2.
    b.Cell(eDict, 1, 0, 1);
    b.Cell(eId, 0, 0, b.Id("level"));
    b.Cell(eUInt, 0, 0, 42);
    CUnmanagedRes source;
    b.Build(source);
    ASSERT_TRUE(SaveRes(vdl::resFileId((dir.path + "map.qnt").c_str()), source, eCompressionNone, true));

    CResManager manager;
    manager.Init();
    EXPECT_EQ(CResIdQNT<CBinRes>(vdl::resFileId((dir.path + "map.qnt").c_str()), &manager).Load().IsNull(), true)
        << "no binary factory yet";
    manager.AddFactory(vdl::dtl::TypeId<CQNTFactory>(), new (vdl::krt::mem::Alloc(sizeof(CQNTFactory))) CQNTFactory());
    auto* factory = static_cast<CQNTFactory*>(manager.FindFactory(vdl::dtl::TypeId<CQNTFactory>()));
    EXPECT_EQ(factory->mName, TStr("CQNTFactory"));
    {
        // Mixed case names the same lower-cased file: one resource.
        CResRef a = CResIdQNT<CBinRes>(vdl::resFileId((dir.path + "Map.QNT").c_str()), &manager).Load();
        CResRef b2 = CResIdQNT<CBinRes>(vdl::resFileId((dir.path + "map.qnt").c_str()), &manager).Load();
        ASSERT_FALSE(a.IsNull());
        EXPECT_EQ(CResLock(a)(TStr("Level")).AsUnsigned(0), 42u);
        EXPECT_EQ(a.mRes, b2.mRes);
        EXPECT_EQ(a.mRes->mRefCount, 2u);
        EXPECT_STREQ(a.mRes->GetSourceInfo(), (dir.path + "map.qnt").c_str());

        // Save writes the lower-cased name, uncompressed.
        std::filesystem::remove(dir.path + "map.qnt");
        EXPECT_TRUE(a.mRes->Save());
        std::ifstream file(dir.path + "map.qnt", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), "1TNQENON");

        factory->DumpLoadedResources();
        EXPECT_EQ(factory->mCache.size(), 1u);
        EXPECT_EQ(a.mRes->mRefCount, 2u);
    }
    // A missing file: a null reference and one empty entry, reused next time.
    const vdl::resFileId missing((dir.path + "none.qnt").c_str());
    EXPECT_TRUE(CResIdQNT<CBinRes>(missing, &manager).Load().IsNull());
    EXPECT_TRUE(CResIdQNT<CBinRes>(missing, &manager).Load().IsNull());
    // One entry for the map file and one for the missing file, although the latter was asked for
    // twice.
    EXPECT_EQ(factory->mCache.size(), 2u);
    // An empty file id reads nothing.
    CQNTFactory::CRawRes raw;
    EXPECT_FALSE(factory->LoadRaw(CQNTDesc(vdl::resFileId()), raw));
    // Both go: the map resource, whose references ended with the block, and the empty entry of the
    // missing file.
    EXPECT_EQ(manager.Garbage(-1), 2);
    manager.Done();
}
