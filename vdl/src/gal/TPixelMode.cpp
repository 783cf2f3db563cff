/*
 * Holds a pixel mode's render state and derives a CRC32 key from it. The constructor normalises
 * its arguments, writes all fields to a 92-byte image while the key is still zero, and stores the
 * checksum of that image as the key. GetImage serves both this hashing and later callers, who then
 * find the finished key in the first word.
 */
#include "gal/TPixelMode.h"

#include <cstring>

#include "krt/strings/CRC32.h"

namespace vdl {
namespace gal {
namespace {

void PutWord(uint8_t* image, uint32_t offset, uint32_t value) {
    // Least significant byte first whatever the host's byte order: 0x01020304 is stored as 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// GL clamps the alpha reference to [0, 1]; NaN tests against 0.
uint32_t AlphaReferenceByte(float reference) {
    // Negated because a comparison with NaN is false; `reference <= 0.0f` would let NaN reach the
    // integer cast.
    if (!(reference > 0.0f)) return 0;
    if (reference >= 1.0f) return 255;
    // Truncates: 0.5 gives 127.5, stored as 127.
    return static_cast<uint32_t>(reference * 255.0f);
}

void PutStencil(uint8_t* image, uint32_t offset, const TPixelMode::TStencilMode& mode) {
    PutWord(image, offset, mode.mFail);
    PutWord(image, offset + 4, mode.mDepthFail);
    PutWord(image, offset + 8, mode.mDepthPass);
    PutWord(image, offset + 12, mode.mFunction);
    PutWord(image, offset + 16, mode.mReference);
    PutWord(image, offset + 20, mode.mMask);
}

}  // namespace

TPixelMode::TPixelMode(bool depthWrite, EFunction depthFunction, EBlendMode blend, bool alphaTest,
                       EFunction alphaFunction, float alphaReference, ECullFace cull, uint32_t colorMask,
                       bool stencilTest, const TStencilMode& front, const TStencilMode& back, bool fog)
    : mKey(0),
      mDepthWrite(depthWrite),
      mDepthFunction(depthFunction),
      mBlendMode(blend),
      mAlphaTest(alphaTest),
      mAlphaFunction(alphaFunction),
      mAlphaReference(AlphaReferenceByte(alphaReference)),
      mCullFace(cull),
      mColorMask(colorMask != 0 ? 0xFFFFFFFFu : 0u),
      mStencilTest(stencilTest),
      mFrontStencil(front),
      mBackStencil(front),
      mFog(fog) {
    (void)back;  // one stencil state serves both faces
    uint8_t image[92];
    // mKey must still be 0 here, since the image includes it.
    GetImage(image);
    krt::CRC32 crc(0);
    crc.Add(image, sizeof image);
    mKey = ~crc.mCRC;
}

// Restored at the end of every pass block: built and keyed once, not per call.
const TPixelMode& TPixelMode::Default() {
    static const TPixelMode sDefault = [] {
        const TStencilMode keep = {Keep, Keep, Keep, Always, 0, 0xFFFFFFFFu};
        return TPixelMode(true, Less, None, false, Equal, 1.0f, Back, 0xFFFFFFFFu, false, keep, keep, true);
    }();
    return sDefault;
}

void TPixelMode::GetImage(uint8_t image[92]) const {
    // Each flag fills one byte of a four-byte slot; unless cleared, the other three would bring
    // stray stack bytes into the key.
    std::memset(image, 0, 92);
    PutWord(image, 0, mKey);
    image[4] = mDepthWrite ? 1 : 0;
    PutWord(image, 8, mDepthFunction);
    PutWord(image, 12, mBlendMode);
    image[16] = mAlphaTest ? 1 : 0;
    PutWord(image, 20, mAlphaFunction);
    PutWord(image, 24, mAlphaReference);
    PutWord(image, 28, mCullFace);
    PutWord(image, 32, mColorMask);
    image[36] = mStencilTest ? 1 : 0;
    PutStencil(image, 40, mFrontStencil);
    PutStencil(image, 64, mBackStencil);
    image[88] = mFog ? 1 : 0;
}

}  // namespace gal
}  // namespace vdl
