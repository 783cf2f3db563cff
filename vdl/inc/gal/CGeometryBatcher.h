// Draw requests of one pass block: queued by the render target, sorted by
// sort key, batch id and world matrix at the block's end, bound once per run
// of equal key and batch id, and drawn with touching index ranges joined and
// small ranges concatenated into one index list.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/TBaseStrideIterator.h"
#include "dtl/typed_buffer.h"
#include "gal/CShader.h"
#include "numeric/GMat3x4.h"

namespace vdl {
class ptable;
namespace gal {

class CGeometry;
class CRenderTargetBase;
class CVariation;

// One draw request. Parameter 0 of the table is the mesh; the cache position
// and buffer locate the variation's block in the instance's constant cache.
struct CRenderPrimitive {
    const ptable* mParams = nullptr;
    uint32_t mConstantPosition = 0;
    uint32_t mSubset = 0;  // counted from the mesh's first subset
    const dtl::typed_buffer* mConstants = nullptr;
    const CVariation* mVariation = nullptr;
    const GMat3x4<float>* mWorld = nullptr;
    dtl::TBaseStrideIterator mBones;  // 3 x 4 matrices; begin null when none
    const char* mData = nullptr;      // carried along unread
    // Parameter 0's mesh as the batcher read it before its commit's draws, so
    // that the program does not read the table again; null: the program reads it.
    const CGeometry* mMesh = nullptr;

    dtl::typed_buffer::const_iterator Cache() const { return {mConstantPosition, mConstants}; }
};

class CGeometryBatcher {
public:
    struct TRecord {
        uint32_t mSortKey;
        TBatchID mBatch;
        CRenderPrimitive mPrimitive;
        // Arrival index of the first record with this batch id, and with this
        // world matrix: equal ids and matrices stay together while the order
        // between them follows arrival, not heap addresses (both ids hash
        // pointers).
        uint32_t mBatchOrder = 0;
        uint32_t mWorldOrder = 0;
        uint32_t mArrival = 0;
    };

    explicit CGeometryBatcher(CRenderTargetBase* target) : mTarget(target) {}

    void Add(const CRenderPrimitive& primitive, const TBatchID& batch, uint32_t sortKey);
    // Queues a record whose primitive has only `world` set and returns that
    // primitive for the caller to fill in place; the reference holds until
    // the next Add or Commit.
    CRenderPrimitive& Add(const GMat3x4<float>* world, const TBatchID& batch, uint32_t sortKey);
    // Sorts by sort key, batch id, world matrix and arrival, ids and matrices
    // ranked by their first arrival (so the draw order is the same every run),
    // binds each run of equal key and batch once,
    // draws every record and empties the queue.
    void Commit();
    // Draws the records at the indices [first, end), which share a binding
    // and a world matrix, with the first record's primitive; `mesh` is the
    // first record's parameter 0 mesh (noted in its primitive first).
    bool _DrawBatch(const uint32_t* first, const uint32_t* end, const CGeometry* mesh);
    // Puts the queue's indices in Commit's order (Order); the records stay
    // where they are.
    void _Sort();

    uint32_t size() const { return uint32_t(mRecords.size()); }
    // The requests queued since the block began, in arrival order.
    const std::vector<TRecord>& Records() const { return mRecords; }
    // Indices into Records in Commit's order, as the last _Sort left them
    // (the remembered queue's own order when it sorted as one).
    const std::vector<uint32_t>& Order() const {
        return mSortedAs != kSortedQueues ? mSortedQueues[mSortedAs].mOrder : mOrder;
    }

private:
    struct TSortKey {
        uint32_t mSortKey, mBatchOrder, mWorldOrder, mArrival, mIndex;
    };
    // Sort key, batch order, world order and arrival in one number, for
    // queues of at most kPackedOrderLimit + 1 records (21 bits a field).
    __extension__ typedef unsigned __int128 TPackedKey;
    static constexpr uint32_t kPackedOrderLimit = (1u << 21) - 1u;
    // Fills mOrder from the records' fields packed into `keys`, each order
    // and the arrival in `bits` bits above which the sort key fits.
    template <class TPacked>
    void _SortPacked(std::vector<TPacked>& keys, uint32_t bits);
    // Fills mOrder by sorting the queue; true when it was in order already.
    bool _SortQueue();
    // Picks the remembered queue to follow for a queue whose first record
    // has these id, matrix and sort key.
    void _Follow(uint64_t id, const GMat3x4<float>* world, uint32_t sortKey);
    // Enters the first arrivals of the records queued while following in
    // the look-up tables, as Add would have; the queue follows no more.
    void _StopFollowing();
    // Moves the queue and mOrder, its order, into the remembered queue it
    // began as, else into the one least recently used, and follows it.
    void _Remember();

