/*
 * Tests the pool that hands out shape ids. Records live in buckets of 32 and are linked by index
 * into two closed rings, one of free and one of used records; registering moves a record from the
 * first to the second, and a release that ends its use moves it back. The tests follow the rings
 * through Ring, and read the lock count of a shared cube resource to see whether descriptors are
 * really created and destroyed. The last test goes through the public handle instead of the class
 * itself.
 */
#include "phy/CShapeManager.h"

#include <gtest/gtest.h>

#include "PhyMeshFixture.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

using namespace phytest;
using vdl::phy::CShapeManager;
using vdl::res::CResLock;

namespace {

class ShapeManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::phyAPI::Init(nullptr));
        ASSERT_TRUE(BuildResource(Cube(), mCube));
    }
    void TearDown() override { vdl::phyAPI::Shutdown(); }

    // The ring from `head`, following next (bounded by the record count).
    std::vector<unsigned> Ring(const CShapeManager& m, uint16_t head) {
        std::vector<unsigned> out;
        if (head == CShapeManager::kNone) return out;
        unsigned i = head;
        // The bound is one more than the number of records, so a damaged ring that never returns
        // to its head ends in a failure instead of an endless loop.
        for (size_t n = 0; n <= m.GetNumBuckets() * 32; ++n) {
            out.push_back(i);
            const auto* r = m.Record(i);
            EXPECT_EQ(m.Record(r->mNext)->mPrev, i) << "links are symmetric";
            i = r->mNext;
            if (i == head) return out;
        }
        ADD_FAILURE() << "ring does not close";
        return out;
    }

    vdl::res::CUnmanagedRes mCube;
};

}  // namespace

TEST_F(ShapeManager, FreshPoolRingsRunInSlotOrder) {
    CShapeManager m;
    EXPECT_EQ(m.GetNumBuckets(), 1u);
    EXPECT_EQ(m.GetCount(), 0u);
    EXPECT_EQ(m.GetUsedHead(), CShapeManager::kNone);
    const std::vector<unsigned> ring = Ring(m, m.GetFreeHead());
    ASSERT_EQ(ring.size(), 32u);
    for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(ring[i], i);
    EXPECT_EQ(m.Record(0)->mPrev, 31u);
}

TEST_F(ShapeManager, EveryRegistrationMakesItsOwnDescriptor) {
    CShapeManager m;
    const unsigned a = m.RegisterShape(CResLock(&mCube), false, nullptr);
    int user = 0;
    // The resource is the same as for the first call, yet ids and descriptors must differ:
    // registrations are not merged, which lets each carry its own user data.
    const unsigned b = m.RegisterShape(CResLock(&mCube), false, &user);
    EXPECT_NE(a, b);
    EXPECT_NE(m.AsTriMesh(a), m.AsTriMesh(b));
    EXPECT_EQ(m.AsTriMesh(a)->mNumFaces, 12u);
    EXPECT_TRUE(m.AsTriMesh(b)->mIsConvex);
    EXPECT_EQ(m.Record(b)->mUserData, &user);
    EXPECT_EQ(m.GetCount(), 2u);
    EXPECT_EQ(mCube.mLockCount, 2u) << "each descriptor holds its lock";
    m.Clear();
    EXPECT_EQ(mCube.mLockCount, 0u);
}

TEST_F(ShapeManager, TakingTheLastFreeRecordAddsABucket) {
    CShapeManager m;
    // An empty lock still takes up a record, so the pool can be filled without building meshes.
    // Ids 0 to 30 are used here and one free record is left.
    for (int i = 0; i < 31; ++i) m.RegisterShape(CResLock(), false, nullptr);
    EXPECT_EQ(m.GetNumBuckets(), 1u);
    EXPECT_EQ(m.RegisterShape(CResLock(), false, nullptr), 31u);
    EXPECT_EQ(m.GetNumBuckets(), 2u) << "the 32nd registration allocates the next bucket";
    // The new bucket is added while the last record is being taken, so the free ring is not left
    // empty after a registration.
    EXPECT_EQ(m.GetFreeHead(), 32u);
    EXPECT_EQ(Ring(m, m.GetUsedHead()).size(), 32u);
    EXPECT_EQ(Ring(m, m.GetFreeHead()).size(), 32u);
    EXPECT_EQ(m.RegisterShape(CResLock(), false, nullptr), 32u);
}

