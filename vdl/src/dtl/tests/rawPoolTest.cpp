#include "dtl/rawPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "dtl/objectPool.h"
#include "krt/mem/Mem.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::dtl::rawPool;
constexpr uint32_t kFooter = sizeof(rawPool::TPage);

// Records every visited object; answers false for one chosen object.
struct PoolVisitLog {
    std::vector<const void*> mVisited;
    const void* mRefuse = nullptr;
    bool Visit(void* object) {
        mVisited.push_back(object);
        return object != mRefuse;
    }
    bool VisitConst(const void* object) {
        mVisited.push_back(object);
        return object != mRefuse;
    }
};

TEST(rawPool, FooterIsFourWords) {
    EXPECT_EQ(kFooter, 4 * sizeof(void*));
}

TEST(rawPool, ObjectsPerPageFromPageSize) {
    struct Case {
        uint32_t objectSize, pageSize, expected;
    } cases[] = {
        {8, 10 * 8 + kFooter, 10},       {8, 10 * 8 + kFooter - 1, 9},
        {24, 10 * 24 + kFooter, 10},     {24, 10 * 24 + kFooter - 1, 9},
        {64, 10 * 64 + kFooter, 10},     {64, 10 * 64 + kFooter - 1, 9},
        {12, 10 * 16 + kFooter, 10},  // rounded up to 16 so links stay aligned
        {1, 4 * 8 + kFooter, 4},      // at least a pointer
        {8, 8 + kFooter, 1},
    };
    for (const Case& c : cases) {
        rawPool pool;
        ASSERT_TRUE(pool.Init(c.objectSize, c.pageSize, "t", 0));
        EXPECT_EQ(pool.GetObjectsPerPage(), c.expected)
            << "object " << c.objectSize << " page " << c.pageSize;
    }
}

TEST(rawPool, EleventhAllocAddsPageThatStandsFirst) {
    rawPool pool;
    ASSERT_TRUE(pool.Init(16, 10 * 16 + kFooter, "Pool for Tests", 3));
    EXPECT_EQ(pool.GetTag(), 3u);
    EXPECT_STREQ(pool.GetName(), "Pool for Tests");
    std::vector<void*> first;
    for (int i = 0; i < 10; ++i) first.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetPageCount(), 1u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(static_cast<char*>(first[i]), static_cast<char*>(first[0]) + 16 * i)
            << "objects lie in address order from the page start";
    }
    const void* firstPage = pool.PageOf(first[0]);
    EXPECT_EQ(firstPage, first[0]);
    void* eleventh = pool.Alloc();
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(pool.GetPageCount(), 2u);
    EXPECT_NE(pool.PageOf(eleventh), firstPage);
    EXPECT_EQ(pool.FirstPage()->mFreeList, static_cast<char*>(eleventh) + 16)
        << "the new page stands first";
    EXPECT_EQ(pool.GetLiveCount(), 11u);
    for (void* p : first) pool.Free(p);
    pool.Free(eleventh);
}

TEST(rawPool, EmptySecondPageIsFreedOnlyPageKept) {
    rawPool pool;
    ASSERT_TRUE(pool.Init(8, 4 * 8 + kFooter, "t", 0));
    std::vector<void*> objects;
    for (int i = 0; i < 8; ++i) objects.push_back(pool.Alloc());
    ASSERT_EQ(pool.GetPageCount(), 2u);
    const void* second = pool.PageOf(objects[4]);
    for (int i = 4; i < 8; ++i) pool.Free(objects[i]);
    EXPECT_EQ(pool.GetPageCount(), 1u) << "the emptied page is released";
    EXPECT_EQ(pool.PageOf(objects[4]), nullptr);
    EXPECT_NE(second, pool.PageOf(objects[0]));

    for (int i = 0; i < 4; ++i) pool.Free(objects[i]);
    EXPECT_EQ(pool.GetPageCount(), 1u) << "the last page stays";
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    void* again = pool.Alloc();
    EXPECT_EQ(pool.PageOf(again), objects[0]) << "the kept page serves the next Alloc";
    pool.Free(again);
}

