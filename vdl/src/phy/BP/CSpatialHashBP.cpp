/*
 * Finds overlapping pairs by hashing each small box into one cell, that of its centre, on a grid
 * that repeats in space; larger boxes stay out of the grid in a list of their own. Changes set
 * mDirty or mRebuild, and BringUpToDate, run first by the tests and ray casts, restores the
 * grouped list mCluster and then the cell slots mSlots built from it. TestAll can record the
 * candidate pairs of a cell or proxy and replay them in later persistent tests until a change
 * nearby forgets them. Ray casts visit the unhashed proxies, then the cells slice by slice.
 */
#include "phy/BP/CSpatialHashBP.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vdl {
namespace phy {
namespace bp {

using col::GAABB;
using col::TVec3;

namespace {

using TSHProxy = CSpatialHashBP::TSpecificProxy;

TSHProxy* SHProxyOf(TProxyId id) { return reinterpret_cast<TSHProxy*>(id); }

// Boxes that touch overlap.
inline bool BoxesTouch(const GAABB<3u>& a, const GAABB<3u>& b) {
    return a.mMin.x <= b.mMax.x && b.mMin.x <= a.mMax.x && a.mMin.y <= b.mMax.y && b.mMin.y <= a.mMax.y &&
           a.mMin.z <= b.mMax.z && b.mMin.z <= a.mMax.z;
}

GAABB<3u> BoxOf(const col::TSimpleBV3& volume) {
    GAABB<3u> box;
    volume.CastInto(box);
    return box;
}

// Exchanges the elements with `flag` to the front of [first, last); returns
// how many there are.
int32_t FlagsToFront(TSHProxy** first, TSHProxy** last, int32_t flag) {
    // Works in place and does not keep the order: an element without the flag trades places with
    // the last unexamined one, which is then examined in its turn. Flags 1, 2, 2 searched for 2
    // end as 2, 2, 1 and give 2.
    TSHProxy** i = first;
    TSHProxy** end = last;
    while (i < end) {
        if (((*i)->mFlags & flag) != 0) {
            ++i;
        } else {
            --end;
            std::swap(*i, *end);
        }
    }
    return int32_t(i - first);
}

// A coordinate outside [0, n) folded into it; the grid repeats every n cells.
__attribute__((noinline)) uint32_t WrapOutside(int32_t c, int32_t n) {
    if (c >= 0) return uint32_t(c % n);
    // The one row below the grid, without the division.
    if (c > -n) return uint32_t(n + c - 1);
    return uint32_t(n - ((-int64_t(c)) % n) - 1);
}

// The cell coordinate c on an axis of n >= 1 cells, within [0, n).
inline uint32_t WrapCoord(int32_t c, int32_t n) {
    if (uint32_t(c) < uint32_t(n)) return uint32_t(c);
    return WrapOutside(c, n);
}

// The cell coordinate of v along an axis of cells 1 / invCellSize wide;
// inline for the per-step callers of CellCoord.
inline int32_t CellCoordAt(float v, float invCellSize) {
    float x = v * invCellSize;
    // Far outside any level: clamped so that the integer conversion is defined.
    x = std::max(-1.0e9f, std::min(1.0e9f, x));
    if (!(x == x)) x = 0.0f;
    // The conversion truncates towards zero, which would put 0.5 and -0.5 both in cell 0; the step
    // down gives -0.5 cell -1. An exact -1.0 goes to -2.
    const int32_t c = int32_t(x);
    return x < 0.0f ? c - 1 : c;
}

}  // namespace

void Fit_SpatialHash_To_Extents(const TVec3& extents, const TVec3& wantedCell, const TVec3& scale, unsigned* counts,
                                TVec3& cellSize) {
    for (unsigned k = 0; k < 3; ++k) {
        // The count is rounded down, so cells come out at least wantedCell / scale wide whenever
        // one fits: an extent of 100 with a wanted cell of 30 and a scale of 1 gives 3.33, hence 3
        // cells of 33.3. Large finite ratios are held to 65535, and a non-finite one, as from a
        // wanted cell of 0, gives 1.
        const float cells = extents[k] / wantedCell[k] * scale[k];
        int n = std::isfinite(cells) && cells < 65536.0f ? int(cells) : (std::isfinite(cells) ? 65535 : 1);
        if (n < 1) n = 1;
        counts[k] = unsigned(n);
        cellSize[k] = extents[k] / float(n);
    }
}

CSpatialHashBP::CSpatialHashBP(unsigned capacity, const unsigned* cellCounts, const TVec3& cellSize)
    : CSpatialHashBP(capacity, cellCounts, cellSize, kDenseCell) {}

CSpatialHashBP::CSpatialHashBP(unsigned capacity, const unsigned* cellCounts, const TVec3& cellSize,
                               uint32_t denseCell)
    : mProxies(capacity), mDenseCell(denseCell) {
    mRCI.mBP = this;
    mRCI.mList.reserve(256);
    mCluster.reserve(capacity);
    mSlots.reserve(capacity);
    InitSH(cellCounts, cellSize);
    mDirty = true;
}

void CSpatialHashBP::InitSH(const unsigned* counts, const TVec3& cellSize) {
    for (unsigned k = 0; k < 3; ++k) {
        mNumCells[k] = int32_t(std::max(1u, counts[k]));
        mCellSize[k] = cellSize[k];
        // On an axis of one cell the factor is 0, which gives finite positions coordinate 0: such
        // an axis neither splits nor repeats space.
        mInvCellSize[k] = mNumCells[k] == 1 ? 0.0f : 1.0f / cellSize[k];
        mHalfCellSize[k] = cellSize[k] * 0.5f;
        mGridExtent[k] = cellSize[k] * float(mNumCells[k]);
    }
    mNyNz = mNumCells[1] * mNumCells[2];
    mTotalCells = mNumCells[0] * mNyNz;
    // Proxies still name cells of the former grid after this, so a caller with live proxies must
    // run AddProxyToSH on each, as Refit does.
    mCells.assign(size_t(mTotalCells), TCell{0, 0, 0, TReplay()});
    mForgotten.clear();
    mUsedCells.assign(size_t(mTotalCells), 0);
    mNumUsedCells = 0;
    mRebuild = true;
    ForgetReplays();
}

int32_t CSpatialHashBP::CellCoord(float v, unsigned axis) const { return CellCoordAt(v, mInvCellSize[axis]); }

uint32_t CSpatialHashBP::Wrap(int32_t c, unsigned axis) const { return WrapCoord(c, mNumCells[axis]); }

inline uint32_t CSpatialHashBP::CellIndex(const TCoord& c) const {
    // x varies slowest and z fastest: in a grid of 4 x 3 x 2 cells, (1, 2, 1) is 1 * 6 + 2 * 2 + 1
    // = 11.
    return WrapCoord(c.v[0], mNumCells[0]) * uint32_t(mNyNz) + WrapCoord(c.v[1], mNumCells[1]) * uint32_t(mNumCells[2]) +
           WrapCoord(c.v[2], mNumCells[2]);
}

CSpatialHashBP::TCoord CSpatialHashBP::CoordOf(const TVec3& p) const {
    return TCoord{{CellCoordAt(p.x, mInvCellSize[0]), CellCoordAt(p.y, mInvCellSize[1]),
                   CellCoordAt(p.z, mInvCellSize[2])}};
}

int CSpatialHashBP::ComputeHugeOrBigFlags(const GAABB<3u>& box) const {
    const TVec3 h = (box.mMax - box.mMin) * 0.5f, c = (box.mMin + box.mMax) * 0.5f;
    int64_t product = 1;
    bool huge = false, big = false;
    for (unsigned k = 0; k < 3; ++k) {
        // Counts the cells a search for partners would visit, with the box grown by half a cell as
        // in CellsAround. With cells of size 1, a cube of side 3 centred at 2.5 on each axis spans
        // 0.5 to 4.5, which is 5 cells per axis; 125 exceeds 64, so it is huge. A box smaller than
        // a cell spans at most 3 per axis, 27 in all, and stays under both limits.
        const float grown = h[k] + mHalfCellSize[k];
        const int64_t count =
            int64_t(CellCoordAt(c[k] + grown, mInvCellSize[k])) - CellCoordAt(c[k] - grown, mInvCellSize[k]) + 1;
        if (count > 8) huge = true;
        product *= std::min<int64_t>(count, 1 << 20);
        // Half a cell is the limit that makes hashing by centre work: a hashed box reaches less
        // than half a cell from its centre, so a search finds that centre by growing its own box
        // by half a cell.
        if (h[k] >= mHalfCellSize[k]) big = true;
        if (!(h[k] == h[k])) huge = true;
    }
    if (huge || product > 64) return eBig | eHuge;
    return big ? eBig : 0;
}

void CSpatialHashBP::CellsAround(const GAABB<3u>& box, std::vector<TCoord>& out) const {
    out.clear();
    const TVec3 h = (box.mMax - box.mMin) * 0.5f + mHalfCellSize, c = (box.mMin + box.mMax) * 0.5f;
    const TCoord lo = CoordOf(c - h), hi = CoordOf(c + h);
    if (lo == hi) {
        out.push_back(lo);
        return;
    }
    for (int32_t x = lo.v[0]; x <= hi.v[0]; ++x) {
        for (int32_t y = lo.v[1]; y <= hi.v[1]; ++y) {
            for (int32_t z = lo.v[2]; z <= hi.v[2]; ++z) out.push_back(TCoord{{x, y, z}});
        }
    }
}

template <class TVisit>
void CSpatialHashBP::ProxiesOf(const TCoord& c, uint32_t index, TVisit visit) {
    const TCell& cell = mCells[index];
    // A cell can hold proxies from places a grid length apart. Comparing the full coordinate keeps
    // a search that reaches one cell twice, as x = 1 and x = 5 do on an axis of 4, from visiting
    // the same proxy twice.
    for (uint32_t i = 0; i < cell.mCount; ++i) {
        TSpecificProxy* p = mSlots[cell.mFirst + i];
        if (p->mCellCoord == c) visit(p);
    }
}

// Returns true when the slots are still right, which holds for a big proxy since it uses none. A
// hashed proxy only learns its cell here; it has slot -1 and is missing from mSlots until
// RebuildSH runs, so false asks the caller for a rebuild.
bool CSpatialHashBP::AddProxyToSH(TSpecificProxy* p) {
    if ((p->mFlags & eBig) != 0) {
        p->mCell = kNoCell;
        p->mSlot = -1;
        return true;
    }
    p->mCellCoord = CoordOf((p->mBox.mMin + p->mBox.mMax) * 0.5f);
    p->mCell = CellIndex(p->mCellCoord);
    p->mSlot = -1;
    return false;
}

void CSpatialHashBP::RecomputeCellFlags(uint32_t index) {
    TCell& cell = mCells[index];
    cell.mKinds = 0;
    for (uint32_t i = 0; i < cell.mCount; ++i) cell.mKinds |= uint32_t(mSlots[cell.mFirst + i]->mFlags & 3);
}

bool CSpatialHashBP::RemoveProxyFromSH(TSpecificProxy* p) {
    if (p->mCell == kNoCell) return true;
    TCell& cell = mCells[p->mCell];
    // The last member of a cell is not removed in place: the emptied cell would stay in
    // mUsedCells, and TestAll reads the first member of each used cell. A slot that does not lead
    // back to p is out of date. Both cases return false to ask for a rebuild.
    if (cell.mCount <= 1 || p->mSlot < 0 || uint32_t(p->mSlot) >= cell.mCount ||
        mSlots[cell.mFirst + uint32_t(p->mSlot)] != p) {
        p->mCell = kNoCell;
        p->mSlot = -1;
        return false;
    }
    TSpecificProxy* last = mSlots[cell.mFirst + cell.mCount - 1];
    mSlots[cell.mFirst + uint32_t(p->mSlot)] = last;
    last->mSlot = p->mSlot;
    --cell.mCount;
    RecomputeCellFlags(p->mCell);
    p->mCell = kNoCell;
    p->mSlot = -1;
    return true;
}

bool CSpatialHashBP::UpdateProxyInSH(TSpecificProxy* p) {
    if ((p->mFlags & eBig) != 0) return RemoveProxyFromSH(p);
    if (p->mCell == kNoCell) return AddProxyToSH(p);
    p->mCellCoord = CoordOf((p->mBox.mMin + p->mBox.mMax) * 0.5f);
    const uint32_t index = CellIndex(p->mCellCoord);
    // The same index leaves the slots valid, but the coordinate had to be refreshed first: one
    // index can stand for several coordinates, and searches compare the coordinate.
    if (index == p->mCell) return true;
    p->mCell = index;
    p->mSlot = -1;
    return false;
}

TProxyId CSpatialHashBP::Add(void* object, void* userData, const col::TSimpleBV3& volume, int flags) {
    const GAABB<3u> box = BoxOf(volume);
    TSpecificProxy* p = mProxies.Take();
    if (p == nullptr) return 0;
    p->mObject = object;
    p->mUserData = userData;
    p->mBox = box;
    p->mStamp = mStamp;
    p->mFlags = ((flags & eKind2) != 0 ? flags : flags | eKind1) & ~(eBig | eHuge);
    p->mFlags |= ComputeHugeOrBigFlags(box);
    if (!AddProxyToSH(p)) mRebuild = true;
    mDirty = true;
    ++mCount;
    return reinterpret_cast<TProxyId>(p);
}

void CSpatialHashBP::Set(TProxyId id, const col::TSimpleBV3& volume) {
    TSpecificProxy* p = SHProxyOf(id);
    const GAABB<3u> box = BoxOf(volume);
    p->mStamp = mStamp;
    if ((p->mFlags & eStatic) != 0) return;
    if (box.mMin == p->mBox.mMin && box.mMax == p->mBox.mMax) return;
    const bool wasHashed = p->mCell != kNoCell;
    // Copied before UpdateProxyInSH overwrites it; the records around the old place must be
    // forgotten too.
    const TCoord was = p->mCellCoord;
    p->mBox = box;
    const int cls = ComputeHugeOrBigFlags(box);
    // Only a gained size bit forces reclustering here; a proxy that shrinks stays in its group of
    // mCluster until something else causes one.
    if ((cls & ~p->mFlags) != 0) mDirty = true;
    // A huge proxy meets every cell; a big one is searched on every test.
    const bool huge = ((p->mFlags | cls) & eHuge) != 0;
    p->mFlags = (p->mFlags & ~(eBig | eHuge)) | cls;
    if (!UpdateProxyInSH(p)) mRebuild = true;
    if (huge) {
        ForgetReplays();
    } else if (!mDirty) {
        p->mReplay.generation = 0;
        if (wasHashed) ForgetReplaysAround(was);
        // A proxy that kept its cell would forget the same neighbourhood twice.
        const bool moved = !wasHashed || p->mCellCoord.v[0] != was.v[0] || p->mCellCoord.v[1] != was.v[1] ||
                           p->mCellCoord.v[2] != was.v[2];
        if (p->mCell != kNoCell && moved) ForgetReplaysAround(p->mCellCoord);
    }
}

void CSpatialHashBP::Remove(TProxyId id) {
    TSpecificProxy* p = SHProxyOf(id);
    if (!RemoveProxyFromSH(p)) mRebuild = true;
    mProxies.Release(p);
    --mCount;
    mDirty = true;
}

void* CSpatialHashBP::GetObject(TProxyId id) const { return SHProxyOf(id)->mObject; }

TProxyId CSpatialHashBP::GetProxyId(void* object) const {
    TProxyId found = 0;
    const_cast<GDynamicIterablePool<TSpecificProxy, 5>&>(mProxies).ForEach([&](TSpecificProxy* p) {
        if (found == 0 && p->mObject == object) found = reinterpret_cast<TProxyId>(p);
    });
    return found;
}

void CSpatialHashBP::Clear() {
    mProxies.Clear();
    mCount = 0;
    for (int32_t u = 0; u < mNumUsedCells; ++u) {
        TCell& cell = mCells[mUsedCells[size_t(u)]];
        cell.mFirst = cell.mCount = cell.mKinds = 0;
    }
    mNumUsedCells = 0;
    for (int32_t& g : mGroupCounts) g = 0;
    mCluster.clear();
    mRebuild = mDirty = true;
}

int CSpatialHashBP::RemoveProxies(int mask) {
    mProxies.Snapshot(mWalk);
    int removed = 0;
    for (uint16_t id : mWalk) {
        TSpecificProxy* p = mProxies.Get(id);
        if ((p->mFlags & mask) != 0) {
            p->mCell = kNoCell;
            p->mSlot = -1;
            mProxies.Release(p);
            ++removed;
        }
    }
    if (removed > 0) {
        mCount -= removed;
        mDirty = mRebuild = true;
    }
    return removed;
}

// Lays the proxies out as huge eKind2, big eKind2, huge eKind1, big eKind1, hashed eKind2, hashed
// eKind1. Each split reorders only inside a range already separated, so their order matters. For
// example 10 proxies, 4 of them big, 3 of those eKind2 with 1 huge among them, and 2 hashed eKind2
// give the counts 4, 6, 3, 1, 2, 4, 1, 0.
void CSpatialHashBP::RecomputeClusters() {
    mCluster.assign(size_t(mCount), nullptr);
    size_t front = 0, back = size_t(mCount);
    mProxies.ForEach([&](TSpecificProxy* p) {
        if ((p->mFlags & eBig) != 0) {
            mCluster[front++] = p;
        } else {
            mCluster[--back] = p;
        }
    });
    TSpecificProxy** base = mCluster.data();
    const int32_t notHashed = int32_t(front), hashed = mCount - notHashed;
    const int32_t bigK2 = FlagsToFront(base, base + notHashed, eKind2);
    const int32_t smallK2 = FlagsToFront(base + notHashed, base + mCount, eKind2);
    const int32_t hugeK2 = FlagsToFront(base, base + bigK2, eHuge);
    const int32_t hugeK1 = FlagsToFront(base + bigK2, base + notHashed, eHuge);
    mGroupCounts[0] = notHashed;
    mGroupCounts[1] = hashed;
    mGroupCounts[2] = bigK2;
    mGroupCounts[3] = notHashed - bigK2;
    mGroupCounts[4] = smallK2;
    mGroupCounts[5] = hashed - smallK2;
    mGroupCounts[6] = hugeK2;
    mGroupCounts[7] = hugeK1;
    mDirty = false;
    // Candidates hold proxy pointers, and an add or remove can be what leads here, so old records
    // could name released proxies.
    ForgetReplays();
}

void CSpatialHashBP::RebuildSH() {
    ++mStamp;
    // Only the cells of the last build hold proxies; a cell keeps its replay.
    for (int32_t u = 0; u < mNumUsedCells; ++u) {
        TCell& cell = mCells[mUsedCells[size_t(u)]];
        cell.mFirst = cell.mCount = cell.mKinds = 0;
    }
    mNumUsedCells = 0;
    const int32_t first = mGroupCounts[0];
    // A counting sort by cell: the first loop counts members and lists each cell on meeting its
    // first one, the second turns counts into starting offsets and zeroes them, the third fills
    // the slots while counting again. Cells with 2 and 3 members start at 0 and 2. mCluster must
    // be current, as its hashed tail is the input.
    for (int32_t i = first; i < mCount; ++i) {
        TSpecificProxy* p = mCluster[size_t(i)];
        if (p->mCell == kNoCell) AddProxyToSH(p);
        TCell& cell = mCells[p->mCell];
        if (cell.mCount == 0) mUsedCells[size_t(mNumUsedCells++)] = p->mCell;
        ++cell.mCount;
    }
    uint32_t total = 0;
    for (int32_t u = 0; u < mNumUsedCells; ++u) {
        TCell& cell = mCells[mUsedCells[size_t(u)]];
        cell.mFirst = total;
        total += cell.mCount;
        cell.mCount = 0;
    }
    mSlots.assign(total, nullptr);
    for (int32_t i = first; i < mCount; ++i) {
        TSpecificProxy* p = mCluster[size_t(i)];
        TCell& cell = mCells[p->mCell];
        p->mSlot = int32_t(cell.mCount);
        mSlots[cell.mFirst + cell.mCount] = p;
        ++cell.mCount;
        cell.mKinds |= uint32_t(p->mFlags & 3);
    }
    mRebuild = false;
}

void CSpatialHashBP::BringUpToDate() {
    if (mDirty) {
        RecomputeClusters();
        // The slots are built from mCluster, so the groups come first and a regrouping always
        // brings a rebuild.
        mRebuild = true;
    }
    if (mRebuild) RebuildSH();
}

void CSpatialHashBP::Update() { BringUpToDate(); }

int CSpatialHashBP::PairTest(TSpecificProxy* p, TSpecificProxy* q, int within, int cross) {
    // The low two bits are the kinds. cross accepts a bit the proxies do not share, within a bit
    // they do: kinds 1 and 2 differ in both bits and pass with cross = 3, while kinds 1 and 1 pass
    // only if within has bit 1.
    if ((((cross & (p->mFlags ^ q->mFlags)) | (within & p->mFlags & q->mFlags)) & 3) == 0) return 0;
    TSpecificProxy* a = p;
    TSpecificProxy* b = q;
    // Pool ids, not addresses: the pool's buckets lie wherever the heap put
    // them, and the order of a pair's sides must not change from run to run.
    if ((p->mFlags & q->mFlags & 3) != 0) {
        if (q->mId < p->mId) std::swap(a, b);
    } else if ((q->mFlags & eKind2) != 0) {
        // In a mixed pair the eKind2 side becomes a, whichever way round the caller passed them.
        std::swap(a, b);
    }
    if (mRecording) {
        // The filter is a pure function of the objects: tested after the boxes,
        // it reports the same pairs.
        if (!BoxesTouch(a->mBox, b->mBox)) return 0;
        // Recorded before the filter is asked, because Replay asks it again each time: a pair
        // refused now can still be reported by a later replay.
        mCandidates.push_back(TCandidate{a, b, nullptr});
        if (!mFilter(a->mObject, a->mUserData, b->mObject, b->mUserData)) return 0;
        return mTable->Report(a, b, mPersistent);
    }
    if (!BoxesTouch(a->mBox, b->mBox)) return 0;
    if (!mFilter(a->mObject, a->mUserData, b->mObject, b->mUserData)) return 0;
    return mTable->Report(a, b, mPersistent);
}

bool CSpatialHashBP::BuildSubGrid(TSpecificProxy* const* members, uint32_t count, const GAABB<3u>& bounds) {
    // At most this many buckets per axis.
    constexpr float kMaxBuckets = 16.0f;
    // Sorts the members' centres into buckets on the first two axes. reach is the greatest half
    // width of a member, so a search only has to look that far beyond its box. A false return, for
    // non-finite bounds, sends the caller back to the plain loops.
    TSubGrid& g = mSub;
    for (unsigned k = 0; k < 2; ++k) {
        float reach = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            reach = std::max(reach, (members[i]->mBox.mMax[k] - members[i]->mBox.mMin[k]) * 0.5f);
        }
        const float span = bounds.mMax[k] - bounds.mMin[k];
        if (!std::isfinite(span) || !std::isfinite(reach)) return false;
        // Far more than the rounding of a centre or of a reach (ulps).
        const float slack = 1e-5f * (std::fabs(bounds.mMin[k]) + std::fabs(bounds.mMax[k])) + 1e-6f;
        // The floor of 4 slacks keeps the size above 0 when the span is 0. Near the origin a span
        // of 8 gives buckets of 0.5 and floor(16) + 1 = 17, cut to 16; SubIndex then puts a centre
        // at the far end in the last bucket.
        const float size = std::max(span / kMaxBuckets, 4.0f * slack);
        g.n[k] = int32_t(std::min(kMaxBuckets, std::floor(span / size) + 1.0f));
        g.origin[k] = bounds.mMin[k];
        g.inv[k] = 1.0f / size;
        g.reach[k] = reach + slack;
    }
    const size_t buckets = size_t(g.n[0]) * size_t(g.n[1]);
    g.start.assign(buckets + 1, 0);
    auto bucketOf = [&](const GAABB<3u>& box) {
        const TVec3 c = (box.mMin + box.mMax) * 0.5f;
        return size_t(SubIndex(c[0], 0)) * size_t(g.n[1]) + size_t(SubIndex(c[1], 1));
    };
    // Counts go one place to the right, so after the running sum bucket b holds items start[b] to
    // start[b + 1] - 1; counts 2, 0, 3 become 0, 2, 2, 5.
    for (uint32_t i = 0; i < count; ++i) ++g.start[bucketOf(members[i]->mBox) + 1];
    for (size_t b = 0; b < buckets; ++b) g.start[b + 1] += g.start[b];
    g.items.resize(count);
    g.hits.assign(g.start.begin(), g.start.end() - 1);  // each bucket's next free item
    for (uint32_t i = 0; i < count; ++i) g.items[g.hits[bucketOf(members[i]->mBox)]++] = i;
    return true;
}

int32_t CSpatialHashBP::SubIndex(float v, unsigned axis) const {
    const float f = std::floor((v - mSub.origin[axis]) * mSub.inv[axis]);
    // The negated test also catches NaN. Clamping before the conversion keeps it in range, and
    // since centres and search limits are clamped alike, a search past the edge still meets the
    // outermost buckets.
    if (!(f >= 0.0f)) return 0;
    return f >= float(mSub.n[axis] - 1) ? mSub.n[axis] - 1 : int32_t(f);
}

// The result is the shared buffer hits, valid until the next call or the next BuildSubGrid. It
// holds candidates by bucket, not proven overlaps, so PairTest still compares boxes. Sorting
// restores ascending member order, the order in which the plain loops report.
const std::vector<uint32_t>& CSpatialHashBP::MembersNear(const GAABB<3u>& box) {
    TSubGrid& g = mSub;
    int32_t lo[2], hi[2];
    for (unsigned k = 0; k < 2; ++k) {
        lo[k] = SubIndex(box.mMin[k] - g.reach[k], k);
        hi[k] = SubIndex(box.mMax[k] + g.reach[k], k);
    }
    g.hits.clear();
    for (int32_t x = lo[0]; x <= hi[0]; ++x) {
        const size_t row = size_t(x) * size_t(g.n[1]);
        g.hits.insert(g.hits.end(), g.items.begin() + std::ptrdiff_t(g.start[row + size_t(lo[1])]),
                      g.items.begin() + std::ptrdiff_t(g.start[row + size_t(hi[1]) + 1]));
    }
    std::sort(g.hits.begin(), g.hits.end());
    return g.hits;
}

void CSpatialHashBP::ForgetReplays() {
    // Records carry the generation they were made in, so raising the number retires them all
    // without a walk; 0 is kept to mean no record.
    if (++mReplayGeneration == 0) {
        // After 2^32 generations every record restarts from none.
        for (TCell& cell : mCells) cell.mReplay.generation = 0;
        mProxies.ForEach([](TSpecificProxy* p) { p->mReplay.generation = 0; });
        mReplayGeneration = 1;
    }
    mCandidates.clear();
    EndForgetEpoch();
}

void CSpatialHashBP::EndForgetEpoch() {
    // An epoch lets ForgetReplaysAround skip a neighbourhood it has already forgotten. It ends
    // when a new record is made, for that one may need forgetting again.
    if (++mForgetEpoch == 0) {
        std::fill(mForgotten.begin(), mForgotten.end(), TForgotten());
        mForgetEpoch = 1;
    }
}

void CSpatialHashBP::ForgetReplaysAround(const TCoord& c) {
    // A cell's search meets the cells one step away; so does a proxy's. Each
    // axis is wrapped once: the index of (x, y, z) is CellIndex's sum of the
    // three wrapped terms.
    if (mForgetOnce) {
        // Keyed by the coordinate: coordinates of one index may wrap their
        // neighbours differently.
        if (mForgotten.size() != mCells.size()) mForgotten.assign(mCells.size(), TForgotten());
        TForgotten& forgotten = mForgotten[CellIndex(c)];
        if (forgotten.epoch == mForgetEpoch && forgotten.coord == c) return;
        forgotten = TForgotten{mForgetEpoch, c};
    }
    uint32_t xs[3], ys[3], zs[3];
    for (int32_t d = -1; d <= 1; ++d) {
        xs[d + 1] = WrapCoord(c.v[0] + d, mNumCells[0]) * uint32_t(mNyNz);
        ys[d + 1] = WrapCoord(c.v[1] + d, mNumCells[1]) * uint32_t(mNumCells[2]);
        zs[d + 1] = WrapCoord(c.v[2] + d, mNumCells[2]);
    }
    for (uint32_t x : xs) {
        for (uint32_t y : ys) {
            for (uint32_t z : zs) {
                TCell& cell = mCells[x + y + z];
                cell.mReplay.generation = 0;
                for (uint32_t i = 0; i < cell.mCount; ++i) mSlots[cell.mFirst + i]->mReplay.generation = 0;
            }
        }
    }
}

int CSpatialHashBP::Replay(const TReplay& r) {
    int reported = 0;
    // The run is read through a raw pointer, so nothing called in this loop may append to
    // mCandidates; mRecording is false during a replay.
    TCandidate* c = mCandidates.data() + r.first;
    for (uint32_t i = 0; i < r.count; ++i) {
        TSpecificProxy* a = c[i].a;
        TSpecificProxy* b = c[i].b;
        if (!mFilter(a->mObject, a->mUserData, b->mObject, b->mUserData)) continue;
        // Report's refresh of a known pair, without its search: a record in
        // use (state not 0) still naming these sides is the pair's.
        TPair* known = c[i].pair;
        if (known != nullptr && known->mState != 0 && known->mProxyA == a && known->mProxyB == b) {
            known->mState = 2;
            known->mStamp = mTable->mFrame;
            ++reported;
            continue;
        }
        const int met = mTable->Report(a, b, mPersistent);
        reported += met;
        c[i].pair = met != 0 ? mTable->Find(a, b) : nullptr;
    }
    mLiveCandidates += r.count;
    return reported;
}

void CSpatialHashBP::BeginRecord(TReplay& r) {
    if (!mReplaying) return;
    // A record is one unbroken run of mCandidates, so recordings must not overlap: each
    // BeginRecord needs its EndRecord before the next.
    r.first = uint32_t(mCandidates.size());
    mRecording = true;
}

void CSpatialHashBP::EndRecord(TReplay& r) {
    if (!mReplaying) return;
    mRecording = false;
    r.count = uint32_t(mCandidates.size()) - r.first;
    r.generation = mReplayGeneration;
    mLiveCandidates += r.count;
    EndForgetEpoch();
}

int CSpatialHashBP::TestVsCells(TSpecificProxy* p, int within, int cross, bool onceEach) {
    int reported = 0;
    CellsAround(p->mBox, mProxyCells);
    for (const TCoord& c : mProxyCells) {
        const uint32_t index = CellIndex(c);
        const uint32_t kinds = mCells[index].mKinds;
        if (((cross & (uint32_t(p->mFlags) ^ kinds)) | (kinds & uint32_t(p->mFlags) & uint32_t(within))) == 0) {
            continue;
        }
        ProxiesOf(c, index, [&](TSpecificProxy* q) {
            if (q == p) return;
            // Two kind-1 proxies are tested from the lower id only.
            if (onceEach && q->mId <= p->mId && (q->mFlags & eKind1) != 0 && (p->mFlags & eKind1) != 0) {
                return;
            }
            reported += PairTest(p, q, within, cross);
        });
    }
    return reported;
}

int CSpatialHashBP::TestSmallIntVsSpatialHash(TSpecificProxy* p, int within, int cross) {
    if (Replays(p->mReplay)) return Replay(p->mReplay);
    BeginRecord(p->mReplay);
    const int reported = TestVsCells(p, within, cross, true);
    EndRecord(p->mReplay);
    return reported;
}

int CSpatialHashBP::TestBigVsSpatialHash(TSpecificProxy* p, int within, int cross) {
    return TestVsCells(p, within, cross, false);
}

int CSpatialHashBP::TestAll(TPairTable* table, TPairFilter filter, int flags) {
    BringUpToDate();
    mTable = table;
    mFilter = filter;
    mPersistent = (flags & 8) != 0;
    // Replays serve one kind of persistent test; runs no longer replayed are
    // dropped when they outgrow the live ones.
    if (mReplayFlags < 0 && mPersistent) mReplayFlags = flags;
    // Records depend on the flags they were made with, so a test with other flags searches afresh
    // and leaves the records alone.
    mReplaying = mReplayEnabled && mPersistent && flags == mReplayFlags;
    // Candidates keep pointers to the pair records of one table, so another table starts from no
    // records.
    if (mReplaying && table->GetSerial() != mReplayTable) {
        ForgetReplays();
        mReplayTable = table->GetSerial();
    }
    mRecording = false;
    // Compares with the live count of the last replaying test, so it has to come before the reset
    // below. With 20000 live candidates the runs are dropped once they exceed 80000.
    if (mReplaying && mCandidates.size() > 65536 && mCandidates.size() > 4 * mLiveCandidates) ForgetReplays();
    if (mReplaying) mLiveCandidates = 0;
    // W asks for pairs within a kind, X for pairs across kinds: flags 13 is 8 + 4 + 1, giving a
    // persistent test with W = 1 and X = 3.
    const int W = flags & 3, X = (flags & 4) != 0 ? 3 : 0;
    TSpecificProxy** c = mCluster.data();
    const int32_t bigK2 = mGroupCounts[2], bigK1 = mGroupCounts[3], smallK2 = mGroupCounts[4],
                  smallK1 = mGroupCounts[5], hugeK2 = mGroupCounts[6], hugeK1 = mGroupCounts[7];
    TSpecificProxy** BK2 = c;
    TSpecificProxy** BK1 = c + bigK2;
    TSpecificProxy** SK2 = c + mGroupCounts[0];
    TSpecificProxy** SK1 = SK2 + smallK2;
    int reported = 0;
    if (flags & 2) {
        for (int32_t i = 0; i < bigK2; ++i) {
            for (int32_t j = i + 1; j < bigK2; ++j) reported += PairTest(BK2[i], BK2[j], W, X);
        }
    }
    if (flags & 4) {
        for (int32_t i = 0; i < bigK2; ++i) {
            for (int32_t j = 0; j < bigK1; ++j) reported += PairTest(BK2[i], BK1[j], W, X);
        }
    }
    if (flags & 1) {
        for (int32_t i = 0; i < bigK1; ++i) {
            for (int32_t j = i + 1; j < bigK1; ++j) reported += PairTest(BK1[i], BK1[j], W, X);
        }
    }
    if ((X & 1) | (W & 2)) {
        // Starts after the huge proxies, which are tested against the members directly further
        // down instead of through their cells.
        for (int32_t i = hugeK2; i < bigK2; ++i) reported += TestBigVsSpatialHash(BK2[i], W, X);
    }
    if ((W & 1) | (X & 2)) {
        for (int32_t i = hugeK1; i < bigK1; ++i) reported += TestBigVsSpatialHash(BK1[i], W, X);
    }
    // Without bit 2, pairs of two hashed eKind2 proxies are not wanted, so the search can start
    // from the hashed eKind1 proxies alone; it does so when they are fewer than the used cells.
    if ((flags & 2) == 0 && smallK1 < mNumUsedCells) {
        for (int32_t i = 0; i < smallK1; ++i) reported += TestSmallIntVsSpatialHash(SK1[i], W, X);
        if (flags & 4) {
            for (int32_t h = 0; h < hugeK2; ++h) {
                for (int32_t i = 0; i < smallK1; ++i) reported += PairTest(BK2[h], SK1[i], W, X);
            }
            for (int32_t h = 0; h < hugeK1; ++h) {
                for (int32_t i = 0; i < smallK2; ++i) reported += PairTest(BK1[h], SK2[i], W, X);
            }
        }
        if (flags & 1) {
            for (int32_t h = 0; h < hugeK1; ++h) {
                for (int32_t i = 0; i < smallK1; ++i) reported += PairTest(BK1[h], SK1[i], W, X);
            }
        }
        return reported;
    }
    std::vector<TCoord>& around = mCoordList;
    for (int32_t u = 0; u < mNumUsedCells; ++u) {
        const uint32_t index = mUsedCells[size_t(u)];
        const TCell cell = mCells[index];
        const uint32_t S = cell.mKinds;
        if (((uint32_t(X) & (S ^ 3u)) | (S & uint32_t(W))) == 0) continue;
        if (Replays(cell.mReplay)) {
            reported += Replay(cell.mReplay);
            continue;
        }
        BeginRecord(mCells[index].mReplay);
        TSpecificProxy** members = mSlots.data() + cell.mFirst;
        // U bounds the boxes of the whole cell so that neighbours and huge proxies can be looked
        // up once for all members. Members of unequal coordinates may lie a grid length apart,
        // which would stretch U across the grid, so with same false each one searches for itself.
        GAABB<3u> U = members[0]->mBox;
        bool same = true;
        for (uint32_t i = 1; i < cell.mCount; ++i) {
            for (unsigned k = 0; k < 3; ++k) {
                U.mMin[k] = std::min(U.mMin[k], members[i]->mBox.mMin[k]);
                U.mMax[k] = std::max(U.mMax[k], members[i]->mBox.mMax[k]);
            }
            same = same && members[i]->mCellCoord == members[0]->mCellCoord;
        }
        // A dense cell meets only the members near each box: pairs whose
        // boxes miss report nothing (the filter is pure), and the rest come
        // in the plain loops' order.
        const bool sub = same && cell.mCount >= mDenseCell && BuildSubGrid(members, cell.mCount, U);
        if (S & uint32_t(W)) {
            for (uint32_t i = 0; i < cell.mCount; ++i) {
                if (sub) {
                    for (uint32_t j : MembersNear(members[i]->mBox)) {
                        if (j > i) reported += PairTest(members[i], members[j], W, X);
                    }
                    continue;
                }
                for (uint32_t j = i + 1; j < cell.mCount; ++j) reported += PairTest(members[i], members[j], W, X);
            }
        }
        if (!same) {
            for (uint32_t i = 0; i < cell.mCount; ++i) {
                TSpecificProxy* p = members[i];
                CellsAround(p->mBox, around);
                for (const TCoord& t : around) {
                    // Taking only cells of higher index tests each pair of cells once, from the
                    // lower one; pairs inside this cell, those of unequal coordinates included,
                    // are left to the loop above.
                    const uint32_t q = CellIndex(t);
                    const uint32_t kinds = mCells[q].mKinds;
                    if (((uint32_t(X) & (uint32_t(p->mFlags) ^ kinds)) | (kinds & uint32_t(p->mFlags) & uint32_t(W))) ==
                            0 ||
                        q <= p->mCell) {
                        continue;
                    }
                    ProxiesOf(t, q, [&](TSpecificProxy* other) { reported += PairTest(p, other, W, X); });
                }
            }
        } else {
            CellsAround(U, around);
            for (const TCoord& t : around) {
                const uint32_t q = CellIndex(t);
                const uint32_t kinds = mCells[q].mKinds;
                if (((uint32_t(X) & (S ^ kinds)) | (uint32_t(W) & kinds & S)) == 0 || q <= index) continue;
                ProxiesOf(t, q, [&](TSpecificProxy* other) {
                    if (sub) {
                        for (uint32_t i : MembersNear(other->mBox)) reported += PairTest(members[i], other, W, X);
                        return;
                    }
                    for (uint32_t i = 0; i < cell.mCount; ++i) reported += PairTest(members[i], other, W, X);
                });
            }
        }
        auto hugeAgainstCell = [&](TSpecificProxy** huge, int32_t count) {
            for (int32_t h = 0; h < count; ++h) {
                TSpecificProxy* H = huge[h];
                if (((uint32_t(X) & (S ^ uint32_t(H->mFlags))) | (uint32_t(W) & uint32_t(H->mFlags) & S)) == 0) continue;
                // One test against U can dismiss a huge proxy for the whole cell. The outcome goes
                // into the cell's record, which is why Set forgets all records when a huge proxy
                // changes.
                if (!BoxesTouch(H->mBox, U)) continue;
                for (uint32_t i = 0; i < cell.mCount; ++i) reported += PairTest(members[i], H, W, X);
            }
        };
        if ((S & uint32_t(W) & 2u) | (uint32_t(X) & (S ^ 2u))) hugeAgainstCell(BK2, hugeK2);
        if ((uint32_t(X) & (S ^ 1u)) | (S & uint32_t(W) & 1u)) hugeAgainstCell(BK1, hugeK1);
        EndRecord(mCells[index].mReplay);
    }
    return reported;
}

int CSpatialHashBP::TestSingle(TProxy* outside, const col::TSimpleBV3& volume, TPairTable* table, TPairFilter filter,
                               int flags) {
    BringUpToDate();
    const bool persistent = (flags & 8) != 0;
    const int W = flags & 3;
    const GAABB<3u> b = BoxOf(volume);
    // The volume is grown by half a cell before ComputeHugeOrBigFlags grows it again, so the limit
    // is reached a little earlier. Above it, one walk over the pool replaces listing the cells.
    GAABB<3u> g = b;
    g.mMin -= mHalfCellSize;
    g.mMax += mHalfCellSize;
    int reported = 0;
    auto single = [&](TSpecificProxy* member) {
        if (!filter(outside->mObject, outside->mUserData, member->mObject, member->mUserData)) return;
        if (!BoxesTouch(b, member->mBox)) return;
        reported += table->Report(outside, member, persistent);
    };
    if ((ComputeHugeOrBigFlags(g) & eHuge) != 0) {
        mProxies.ForEach([&](TSpecificProxy* p) {
            if ((p->mFlags & W) != 0) single(p);
        });
        return reported;
    }
    if (flags & 2) {
        for (int32_t i = 0; i < mGroupCounts[2]; ++i) single(mCluster[size_t(i)]);
    }
    if (flags & 1) {
        for (int32_t i = 0; i < mGroupCounts[3]; ++i) single(mCluster[size_t(mGroupCounts[2] + i)]);
    }
    std::vector<TCoord> cells;
    CellsAround(b, cells);
    for (const TCoord& c : cells) {
        ProxiesOf(c, CellIndex(c), [&](TSpecificProxy* p) {
            if ((p->mFlags & W) != 0) single(p);
        });
    }
    return reported;
}

void CSpatialHashBP::Optimize(float fraction, int unused) {
    const int maxCells[3] = {32, 32, 1};
    unsigned counts[3], cells[3];
    TVec3 size;
    Refit(fraction, 3.0f, 0.1f, maxCells, unused, counts, cells, size);
}

void CSpatialHashBP::Refit(float fraction, float tolerance, float margin, const int* maxCells, int, unsigned* countsOut,
                           unsigned* cellsOut, TVec3& sizeOut) {
    BringUpToDate();
    if (mCount < 2) {
        for (unsigned k = 0; k < 3; ++k) countsOut[k] = cellsOut[k] = unsigned(mNumCells[k]);
        sizeOut = mCellSize;
        return;
    }
    GAABB<3u> all = mCluster[0]->mBox;
    mProxies.ForEach([&](TSpecificProxy* p) {
        for (unsigned k = 0; k < 3; ++k) {
            all.mMin[k] = std::min(all.mMin[k], p->mBox.mMin[k]);
            all.mMax[k] = std::max(all.mMax[k], p->mBox.mMax[k]);
        }
    });
    std::vector<float> extents;
    for (unsigned k = 0; k < 3; ++k) {
        extents.clear();
        mProxies.ForEach([&](TSpecificProxy* p) { extents.push_back(p->mBox.mMax[k] - p->mBox.mMin[k]); });
        std::sort(extents.begin(), extents.end());
        const size_t h = extents.size();
        // Starts from the median width and takes in the nearer neighbour, measured against the
        // running mean, until the window holds the wanted share or both neighbours are too far.
        // Widths 1, 1, 2, 2, 10 with fraction 0.8 and tolerance 3 want 4: the window grows from
        // the middle 2 to the four smaller widths, and 10 is left out.
        size_t lo = (h % 2 == 1) ? h / 2 : h / 2 - 1, hi = h / 2;
        float sum = 0.0f;
        for (size_t i = lo; i <= hi; ++i) sum += extents[i];
        float mean = sum / float(hi - lo + 1);
        const size_t wanted = size_t(std::floor(float(h) * fraction));
        for (;;) {
            // At an end of the list tolerance stands in for the distance and fails both tests
            // below, so the window cannot leave the list. A mean of 0 gives ratios that are NaN or
            // infinite and fail them too, which ends the loop.
            const float below = lo > 0 ? std::fabs((mean - extents[lo - 1]) / mean) : tolerance;
            const float above = hi + 1 < h ? std::fabs((mean - extents[hi + 1]) / mean) : tolerance;
            if (below < above && below < tolerance) {
                sum += extents[--lo];
            } else if (above <= below && above < tolerance) {
                sum += extents[++hi];
            } else {
                break;
            }
            if (hi - lo + 1 >= wanted) break;
            mean = sum / float(hi - lo + 1);
        }
        countsOut[k] = unsigned(hi + 1);
        // The margin keeps a box of the chosen width out of the big class: width 2 with margin 0.1
        // gives cells of 2.2, and its half width 1 is below 1.1, whereas a cell of exactly 2 would
        // make it big.
        const float chosen = extents[hi];
        // Proxies without extent on this axis keep its cell size.
        const float size = chosen > 0.0f ? chosen * (1.0f + margin) : mCellSize[k];
        const float cells = std::floor((all.mMax[k] - all.mMin[k]) / size);
        const int limit = std::max(1, maxCells[k]);
        cellsOut[k] = unsigned(cells >= float(limit) ? limit : std::max(1, int(cells)));
        sizeOut[k] = size;
    }
    InitSH(cellsOut, sizeOut);
    mProxies.ForEach([&](TSpecificProxy* p) {
        // Size classes depend on the cell size, so they are found again after InitSH. The result
        // of AddProxyToSH can be ignored because mDirty brings a full rebuild.
        p->mFlags = (p->mFlags & ~(eBig | eHuge)) | ComputeHugeOrBigFlags(p->mBox);
        AddProxyToSH(p);
    });
    mDirty = true;
    BringUpToDate();
}

// Ray walk -------------------------------------------------------------------

bool CSpatialHashBP::TRayCastIterator::SlabHit(const TSpecificProxy* p) const {
    // Clips the stretch 0 to mFar against the box one axis at a time; the box is hit if something
    // remains. Parameters count in lengths of mDirection: from 0 with direction 1, a box from 2 to
    // 3 gives t1 = 2 and t2 = 3.
    float tmin = 0.0f, tmax = mFar;
    for (unsigned k = 0; k < 3; ++k) {
        // A thick ray (radius > 0) meets boxes grown by its radius.
        const float c = (p->mBox.mMin[k] + p->mBox.mMax[k]) * 0.5f,
                    h = (p->mBox.mMax[k] - p->mBox.mMin[k]) * 0.5f + std::max(mRadius, 0.0f);
        const float o = mOrigin[k] - c, d = mDirection[k];
        // Nearly parallel to the slab: dividing would give extreme values, so the ray counts as
        // keeping its distance and only the origin decides.
        if (std::fabs(d) < 0.001f) {
            if (std::fabs(o) > h) return false;
            continue;
        }
        const float t1 = (-o - h) / d, t2 = (h - o) / d;
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
        if (tmin > tmax) return false;
    }
    return true;
}

bool CSpatialHashBP::TRayCastIterator::Accept(TSpecificProxy* p) const {
    return mFilter(p->mObject, p->mUserData, mFilterData) && (p->mFlags & mMask) != 0 && SlabHit(p);
}

// Sets up state 1, the walk over the unhashed proxies; _Next then moves to 4 for the grid and to 0
// when done. The cursors point into mCluster and mSlots, so no regrouping or rebuild may happen
// before the walk ends.
void CSpatialHashBP::TRayCastIterator::_Begin() {
    mBP->BringUpToDate();
    mMask = mKindMask & 3;
    mState = 1;
    mCursor = mBP->mCluster.data();
    mEnd = mCursor + mBP->mGroupCounts[0];
    mNumListed = mListIndex = 0;
}

void CSpatialHashBP::TRayCastIterator::OpenListed() {
    if (mListIndex < mNumListed) {
        const TCell& cell = mBP->mCells[mBP->CellIndex(mList[size_t(mListIndex)])];
        mCursor = mBP->mSlots.data() + cell.mFirst;
        mEnd = mCursor + cell.mCount;
    } else {
        mCursor = mEnd = nullptr;
    }
}

void CSpatialHashBP::TRayCastIterator::GatherCellsInSlice(const TVec3& p0, const TVec3& p1) {
    TVec3 lo, hi;
    for (unsigned k = 0; k < 3; ++k) {
        lo[k] = std::min(p0[k], p1[k]) - mMargin[k];
        hi[k] = std::max(p0[k], p1[k]) + mMargin[k];
    }
    const TCoord a = mBP->CoordOf(lo), b = mBP->CoordOf(hi);
    mList.clear();
    if (a == b) {
        mList.push_back(a);
    } else {
        // Bounded by the grid: a slice never lists a cell column twice.
        for (int32_t x = a.v[0]; x <= b.v[0]; ++x) {
            for (int32_t y = a.v[1]; y <= b.v[1]; ++y) {
                for (int32_t z = a.v[2]; z <= b.v[2]; ++z) mList.push_back(TCoord{{x, y, z}});
            }
        }
    }
    mNumListed = int32_t(mList.size());
    mListIndex = 0;
    OpenListed();
}

void CSpatialHashBP::TRayCastIterator::FirstSlice() {
    // Cuts the ray into slices one cell thick along the axis estimated to list the fewest cells,
    // and lists the first slice.
    const TVec3 S = mOrigin + mDirection * mNear, E = mOrigin + mDirection * mFar;
    const CSpatialHashBP& bp = *mBP;
    int64_t spanned[3];
    for (unsigned k = 0; k < 3; ++k) {
        spanned[k] = int64_t(bp.CellCoord(std::max(S[k], E[k]), k)) - bp.CellCoord(std::min(S[k], E[k]), k) + 1;
    }
    uint64_t estimate[3];
    for (unsigned a = 0; a < 3; ++a) {
        const float da = std::fabs(mDirection[a]);
        if (!(da > 1e-6f)) {
            estimate[a] = UINT64_MAX;
            continue;
        }
        const float L = std::min(bp.mCellSize[a] / da, mFar - mNear);
        // Slices along a times the cells each one crosses on the other axes, with 2 more per axis
        // for the margins; an axis of one cell adds none.
        uint64_t e = uint64_t(spanned[a] + (bp.mNumCells[a] == 1 ? 0 : 2));
        for (unsigned b = 0; b < 3; ++b) {
            if (b == a) continue;
            const float db = std::fabs(mDirection[b]);
            const int64_t count =
                int64_t(bp.CellCoord(db * (L - 0.001f * L), b)) - bp.CellCoord(db * 0.001f * L, b) + 1;
            e *= uint64_t(std::max<int64_t>(count, 1) + (bp.mNumCells[b] == 1 ? 0 : 2));
        }
        estimate[a] = e;
    }
    if (estimate[2] < estimate[1]) {
        mAxis = estimate[2] < estimate[0] ? 2 : 0;
    } else {
        mAxis = estimate[1] < estimate[0] ? 1 : 0;
    }
    const unsigned k = unsigned(mAxis);
    const float dk = mDirection[k];
    const int32_t c = bp.CellCoord(S[k], k);
    // The next cell boundary ahead: from 2.5 with cells of 1 it is 3 going up and 2 going down,
    // half a unit away either way. The first slice ends there, so later ones start on a boundary.
    const float plane = dk >= 0.0f ? float(c + 1) * bp.mCellSize[k] : float(c) * bp.mCellSize[k];
    const float V = std::fabs((plane - S[k]) / dk);
    mSliceStart = mNear;
    mSliceEnd = std::min(mNear + V, mFar);
    if (mSliceEnd < mFar) {
        mSliceLength = std::min(bp.mCellSize[k] / std::fabs(dk), mFar - mSliceEnd);
        mSliceEpsilon = 0.001f * mSliceLength;
        // Slices must not overlap on the walked axis, so the margin there is 0. Extra reach along
        // it is added just at the two ends of the ray: here before the start, in NextSlice after
        // the far end.
        mMargin = bp.mHalfCellSize;
        mMargin[k] = 0.0f;
        TVec3 start = S;
        start[k] -= dk * bp.mHalfCellSize[k];
        GatherCellsInSlice(start, mOrigin + mDirection * (mSliceEnd - mSliceEpsilon));
    } else {
        mMargin = bp.mHalfCellSize;
        GatherCellsInSlice(S, E);
    }
}

bool CSpatialHashBP::TRayCastIterator::NextSlice() {
    if (mSliceEnd < mSliceStart || !(mSliceEnd < mFar)) return false;
    const unsigned k = unsigned(mAxis);
    const float end = std::min(mSliceEnd + mSliceLength, mFar);
    // A slice too short to move the parameter ends the walk.
    if (!(end > mSliceEnd)) return false;
    mSliceStart = mSliceEnd;
    mSliceEnd = end;
    // Pulling both ends in by a thousandth of the slice keeps rounding at a boundary from listing
    // the neighbouring column, whose proxies would be returned twice.
    const TVec3 p0 = mOrigin + mDirection * (mSliceStart + mSliceEpsilon);
    TVec3 p1 = mOrigin + mDirection * (mSliceEnd - mSliceEpsilon);
    if (!(mSliceEnd < mFar)) p1[k] += mDirection[k] * mBP->mHalfCellSize[k];
    GatherCellsInSlice(p0, p1);
    return true;
}

TProxy* CSpatialHashBP::TRayCastIterator::_Next() {
    for (;;) {
        if (mState == 1) {
            while (mCursor != mEnd) {
                TSpecificProxy* p = *mCursor++;
                if (Accept(p)) return p;
            }
            // A ray without direction (or with a non-finite one) meets no cell.
            const float len2 = Dot(mDirection, mDirection);
            if (!(len2 > 1e-12f) || !std::isfinite(len2) || !(mFar >= mNear) || !std::isfinite(mFar - mNear)) {
                mState = 0;
                return nullptr;
            }
            mState = 4;
            FirstSlice();
            continue;
        }
        if (mState == 4) {
            while (mCursor != mEnd) {
                TSpecificProxy* p = *mCursor++;
                // A listed cell may hold proxies of other coordinates that fold to the same index;
                // those are returned, if at all, under their own entry in the list.
                if (p->mCellCoord == mList[size_t(mListIndex)] && Accept(p)) return p;
            }
            ++mListIndex;
            if (mListIndex < mNumListed) {
                OpenListed();
                continue;
            }
            if (!NextSlice()) mState = 0;
            continue;
        }
        return nullptr;
    }
}

}  // namespace bp
}  // namespace phy
}  // namespace vdl
