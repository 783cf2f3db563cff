/*
 * Checks the reference-counted base class, its smart pointers and the type-checked any_ptr. The
 * helper types vary how an object ends: plain deletion, a count that lies at an offset in the
 * object, recycling instead of freeing, and a kind with its own allocation. They record that end
 * in static members, so tests that read these reset them first. Leaks and wrong frees show as
 * differences in the global memory statistics taken before and after.
 */
#include "dtl/CRefCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dtl/CRefPtr.h"
#include "dtl/any_ptr.h"
#include "krt/mem/Mem.h"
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

// A kind whose objects start a cache line.
struct OnLine : CRefCount {
    static int sDestroyed;
    // Being noexcept, this operator may return null, and the new expression then yields null
    // without running the constructor, which is why the test checks the pointer.
    static void* operator new(std::size_t size) noexcept { return CRefCount::AllocateOnLine(size); }
    // The virtual destructor makes a delete through CRefCount reach this operator, so the block
    // goes back the way it was obtained.
    static void operator delete(void* object) noexcept { CRefCount::FreeOnLine(object); }
    char mBytes[120] = {};
    ~OnLine() override { ++sDestroyed; }
};
int OnLine::sDestroyed = 0;

uint32_t LiveBlocks() { return vdl::krt::mem::GetMemoryStatistics(vdl::krt::mem::GLOBAL_STATS).mBlockCount; }
uint32_t UsedBytes() { return vdl::krt::mem::GetMemoryStatistics(vdl::krt::mem::GLOBAL_STATS).mUsedBytes; }

TEST(CRefCount, AllocateOnLineStartsALineAndFreesItsBlock) {
    const uint32_t blocks = LiveBlocks();
    const uint32_t used = UsedBytes();
    std::vector<void*> held;
    // 63, 64 and 65 bytes test both sides of a 64-byte boundary.
    for (std::size_t size : {1u, 8u, 56u, 63u, 64u, 65u, 120u, 632u, 4096u}) {
        void* object = CRefCount::AllocateOnLine(size);
        ASSERT_NE(object, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % CRefCount::kLineSize, 0u) << size;
        // Fills the object to its last byte, so bookkeeping that overlapped it would be damaged
        // and show when freed.
        std::memset(object, 0xA5, size);
        held.push_back(object);
    }
    EXPECT_EQ(LiveBlocks(), blocks + held.size()) << "one block an object";
    // Freeing reads the word before each object, which the writes must not reach.
    for (void* object : held) CRefCount::FreeOnLine(object);
    EXPECT_EQ(LiveBlocks(), blocks);
    EXPECT_EQ(UsedBytes(), used) << "each block itself freed, not the object's address";
    CRefCount::FreeOnLine(nullptr);
    EXPECT_EQ(LiveBlocks(), blocks);
    // The first size fits 32 bits but leaves just 8 bytes for bookkeeping and alignment; SIZE_MAX
    // would wrap to a small number once anything is added.
    EXPECT_EQ(CRefCount::AllocateOnLine(std::size_t(UINT32_MAX) - 8u), nullptr);
    EXPECT_EQ(CRefCount::AllocateOnLine(SIZE_MAX), nullptr);
    EXPECT_EQ(LiveBlocks(), blocks);
}

TEST(CRefCount, KindOnItsOwnLineIsDeletedByItsLastReference) {
    OnLine::sDestroyed = 0;
    const uint32_t blocks = LiveBlocks();
    {
        std::vector<CRefPtr<OnLine>> objects;
        for (int i = 0; i < 8; ++i) {
            objects.emplace_back(new OnLine);
            ASSERT_TRUE(objects.back());
            EXPECT_EQ(reinterpret_cast<uintptr_t>(objects.back().Get()) % CRefCount::kLineSize, 0u);
            std::memset(objects.back()->mBytes, i, sizeof(objects.back()->mBytes));
        }
        EXPECT_EQ(LiveBlocks(), blocks + 8u);
        // The vector and kept now share object 3, so clearing drops eight references but destroys
        // seven objects.
        CRefPtr<OnLine> kept = objects[3];
        objects.clear();
        EXPECT_EQ(OnLine::sDestroyed, 7);
        EXPECT_EQ(kept->mBytes[0], 3);
    }
    EXPECT_EQ(OnLine::sDestroyed, 8);
    EXPECT_EQ(LiveBlocks(), blocks);
}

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
    // Without this difference the test could not tell a free through the wrong address from a
    // right one.
    ASSERT_NE(static_cast<void*>(static_cast<CRefCount*>(object)), static_cast<void*>(object));
    CRefPtr<OffsetCounted> p(object);
    p.Reset();
    EXPECT_EQ(OffsetCounted::sDestroyed, 1) << "freed through the object's own address";
}

TEST(CRefCount, OverriddenDeleteMeRecycles) {
    Recycled::sReturned.clear();
    // Lives on the stack, so the test also relies on the override replacing the default deletion;
    // two references must lead to one DeleteMe.
    Recycled object;
    {
        CRefPtr<Recycled> p(&object);
        CRefPtr<Recycled> q(p);
    }
    EXPECT_EQ(Recycled::sReturned, (std::vector<Recycled*>{&object}));
}

TEST(CRefCount, CopyStartsUncountedAndOverReleaseIsReported) {
    Counted original;
    // Raises the count to 1, so that a copied count would be visible as 1 instead of 0.
    original.AddRef();
    Counted copy(original);
    EXPECT_EQ(copy.GetRefCount(), 0u);
    copy = original;
    EXPECT_EQ(copy.GetRefCount(), 0u);
    vdltest::NotifyCapture capture;
    // Releasing at 0 must neither wrap the count nor delete this stack object.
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
    // Same size as int, yet a different type, so it must not match.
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
    // Compares each of the 15 pairs once.
    for (size_t i = 0; i < 6; ++i) {
        for (size_t j = i + 1; j < 6; ++j) EXPECT_NE(ids[i], ids[j]) << i << " vs " << j;
    }
    EXPECT_EQ(TypeId<int>(), TypeId<const int>());
}

}  // namespace
