// Draw requests of one pass block, sorted before they are drawn.
#pragma once

#include <cstdint>

#include "dtl/TBaseStrideIterator.h"
#include "dtl/svector.h"
#include "gal/CShader.h"
#include "numeric/GMat3x4.h"

namespace vdl {
class ptable;
namespace gal {

class CRenderTargetBase;

struct CRenderPrimitive {
    const ptable* mParams = nullptr;
    uint32_t mConstantPosition = 0;  // 16-bit value
    const dtl::typed_buffer* mConstants = nullptr;
    const CVariation* mVariation = nullptr;
    const GMat3x4<float>* mWorld = nullptr;
    dtl::TBaseStrideIterator mBones;
    uint32_t mSubset = 0;
    const char* mData = nullptr;  // carried along unread
};

class CGeometryBatcher {
public:
    struct TRecord {
        uint32_t mSortKey;
        TBatchID mBatch;
        CRenderPrimitive mPrimitive;
    };

    explicit CGeometryBatcher(CRenderTargetBase* target) : mTarget(target) {}

    void Add(const CRenderPrimitive& primitive, const TBatchID& batch, uint32_t sortKey);
    // Sorts by sort key, the two batch words and the world matrix's address
    // (all unsigned, ascending), binds each run of equal key and batch once,
    // draws every record and empties the queue.
    void Commit();

    uint32_t size() const { return mRecords.size(); }

private:
    CRenderTargetBase* mTarget;
    dtl::svector<TRecord> mRecords;
};

}  // namespace gal
}  // namespace vdl
