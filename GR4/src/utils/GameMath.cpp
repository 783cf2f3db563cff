#include "utils/GameMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>

#include "utils/HalfFloatPaths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define GR4_HALF_F16C 1
#endif

namespace vdl {
namespace GR4 {

namespace {

constexpr float kPi = 3.1415927f;

float Atan2f(float y, float x) { return Atan2AsFloat(double(y), double(x)); }

// The Taylor coefficients of atan at c = k / 64, k = 0 .. 64, in u = 64 d to
// u^7. Since atan' t = Im 1 / (t - i), the coefficient of d^j (j >= 1) is
// (-1)^(j-1) Im (c - i)^-j / j; each then scaled by 64^-j (exactly). Over
// |u| <= 1/2 the series stays within 2^-50 of atan(k / 64 + d).
struct TAtanSeries {
    double a[65][8];
};

TAtanSeries MakeAtanSeries() {
    TAtanSeries made{};
    for (int k = 0; k <= 64; ++k) {
        const double c = double(k) / 64.0;
        made.a[k][0] = std::atan(c);
        const std::complex<double> inverse = 1.0 / std::complex<double>(c, -1.0);
        std::complex<double> power = 1.0;
        for (int j = 1; j < 8; ++j) {
            power *= inverse;
            const double sign = j % 2 == 1 ? 1.0 : -1.0;
            made.a[k][j] = std::ldexp(sign * power.imag() / double(j), -6 * j);
        }
    }
    return made;
}

// The series once built; null until then. The building and the library's
// atan2 are out of line so that the series path saves no registers and keeps
// no frame.
std::atomic<const TAtanSeries*> sAtanSeries{nullptr};

__attribute__((noinline)) float LibraryAtan2AsFloat(double y, double x, double scale) {
    return float(scale * std::atan2(y, x));
}

// What the octant (steep, x < 0, y < 0) makes of the first-octant angle a:
// offset + sign a.
constexpr double kHalfPiDouble = 0x1.921fb54442d18p+0, kPiDouble = 0x1.921fb54442d18p+1;
const double kOctantOffset[8] = {0.0, kHalfPiDouble, kPiDouble, kHalfPiDouble,
                                 -0.0, -kHalfPiDouble, -kPiDouble, -kHalfPiDouble};
const double kOctantSign[8] = {1.0, -1.0, -1.0, 1.0, -1.0, 1.0, 1.0, -1.0};

// The first call builds the series (once, whichever thread comes first) and
// starts again.
__attribute__((noinline)) float FirstAtan2AsFloat(double y, double x, double scale) {
    static const TAtanSeries series = MakeAtanSeries();
    sAtanSeries.store(&series, std::memory_order_release);
    return Atan2AsFloat(y, x, scale);
}

}  // namespace

float Atan2AsFloat(double y, double x, double scale) {
    const TAtanSeries* const series = sAtanSeries.load(std::memory_order_acquire);
    if (series == nullptr) {
        return FirstAtan2AsFloat(y, x, scale);
    }
    const double ay = std::fabs(y), ax = std::fabs(x);
    // Zeros, NaN, infinities and extreme magnitudes go to the library.
    if (!(ay >= 0x1p-300 && ay <= 0x1p300 && ax >= 0x1p-300 && ax <= 0x1p300)) {
        return LibraryAtan2AsFloat(y, x, scale);
    }
    // atan(t), t = min / max in (0, 1], from the series at the nearest k / 64;
    // u = 64 t - k is exact. One division and no branch on the octant: the
    // result's relative error stays below 2^-48. 64 t is min / (max / 64),
    // the same rounding of the same quotient as (64 min) / max, with the
    // scaling beside the division rather than before it. A power of two max
    // (the ground pitch's base of 2) needs no division: 64 t is then min times
    // 2^(1029 - e) for max's exponent field e, exactly.
    const double low = std::min(ay, ax), high = std::max(ay, ax);
    uint64_t highBits;
    std::memcpy(&highBits, &high, sizeof highBits);
    double u64;
    if ((highBits & 0xFFFFFFFFFFFFFu) == 0) {
        // max's bits are e << 52, so the factor's are (2052 << 52) minus them;
        // on SSE2 the subtraction stays in the vector register.
        constexpr uint64_t kFactorBase = uint64_t{2052} << 52;
#if defined(__SSE2__)
        const double factor =
            _mm_cvtsd_f64(_mm_castsi128_pd(_mm_sub_epi64(_mm_set1_epi64x(int64_t(kFactorBase)),
                                                         _mm_castpd_si128(_mm_set_sd(high)))));
#else
        const uint64_t factorBits = kFactorBase - highBits;
        double factor;
        std::memcpy(&factor, &factorBits, sizeof factor);
#endif
        u64 = low * factor;
    } else {
        u64 = low / (high * 0x1p-6);
    }
    const double rounded = u64 + 0x1.8p52;
    uint64_t roundedBits;
    std::memcpy(&roundedBits, &rounded, sizeof roundedBits);
    const double* a = series->a[roundedBits & 0x7Fu];
    const double u = u64 - (rounded - 0x1.8p52);
    const int octant = (ay > ax ? 1 : 0) + (x < 0.0 ? 2 : 0) + (y < 0.0 ? 4 : 0);
    // offset + sign a, scaled: the sign and the power-of-two scale multiply
    // exactly, so they go into u^2 and u^4 and the sum takes three terms, a
    // shorter chain than scaling the series' sum.
    const double signScale = kOctantSign[octant] * scale;
    const double u2 = u * u;
    const double u2Scaled = u2 * signScale;
    const double u4Scaled = u2 * u2Scaled;
    const double first = kOctantOffset[octant] * scale + (a[0] + a[1] * u) * signScale;
    const double second = (a[2] + a[3] * u) * u2Scaled;
    const double rest = ((a[4] + a[5] * u) + (a[6] + a[7] * u) * u2) * u4Scaled;
    const double r = (first + second) + rest;
    // The float rounding falls halfway where the 29 low mantissa bits are
    // 2^28. Farther than 2^16 double units from it (2^-37 of the value, against
    // the 2^-48 here and the library's unit), the library's result rounds to
    // the same float.
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    const uint64_t lowBits = bits & 0x1FFFFFFFu;
    const uint64_t fromHalf = lowBits > 0x10000000u ? lowBits - 0x10000000u : 0x10000000u - lowBits;
    const double magnitude = std::fabs(r);
    if (fromHalf > 0x10000u && magnitude >= 0x1p-120 && magnitude <= 0x1p120) {
        return float(r);
    }
    return LibraryAtan2AsFloat(y, x, scale);
}

namespace {

template <class To, class From>
To BitCast(From from) {
    static_assert(sizeof(To) == sizeof(From), "same size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The match messages mix magnitudes, so both conversions select rather than
// branch: mispredicted branches would dominate their cost.
uint32_t HalfToFloatBits(uint32_t half) {
    const uint32_t magnitude = half & 0x7FFFu;
    // Exponent rebiased by +112, or to 255 for infinity.
    uint32_t bits = (magnitude << 13) + (magnitude >= 0x7C00u ? 0x70000000u : 0x38000000u);
    // Zero and subnormals: the mantissa x 2^-24, exact in float.
    bits = magnitude < 0x400u ? BitCast<uint32_t>(float(magnitude) * 5.9604645e-8f) : bits;
    return magnitude > 0x7C00u ? 0xFFC00000u : (bits | ((half & 0x8000u) << 16));
}

// Per sign and exponent field of a float (bits 31 to 23): the half's sign and
// exponent with every constant part of the mantissa (base), and how many low
// mantissa bits fall below the rounding bit (cut). With c = mantissa >> cut,
// (c + 1) >> 1 is the kept mantissa plus the rounding bit: rounding half away
// from zero on the magnitude; a carry raises the exponent, from 30 to
// infinity. A cut of 23 keeps nothing.
struct THalfTables {
    uint16_t base[512];
    uint8_t cut[512];

    constexpr THalfTables() : base(), cut() {
        for (int index = 0; index < 512; ++index) {
            const int sign = (index & 0x100) != 0 ? 0x8000 : 0;
            const int exponent = (index & 0xFF) - 112;
            const int shift = 14 - exponent;  // of the mantissa with its implicit bit, for a half subnormal
            int b = 0, c = 23;  // zero: float zeros and subnormals, halves too small
            if ((index & 0xFF) == 0) {
            } else if (exponent > 30) {  // overflow and infinity (NaN is picked out apart)
                b = 0x7C00;
            } else if (exponent >= 1) {
                b = exponent << 10;
                c = 12;
            } else if (shift <= 23) {  // half subnormal: the implicit bit's share is constant
                b = 0x800000 >> shift;
                c = shift - 1;
            } else if (shift == 24) {  // half the smallest subnormal or more: rounds up to it
                b = 1;
            }
            base[index] = uint16_t(b | sign);
            cut[index] = uint8_t(c);
        }
    }
};

constexpr THalfTables kHalfTables;

uint16_t FloatBitsToHalf(uint32_t bits) {
    const uint32_t index = bits >> 23;
    const uint32_t kept = (((bits & 0x7FFFFFu) >> kHalfTables.cut[index]) + 1u) >> 1;
    const bool isNaN = (bits & 0x7FFFFFFFu) > 0x7F800000u;
    return uint16_t(isNaN ? 0xFE00u : kHalfTables.base[index] + kept);
}

}  // namespace

float Quat2Yaw(const GQuat& q) {
    return Atan2f(2.0f * (q.x * q.y + q.z * q.w), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

float Quat2Pitch(const GQuat& q) {
    return Atan2f(2.0f * (q.x * q.x + q.z * q.z) - 1.0f, -2.0f * (q.x * q.w + q.y * q.z));
}

float Quat2Roll(const GQuat& q) { return std::asin(2.0f * (q.x * q.z - q.y * q.w)); }

void Euler_From_Quat(const GQuat& q, GVec3<float>& out) {
    out.x = Atan2f(2.0f * (q.y * q.z + q.x * q.w), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    out.y = std::asin(2.0f * (q.y * q.w - q.x * q.z));
    out.z = Atan2f(2.0f * (q.x * q.y + q.z * q.w), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

GQuat Roll2Quat(float angle) {
    const float half = angle / 2.0f;
    return GQuat(0.0f, -std::sin(half), 0.0f, std::cos(half));
}

GVec3<float> Pitch2Direction(float angle) { return GVec3<float>(0.0f, -std::cos(angle), std::sin(angle)); }

float ViewYaw2Heading(float yaw) { return ClampAngle(kPi - yaw); }

float Direction2Pitch(const GVec3<float>& direction) { return std::asin(direction.z); }

GVec3<float> Quat2Direction(const GQuat& q) {
    return GVec3<float>(-2.0f * (q.x * q.y - q.w * q.z), 2.0f * (q.x * q.x + q.z * q.z) - 1.0f,
                        -2.0f * (q.w * q.x + q.y * q.z));
}

GQuat Direction2Quat(const GVec3<float>& direction) {
    const float back = 1.0f - direction.y;
    const float n = std::sqrt(direction.x * direction.x + direction.z * direction.z + back * back);
    if (std::fabs(n) < 0.000001f) return GQuat(0.0f, 0.0f, 1.0f, 0.0f);
    return GQuat(-direction.z / n, 0.0f, direction.x / n, back / n);
}

GQuat Matrix2Quat(const GMat3x4<float>& matrix) { return GQuat::FromRotation(matrix); }

bool SameDirection(const GVec3<float>& a, const GVec3<float>& b, float angle) {
    return Dot(a, b) > std::cos(angle);
}

float ClosestPointInRay(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& p) {
    const GVec3<float> line = b - a;
    const float length2 = Dot(line, line);
    if (length2 == 0.0f) return 0.0f;
    return Dot(line, p - a) / length2;
}

#if defined(__SSE2__)
namespace {

// Eight halves at a time, bit for bit as HalfToFloatBits. The float's upper
// word is built from the half in 16-bit lanes, its lower word is the half's
// low three mantissa bits. A subnormal half gets the exponent of 2^-14 with
// its mantissa as the fraction, and 2^-14 is then subtracted, exactly; every
// other lane subtracts +0. A NaN lane is converted as +0, then given the
// sign word 0xFFC0.
void Half2FloatSse2(float* out, const uint16_t* in) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i magnitude = _mm_and_si128(half, _mm_set1_epi16(0x7FFF));
    const __m128i nan = _mm_cmpgt_epi16(magnitude, _mm_set1_epi16(0x7C00));
    const __m128i sign = _mm_or_si128(_mm_xor_si128(half, magnitude), _mm_and_si128(nan, _mm_set1_epi16(-64)));
    magnitude = _mm_andnot_si128(nan, magnitude);
    const __m128i infinity = _mm_cmpgt_epi16(magnitude, _mm_set1_epi16(0x7BFF));
    const __m128i subnormal = _mm_cmplt_epi16(magnitude, _mm_set1_epi16(0x0400));
    // Exponent offset 112, 224 for infinity, 113 for subnormals.
    const __m128i offset = _mm_and_si128(subnormal, _mm_set1_epi16(0x3880));
    const __m128i bias =
        _mm_max_epi16(offset, _mm_add_epi16(_mm_and_si128(infinity, _mm_set1_epi16(0x3800)), _mm_set1_epi16(0x3800)));
    const __m128i upper = _mm_add_epi16(_mm_srli_epi16(magnitude, 3), bias);
    const __m128i lower = _mm_slli_epi16(magnitude, 13);
    const __m128i zero = _mm_setzero_si128();
    const __m128 low = _mm_sub_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(lower, upper)),
                                  _mm_castsi128_ps(_mm_unpacklo_epi16(zero, offset)));
    const __m128 high = _mm_sub_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(lower, upper)),
                                   _mm_castsi128_ps(_mm_unpackhi_epi16(zero, offset)));
    _mm_storeu_ps(out, _mm_or_ps(low, _mm_castsi128_ps(_mm_unpacklo_epi16(zero, sign))));
    _mm_storeu_ps(out + 4, _mm_or_ps(high, _mm_castsi128_ps(_mm_unpackhi_epi16(zero, sign))));
}

// Four floats' magnitudes to half magnitudes, as wide words, rounding half
// away from zero like FloatBitsToHalf: c is the kept mantissa and the
// rounding bit, (c + 1) >> 1 the rounded half. Half normals and above: c is
// the rebiased magnitude >> 12. Below (float exponent field under 113): c is
// the magnitude x 2^25 truncated, exact in float. Overflow leaves words above
// 0x7C00.
__m128i HalfMagnitudesSse2(__m128i magnitude) {
    const __m128i small = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x38800000));
    const __m128i normal = _mm_sub_epi32(_mm_srli_epi32(magnitude, 12), _mm_set1_epi32(112 << 11));
    const __m128 scaled = _mm_mul_ps(_mm_castsi128_ps(_mm_and_si128(magnitude, small)), _mm_set1_ps(33554432.0f));
    const __m128i kept = _mm_or_si128(_mm_cvttps_epi32(scaled), _mm_andnot_si128(small, normal));
    return _mm_srli_epi32(_mm_add_epi32(kept, _mm_set1_epi32(1)), 1);
}

// Eight floats at a time, bit for bit as FloatBitsToHalf: signed saturation
// then a minimum with 0x7C00 turns overflow into infinity; NaN lanes become
// 0xFE00 whatever their sign.
void Float2HalfSse2(uint16_t* out, const float* in) {
    const __m128i a = _mm_castps_si128(_mm_loadu_ps(in));
    const __m128i b = _mm_castps_si128(_mm_loadu_ps(in + 4));
    const __m128i magnitudeMask = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i magnitudeA = _mm_and_si128(a, magnitudeMask);
    const __m128i magnitudeB = _mm_and_si128(b, magnitudeMask);
    const __m128i infinity = _mm_set1_epi32(0x7F800000);
    const __m128i nan = _mm_packs_epi32(_mm_cmpgt_epi32(magnitudeA, infinity), _mm_cmpgt_epi32(magnitudeB, infinity));
    __m128i half = _mm_packs_epi32(HalfMagnitudesSse2(magnitudeA), HalfMagnitudesSse2(magnitudeB));
    half = _mm_min_epi16(half, _mm_set1_epi16(0x7C00));
    const __m128i sign = _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)),
                                       _mm_set1_epi16(-0x8000));
    half = _mm_or_si128(_mm_or_si128(half, sign), _mm_and_si128(nan, _mm_set1_epi16(-0x200)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), half);
}

}  // namespace
#endif

