#include "dtl/CRefCount.h"

#include <gtest/gtest.h>

#include <vector>

#include "dtl/CRefPtr.h"
#include "dtl/any_ptr.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::dtl::CRefCount;
using vdl::dtl::CRefPtr;
using vdl::dtl::CRefPtrConst;

struct Counted : CRefCount {
    static int sDestroyed;
    int mValue = 0;
    ~Counted() override { ++sDestroyed; }
};
int Counted::sDestroyed = 0;

// CRefCount is not the first base: its address differs from the object's.
struct Payload {
    long mWords[3] = {1, 2, 3};
    virtual ~Payload() = default;
};
struct OffsetCounted : Payload, CRefCount {
    static int sDestroyed;
    ~OffsetCounted() override { ++sDestroyed; }
};
int OffsetCounted::sDestroyed = 0;

// Returns itself to a recycler instead of being freed.
struct Recycled : CRefCount {
    static std::vector<Recycled*> sReturned;
    void DeleteMe() override { sReturned.push_back(this); }
};
std::vector<Recycled*> Recycled::sReturned;

TEST(CRefCount, LastReferenceDeletes) {
    Counted::sDestroyed = 0;
    Counted* object = new Counted;
    ASSERT_NE(object, nullptr);
    {
        CRefPtr<Counted> a(object);
        EXPECT_EQ(object->GetRefCount(), 1u);
        CRefPtr<Counted> b = a;
        CRefPtrConst<Counted> c(b);
        EXPECT_EQ(object->GetRefCount(), 3u);
        a.Reset();
        EXPECT_FALSE(a);
        EXPECT_EQ(object->GetRefCount(), 2u);
        b = b;
        EXPECT_EQ(object->GetRefCount(), 2u) << "self-assignment keeps the count";
        b = nullptr;
        EXPECT_EQ(Counted::sDestroyed, 0);
        EXPECT_EQ(c->mValue, 0);
    }
    EXPECT_EQ(Counted::sDestroyed, 1);
}

TEST(CRefCount, DefaultDeleteMeFreesObjectWhoseCountIsNotFirstBase) {
    OffsetCounted::sDestroyed = 0;
    OffsetCounted* object = new OffsetCounted;
    ASSERT_NE(static_cast<void*>(static_cast<CRefCount*>(object)), static_cast<void*>(object));
    CRefPtr<OffsetCounted> p(object);
    p.Reset();
    EXPECT_EQ(OffsetCounted::sDestroyed, 1) << "freed through the object's own address";
}

TEST(CRefCount, OverriddenDeleteMeRecycles) {
    Recycled::sReturned.clear();
    Recycled object;
    {
        CRefPtr<Recycled> p(&object);
        CRefPtr<Recycled> q(p);
    }
    EXPECT_EQ(Recycled::sReturned, (std::vector<Recycled*>{&object}));
}

TEST(CRefCount, CopyStartsUncountedAndOverReleaseIsReported) {
    Counted original;
    original.AddRef();
    Counted copy(original);
    EXPECT_EQ(copy.GetRefCount(), 0u);
    copy = original;
    EXPECT_EQ(copy.GetRefCount(), 0u);
    vdltest::NotifyCapture capture;
    copy.Release();
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(copy.GetRefCount(), 0u);
}

TEST(any_ptr, ReadsBackOnlyAsItsOwnType) {
    int number = 4;
    double real = 2.5;
    vdl::dtl::any_ptr p(&number);
    EXPECT_EQ(p.get<int>(), &number);
    EXPECT_EQ(p.get<const int>(), &number);
    EXPECT_EQ(p.get<unsigned>(), nullptr);
    EXPECT_EQ(p.get<double>(), nullptr);
    p = &real;
    EXPECT_EQ(p.get<double>(), &real);
    EXPECT_EQ(p.get<int>(), nullptr);
    EXPECT_EQ(vdl::dtl::any_ptr().get<int>(), nullptr);
}

TEST(any_ptr, TypeIdsAreDistinctFullPointers) {
    using vdl::dtl::TypeId;
    static_assert(sizeof(vdl::dtl::TTypeId) == sizeof(void*), "no truncated identities");
    const vdl::dtl::TTypeId ids[] = {TypeId<int>(),  TypeId<unsigned>(), TypeId<long>(),
                                     TypeId<char>(), TypeId<int*>(),     TypeId<Counted>()};
    for (size_t i = 0; i < 6; ++i) {
        for (size_t j = i + 1; j < 6; ++j) EXPECT_NE(ids[i], ids[j]) << i << " vs " << j;
    }
    EXPECT_EQ(TypeId<int>(), TypeId<const int>());
}

}  // namespace