TEST_F(ShapeManager, UseCountsKeepAndReleaseOrder) {
    CShapeManager m;
    // Released without use: freed at once and placed right after the free head.
    const unsigned a = m.RegisterShape(CResLock(&mCube), false, nullptr);
    m.ReleaseShape(a);
    EXPECT_EQ(m.GetCount(), 0u);
    EXPECT_EQ(m.Record(a)->mKind, 0);
    EXPECT_EQ(mCube.mLockCount, 0u);
    // In numbers: a is 0 and the free head has moved on to 1. Releasing 0 makes the ring 1, 0, 2
    // and so on, so the next two registrations return 1 and then 0.
    const unsigned head = m.GetFreeHead();
    EXPECT_EQ(m.RegisterShape(CResLock(), false, nullptr), head);
    EXPECT_EQ(m.RegisterShape(CResLock(), false, nullptr), a) << "the released record comes next";
    // Two uses, two releases.
    const unsigned b = m.RegisterShape(CResLock(&mCube), false, nullptr);
    EXPECT_EQ(m.UseShape(b), b);
    m.UseShape(b);
    m.ReleaseShape(b);
    EXPECT_EQ(m.Record(b)->mUseCount, 1u);
    EXPECT_EQ(m.Record(b)->mKind, 2);
    const uint16_t before = m.GetCount();
    // The first release only lowered the count from 2 to 1; this one brings it to 0 and frees the
    // record, since it was registered without the keep flag.
    m.ReleaseShape(b);
    EXPECT_EQ(m.GetCount(), before - 1);
    // Kept records survive releases at use count 0.
    const unsigned k = m.RegisterShape(CResLock(&mCube), true, nullptr);
    for (int i = 0; i < 3; ++i) m.ReleaseShape(k);
    EXPECT_EQ(m.Record(k)->mKind, 2);
    EXPECT_EQ(m.Record(k)->mUseCount, 0u);
    m.Clear();
    EXPECT_EQ(m.GetCount(), 0u);
    EXPECT_EQ(m.GetNumBuckets(), 1u);
    EXPECT_EQ(mCube.mLockCount, 0u) << "Clear frees kept records too";
}

TEST_F(ShapeManager, BadIdsAreReportedAndIgnored) {
    CShapeManager m;
    const unsigned a = m.RegisterShape(CResLock(), false, nullptr);
    m.ReleaseShape(a);
    // If the second release went through, the record would be linked into the free ring twice and
    // the count would drop below zero. The ring walk at the end would notice the first.
    m.ReleaseShape(a);
    m.UseShape(4000);
    EXPECT_EQ(m.AsTriMesh(4000), nullptr);
    EXPECT_EQ(m.GetCount(), 0u) << "a second release of a freed id changes nothing";
    EXPECT_EQ(Ring(m, m.GetFreeHead()).size(), 32u);
}

TEST_F(ShapeManager, HandleRegistersBinaryResourcesOnly) {
    vdl::phyShapeManager shapes = vdl::phyAPI::GetShapeManager();
    // An unmanaged resource is not a binary resource: the record is empty.
    const unsigned other = shapes.RegisterShape(vdl::res::CResRef(&mCube, 0), false, nullptr);
    CShapeManager* m = vdl::phyShapeManager::GetImp(shapes);
    EXPECT_FALSE(m->AsTriMesh(other)->mValid);
    vdl::res::CUnmanagedRes bin(mCube);
    // The handle decides by type id, so a copy of the cube marked as a binary resource is accepted
    // where the unmarked one got an empty record.
    bin.mTypeId = vdl::dtl::TypeId<vdl::res::CBinRes>();
    const unsigned id = shapes.RegisterShape(vdl::res::CResRef(&bin, 3), false, nullptr);
    EXPECT_TRUE(m->AsTriMesh(id)->mValid) << "the root is taken whatever the cell index";
    EXPECT_EQ(shapes.GetNumShapes(), 2u);
    EXPECT_EQ(bin.mRefCount, 0u) << "the handle keeps no reference";
    shapes.ReleaseShape(id);
    EXPECT_EQ(bin.mLockCount, 0u);
}