#if defined(GR4_HALF_F16C)
namespace {

// Eight halves a step with the processor's conversion, which is exact for
// every half but keeps a NaN's sign and payload: NaN lanes are given the
// bits 0xFFC00000. Returns how many values it converted. Both paths select
// with and/andnot/or: GCC 12 turns a blendv on a compare into branches.
__attribute__((target("avx,f16c"))) uint32_t Half2FloatF16c(float* out, const uint16_t* in, uint32_t count) {
    const __m256 nanBits = _mm256_castsi256_ps(_mm256_set1_epi32(int(0xFFC00000u)));
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256 value = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        const __m256 nan = _mm256_cmp_ps(value, value, _CMP_UNORD_Q);
        _mm256_storeu_ps(out + i, _mm256_or_ps(_mm256_andnot_ps(nan, value), _mm256_and_ps(nan, nanBits)));
    }
    return i;
}

// Eight floats a step with the processor's conversion, which rounds to
// nearest even. Setting the lowest mantissa bit of every finite float turns
// that into rounding half away from zero: at least 13 bits are dropped, so
// an exact tie becomes just above half way and nothing else crosses it (a
// zero or float subnormal still gives a signed zero). Infinities are kept as
// they are, and NaN lanes become the float 0xFFC00000, which converts to
// 0xFE00. Overflow gives infinity as in the one-value code.
__attribute__((target("avx,f16c"))) uint32_t Float2HalfF16c(uint16_t* out, const float* in, uint32_t count) {
    const __m256 magnitudeMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinity = _mm256_castsi256_ps(_mm256_set1_epi32(0x7F800000));
    const __m256 lowestBit = _mm256_castsi256_ps(_mm256_set1_epi32(1));
    const __m256 nanBits = _mm256_castsi256_ps(_mm256_set1_epi32(int(0xFFC00000u)));
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256 value = _mm256_loadu_ps(in + i);
        const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(value, magnitudeMask), infinity, _CMP_LT_OQ);
        const __m256 sticky = _mm256_or_ps(value, _mm256_and_ps(finite, lowestBit));
        const __m256 nan = _mm256_cmp_ps(value, value, _CMP_UNORD_Q);
        const __m256 fixed = _mm256_or_ps(_mm256_andnot_ps(nan, sticky), _mm256_and_ps(nan, nanBits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(fixed, _MM_FROUND_TO_NEAREST_INT));
    }
    return i;
}

