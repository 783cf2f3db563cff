// Fixed-pipeline program descriptions: one sampler per texture stage, each
// with its packed texture combiner and the names of the shader constants that
// feed the stage (texture, constant colour, scales, offsets, LOD bias,
// texture-coordinate generation). A description carries only the defaults of
// those constants; the values live in the shader's or the global table.
#pragma once

#include <cstdint>
#include <vector>

#include "gal/TColor.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace gal {

class CShader;

// Texture-coordinate generation: 0 none, 1 sphere map.
enum ETexGen : uint32_t { TEXGEN_NONE = 0, TEXGEN_SPHERE = 1 };

// Packed texture combiner: word 0 the colour half, word 1 the alpha half.
// Each half, little-endian bytes: operation; src0 | src1 << 4;
// src2 | operand0 << 4; operand1 | operand2 << 4. Compared as raw bytes.
struct TCombiner {
    enum EOperation : uint32_t {
        Replace = 1, Modulate, Decal, Blend, Add, AddSigned, Interpolate, Substract, Dot3
    };
    enum ESource : uint32_t { Texture = 1, Constant, PrimaryColor, Previous, NotUsed };
    enum EOperand : uint32_t { Std = 1, Inv };

    uint32_t mWords[2] = {0, 0};

    static uint32_t PackHalf(uint32_t operation, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t operand0 = Std,
                             uint32_t operand1 = Std, uint32_t operand2 = Std) {
        return (operation & 0xFFu) | (src0 & 15u) << 8 | (src1 & 15u) << 12 | (src2 & 15u) << 16 |
               (operand0 & 15u) << 20 | (operand1 & 15u) << 24 | (operand2 & 15u) << 28;
    }
    // The same operation and sources in both halves, operands Std.
    static TCombiner Both(uint32_t operation, uint32_t src0, uint32_t src1 = NotUsed, uint32_t src2 = NotUsed) {
        TCombiner c;
        c.mWords[0] = c.mWords[1] = PackHalf(operation, src0, src1, src2);
        return c;
    }
    static uint32_t Operation(uint32_t half) { return half & 0xFFu; }
    static uint32_t Source(uint32_t half, uint32_t i) { return half >> (8 + 4 * i) & 15u; }
    // True when any of the six source fields is `source`.
    bool HasSource(uint32_t source) const;
    // The 8 bytes, little-endian.
    void GetBytes(uint8_t bytes[8]) const;

    bool operator==(const TCombiner& o) const { return mWords[0] == o.mWords[0] && mWords[1] == o.mWords[1]; }
    bool operator!=(const TCombiner& o) const { return !(*this == o); }
};
static_assert(sizeof(TCombiner) == 8, "combiners are 8 bytes");

// Base of program descriptions: read from a program node of a shader resource.
class IProgramDesc {
public:
    virtual ~IProgramDesc() = default;
    virtual bool Load(const res::CResLock& entry) = 0;
};

class CFPProgramDesc : public IProgramDesc {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    // A reference to a shader constant; an empty name means unused.
    struct CConstant {
        TName name;
        bool local = false;
        bool IsNamed() const { return !name.IsEmpty(); }
    };
    template <class T>
    struct CTypedConstant : CConstant {
        T value = T();
    };

    struct CSampler {
        uint32_t streamMask = 0;
        TCombiner combiner;
        CConstant texture;
        uint32_t textureStream = 0;
        CConstant texGen;
        TName texGenMode;
        CConstant constant;
        TColor constantValue = TColor(1.0f, 1.0f, 1.0f, 1.0f);
        CTypedConstant<float> rgbScale;
        CTypedConstant<float> alphaScale;
        CTypedConstant<float> uOffset;
        CTypedConstant<float> vOffset;
        CTypedConstant<float> lodBias;

        CSampler();
        // Fills the sampler from a sampler dictionary. False for a missing or
        // refused combiner half, or a texture on a stream outside the six.
        bool Load(const res::CResLock& sampler);
        // Copies the combiner and sets bit 5 (Color0) when a source is
        // PrimaryColor; never clears it.
        void SetCombiner(const TCombiner& combiner);
    };

    // Replaces the samplers with those of a program entry; the first failing
    // sampler stops the load (false).
    bool Load(const res::CResLock& entry) override;
    CSampler& AddSampler();
    // Identity for program sharing: hashes stream masks, combiners, constant
    // name identities, local flags and the constants' table positions in the
    // shader's and the global table (so call after AddConstants).
    uint32_t ComputeID(const CShader* shader) const;

    std::vector<CSampler> mSamplers;
};

}  // namespace gal
}  // namespace vdl
