#include "gal/CShader.h"

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"

namespace vdl {
namespace gal {

void CVariation::Bind(const ptable&, uint32_t, const dtl::TBaseStrideIterator&, CRenderTargetBase*) const {}

void CVariation::Draw(int, int, const unsigned short*, const CRenderPrimitive&, CRenderTargetBase*) const {}

CShader::~CShader() = default;

void CShader::DeleteMe() {
    CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager == nullptr) {
        CResource::DeleteMe();
        return;
    }
    manager->DeleteShader(this);
}

bool CShader::Init(const res::CResLock&) { return false; }

CShaderInstance::CShaderInstance() : mShader(nullptr), mDirty(false), mUpdateCount(0) {
    for (uint32_t i = 0; i < kPassCount; ++i) mPassVariation[i] = -1;
}

void CShaderInstance::_Update(bool) {
    ++mUpdateCount;
    mDirty = false;
}

const CVariation* CShaderInstance::GetVariation(int32_t pass) const {
    if (mShader == nullptr || pass < 0 || pass >= int32_t(kPassCount) || mPassVariation[pass] < 0) return nullptr;
    return mShader->GetVariation(static_cast<uint32_t>(mPassVariation[pass]));
}

uint32_t CShaderInstance::GetConstantPosition(int32_t pass) const {
    if (pass < 0 || pass >= int32_t(kPassCount) || mPassVariation[pass] < 0) return 0;
    const uint32_t variation = static_cast<uint32_t>(mPassVariation[pass]);
    return variation < mConstantPositions.size() ? mConstantPositions[variation] : 0u;
}

}  // namespace gal
}  // namespace vdl
