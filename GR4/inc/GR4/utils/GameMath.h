// The game's angle, direction and half-float helpers. Axes: z is up and an
// unrotated entity faces -y, (0, -1, 0); a yaw turns about +z. Angles are
// float radians. Trigonometry runs in float except atan2 and fmod, which run
// in double on the float arguments, the result cast back to float.
#pragma once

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
float ClampAngle(float angle);
// b - a wrapped into [-pi, pi]: the short way round from a to b.
float DiffAngles(float a, float b);

float Quat2Yaw(const GQuat& q);
float Quat2Pitch(const GQuat& q);
float Quat2Roll(const GQuat& q);
// out = (rotation about x, about y, about z) of the z-y-x decomposition.
void Euler_From_Quat(const GQuat& q, GVec3<float>& out);
GQuat Yaw2Quat(float angle);
GQuat Pitch2Quat(float angle);
GQuat Roll2Quat(float angle);

GVec3<float> Yaw2Direction(float angle);
GVec3<float> Pitch2Direction(float angle);
float Direction2Yaw(const GVec3<float>& direction);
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
