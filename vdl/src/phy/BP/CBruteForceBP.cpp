/*
 * Finds overlapping pairs by testing members against each other directly, with no spatial
 * structure. Proxies live in a pool, and an id is the proxy's address. Adding or removing marks
 * mCluster stale; Update, which TestAll and TestSingle call first, rebuilds it with the eKind2
 * proxies in front so that index ranges select the kinds. Ray casts bypass the cluster and walk
 * the pool's used list. In each path the object filter runs before the geometric test.
 */
#include "phy/BP/BroadPhase.h"

namespace vdl {
namespace phy {
namespace bp {

namespace {

using TBFProxy = CBruteForceBP::TSpecificProxy;

TBFProxy* ProxyOf(TProxyId id) { return reinterpret_cast<TBFProxy*>(id); }

int BruteForcePair(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilter filter, bool persistent) {
    if (!filter(a->mObject, a->mUserData, b->mObject, b->mUserData)) return 0;
    if (!a->mBV.Overlaps(b->mBV)) return 0;
    return table->Report(a, b, persistent);
}

int BruteForceSingle(TProxy* outside, const col::TSimpleBV3& volume, TBFProxy* member, TPairTable* table,
                     TPairFilter filter, bool persistent) {
    if (!filter(outside->mObject, outside->mUserData, member->mObject, member->mUserData)) return 0;
    if (!volume.Overlaps(member->mBV)) return 0;
    return table->Report(outside, member, persistent);
}

}  // namespace

int BF_OPTF_Persistent(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilter filter) {
    return BruteForcePair(a, b, table, filter, true);
}
int BF_OPTF_NotPersistent(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilter filter) {
    return BruteForcePair(a, b, table, filter, false);
}
int BF_OPTF_Single_Persistent(TProxy* outside, const col::TSimpleBV3& volume, TBFProxy* member, TPairTable* table,
                              TPairFilter filter) {
    return BruteForceSingle(outside, volume, member, table, filter, true);
}
int BF_OPTF_Single_NotPersistent(TProxy* outside, const col::TSimpleBV3& volume, TBFProxy* member, TPairTable* table,
                                 TPairFilter filter) {
    return BruteForceSingle(outside, volume, member, table, filter, false);
}

CBruteForceBP::CBruteForceBP(unsigned capacity) : mProxies(capacity) {
    mCluster.reserve(capacity);
    mRCI.mBP = this;
}

TProxyId CBruteForceBP::Add(void* object, void* userData, const col::TSimpleBV3& volume, int flags) {
    TSpecificProxy* p = mProxies.Take();
    if (p == nullptr) return 0;
    p->mObject = object;
    // A proxy without eKind2 gets eKind1, so each one carries a kind bit that RemoveProxies or a
    // ray's kind mask can match.
    p->mFlags = (flags & eKind2) != 0 ? flags : flags | eKind1;
    p->mUserData = userData;
    p->mBV = volume;
    p->mStamp = mStamp;
    mDirty = true;
    ++mCount;
    return reinterpret_cast<TProxyId>(p);
}

// Needs no reclustering: mCluster holds pointers and its order depends on the flags, which stay as
// they were.
void CBruteForceBP::Set(TProxyId id, const col::TSimpleBV3& volume) {
    TSpecificProxy* p = ProxyOf(id);
    p->mBV = volume;
    p->mStamp = mStamp;
}

void CBruteForceBP::Remove(TProxyId id) {
    mProxies.Release(ProxyOf(id));
    --mCount;
    mDirty = true;
}

void* CBruteForceBP::GetObject(TProxyId id) const { return ProxyOf(id)->mObject; }

TProxyId CBruteForceBP::GetProxyId(void* object) const {
    TProxyId found = 0;
    // The walk has no early exit, so this visits the whole pool; the test of found keeps the first
    // match when several proxies share an object.
    const_cast<GDynamicIterablePool<TSpecificProxy, 5>&>(mProxies).ForEach([&](TSpecificProxy* p) {
        if (found == 0 && p->mObject == object) found = reinterpret_cast<TProxyId>(p);
    });
    return found;
}

void CBruteForceBP::Clear() {
    mProxies.Clear();
    mCount = 0;
    mKind2Count = 0;
    // With no proxies an empty mCluster is already right, so no rebuild is due.
    mDirty = false;
    mCluster.clear();
}

int CBruteForceBP::RemoveProxies(int mask) {
    // Over a snapshot: releasing moves the used head under a live walk.
    mProxies.Snapshot(mWalk);
    int removed = 0;
    for (uint16_t id : mWalk) {
        TSpecificProxy* p = mProxies.Get(id);
        if ((p->mFlags & mask) != 0) {
            mProxies.Release(p);
            ++removed;
        }
    }
    mCount -= removed;
    if (removed > 0) mDirty = true;
    return removed;
}

void CBruteForceBP::RecomputeClusters() {
    // Fills from both ends in one pass: with 5 proxies of which 2 have eKind2, those take slots 0
    // and 1 and the others 4, 3, 2. The ends meet only if mCount equals the number of proxies in
    // the pool, so adds and releases must keep the count in step.
    mCluster.assign(size_t(mCount), nullptr);
    size_t front = 0, back = size_t(mCount);
    mProxies.ForEach([&](TSpecificProxy* p) {
        if ((p->mFlags & eKind2) != 0) {
            mCluster[front++] = p;
        } else {
            mCluster[--back] = p;
        }
    });
    mKind2Count = int32_t(front);
    mDirty = false;
}

void CBruteForceBP::Update() {
    if (mDirty) RecomputeClusters();
}

int CBruteForceBP::TestAll(TPairTable* table, TPairFilter filter, int flags) {
    Update();
    // Bit 8 selects a persistent report, 2 pairs within the front group, 4 pairs across the
    // groups, 1 pairs within the back group. With 2 proxies in front and 3 behind, these give 1, 6
    // and 3 pairs, together the 10 of 5 proxies.
    const bool persistent = (flags & 8) != 0;
    const int32_t f = mKind2Count, n = mCount;
    int reported = 0;
    if (flags & 2) {
        for (int32_t i = 0; i + 1 < f; ++i) {
            for (int32_t j = i + 1; j < f; ++j) reported += BruteForcePair(mCluster[i], mCluster[j], table, filter, persistent);
        }
    }
    if (flags & 4) {
        for (int32_t a = 0; a < f; ++a) {
            for (int32_t b = f; b < n; ++b) reported += BruteForcePair(mCluster[a], mCluster[b], table, filter, persistent);
        }
    }
    if (flags & 1) {
        for (int32_t i = f; i + 1 < n; ++i) {
            for (int32_t j = i + 1; j < n; ++j) reported += BruteForcePair(mCluster[i], mCluster[j], table, filter, persistent);
        }
    }
    return reported;
}

int CBruteForceBP::TestSingle(TProxy* outside, const col::TSimpleBV3& volume, TPairTable* table, TPairFilter filter,
                              int flags) {
    Update();
    const bool persistent = (flags & 8) != 0;
    int reported = 0;
    // Bit 4 is not read here; bits 2 and 1 choose the groups the volume is tested against.
    if (flags & 2) {
        for (int32_t i = 0; i < mKind2Count; ++i) {
            reported += BruteForceSingle(outside, volume, mCluster[i], table, filter, persistent);
        }
    }
    if (flags & 1) {
        for (int32_t i = mKind2Count; i < mCount; ++i) {
            reported += BruteForceSingle(outside, volume, mCluster[i], table, filter, persistent);
        }
    }
    return reported;
}

void CBruteForceBP::TRayCastIterator::_Begin() {
    mMask = mKindMask & 3;
    mPool = &mBP->mProxies;
    mCursor = mPool->GetUsedHead();
}

TProxy* CBruteForceBP::TRayCastIterator::_Next() {
    while (mCursor != 0xFFFFu) {
        TSpecificProxy* p = mPool->Get(mCursor);
        // The used list is a ring: a successor equal to the head means the walk is complete, and
        // 0xFFFF then stops the loop. Moving on before the tests leaves the cursor ready for both
        // continue and return.
        mCursor = p->mNext == mPool->GetUsedHead() ? uint16_t(0xFFFFu) : p->mNext;
        if (!mFilter(p->mObject, p->mUserData, mFilterData)) continue;
        if ((p->mFlags & mMask) == 0) continue;
        col::TIntervalMinMax interval;
        if (mRadius > 0.0f) {
            // A thick ray meets volumes grown by its radius.
            col::TSimpleBV3 grown = p->mBV;
            grown.Extend(mRadius);
            if (grown.TestRay(mOrigin, mDirection, mFar, interval)) return p;
            continue;
        }
        if (p->mBV.TestRay(mOrigin, mDirection, mFar, interval)) return p;
    }
    return nullptr;
}

}  // namespace bp
}  // namespace phy
}  // namespace vdl
