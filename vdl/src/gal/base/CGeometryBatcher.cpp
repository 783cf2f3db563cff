#include "gal/CGeometryBatcher.h"

#include <algorithm>
#include <functional>

#include "dtl/sort.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CVariation.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"

namespace vdl {
namespace gal {
namespace {

// Commit's draw order, over the queued records or their sort keys.
struct TBatchOrder {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        if (a.mSortKey != b.mSortKey) return a.mSortKey < b.mSortKey;
        if (a.mBatchOrder != b.mBatchOrder) return a.mBatchOrder < b.mBatchOrder;
        if (a.mWorldOrder != b.mWorldOrder) return a.mWorldOrder < b.mWorldOrder;
        return a.mArrival < b.mArrival;
    }
};

struct TRangeOrder {
    bool operator()(const std::pair<uint32_t, uint32_t>& a, const std::pair<uint32_t, uint32_t>& b) const {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    }
};

// A batch id's two words as one number, the first above.
uint64_t IdOf(const TBatchID& batch) { return (uint64_t(batch.mWords[0]) << 32) | batch.mWords[1]; }

uint64_t KeyBits(uint64_t key) { return key; }
uint64_t KeyBits(const void* key) { return uint64_t(reinterpret_cast<uintptr_t>(key)); }

// Slot of a key in a table of 2^bits slots: the high bits of a multiplicative hash.
uint32_t HomeSlot(uint64_t bits, uint32_t shift) {
    return uint32_t((bits * 0x9E3779B97F4A7C15ull) >> shift);
}

bool SameRun(const CGeometryBatcher::TRecord& a, const CGeometryBatcher::TRecord& b) {
    return a.mSortKey == b.mSortKey && a.mBatch.mWords[0] == b.mBatch.mWords[0] &&
           a.mBatch.mWords[1] == b.mBatch.mWords[1];
}

const CGeometry* MeshOf(const CRenderPrimitive& primitive) {
    return primitive.mParams != nullptr ? CVariation::MeshOf(*primitive.mParams) : nullptr;
}

// The record's subset in the shared geometry info (`mesh` is the record's
// MeshOf); null when out of range.
const CGeometryInfo::CSubSet* SubsetOf(const CGeometryInfo& info, const CGeometry* mesh,
                                       const CRenderPrimitive& primitive) {
    if (mesh == nullptr) return nullptr;
    const uint64_t number = uint64_t(mesh->mFirstSubset) + primitive.mSubset;
    if (number >= info.mSubsets.size()) return nullptr;
    const CGeometryInfo::CSubSet& subset = info.mSubsets[size_t(number)];
    return subset.mIndexEnd <= info.mIndexCount && subset.mIndexBegin <= subset.mIndexEnd ? &subset : nullptr;
}

// Index positions per primitive: 1 for points, 2 for line lists, 3 for triangles.
uint32_t IndicesPer(const CGeometryInfo& info) {
    return info.mPrimitive == Geometry::PRIMITIVE_LINES ? 2u : info.mPrimitive == Geometry::PRIMITIVE_POINTS ? 1u : 3u;
}

// The draw of a record alone: its subset of its mesh's index list, the mesh
// (its MeshOf, non-null info) noted in the primitive first.
inline bool DrawSubset(CRenderPrimitive& primitive, const CGeometry* mesh, const CGeometryInfo& info,
                       CRenderTargetBase* target) {
    primitive.mMesh = mesh;
    const CGeometryInfo::CSubSet* subset = SubsetOf(info, mesh, primitive);
    if (subset == nullptr) return false;
    const uint32_t per = IndicesPer(info);
    return primitive.mVariation->Draw(int(subset->mIndexBegin / per), int(subset->mIndexEnd / per),
                                      static_cast<const uint16_t*>(info.Slot(0).mBegin), primitive, target);
}

// The cold data of the draws ahead, which the GL calls of each draw push out
// of the cache: the records themselves (Commit's order is not theirs), then
// in three stages, each one link further down the chains record -> world
// matrix, record -> mesh ->
// geometry info -> subsets, record -> constant cache -> its element -> its
// value and record -> parameter table -> its block, each step
// kStagePositions positions (in Commit's order) ahead of the next. A stage
// reads only what the one before fetched. The records of one instance lie
// together: a record with the table and mesh of the one before fetches only
// its subset.
class TDrawPrefetch {
public:
    static constexpr uint32_t kStagePositions = 3;

