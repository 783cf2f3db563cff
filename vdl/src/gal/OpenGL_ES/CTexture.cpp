/*
 * Turns a texture resource, or plain sizes and level data, into an OpenGL ES texture and keeps the
 * texture statistics in step with it. Init first has ValidateResource measure the level data
 * without touching GL, then passes the ranges to Init2D, which uploads them or allocates empty
 * levels. Binding goes through the state manager of the main render target when there is one,
 * because its per-unit records decide whether a later bind reaches GL. End undoes whatever has
 * been set up so far, so failed set-ups, re-initialisation and destruction all lead to it.
 */
#include "gal/CTexture.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "dtl/TBaseStrideIterator.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gal/OpenGL_ES/GLES.h"
#include "gal/OpenGL_ES/GLState.h"
#include "gal/PVRTC.h"
#include "gal/galGID.h"
#include "krt/stats/Stats.h"
#include "res/CRes.h"
#include "res/CResLock.h"

namespace vdl {
namespace gal {

// Number of largest levels to leave out when level data is uploaded. Init2D reads it at upload
// time, so a change affects only textures set up afterwards.
uint32_t gTextureMipMapOffset = 0;

namespace {

// Names are held by address, so building the table copies no name value at start-up.
struct TFormatEntry {
    const TGID* mName;
    CTexture::TFormat mFormat;
    bool mFloat;
};

// The inner braces are positional: GL format, GL type, compressed, bits per pixel, has alpha. The
// bits per pixel feed both the size checks and the memory count, so a wrong number here would let
// an upload read past its data. gid_R6G6B6A6B6I2 is listed as RGBA bytes because Init2D converts
// its words before the upload.
const TFormatEntry kFormats[] = {
    {&gid_R8G8B8A8, {GLES::ES_RGBA, GLES::ES_UNSIGNED_BYTE, false, 32, true}, false},
    {&gid_R8G8B8, {GLES::ES_RGB, GLES::ES_UNSIGNED_BYTE, false, 24, false}, false},
    {&gid_R4G4B4A4, {GLES::ES_RGBA, GLES::ES_UNSIGNED_SHORT_4_4_4_4, false, 16, true}, false},
    {&gid_R6G6B6A6B6I2, {GLES::ES_RGBA, GLES::ES_UNSIGNED_BYTE, false, 32, true}, false},
    // Render targets of graphics core use this one.
    {&gid_R5G6B5, {GLES::ES_RGB, GLES::ES_UNSIGNED_SHORT_5_6_5, false, 16, false}, false},
    {&gid_PVRTC_RGB2, {GLES::ES_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GLES::ES_UNSIGNED_BYTE, true, 2, true}, false},
    {&gid_PVRTC_RGBA2, {GLES::ES_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GLES::ES_UNSIGNED_BYTE, true, 2, true}, false},
    {&gid_PVRTC_RGB4, {GLES::ES_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GLES::ES_UNSIGNED_BYTE, true, 4, true}, false},
    {&gid_PVRTC_RGBA4, {GLES::ES_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GLES::ES_UNSIGNED_BYTE, true, 4, true}, false},
    {&gid_A32F, {GLES::ES_ALPHA, GLES::ES_FLOAT, false, 32, true}, true},
    {&gid_L32F, {GLES::ES_LUMINANCE, GLES::ES_FLOAT, false, 32, false}, true},
    {&gid_LA32F, {GLES::ES_LUMINANCE_ALPHA, GLES::ES_FLOAT, false, 64, true}, true},
    {&gid_RGB32F, {GLES::ES_RGB, GLES::ES_FLOAT, false, 96, false}, true},
    {&gid_RGBA32F, {GLES::ES_RGBA, GLES::ES_FLOAT, false, 128, true}, true},
};

bool IsTwoBpp(const CTexture::TFormat& format) { return format.mBitsPerPixel == 2; }

// A side never falls below 1: side 5 gives 2 at level 1 and 1 at level 3, where the shift yields
// 0. Levels of 32 and up are caught first because shifting a 32-bit value that far is undefined.
uint32_t LevelSide(uint32_t side, uint32_t level) {
    const uint32_t shifted = level >= 32 ? 0u : side >> level;
    return shifted == 0 ? 1u : shifted;
}

// The id is looked up on the first call only and then kept in the static.
uint32_t CountStat() {
    static const uint32_t lId = krt::Stats_FindOrCreate<int>("gal", "TextureCount");
    return lId;
}
uint32_t SizeStat() {
    static const uint32_t lId = krt::Stats_FindOrCreate<int>("gal", "TextureSize");
    return lId;
}

// Answers null when the API, its main target or the target's state manager is absent; callers must
// test for it.
GLES::CStateManager* StateManagerOf(CRenderAPI* api) {
    CRenderTargetBase* target = api != nullptr ? api->GetMainTarget() : nullptr;
    return target != nullptr ? static_cast<GLES::CStateManager*>(target->GetStateManager()) : nullptr;
}

// RGBA8 bytes of "R6G6B6A6B6I2" words: six bits each of red (14..19), green
// (20..25), blue (26..31) and alpha (8..13), shifted up by two.
void ConvertR6(const uint8_t* words, uint64_t pixels, uint8_t* out) {
    for (uint64_t i = 0; i < pixels; ++i) {
        uint32_t w;
        // Copied rather than read through a cast pointer, since the bytes need not be aligned for
        // a 32-bit read.
        std::memcpy(&w, words + 4 * i, 4);
        // The word 0x000FC000 holds red 63 and nothing else, and comes out as the bytes 252, 0, 0,
        // 0.
        out[4 * i + 0] = uint8_t((w >> 14 & 63u) << 2);
        out[4 * i + 1] = uint8_t((w >> 20 & 63u) << 2);
        out[4 * i + 2] = uint8_t((w >> 26 & 63u) << 2);
        out[4 * i + 3] = uint8_t((w >> 8 & 63u) << 2);
    }
}

// Length in bytes, whatever the stride. A null or reversed range counts as 0 and so fails the size
// checks of the callers.
uint64_t RangeBytes(const dtl::TBaseStrideIterator& range) {
    if (range.begin() == nullptr || range.end() == nullptr) return 0;
    const uintptr_t b = reinterpret_cast<uintptr_t>(range.begin());
    const uintptr_t e = reinterpret_cast<uintptr_t>(range.end());
    return e > b ? e - b : 0;
}

// Errors left behind by earlier calls are not this texture's.
void DrainErrors() {
    // Bounded, because a GL that keeps reporting an error would otherwise hold the loop forever.
    for (int i = 0; i < 32 && VDL_GL(GetError) != 0; ++i) {
    }
}

// Every name but gid_Nearest selects linear filtering.
EFilterType FilterOf(const res::CResLock& lock) {
    return lock.AsStrId(TResName()) == gid_Nearest ? FILTER_NEAREST : FILTER_LINEAR;
}

EWrapType WrapOf(const res::CResLock& lock) {
    // "Mirror" has no OpenGL ES 1.1 mode: it repeats.
    return lock.AsStrId(TResName()) == gid_Clamp ? WRAP_CLAMP : WRAP_REPEAT;
}

// Up to kMaxMipImages typed-array ranges of "Mips"; false for more.
bool ReadMips(const res::CResLock& lock, dtl::TBaseStrideIterator* ranges, uint32_t& count) {
    const res::CResLock mips = lock(Key(gid_Mips));
    count = mips.IsOk() && mips.GetCell()->IsPlainArray() ? mips.Size() : 0u;
    // Refused before any range is written: the callers' arrays hold exactly kMaxMipImages entries.
    if (count > CTexture::kMaxMipImages) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock mip = mips[i];
        const res::CResData* cell = mip.GetCell();
        // An unusable image keeps its place as an empty range, so index and mip level stay matched
        // and the size check refuses it later.
        ranges[i] = dtl::TBaseStrideIterator();
        if (cell == nullptr || !cell->IsTypedArray()) continue;
        const res::BinArray data = mip.AsBinArray(res::BinArray());
        if (data.mData == nullptr) continue;
        const uint8_t* begin = static_cast<const uint8_t*>(data.mData);
        // The elements are viewed as single bytes whatever their own size, which is what
        // RangeBytes measures.
        ranges[i] = dtl::TBaseStrideIterator(dtl::TypeId<unsigned char>(), begin,
                                             begin + uint64_t(data.mElemSize) * data.mCount, 1);
    }
    return true;
}

}  // namespace

// With checkExtensions false the answer depends on the table alone, which suits size calculations.
// On failure `format` is left unwritten.
bool CTexture::GetFormat(const TResName& name, TFormat& format, bool checkExtensions) {
    for (const TFormatEntry& entry : kFormats) {
        if (!(*entry.mName == name)) continue;
        if (entry.mFloat && checkExtensions && !GLES::HasExtension("GL_OES_texture_float")) return false;
        format = entry.mFormat;
        return true;
    }
    return false;
}

uint64_t CTexture::LevelBytes(const TResName& name, const TFormat& format, uint32_t width, uint32_t height) {
    // PVRTC stores whole blocks, so small levels take more than their pixel count suggests and
    // need their own calculation.
    if (format.mCompressed) return PVRTC::LevelBytes(width, height, IsTwoBpp(format));
    (void)name;
    // Widened to 64 bits before multiplying so large sides do not wrap, and rounded up to whole
    // bytes: 3 by 1 pixels at 24 bits need 9 bytes.
    return (uint64_t(width) * height * format.mBitsPerPixel + 7) / 8;
}

CTexture::~CTexture() { End(); }

void CTexture::DeleteMe() {
    // Fetched before the destructor runs, as no member may be read after it. The memory belongs to
    // the manager's pool, so it is destroyed in place and handed back there; without a manager the
    // base class disposes of it.
    CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager == nullptr) {
        CResource::DeleteMe();
        return;
    }
    this->~CTexture();
    manager->TexturePool().Free(this);
}

