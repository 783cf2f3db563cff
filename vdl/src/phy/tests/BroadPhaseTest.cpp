// Broad phases against an exact all-pairs check over random scenes that add,
// move and remove proxies, step after step, with the pair states a world
// sees; ray walks against an exact segment test of every proxy's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "phy/BP/BroadPhase.h"
#include "phy/BP/CSpatialHashBP.h"

using namespace vdl::phy;
using namespace vdl::phy::bp;
using vdl::phy::col::GAABB;
using vdl::phy::col::TSimpleBV3;
using vdl::phy::col::TVec3;

namespace {

bool AcceptAll(void*, void*, void*, void*) { return true; }

GAABB<3u> BoxAt(const TVec3& c, const TVec3& h) {
    GAABB<3u> b;
    b.mMin = c - h;
    b.mMax = c + h;
    return b;
}

bool Touch(const GAABB<3u>& a, const GAABB<3u>& b) {
    for (unsigned k = 0; k < 3; ++k) {
        const float ca = (a.mMin[k] + a.mMax[k]) * 0.5f, cb = (b.mMin[k] + b.mMax[k]) * 0.5f;
        if (std::fabs(ca - cb) > (a.mMax[k] - a.mMin[k]) * 0.5f + (b.mMax[k] - b.mMin[k]) * 0.5f) return false;
    }
    return true;
}

struct Live {
    GAABB<3u> box;
    int kind;
    int object;
};

using TKey = std::pair<int, int>;
TKey Key(int a, int b) { return a < b ? TKey(a, b) : TKey(b, a); }

enum EImpl { eBrute, eHashPerCell, eHashPerProxy };

std::unique_ptr<IBroadPhase> Make(EImpl impl) {
    if (impl == eBrute) return std::make_unique<CBruteForceBP>(2058);
    unsigned counts[3];
    TVec3 cell;
    Fit_SpatialHash_To_Extents(TVec3(256, 256, 48), TVec3(15, 15, 48), TVec3(1, 1, 0), counts, cell);
    return std::make_unique<CSpatialHashBP>(2058, counts, cell);
}

// Boxes of a level: mostly small, some a cell long, a few covering many cells.
GAABB<3u> RandomBox(std::mt19937& rng, int impl) {
    std::uniform_real_distribution<float> x(-20.0f, 276.0f), z(-5.0f, 50.0f), u(0.0f, 1.0f);
    const float roll = u(rng);
    TVec3 h;
    if (roll < 0.85f) {
        h = TVec3(0.3f + 3.0f * u(rng), 0.3f + 3.0f * u(rng), 0.5f + u(rng));
    } else if (roll < 0.97f) {
        h = TVec3(6.0f + 20.0f * u(rng), 4.0f + 10.0f * u(rng), 2.0f);
    } else {
        h = TVec3(70.0f * u(rng) + 40.0f, 40.0f, 10.0f);
    }
    // The per-proxy search needs few small kind-1 proxies: shrink the scene's
    // density instead of its sizes.
    (void)impl;
    return BoxAt(TVec3(x(rng), x(rng), z(rng)), h);
}

}  // namespace

class BroadPhaseScenes : public ::testing::TestWithParam<EImpl> {};