    // The first steps of the first records run at once.
    TDrawPrefetch(const CGeometryBatcher::TRecord* records, const uint32_t* order, uint32_t count)
        : mRecords(records), mOrder(order), mCount(count) {
        for (uint32_t at = 0; at < 3 * kStagePositions && at < count; ++at) {
            Lines<sizeof(CGeometryBatcher::TRecord)>(&records[order[at]]);
        }
        for (uint32_t at = 0; at < 2 * kStagePositions && at < count; ++at) First(Primitive(at));
        for (uint32_t at = 0; at < kStagePositions && at < count; ++at) Second(Primitive(at));
    }

    // The records before position `drawn` (at most the count) are drawn
    // next. Once the last stage has run for no record after them, the stages
    // run for the kStagePositions records after them at once: the stages' code
    // is fetched again once per kStagePositions draws, not at each draw (the
    // GL calls of a draw push it out of the instruction cache), and each stage
    // still runs kStagePositions draws after the one it reads from.
    void Ahead(uint32_t drawn) {
        if (mAt > drawn) return;
        const uint32_t end = mCount - drawn > kStagePositions ? drawn + kStagePositions : mCount;
        for (; mAt < end; ++mAt) {
            if (mCount - mAt > 3 * kStagePositions) {
                Lines<sizeof(CGeometryBatcher::TRecord)>(&mRecords[mOrder[mAt + 3 * kStagePositions]]);
            }
            if (mCount - mAt > 2 * kStagePositions) First(Primitive(mAt + 2 * kStagePositions));
            if (mCount - mAt > kStagePositions) Second(Primitive(mAt + kStagePositions));
            Third(Primitive(mAt));
        }
    }

private:
    // The table and mesh a stage last fetched for.
    struct TSeen {
        const ptable* mParams = nullptr;
        const CGeometry* mMesh = nullptr;
        // True when `primitive` has them too; else notes its own.
        bool Same(const CRenderPrimitive& primitive) {
            if (primitive.mParams == mParams && primitive.mMesh == mMesh) return true;
            mParams = primitive.mParams;
            mMesh = primitive.mMesh;
            return false;
        }
    };

    const CRenderPrimitive& Primitive(uint32_t at) const { return mRecords[mOrder[at]].mPrimitive; }

