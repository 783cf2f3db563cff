#include "GR4/utils/GameMath.h"

#include <cmath>
#include <cstring>

namespace vdl {
namespace GR4 {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float Atan2f(float y, float x) { return float(std::atan2(double(y), double(x))); }

template <class To, class From>
To BitCast(From from) {
    static_assert(sizeof(To) == sizeof(From), "same size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

uint32_t HalfToFloatBits(uint32_t half) {
    const uint32_t sign = half & 0x8000u;
    const uint32_t exponent = half & 0x7C00u;
    uint32_t mantissa = half & 0x3FFu;
    if ((half & 0x7FFFu) == 0) return half << 16;
    if (exponent == 0) {
        uint32_t shifts = 0;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            ++shifts;
        }
        return (sign << 16) | ((mantissa & 0x3FFu) << 13) | ((113u - shifts) << 23);
    }
    if (exponent == 0x7C00u) return mantissa == 0 ? ((sign << 16) | 0x7F800000u) : 0xFFC00000u;
    return (sign << 16) | (mantissa << 13) | ((exponent << 13) + 0x38000000u);
}

uint16_t FloatBitsToHalf(uint32_t bits) {
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponentField = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponentField == 0) return uint16_t(sign);  // zero or float subnormal
    if (exponentField == 255) return mantissa == 0 ? uint16_t(sign | 0x7C00u) : uint16_t(0xFE00u);
    const int32_t exponent = int32_t(exponentField) - 112;
    if (exponent > 30) return uint16_t(sign | 0x7C00u);
    if (exponent >= 1) {
        // A carry out of the mantissa raises the exponent, from 30 to infinity.
        const uint32_t half = (uint32_t(exponent) << 10) | sign | (mantissa >> 13);
        return uint16_t(half + ((bits >> 12) & 1u));
    }
    const int32_t shift = 14 - exponent;
    if (shift > 24) return uint16_t(sign);
    const uint32_t full = mantissa | 0x800000u;
    const uint32_t half = (full >> shift) + ((full >> (shift - 1)) & 1u);
    return uint16_t((half & 0xFFFFu) | sign);
}

}  // namespace

float ClampAngle(float angle) {
    float r = float(std::fmod(double(angle), double(kTwoPi)));
    if (r > kPi) r -= kTwoPi;
    if (r < -kPi) r += kTwoPi;
    return r;
}

float DiffAngles(float a, float b) { return ClampAngle(b - a); }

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

GQuat Yaw2Quat(float angle) {
    const float half = -angle / 2.0f;
    return GQuat(0.0f, 0.0f, -std::sin(half), std::cos(half));
}

GQuat Pitch2Quat(float angle) {
    const float half = angle / 2.0f;
    return GQuat(-std::sin(half), 0.0f, 0.0f, std::cos(half));
}

GQuat Roll2Quat(float angle) {
    const float half = angle / 2.0f;
    return GQuat(0.0f, -std::sin(half), 0.0f, std::cos(half));
}

GVec3<float> Yaw2Direction(float angle) { return GVec3<float>(std::sin(angle), -std::cos(angle), 0.0f); }

GVec3<float> Pitch2Direction(float angle) { return GVec3<float>(0.0f, -std::cos(angle), std::sin(angle)); }

float Direction2Yaw(const GVec3<float>& direction) { return Atan2f(direction.x, -direction.y); }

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

void Half2Float(float* out, const uint16_t* in, uint32_t count) {
    if (out == nullptr || in == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) out[i] = BitCast<float>(HalfToFloatBits(in[i]));
}

void Float2Half(uint16_t* out, const float* in, uint32_t count) {
    if (out == nullptr || in == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) out[i] = FloatBitsToHalf(BitCast<uint32_t>(in[i]));
}

}  // namespace GR4
}  // namespace vdl
