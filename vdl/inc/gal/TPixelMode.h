// How a pass writes pixels. The key is the complement of the CRC-32 (register
// starting at 0) of the mode's 92-byte little-endian image with the key field
// zero, so equal modes have equal keys wherever they were built.
#pragma once

#include <cstdint>

namespace vdl {
namespace gal {

class TPixelMode {
public:
    enum EFunction : uint32_t { Never = 0, Less, Equal, NotEqual, LEqual, Greater, GEqual, Always };
    enum EBlendMode : uint32_t { Modulate = 0, Additive, Burn, None };
    enum ECullFace : uint32_t { Back = 0, Front, FrontAndBack };
    enum EStencilOp : uint32_t { Keep = 0, Zero, Replace, Incr, Incr_Wrap, Decr, Decr_Wrap, Invert };

    struct TStencilMode {
        uint32_t mFail;       // EStencilOp on stencil fail
        uint32_t mDepthFail;  // EStencilOp on depth fail
        uint32_t mDepthPass;  // EStencilOp on depth pass
        uint32_t mFunction;   // EFunction
        uint32_t mReference;
        uint32_t mMask;
        bool operator==(const TStencilMode& o) const {
            return mFail == o.mFail && mDepthFail == o.mDepthFail && mDepthPass == o.mDepthPass &&
                   mFunction == o.mFunction && mReference == o.mReference && mMask == o.mMask;
        }
        bool operator!=(const TStencilMode& o) const { return !(*this == o); }
    };

    // Alpha reference: x 255, truncated. A non-zero colour mask writes every
    // channel. The back stencil is forced equal to the front one.
    TPixelMode(bool depthWrite, EFunction depthFunction, EBlendMode blend, bool alphaTest,
               EFunction alphaFunction, float alphaReference, ECullFace cull, uint32_t colorMask,
               bool stencilTest, const TStencilMode& front, const TStencilMode& back, bool fog);

    // The mode restored at the end of every pass block.
    static const TPixelMode& Default();

    // The 92-byte image the key is computed over (key field included).
    void GetImage(uint8_t image[92]) const;

    bool operator==(const TPixelMode& o) const { return mKey == o.mKey; }
    bool operator!=(const TPixelMode& o) const { return mKey != o.mKey; }

    uint32_t mKey;
    bool mDepthWrite;
    uint32_t mDepthFunction;
    uint32_t mBlendMode;
    bool mAlphaTest;
    uint32_t mAlphaFunction;
    uint32_t mAlphaReference;  // 0 to 255
    uint32_t mCullFace;
    uint32_t mColorMask;  // 0 or 0xFFFFFFFF
    bool mStencilTest;
    TStencilMode mFrontStencil;
    TStencilMode mBackStencil;
    bool mFog;
};

}  // namespace gal
}  // namespace vdl