    CRenderTargetBase* mTarget;
    std::vector<TRecord> mRecords;
    // The queued sort keys or-ed together: the highest bit any of them uses.
    uint32_t mSortKeyBits = 0;
    // Sort scratch kept between frames: the records' keys, and the records'
    // indices in key order.
    std::vector<TSortKey> mKeys;
    std::vector<TPackedKey> mPackedKeys;
    std::vector<uint64_t> mNarrowKeys;
    // The last queues that needed a sort, each record's sort key, id and
    // matrix with their first arrivals, and the queue's order: a steady
    // scene queues the same records block after block (a target commits
    // several pass blocks a frame). A queue follows the remembered one that
    // began as it did while its records are the same, taking their first
    // arrivals without the look-up tables, and when all of them were, its
    // order without a sort. A queue that stops following replaces the one it
    // followed; any other the one least recently used.
    struct TQueued {
        uint64_t mBatch;
        const GMat3x4<float>* mWorld;
        uint32_t mSortKey;
        uint32_t mBatchOrder;
        uint32_t mWorldOrder;
    };
    struct TSortedQueue {
        std::vector<TQueued> mRecords;
        std::vector<uint32_t> mOrder;
        // Commit's mRunEnds for the queue, once a Commit found them.
        std::vector<uint32_t> mRunEnds;
        bool mRunEndsKnown = false;
        uint64_t mUsed = 0;  // mUses when last followed or remembered
    };
    static constexpr uint32_t kSortedQueues = 4;
    TSortedQueue mSortedQueues[kSortedQueues];
    uint64_t mUses = 0;
    // The remembered queue that began as this queue did (kSortedQueues:
    // none), and whether every record queued since is that queue's too.
    uint32_t mBegunAs = kSortedQueues;
    bool mFollowing = false;
    // The remembered queue whose order the last _Sort found, kept there
    // (kSortedQueues: none, the order is in mOrder).
    uint32_t mSortedAs = kSortedQueues;
    std::vector<uint32_t> mOrder;
    // Commit's scratch for a queue sorted as no remembered one: the position
    // past each run of equal key and batch id.
    std::vector<uint32_t> mRunEnds;
    // The joined index lists of a commit, one per batch drawn from one: the GL
    // calls of the commit's draws are issued at its end, and each list stays
    // in place until then. Kept with their room from commit to commit.
    std::vector<std::vector<uint16_t>> mJoinedIndices;
    size_t mJoinedUsed = 0;
    // _DrawBatch's scratch: a group's index ranges, then joined in place.
    std::vector<std::pair<uint32_t, uint32_t>> mRanges;
    // First arrival of each key queued since the last Commit: open addressing
    // over a power-of-two table whose slots count only when stamped with the
    // current generation, so emptying it touches no slot.
    template <class TKey>
    class TFirstArrivals {
    public:
        // The arrival recorded for `key`, recording `arrival` when the key is new.
        uint32_t Find(TKey key, uint32_t arrival);
        void Clear();

    private:
        struct TSlot {
            TKey mKey;
            uint32_t mArrival;
            uint32_t mStamp;
        };
        void Grow();
        // Find of a table that must grow first, kept out of Find's way.
        uint32_t GrowAndFind(TKey key, uint32_t arrival);
        // Find's probe, in a table with room for one more key.
        uint32_t Probe(TKey key, uint32_t arrival);
        std::vector<TSlot> mSlots;
        uint32_t mCount = 0;
        uint32_t mGeneration = 1;
    };
    TFirstArrivals<uint64_t> mBatchOrders;
    TFirstArrivals<const GMat3x4<float>*> mWorldOrders;
};

}  // namespace gal
}  // namespace vdl
