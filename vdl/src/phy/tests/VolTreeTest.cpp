/*
 * Checks a bounding volume tree that sorts its items lazily, during queries, along one of nine
 * fixed directions per node. The first tests cover the direction arithmetic and the choice of a
 * split, the next ones single operations and list order, and the last ones random operation
 * sequences, pool memory and depth. The strictest test runs the tree beside CListModel, a plain
 * restatement of the same rules on vectors, and compares item order and node contents. Throughout,
 * new or moved volumes are written to the item first and reach the nodes with the next
 * ResetUpdated or query.
 */
#include "phy/col/VolTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FloatBits.h"
#include "krt/mem/Mem.h"

using vdl::phy::col::FixedDir;
using vdl::phy::col::FixedVol;
using vdl::phy::col::Range;
using vdl::phy::col::VolTree;
using Vec = vdl::GVec3<float>;

namespace {

// The ranges start empty, so growing them by one centre and radius leaves just that sphere's
// extent along each direction. The sums are required by the call and dropped here.
FixedVol<float> Sphere(const Vec& c, float r) {
    FixedVol<float> v;
    float sums[9] = {};
    FixedDir::AddToRanges(c, r, v.mRanges, sums);
    return v;
}

// Although the tree is const here, a query is not a passive read: it brings in the pending items
// and runs the passes that sort and split nodes. Tests therefore query first and inspect nodes
// afterwards.
std::vector<void*> Query(const VolTree& tree) {
    std::vector<void*> out;
    tree.QueryAll(out);
    return out;
}

// Walks the tree and checks the bounds every traversal relies on.
void CheckInvariants(const VolTree& tree) {
    std::vector<const VolTree::Node*> stack{tree.GetRoot()};
    while (!stack.empty()) {
        const VolTree::Node* n = stack.back();
        stack.pop_back();
        // This leaves out the children as well, so the check reaches only nodes whose ancestors
        // are all sorted. It says most straight after a query.
        if (n->IsDirty()) continue;  // not sorted since items arrived
        const unsigned d = n->Dir();
        for (const VolTree::Item* i = n->mItemList.mNext; i != &n->mItemList; i = i->mNext) {
            EXPECT_GE(i->mVol[d].min, n->mRange.min);
            EXPECT_LE(i->mVol[d].max, n->mRange.max);
        }
        if (!n->IsLeaf()) {
            for (int c = 0; c < 2; ++c) stack.push_back(n->mChild[c]);
        }
    }
}

// The bits of a float, every NaN as one: the tree only compares its bounds,
// and no comparison tells NaNs apart (the lanes may keep another operand's
// NaN than the scalar code when both are NaN).
uint32_t ComparedBits(float f) { return f != f ? 0x7FC00000u : phytest::BitsOf(f); }

// A leaf of these volumes, in this order, split with `splitDirs` split
// directions: its direction, range and split value have the bits of the rule
// applied to the centres gathered along all nine directions.
void CheckSplitMatchesTheRule(unsigned splitDirs, const std::vector<FixedVol<float>>& volumes) {
    VolTree tree;
    ASSERT_TRUE(tree.Init(splitDirs, 64, 4.0f));
    std::vector<int> owners(volumes.size());
    Range<float> ranges[FixedDir::kNumDirs];
    float sums[FixedDir::kNumDirs] = {};
    for (size_t i = 0; i < volumes.size(); ++i) {
        tree.AllocItem(&owners[i])->mVol = volumes[i];
        FixedDir::AddToRanges(volumes[i].mRanges, ranges, sums);
    }
    float value = 0.0f;
    const unsigned d = FixedDir::FindSplit(splitDirs, ranges, sums, unsigned(volumes.size()), value);
    // New items are not in any node yet. This moves them to the root, and _split is then called
    // directly, so the node shows the bare split rule before a pass widens its range by the items'
    // extents.
    tree.ResetUpdated();
    VolTree::Node* root = tree.GetRoot();
    root->_split();
    const std::string what = std::to_string(splitDirs) + " split directions, " + std::to_string(volumes.size()) +
                             " items, split along " + std::to_string(d);
    EXPECT_EQ(root->Dir(), d) << what;
    EXPECT_EQ(ComparedBits(root->mRange.min), ComparedBits(ranges[d].min)) << what;
    EXPECT_EQ(ComparedBits(root->mRange.max), ComparedBits(ranges[d].max)) << what;
    EXPECT_EQ(ComparedBits(root->mSplit.min), ComparedBits(value)) << what;
    EXPECT_EQ(ComparedBits(root->mSplit.max), ComparedBits(value)) << what;
}

}  // namespace

