/*
 * Hands out ids for triangle mesh descriptors that are counted by use and kept in pooled records.
 * Buckets of records are allocated as needed, and each record sits on one of two rings linked by
 * index, free or used. RegisterShape moves a record from the free ring to the used one, UseShape
 * and ReleaseShape count its users, and the last release destroys the descriptor and frees the
 * record, unless it was registered to be kept. Buckets stay where they are until FreeAll, so
 * record pointers survive growth of the pool.
 */
#include "phy/CShapeManager.h"

#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {
namespace phy {

namespace {

using TStr = krt::HashString<krt::CHStrMgrNS>;

// The descriptor was built by placement new in krt::mem memory, so it takes an explicit destructor
// call and Free, not delete.
void DestroyDescriptor(TShape_Descriptor* r) {
    if (r->mKind == 2 && r->mDesc != nullptr) {
        r->mDesc->~CTriMesh_Descriptor();
        krt::mem::Free(r->mDesc);
    }
    r->mKind = 0;
    r->mDesc = nullptr;
}

}  // namespace

CShapeManager::CShapeManager() : mCount(0), mUsedHead(kNone), mFreeHead(kNone) { AddBucket(); }

CShapeManager::~CShapeManager() { FreeAll(); }

// Overwrites mFreeHead, so the caller must have taken the last free record or have no free ring at
// all.
void CShapeManager::AddBucket() {
    const uint32_t b = uint32_t(mBuckets.size());
    auto* bucket = static_cast<TShape_Descriptor*>(krt::mem::Alloc(sizeof(TShape_Descriptor) * kBucketSize, 2));
    mBuckets.push_back(bucket);
    const uint16_t base = uint16_t(b * kBucketSize);
    for (uint32_t k = 0; k < kBucketSize; ++k) {
        TShape_Descriptor& r = bucket[k];
        r.mKind = 0;
        r.mDesc = nullptr;
        r.mUseCount = 0;
        r.mKeep = false;
        r.mUserData = nullptr;
        r.mIndex = uint16_t(base + k);
        r.mPrev = uint16_t(base + (k + kBucketSize - 1) % kBucketSize);
        r.mNext = uint16_t(base + (k + 1) % kBucketSize);
    }
    mFreeHead = base;
}

// r must be off both rings, since its links are overwritten here.
void CShapeManager::LinkAfter(uint16_t& head, TShape_Descriptor* r) {
    if (head == kNone) {
        head = r->mIndex;
        r->mPrev = r->mNext = r->mIndex;
        return;
    }
    TShape_Descriptor* h = At(head);
    TShape_Descriptor* next = At(h->mNext);
    r->mPrev = h->mIndex;
    r->mNext = h->mNext;
    h->mNext = r->mIndex;
    next->mPrev = r->mIndex;
}

unsigned CShapeManager::RegisterShape(const res::CResLock& lock, bool keep, void* userData) {
    TShape_Descriptor* r = At(mFreeHead);
    if (r->mNext == r->mIndex && mBuckets.size() >= kMaxBuckets) {
        VDL_NOTIFY(krt::dbg::LIB_PHY, "shape pool full (%u records)", unsigned(mCount));
        return kInvalidId;
    }
    auto* desc = new (krt::mem::Alloc(sizeof(CTriMesh_Descriptor), 2)) CTriMesh_Descriptor();
    desc->Init(lock(TStr("phyMesh_Descriptor")));
    // Taking the last free record brings in a new bucket at once, so mFreeHead still names a free
    // record at the next call.
    if (r->mNext == r->mIndex) {
        AddBucket();
    } else {
        mFreeHead = r->mNext;
        At(r->mPrev)->mNext = r->mNext;
        At(r->mNext)->mPrev = r->mPrev;
    }
    LinkAfter(mUsedHead, r);
    ++mCount;
    r->mKind = 2;
    r->mDesc = desc;
    r->mUseCount = 0;
    r->mKeep = keep;
    r->mUserData = userData;
    return r->mIndex;
}

TShape_Descriptor* CShapeManager::Registered(unsigned id) const {
    if (id / kBucketSize >= mBuckets.size() || At(id)->mKind != 2) {
        VDL_NOTIFY(krt::dbg::LIB_PHY, "shape id %u names no registered shape", id);
        return nullptr;
    }
    return At(id);
}

unsigned CShapeManager::UseShape(unsigned id) {
    if (TShape_Descriptor* r = Registered(id)) ++r->mUseCount;
    return id;
}

void CShapeManager::ReleaseShape(unsigned id) {
    TShape_Descriptor* r = Registered(id);
    if (r == nullptr) return;
    if (r->mUseCount > 0) --r->mUseCount;
    // A shape that was never used has count 0 and goes at its first release; after two uses it
    // goes at the second.
    if (r->mKeep || r->mUseCount > 0) return;
    DestroyDescriptor(r);
    if (r->mNext == r->mIndex) {
        mUsedHead = kNone;
    } else {
        mUsedHead = r->mNext;
        At(r->mPrev)->mNext = r->mNext;
        At(r->mNext)->mPrev = r->mPrev;
    }
    LinkAfter(mFreeHead, r);
    --mCount;
}

CTriMesh_Descriptor* CShapeManager::AsTriMesh(unsigned id) const {
    const TShape_Descriptor* r = Registered(id);
    return r != nullptr ? r->mDesc : nullptr;
}

const TShape_Descriptor* CShapeManager::Record(unsigned index) const {
    return index / kBucketSize < mBuckets.size() ? At(index) : nullptr;
}

void CShapeManager::FreeAll() {
    if (mUsedHead != kNone) {
        uint16_t i = mUsedHead;
        do {
            TShape_Descriptor* r = At(i);
            i = r->mNext;
            DestroyDescriptor(r);
        } while (i != mUsedHead);
    }
    for (TShape_Descriptor* bucket : mBuckets) krt::mem::Free(bucket);
    mBuckets.clear();
    mCount = 0;
    mUsedHead = mFreeHead = kNone;
}

// FreeAll leaves no free ring, and RegisterShape reads mFreeHead unchecked, so a bucket must
// follow. Ids start again from 0.
void CShapeManager::Clear() {
    FreeAll();
    AddBucket();
}

}  // namespace phy
}  // namespace vdl