TEST(rawPool, FreeMovesPageToFrontSoAllocReusesIt) {
    rawPool pool;
    ASSERT_TRUE(pool.Init(8, 2 * 8 + kFooter, "t", 0));
    void* a = pool.Alloc();
    void* b = pool.Alloc();  // first page full, moved to the back
    void* c = pool.Alloc();  // second page, first
    pool.Free(a);            // first page back to the front
    EXPECT_EQ(pool.Alloc(), a);
    pool.Free(a);
    pool.Free(b);
    pool.Free(c);
}

TEST(rawPool, ForAllVisitsLiveObjectsInPageAndAddressOrder) {
    rawPool pool;
    ASSERT_TRUE(pool.Init(8, 4 * 8 + kFooter, "t", 0));
    std::vector<void*> o;
    for (int i = 0; i < 6; ++i) o.push_back(pool.Alloc());
    pool.Free(o[1]);  // first page moves to the front
    PoolVisitLog log;
    EXPECT_TRUE(pool.ForAll(rawPool::TVisitor(&log, &PoolVisitLog::Visit)));
    EXPECT_EQ(log.mVisited, (std::vector<const void*>{o[0], o[2], o[3], o[4], o[5]}));

    PoolVisitLog refusing;
    refusing.mRefuse = o[2];
    const rawPool& constPool = pool;
    EXPECT_FALSE(constPool.ForAll(rawPool::TConstVisitor(&refusing, &PoolVisitLog::VisitConst)));
    EXPECT_EQ(refusing.mVisited.size(), 5u) << "a false result does not stop the visit";
    EXPECT_TRUE(constPool.ForAll(rawPool::TConstVisitor()));

    for (int i : {0, 2, 3, 4, 5}) pool.Free(o[i]);
    PoolVisitLog none;
    EXPECT_TRUE(constPool.ForAll(rawPool::TConstVisitor(&none, &PoolVisitLog::VisitConst)));
    EXPECT_TRUE(none.mVisited.empty());
}

TEST(rawPool, ClearAllDestroysLiveObjectsAndKeepsPages) {
    static std::vector<void*> sDestroyed;
    sDestroyed.clear();
    rawPool pool;
    ASSERT_TRUE(pool.Init(8, 4 * 8 + kFooter, "t", 0));
    std::vector<void*> o;
    for (int i = 0; i < 7; ++i) o.push_back(pool.Alloc());
    pool.Free(o[5]);
    pool.ClearAll([](void* p) { sDestroyed.push_back(p); });
    EXPECT_EQ(sDestroyed.size(), 6u);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    EXPECT_EQ(pool.GetPageCount(), 2u);
    std::set<void*> before(o.begin(), o.end()), after;
    for (int i = 0; i < 8; ++i) after.insert(pool.Alloc());
    EXPECT_EQ(pool.GetPageCount(), 2u) << "cleared pages serve all slots again";
    before.insert(static_cast<char*>(o[6]) + 8);  // the never-used eighth slot
    EXPECT_EQ(before, after);
    pool.ClearAll(nullptr);
}

TEST(rawPool, EndFreesEmptyPagesAndKeepsLiveObjectsValid) {
    rawPool pool;
    ASSERT_TRUE(pool.Init(8, 2 * 8 + kFooter, "t", 0));
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    void* c = pool.Alloc();
    pool.Free(b);
    pool.Free(c);  // the emptied second page goes at once
    std::memset(a, 0x5a, 8);
    pool.End();
    EXPECT_EQ(pool.GetPageCount(), 0u);
    EXPECT_EQ(pool.GetObjectSize(), 0u);
    EXPECT_EQ(static_cast<unsigned char*>(a)[7], 0x5a) << "live objects stay valid";
    {
        vdltest::NotifyCapture capture;
        EXPECT_EQ(pool.Alloc(), nullptr) << "an ended pool needs Init";
        EXPECT_EQ(capture.Count(), 1u);
    }
    // The forgotten page belongs to the caller now; `a` is its start.
    vdl::krt::mem::Free(a);
}

