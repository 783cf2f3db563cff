// Projection and view matrix builders. Conventions: matrices by rows acting on
// column vectors; view space right-handed looking along -z with +y up; OpenGL
// clip space (near plane at z = -w). Angles in radians. The ECoordSystemType
// argument is accepted and ignored. Arguments are not checked: degenerate
// input leaves non-finite values.
#pragma once

#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace gfx {
namespace math {

void SetToPerspectiveOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                               ECoordSystemType, GMat4x4<float>& out);
void SetToPerspectiveFovY(float fovY, float aspect, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& out);
void SetToPerspectiveFovX(float fovX, float aspect, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& out);
// Symmetric perspective from the view's width and height at the near plane.
void SetToPerspective(float width, float height, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& out);
// zNear and zFar are the z coordinates of the volume's bounds: z = zNear maps
// to +1 and z = zFar to -1.
void SetToProjectionOrthoOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                   ECoordSystemType, GMat4x4<float>& out);
// World-to-view transform of a camera at eye looking at target.
void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GMat3x4<float>& out);
void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GMat4x4<float>& out);
void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GPosQuat<float>& out);
// Mirror about the plane a x + b y + c z = d, (a, b, c) of unit length.
void SetToReflection(const GVec4<float>& plane, ECoordSystemType, GMat4x4<float>& out);
void SetToReflection(const GVec4<float>& plane, ECoordSystemType, GMat3x4<float>& out);
// Makes the perspective projection's near plane the given world plane; false
// (projection untouched) when the camera is on the side the normal points to
// or on the plane.
bool AddClipPlane(const GVec3<float>& point, const GVec3<float>& normal, GMat4x4<float>& view,
                  GMat4x4<float>& projection);

}  // namespace math
}  // namespace gfx
namespace gla {
// Inverse of a rigid transform: the transposed rotation and -R^T t. Scale or
// shear in the source is not inverted; the flag is accepted and ignored.
void Inverse_Mat3x4(const GMat3x4<float>& in, GMat3x4<float>& out, bool);
// result = a x b as affine transforms (b applied first): the rotation rows of
// a times the columns of b, the translation a's rotation of b's translation
// plus a's. The product is built apart, so result may be a or b; the flag is
// accepted and ignored.
template <class M>
void Mul_Mat3x4_Mat3x4(M& result, const M& a, const M& b, bool) {
    M r;
    for (unsigned int row = 0; row < 3; ++row) {
        for (unsigned int col = 0; col < 4; ++col) {
            r(row, col) = a(row, 0) * b(0, col) + a(row, 1) * b(1, col) + a(row, 2) * b(2, col);
        }
        r(row, 3) += a(row, 3);
    }
    result = r;
}
}  // namespace gla
}  // namespace vdl