TEST(FixedDir, RangesAndSplitRule) {
    Range<float> r;
    EXPECT_TRUE(r.IsEmpty());
    r.Grow(5.0f);
    r.Grow(3.0f);
    r.Grow(7.0f);
    EXPECT_EQ(r.min, 3.0f);
    EXPECT_EQ(r.max, 7.0f);
    const Vec p(1, 1, 0);
    // Direction 3 gives (1 + 1) / sqrt(2) for this point, while direction 4 cancels the two
    // components to 0.
    EXPECT_FLOAT_EQ(FixedDir::Project(p, 3), 1.4142135f);
    EXPECT_EQ(FixedDir::Project(p, 4), 0.0f);
    EXPECT_FLOAT_EQ(FixedDir::Project(p, 6), -0.70710677f);
    Range<float> ranges[9];
    float sums[9] = {};
    FixedDir::AddToRanges(Vec(0, 0, 0), ranges, sums);
    FixedDir::AddToRanges(Vec(4, 1, 0), ranges, sums);
    FixedDir::AddToRanges(Vec(2, 0, 0), ranges, sums);
    float value = 0;
    // With one split direction only x competes: the centres 0, 4 and 2 have the mean 6 / 3 = 2.
    // With three, y offers the centres 0, 1 and 0, whose mean 1/3 is off the middle 0.5 of its
    // range, whereas the mean of x is exactly the middle of 0 to 4.
    EXPECT_EQ(FixedDir::FindSplit(1, ranges, sums, 3, value), 0u);
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_EQ(FixedDir::FindSplit(3, ranges, sums, 3, value), 0u) << "x has the most central mean";
}

// Growing the nine ranges by a point gives the bits of Range::Grow by each
// direction's projection (every NaN as one, as ComparedBits says), from empty
// ranges and from ranges already grown, for ordinary values, signed zeros,
// infinities and NaNs.
TEST(FixedDir, AddToRangesByAPointHasTheBitsOfGrowingEachRange) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.0f, -0.0f, 1.0f, -3.5f, 1e30f, -1e-30f, inf, -inf, nan};
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    const auto value = [&] { return rng() % 3 == 0 ? specials[rng() % 9] : u(rng); };
    for (int round = 0; round < 2000; ++round) {
        Range<float> got[FixedDir::kNumDirs], want[FixedDir::kNumDirs];
        for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
            if (rng() % 2 == 0) continue;  // left empty
            const float a = value(), b = value();
            // The two ends are drawn independently, so a starting range may be inverted or hold a
            // NaN; both copies get the same one.
            got[d].min = want[d].min = a;
            got[d].max = want[d].max = b;
        }
        // The limit is drawn anew at each test of the condition, which gives one to three points
        // per round.
        for (int point = 0; point < 1 + int(rng() % 3); ++point) {
            const Vec p(value(), value(), value());
            FixedDir::AddToRanges(p, got);
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) want[d].Grow(FixedDir::Project(p, d));
        }
        for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
            ASSERT_EQ(ComparedBits(got[d].min), ComparedBits(want[d].min)) << "round " << round << ", dir " << d;
            ASSERT_EQ(ComparedBits(got[d].max), ComparedBits(want[d].max)) << "round " << round << ", dir " << d;
        }
    }
}

TEST(VolTree, AllocDisableEnableAndAppend) {
    VolTree tree;
    ASSERT_TRUE(tree.Init(3, 64, 4.0f));
    EXPECT_TRUE(Query(tree).empty());
    int a = 0, b = 0;
    VolTree::Item* ia = tree.AllocItem(&a);
    ia->mVol = Sphere(Vec(0, 0, 0), 1.0f);
    VolTree::Item* ib = tree.AllocItem(&b);
    ib->mVol = Sphere(Vec(5, 0, 0), 1.0f);
    std::vector<void*> out{nullptr};
    tree.QueryAll(out);
    ASSERT_EQ(out.size(), 3u) << "appends after what the vector held";
    EXPECT_EQ(out[0], nullptr);
    tree.DisableItem(ia);
    // The item must come back only through EnableItem; an update alone may not relink it.
    tree.UpdateItem(ia);  // ignored while disabled
    EXPECT_EQ(Query(tree), std::vector<void*>{&b});
    tree.EnableItem(ia);
    EXPECT_EQ(Query(tree).size(), 2u);
    tree.FreeItem(ib);
    EXPECT_EQ(Query(tree), std::vector<void*>{&a});
}

