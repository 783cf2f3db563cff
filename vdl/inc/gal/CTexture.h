// The OpenGL ES texture: a pooled, counted GPU resource made from a texture
// resource or from code, in the pixel formats of its table (uncompressed,
// PVRTC, and float formats where GL offers them). PVRTC data go to GL as
// stored when the context has the compressed-texture extension, else each
// level is decoded to RGBA8 on the CPU. Textures count themselves in the
// "gal" statistics TextureCount and TextureSize.
#pragma once

#include <cstdint>

#include "gal/CTextureBase.h"

namespace vdl {
namespace gal {

// Top mip levels skipped when uploading from data (1 on the oldest devices).
extern uint32_t gTextureMipMapOffset;

class CTexture : public CTextureBase {
public:
    // A resource holds at most this many mip images.
    static constexpr uint32_t kMaxMipImages = 64;

    struct TFormat {
        uint32_t mGLFormat;
        uint32_t mGLType;
        bool mCompressed;
        uint32_t mBitsPerPixel;
        bool mHasAlpha;
    };

    CTexture(const TResName& name, CRenderAPI* api) : CTextureBase(name, api) {}
    ~CTexture() override;

    // Back to the texture pool of the render API's manager.
    void DeleteMe() override;
    // Deletes the GL texture, rebinds the default texture on every unit and
    // takes the texture out of the statistics.
    void End() override;

    // (Re)creates the GL texture with `mipLevels` levels; `ranges`, when
    // given, points at one byte range per level (level 0 first). Each range
    // must cover its level. False, with the texture ended, for an unknown
    // format, a short range or a GL error.
    bool Init2D(uint32_t width, uint32_t height, uint32_t mipLevels, const TResName& format, EFilterType minFilter,
                EFilterType magFilter, EWrapType wrapS, EWrapType wrapT,
                const dtl::TBaseStrideIterator* ranges) override;
    // Cube maps are not supported: always false.
    bool InitCUBE(uint32_t size, uint32_t mipLevels, const TResName& format, EFilterType minFilter,
                  EFilterType magFilter, const dtl::TBaseStrideIterator* ranges) override;
    // Reads a texture resource (Type, SizeX, SizeY, Format, Mips, filters,
    // wraps); refused before any GL call when ValidateResource fails.
    bool Init(const res::CResLock& lock) override;
    using CTextureBase::Init;

    // Checks a texture resource: at most kMaxMipImages mip images, each a
    // typed array covering its level in the named format.
    static bool ValidateResource(const res::CResLock& lock);
    // The format's record; false for a name not in the table (float formats
    // only with GL_OES_texture_float when `gl` is set).
    static bool GetFormat(const TResName& name, TFormat& format, bool checkExtensions = true);
    // Bytes level `level` of a w x h texture needs in the format named.
    static uint64_t LevelBytes(const TResName& name, const TFormat& format, uint32_t width, uint32_t height);

    // Memory counted in TextureSize: the whole chain from the stored size.
    uint32_t _GetMemSize() const;
    uint32_t GetMipCount() const { return mMipCount; }
    const TResName& GetFormatName() const { return mFormat; }

private:
    void BindOnActiveUnit(uint32_t name);
    bool Fail();

    TResName mFormat;
    uint32_t mMipCount = 0;
    int64_t mCountedSize = -1;  // what the statistics hold for this texture; -1: not counted
};

}  // namespace gal
}  // namespace vdl
