// Broad phases: proxies with bounding volumes in pooled buckets, all-pairs
// and single-volume tests that report overlapping pairs into a pair table
// (new, persistent, vanished across steps), and a ray walk over proxies.
// Proxy ids are proxy addresses (pointer-width). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/col/SimpleBV.h"

namespace vdl {
namespace phy {

// Pool of items in buckets of 2^kBucketBits, addressed by 16-bit ids (0xFFFF:
// none). Every item is on the circular used list or the circular free list;
// items never move, buckets are freed only by Clear and destruction. T ends
// with the links mId, mPrev, mNext (uint16 each) and is default-constructible.
template <class T, unsigned kBucketBits>
class GDynamicIterablePool {
public:
    static constexpr unsigned kBucketSize = 1u << kBucketBits;
    static constexpr uint16_t kNone = 0xFFFFu;
    static constexpr unsigned kMaxBuckets = 0xFFFFu / kBucketSize;

    explicit GDynamicIterablePool(unsigned capacityHint = 0) : mCapacityHint(uint16_t(capacityHint)) { AddBucket(); }
    ~GDynamicIterablePool() { FreeBuckets(); }
    GDynamicIterablePool(const GDynamicIterablePool&) = delete;
    GDynamicIterablePool& operator=(const GDynamicIterablePool&) = delete;

    T* Get(uint16_t id) { return &mBuckets[id >> kBucketBits][id & (kBucketSize - 1)]; }
    const T* Get(uint16_t id) const { return &mBuckets[id >> kBucketBits][id & (kBucketSize - 1)]; }

    // An item put after the used head; null only when every id is in use.
    T* Take() {
        const uint16_t a = mFreeHead;
        T* item = Get(a);
        if (item->mNext == a) {
            // The last free item: a new bucket becomes the free list.
            if (mBuckets.size() >= kMaxBuckets) return nullptr;
            mFreeHead = AddBucket();
        } else {
            Unlink(a);
            mFreeHead = item->mNext;
        }
        if (mUsedHead == kNone) {
            mUsedHead = a;
            item->mPrev = item->mNext = a;
        } else {
            T* head = Get(mUsedHead);
            item->mPrev = mUsedHead;
            item->mNext = head->mNext;
            Get(head->mNext)->mPrev = a;
            head->mNext = a;
        }
        ++mCount;
        return item;
    }

    void Release(T* item) {
        const uint16_t id = item->mId;
        if (item->mNext == id) {
            mUsedHead = kNone;
        } else {
            mUsedHead = item->mNext;
            Unlink(id);
        }
        T* head = Get(mFreeHead);
        item->mPrev = mFreeHead;
        item->mNext = head->mNext;
        Get(head->mNext)->mPrev = id;
        head->mNext = id;
        --mCount;
    }

    // The ids of the used items in list order: a walk that releases items
    // goes over this snapshot instead of the moving links.
    void Snapshot(std::vector<uint16_t>& out) const {
        out.clear();
        if (mUsedHead == kNone) return;
        uint16_t id = mUsedHead;
        do {
            out.push_back(id);
            id = Get(id)->mNext;
        } while (id != mUsedHead);
    }

    template <class TVisit>
    void ForEach(TVisit visit) {
        if (mUsedHead == kNone) return;
        uint16_t id = mUsedHead;
        do {
            T* item = Get(id);
            id = item->mNext;
            visit(item);
        } while (id != mUsedHead);
    }

    // Frees every bucket and starts again with one empty bucket.
    void Clear() {
        FreeBuckets();
        AddBucket();
    }

    uint16_t GetCount() const { return mCount; }
    uint16_t GetUsedHead() const { return mUsedHead; }
    size_t GetNumBuckets() const { return mBuckets.size(); }

    uint16_t mCapacityHint;

private:
    uint16_t AddBucket() {
        const uint16_t first = uint16_t(mBuckets.size() * kBucketSize);
        T* items = new T[kBucketSize];
        for (unsigned i = 0; i < kBucketSize; ++i) {
            items[i].mId = uint16_t(first + i);
            items[i].mPrev = uint16_t(first + (i + kBucketSize - 1) % kBucketSize);
            items[i].mNext = uint16_t(first + (i + 1) % kBucketSize);
        }
        mBuckets.push_back(items);
        if (mBuckets.size() == 1) {
            mFreeHead = first;
            mUsedHead = kNone;
            mCount = 0;
        }
        return first;
    }
    void FreeBuckets() {
        for (T* b : mBuckets) delete[] b;
        mBuckets.clear();
    }
    void Unlink(uint16_t id) {
        T* item = Get(id);
        Get(item->mPrev)->mNext = item->mNext;
        Get(item->mNext)->mPrev = item->mPrev;
    }

