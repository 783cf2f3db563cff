/*
 * Builds projection, view and mirror matrices for column vectors, with translation in column 3 and
 * view space looking down negative z. The perspective builders share one helper for their z and w
 * rows. Look-at and reflection overloads compute one matrix form and convert it to the other
 * result types. AddClipPlane edits a finished perspective matrix, using the view matrix to carry
 * the plane into view space. The coordinate-system argument changes no result here.
 */
#include "gfx/gfxMath.h"

#include <cmath>

#include "numeric/TQuaternion.h"

namespace vdl {
namespace gfx {
namespace math {

namespace {

// Row 3 makes clip w equal to -z, so the divide maps z = -zNear to -1 and z = -zFar to 1. With 1
// and 3, row 2 holds -2 and -3: z = -1 gives -1/1, z = -3 gives 3/3.
void SetDepthRows(float zNear, float zFar, GMat4x4<float>& out) {
    out(2, 2) = -(zFar + zNear) / (zFar - zNear);
    out(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    out(3, 2) = -1.0f;
}

float SignOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

void SetToPerspectiveOffCenter(float l, float r, float b, float t, float n, float f, ECoordSystemType,
                               GMat4x4<float>& out) {
    out = GMat4x4<float>();
    out(0, 0) = 2.0f * n / (r - l);
    out(0, 2) = (r + l) / (r - l);
    out(1, 1) = 2.0f * n / (t - b);
    out(1, 2) = (t + b) / (t - b);
    SetDepthRows(n, f, out);
}

void SetToPerspectiveFovY(float fovY, float aspect, float n, float f, ECoordSystemType, GMat4x4<float>& out) {
    // Cotangent of half the angle in radians: 90 degrees gives 1, and aspect 2 then makes the x
    // scale 0.5.
    const float c = std::cos(fovY / 2.0f) / std::sin(fovY / 2.0f);
    out = GMat4x4<float>();
    out(0, 0) = c / aspect;
    out(1, 1) = c;
    SetDepthRows(n, f, out);
}

void SetToPerspectiveFovX(float fovX, float aspect, float n, float f, ECoordSystemType, GMat4x4<float>& out) {
    const float c = std::cos(fovX / 2.0f) / std::sin(fovX / 2.0f);
    out = GMat4x4<float>();
    out(0, 0) = c;
    out(1, 1) = aspect * c;
    SetDepthRows(n, f, out);
}

void SetToPerspective(float w, float h, float n, float f, ECoordSystemType, GMat4x4<float>& out) {
    out = GMat4x4<float>();
    out(0, 0) = 2.0f * n / w;
    out(1, 1) = 2.0f * n / h;
    SetDepthRows(n, f, out);
}

void SetToProjectionOrthoOffCenter(float l, float r, float b, float t, float n, float f, ECoordSystemType,
                                   GMat4x4<float>& out) {
    out = GMat4x4<float>();
    out(0, 0) = static_cast<float>(2.0 * (1.0 / static_cast<double>(r - l)));
    out(0, 3) = -(r + l) / (r - l);
    out(1, 1) = static_cast<float>(2.0 * (1.0 / static_cast<double>(t - b)));
    out(1, 3) = -(t + b) / (t - b);
    out(2, 2) = -2.0f / (f - n);
    out(2, 3) = (f + n) / (f - n);
    out(3, 3) = 1.0f;
}

void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GMat3x4<float>& out) {
    // z points from target to eye, so the two must differ, and up must not be parallel to z or the
    // cross product vanishes. Eye (0, 0, 5) looking at the origin gives translation (0, 0, -5).
    const GVec3<float> z = Normalize(eye - target);
    const GVec3<float> x = Normalize(Cross(up, z));
    const GVec3<float> y = Cross(z, x);
    const GVec3<float> rows[3] = {x, y, z};
    for (unsigned int r = 0; r < 3; ++r) {
        out(r, 0) = rows[r].x;
        out(r, 1) = rows[r].y;
        out(r, 2) = rows[r].z;
        out(r, 3) = -Dot(rows[r], eye);
    }
}

void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType type,
                 GMat4x4<float>& out) {
    GMat3x4<float> view;
    SetToLookAt(eye, target, up, type, view);
    out = view.ToMat4x4();
}

void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType type,
                 GPosQuat<float>& out) {
    GMat3x4<float> view;
    SetToLookAt(eye, target, up, type, view);
    out.mPos = view.GetTranslation();
    out.mQuat = numeric::TQuaternion<float>::FromRotation(view);
}

void SetToReflection(const GVec4<float>& plane, ECoordSystemType, GMat4x4<float>& out) {
    // The normal must have unit length, and the plane is the set of points where dot(n, x) equals
    // w. For (0, 1, 0, 3), y = 5 maps to -5 + 6 = 1.
    const float n[3] = {plane.x, plane.y, plane.z};
    out = GMat4x4<float>();
    for (unsigned int r = 0; r < 3; ++r) {
        for (unsigned int c = 0; c < 3; ++c) out(r, c) = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
        out(r, 3) = 2.0f * n[r] * plane.w;
    }
    out(3, 3) = 1.0f;
}

void SetToReflection(const GVec4<float>& plane, ECoordSystemType type, GMat3x4<float>& out) {
    GMat4x4<float> full;
    SetToReflection(plane, type, full);
    out = GMat3x4<float>::FromMat4x4(full);
}

bool AddClipPlane(const GVec3<float>& point, const GVec3<float>& normal, GMat4x4<float>& view,
                  GMat4x4<float>& projection) {
    const GVec3<float> n(view(0, 0) * normal.x + view(0, 1) * normal.y + view(0, 2) * normal.z,
                         view(1, 0) * normal.x + view(1, 1) * normal.y + view(1, 2) * normal.z,
                         view(2, 0) * normal.x + view(2, 1) * normal.y + view(2, 2) * normal.z);
    const GVec4<float> p = view * GVec4<float>(point, 1.0f);
    const GVec4<float> c(n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z));
    // A plane passing through the eye, or with the eye on its positive side, is refused and the
    // projection stays untouched.
    if (c.w >= 0.0f) return false;
    GMat4x4<float>& m = projection;
    // q is the view-space far corner on the plane's positive side. The formula needs zeros in the
    // first two cells of row 2, so pass a projection that has not been through this function.
    const GVec4<float> q((SignOf(c.x) + m(0, 2)) / m(0, 0), (SignOf(c.y) + m(1, 2)) / m(1, 1), -1.0f,
                         (1.0f + m(2, 2)) / m(2, 3));
    const double dot = static_cast<double>(c.x) * q.x + static_cast<double>(c.y) * q.y +
                       static_cast<double>(c.z) * q.z + static_cast<double>(c.w) * q.w;
    const double k = 2.0 / dot;
    // Row 2 becomes k * c minus row 3. Points on the plane get depth -1, and q gets (2 - 1) / 1 =
    // 1.
    m(2, 0) = static_cast<float>(k * c.x);
    m(2, 1) = static_cast<float>(k * c.y);
    m(2, 2) = static_cast<float>(k * c.z + 1.0);
    m(2, 3) = static_cast<float>(k * c.w);
    return true;
}

}  // namespace math
}  // namespace gfx
namespace gla {
// The transpose inverts the 3x3 part only when it is a pure rotation; scale or shear is not
// undone. Building in r lets in and out be the same matrix.
void Inverse_Mat3x4(const GMat3x4<float>& in, GMat3x4<float>& out, bool) {
    GMat3x4<float> r;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) r(row, col) = in(col, row);
    }
    const GVec3<float> t = in.GetTranslation();
    for (unsigned row = 0; row < 3; ++row) r(row, 3) = -(r(row, 0) * t.x + r(row, 1) * t.y + r(row, 2) * t.z);
    out = r;
}
}  // namespace gla
}  // namespace vdl