// Every byte offset inside a page against the modulo rule, for object sizes
// that are powers of two, odd multiples of the pointer size and large ones:
// only an object's start is freed, every other address is reported.
TEST(rawPool, OnlyObjectStartsAreFreedForEverySize) {
    vdltest::NotifyCapture capture;
    for (const uint32_t size : {8u, 16u, 24u, 40u, 56u, 96u, 104u, 200u, 1000u}) {
        rawPool pool;
        const uint32_t objects = 5;
        ASSERT_TRUE(pool.Init(size, objects * size + kFooter, "sizes", 0)) << size;
        ASSERT_EQ(pool.GetObjectSize(), size);
        ASSERT_EQ(pool.GetObjectsPerPage(), objects) << size;
        std::vector<char*> live;
        for (uint32_t i = 0; i < objects; ++i) live.push_back(static_cast<char*>(pool.Alloc()));
        char* start = *std::min_element(live.begin(), live.end());
        for (uint32_t offset = 0; offset < objects * size; ++offset) {
            capture.Clear();
            pool.Free(start + offset);
            if (offset % size == 0) {
                ASSERT_EQ(capture.Count(), 0u) << "size " << size << ", offset " << offset;
                ASSERT_EQ(pool.Alloc(), start + offset) << "the freed slot is handed out again";
            } else {
                ASSERT_TRUE(capture.Contains("no object's start")) << "size " << size << ", offset " << offset;
            }
            ASSERT_EQ(pool.GetLiveCount(), objects);
        }
        for (char* object : live) pool.Free(object);
        ASSERT_EQ(pool.GetLiveCount(), 0u) << "the page goes back with its last object";
    }
}

TEST(rawPool, BadInputIsRefusedWithoutEffect) {
    vdltest::NotifyCapture capture;
    rawPool pool;
    EXPECT_FALSE(pool.Init(64, 63 + kFooter, "small", 0));
    EXPECT_TRUE(capture.Contains("cannot hold")) << "too small a page is reported";
    EXPECT_FALSE(pool.Init(8, 4, "tiny", 0));
    EXPECT_EQ(pool.Alloc(), nullptr);

    ASSERT_TRUE(pool.Init(16, 4 * 16 + kFooter, "t", 0));
    void* a = pool.Alloc();
    EXPECT_FALSE(pool.Init(16, 4 * 16 + kFooter, "again", 0)) << "re-Init while holding pages";
    capture.Clear();
    int local = 0;
    pool.Free(&local);
    pool.Free(nullptr);
    EXPECT_EQ(capture.Count(), 0u) << "foreign addresses are ignored silently";
    pool.Free(static_cast<char*>(a) + 8);
    EXPECT_TRUE(capture.Contains("no object's start"));
    EXPECT_EQ(pool.GetLiveCount(), 1u);
    pool.Free(a);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    capture.Clear();
    pool.Free(a);
    EXPECT_EQ(capture.Count(), 1u) << "a free on a page with nothing live is reported";
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    void* b = pool.Alloc();
    void* c = pool.Alloc();
    EXPECT_NE(b, c) << "the refused frees left the free list intact";
    pool.Free(b);
    pool.Free(c);
}

// Random Alloc/Free against a model: distinct, non-overlapping objects,
// counts and ForAll agree with the set of live objects, whichever form frees.
TEST(rawPool, RandomAllocFreeMatchesModel) {
    std::mt19937 rng(7);
    // Each size freed through Free and through FreeAllocated.
    const struct {
        uint32_t mObjectSize;
        bool mAllocated;
    } cases[] = {{8, false}, {24, false}, {40, false}, {8, true}, {24, true}, {40, true}};
    for (const auto& c : cases) {
        const uint32_t objectSize = c.mObjectSize;
        const bool allocated = c.mAllocated;
        SCOPED_TRACE(testing::Message() << (allocated ? "FreeAllocated" : "Free") << ", size "
                                        << objectSize);
        rawPool pool;
        ASSERT_TRUE(pool.Init(objectSize, 7 * objectSize + kFooter + 5, "model", 0));
        std::map<void*, unsigned char> live;
        for (int step = 0; step < 4000; ++step) {
            if (live.empty() || rng() % 100 < 55) {
                void* p = pool.Alloc();
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(live.count(p), 0u) << "object handed out twice";
                unsigned char fill = static_cast<unsigned char>(rng());
                std::memset(p, fill, objectSize);
                live[p] = fill;
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                const unsigned char* bytes = static_cast<const unsigned char*>(it->first);
                for (uint32_t i = 0; i < objectSize; ++i) {
                    ASSERT_EQ(bytes[i], it->second) << "object overwritten by a neighbour";
                }
                if (allocated) {
                    pool.FreeAllocated(it->first);
                } else {
                    pool.Free(it->first);
                }
                live.erase(it);
            }
            ASSERT_EQ(pool.GetLiveCount(), live.size());
            ASSERT_LE(pool.GetPageCount(), live.size() + 1) << "only the last page may be empty";
        }
        PoolVisitLog log;
        pool.ForAll(rawPool::TVisitor(&log, &PoolVisitLog::Visit));
        std::set<const void*> visited(log.mVisited.begin(), log.mVisited.end()), expected;
        for (auto& kv : live) expected.insert(kv.first);
        EXPECT_EQ(log.mVisited.size(), live.size());
        EXPECT_EQ(visited, expected);
        for (auto& kv : live) pool.Free(kv.first);
    }
}