    std::vector<T*> mBuckets;
    uint16_t mCount = 0;
    uint16_t mUsedHead = kNone;
    uint16_t mFreeHead = 0;
};

namespace bp {

using TProxyId = uintptr_t;

enum EProxyFlags : int32_t {
    eKind1 = 1,
    eKind2 = 2,
    eStatic = 4,
    eBig = 16,
    eHuge = 32,
};

struct TProxy {
    void* mObject = nullptr;
    int32_t mFlags = 0;
    int32_t mStamp = 0;
    void* mUserData = nullptr;
};

struct TPair {
    TProxy* mProxyA = nullptr;
    TProxy* mProxyB = nullptr;
    void* mUserData = nullptr;
    int32_t mStamp = 0;
    uint16_t mState = 0;  // 1 new, 2 persistent, 3 vanished
    uint8_t mIsProxyA = 0;
    uint8_t mIsProxyB = 0;
    uint16_t mId = 0;
    uint16_t mPrev = 0;
    uint16_t mNext = 0;
};

using TPairFilter = bool (*)(void* objectA, void* userA, void* objectB, void* userB);
using TObjectFilter = bool (*)(void* object, void* user, void* filterData);

// Pair table hashed on (address A ^ address B) >> kShift, kHashBits bits.
// Buckets own slot ranges of mSlots; a full bucket triggers a rebuild that
// gives every bucket its count plus kSpare slots. The slot array and the
// bucket ranges grow with the pairs (no fixed capacity).
template <unsigned kHashBits, unsigned kShift, unsigned kSpare, unsigned kTopBit>
class GPersistentPairsHashTable {
    static_assert(kHashBits + kShift == kTopBit, "hash bits end at the top bit");

public:
    static constexpr unsigned kNumBuckets = 1u << kHashBits;
    struct TBucket {
        uint32_t mFirst;
        uint32_t mCount;
        uint32_t mCapacity;
    };

    explicit GPersistentPairsHashTable(unsigned capacityHint = 0) : mPool(capacityHint), mSerial(NextSerial()) {
        mSlots.assign(capacityHint + kSpare * kNumBuckets, nullptr);
        for (unsigned k = 0; k < kNumBuckets; ++k) mBucketTable[k] = TBucket{kSpare * k, 0, kSpare};
    }

    // Names this table and its pair records for those who keep pointers to
    // them (a broad phase's replays): a new table, or one whose pool buckets
    // were freed (FreeRecords), gets a new serial. Released pairs have state 0.
    uint32_t GetSerial() const { return mSerial; }
    // Clear, then frees the pool's buckets.
    void FreeRecords() {
        Clear();
        mPool.Clear();
        mSerial = NextSerial();
    }

    static unsigned Hash(const TProxy* a, const TProxy* b) {
        return unsigned(((uintptr_t(a) ^ uintptr_t(b)) >> kShift) & (kNumBuckets - 1));
    }

    TPair* Find(const TProxy* a, const TProxy* b) const {
        const TBucket& bucket = mBucketTable[Hash(a, b)];
        for (uint32_t i = 0; i < bucket.mCount; ++i) {
            TPair* p = mSlots[bucket.mFirst + i];
            if ((p->mProxyA == a && p->mProxyB == b) || (p->mProxyA == b && p->mProxyB == a)) return p;
        }
        return nullptr;
    }

    // Reports an overlapping pair: persistent mode refreshes a known pair
    // (state 2) or hashes a new one (state 1); list mode always appends an
    // unhashed record. 1 when reported, 0 when the pool is exhausted.
    int Report(TProxy* a, TProxy* b, bool persistent) {
        if (persistent) {
            if (TPair* known = Find(a, b)) {
                known->mState = 2;
                known->mStamp = mFrame;
                return 1;
            }
        }
        TPair* p = mPool.Take();
        if (p == nullptr) return 0;
        p->mProxyA = a;
        p->mProxyB = b;
        p->mUserData = nullptr;
        p->mStamp = mFrame;
        p->mState = 1;
        p->mIsProxyA = p->mIsProxyB = 1;
        if (persistent) Place(p, true);
        return 1;
    }

    // Unhashes and releases a pair of a persistent table.
    void Remove(TPair* p) {
        Unhash(p);
        p->mState = 0;
        mPool.Release(p);
    }