    // Every 64-byte line of an object of `TBytes` bytes at `begin`: a fixed
    // count of prefetches, one per 64 bytes and one of the last byte.
    template <size_t TBytes>
    static void Lines(const void* begin) {
        const char* const first = static_cast<const char*>(begin);
#pragma GCC unroll 16
        for (size_t offset = 0; offset < TBytes; offset += 64) __builtin_prefetch(first + offset);
        __builtin_prefetch(first + TBytes - 1);
    }
    // The mesh's info pointer and first subset, the cache's header, the
    // table and the variation, which binds a run.
    void First(const CRenderPrimitive& primitive) {
        if (mFirst.Same(primitive)) return;
        if (primitive.mVariation != nullptr) Lines<sizeof(CVariation)>(primitive.mVariation);
        if (primitive.mMesh != nullptr) {
            __builtin_prefetch(&primitive.mMesh->mInfo);
            __builtin_prefetch(&primitive.mMesh->mFirstSubset);
        }
        if (primitive.mConstants != nullptr) __builtin_prefetch(primitive.mConstants);
        if (primitive.mParams != nullptr) __builtin_prefetch(primitive.mParams);
    }
    // The geometry info, the cache's element at the record's position, the
    // table's block and the variation's program.
    void Second(const CRenderPrimitive& primitive) {
        if (mSecond.Same(primitive)) return;
        if (primitive.mVariation != nullptr) {
            if (const CProgramBase* program = primitive.mVariation->mProgram.Get()) __builtin_prefetch(program);
        }
        if (primitive.mMesh != nullptr) {
            if (const CGeometryInfo* info = primitive.mMesh->GetInfo()) Lines<sizeof(CGeometryInfo)>(info);
        }
        const dtl::typed_buffer* constants = primitive.mConstants;
        if (constants != nullptr && primitive.mConstantPosition < constants->size()) {
            __builtin_prefetch(&constants->at(primitive.mConstantPosition));
        }
        if (primitive.mParams != nullptr) __builtin_prefetch(primitive.mParams->get_block());
    }
    // The record's world matrix (each record's own, the model-view's
    // operand; its object wrote it before the block's draws began), its
    // subset and the value at its cache position.
    void Third(const CRenderPrimitive& primitive) {
        if (primitive.mWorld != nullptr) Lines<sizeof(GMat3x4<float>)>(primitive.mWorld);
        const bool same = mThird.Same(primitive);
        const CGeometry* mesh = primitive.mMesh;
        const CGeometryInfo* info = mesh != nullptr ? mesh->GetInfo() : nullptr;
        if (info != nullptr) {
            const uint64_t number = uint64_t(mesh->mFirstSubset) + primitive.mSubset;
            if (number < info->mSubsets.size()) Lines<sizeof(CGeometryInfo::CSubSet)>(&info->mSubsets[size_t(number)]);
        }
        if (same) return;
        const dtl::typed_buffer* constants = primitive.mConstants;
        if (constants != nullptr && primitive.mConstantPosition < constants->size()) {
            __builtin_prefetch(constants->value(primitive.mConstantPosition));
        }
    }

