#include "gal/CGeometryBatcher.h"

#include "dtl/sort.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CStateManagerBase.h"

namespace vdl {
namespace gal {
namespace {

struct TBatchOrder {
    bool operator()(const CGeometryBatcher::TRecord& a, const CGeometryBatcher::TRecord& b) const {
        if (a.mSortKey != b.mSortKey) return a.mSortKey < b.mSortKey;
        if (a.mBatch.mWords[0] != b.mBatch.mWords[0]) return a.mBatch.mWords[0] < b.mBatch.mWords[0];
        if (a.mBatch.mWords[1] != b.mBatch.mWords[1]) return a.mBatch.mWords[1] < b.mBatch.mWords[1];
        return reinterpret_cast<uintptr_t>(a.mPrimitive.mWorld) < reinterpret_cast<uintptr_t>(b.mPrimitive.mWorld);
    }
};

bool SameRun(const CGeometryBatcher::TRecord& a, const CGeometryBatcher::TRecord& b) {
    return a.mSortKey == b.mSortKey && a.mBatch.mWords[0] == b.mBatch.mWords[0] &&
           a.mBatch.mWords[1] == b.mBatch.mWords[1];
}

}  // namespace

void CGeometryBatcher::Add(const CRenderPrimitive& primitive, const TBatchID& batch, uint32_t sortKey) {
    TRecord record;
    record.mSortKey = sortKey;
    record.mBatch = batch;
    record.mPrimitive = primitive;
    mRecords.push_back(record);
}

void CGeometryBatcher::Commit() {
    const uint32_t count = mRecords.size();
    if (count >= 2) dtl::__heapsort(mRecords.data(), count, TBatchOrder());
    const unsigned short* indices =
        mTarget != nullptr && mTarget->GetStateManager() != nullptr ? mTarget->GetStateManager()->GetIndexData() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const TRecord& record = mRecords[i];
        const CVariation* variation = record.mPrimitive.mVariation;
        if (variation == nullptr || record.mPrimitive.mParams == nullptr) continue;
        if (i == 0 || !SameRun(mRecords[i - 1], record) || mRecords[i - 1].mPrimitive.mVariation != variation) {
            variation->Bind(*record.mPrimitive.mParams, record.mPrimitive.mConstantPosition, record.mPrimitive.mBones,
                            mTarget);
        }
        variation->Draw(0, -1, indices, record.mPrimitive, mTarget);
    }
    mRecords.destroyall();
}

}  // namespace gal
}  // namespace vdl
