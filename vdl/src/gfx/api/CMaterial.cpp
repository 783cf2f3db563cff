#include "gfx/CMaterial.h"

namespace vdl {
namespace gfx {

CMaterial::~CMaterial() {
    mInstance = nullptr;
    mChanged = dtl::delegate<void()>();
}

bool CMaterial::MakePrivate() {
    if (!mShared) return mInstance.Get() != nullptr;
    if (mInstance.Get() == nullptr) return false;
    dtl::CRefPtrConst<gal::CShaderInstance> copy = mInstance->Clone();
    if (copy.Get() == nullptr) return false;
    mInstance = copy;
    mShared = false;
    return true;
}

}  // namespace gfx
}  // namespace vdl
