// Built with -ffp-contract=off: every product is rounded before it is added.
#include "gal/SkinVertexPositions.h"

#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VDL_SKIN_HAS_MXCSR 1
#endif

namespace {

struct TSkinPoint {
    float x, y, z;
};

// The matrix is read as three rows of four floats, with the translation last in each row. The
// translation is added first and the brackets fix the order of rounding, so regrouping a sum can
// change its low bits. A row of 1, 0, 0, 5 with x = 2 gives 5 + 2 = 7.
inline TSkinPoint SkinTransform(const float* m, float x, float y, float z) {
    TSkinPoint r;
    r.x = ((m[3] + m[0] * x) + m[1] * y) + m[2] * z;
    r.y = ((m[7] + m[4] * x) + m[5] * y) + m[6] * z;
    r.z = ((m[11] + m[8] * x) + m[9] * y) + m[10] * z;
    return r;
}

// Tests the bit pattern, not the value, so only +0.0f counts as zero. -0.0f has the bits
// 0x80000000 and is handled as a weight in use.
inline bool SkinWeightIsZero(float weight) {
    uint32_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    return bits == 0;
}

// Restores the caller's MXCSR when the call ends.
class TFlushDenormals {
public:
    TFlushDenormals() {
#ifdef VDL_SKIN_HAS_MXCSR
        mSaved = _mm_getcsr();
        // FTZ (bit 15) and DAZ (bit 6); every exception masked.
        _mm_setcsr(mSaved | 0x8000u | 0x0040u | 0x1F80u);
#endif
    }
    ~TFlushDenormals() {
#ifdef VDL_SKIN_HAS_MXCSR
        _mm_setcsr(mSaved);
#endif
    }

private:
    unsigned int mSaved = 0;
};

}  // namespace

void SkinVertexPositions(const vdl::GVec4<unsigned char>* boneIndices, const vdl::GVec4<float>* weights,
                         uint32_t count, float* output, const float* positions,
                         const vdl::GMat3x4<float>* boneMatrices, const uint16_t* duplicates, uint32_t stride) {
    TFlushDenormals mode;
    const unsigned char* bonesBytes = reinterpret_cast<const unsigned char*>(boneIndices);
    const unsigned char* weightBytes = reinterpret_cast<const unsigned char*>(weights);
    const unsigned char* positionBytes = reinterpret_cast<const unsigned char*>(positions);
    unsigned char* outBytes = reinterpret_cast<unsigned char*>(output);
    const float* matrices = reinterpret_cast<const float*>(boneMatrices);
    for (uint32_t v = 0; v < count; ++v) {
        TSkinPoint result;
        // 0xFFFF marks a vertex that has no earlier twin; a null table means that no vertex has
        // one.
        const uint16_t duplicate = duplicates != nullptr ? duplicates[v] : 0xFFFFu;
        if (duplicate != 0xFFFFu) {
            // The copy comes from this call's own output, so the index has to name a vertex
            // already written, one below v.
            std::memcpy(&result, reinterpret_cast<const unsigned char*>(output) + size_t(duplicate) * 12, 12);
        } else {
            unsigned char bone[4];
            float w[4];
            float p[3];
            std::memcpy(bone, bonesBytes, sizeof bone);
            std::memcpy(w, weightBytes, sizeof w);
            std::memcpy(p, positionBytes, sizeof p);
            const TSkinPoint t0 = SkinTransform(matrices + 12 * size_t(bone[0]), p[0], p[1], p[2]);
            // The first zero weight ends the chain, so later weights are not looked at. With one
            // bone w[0] is not applied either: t0 is taken whole.
            if (SkinWeightIsZero(w[1])) {
                result = t0;
            } else {
                const TSkinPoint t1 = SkinTransform(matrices + 12 * size_t(bone[1]), p[0], p[1], p[2]);
                if (SkinWeightIsZero(w[2])) {
                    // With two bones only w[0] is multiplied, and w[1] is taken to be 1 - w[0].
                    // For t0.x = 10, t1.x = 20 and w[0] = 0.25 the result is 20 + (10 - 20) * 0.25
                    // = 17.5.
                    result.x = t1.x + (t0.x - t1.x) * w[0];
                    result.y = t1.y + (t0.y - t1.y) * w[0];
                    result.z = t1.z + (t0.z - t1.z) * w[0];
                } else {
                    const TSkinPoint t2 = SkinTransform(matrices + 12 * size_t(bone[2]), p[0], p[1], p[2]);
                    // From three bones on, the weights are used as given and are not normalised,
                    // so they have to add up to 1 already.
                    result.x = (t0.x * w[0] + t1.x * w[1]) + t2.x * w[2];
                    result.y = (t0.y * w[0] + t1.y * w[1]) + t2.y * w[2];
                    result.z = (t0.z * w[0] + t1.z * w[1]) + t2.z * w[2];
                    if (!SkinWeightIsZero(w[3])) {
                        const TSkinPoint t3 = SkinTransform(matrices + 12 * size_t(bone[3]), p[0], p[1], p[2]);
                        result.x = result.x + t3.x * w[3];
                        result.y = result.y + t3.y * w[3];
                        result.z = result.z + t3.z * w[3];
                    }
                }
            }
        }
        std::memcpy(outBytes, &result, 12);
        // The inputs share one stride in bytes, while the output is packed at 12 bytes a vertex.
        // Duplicates advance the inputs too.
        bonesBytes += stride;
        weightBytes += stride;
        positionBytes += stride;
        outBytes += 12;
    }
}