TEST_P(BroadPhaseScenes, PairsAndStatesMatchAnExactAllPairsCheck) {
    const EImpl impl = GetParam();
    std::unique_ptr<IBroadPhase> bp = Make(impl);
    TPairTable table(100);
    std::mt19937 rng(31 + int(impl));
    std::map<TProxyId, Live> live;
    std::vector<int> objects(4000);
    int nextObject = 0;
    // Per-proxy search: kind-2 proxies fill the cells, few kind-1 proxies move.
    auto kindFor = [&](int n) { return impl == eHashPerProxy ? (n % 40 == 0 ? 1 : 2) : (n % 5 == 0 ? 2 : 1); };
    auto add = [&]() {
        const GAABB<3u> box = RandomBox(rng, impl);
        const int kind = kindFor(nextObject);
        const TProxyId id = bp->Add(&objects[size_t(nextObject)], nullptr, TSimpleBV3(box), kind);
        ASSERT_NE(id, 0u);
        live[id] = Live{box, kind, nextObject++};
    };
    for (int i = 0; i < 2000; ++i) add();
    std::set<TKey> previous;
    size_t most = 0;
    for (int step = 0; step < 12; ++step) {
        // Adds, moves, removes.
        for (int i = 0; i < 20; ++i) add();
        for (int i = 0; i < 20 && !live.empty(); ++i) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            bp->Remove(it->first);
            live.erase(it);
        }
        for (int i = 0; i < 50; ++i) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            const TVec3 shift(float(int(rng() % 11) - 5), float(int(rng() % 11) - 5), 0.0f);
            it->second.box.mMin += shift;
            it->second.box.mMax += shift;
            bp->Set(it->first, TSimpleBV3(it->second.box));
        }
        // The world's step: sweep, next frame, test.
        table.Sweep();
        // Pairs that name a removed proxy are dropped by their owner.
        std::set<const TProxy*> alive;
        for (const auto& l : live) alive.insert(reinterpret_cast<const TProxy*>(l.first));
        std::vector<TPair*> stale;
        table.ForEach([&](TPair* p) {
            if (!alive.count(p->mProxyA) || !alive.count(p->mProxyB)) stale.push_back(p);
        });
        for (TPair* p : stale) table.Remove(p);
        ++table.mFrame;
        // Midway the hash retunes its grid; the pairs must not change.
        if (step == 6) bp->Optimize(0.5f, 0);
        bp->Update();
        bp->TestAll(&table, &AcceptAll, 13);

        std::set<TKey> exact;
        std::vector<const Live*> all;
        for (const auto& l : live) all.push_back(&l.second);
        for (size_t i = 0; i < all.size(); ++i) {
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Live& a = *all[i];
                const Live& b = *all[j];
                if (a.kind == 2 && b.kind == 2) continue;
                if (Touch(a.box, b.box)) exact.insert(Key(a.object, b.object));
            }
        }
        std::set<TKey> found, vanished;
        bool duplicate = false;
        table.ForEach([&](TPair* p) {
            const Live& a = live[reinterpret_cast<TProxyId>(p->mProxyA)];
            const Live& b = live[reinterpret_cast<TProxyId>(p->mProxyB)];
            const TKey key = Key(a.object, b.object);
            if (p->mState == 3) {
                vanished.insert(key);
                return;
            }
            duplicate = duplicate || !found.insert(key).second;
            EXPECT_EQ(p->mState == 1, previous.count(key) == 0) << "new exactly when not overlapping last step";
            if (a.kind != b.kind) {
                EXPECT_EQ(a.kind, 2) << "the kind-2 proxy is A";
            }
        });
        EXPECT_FALSE(duplicate) << "one record per pair";
        ASSERT_EQ(found, exact) << "step " << step;
        for (const TKey& k : vanished) EXPECT_TRUE(previous.count(k) && !exact.count(k)) << "vanished: last step only";
        most = std::max(most, exact.size());
        previous = exact;
    }
    EXPECT_GT(most, 100u) << "the table grows past its capacity hint";
}

TEST_P(BroadPhaseScenes, RayWalksReturnEachMetProxyOnce) {
    const EImpl impl = GetParam();
    std::unique_ptr<IBroadPhase> bp = Make(impl);
    std::mt19937 rng(41);
    std::map<void*, GAABB<3u>> boxes;
    std::vector<int> objects(1500);
    for (int i = 0; i < 1500; ++i) {
        const GAABB<3u> box = RandomBox(rng, impl);
        bp->Add(&objects[size_t(i)], nullptr, TSimpleBV3(box), i % 3 == 0 ? 2 : 1);
        boxes[&objects[size_t(i)]] = box;
    }
    // Whether the segment meets the box grown by `grow` (exact, in double).
    auto meets = [](const GAABB<3u>& b, const TVec3& o, const TVec3& d, double far, double grow) {
        double lo = 0, hi = far;
        for (unsigned k = 0; k < 3; ++k) {
            const double mn = b.mMin[k] - grow, mx = b.mMax[k] + grow;
            if (d[k] == 0.0f) {
                if (o[k] < mn || o[k] > mx) return false;
                continue;
            }
            double t1 = (mn - o[k]) / d[k], t2 = (mx - o[k]) / d[k];
            if (t1 > t2) std::swap(t1, t2);
            lo = std::max(lo, t1);
            hi = std::min(hi, t2);
            if (lo > hi) return false;
        }
        return true;
    };
    IRayCastIterator* it = bp->GetRCI();
    ASSERT_NE(it, nullptr);
    for (int trial = 0; trial < 60; ++trial) {
        const TVec3 o(float(rng() % 256), float(rng() % 256), float(rng() % 40));
        TVec3 d(float(int(rng() % 200) - 100), float(int(rng() % 200) - 100), float(int(rng() % 20) - 10));
        if (trial % 10 == 0) d = TVec3(1, 0, 0);  // along an axis
        d = Normalize(d);
        it->mOrigin = o;
        it->mDirection = d;
        it->mNear = 0;
        it->mFar = 150.0f;
        it->mKindMask = 3;
        it->_Begin();
        std::map<void*, int> seen;
        for (int guard = 0; guard < 3000; ++guard) {
            TProxy* p = it->_Next();
            if (p == nullptr) break;
            ++seen[p->mObject];
        }
        for (const auto& s : seen) EXPECT_EQ(s.second, 1) << "returned once, trial " << trial;
        for (const auto& b : boxes) {
            const bool surely = meets(b.second, o, d, it->mFar, -0.01);
            const bool maybe = meets(b.second, o, d, it->mFar, 0.01);
            if (surely) {
                EXPECT_TRUE(seen.count(b.first)) << "a met box is returned, trial " << trial;
            }
            if (!maybe && impl != eBrute) {
                EXPECT_FALSE(seen.count(b.first)) << "a missed box is not, trial " << trial;
            }
        }
    }
}