void CTexture::BindOnActiveUnit(uint32_t name) {
    GLES::CStateManager* state = StateManagerOf(mRenderAPI);
    if (state != nullptr) {
        // Name 0 stands for the manager's default texture, so a unit is not left without one.
        state->BindTexture(name != 0 ? name : state->GetDefaultTexture());
        // BindTexture returns early when its record already holds the name, so the unit must be
        // selected explicitly: the raw upload and parameter calls that follow act on GL's current
        // unit.
        state->MakeActiveUnitCurrent();
    } else {
        // Bound behind the record of the context, on whichever unit is active.
        VDL_GL(BindTexture, GLES::ES_TEXTURE_2D, name);
        GLES::GLState().Forget();
    }
}

// Can be called at any stage and repeatedly: mGLName and mCountedSize show what there is to undo,
// and both are cleared here.
void CTexture::End() {
    if (mGLName != 0) {
        VDL_GL(DeleteTextures, 1, &mGLName);
        GLES::GLState().TextureDeleted(mGLName);
        GLES::CStateManager* state = StateManagerOf(mRenderAPI);
        if (state != nullptr) {
            // GL unbinds a deleted texture; the records must agree.
            for (uint32_t unit = 0; unit < state->GetUnitCount(); ++unit) {
                // GL may hand out the freed name again, and BindTexture skips a name its record
                // already holds, so a stale record would leave the new texture unbound. Every unit
                // goes back to the default texture, including those that held another one.
                state->SelectUnit(unit);
                state->BindTexture(state->GetDefaultTexture());
            }
        }
    }
    // A value of -1 means nothing was counted. The recorded size is subtracted, not a recalculated
    // one, so the total loses exactly what Init2D added.
    if (mCountedSize >= 0) {
        krt::stat_add<int>(CountStat(), -1);
        krt::stat_add<int>(SizeStat(), -int(mCountedSize));
        mCountedSize = -1;
    }
    mGLType = 0;
    mGLName = 0;
    mFormat = TResName();
    mMipCount = 0;
    CTextureBase::End();
}