TEST(VolTree, LeafSplitsAtSixtyFiveCandidatesNotSixtyFour) {
    for (unsigned count : {64u, 65u}) {
        VolTree tree;
        ASSERT_TRUE(tree.Init(3, 64, 4.0f));
        std::vector<int> owners(count);
        // Two groups apart along x, each spanning more than 4 units.
        for (unsigned i = 0; i < count; ++i) {
            // Even numbers land at 0 to 9 and odd ones at 100.5 to 109.5, so each group is about 9
            // units long, above the minimum of 4. The items are 0.2 wide, far below an eighth of
            // the whole range, so none is held back and all of them count as candidates.
            const float x = i % 2 == 0 ? float(i % 20) * 0.5f : 100.0f + float(i % 20) * 0.5f;
            tree.AllocItem(&owners[i])->mVol = Sphere(Vec(x, 0, 0), 0.1f);
        }
        EXPECT_EQ(Query(tree).size(), count);
        EXPECT_EQ(tree.GetRoot()->IsLeaf(), count == 64) << count << " candidates";
        EXPECT_EQ(Query(tree).size(), count);
        CheckInvariants(tree);
    }
}

// The split of a leaf depends only on the centres along the split directions:
// gathered along all nine, as FindSplit documents, it gives the same
// direction, range and split value for every count of split directions.
TEST(VolTree, SplitMatchesTheRuleOverAllNineDirections) {
    std::mt19937 random(20261231);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f), radius(0.0f, 8.0f);
    // The values 0 and 12 lie outside the nine directions, so they check that the tree and
    // FindSplit treat such counts alike.
    for (unsigned splitDirs : {0u, 1u, 2u, 3u, 5u, 9u, 12u}) {
        for (unsigned round = 0; round < 40; ++round) {
            // The sizes run from 1 to 30; a single item gives a range of zero width.
            std::vector<FixedVol<float>> volumes(1 + round % 30);
            for (FixedVol<float>& v : volumes)
                v = Sphere(Vec(coordinate(random), coordinate(random), coordinate(random)), radius(random));
            CheckSplitMatchesTheRule(splitDirs, volumes);
        }
    }
}

// The scene index's three split directions: the split of a leaf whose ends
// include signed zeros, infinities, NaNs, sums that overflow and ties has the
// bits of the rule's, computed one item and one direction at a time.
TEST(VolTree, ThreeDirectionSplitHasTheRulesBitsForUnusualEnds) {
    const float kInf = std::numeric_limits<float>::infinity();
    const float kEnds[] = {0.0f, -0.0f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                           1.0f, -1.0f, 3.0f};
    std::mt19937 random(20270101);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    for (unsigned round = 0; round < 400; ++round) {
        // Rounds differ in how often an end comes from the table.
        const unsigned unusual = 1 + round % 7;
        std::vector<FixedVol<float>> volumes(1 + round % 40);
        for (FixedVol<float>& v : volumes) {
            for (Range<float>& r : v.mRanges) {
                // The chance of a table value runs from 1/8 to 7/8 over the rounds. The ends are
                // drawn separately, so a range may be inverted, and two ends at the largest float
                // overflow when they are added for the centre.
                r.min = random() % 8 < unusual ? kEnds[random() % std::size(kEnds)] : coordinate(random);
                r.max = random() % 8 < unusual ? kEnds[random() % std::size(kEnds)] : coordinate(random);
            }
        }
        CheckSplitMatchesTheRule(3, volumes);
    }
}

TEST(VolTree, UpdatedItemStaysInTheRootForOnePass) {
    VolTree tree;
    ASSERT_TRUE(tree.Init(3, 2, 0.5f));
    std::vector<int> owners(40);
    std::vector<VolTree::Item*> items;
    for (int i = 0; i < 40; ++i) {
        items.push_back(tree.AllocItem(&owners[i]));
        items.back()->mVol = Sphere(Vec(float(i), 0, 0), 0.1f);
    }
    Query(tree);
    Query(tree);
    ASSERT_FALSE(tree.GetRoot()->IsLeaf());
    // At 0.2 wide, this item is much narrower than an eighth of the root's range of about 39, so
    // its size would not hold it in the root. Only the mark set by the update does, and the pass
    // clears that mark.
    tree.UpdateItem(items[7]);
    Query(tree);
    bool inRoot = false;
    const VolTree::Node* root = tree.GetRoot();
    for (const VolTree::Item* i = root->mItemList.mNext; i != &root->mItemList; i = i->mNext) inRoot |= i == items[7];
    EXPECT_TRUE(inRoot) << "a just-updated item is kept by the root's pass";
    EXPECT_EQ(items[7]->mFlags & 1u, 0u) << "and loses its mark";
}

