// Game singletons: creation on first use in the class's own buffer, one
// registration per creation, destruction last created first, and the
// repository's refusal of a 65th entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "vdltest/NotifyCapture.h"
#include "TestProbes.h"

namespace {

using vdl::GR4::CSingleton;
using vdl::GR4::CSingletonRepository;
using vdl::GR4::CSingletonRepositoryProbe;

std::vector<std::string>& Events() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

template <int N>
struct TProbe {
    static constexpr const char* kSingletonName = N == 0 ? "A" : N == 1 ? "B" : "C";
    TProbe() {
        mPointerDuringConstruction = CSingleton<TProbe>::GetPointer();
        Events().push_back(std::string("make ") + kSingletonName);
    }
    ~TProbe() { Events().push_back(std::string("drop ") + kSingletonName); }
    TProbe* mPointerDuringConstruction = nullptr;
};
using A = TProbe<0>;
using B = TProbe<1>;
using C = TProbe<2>;

class Singletons : public testing::Test {
protected:
    void SetUp() override {
        CSingletonRepository::GetInstance().DestroyAll();
        Events().clear();
    }
    void TearDown() override { CSingletonRepository::GetInstance().DestroyAll(); }
};

TEST_F(Singletons, DestroyAllGoesLastCreatedFirstAndClearsEveryInstance) {
    CSingleton<A>::Create();
    CSingleton<B>::Create();
    CSingleton<C>::Create();
    CSingletonRepository& repository = CSingletonRepository::GetInstance();
    ASSERT_EQ(CSingletonRepositoryProbe(repository).GetCount(), 3);
    EXPECT_STREQ(repository.GetName(2), "C");
    repository.DestroyAll();
    EXPECT_EQ(Events(), (std::vector<std::string>{"make A", "make B", "make C", "drop C", "drop B", "drop A"}));
    EXPECT_EQ(CSingleton<A>::GetPointer(), nullptr);
    EXPECT_EQ(CSingleton<B>::GetPointer(), nullptr);
    EXPECT_EQ(CSingleton<C>::GetPointer(), nullptr);
    EXPECT_EQ(CSingletonRepositoryProbe(repository).GetCount(), 0);
    repository.DestroyAll();
    EXPECT_EQ(Events().size(), 6u) << "a second DestroyAll finds nothing to destroy";
}

TEST_F(Singletons, CreateTwiceConstructsAndRegistersOnce) {
    CSingleton<A>::Create();
    CSingleton<A>::Create();
    EXPECT_EQ(Events(), std::vector<std::string>{"make A"});
    EXPECT_EQ(CSingletonRepositoryProbe(CSingletonRepository::GetInstance()).GetCount(), 1);
}

TEST_F(Singletons, LivesInItsBufferAndIsFoundDuringItsOwnConstruction) {
    A& a = CSingleton<A>::Get();
    EXPECT_EQ(static_cast<void*>(&a), CSingleton<A>::GetBuffer()) << "never on the heap";
    EXPECT_EQ(a.mPointerDuringConstruction, &a) << "the pointer is set before the constructor runs";
}

TEST_F(Singletons, UsedAgainAfterDestroyAllItIsRebuiltAndRegisteredLast) {
    CSingleton<A>::Create();
    CSingleton<B>::Create();
    CSingletonRepository::GetInstance().DestroyAll();
    CSingleton<C>::Create();
    A& again = CSingleton<A>::Get();
    EXPECT_EQ(static_cast<void*>(&again), CSingleton<A>::GetBuffer());
    CSingletonRepository& repository = CSingletonRepository::GetInstance();
    ASSERT_EQ(CSingletonRepositoryProbe(repository).GetCount(), 2);
    EXPECT_STREQ(repository.GetName(1), "A") << "registered again as the last entry";
    Events().clear();
    repository.DestroyAll();
    EXPECT_EQ(Events(), (std::vector<std::string>{"drop A", "drop C"}));
}

int gDestroyed = 0;
void CountDestroy(void*) { ++gDestroyed; }

TEST_F(Singletons, ASixtyFifthEntryIsRefusedWithAReport) {
    CSingletonRepository& repository = CSingletonRepository::GetInstance();
    gDestroyed = 0;
    for (int i = 0; i < CSingletonRepository::kSlotCount; ++i) {
        ASSERT_TRUE(repository.Add(&gDestroyed, &CountDestroy, "filler"));
    }
    vdltest::NotifyCapture reports;
    EXPECT_FALSE(repository.Add(&gDestroyed, &CountDestroy, "extra"));
    EXPECT_TRUE(reports.Contains("extra")) << "the refusal names the entry";
    EXPECT_EQ(CSingletonRepositoryProbe(repository).GetCount(), CSingletonRepository::kSlotCount);
    repository.DestroyAll();
    EXPECT_EQ(gDestroyed, CSingletonRepository::kSlotCount) << "every registered entry destroyed, no more";
}

}  // namespace