    // Start of a step: pairs reported by the last test become vanished (3),
    // all others are removed.
    void Sweep() {
        mPool.Snapshot(mWalk);
        for (uint16_t id : mWalk) {
            TPair* p = mPool.Get(id);
            if (p->mStamp == mFrame) {
                p->mState = 3;
            } else {
                Remove(p);
            }
        }
    }

    // Removes every pair that names `proxy` (a proxy leaving its broad phase).
    void RemovePairsOf(const TProxy* proxy) {
        mPool.Snapshot(mWalk);
        for (uint16_t id : mWalk) {
            TPair* p = mPool.Get(id);
            if (p->mProxyA == proxy || p->mProxyB == proxy) Remove(p);
        }
    }

    // A proxy leaves while its pairs must still be reported as vanished: each
    // pair naming it loses that side (valid flag cleared, proxy null), so a
    // proxy later made at the same address starts new pairs instead of
    // refreshing these. Returns how many pairs were detached.
    unsigned DetachProxy(const TProxy* proxy) {
        if (proxy == nullptr) return 0;
        mPool.Snapshot(mWalk);
        unsigned n = 0;
        for (uint16_t id : mWalk) {
            TPair* p = mPool.Get(id);
            if (p->mProxyA != proxy && p->mProxyB != proxy) continue;
            Unhash(p);
            if (p->mProxyA == proxy) {
                p->mProxyA = nullptr;
                p->mIsProxyA = 0;
            }
            if (p->mProxyB == proxy) {
                p->mProxyB = nullptr;
                p->mIsProxyB = 0;
            }
            Place(p, true);
            ++n;
        }
        return n;
    }

    // Releases every pair (list-mode tables are emptied between queries).
    void Clear() {
        mPool.Snapshot(mWalk);
        for (uint16_t id : mWalk) {
            TPair* p = mPool.Get(id);
            p->mState = 0;
            mPool.Release(p);
        }
        for (unsigned k = 0; k < kNumBuckets; ++k) mBucketTable[k].mCount = 0;
    }

    template <class TVisit>
    void ForEach(TVisit visit) {
        mPool.ForEach(visit);
    }
    unsigned GetCount() const { return mPool.GetCount(); }

    int32_t mFrame = 0;
    GDynamicIterablePool<TPair, 5> mPool;
    std::vector<TPair*> mSlots;
    TBucket mBucketTable[kNumBuckets];

private:
    static uint32_t NextSerial() {
        static uint32_t next = 0;
        return ++next;
    }

    uint32_t mSerial;

    void Unhash(TPair* p) {
        TBucket& bucket = mBucketTable[Hash(p->mProxyA, p->mProxyB)];
        for (uint32_t i = 0; i < bucket.mCount; ++i) {
            if (mSlots[bucket.mFirst + i] == p) {
                mSlots[bucket.mFirst + i] = mSlots[bucket.mFirst + bucket.mCount - 1];
                --bucket.mCount;
                break;
            }
        }
    }

    void Place(TPair* p, bool mayRebuild) {
        TBucket& bucket = mBucketTable[Hash(p->mProxyA, p->mProxyB)];
        if (bucket.mCount < bucket.mCapacity) {
            mSlots[bucket.mFirst + bucket.mCount++] = p;
        } else if (mayRebuild) {
            Rebuild();
        }
    }

    void Rebuild() {
        for (unsigned k = 0; k < kNumBuckets; ++k) mBucketTable[k] = TBucket{0, 0, 0};
        mPool.ForEach([&](TPair* p) { ++mBucketTable[Hash(p->mProxyA, p->mProxyB)].mCount; });
        uint32_t total = 0;
        for (unsigned k = 0; k < kNumBuckets; ++k) {
            TBucket& b = mBucketTable[k];
            b.mFirst = total;
            b.mCapacity = b.mCount + kSpare;
            total += b.mCapacity;
            b.mCount = 0;
        }
        if (mSlots.size() < total) mSlots.resize(total, nullptr);
        mPool.ForEach([&](TPair* p) { Place(p, false); });
    }

    std::vector<uint16_t> mWalk;
};

using TPairTable = GPersistentPairsHashTable<8u, 2u, 2u, 10u>;

class IRayCastIterator {
public:
    virtual ~IRayCastIterator() = default;
    virtual void _Begin() = 0;
    // The next candidate whose volume the ray may meet; null at the end.
    virtual TProxy* _Next() = 0;
    static bool AlwaysTrueOFCB(void*, void*, void*) { return true; }