// A leaf's pass keeps the just-updated items first, then the centres below
// the split, then those above, each group in the order it had.
TEST(VolTree, LeafPassOrdersKeptThenLowThenHigh) {
    VolTree tree;
    ASSERT_TRUE(tree.Init(1, 64, 4.0f));
    const float xs[6] = {0, 10, 1, 11, 2, 12};
    int owners[6];
    std::vector<VolTree::Item*> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(tree.AllocItem(&owners[i]));
        items.back()->mVol = Sphere(Vec(xs[i], 0, 0), 0.1f);
    }
    // The centres sum to 36, so the split value is 36 / 6 = 6. Six items are far below the limit
    // of 64, so the root stays a leaf and its list shows the order of the groups directly.
    const std::vector<void*> first = Query(tree);
    EXPECT_EQ(first, (std::vector<void*>{&owners[0], &owners[2], &owners[4], &owners[1], &owners[3], &owners[5]}))
        << "centres below the mean 6, then above, each in insertion order";
    // The update moves item 3 to the end of the root's list, which then reads 0, 2, 4, 1, 5, 3.
    // The pass puts it in front because it is marked, and the mean is still 6.
    tree.UpdateItem(items[3]);
    const std::vector<void*> second = Query(tree);
    EXPECT_EQ(second, (std::vector<void*>{&owners[3], &owners[0], &owners[2], &owners[4], &owners[1], &owners[5]}))
        << "the updated item stays first; the others keep their groups' order";
}

// Random operations against a model set: every enabled item is reported once
// per traversal, disabled and freed ones never.
TEST(VolTree, MatchesAModelUnderRandomOperations) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0.0f, 200.0f), rad(0.05f, seed == 4 ? 60.0f : 3.0f);
        VolTree tree;
        // Seed 2 allows tiny leaves and so many splits; seed 4 has radii up to 60 in a space of
        // 200, so many items are too wide to sink.
        ASSERT_TRUE(tree.Init(3, seed == 2 ? 2 : 64, seed == 2 ? 0.01f : 4.0f));
        std::vector<int> owners(600);
        std::map<int*, VolTree::Item*> live;
        std::map<int*, bool> enabled;
        for (int step = 0; step < 3000; ++step) {
            // For a live item 0 to 3 move it, 4 and 5 disable, 6 and 7 enable, 8 frees and 9 does
            // nothing. For a free owner 0 to 5 allocate. Repeated disables and enables of the same
            // item do occur.
            const int op = int(rng() % 10);
            int* owner = &owners[rng() % owners.size()];
            auto it = live.find(owner);
            if (it == live.end()) {
                if (op < 6) {
                    VolTree::Item* item = tree.AllocItem(owner);
                    item->mVol = Sphere(Vec(u(rng), u(rng), u(rng)), rad(rng));
                    live[owner] = item;
                    enabled[owner] = true;
                }
            } else if (op < 4) {
                it->second->mVol = Sphere(Vec(u(rng), u(rng), u(rng)), rad(rng));
                tree.UpdateItem(it->second);
            } else if (op < 6) {
                tree.DisableItem(it->second);
                enabled[owner] = false;
            } else if (op < 8) {
                tree.EnableItem(it->second);
                enabled[owner] = true;
            } else if (op == 8) {
                tree.FreeItem(it->second);
                live.erase(it);
                enabled.erase(owner);
            }
            if (step % 50 == 0) {
                std::vector<void*> got = Query(tree);
                // The tree's order is not under test here. `want` comes out of a map keyed by
                // owner address, so it is sorted already, and an item reported twice would make
                // the vectors differ.
                std::sort(got.begin(), got.end());
                std::vector<void*> want;
                for (const auto& e : enabled) {
                    if (e.second) want.push_back(e.first);
                }
                ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
                CheckInvariants(tree);
                if (step % 100 == 0) tree.ResetUpdated();
            }
        }
    }
}

namespace {

// The tree's rules on vectors: lists are arrays of item numbers, and a pass
// builds its kept, low and high groups as new arrays. Queries visit nodes in
// the tree's depth-first order.
class CListModel {
public:
    // Items are named by their index in mItems. Entries are not erased, even when freed, so a
    // number stays valid and is not reused.
    struct TItem {
        FixedVol<float> mVol;
        // Set when an item is updated or enabled: the next pass that meets it keeps it in that
        // node and clears the mark.
        bool mMarked = false;
        int mList = kUnlinked;
    };
    struct TNode {
        // A new node starts dirty so that its first visit sorts it.
        bool mDirty = true;
        unsigned mDir = 0;
        uint32_t mStamp = 0;
        // mRange covers the node's items along mDir. mSplit holds a single value in a freshly
        // split leaf; once there are children it spans the place where the low group ends and the
        // high group begins.
        Range<float> mRange, mSplit;
        int mChild[2] = {-1, -1};
        std::vector<int> mItems;
    };
    // Values of mList that are not nodes. They are negative so that a number of 0 or more can be
    // used directly as an index into mNodes.
    static constexpr int kUnlinked = -1, kUpdated = -2, kDisabled = -3;

