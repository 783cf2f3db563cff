// Pool of shape records for the physics world. Each registration makes a new
// record with its own mesh descriptor. A shape id is the record's index
// (bucket * 32 + slot); records never move, so id lookups are constant time.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "res/CResLock.h"

namespace vdl {
namespace phy {

class CTriMesh_Descriptor;

struct TShape_Descriptor {
    int32_t mKind;  // 0 empty, 2 triangle mesh
    CTriMesh_Descriptor* mDesc;
    uint32_t mUseCount;
    bool mKeep;
    void* mUserData;
    uint16_t mIndex;
    uint16_t mPrev;
    uint16_t mNext;
};

class CShapeManager {
public:
    static constexpr uint32_t kBucketSize = 32;
    static constexpr uint16_t kNone = 0xFFFFu;
    // Indices are 16-bit with 0xFFFF meaning none: 2047 buckets at most.
    static constexpr uint32_t kMaxBuckets = 0xFFFFu / kBucketSize;
    static constexpr unsigned kInvalidId = 0xFFFFFFFFu;

    CShapeManager();
    ~CShapeManager();
    CShapeManager(const CShapeManager&) = delete;
    CShapeManager& operator=(const CShapeManager&) = delete;

    // A new record whose descriptor reads lock("phyMesh_Descriptor"); the
    // descriptor may be empty. kInvalidId (reported) when the pool is full.
    unsigned RegisterShape(const res::CResLock& lock, bool keep, void* userData);
    // Ids must name registered records; others are reported and ignored.
    unsigned UseShape(unsigned id);
    void ReleaseShape(unsigned id);
    CTriMesh_Descriptor* AsTriMesh(unsigned id) const;
    // Frees every record, whatever its use count or keep flag.
    void Clear();

    uint16_t GetCount() const { return mCount; }
    uint16_t GetUsedHead() const { return mUsedHead; }
    uint16_t GetFreeHead() const { return mFreeHead; }
    size_t GetNumBuckets() const { return mBuckets.size(); }
    // Any record of an allocated bucket; null past them.
    const TShape_Descriptor* Record(unsigned index) const;

private:
    TShape_Descriptor* At(unsigned index) const {
        return &mBuckets[index / kBucketSize][index % kBucketSize];
    }
    TShape_Descriptor* Registered(unsigned id) const;
    void AddBucket();
    void LinkAfter(uint16_t& head, TShape_Descriptor* r);
    void FreeAll();

    std::vector<TShape_Descriptor*> mBuckets;
    uint16_t mCount;
    uint16_t mUsedHead;
    uint16_t mFreeHead;
};

}  // namespace phy
}  // namespace vdl