bool CTexture::Fail() {
    End();
    return false;
}

uint32_t CTexture::_GetMemSize() const {
    TFormat format;
    if (mMipCount == 0 || !GetFormat(mFormat, format, false)) return 0;
    uint64_t pixels = 0;
    for (uint32_t level = 0; level < mMipCount; ++level) {
        // Two levels of a 64 by 64 texture at 32 bits are 4096 + 1024 pixels, which makes 20480
        // bytes.
        pixels += uint64_t(LevelSide(mWidth, level)) * LevelSide(mHeight, level);
    }
    const uint64_t bytes = pixels * format.mBitsPerPixel / 8;
    // Capped at the largest int because the statistics add it as an int.
    return bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(bytes);
}

bool CTexture::Init2D(uint32_t width, uint32_t height, uint32_t mipLevels, const TResName& format,
                      EFilterType minFilter, EFilterType magFilter, EWrapType wrapS, EWrapType wrapT,
                      const dtl::TBaseStrideIterator* ranges) {
    End();
    CResource::Init();
    mGLType = 0;
    mWidth = width;
    mHeight = height;
    mMipCount = mipLevels;
    mFormat = format;
    TFormat entry;
    // A texture of no pixels is refused like an unknown format.
    if (!GetFormat(format, entry) || width == 0 || height == 0) return Fail();
    // Clamped so that at least the smallest level is uploaded: of 4 levels, an offset of 2 starts
    // at level 2 and an offset of 9 at level 3.
    const uint32_t first = ranges != nullptr && mipLevels > 0
                               ? (mipLevels - 1 < gTextureMipMapOffset ? mipLevels - 1 : gTextureMipMapOffset)
                               : 0u;
    // Every uploaded range must cover its level: nothing is read past it.
    if (ranges != nullptr) {
        for (uint32_t j = first; j < mipLevels; ++j) {
            const uint64_t needed = LevelBytes(format, entry, LevelSide(width, j), LevelSide(height, j));
            if (RangeBytes(ranges[j]) < needed) return Fail();
        }
    }
    const bool decodePVRTC = entry.mCompressed && !GLES::HasExtension("GL_IMG_texture_compression_pvrtc");
    DrainErrors();
    // _GetMemSize reads the size, level count and format members, so they must be set by now. From
    // here on a failure must pass through End to take the counts back.
    mCountedSize = _GetMemSize();
    krt::stat_add<int>(CountStat(), 1);
    krt::stat_add<int>(SizeStat(), int(mCountedSize));
    mHasAlpha = entry.mHasAlpha;
    VDL_GL(GenTextures, 1, &mGLName);
    if (mGLName != 0) BindOnActiveUnit(mGLName);
    if (mGLName == 0 || VDL_GL(GetError) != 0) return Fail();
    // Rows are tightly packed (an RGB row of 2 pixels is 6 bytes).
    GLES::GLState().PixelStore(GLES::ES_UNPACK_ALIGNMENT, 1);
    if (ranges != nullptr) {
        if (mipLevels == 0) return false;
        std::vector<uint8_t> converted;
        for (uint32_t j = first; j < mipLevels; ++j) {
            // GL levels start at 0 whatever was skipped: with `first` at 2, a 64 by 64 texture
            // gets its 16 by 16 image as GL level 0.
            const int level = int(j - first);
            const uint32_t w = LevelSide(width, j);
            const uint32_t h = LevelSide(height, j);
            const void* data = ranges[j].begin();
            if (entry.mCompressed && !decodePVRTC) {
                VDL_GL(CompressedTexImage2D, GLES::ES_TEXTURE_2D, level, entry.mGLFormat, int(w), int(h), 0,
                       int(RangeBytes(ranges[j])), data);
            } else if (entry.mCompressed) {
                // Software decoding yields four bytes per pixel, hence the RGBA upload whatever
                // the PVRTC variant. The buffer is reused from level to level.
                converted.resize(size_t(w) * h * 4);
                PVRTC::Decode(data, size_t(RangeBytes(ranges[j])), w, h, IsTwoBpp(entry), converted.data());
                VDL_GL(TexImage2D, GLES::ES_TEXTURE_2D, level, int(GLES::ES_RGBA), int(w), int(h), 0, GLES::ES_RGBA,
                       GLES::ES_UNSIGNED_BYTE, converted.data());
            } else {
                if (format == gid_R6G6B6A6B6I2) {
                    converted.resize(size_t(w) * h * 4);
                    ConvertR6(static_cast<const uint8_t*>(data), uint64_t(w) * h, converted.data());
                    data = converted.data();
                }
                VDL_GL(TexImage2D, GLES::ES_TEXTURE_2D, level, int(entry.mGLFormat), int(w), int(h), 0,
                       entry.mGLFormat, entry.mGLType, data);
            }
            if (VDL_GL(GetError) != 0) return Fail();
        }
    } else {
        uint32_t levels = mipLevels;
        if (levels == 0) {
            const uint32_t side = width > height ? width : height;
            levels = side == 0 ? 0u : uint32_t(std::ceil(std::log(float(side)) / std::log(2.0f)));
        }
        // Without the extension PVRTC levels are held as RGBA8.
        const unsigned int glFormat = decodePVRTC ? GLES::ES_RGBA : entry.mGLFormat;
        const unsigned int glType = decodePVRTC ? GLES::ES_UNSIGNED_BYTE : entry.mGLType;
        for (uint32_t v = 0; v < levels; ++v) {
            VDL_GL(TexImage2D, GLES::ES_TEXTURE_2D, int(v), int(glFormat), int(LevelSide(width, v)),
                   int(LevelSide(height, v)), 0, glFormat, glType, nullptr);
        }
    }
    const bool linearMin = minFilter == FILTER_LINEAR;
    // A mipmap filter on a texture with only its base level would generally make it incomplete,
    // and GL would then draw as if texturing were off; a single level therefore gets a plain
    // filter.
    const unsigned int min = mipLevels == 1 ? (linearMin ? GLES::ES_LINEAR : GLES::ES_NEAREST)
                                            : (linearMin ? GLES::ES_LINEAR_MIPMAP_LINEAR : GLES::ES_NEAREST_MIPMAP_NEAREST);
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_MIN_FILTER, int(min));
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_MAG_FILTER,
           int(magFilter == FILTER_LINEAR ? GLES::ES_LINEAR : GLES::ES_NEAREST));
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_WRAP_S,
           int(wrapS == WRAP_CLAMP ? GLES::ES_CLAMP_TO_EDGE : GLES::ES_REPEAT));
    VDL_GL(TexParameteri, GLES::ES_TEXTURE_2D, GLES::ES_TEXTURE_WRAP_T,
           int(wrapT == WRAP_CLAMP ? GLES::ES_CLAMP_TO_EDGE : GLES::ES_REPEAT));
    // Done after the parameters, which apply to the bound texture. Later texture calls on this
    // unit then cannot alter this one by accident.
    BindOnActiveUnit(0);
    if (VDL_GL(GetError) != 0) return Fail();
    return true;
}