    CListModel(unsigned splitDirs, unsigned maxLeafItems, float minSplitSize)
        : mSplitDirs(splitDirs), mMaxLeafItems(maxLeafItems), mMinSplitSize(minSplitSize), mNodes(1) {}

    int Alloc(const FixedVol<float>& vol) {
        mItems.push_back(TItem());
        mItems.back().mVol = vol;
        // A new item is not marked, so unlike an updated one it may sink in its very first pass.
        Link(int(mItems.size()) - 1, kUpdated);
        return int(mItems.size()) - 1;
    }
    void Update(int item, const FixedVol<float>& vol) {
        mItems[item].mVol = vol;
        // The new volume is kept even while the item is disabled and takes effect when Enable
        // links it again.
        if (mItems[item].mList == kDisabled) return;
        Link(item, kUpdated);
        mItems[item].mMarked = true;
    }
    void Disable(int item) {
        if (mItems[item].mList != kDisabled) Link(item, kDisabled);
    }
    void Enable(int item) {
        if (mItems[item].mList != kDisabled) return;
        Link(item, kUpdated);
        mItems[item].mMarked = true;
    }
    void Free(int item) { Link(item, kUnlinked); }
    void ResetUpdated() {
        if (mUpdated.empty()) return;
        // Link erases from mUpdated, so the loop needs a copy. The items join the end of the
        // root's list in the order of their last update, which later decides the order within each
        // group.
        const std::vector<int> updated = mUpdated;
        for (int item : updated) Link(item, 0);
        mNodes[0].mDirty = true;
    }
    std::vector<int> Query() {
        ResetUpdated();
        std::vector<int> out, stack{0};
        while (!stack.empty()) {
            const int n = stack.back();
            if (mNodes[n].mDirty) {
                // Only a leaf chooses its direction and split again. An inner node keeps both,
                // because its children were filled by that direction.
                if (mNodes[n].mChild[0] < 0) Split(n);
                Fall(n);
            }
            // Taken only after Fall, which may enlarge mNodes and move every node.
            const TNode& node = mNodes[n];
            out.insert(out.end(), node.mItems.begin(), node.mItems.end());
            stack.pop_back();
            if (node.mChild[0] < 0) continue;
            // A child is visited only if the node's range reaches its side of the split, the same
            // test a traversal by bounds would make.
            const bool low = node.mRange.min <= node.mSplit.max, high = node.mSplit.min <= node.mRange.max;
            // High goes on first so that low comes off first: a node's own items, then the whole
            // low subtree, then the high one.
            if (high) stack.push_back(node.mChild[1]);
            if (low) stack.push_back(node.mChild[0]);
        }
        return out;
    }
    const TNode& Node(int n) const { return mNodes[n]; }

private:
    // Takes `item` out of its list and appends it to `list` (a node, the
    // updated or the disabled set; none for kUnlinked).
    void Link(int item, int list) {
        // Erasing keeps the order of the others, and linking an item to the list it is already in
        // moves it to the end.
        for (std::vector<int>* from : {&mUpdated, &mDisabled}) from->erase(std::remove(from->begin(), from->end(), item), from->end());
        for (TNode& node : mNodes) node.mItems.erase(std::remove(node.mItems.begin(), node.mItems.end(), item), node.mItems.end());
        mItems[item].mList = list;
        if (list == kUpdated) mUpdated.push_back(item);
        if (list == kDisabled) mDisabled.push_back(item);
        if (list >= 0) mNodes[list].mItems.push_back(item);
    }
    void Split(int n) {
        TNode& node = mNodes[n];
        Range<float> ranges[FixedDir::kNumDirs];
        float sums[FixedDir::kNumDirs] = {};
        // This gathers centres, not extents, so the leaf's range starts as the span of the
        // centres; Fall widens it to cover whole items.
        for (int item : node.mItems) FixedDir::AddToRanges(mItems[item].mVol.mRanges, ranges, sums);
        float value = 0.0f;
        const unsigned count = unsigned(node.mItems.size());
        // An empty leaf has no mean to split at, so it takes direction 0, an empty range and the
        // value 0.
        node.mDir = count > 0 ? FixedDir::FindSplit(mSplitDirs, ranges, sums, count, value) : 0u;
        node.mRange = count > 0 ? ranges[node.mDir] : Range<float>();
        node.mSplit.min = node.mSplit.max = value;
    }
    void Fall(int n) {
        TNode& node = mNodes[n];
        const unsigned d = node.mDir;
        const float s = (node.mSplit.min + node.mSplit.max) / 2.0f;
        // Taken before the loop widens mRange, so the threshold does not depend on the items'
        // order. In a leaf with one item the centre range has no width, so t is 0 and the item is
        // kept.
        const float t = (node.mRange.max - node.mRange.min) * 0.125f;
        // The stamp counts passes, including those over an empty list, and wraps to 16 bits.
        node.mStamp = (node.mStamp + 1u) & 0xFFFFu;
        if (node.mItems.empty()) return;
        std::vector<int> kept, low, high;
        Range<float> lowRange, highRange;
        for (int item : node.mItems) {
            const Range<float>& r = mItems[item].mVol[d];
            // An item stays if it is marked or at least an eighth of the range wide: over a range
            // of 40 the limit is 5, and an item exactly 5 wide stays too.
            if (mItems[item].mMarked || r.max - r.min >= t) {
                node.mRange.Grow(r);
                mItems[item].mMarked = false;
                kept.push_back(item);
            } else if ((r.min + r.max) / 2.0f < s) {
                lowRange.Grow(r);
                low.push_back(item);
            } else {
                highRange.Grow(r);
                high.push_back(item);
            }
        }
        // Every item was kept, so the list is unchanged. Leaving the node dirty lets the next
        // query pass over it again, when items held only by their mark can sink.
        if (low.empty() && high.empty()) return;  // stays dirty
        node.mRange.Grow(lowRange);
        node.mRange.Grow(highRange);
        // Negative when there is a gap between the groups. With one group empty the value means
        // nothing, and the conditions below test for that case first.
        const float overlap = lowRange.max - highRange.min;
        bool descend = false;
        if (node.mChild[0] >= 0) {
            // In an inner node a lone group always sinks. Two groups sink only if each is longer
            // than their overlap: low 0 to 10 and high 8 to 20 overlap by 2 and go down, while low
            // 0 to 6 and high 1 to 5 overlap by 5 and stay.
            descend = low.empty() || high.empty() ||
                      (highRange.max - highRange.min > overlap && lowRange.max - lowRange.min > overlap);
        } else {
            // Where the groups are apart the overlap is negative and the minimum size decides. The
            // comparisons are strict, so a leaf with exactly the maximum number of candidates is
            // not split.
            const float need = std::max(overlap, mMinSplitSize);
            if (low.size() + high.size() > mMaxLeafItems && !low.empty() && !high.empty() &&
                lowRange.max - lowRange.min > need && highRange.max - highRange.min > need) {
                // This can invalidate `node`, so the lines below index mNodes afresh.
                mNodes.resize(mNodes.size() + 2);
                mNodes[n].mChild[0] = int(mNodes.size()) - 2;
                mNodes[n].mChild[1] = int(mNodes.size()) - 1;
                // With a gap this starts out inverted: low ending at 9 and high starting at 100
                // give min 100 and max 9. The two calls of Grow further down turn it into 9 to
                // 100, whose middle 54.5 divides later items.
                mNodes[n].mSplit.min = highRange.min;
                mNodes[n].mSplit.max = lowRange.max;
                descend = true;
            }
        }
        TNode& self = mNodes[n];  // the resize may have moved it
        self.mDirty = false;
        self.mItems = kept;
        // The groups stay here, and mRange already covers them, but they are stored sorted as
        // kept, low, high.
        if (!descend) {
            self.mItems.insert(self.mItems.end(), low.begin(), low.end());
            self.mItems.insert(self.mItems.end(), high.begin(), high.end());
            return;
        }
        for (int side = 0; side < 2; ++side) {
            const std::vector<int>& group = side == 0 ? low : high;
            if (group.empty()) continue;
            // Later groups may reach further past the split than earlier ones did, so the interval
            // widens with each group that sinks and the visit test in Query still finds them.
            self.mSplit.Grow(side == 0 ? lowRange.max : highRange.min);
            TNode& child = mNodes[self.mChild[side]];
            // The child sorts what it received only when a query reaches it; until then its range
            // does not cover the new items.
            child.mDirty = true;
            child.mItems.insert(child.mItems.end(), group.begin(), group.end());
        }
    }

