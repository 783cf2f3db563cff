// A shader bound to the parameter values of one drawable thing: a shader
// instance (shared with equal materials until the first private change), a
// change callback and the draw ids (subsets of the visual's geometry,
// counted from the geometry's first subset) the material draws.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "gal/CShaderInstance.h"

namespace vdl {
namespace gfx {

class CManager;

class CMaterial : public dtl::CRefCount {
public:
    CMaterial() : mManager(nullptr), mShared(false) {}
    ~CMaterial() override;

    // Takes a private copy of the instance before the first change; true
    // when the instance is (now) private.
    bool MakePrivate();

    CManager* mManager;
    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    dtl::delegate<void()> mChanged;
    bool mShared;
    std::vector<uint32_t> mDrawList;
};

}  // namespace gfx

// Counted handle of a material; empty results on an empty handle.
class gfxMaterial {
public:
    gfxMaterial() = default;
    explicit gfxMaterial(gfx::CMaterial* material) : mMaterial(material) {}
    gfx::CMaterial* Get() const { return mMaterial.Get(); }
    bool IsEmpty() const { return mMaterial.Get() == nullptr; }

private:
    dtl::CRefPtr<gfx::CMaterial> mMaterial;
};

}  // namespace vdl