TEST_P(BroadPhaseScenes, SingleVolumesFindEveryMemberTheyTouch) {
    const EImpl impl = GetParam();
    std::unique_ptr<IBroadPhase> bp = Make(impl);
    std::mt19937 rng(53);
    std::vector<int> objects(1200);
    std::map<void*, std::pair<GAABB<3u>, int>> members;
    for (int i = 0; i < 1200; ++i) {
        const GAABB<3u> box = RandomBox(rng, impl);
        const int kind = i % 4 == 0 ? 2 : 1;
        bp->Add(&objects[size_t(i)], nullptr, TSimpleBV3(box), kind);
        members[&objects[size_t(i)]] = {box, kind};
    }
    TPairTable table(16);
    for (int trial = 0; trial < 40; ++trial) {
        TProxy probe;
        const GAABB<3u> box = RandomBox(rng, impl);
        const int flags = trial % 3 == 0 ? 1 : (trial % 3 == 1 ? 2 : 3);
        table.Clear();
        bp->TestSingle(&probe, TSimpleBV3(box), &table, &AcceptAll, flags);
        std::multiset<void*> found;
        table.ForEach([&](TPair* p) {
            EXPECT_EQ(p->mProxyA, &probe) << "the outside proxy is A";
            found.insert(p->mProxyB->mObject);
        });
        std::multiset<void*> exact;
        for (const auto& m : members) {
            if ((m.second.second & flags) != 0 && Touch(box, m.second.first)) exact.insert(m.first);
        }
        EXPECT_EQ(found, exact) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Impl, BroadPhaseScenes, ::testing::Values(eBrute, eHashPerCell, eHashPerProxy));

TEST(BroadPhase, PoolBucketsHeadsAndRemovalByMask) {
    CBruteForceBP bp(64);
    std::vector<int> objects(40);
    std::vector<TProxyId> ids;
    for (int i = 0; i < 33; ++i) {
        ids.push_back(bp.Add(&objects[size_t(i)], nullptr, TSimpleBV3(), i % 2 == 0 ? eStatic : 0));
        EXPECT_EQ(bp.mProxies.GetNumBuckets(), i < 31 ? 1u : 2u)
            << "the second bucket comes with the 32nd add, add " << i + 1;
    }
    EXPECT_EQ(bp.GetProxyId(&objects[5]), ids[5]);
    const uint16_t head = bp.mProxies.GetUsedHead();
    auto* headProxy = bp.mProxies.Get(head);
    const uint16_t successor = headProxy->mNext;
    bp.Remove(reinterpret_cast<TProxyId>(headProxy));
    EXPECT_EQ(bp.mProxies.GetUsedHead(), successor) << "removing the head makes its successor the head";
    // Every matching proxy goes, however the releases move the used head.
    const int removed = bp.RemoveProxies(eStatic);
    int expected = 0;
    for (int i = 0; i < 33; i += 2) expected += reinterpret_cast<TProxyId>(headProxy) != ids[size_t(i)] ? 1 : 0;
    EXPECT_EQ(removed, expected);
    for (int i = 0; i < 33; i += 2) EXPECT_EQ(bp.GetProxyId(&objects[size_t(i)]), 0u) << i;
    EXPECT_EQ(bp.mCount, int32_t(33 - 1 - expected));
    TPairTable table(4);
    EXPECT_EQ(bp.TestAll(&table, &AcceptAll, 13), 0) << "none-volume proxies never pair";
    CBruteForceBP empty(8);
    EXPECT_EQ(empty.TestAll(&table, &AcceptAll, 13), 0);
    empty.GetRCI()->_Begin();
    EXPECT_EQ(empty.GetRCI()->_Next(), nullptr);
}

TEST(BroadPhase, SpatialHashGridRules) {
    unsigned counts[3];
    TVec3 cell;
    Fit_SpatialHash_To_Extents(TVec3(256, 256, 48), TVec3(15, 15, 48), TVec3(1, 1, 0), counts, cell);
    EXPECT_EQ(counts[0], 17u);
    EXPECT_EQ(counts[1], 17u);
    EXPECT_EQ(counts[2], 1u);
    EXPECT_FLOAT_EQ(cell.x, 256.0f / 17.0f);
    CSpatialHashBP sh(16, counts, cell);
    EXPECT_EQ(sh.CellCoord(-0.5f * cell.x, 0), -1);
    EXPECT_EQ(sh.Wrap(-1, 0), 15u);
    EXPECT_EQ(sh.Wrap(-17, 0), 16u);
    EXPECT_EQ(sh.Wrap(17, 0), 0u);
    // Every coordinate over five grid lengths around the grid, and the ends of
    // the range, against the rule written out.
    std::vector<int32_t> coords = {INT32_MIN + 1, INT32_MIN / 2, -1000000000, 1000000000, INT32_MAX};
    for (int32_t c = -3 * 17; c <= 2 * 17; ++c) coords.push_back(c);
    for (int32_t c : coords) {
        const int64_t n = 17;
        const uint32_t want = c >= 0 ? uint32_t(int64_t(c) % n) : uint32_t(n - (-int64_t(c)) % n - 1);
        EXPECT_EQ(sh.Wrap(c, 0), want) << "coordinate " << c;
    }
    EXPECT_EQ(sh.ComputeHugeOrBigFlags(BoxAt(TVec3(), TVec3(cell.x * 0.5f, 1, 1))), eBig) << "one cell long is big";
    EXPECT_EQ(sh.ComputeHugeOrBigFlags(BoxAt(TVec3(), TVec3(cell.x * 4.2f, 1, 1))), eBig | eHuge) << "9 cells";
    EXPECT_EQ(sh.ComputeHugeOrBigFlags(BoxAt(TVec3(), TVec3(1, 1, 1))), 0);
    // A static proxy keeps its box on Set.
    std::vector<int> objects(2);
    const TProxyId a = sh.Add(&objects[0], nullptr, TSimpleBV3(BoxAt(TVec3(5, 5, 5), TVec3(1, 1, 1))), eStatic);
    const TProxyId b = sh.Add(&objects[1], nullptr, TSimpleBV3(BoxAt(TVec3(50, 5, 5), TVec3(1, 1, 1))), 0);
    sh.Set(a, TSimpleBV3(BoxAt(TVec3(50, 5, 5), TVec3(1, 1, 1))));
    TPairTable table(4);
    EXPECT_EQ(sh.TestAll(&table, &AcceptAll, 13), 0) << "the static proxy was not moved";
    (void)b;
}

// Two bodies' pair must name its sides the same way in every run, or the
// contact's bodies swap and the solver's rounding with them. The proxy pool's
// second bucket is steered below its first (a freed hole), so an order by
// address would name the sides of pairs across the buckets the other way.
TEST(BroadPhase, PairSidesFollowCreationOrderNotHeapAddresses) {
    unsigned counts[3];
    TVec3 cell;
    Fit_SpatialHash_To_Extents(TVec3(256, 256, 48), TVec3(4, 4, 48), TVec3(1, 1, 0), counts, cell);
    const size_t bucketBytes = GDynamicIterablePool<CSpatialHashBP::TSpecificProxy, 5>::kBucketSize *
                               sizeof(CSpatialHashBP::TSpecificProxy);
    auto hole = std::make_unique<char[]>(bucketBytes);
    auto guard = std::make_unique<char[]>(64);
    CSpatialHashBP bp(64, counts, cell);
    std::vector<int> objects(40);
    std::vector<TProxyId> ids;
    for (int i = 0; i < 40; ++i) {
        if (i == 31) hole.reset();
        // A row of unit boxes 0.9 apart, each overlapping its neighbours.
        const GAABB<3u> box = BoxAt(TVec3(10.0f + 0.9f * float(i), 10, 1), TVec3(0.5f, 0.5f, 0.5f));
        ids.push_back(bp.Add(&objects[size_t(i)], nullptr, TSimpleBV3(box), eKind1));
    }
    if (!(ids[35] < ids[0])) GTEST_SKIP() << "the allocator did not put the second bucket below the first";
    TPairTable table(64);
    bp.TestAll(&table, &AcceptAll, 13);
    auto indexOf = [&](void* object) { return int(static_cast<int*>(object) - objects.data()); };
    int pairs = 0;
    table.ForEach([&](TPair* p) {
        const int a = indexOf(p->mProxyA->mObject), b = indexOf(p->mProxyB->mObject);
        EXPECT_LT(a, b) << "pair (" << a << ", " << b << "): the earlier proxy is side A";
        ++pairs;
    });
    EXPECT_EQ(pairs, 39) << "each box touches the next one along the row";
}

namespace {

// A filter over a table of collision groups the test changes between steps:
// objects of one group never pair.
std::vector<int> gGroups;
bool GroupFilter(void* objectA, void*, void* objectB, void*) {
    const int a = *static_cast<int*>(objectA), b = *static_cast<int*>(objectB);
    return gGroups[size_t(a)] != gGroups[size_t(b)];
}

// The table in its pool's order: sides (by object), state and stamp of each pair.
std::vector<int> TableInOrder(TPairTable& table) {
    std::vector<int> out;
    table.ForEach([&](TPair* p) {
        out.push_back(p->mProxyA != nullptr ? *static_cast<int*>(p->mProxyA->mObject) : -1);
        out.push_back(p->mProxyB != nullptr ? *static_cast<int*>(p->mProxyB->mObject) : -1);
        out.push_back(p->mState);
        out.push_back(p->mStamp);
    });
    return out;
}

// Two hashes of one grid of 4-unit cells over `extents`, smaller than the
// scenes: coordinates wrap, cells share buckets.
std::array<std::unique_ptr<CSpatialHashBP>, 2> TwinHashes(const TVec3& extents, unsigned capacity) {
    unsigned counts[3];
    TVec3 cell;
    Fit_SpatialHash_To_Extents(extents, TVec3(4, 4, 4), TVec3(1, 1, 1), counts, cell);
    return {std::make_unique<CSpatialHashBP>(capacity, counts, cell),
            std::make_unique<CSpatialHashBP>(capacity, counts, cell)};
}

}  // namespace

// Frozen bodies: most proxies keep their boxes step after step (Set with the
// same box), some wake and move for a few steps and rest again; proxies come
// and go, a huge one moves now and then, groups change, the grid retunes.
// The replaying hash reports exactly what the searching one does, in the same
// order into its table, and both what an exact all-pairs check finds.
TEST(BroadPhase, ReplaysMatchTheSearchAndAnExactCheckWhileProxiesFreezeAndWake) {
    for (const bool perProxy : {false, true}) {
        const auto hashes = TwinHashes(TVec3(96, 96, 48), 1200);
        CSpatialHashBP &replaying = *hashes[0], &searching = *hashes[1];
        searching.mReplayEnabled = false;
        TPairTable tableR(100), tableS(100);
        std::mt19937 rng(perProxy ? 77 : 76);
        std::uniform_real_distribution<float> x(-10.0f, 60.0f), z(-4.0f, 8.0f), u(0.0f, 1.0f);
        struct Body {
            TProxyId r = 0, s = 0;
            GAABB<3u> box;
            int kind = 1;
            int awake = 0;  // steps left to move
        };
        std::vector<int> objects(2000);
        for (int i = 0; i < 2000; ++i) objects[size_t(i)] = i;
        gGroups.assign(2000, 0);
        for (int& g : gGroups) g = int(rng() % 50);
        std::vector<Body> bodies;
        std::vector<int> freeObjects;
        for (int i = 1999; i >= 0; --i) freeObjects.push_back(i);
        auto add = [&](const GAABB<3u>& box, int kind) {
            const int object = freeObjects.back();
            freeObjects.pop_back();
            Body b;
            b.box = box;
            b.kind = kind;
            b.r = replaying.Add(&objects[size_t(object)], nullptr, TSimpleBV3(box), kind);
            b.s = searching.Add(&objects[size_t(object)], nullptr, TSimpleBV3(box), kind);
            ASSERT_NE(b.r, 0u);
            bodies.push_back(b);
        };
        // Small resting bodies (kind 1), small static props (kind 2: many in
        // the per-proxy search), a few big ones and a huge ground.
        add(BoxAt(TVec3(80, 80, -1), TVec3(150, 150, 1)), 2);
        for (int i = 0; i < 900; ++i) {
            const TVec3 h(0.3f + 1.2f * u(rng), 0.3f + 1.2f * u(rng), 0.3f + u(rng));
            const bool prop = perProxy ? i % 10 != 0 : i % 6 == 0;
            add(BoxAt(TVec3(x(rng), x(rng), z(rng)), h), prop ? 2 : 1);
            if (i % 90 == 0) add(BoxAt(TVec3(x(rng), x(rng), z(rng)), TVec3(6, 3, 2)), 1);
        }
        auto object = [&](const Body& b) { return *static_cast<int*>(replaying.GetObject(b.r)); };
        struct Toggle {
            int object, group, steps;
        };
        std::vector<Toggle> toggled;
        std::set<TKey> previousPairs;
        int replayedSteps = 0;
        for (int step = 0; step < 80; ++step) {
            // Waking: a few bodies start moving for some steps.
            for (int i = 0; i < 6; ++i) bodies[1 + rng() % (bodies.size() - 1)].awake = 1 + int(rng() % 5);
            if (step % 23 == 22) bodies[0].awake = 1;  // the ground shifts
            for (Body& b : bodies) {
                if (b.awake > 0) {
                    --b.awake;
                    // Mostly a short move, now and then a jump over cells
                    // (the ground rises and sinks through the bodies' feet).
                    const float reach = rng() % 8 == 0 ? 12.0f : 1.0f;
                    TVec3 shift(reach * (2.0f * u(rng) - 1.0f), reach * (2.0f * u(rng) - 1.0f), 0.5f * u(rng) - 0.25f);
                    if (&b == &bodies[0]) shift = TVec3(0, 0, 4.0f * u(rng) - 2.0f);
                    b.box.mMin += shift;
                    b.box.mMax += shift;
                }
                // Every body is set each step, as a world does: frozen ones
                // with the box they have.
                replaying.Set(b.r, TSimpleBV3(b.box));
                searching.Set(b.s, TSimpleBV3(b.box));
            }
            if (step % 17 == 16) {
                // A removal and an add.
                const size_t at = 1 + rng() % (bodies.size() - 1);
                const int gone = object(bodies[at]);
                for (TPairTable* t : {&tableR, &tableS}) {
                    TProxy* proxy = reinterpret_cast<TProxy*>(t == &tableR ? bodies[at].r : bodies[at].s);
                    t->RemovePairsOf(proxy);
                }
                replaying.Remove(bodies[at].r);
                searching.Remove(bodies[at].s);
                freeObjects.push_back(gone);
                bodies.erase(bodies.begin() + std::ptrdiff_t(at));
                add(BoxAt(TVec3(x(rng), x(rng), z(rng)), TVec3(0.5f, 0.5f, 0.5f)), 1);
            }
            if (step % 11 == 10) {
                // Groups change without any box moving.
                for (int i = 0; i < 40; ++i) gGroups[rng() % gGroups.size()] = int(rng() % 50);
            }
            // Resting pairs that stop pairing for a few steps (their sides
            // join one group) and pair again: new records, not the old ones.
            for (auto& t : toggled) {
                if (--t.steps == 0) gGroups[size_t(t.object)] = t.group;
            }
            toggled.erase(std::remove_if(toggled.begin(), toggled.end(), [](const Toggle& t) { return t.steps == 0; }),
                          toggled.end());
            if (!previousPairs.empty() && step % 3 == 0) {
                auto it = previousPairs.begin();
                std::advance(it, rng() % previousPairs.size());
                toggled.push_back(Toggle{it->first, gGroups[size_t(it->first)], 2 + int(rng() % 3)});
                gGroups[size_t(it->first)] = gGroups[size_t(it->second)];
            }
            if (step == 40) {
                replaying.Optimize(0.5f, 0);
                searching.Optimize(0.5f, 0);
            }
            for (TPairTable* t : {&tableR, &tableS}) {
                t->Sweep();
                ++t->mFrame;
            }
            replaying.Update();
            searching.Update();
            const int reportedR = replaying.TestAll(&tableR, &GroupFilter, 13);
            const int reportedS = searching.TestAll(&tableS, &GroupFilter, 13);
            ASSERT_EQ(reportedR, reportedS) << "step " << step;
            ASSERT_EQ(TableInOrder(tableR), TableInOrder(tableS)) << "step " << step << ": the pairs in pool order";
            replayedSteps += replaying.mCandidates.empty() ? 0 : 1;
            if (step == 0) {
                ASSERT_EQ(replaying.mGroupCounts[5] < replaying.mNumUsedCells, perProxy)
                    << "the scene takes the " << (perProxy ? "per-proxy" : "cell-by-cell") << " search";
            }

            std::set<TKey> exact, found;
            for (size_t i = 0; i < bodies.size(); ++i) {
                for (size_t j = i + 1; j < bodies.size(); ++j) {
                    const Body& a = bodies[i];
                    const Body& b = bodies[j];
                    if (a.kind == 2 && b.kind == 2) continue;
                    if (gGroups[size_t(object(a))] == gGroups[size_t(object(b))]) continue;
                    if (Touch(a.box, b.box)) exact.insert(Key(object(a), object(b)));
                }
            }
            tableR.ForEach([&](TPair* p) {
                if (p->mState != 3) found.insert(Key(*static_cast<int*>(p->mProxyA->mObject),
                                                     *static_cast<int*>(p->mProxyB->mObject)));
            });
            ASSERT_EQ(found, exact) << "step " << step;
            previousPairs = exact;
        }
        EXPECT_GT(replayedSteps, 60) << "the replaying hash replayed";
    }
}

namespace {

// Every cell's and every proxy's replay generation, in cell and pool order.
std::vector<uint32_t> ReplayGenerations(CSpatialHashBP& hash) {
    std::vector<uint32_t> out;
    for (const CSpatialHashBP::TCell& cell : hash.mCells) out.push_back(cell.mReplay.generation);
    hash.mProxies.ForEach([&](CSpatialHashBP::TSpecificProxy* p) { out.push_back(p->mReplay.generation); });
    return out;
}

}  // namespace

// Bodies packed a few to a cell on a wrapping grid, all set each step: many
// Set calls forget the same neighbourhood between two tests. The hash that
// walks each neighbourhood once per epoch leaves every cell's and proxy's
// replay as the one that walks it every time, after the sets and after the
// tests, through moves over cells, huge moves, removals, adds and a refit.
TEST(BroadPhase, NeighbourhoodsForgottenOnceLeaveTheReplaysOfEveryWalk) {
    for (const bool perProxy : {false, true}) {
        const auto hashes = TwinHashes(TVec3(40, 40, 16), 600);
        CSpatialHashBP &once = *hashes[0], &every = *hashes[1];
        every.mForgetOnce = false;
        TPairTable tableO(100), tableE(100);
        std::mt19937 rng(perProxy ? 91 : 90);
        std::uniform_real_distribution<float> x(-4.0f, 52.0f), z(-2.0f, 6.0f), u(0.0f, 1.0f);
        std::vector<int> objects(600);
        for (int i = 0; i < 600; ++i) objects[size_t(i)] = i;
        gGroups.assign(600, 0);
        for (int& g : gGroups) g = int(rng() % 40);
        struct Body {
            TProxyId o, e;
            GAABB<3u> box;
        };
        std::vector<Body> bodies;
        int nextObject = 0;
        auto add = [&](const GAABB<3u>& box, int kind) {
            void* object = &objects[size_t(nextObject++ % 600)];
            bodies.push_back(Body{once.Add(object, nullptr, TSimpleBV3(box), kind),
                                  every.Add(object, nullptr, TSimpleBV3(box), kind), box});
        };
        for (int i = 0; i < 250; ++i) {
            const TVec3 h(0.3f + 0.8f * u(rng), 0.3f + 0.8f * u(rng), 0.3f + 0.5f * u(rng));
            const bool prop = perProxy ? i % 10 != 0 : i % 6 == 0;
            add(BoxAt(TVec3(x(rng), x(rng), z(rng)), h), prop ? 2 : 1);
        }
        int forgetting = 0;
        for (int step = 0; step < 60; ++step) {
            for (Body& b : bodies) {
                const unsigned roll = rng() % 16;
                // Most rest, some creep within their cell, a few jump cells.
                const float reach = roll == 0 ? 9.0f : roll < 6 ? 0.2f : 0.0f;
                const TVec3 shift(reach * (2.0f * u(rng) - 1.0f), reach * (2.0f * u(rng) - 1.0f), 0.0f);
                b.box.mMin += shift;
                b.box.mMax += shift;
                once.Set(b.o, TSimpleBV3(b.box));
                every.Set(b.e, TSimpleBV3(b.box));
            }
            if (step % 19 == 18) {
                // One body grows huge for a step and shrinks back the next.
                Body& b = bodies[rng() % bodies.size()];
                const GAABB<3u> huge = BoxAt(TVec3(20, 20, 2), TVec3(60, 60, 4));
                once.Set(b.o, TSimpleBV3(huge));
                every.Set(b.e, TSimpleBV3(huge));
            }
            if (step % 13 == 12) {
                const size_t at = rng() % bodies.size();
                tableO.RemovePairsOf(reinterpret_cast<TProxy*>(bodies[at].o));
                tableE.RemovePairsOf(reinterpret_cast<TProxy*>(bodies[at].e));
                once.Remove(bodies[at].o);
                every.Remove(bodies[at].e);
                bodies.erase(bodies.begin() + std::ptrdiff_t(at));
                add(BoxAt(TVec3(x(rng), x(rng), z(rng)), TVec3(0.5f, 0.5f, 0.5f)), 1);
            }
            if (step == 30) {
                once.Optimize(0.5f, 0);
                every.Optimize(0.5f, 0);
            }
            ASSERT_EQ(ReplayGenerations(once), ReplayGenerations(every)) << "step " << step << ", after the sets";
            forgetting += once.mDirty ? 0 : 1;
            for (TPairTable* t : {&tableO, &tableE}) {
                t->Sweep();
                ++t->mFrame;
            }
            once.Update();
            every.Update();
            ASSERT_EQ(once.TestAll(&tableO, &GroupFilter, 13), every.TestAll(&tableE, &GroupFilter, 13))
                << "step " << step;
            ASSERT_EQ(TableInOrder(tableO), TableInOrder(tableE)) << "step " << step << ": the pairs in pool order";
            ASSERT_EQ(ReplayGenerations(once), ReplayGenerations(every)) << "step " << step << ", after the test";
        }
        EXPECT_GT(forgetting, 40) << "most steps' sets forgot neighbourhoods rather than the whole hash";
    }
}

// The broad phase searching every cell with the plain loops however dense
// it is: the oracle of the dense cells' search.
class CPlainLoopsSpatialHashBP : public CSpatialHashBP {
public:
    CPlainLoopsSpatialHashBP(unsigned capacity, const unsigned* counts, const TVec3& cell)
        : CSpatialHashBP(capacity, counts, cell, std::numeric_limits<uint32_t>::max()) {}
};

// Cells of 15 units as a level's worlds have them, crowded: a lattice of
// boxes touching face to face across a cell corner, loose boxes of mixed
// sizes and kinds, and one cell whose members span two wrapped coordinates.
// Dense cells that meet only the members near each box report what the
// plain loops do, in the same order, in one-off and persistent tests.
TEST(BroadPhase, DenseCellsReportThePlainLoopsPairsInTheirOrder) {
    unsigned counts[3];
    TVec3 cell;
    Fit_SpatialHash_To_Extents(TVec3(256, 256, 48), TVec3(15, 15, 48), TVec3(1, 1, 0), counts, cell);
    CSpatialHashBP near(1200, counts, cell);
    CPlainLoopsSpatialHashBP plain(1200, counts, cell);
    std::mt19937 rng(137);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<int> objects(1000);
    for (int i = 0; i < 1000; ++i) objects[size_t(i)] = i;
    gGroups.assign(1000, 0);
    for (int& g : gGroups) g = int(rng() % 7);
    struct Body {
        TProxyId n, p;
        GAABB<3u> box;
    };
    std::vector<Body> bodies;
    auto add = [&](const GAABB<3u>& box, int kind) {
        void* object = &objects[bodies.size()];
        bodies.push_back(Body{near.Add(object, nullptr, TSimpleBV3(box), kind),
                              plain.Add(object, nullptr, TSimpleBV3(box), kind), box});
        ASSERT_NE(bodies.back().n, 0u);
    };
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) add(BoxAt(TVec3(float(i) - 8.0f, float(j) - 7.5f, 1.0f), TVec3(0.5f, 0.5f, 1.0f)), 1);
    }
    for (int i = 0; i < 300; ++i) {
        const float r = i % 25 == 0 ? 2.0f : 0.05f + 0.6f * u(rng);
        const TVec3 at(24.0f * u(rng) - 12.0f, 24.0f * u(rng) - 12.0f, 2.0f * u(rng));
        add(BoxAt(at, TVec3(r, r, 0.5f)), i % 5 == 0 ? 2 : 1);
    }
    // Members of the cell at (40, 40) on both sides of z = 0: two coordinates.
    for (int i = 0; i < 40; ++i) {
        add(BoxAt(TVec3(38.0f + 4.0f * u(rng), 38.0f + 4.0f * u(rng), i % 2 == 0 ? 1.0f : -1.0f), TVec3(0.4f, 0.4f, 1.2f)),
            1);
    }
    TPairTable persistentN(100), persistentP(100);
    for (int step = 0; step < 24; ++step) {
        for (Body& b : bodies) {
            if (rng() % 4 == 0) {
                const TVec3 shift(0.3f * (2.0f * u(rng) - 1.0f), 0.3f * (2.0f * u(rng) - 1.0f), 0.0f);
                b.box.mMin += shift;
                b.box.mMax += shift;
            }
            near.Set(b.n, TSimpleBV3(b.box));
            plain.Set(b.p, TSimpleBV3(b.box));
        }
        near.Update();
        plain.Update();
        for (const int flags : {5, 1, 4, 7}) {
            TPairTable onceN(100), onceP(100);
            ASSERT_EQ(near.TestAll(&onceN, &GroupFilter, flags), plain.TestAll(&onceP, &GroupFilter, flags))
                << "step " << step << ", flags " << flags;
            ASSERT_EQ(TableInOrder(onceN), TableInOrder(onceP)) << "step " << step << ", flags " << flags;
            if (step == 0 && flags == 5) {
                EXPECT_GT(onceN.mPool.GetCount(), 480u) << "the lattice's neighbours are met";
            }
        }
        for (TPairTable* t : {&persistentN, &persistentP}) {
            t->Sweep();
            ++t->mFrame;
        }
        ASSERT_EQ(near.TestAll(&persistentN, &GroupFilter, 13), plain.TestAll(&persistentP, &GroupFilter, 13))
            << "step " << step;
        ASSERT_EQ(TableInOrder(persistentN), TableInOrder(persistentP)) << "step " << step;
    }
}