    unsigned mSplitDirs, mMaxLeafItems;
    float mMinSplitSize;
    std::vector<TItem> mItems;
    std::vector<TNode> mNodes;
    std::vector<int> mUpdated, mDisabled;
};

// Every node of `tree` against the model's: the same shape, and a sorted
// node's direction, stamp, range and split to the bit.
void CheckNodesMatch(const VolTree::Node* node, const CListModel& model, int n, const std::string& what) {
    const CListModel::TNode& want = model.Node(n);
    // The shape must agree before the recursion below, which follows child pointers on one side
    // and child numbers on the other.
    ASSERT_EQ(node->IsLeaf(), want.mChild[0] < 0) << what;
    ASSERT_EQ(node->IsDirty(), want.mDirty) << what;
    EXPECT_EQ(node->Stamp(), want.mStamp) << what;
    EXPECT_EQ(node->Dir(), want.mDir) << what;
    // Raw bits are compared, so even 0 and -0 count as different.
    EXPECT_EQ(phytest::BitsOf(node->mRange.min), phytest::BitsOf(want.mRange.min)) << what;
    EXPECT_EQ(phytest::BitsOf(node->mRange.max), phytest::BitsOf(want.mRange.max)) << what;
    EXPECT_EQ(phytest::BitsOf(node->mSplit.min), phytest::BitsOf(want.mSplit.min)) << what;
    EXPECT_EQ(phytest::BitsOf(node->mSplit.max), phytest::BitsOf(want.mSplit.max)) << what;
    if (node->IsLeaf()) return;
    for (int c = 0; c < 2; ++c) CheckNodesMatch(node->mChild[c], model, want.mChild[c], what);
}

}  // namespace