// Cube maps are refused: a texture held before is released and Init reports failure.
bool CTexture::InitCUBE(uint32_t, uint32_t, const TResName&, EFilterType, EFilterType,
                        const dtl::TBaseStrideIterator*) {
    CResource::Init();
    End();
    return false;
}

// True means only that the level data is long enough to be read, not that the texture will load.
// All levels are measured from 0, including those gTextureMipMapOffset would skip.
bool CTexture::ValidateResource(const res::CResLock& lock) {
    dtl::TBaseStrideIterator ranges[kMaxMipImages];
    uint32_t count = 0;
    if (!ReadMips(lock, ranges, count)) return false;
    const TResName type = lock(Key(gid_Type)).AsStrId(Key(gid_Texture2D));
    if (!(type == gid_Texture2D)) return true;  // cube maps and unknown types fail without reading
    TFormat format;
    const TResName name = lock(Key(gid_Format)).AsStrId(TResName());
    if (!GetFormat(name, format, false)) return true;  // refused by Init2D before any upload
    const uint32_t width = lock(Key(gid_SizeX)).AsUnsigned(0);
    const uint32_t height = lock(Key(gid_SizeY)).AsUnsigned(0);
    for (uint32_t j = 0; j < count; ++j) {
        // For 8 by 8 pixels of gid_R5G6B5 with two images, the ranges must hold at least 128 and
        // 32 bytes.
        if (RangeBytes(ranges[j]) < LevelBytes(name, format, LevelSide(width, j), LevelSide(height, j))) return false;
    }
    return true;
}