// Random allocations and frees with spare pages kept: the empty pages the pool
// counts are the pages without a live object, there are never more of them
// than the limit (or the one page a pool keeps), and refilling an emptied
// pool reuses its kept pages.
TEST(rawPool, SparePagesAreCountedBoundedAndReused) {
    std::mt19937 rng(11);
    for (uint32_t spare : {0u, 1u, 3u}) {
        rawPool pool;
        ASSERT_TRUE(pool.Init(16, 5 * 16 + kFooter, "spare", 0));
        pool.SetSparePages(spare);
        std::vector<void*> live;
        for (int step = 0; step < 6000; ++step) {
            // Waves: mostly allocations, then mostly frees.
            const bool filling = (step / 500) % 2 == 0;
            if (live.empty() || rng() % 100 < (filling ? 70u : 25u)) {
                live.push_back(pool.Alloc());
                ASSERT_NE(live.back(), nullptr);
            } else {
                const size_t at = rng() % live.size();
                pool.Free(live[at]);
                live[at] = live.back();
                live.pop_back();
            }
            std::set<const void*> used;
            for (void* object : live) used.insert(pool.PageOf(object));
            ASSERT_EQ(pool.GetEmptyPageCount(), pool.GetPageCount() - used.size())
                << "spare " << spare << " step " << step;
            ASSERT_LE(pool.GetEmptyPageCount(), std::max(spare, 1u)) << "spare " << spare << " step " << step;
        }
        for (void* object : live) pool.Free(object);
        live.clear();
        // Fill four pages, empty them, fill them again: the same pages come back.
        std::set<const void*> first, second;
        for (int i = 0; i < 20; ++i) live.push_back(pool.Alloc());
        for (void* object : live) first.insert(pool.PageOf(object));
        for (void* object : live) pool.Free(object);
        EXPECT_EQ(pool.GetPageCount(), std::max(spare, 1u)) << "kept pages, spare " << spare;
        live.clear();
        for (int i = 0; i < 20; ++i) live.push_back(pool.Alloc());
        for (void* object : live) second.insert(pool.PageOf(object));
        size_t reused = 0;
        for (const void* page : second) reused += first.count(page);
        EXPECT_GE(reused, std::min<size_t>(std::max(spare, 1u), 4)) << "spare " << spare;
        for (void* object : live) pool.Free(object);
    }
}