// Random moves, inserts, removes, disables and queries against the rules on
// vectors: every query returns the same items in the same order, and every
// node holds the same bounds. Most steps move one item by a little, so that
// passes mostly find their lists sorted by the pass before.
TEST(VolTree, PassesMatchTheRulesOnVectorsUnderRandomOperations) {
    struct TCase {
        unsigned mSplitDirs, mMaxLeafItems;
        float mMinSplitSize, mMaxRadius;
    };
    const TCase kCases[] = {{3, 64, 4.0f, 3.0f}, {3, 64, 4.0f, 40.0f}, {3, 2, 0.01f, 3.0f},
                            {1, 4, 1.0f, 10.0f}, {9, 8, 0.5f, 20.0f}};
    for (uint32_t c = 0; c < std::size(kCases); ++c) {
        const TCase& tc = kCases[c];
        std::mt19937 rng(700 + c);
        std::uniform_real_distribution<float> u(0.0f, 200.0f), rad(0.05f, tc.mMaxRadius), nudge(-2.0f, 2.0f);
        VolTree tree;
        ASSERT_TRUE(tree.Init(tc.mSplitDirs, tc.mMaxLeafItems, tc.mMinSplitSize));
        CListModel model(tc.mSplitDirs, tc.mMaxLeafItems, tc.mMinSplitSize);
        std::vector<int> owners(80);
        // An item's index here, its owner's index and its number in the model are the same,
        // because all three grow together and freed entries stay as null.
        std::vector<VolTree::Item*> items;  // by model item number; null once freed
        std::vector<Vec> centres;
        std::map<void*, int> numberOf;
        for (int step = 0; step < 4000; ++step) {
            const unsigned op = rng() % 20;
            const int pick = items.empty() ? -1 : int(rng() % items.size());
            // Until 31 items exist, inserts are three times as likely, so the tree fills early.
            // Afterwards moves prevail.
            if (op < 2 || pick < 0 || (items.size() < 31 && op < 6)) {
                // Owners are not reused, so at most 80 items are ever made; this also passes over
                // the query for the step.
                if (items.size() == owners.size()) continue;
                centres.push_back(Vec(u(rng), u(rng), u(rng)));
                const FixedVol<float> vol = Sphere(centres.back(), rad(rng));
                items.push_back(tree.AllocItem(&owners[items.size()]));
                items.back()->mVol = vol;
                numberOf[items.back()->mUserData] = model.Alloc(vol);
            } else if (items[pick] == nullptr) {
                continue;
            } else if (op < 14) {
                // Mostly a small step, now and then a jump across the space.
                Vec& centre = centres[pick];
                centre = op < 12 ? Vec(centre.x + nudge(rng), centre.y + nudge(rng), centre.z) : Vec(u(rng), u(rng), u(rng));
                // One volume goes to both sides, so the comparison does not depend on the order in
                // which the random arguments are evaluated.
                const FixedVol<float> vol = Sphere(centre, rad(rng));
                items[pick]->mVol = vol;
                tree.UpdateItem(items[pick]);
                model.Update(pick, vol);
            } else if (op < 16) {
                tree.DisableItem(items[pick]);
                model.Disable(pick);
            } else if (op < 18) {
                tree.EnableItem(items[pick]);
                model.Enable(pick);
            } else if (op == 18) {
                tree.FreeItem(items[pick]);
                model.Free(pick);
                items[pick] = nullptr;
            }
            // Querying on every third step lets several changes pile up in the updated list before
            // a pass.
            if (step % 3 != 0) continue;
            const std::string what = "case " + std::to_string(c) + " step " + std::to_string(step);
            std::vector<int> got;
            for (void* owner : Query(tree)) got.push_back(numberOf.at(owner));
            // The model's query also runs passes and raises stamps, so it has to be called exactly
            // once for each query of the tree.
            ASSERT_EQ(got, model.Query()) << what << ": the items in the order of the rules";
            CheckNodesMatch(tree.GetRoot(), model, 0, what);
            // A fatal assertion inside CheckNodesMatch leaves only that function, so the test has
            // to stop itself here.
            if (HasFailure()) return;
        }
    }
}