    const CGeometryBatcher::TRecord* mRecords;
    const uint32_t* mOrder;
    uint32_t mCount;
    uint32_t mAt = 0;  // the next position of the last stage
    TSeen mFirst;
    TSeen mSecond;
    TSeen mThird;
};

uint32_t BatchMaxSizeStat() {
    static const uint32_t sId = krt::Stats_FindOrCreate<int>("gal_Hints", "BatchMaxSize");
    return sId;
}

}  // namespace

template <class TKey>
inline uint32_t CGeometryBatcher::TFirstArrivals<TKey>::Probe(TKey key, uint32_t arrival) {
    const uint32_t mask = uint32_t(mSlots.size()) - 1u;
    const uint32_t shift = 64u - uint32_t(__builtin_ctz(uint32_t(mSlots.size())));
    for (uint32_t at = HomeSlot(KeyBits(key), shift);; at = (at + 1u) & mask) {
        TSlot& slot = mSlots[at];
        if (slot.mStamp != mGeneration) {
            slot = TSlot{key, arrival, mGeneration};
            ++mCount;
            return arrival;
        }
        if (slot.mKey == key) return slot.mArrival;
    }
}

template <class TKey>
inline uint32_t CGeometryBatcher::TFirstArrivals<TKey>::Find(TKey key, uint32_t arrival) {
    if (2u * (mCount + 1u) > mSlots.size()) return GrowAndFind(key, arrival);
    return Probe(key, arrival);
}

template <class TKey>
__attribute__((noinline)) uint32_t CGeometryBatcher::TFirstArrivals<TKey>::GrowAndFind(TKey key, uint32_t arrival) {
    Grow();
    return Probe(key, arrival);
}

template <class TKey>
void CGeometryBatcher::TFirstArrivals<TKey>::Grow() {
    std::vector<TSlot> old;
    old.swap(mSlots);
    mSlots.assign(old.empty() ? 64u : 2u * old.size(), TSlot{TKey(), 0u, 0u});
    const uint32_t generation = mGeneration;
    mGeneration = 1;
    mCount = 0;
    for (const TSlot& slot : old) {
        if (slot.mStamp == generation) Probe(slot.mKey, slot.mArrival);
    }
}

template <class TKey>
void CGeometryBatcher::TFirstArrivals<TKey>::Clear() {
    mCount = 0;
    if (++mGeneration == 0) {
        // The stamp wrapped: old stamps could match again.
        for (TSlot& slot : mSlots) slot.mStamp = 0;
        mGeneration = 1;
    }
}

void CGeometryBatcher::Add(const CRenderPrimitive& primitive, const TBatchID& batch, uint32_t sortKey) {
    // Copied first: `primitive` may live in a record the new one moves.
    const CRenderPrimitive copy = primitive;
    Add(copy.mWorld, batch, sortKey) = copy;
}

CRenderPrimitive& CGeometryBatcher::Add(const GMat3x4<float>* world, const TBatchID& batch, uint32_t sortKey) {
    if (mRecords.capacity() < 8) mRecords.reserve(8);
    const uint32_t arrival = uint32_t(mRecords.size());
    const uint64_t id = IdOf(batch);
    if (arrival == 0) _Follow(id, world, sortKey);
    const TQueued* same = nullptr;
    if (mFollowing) {
        const std::vector<TQueued>& followed = mSortedQueues[mBegunAs].mRecords;
        same = arrival < followed.size() ? &followed[arrival] : nullptr;
        if (same == nullptr || same->mBatch != id || same->mWorld != world || same->mSortKey != sortKey) {
            same = nullptr;
            _StopFollowing();
        }
    }
    uint32_t batchOrder, worldOrder;
    if (same != nullptr) {
        // The same records so far: the same first arrivals.
        batchOrder = same->mBatchOrder;
        worldOrder = same->mWorldOrder;
    } else {
        const bool sameAsLast = arrival > 0 && mRecords.back().mBatch.mWords[0] == batch.mWords[0] &&
                                mRecords.back().mBatch.mWords[1] == batch.mWords[1];
        batchOrder = sameAsLast ? mRecords.back().mBatchOrder : mBatchOrders.Find(id, arrival);
        worldOrder = arrival > 0 && mRecords.back().mPrimitive.mWorld == world ? mRecords.back().mWorldOrder
                                                                               : mWorldOrders.Find(world, arrival);
    }
    // Written once where it stays: no record built aside and copied in.
    TRecord& record = mRecords.emplace_back();
    record.mSortKey = sortKey;
    record.mBatch = batch;
    record.mPrimitive.mWorld = world;
    record.mBatchOrder = batchOrder;
    record.mWorldOrder = worldOrder;
    record.mArrival = arrival;
    mSortKeyBits |= sortKey;
    return record.mPrimitive;
}

void CGeometryBatcher::_Follow(uint64_t id, const GMat3x4<float>* world, uint32_t sortKey) {
    mBegunAs = kSortedQueues;
    mFollowing = false;
    // At most one begins so: a queue that began as a remembered one is
    // remembered in its place.
    for (uint32_t at = 0; at < kSortedQueues && mBegunAs == kSortedQueues; ++at) {
        const std::vector<TQueued>& records = mSortedQueues[at].mRecords;
        if (!records.empty() && records[0].mBatch == id && records[0].mWorld == world &&
            records[0].mSortKey == sortKey) {
            mBegunAs = at;
        }
    }
    if (mBegunAs == kSortedQueues) return;
    mSortedQueues[mBegunAs].mUsed = ++mUses;
    mFollowing = true;
}

void CGeometryBatcher::_StopFollowing() {
    mFollowing = false;
    for (const TRecord& r : mRecords) {
        mBatchOrders.Find(IdOf(r.mBatch), r.mArrival);
        mWorldOrders.Find(r.mPrimitive.mWorld, r.mArrival);
    }
}

void CGeometryBatcher::_Remember() {
    uint32_t slot = mBegunAs;
    if (slot == kSortedQueues) {
        slot = 0;
        for (uint32_t at = 1; at < kSortedQueues; ++at) {
            if (mSortedQueues[at].mUsed < mSortedQueues[slot].mUsed) slot = at;
        }
    }
    TSortedQueue& queue = mSortedQueues[slot];
    queue.mRecords.resize(mRecords.size());
    TQueued* out = queue.mRecords.data();
    for (const TRecord& r : mRecords) {
        *out++ = TQueued{IdOf(r.mBatch), r.mPrimitive.mWorld, r.mSortKey,
                         r.mBatchOrder, r.mWorldOrder};
    }
    // The order is read from the queue from here on (Order).
    queue.mOrder.swap(mOrder);
    queue.mRunEndsKnown = false;
    queue.mUsed = ++mUses;
    mBegunAs = slot;
    mSortedAs = slot;
    mFollowing = true;
}

void CGeometryBatcher::Commit() {
    const uint32_t count = uint32_t(mRecords.size());
    mJoinedUsed = 0;
    mBatchOrders.Clear();
    mWorldOrders.Clear();
    if (count == 0) return;
    _Sort();
    mBegunAs = kSortedQueues;
    mFollowing = false;
    // The run ends follow from the sort keys and ids in order: those of a
    // remembered queue hold for a queue that sorted as it.
    TSortedQueue* const sorted = mSortedAs != kSortedQueues ? &mSortedQueues[mSortedAs] : nullptr;
    const bool knownRuns = sorted != nullptr && sorted->mRunEndsKnown;
    // The records stay where Add wrote them; every loop below reads them in
    // place, in Commit's order, through Order.
    TRecord* const records = mRecords.data();
    const uint32_t* const order = Order().data();
    // Each record's mesh read before the first draw, in a loop of its own:
    // binding and drawing change no parameter table, and the draw loop stays
    // free of the table look-ups. A record queued with its mesh keeps it; the
    // records of one instance's draw list lie together, so a table read for
    // the record before is not read again (null reads as no mesh).
    const ptable* readParams = nullptr;
    const CGeometry* readMesh = nullptr;
    // The tables ahead fetched eight positions on, their blocks (entries and
    // the first values) four on, once for a run of records of one table.
    const ptable* blockParams = nullptr;
    // A remembered queue's run ends are found in it and read from it.
    std::vector<uint32_t>& runEnds = sorted != nullptr ? sorted->mRunEnds : mRunEnds;
    if (!knownRuns) runEnds.clear();
    for (uint32_t at = 0; at < count; ++at) {
        if (at + 8 < count) __builtin_prefetch(records[order[at + 8]].mPrimitive.mParams);
        if (at + 4 < count) {
            const ptable* params = records[order[at + 4]].mPrimitive.mParams;
            if (params != blockParams && params != nullptr) {
                const uint8_t* block = static_cast<const uint8_t*>(params->get_block());
                __builtin_prefetch(block);
                if (block != nullptr) __builtin_prefetch(block + 8u * params->size());
            }
            blockParams = params;
        }
        CRenderPrimitive& primitive = records[order[at]].mPrimitive;
        if (primitive.mMesh == nullptr) {
            primitive.mMesh = primitive.mParams == readParams ? readMesh : MeshOf(primitive);
        }
        readParams = primitive.mParams;
        readMesh = primitive.mMesh;
        // Where each run of equal key and batch id ends, found here while the
        // records are in the cache rather than by the draw loop, whose GL
        // calls push them out.
        if (!knownRuns && at > 0 && !SameRun(records[order[at - 1]], records[order[at]])) runEnds.push_back(at);
    }
    if (!knownRuns) {
        runEnds.push_back(count);
        if (sorted != nullptr) sorted->mRunEndsKnown = true;
    }
    const CRenderAPI* api = mTarget != nullptr ? mTarget->GetRenderAPI() : nullptr;
    if (api != nullptr) {
        api->HoldDrawCalls();
        api->GatherGLCalls();
    }
    TDrawPrefetch prefetch(records, order, count);
    uint32_t run = 0;
    for (const uint32_t runEnd : runEnds) {
        const CRenderPrimitive& head = records[order[run]].mPrimitive;
        if (head.mVariation != nullptr && head.mParams != nullptr) {
            head.mVariation->Bind(*head.mParams, head.Cache(), head.mBones, mTarget, head.mMesh);
            uint32_t group = run;
            while (group < runEnd) {
                CRenderPrimitive& primitive = records[order[group]].mPrimitive;
                uint32_t groupEnd = group + 1;
                while (groupEnd < runEnd && records[order[groupEnd]].mPrimitive.mBones.begin() == nullptr &&
                       records[order[groupEnd]].mPrimitive.mWorld == primitive.mWorld) {
                    ++groupEnd;
                }
                prefetch.Ahead(groupEnd);
                const CGeometry* mesh = primitive.mMesh;
                const CGeometryInfo* info = mesh != nullptr ? mesh->GetInfo() : nullptr;
                // The usual draw, a record alone, is drawn here; _DrawBatch
                // joins the index ranges of a group.
                if (groupEnd != group + 1) {
                    _DrawBatch(order + group, order + groupEnd, mesh);
                } else if (info != nullptr && primitive.mVariation != nullptr) {
                    DrawSubset(primitive, mesh, *info, mTarget);
                }
                group = groupEnd;
            }
        }
        run = runEnd;
    }
    if (api != nullptr) {
        api->IssueGLCalls();
        api->ReleaseDrawCalls();
    }
    mRecords.clear();
    mSortKeyBits = 0;
}

template <class TPacked>
void CGeometryBatcher::_SortPacked(std::vector<TPacked>& keys, uint32_t bits) {
    keys.clear();
    for (const TRecord& r : mRecords) {
        keys.push_back(TPacked(r.mSortKey) << (3u * bits) | TPacked(r.mBatchOrder) << (2u * bits) |
                       TPacked(r.mWorldOrder) << bits | TPacked(r.mArrival));
    }
    std::sort(keys.begin(), keys.end());
    const TPacked mask = (TPacked(1) << bits) - 1u;
    for (const TPacked key : keys) mOrder.push_back(uint32_t(key & mask));
}

void CGeometryBatcher::_Sort() {
    const uint32_t count = uint32_t(mRecords.size());
    if (mFollowing && mSortedQueues[mBegunAs].mRecords.size() == count) {
        // Every record as the remembered queue's: its order, read in place.
        mSortedAs = mBegunAs;
        return;
    }
    mSortedAs = kSortedQueues;
    if (!_SortQueue()) _Remember();
}

bool CGeometryBatcher::_SortQueue() {
    const uint32_t count = uint32_t(mRecords.size());
    mOrder.clear();
    TBatchOrder less;
    uint32_t i = 1;
    while (i < count && !less(mRecords[i], mRecords[i - 1])) ++i;
    if (i >= count) {
        // Queued in order already.
        for (uint32_t at = 0; at < count; ++at) mOrder.push_back(at);
        return true;
    }
    // The order is total (arrivals differ), so sorting the small keys gives
    // the same sequence as sorting the records. Orders and arrivals are below
    // the count: the four fields packed most significant first, each order
    // in `bits` bits, compare as one number, and the arrival, a record's
    // queue position, is its index. A queue whose sort keys leave room packs
    // into 64 bits, any other of at most kPackedOrderLimit records into 128.
    const uint32_t bits = 32u - uint32_t(__builtin_clz(count - 1u));
    const uint32_t keyBits = mSortKeyBits != 0 ? 32u - uint32_t(__builtin_clz(mSortKeyBits)) : 0u;
    if (keyBits + 3u * bits <= 64u) {
        _SortPacked(mNarrowKeys, bits);
        return false;
    }
    if (count <= kPackedOrderLimit) {
        _SortPacked(mPackedKeys, 21u);
        return false;
    }
    mKeys.clear();
    for (uint32_t at = 0; at < count; ++at) {
        const TRecord& r = mRecords[at];
        mKeys.push_back(TSortKey{r.mSortKey, r.mBatchOrder, r.mWorldOrder, r.mArrival, at});
    }
    std::sort(mKeys.begin(), mKeys.end(), less);
    for (const TSortKey& key : mKeys) mOrder.push_back(key.mIndex);
    return false;
}

bool CGeometryBatcher::_DrawBatch(const uint32_t* first, const uint32_t* end, const CGeometry* mesh) {
    CRenderPrimitive& primitive = mRecords[*first].mPrimitive;
    const CGeometryInfo* info = mesh != nullptr ? mesh->GetInfo() : nullptr;
    if (info == nullptr || primitive.mVariation == nullptr) return false;
    if (end - first == 1) return DrawSubset(primitive, mesh, *info, mTarget);
    primitive.mMesh = mesh;
    const CVariation& variation = *primitive.mVariation;
    const uint16_t* indices = static_cast<const uint16_t*>(info->Slot(0).mBegin);
    const uint32_t per = IndicesPer(*info);
    // Room for every record's range up front: the loop writes through a
    // pointer, with no capacity checks.
    if (mRanges.size() < size_t(end - first)) mRanges.resize(size_t(end - first));
    std::pair<uint32_t, uint32_t>* const ranges = mRanges.data();
    uint32_t count = 0;
    bool sorted = true;
    for (const uint32_t* at = first; at != end; ++at) {
        const CRenderPrimitive& own = mRecords[*at].mPrimitive;
        // Noted by Commit before its first draw.
        const CGeometry* ownMesh = at == first ? mesh : own.mMesh;
        // Records of another layout cannot share the first one's index list.
        if (ownMesh == nullptr || ownMesh->GetInfo() != info) continue;
        const CGeometryInfo::CSubSet* subset = SubsetOf(*info, ownMesh, own);
        if (subset == nullptr) continue;
        const std::pair<uint32_t, uint32_t> range(subset->mIndexBegin, subset->mIndexEnd);
        if (count > 0 && TRangeOrder()(range, ranges[count - 1])) sorted = false;
        ranges[count++] = range;
    }
    // The records of one instance's draw list usually come in index order.
    if (!sorted) dtl::__heapsort(ranges, count, TRangeOrder());
    // Touching ranges joined in place: `joinedCount` ranges stay.
    uint32_t joinedCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (joinedCount > 0 && ranges[joinedCount - 1].second == ranges[i].first) {
            ranges[joinedCount - 1].second = ranges[i].second;
        } else {
            ranges[joinedCount++] = ranges[i];
        }
    }
    if (joinedCount == 1) {
        return variation.Draw(int(ranges[0].first / per), int(ranges[0].second / per), indices, primitive, mTarget);
    }
    if (mJoinedUsed == mJoinedIndices.size()) mJoinedIndices.emplace_back();
    std::vector<uint16_t>& joined = mJoinedIndices[mJoinedUsed++];
    joined.clear();
    const int maxSize = krt::stat_get<int>(BatchMaxSizeStat());
    bool result = true;
    for (uint32_t i = 0; i < joinedCount; ++i) {
        const std::pair<uint32_t, uint32_t>& range = ranges[i];
        const int size = int(range.second - range.first);
        if (size > maxSize) {
            if (result && !variation.Draw(int(range.first / per), int(range.second / per), indices, primitive, mTarget)) {
                result = false;
            }
        } else if (indices != nullptr) {
            joined.insert(joined.end(), indices + range.first, indices + range.second);
        }
    }
    if (!joined.empty() && result) {
        return variation.Draw(0, int(joined.size() / per), joined.data(), primitive, mTarget);
    }
    return result;
}

}  // namespace gal
}  // namespace vdl