// Every emptied page kept, in random waves with releases between them: the
// pool never holds more pages than its fullest moment needed, a release frees
// exactly the pages without a live object, and the live objects, their pages
// and later frees are untouched by it.
TEST(rawPool, KeptPagesStayWithinPeakNeedAndReleaseFreesOnlyEmptyOnes) {
    std::mt19937 rng(41);
    const uint32_t perPage = 5;
    rawPool pool;
    ASSERT_TRUE(pool.Init(16, perPage * 16 + kFooter, "kept", 0));
    pool.SetSparePages(UINT32_MAX);
    std::vector<std::pair<void*, uint32_t>> live;  // object, value written into it
    uint32_t peakNeed = 0;
    for (int step = 0; step < 8000; ++step) {
        const bool filling = (step / 400) % 2 == 0;
        const unsigned roll = rng() % 1000;
        if (roll < 6) {
            std::set<const void*> used;
            for (const auto& object : live) used.insert(pool.PageOf(object.first));
            pool.ReleaseEmptyPages();
            ASSERT_EQ(pool.GetPageCount(), used.size()) << "step " << step;
            ASSERT_EQ(pool.GetEmptyPageCount(), 0u) << "step " << step;
            for (const auto& object : live) ASSERT_NE(pool.PageOf(object.first), nullptr) << "step " << step;
            peakNeed = static_cast<uint32_t>(used.size());
        } else if (live.empty() || roll % 100 < (filling ? 70u : 25u)) {
            void* object = pool.Alloc();
            ASSERT_NE(object, nullptr);
            const uint32_t value = static_cast<uint32_t>(rng());
            std::memcpy(object, &value, sizeof value);
            live.emplace_back(object, value);
        } else {
            const size_t at = rng() % live.size();
            uint32_t value;
            std::memcpy(&value, live[at].first, sizeof value);
            ASSERT_EQ(value, live[at].second) << "step " << step << ": a live object was overwritten";
            pool.Free(live[at].first);
            live[at] = live.back();
            live.pop_back();
        }
        peakNeed = std::max(peakNeed, static_cast<uint32_t>((live.size() + perPage - 1) / perPage));
        ASSERT_LE(pool.GetPageCount(), peakNeed) << "step " << step;
        ASSERT_EQ(pool.GetLiveCount(), live.size());
    }
    for (const auto& object : live) pool.Free(object.first);
    EXPECT_EQ(pool.GetEmptyPageCount(), pool.GetPageCount()) << "every page kept, none live";
    pool.ReleaseEmptyPages();
    EXPECT_EQ(pool.GetPageCount(), 0u);
    void* again = pool.Alloc();
    EXPECT_NE(again, nullptr) << "a released pool takes a new page";
    EXPECT_EQ(pool.GetPageCount(), 1u);
    pool.Free(again);
}

// Many pages freed in shuffled order: each Free finds its object's page (the
// one whose range holds it), moves that page to the front of the list, and
// addresses in no page, or in a page's footer, are ignored.
TEST(rawPool, ShuffledFreeFindsEveryPageAndMovesItFirst) {
    rawPool pool;
    const uint32_t pageSize = 16 * 32 + kFooter;
    ASSERT_TRUE(pool.Init(32, pageSize, "shuffle", 0));
    std::vector<void*> objects;
    for (int i = 0; i < 16 * 40; ++i) objects.push_back(pool.Alloc());
    ASSERT_EQ(pool.GetPageCount(), 40u);
    // Page of each object, from the order of allocation: 16 objects per page.
    std::map<const void*, const void*> pageOf;
    for (size_t i = 0; i < objects.size(); ++i) {
        pageOf[objects[i]] = objects[i - i % 16];
        ASSERT_EQ(pool.PageOf(objects[i]), objects[i - i % 16]) << "object " << i;
    }
    int outside = 0;
    vdltest::NotifyCapture capture;
    pool.Free(&outside);
    pool.Free(static_cast<char*>(objects[15]) + 32 + 8);  // inside the first page's footer
    EXPECT_EQ(pool.GetLiveCount(), objects.size()) << "foreign addresses change nothing";
    std::shuffle(objects.begin(), objects.end(), std::mt19937(3));
    for (size_t i = 0; i < objects.size(); ++i) {
        const void* page = pageOf[objects[i]];
        const bool lastOnPage =
            std::count_if(objects.begin() + long(i) + 1, objects.end(),
                          [&](void* o) { return pageOf[o] == page; }) == 0;
        const uint32_t pagesBefore = pool.GetPageCount();
        pool.Free(objects[i]);
        if (!lastOnPage || pagesBefore == 1) {
            ASSERT_EQ(static_cast<const void*>(pool.FirstPage()),
                      static_cast<const char*>(page) + 16 * 32)
                << "the freed object's page stands first, step " << i;
        }
        ASSERT_EQ(pool.GetLiveCount(), objects.size() - i - 1);
    }
    EXPECT_EQ(pool.GetPageCount(), 1u) << "emptied pages are released but the last";
}

