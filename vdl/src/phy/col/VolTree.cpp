#include "phy/col/VolTree.h"

#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vdl {
namespace phy {
namespace col {

namespace {

struct TGatherIterator {
    std::vector<void*>* mOut;
    void operator()(VolTree::Item* item) { mOut->push_back(item->mUserData); }
    bool Low(const VolTree::Node*) const { return true; }
    bool High(const VolTree::Node*) const { return true; }
};

void Unlink(VolTree::Item* item) {
    item->mPrev->mNext = item->mNext;
    item->mNext->mPrev = item->mPrev;
    item->mNext = item->mPrev = item;
}

// FixedDir::AddToRanges of every item's centres along the first kDirs
// directions, with the ranges and sums held in locals: the same values, in the
// same order of additions. Returns the number of items.
template <unsigned kDirs>
unsigned GatherCentres(const VolTree::Item* head, Range<float>* ranges, float* sums) {
    const VolTree::Item* i = head->mNext;
    if (i == head) return 0;
    float lo[kDirs], hi[kDirs], sum[kDirs];
    for (unsigned d = 0; d < kDirs; ++d) {
        const float c = (i->mVol.mRanges[d].min + i->mVol.mRanges[d].max) * 0.5f;
        lo[d] = hi[d] = c;
        sum[d] = 0.0f + c;
    }
    unsigned n = 1;
    for (i = i->mNext; i != head; i = i->mNext, ++n) {
        for (unsigned d = 0; d < kDirs; ++d) {
            const float c = (i->mVol.mRanges[d].min + i->mVol.mRanges[d].max) * 0.5f;
            // A range grown from empty: the first centre, then the comparisons of Range::Grow.
            if (lo[d] > c) lo[d] = c;
            if (hi[d] < c) hi[d] = c;
            sum[d] += c;
        }
    }
    for (unsigned d = 0; d < kDirs; ++d) {
        ranges[d].min = lo[d];
        ranges[d].max = hi[d];
        sums[d] = sum[d];
    }
    return n;
}

#if defined(__SSE2__)
// The centres of one item along directions 0 .. 3, a lane each.
inline __m128 LaneCentres(const VolTree::Item* item) {
    const float* r = &item->mVol.mRanges[0].min;
    const __m128 low = _mm_loadu_ps(r);       // min 0, max 0, min 1, max 1
    const __m128 high = _mm_loadu_ps(r + 4);  // min 2, max 2, min 3, max 3
    const __m128 mins = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 maxs = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_mul_ps(_mm_add_ps(mins, maxs), _mm_set1_ps(0.5f));
}

// GatherCentres<3> with a direction in each lane (the fourth lane is left
// out): every lane runs the scalar operations in their order, and
// _mm_min_ps(c, lo) is `c < lo ? c : lo`, which keeps `lo` on a tie or a NaN
// as `if (lo > c) lo = c` does (and _mm_max_ps likewise for `hi`). Where
// both operands of a sum are NaN the lanes may keep the other one's sign and
// payload: the tree only compares its bounds, and no comparison sees that.
template <>
unsigned GatherCentres<3>(const VolTree::Item* head, Range<float>* ranges, float* sums) {
    const VolTree::Item* i = head->mNext;
    if (i == head) return 0;
    __m128 c = LaneCentres(i);
    __m128 lo = c, hi = c, sum = _mm_add_ps(_mm_setzero_ps(), c);
    unsigned n = 1;
    for (i = i->mNext; i != head; i = i->mNext, ++n) {
        c = LaneCentres(i);
        lo = _mm_min_ps(c, lo);
        hi = _mm_max_ps(c, hi);
        sum = _mm_add_ps(sum, c);
    }
    alignas(16) float los[4], his[4], totals[4];
    _mm_store_ps(los, lo);
    _mm_store_ps(his, hi);
    _mm_store_ps(totals, sum);
    for (unsigned d = 0; d < 3; ++d) {
        ranges[d].min = los[d];
        ranges[d].max = his[d];
        sums[d] = totals[d];
    }
    return n;
}
#endif

// Links an unlinked `item` in after `after`.
void InsertAfter(VolTree::Item* item, VolTree::Item* after) {
    item->mPrev = after;
    item->mNext = after->mNext;
    after->mNext->mPrev = item;
    after->mNext = item;
}

// Moves the items after `before` up to `last`, in order, to the end of
// `target`'s list; nothing when `last` is `before`.
void MoveRunToEnd(VolTree::Item* before, VolTree::Item* last, VolTree::Item* target) {
    if (last == before) return;
    VolTree::Item* first = before->mNext;
    before->mNext = last->mNext;
    last->mNext->mPrev = before;
    first->mPrev = target->mPrev;
    target->mPrev->mNext = first;
    last->mNext = target;
    target->mPrev = last;
}

}  // namespace

void VolTree::Node::Append(Item* item) {
    Item* head = &mItemList;
    item->mPrev = head->mPrev;
    item->mNext = head;
    head->mPrev->mNext = item;
    head->mPrev = item;
}

void VolTree::Node::_insert(Item* item) {
    Append(item);
    mFlags |= kDirty;
    item->mNode = this;
}

void VolTree::Node::_remove(Item* item) {
    Unlink(item);
    item->mNode = nullptr;
}

void VolTree::Node::_move(Item* item) {
    if (item->mNode != nullptr) Unlink(item);
    _insert(item);
}

void VolTree::Node::_split() {
    // FindSplit reads only the split directions (direction 0 without any) and
    // picks one of them: the centres along the others are not gathered.
    const unsigned splitDirs = mTree->mNumSplitDirs;
    const unsigned dirs = std::max(1u, splitDirs);  // AddToRanges caps it at kNumDirs
    Range<float> ranges[FixedDir::kNumDirs];
    float sums[FixedDir::kNumDirs];
    unsigned n = 0;
    if (dirs == 3) {
        n = GatherCentres<3>(&mItemList, ranges, sums);
    } else {
        for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) sums[k] = 0.0f;
        for (Item* i = mItemList.mNext; i != &mItemList; i = i->mNext) {
            FixedDir::AddToRanges(i->mVol.mRanges, ranges, sums, dirs);
            ++n;
        }
    }
    float value = 0.0f;
    unsigned d = 0;
    if (n > 0) d = FixedDir::FindSplit(splitDirs, ranges, sums, n, value);
    mFlags = (mFlags & ~0xF0u) | (d << 4);
    mRange = n > 0 ? ranges[d] : Range<float>();
    mSplit.min = mSplit.max = value;
}

void VolTree::Node::_update() {
    if (IsLeaf()) _split();
    _fall();
}

void VolTree::Node::_fall() {
    const unsigned d = Dir();
    const float s = (mSplit.min + mSplit.max) / 2.0f;
    const float t = (mRange.max - mRange.min) * 0.125f;
    const uint32_t stamp = ((Stamp() + 1u) & 0xFFFFu) << 16;
    if (Empty()) {
        mFlags = (mFlags & 0xFFFFu) | stamp;
        return;
    }
    // One walk sorts the list stably into kept items, the low group and the
    // high group, which end at keptEnd, lowEnd and last (an empty group ends
    // where the one before it does). An item is relinked only when it stands
    // after an item of a later group: a list sorted by the last pass moves
    // only its items that changed group.
    Item* const head = &mItemList;
    Item* keptEnd = head;
    Item* lowEnd = head;
    Item* last = head;
    // The ranges grow in locals, mRange written once at the end.
    Range<float> range = mRange, lowRange, highRange;
    unsigned k = 0;
    for (Item* i = head->mNext; i != head;) {
        Item* next = i->mNext;
        const Range<float>& r = i->mVol[d];
        Item* after;
        if ((i->mFlags & 1u) != 0 || r.max - r.min >= t) {
            range.Grow(r);
            i->mFlags &= ~1u;
            after = keptEnd;
            if (lowEnd == keptEnd) lowEnd = i;
            keptEnd = i;
        } else {
            ++k;
            const float c = (r.min + r.max) / 2.0f;
            if (c < s) {
                lowRange.Grow(r);
                after = lowEnd;
                lowEnd = i;
            } else {
                highRange.Grow(r);
                after = last;
            }
        }
        if (after != last) {
            Unlink(i);
            InsertAfter(i, after);
        } else {
            last = i;
        }
        i = next;
    }
    mFlags = (mFlags & 0xFFFFu) | stamp;
    if (k == 0) {
        mRange = range;
        return;
    }
    range.Grow(lowRange);
    range.Grow(highRange);
    mRange = range;
    const float overlap = lowRange.max - highRange.min;
    const bool lowEmpty = lowEnd == keptEnd, highEmpty = last == lowEnd;
    bool descend = false;
    if (!IsLeaf()) {
        // A lone group descends (its child's bound grows with it); two groups
        // descend when each spans more than their overlap.
        descend = lowEmpty || highEmpty ||
                  (highRange.max - highRange.min > overlap && lowRange.max - lowRange.min > overlap);
    } else {
        const float need = overlap > mTree->mMinSplitSize ? overlap : mTree->mMinSplitSize;
        if (k > mTree->mMaxLeafItems && !lowEmpty && !highEmpty && lowRange.max - lowRange.min > need &&
            highRange.max - highRange.min > need) {
            mChild[0] = mTree->_allocNode();
            mChild[1] = mTree->_allocNode();
            mSplit.min = highRange.min;
            mSplit.max = lowRange.max;
            descend = true;
        }
    }
    mFlags &= ~kDirty;
    if (!descend) return;  // the groups stay at the end of the list, in order
    if (!lowEmpty) {
        mChild[0]->mFlags |= kDirty;
        mSplit.Grow(lowRange.max);
    }
    if (!highEmpty) {
        mChild[1]->mFlags |= kDirty;
        mSplit.Grow(highRange.min);
    }
    // The high group first: the low group's run ends where the high group's begins.
    MoveRunToEnd(lowEnd, last, &mChild[1]->mItemList);
    MoveRunToEnd(keptEnd, lowEnd, &mChild[0]->mItemList);
}

namespace {

constexpr uint32_t kItemPageSize = 8192;

}  // namespace

VolTree::VolTree() { mItems.Init(kItemPageSize, "phy::col::VolTree::Items", 0); }

VolTree::~VolTree() {
    // Items still held by owners become invalid; their memory goes with the pool.
    mItems.ClearAll();
}

VolTree::Node* VolTree::_allocNode() {
    mNodes.emplace_back(new Node());
    Node* n = mNodes.back().get();
    n->mFlags = Node::kDirty;
    n->mCache = nullptr;
    n->mRange = Range<float>();
    n->mSplit = Range<float>();
    n->mTree = this;
    n->mChild[0] = n->mChild[1] = nullptr;
    n->mItemList.mNext = n->mItemList.mPrev = &n->mItemList;
    return n;
}

bool VolTree::Init(unsigned numSplitDirs, unsigned maxLeafItems, float minSplitSize) {
    mRoot = _allocNode();
    mUpdated = _allocNode();
    mDisabled = _allocNode();
    mNumSplitDirs = numSplitDirs;
    mMaxLeafItems = maxLeafItems;
    mMinSplitSize = minSplitSize;
    return mRoot != nullptr;
}

VolTree::Item* VolTree::AllocItem(void* userData) {
    Item* slot = mItems.Alloc();
    if (slot == nullptr) return nullptr;
    Item* item = new (slot) Item();
    item->mNext = item->mPrev = item;
    item->mFlags = 0;
    item->mNode = nullptr;
    item->mUserData = userData;
    mUpdated->_insert(item);
    return item;
}

void VolTree::FreeItem(Item* item) {
    if (item->mNode != nullptr) item->mNode->_remove(item);
    mItems.Free(item);
}

void VolTree::UpdateItem(Item* item) {
    if (item->mNode == mDisabled) return;
    mUpdated->_move(item);
    item->mFlags |= 1u;
}

void VolTree::DisableItem(Item* item) {
    if (item->mNode == mDisabled) return;
    if (item->mNode != nullptr) Unlink(item);
    mDisabled->Append(item);
    item->mNode = mDisabled;
}

void VolTree::EnableItem(Item* item) {
    if (item->mNode != mDisabled) return;
    Unlink(item);
    mUpdated->Append(item);
    item->mNode = mUpdated;
    item->mFlags |= 1u;
}

void VolTree::ResetUpdated() {
    bool moved = false;
    while (!mUpdated->Empty()) {
        Item* i = mUpdated->mItemList.mNext;
        Unlink(i);
        mRoot->Append(i);
        i->mNode = mRoot;
        moved = true;
    }
    if (moved) mRoot->mFlags |= Node::kDirty;
}

void VolTree::QueryAll(std::vector<void*>& out) const {
    TGatherIterator it{&out};
    _iterate(it);
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
