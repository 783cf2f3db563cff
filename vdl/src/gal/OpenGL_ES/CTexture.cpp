#include "gal/CTexture.h"

#include "dtl/TBaseStrideIterator.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/galGID.h"
#include "gal/OpenGL_ES/GLES.h"

namespace vdl {
namespace gal {
namespace {

struct TUncompressedFormat {
    const TGID* mName;
    unsigned int mGLFormat;
    unsigned int mGLType;
    unsigned int mBytesPerPixel;
    bool mHasAlpha;
};

const TUncompressedFormat* FindUncompressedFormat(const TResName& format) {
    static const TUncompressedFormat sFormats[] = {
        {&gid_R8G8B8A8, GLES::ES_RGBA, GLES::ES_UNSIGNED_BYTE, 4, true},
        {&gid_R8G8B8, GLES::ES_RGB, GLES::ES_UNSIGNED_BYTE, 3, false},
        {&gid_R4G4B4A4, GLES::ES_RGBA, GLES::ES_UNSIGNED_SHORT_4_4_4_4, 2, true},
        {&gid_R5G6B5, GLES::ES_RGB, GLES::ES_UNSIGNED_SHORT_5_6_5, 2, false},
    };
    for (const TUncompressedFormat& entry : sFormats) {
        if (*entry.mName == format) return &entry;
    }
    return nullptr;
}

}  // namespace

CTexture::~CTexture() {
    if (mGLName != 0) {
        VDL_GL(DeleteTextures, 1, &mGLName);
        mGLName = 0;
    }
}

void CTexture::DeleteMe() {
    CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager == nullptr) {
        CResource::DeleteMe();
        return;
    }
    this->~CTexture();
    manager->TexturePool().Free(this);
}

void CTexture::End() {
    if (mGLName != 0) {
        VDL_GL(DeleteTextures, 1, &mGLName);
    }
    CTextureBase::End();
}

bool CTexture::Init2D(uint32_t width, uint32_t height, uint32_t mipLevels, const TResName& format,
                      EFilterType minFilter, EFilterType magFilter, EWrapType wrapS, EWrapType wrapT,
                      const dtl::TBaseStrideIterator* initialData) {
    (void)mipLevels;  // render targets and uploads here have one level
    const TUncompressedFormat* entry = FindUncompressedFormat(format);
    if (entry == nullptr || width == 0 || height == 0) {
        End();
        return false;
    }
    if (mGLName != 0) {
        VDL_GL(DeleteTextures, 1, &mGLName);
        mGLName = 0;
    }
    VDL_GL(GenTextures, 1, &mGLName);
    VDL_GL(BindTexture, GLES::ES_TEXTURE_2D, mGLName);
    const void* pixels = nullptr;
    if (initialData != nullptr && !initialData->empty() &&
        initialData->size() * uint64_t(initialData->stride()) >= uint64_t(width) * height * entry->mBytesPerPixel) {
        pixels = initialData->begin();
    }
    VDL_GL(PixelStorei, GLES::ES_UNPACK_ALIGNMENT, 1);
    VDL_GL(TexImage2D, GLES::ES_TEXTURE_2D, 0, static_cast<int>(entry->mGLFormat), static_cast<int>(width),
           static_cast<int>(height), 0, entry->mGLFormat, entry->mGLType, pixels);
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_MIN_FILTER,
           static_cast<int>(minFilter == FILTER_LINEAR ? GLES::ES_LINEAR : GLES::ES_NEAREST));
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_MAG_FILTER,
           static_cast<int>(magFilter == FILTER_LINEAR ? GLES::ES_LINEAR : GLES::ES_NEAREST));
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_WRAP_S,
           static_cast<int>(wrapS != 0 ? GLES::ES_REPEAT : GLES::ES_CLAMP_TO_EDGE));
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_WRAP_T,
           static_cast<int>(wrapT != 0 ? GLES::ES_REPEAT : GLES::ES_CLAMP_TO_EDGE));
    VDL_GL(BindTexture, GLES::ES_TEXTURE_2D, 0u);
    mWidth = width;
    mHeight = height;
    mGLType = 0;
    mHasAlpha = entry->mHasAlpha;
    return CResource::Init();
}

bool CTexture::InitCUBE(uint32_t, uint32_t, const TResName&, EFilterType, EFilterType,
                        const dtl::TBaseStrideIterator*) {
    End();
    return false;
}

bool CTexture::Init(const res::CResLock&) { return false; }

}  // namespace gal
}  // namespace vdl
