// The OpenGL ES texture. This layer creates uncompressed two-dimensional
// textures (R8G8B8A8, R8G8B8, R4G4B4A4, R5G6B5), optionally from initial
// pixel rows; compressed formats, cube maps and texture resources come with
// the texture reader.
#pragma once

#include "gal/CTextureBase.h"

namespace vdl {
namespace gal {

class CTexture : public CTextureBase {
public:
    CTexture(const TResName& name, CRenderAPI* api) : CTextureBase(name, api) {}
    ~CTexture() override;

    // Back to the texture pool of the render API's manager.
    void DeleteMe() override;
    // Deletes the GL texture, then the base's End.
    void End() override;

    // One mip level is made; `initialData`, when given, holds the rows of
    // level 0 (bottom row first) as bytes. An unknown format ends the texture
    // and gives false.
    bool Init2D(uint32_t width, uint32_t height, uint32_t mipLevels, const TResName& format, EFilterType minFilter,
                EFilterType magFilter, EWrapType wrapS, EWrapType wrapT,
                const dtl::TBaseStrideIterator* initialData) override;
    bool InitCUBE(uint32_t width, uint32_t height, const TResName& format, EFilterType minFilter,
                  EFilterType magFilter, const dtl::TBaseStrideIterator* initialData) override;
    bool Init(const res::CResLock& lock) override;
};

}  // namespace gal
}  // namespace vdl