    col::TVec3 mOrigin;
    col::TVec3 mDirection;
    float mNear = 0.0f;
    float mFar = 0.0f;
    float mRadius = 0.0f;
    TObjectFilter mFilter = &AlwaysTrueOFCB;
    void* mFilterData = nullptr;
    int32_t mKindMask = 3;
};

// TestAll flags: 1 kind 1 with kind 1, 2 kind 2 with kind 2, 4 kind 2 with
// kind 1, 8 persistent (hashed) table. TestSingle: 1 kind-1 members, 2
// kind-2 members, 8 persistent.
class IBroadPhase {
public:
    virtual ~IBroadPhase() = default;
    // 0 when no proxy could be had.
    virtual TProxyId Add(void* object, void* userData, const col::TSimpleBV3& volume, int flags) = 0;
    virtual void Set(TProxyId id, const col::TSimpleBV3& volume) = 0;
    virtual void Remove(TProxyId id) = 0;
    virtual void* GetObject(TProxyId id) const = 0;
    virtual TProxyId GetProxyId(void* object) const = 0;
    virtual void Clear() = 0;
    virtual int RemoveProxies(int mask) = 0;
    virtual void Update() = 0;
    virtual int TestAll(TPairTable* table, TPairFilter filter, int flags) = 0;
    virtual int TestSingle(TProxy* outside, const col::TSimpleBV3& volume, TPairTable* table, TPairFilter filter,
                           int flags) = 0;
    virtual IRayCastIterator* GetRCI() const { return nullptr; }
    virtual void Optimize(float, int) {}
    virtual void DrawDebug(krt::dbg::IGuiDebugObj*, const GVec4<float>&) const {}
};

class CBruteForceBP : public IBroadPhase {
public:
    struct TSpecificProxy : TProxy {
        col::TSimpleBV3 mBV;
        uint16_t mId = 0;
        uint16_t mPrev = 0;
        uint16_t mNext = 0;
    };

    class TRayCastIterator : public IRayCastIterator {
    public:
        void _Begin() override;
        TProxy* _Next() override;
        CBruteForceBP* mBP = nullptr;
        int32_t mMask = 0;
        GDynamicIterablePool<TSpecificProxy, 5>* mPool = nullptr;
        uint16_t mCursor = 0xFFFFu;
    };

    explicit CBruteForceBP(unsigned capacity);

    TProxyId Add(void* object, void* userData, const col::TSimpleBV3& volume, int flags) override;
    void Set(TProxyId id, const col::TSimpleBV3& volume) override;
    void Remove(TProxyId id) override;
    void* GetObject(TProxyId id) const override;
    TProxyId GetProxyId(void* object) const override;
    void Clear() override;
    int RemoveProxies(int mask) override;
    void Update() override;
    int TestAll(TPairTable* table, TPairFilter filter, int flags) override;
    int TestSingle(TProxy* outside, const col::TSimpleBV3& volume, TPairTable* table, TPairFilter filter,
                   int flags) override;
    IRayCastIterator* GetRCI() const override { return const_cast<TRayCastIterator*>(&mRCI); }
    // Each proxy's volume, a dynamic one at half the colour.
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const GVec4<float>& colour) const override;
    void RecomputeClusters();

    int32_t mStamp = 0;
    GDynamicIterablePool<TSpecificProxy, 5> mProxies;
    int32_t mCount = 0;
    bool mDirty = false;
    int32_t mKind2Count = 0;
    std::vector<TSpecificProxy*> mCluster;
    TRayCastIterator mRCI;

private:
    std::vector<uint16_t> mWalk;
};

int BF_OPTF_Persistent(CBruteForceBP::TSpecificProxy* a, CBruteForceBP::TSpecificProxy* b, TPairTable* table,
                       TPairFilter filter);
int BF_OPTF_NotPersistent(CBruteForceBP::TSpecificProxy* a, CBruteForceBP::TSpecificProxy* b, TPairTable* table,
                          TPairFilter filter);
int BF_OPTF_Single_Persistent(TProxy* outside, const col::TSimpleBV3& volume, CBruteForceBP::TSpecificProxy* member,
                              TPairTable* table, TPairFilter filter);
int BF_OPTF_Single_NotPersistent(TProxy* outside, const col::TSimpleBV3& volume,
                                 CBruteForceBP::TSpecificProxy* member, TPairTable* table, TPairFilter filter);

}  // namespace bp
}  // namespace phy
}  // namespace vdl
