// The game's angle, direction and half-float helpers. Axes: z is up and an
// unrotated entity faces -y, (0, -1, 0); a yaw turns about +z. Angles are
// float radians. Trigonometry runs in float except atan2 and fmod, which run
// in double on the float arguments, the result cast back to float.
#pragma once

#include <cmath>
#include <cstdint>

#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {
namespace GR4 {

using GQuat = numeric::TQuaternion<float>;

// float(scale * std::atan2(y, x)) for a power-of-two scale, bit for bit: a
// short evaluation whose rounding to float is certain, the library otherwise.
float Atan2AsFloat(double y, double x, double scale = 1.0);

// The angle wrapped into [-pi, pi]; exactly +-pi is kept.
inline float ClampAngle(float angle) {
    constexpr float kHalfTurn = 3.1415927f, kTurn = 6.2831855f;
    // fmod returns an argument below the modulus unchanged, so those skip it.
    float r = std::fabs(double(angle)) < double(kTurn) ? angle : float(std::fmod(double(angle), double(kTurn)));
    if (r > kHalfTurn) r -= kTurn;
    if (r < -kHalfTurn) r += kTurn;
    return r;
}
// b - a wrapped into [-pi, pi]: the short way round from a to b.
inline float DiffAngles(float a, float b) { return ClampAngle(b - a); }

float Quat2Yaw(const GQuat& q);
float Quat2Pitch(const GQuat& q);
float Quat2Roll(const GQuat& q);
// out = (rotation about x, about y, about z) of the z-y-x decomposition.
void Euler_From_Quat(const GQuat& q, GVec3<float>& out);
// Inline, as are the angle wraps and Direction2Yaw: the driving tick's
// chains of turns and ground alignment run through them.
inline GQuat Yaw2Quat(float angle) {
    const float half = -angle / 2.0f;
    return GQuat(0.0f, 0.0f, -std::sin(half), std::cos(half));
}
inline GQuat Pitch2Quat(float angle) {
    const float half = angle / 2.0f;
    return GQuat(-std::sin(half), 0.0f, 0.0f, std::cos(half));
}
GQuat Roll2Quat(float angle);

inline GVec3<float> Yaw2Direction(float angle) { return GVec3<float>(std::sin(angle), -std::cos(angle), 0.0f); }
GVec3<float> Pitch2Direction(float angle);
inline float Direction2Yaw(const GVec3<float>& direction) {
    return Atan2AsFloat(double(direction.x), double(-direction.y));
}
// A first-person view's yaw (0 looks along +y, a direction (x, y) has the yaw
// atan2(x, y)) as the heading of a body facing the same way, wrapped by
// ClampAngle; the map is its own inverse, so it also turns a heading into
// the view's yaw.
float ViewYaw2Heading(float yaw);
float Direction2Pitch(const GVec3<float>& direction);
// The forward axis (0, -1, 0) turned by q.
GVec3<float> Quat2Direction(const GQuat& q);
// The shortest turn from the forward axis to the unit vector `direction`; the
// backward axis (0, 1, 0) gives a half turn about +z, (0, 0, 1, 0).
GQuat Direction2Quat(const GVec3<float>& direction);
// The rotation part of the matrix as a unit quaternion.
GQuat Matrix2Quat(const GMat3x4<float>& matrix);
// a . b > cos(angle), strictly; a and b are taken as unit vectors.
bool SameDirection(const GVec3<float>& a, const GVec3<float>& b, float angle);
// The parameter t of the projection of p onto the line through a and b: 0 at
// a, 1 at b, not clamped. a = b gives 0.
float ClosestPointInRay(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& p);

// IEEE 754 half words (sign bit 15, exponent bits 10..14 with bias 15) to
// floats, exactly; every NaN becomes the float with bits 0xFFC00000. Nothing
// happens when either pointer is null.
void Half2Float(float* out, const uint16_t* in, uint32_t count);
// Floats to half words, rounding half away from zero on the magnitude;
// overflow gives infinity, float subnormals a signed zero and every NaN
// 0xFE00. Nothing happens when either pointer is null.
void Float2Half(uint16_t* out, const float* in, uint32_t count);

}  // namespace GR4
}  // namespace vdl