// Items live in the tree's pool: freed and reused slots keep the live items
// apart, and whatever is still allocated goes with the tree.
TEST(VolTree, ItemMemoryGoesWithTheTree) {
    namespace mem = vdl::krt::mem;
    // Read before the block below opens and again after it closes, so the tree and the containers
    // are gone by the second reading.
    const uint32_t blocksBefore = mem::GetMemoryStatistics(mem::GLOBAL_STATS).mBlockCount;
    {
        std::mt19937 rng(11);
        VolTree tree;
        ASSERT_TRUE(tree.Init(3, 8, 0.5f));
        std::vector<int> owners(700);
        std::map<VolTree::Item*, int*> live;
        for (int step = 0; step < 4000; ++step) {
            // Two steps in three allocate, so live items pile up while slots are still being freed
            // and reused. They outnumber the 700 owners in time, which is why `live` is keyed by
            // item and not by owner.
            if (live.empty() || rng() % 3 != 0) {
                int* owner = &owners[size_t(step) % owners.size()];
                VolTree::Item* item = tree.AllocItem(owner);
                ASSERT_NE(nullptr, item);
                ASSERT_EQ(0u, live.count(item)) << "step " << step << ": a live item's slot was handed out again";
                item->mVol = Sphere(Vec(float(step % 97), 0, 0), 0.5f);
                live[item] = owner;
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                tree.FreeItem(it->first);
                live.erase(it);
            }
        }
        for (const auto& entry : live) ASSERT_EQ(entry.second, entry.first->mUserData) << "live items keep their owners";
        EXPECT_EQ(live.size(), Query(tree).size());
    }
    EXPECT_EQ(blocksBefore, mem::GetMemoryStatistics(mem::GLOBAL_STATS).mBlockCount)
        << "the items still allocated when the tree died were released with it";
}

// Items nested ever smaller along x build a deep chain of splits; the
// traversal stack grows past 32 entries without harm.
TEST(VolTree, DeepTreeStaysWithinItsStack) {
    VolTree tree;
    // One candidate per leaf and no minimum size let nearly any two separate items split a leaf.
    ASSERT_TRUE(tree.Init(1, 1, 0.0f));
    std::vector<int> owners(400);
    for (int round = 0; round < 200; ++round) {
        // Scales run from 1 down to 2^-59 and then repeat. Each pair lies at plus and minus its
        // scale, close around 0 compared with the pair before, so the splits keep nesting.
        const float scale = std::ldexp(1.0f, -(round % 60));
        tree.AllocItem(&owners[2 * (round % 200)])->mVol = Sphere(Vec(scale, 0, 0), scale * 1e-3f);
        tree.AllocItem(&owners[2 * (round % 200) + 1])->mVol = Sphere(Vec(-scale, 0, 0), scale * 1e-3f);
        // Querying in every round makes the tree split as it grows and runs the traversal at each
        // depth on the way.
        ASSERT_EQ(Query(tree).size(), size_t(2 * (round + 1)));
    }
    // Depth of the deepest node below the root.
    size_t deepest = 0;
    std::vector<std::pair<const VolTree::Node*, size_t>> walk{{tree.GetRoot(), 0}};
    while (!walk.empty()) {
        const auto top = walk.back();
        walk.pop_back();
        deepest = std::max(deepest, top.second);
        if (!top.first->IsLeaf()) {
            for (int c = 0; c < 2; ++c) walk.push_back({top.first->mChild[c], top.second + 1});
        }
    }
    EXPECT_GT(deepest, 32u) << "deeper than the 32 entries a fixed stack would hold";
}
