// Base of every texture and render-target texture.
#pragma once

#include <cstdint>

#include "gal/CResource.h"

namespace vdl {
namespace dtl {
class TBaseStrideIterator;
}
namespace res {
class CResLock;
}
namespace gal {

enum EFilterType : uint32_t { FILTER_NEAREST = 0, FILTER_LINEAR = 1 };
enum EWrapType : uint32_t { WRAP_CLAMP = 0, WRAP_REPEAT = 1 };

class CTextureBase : public CResource {
public:
    CTextureBase(const TResName& name, CRenderAPI* api)
        : CResource(name, api), mWidth(0), mHeight(0), mGLName(0), mGLType(0), mHasAlpha(true) {}

    // Size and the two GL words become 0, the alpha flag true, not loaded.
    // Frees nothing: the concrete texture deletes its GL texture first.
    void End() override;

    virtual bool Init2D(uint32_t width, uint32_t height, uint32_t mipLevels, const TResName& format,
                        EFilterType minFilter, EFilterType magFilter, EWrapType wrapS, EWrapType wrapT,
                        const dtl::TBaseStrideIterator* initialData) = 0;
    virtual bool InitCUBE(uint32_t size, uint32_t mipLevels, const TResName& format, EFilterType minFilter,
                          EFilterType magFilter, const dtl::TBaseStrideIterator* ranges) = 0;
    virtual bool Init(const res::CResLock& lock) = 0;
    using CResource::Init;

    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }

    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mGLName;  // GL texture name, 0 when none
    uint32_t mGLType;  // 0 for a two-dimensional texture
    bool mHasAlpha;
};

}  // namespace gal
}  // namespace vdl