// F16C's instructions are VEX encoded: they need AVX and the system to keep
// the AVX register state too (XCR0's SSE and AVX bits).
bool HasF16c() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const unsigned need = bit_OSXSAVE | bit_AVX | bit_F16C;
    if ((c & need) != need) return false;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
}

}  // namespace
#endif

namespace {

// 0 until the first conversion picks the best path, then 1 + THalfPath.
std::atomic<int> sHalfPath{0};

THalfPath CurrentHalfPath() {
    int path = sHalfPath.load(std::memory_order_relaxed);
    if (__builtin_expect(path == 0, 0)) {
        path = 1 + int(BestHalfPath());
        sHalfPath.store(path, std::memory_order_relaxed);
    }
    return THalfPath(path - 1);
}

}  // namespace

THalfPath BestHalfPath() {
#if defined(GR4_HALF_F16C)
    if (HasF16c()) return THalfPath::kF16c;
#endif
    return THalfPath::kBaseline;
}

bool UseHalfPath(THalfPath path) {
    if (path == THalfPath::kF16c && BestHalfPath() != THalfPath::kF16c) return false;
    sHalfPath.store(1 + int(path), std::memory_order_relaxed);
    return true;
}

void Half2Float(float* out, const uint16_t* in, uint32_t count) {
    if (out == nullptr || in == nullptr) return;
    uint32_t i = 0;
    if (count >= 8) {
#if defined(GR4_HALF_F16C)
        if (CurrentHalfPath() == THalfPath::kF16c) i = Half2FloatF16c(out, in, count);
#endif
#if defined(__SSE2__)
        for (; count - i >= 8; i += 8) Half2FloatSse2(out + i, in + i);
#endif
    }
    for (; i < count; ++i) out[i] = BitCast<float>(HalfToFloatBits(in[i]));
}

void Float2Half(uint16_t* out, const float* in, uint32_t count) {
    if (out == nullptr || in == nullptr) return;
    uint32_t i = 0;
    if (count >= 8) {
#if defined(GR4_HALF_F16C)
        if (CurrentHalfPath() == THalfPath::kF16c) i = Float2HalfF16c(out, in, count);
#endif
#if defined(__SSE2__)
        for (; count - i >= 8; i += 8) Float2HalfSse2(out + i, in + i);
#endif
    }
    for (; i < count; ++i) out[i] = FloatBitsToHalf(BitCast<uint32_t>(in[i]));
}

}  // namespace GR4
}  // namespace vdl
