// A shader with one set of parameter values: what materials and 2D objects
// draw with. It keeps its own copy of the parameters, the variation chosen
// for each of 32 passes, the batch words of each drawn pass and the constant
// cache (one u16 slot per variation, then each selected variation's block).
// Shared instances live in their shader's map; a holder that changes values
// works on a Clone. Instances come from the render manager's pool.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/typed_buffer.h"
#include "gal/CShader.h"
#include "krt/ptable/CPropTable.h"

namespace vdl {
namespace gal {

class CVariation;

class CShaderInstance : public dtl::CRefCount {
public:
    static constexpr uint32_t kPassCount = CShader::kPassCount;
    static constexpr uint16_t kNoBlock = 0xFFFF;

    CShaderInstance();
    ~CShaderInstance() override;
    // Back to the shader, which unregisters it and frees it into the pool.
    void DeleteMe() override;

    // Becomes an instance of `shader` with a copy of `params`; always true.
    bool Init(const CPropTableConst& params, const CShader* shader);
    // Recomputes the per-pass variations, the caches and the batch words and
    // stales the key; `force` marks every parameter modified first.
    void _Update(bool force);
    // Index of the parameter with the definition's id; 0xFFFFFFFF when none.
    uint32_t Find(const CPropDef& def) const;
    // A private copy outside the shader's map; null without a shader.
    dtl::CRefPtrConst<CShaderInstance> Clone() const;
    // CRC-32 of the table's value area followed by the shader id.
    static uint32_t ComputeInstanceID(const ptable* params, const CShader* shader);
    // ComputeInstanceID of the values as of the last update: computed when
    // first asked after it (values are changed only before an update).
    uint32_t GetKey() const;

    // The variation drawing the pass, null when the pass draws nothing.
    const CVariation* GetVariation(int32_t pass) const {
        if (!mShader || pass < 0 || pass >= int32_t(kPassCount) || mPassVariation[pass] < 0) return nullptr;
        return mShader->GetVariation(uint32_t(mPassVariation[pass]));
    }
    // Cache position of that variation's block (0 when none).
    uint32_t GetConstantPosition(int32_t pass) const {
        if (pass < 0 || pass >= int32_t(kPassCount) || mPassVariation[pass] < 0) return 0;
        const uint32_t variation = uint32_t(mPassVariation[pass]);
        if (variation >= mSlotCount) return 0;
        const uint16_t slot = *mCache.get<uint16_t>(variation);
        return slot == kNoBlock ? 0u : slot;
    }
    // The parameter table, or an empty one.
    const ptable& GetTable() const {
        const ptable* table = static_cast<const CPropTableConst&>(mParams).GetTable();
        return table != nullptr ? *table : EmptyTable();
    }
    // The table GetTable answers for an instance without one.
    static const ptable& EmptyTable();

    dtl::CRefPtrConst<CShader> mShader;
    bool mDirty;
    CPropTable mParams;
    dtl::typed_buffer mCache;
    uint32_t mPassMask;
    int32_t mPassVariation[kPassCount];
    TBatchID mBatchID[kPassCount];
    uint32_t mSlotCount;   // leading u16 slots of the cache
    uint32_t mCacheBuild;  // shader build the cache was made for
    uint32_t mUpdateCount; // _Update calls so far

private:
    void ResetCache();
    int32_t mStatBytes;
    mutable uint32_t mKey;
    mutable bool mKeyStale;
};

}  // namespace gal
}  // namespace vdl