// PageOf against a sorted model of the page ranges, for page counts on both
// sides of the switch between the two index searches: page starts, the bytes
// around them and the footers, random addresses, and again as shuffled frees
// release pages.
TEST(rawPool, PageOfMatchesSortedModelForAnyPageCount) {
    constexpr uint32_t kPerPage = 4, kSize = 16, kArea = kPerPage * kSize;
    std::mt19937_64 rng(5);
    for (const uint32_t pages : {1u, 2u, 15u, 16u, 17u, 40u, 200u}) {
        SCOPED_TRACE(testing::Message() << pages << " pages");
        rawPool pool;
        ASSERT_TRUE(pool.Init(kSize, kArea + kFooter, "index", 0));
        std::vector<void*> objects;
        for (uint32_t i = 0; i < pages * kPerPage; ++i) objects.push_back(pool.Alloc());
        ASSERT_EQ(pool.GetPageCount(), pages);
        std::set<uintptr_t> starts;
        for (size_t i = 0; i < objects.size(); i += kPerPage) starts.insert(reinterpret_cast<uintptr_t>(objects[i]));
        const auto modelPageOf = [&](uintptr_t address) -> const void* {
            auto it = starts.upper_bound(address);
            if (it == starts.begin()) return nullptr;
            --it;
            return address < *it + kArea ? reinterpret_cast<const void*>(*it) : nullptr;
        };
        const auto checkAll = [&](const char* when) {
            std::vector<uintptr_t> probes;
            for (uintptr_t start : starts) {
                for (uintptr_t at : {start - 1, start, start + 1, start + kArea - 1, start + kArea,
                                     start + kArea + kFooter - 1, start + kArea + kFooter}) {
                    probes.push_back(at);
                }
            }
            const uintptr_t low = *starts.begin() - 4096, span = *starts.rbegin() - low + 8192;
            for (int i = 0; i < 400; ++i) probes.push_back(low + rng() % span);
            for (uintptr_t at : probes) {
                ASSERT_EQ(pool.PageOf(reinterpret_cast<const void*>(at)), modelPageOf(at))
                    << when << ", address " << std::hex << at;
            }
        };
        checkAll("full");
        std::shuffle(objects.begin(), objects.end(), rng);
        for (size_t i = 0; i < objects.size(); ++i) {
            const void* page = pool.PageOf(objects[i]);
            pool.Free(objects[i]);
            if (pool.PageOf(objects[i]) == nullptr) {
                starts.erase(reinterpret_cast<uintptr_t>(page));
                ASSERT_EQ(pool.GetPageCount(), starts.size());
                if (starts.size() % 8 == 3) checkAll("after releases");
            }
        }
        EXPECT_EQ(pool.GetPageCount(), 1u);
    }
}