bool CTexture::Init(const res::CResLock& lock) {
    CResource::Init();
    // A refused resource also releases the texture held before, so the object does not go on
    // showing old content.
    if (!ValidateResource(lock)) {
        End();
        return false;
    }
    dtl::TBaseStrideIterator ranges[kMaxMipImages];
    uint32_t count = 0;
    // The result needs no test: ValidateResource has just accepted the same images.
    ReadMips(lock, ranges, count);
    const uint32_t width = lock(Key(gid_SizeX)).AsUnsigned(0);
    const uint32_t height = lock(Key(gid_SizeY)).AsUnsigned(0);
    const TResName type = lock(Key(gid_Type)).AsStrId(Key(gid_Texture2D));
    const TResName format = lock(Key(gid_Format)).AsStrId(TResName());
    if (type == gid_Texture2D) {
        return Init2D(width, height, count, format, FilterOf(lock(Key(gid_MinFilter))),
                      FilterOf(lock(Key(gid_MagFilter))), WrapOf(lock(Key(gid_WrapS))), WrapOf(lock(Key(gid_WrapT))),
                      ranges);
    }
    if (type == gid_TextureCube) {
        // The images are shared out among six faces, so 12 of them give 2 levels each.
        return InitCUBE(width, count / 6, format, FilterOf(lock(Key(gid_MinFilter))),
                        FilterOf(lock(Key(gid_MagFilter))), ranges);
    }
    End();
    return false;
}

}  // namespace gal
}  // namespace vdl