// Random Alloc, Free and ClearAll against a page-by-page model of a chain
// with every link written out: a page's chain starts as all its objects in
// address order and takes each freed object at its head, so Alloc hands out
// exactly the model's head of the page it picks, the front page's mFreeList
// is that head, and ForAll sees exactly the model's live objects.
TEST(rawPool, ChainOrderMatchesFullyLinkedModel) {
    std::mt19937 rng(23);
    for (const uint32_t objectSize : {8u, 24u, 40u}) {
        SCOPED_TRACE(testing::Message() << "size " << objectSize);
        const uint32_t perPage = 6;
        rawPool pool;
        ASSERT_TRUE(pool.Init(objectSize, perPage * objectSize + kFooter, "chain", 0));
        pool.SetSparePages(rng() % 3);
        std::map<const void*, std::vector<void*>> chains;  // page start -> chain, head last
        std::set<void*> live;
        const auto fullChain = [&](const void* page) {
            std::vector<void*> chain;
            for (uint32_t i = perPage; i-- > 0;) {
                chain.push_back(const_cast<char*>(static_cast<const char*>(page)) + i * objectSize);
            }
            return chain;
        };
        for (int step = 0; step < 5000; ++step) {
            const unsigned roll = rng() % 1000;
            if (roll < 4) {
                pool.ClearAll(nullptr);
                live.clear();
                for (auto& kv : chains) kv.second = fullChain(kv.first);
            } else if (live.empty() || roll < 560) {
                void* p = pool.Alloc();
                ASSERT_NE(p, nullptr);
                const void* page = pool.PageOf(p);
                if (chains.count(page) == 0) chains[page] = fullChain(page);
                std::vector<void*>& chain = chains[page];
                ASSERT_FALSE(chain.empty()) << "step " << step << ": Alloc from a full page";
                ASSERT_EQ(p, chain.back()) << "step " << step << ": not the head of its page's chain";
                chain.pop_back();
                live.insert(p);
                std::memset(p, 0xa5, objectSize);  // objects overwrite their links
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                void* p = *it;
                const void* page = pool.PageOf(p);
                live.erase(it);
                if (rng() % 2) {
                    pool.Free(p);
                } else {
                    pool.FreeAllocated(p);
                }
                if (pool.PageOf(p) == nullptr) {
                    chains.erase(page);  // released with its last object
                } else {
                    chains[page].push_back(p);
                }
            }
            const rawPool::TPage* front = pool.FirstPage();
            ASSERT_NE(front, nullptr);
            const void* frontStart = reinterpret_cast<const char*>(front) - perPage * objectSize;
            ASSERT_EQ(chains.count(frontStart), 1u) << "step " << step;
            const std::vector<void*>& frontChain = chains[frontStart];
            ASSERT_EQ(front->mFreeList, frontChain.empty() ? nullptr : frontChain.back()) << "step " << step;
            ASSERT_EQ(pool.GetLiveCount(), live.size());
            if (step % 50 == 0) {
                PoolVisitLog log;
                pool.ForAll(rawPool::TVisitor(&log, &PoolVisitLog::Visit));
                ASSERT_EQ(std::set<const void*>(log.mVisited.begin(), log.mVisited.end()),
                          std::set<const void*>(live.begin(), live.end()))
                    << "step " << step;
                ASSERT_EQ(log.mVisited.size(), live.size()) << "step " << step;
            }
        }
        for (void* p : live) pool.Free(p);
    }
}

struct PooledCounter {
    static int sLive;
    int mValue;
    explicit PooledCounter(int value) : mValue(value) { ++sLive; }
    ~PooledCounter() { --sLive; }
};
int PooledCounter::sLive = 0;

TEST(objectPool, ClearAllRunsDestructors) {
    vdl::dtl::objectPool<PooledCounter> pool;
    ASSERT_TRUE(pool.Init(512, "Pool for Counters", 0));
    for (int i = 0; i < 40; ++i) new (pool.Alloc()) PooledCounter(i);
    PooledCounter* last = new (pool.Alloc()) PooledCounter(99);
    last->~PooledCounter();
    pool.Free(last);
    EXPECT_EQ(PooledCounter::sLive, 40);
    pool.ClearAll();
    EXPECT_EQ(PooledCounter::sLive, 0);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
}

// Without a destructor to run, ClearAll skips the objects but still frees
// every slot: the same pages serve as many objects again.
TEST(objectPool, ClearAllOfTrivialObjectsFreesEverySlot) {
    struct TPlain {
        void* mLink;
        uint32_t mValue;
    };
    static_assert(std::is_trivially_destructible<TPlain>::value, "the case under test");
    vdl::dtl::objectPool<TPlain> pool;
    ASSERT_TRUE(pool.Init(256, "Pool for plain objects", 0));
    std::vector<TPlain*> before;
    for (int i = 0; i < 30; ++i) before.push_back(pool.Alloc());
    pool.Free(before.front());
    pool.Free(before.back());
    std::set<void*> after;
    const auto pages = pool.GetPageCount();
    pool.ClearAll();
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    for (int i = 0; i < 30; ++i) after.insert(pool.Alloc());
    EXPECT_EQ(after.size(), 30u);
    EXPECT_EQ(pages, pool.GetPageCount()) << "the cleared slots serve the new objects, no page is added";
    EXPECT_EQ(pool.GetLiveCount(), 30u);
    pool.ClearAll();  // End keeps pages with live objects
}

}  // namespace
