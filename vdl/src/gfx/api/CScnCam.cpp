/*
 * Derives view matrices, projected points and picking rays from a camera's place in the hierarchy
 * and its projection. The node holds the placement: Placement reads it as a camera-to-world
 * matrix, Place writes it back, and the view is inverted afresh on each query. Columns 0, 1 and 2
 * of that matrix are right, up and backward, so the camera looks along minus column 2. SetEye,
 * SetUp and SetLookAt all go through SetView, while SetProjectionFOV rebuilds the projection from
 * the stored parameters and orientation.
 */
#include "gfx/CScnCam.h"

#include <cmath>

#include "gfx/CHierarchyNode.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxMath.h"
#include "res/CResLock.h"
#include "sal/display/CDisplayBase.h"

namespace vdl {
namespace gfx {

namespace {

using TQuat = numeric::TQuaternion<float>;

GMat3x4<float> RigidInverse(const GMat3x4<float>& a) {
    GMat3x4<float> r;
    gla::Inverse_Mat3x4(a, r, false);
    return r;
}

GVec3<float> Column(const GMat3x4<float>& m, unsigned col) { return GVec3<float>(m(0, col), m(1, col), m(2, col)); }

// Maps pixels to -1..1 with y turned upward: on a 1920 by 1080 display, pixel (480, 270) gives x =
// 960/1920 - 1 = -0.5 and y = 1 - 540/1080 = 0.5. Without a display it returns false and leaves x
// and y alone.
bool ScreenToDevice(unsigned int px, unsigned int py, float& x, float& y) {
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    if (display == nullptr) return false;
    const float width = static_cast<float>(display->GetOrientedWidth());
    const float height = static_cast<float>(display->GetOrientedHeight());
    x = 2.0f * static_cast<float>(px) / width - 1.0f;
    y = 1.0f - 2.0f * static_cast<float>(py) / height;
    return true;
}

}  // namespace

float GetDisplayAspectRatio() {
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    if (display == nullptr) return 1.5f;
    return static_cast<float>(display->GetOrientedWidth()) / static_cast<float>(display->GetOrientedHeight());
}

// Needed because a projection is not rigid, so RigidInverse does not apply. The matrix must be
// invertible, as the determinant is divided by untested. For diagonal 2, 4, 1, 1: s0 = 8, c5 = 1,
// adj.m[0] = 4, the determinant is 2 * 4 = 8, and the first element becomes 0.5.
GMat4x4<float> FullInverse(const GMat4x4<float>& m) {
    // Cofactor expansion by 2x2 minors of the upper and lower row pairs.
    const float* a = m.m;
    const float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
    const float c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    GMat4x4<float> adj;
    adj.m[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
    adj.m[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
    adj.m[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
    adj.m[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
    adj.m[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
    adj.m[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
    adj.m[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
    adj.m[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
    adj.m[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
    adj.m[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
    adj.m[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
    adj.m[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
    adj.m[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
    adj.m[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
    adj.m[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
    adj.m[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
    // Reuses four finished cofactors: the first four elements against every fourth one of the
    // adjugate.
    const float det = a[0] * adj.m[0] + a[1] * adj.m[4] + a[2] * adj.m[8] + a[3] * adj.m[12];
    const float inv = 1.0f / det;
    for (float& v : adj.m) v *= inv;
    return adj;
}

// Near and far start at zero, which SetFOV takes as the sign that no projection has been set yet.
CScnCam::CScnCam()
    : CScnFrame(0, eCamera),
      mCoordSystem(COORD_SYSTEM_DEFAULT),
      mProjection(GMat4x4<float>::Identity()),
      mOrientation(GMat4x4<float>::Identity()),
      mFov(0.0f),
      mAspect(0.0f),
      mNear(0.0f),
      mFar(0.0f),
      mVertical(false),
      mVerticalFovAnim(true),
      mHierarchyAnim(nullptr),
      mPropAnim(nullptr) {}

CScnCam::~CScnCam() { DropAnims(); }

bool CScnCam::Init(const TName& frameName, const TName& nodeName, const res::CResRef& ref, CHierarchyNode* parent,
                   CWorld* world, bool flag) {
    auto* node = new CHierarchyRoot(this, nodeName);
    // Linked before the base Init, which places the node and creates its children, so that these
    // already have their ancestors.
    if (parent != nullptr) parent->Link(node);
    const res::CResLock lock(ref);
    if (!CScnFrame::Init(frameName, lock, node, world, flag)) return false;
    const res::CResLock props = lock(Id(gid_properties));
    const res::CResLock fov = props(Id(gid_fov)), zNear = props(Id(gid_near)), zFar = props(Id(gid_far));
    // Unless all three are floats the projection is not set here, and Init still succeeds.
    if (fov.Type() != res::eFloat || zNear.Type() != res::eFloat || zFar.Type() != res::eFloat) return true;
    const res::CResLock aspectRatio = props(Id(gid_aspectratio));
    const bool vertical = aspectRatio.IsOk();
    // The mere presence of the aspect entry selects a vertical angle: 1.2 with a ratio of 1.5
    // gives 0.8. The ratio serves only this division; the projection itself takes the display's
    // aspect.
    const float angle = vertical ? fov.AsFloat(0.0f) / aspectRatio.AsFloat(1.0f) : fov.AsFloat(0.0f);
    SetProjectionFOV(angle, GetDisplayAspectRatio(), zNear.AsFloat(0.0f), zFar.AsFloat(0.0f), vertical);
    return true;
}

void CScnCam::SetProjectionFOV(float fov, float aspect, float zNear, float zFar, bool vertical) {
    GMat4x4<float> base;
    if (vertical) {
        math::SetToPerspectiveFovY(fov, aspect, zNear, zFar, mCoordSystem, base);
    } else {
        math::SetToPerspectiveFovX(fov, aspect, zNear, zFar, mCoordSystem, base);
    }
    // The orientation stands on the left, so it turns the already projected result and not the
    // scene. The arguments are stored below so that SetFOV and FlipRight can rebuild the matrix.
    mProjection = mOrientation * base;
    mFov = fov;
    mAspect = aspect;
    mNear = zNear;
    mFar = zFar;
    mVertical = vertical;
}

void CScnCam::SetFOV(float fov, bool vertical) {
    // Without a usable depth range the angle is only remembered and the projection stays as it
    // was. The negated tests also send NaN this way.
    if (!(mNear > 0.0f) || !(mFar > mNear)) {
        mFov = fov;
        mVertical = vertical;
        return;
    }
    SetProjectionFOV(fov, mAspect, mNear, mFar, vertical);
}

// Adds a quarter turn that takes (x, y) to (y, -x): the top centre (0, 1) moves to the right edge
// (1, 0). Turns accumulate in mOrientation, so four calls lead back to the start.
void CScnCam::FlipRight() {
    GMat4x4<float> turn;
    turn(0, 1) = 1.0f;
    turn(1, 0) = -1.0f;
    turn(2, 2) = 1.0f;
    turn(3, 3) = 1.0f;
    mOrientation = mOrientation * turn;
    SetProjectionFOV(mFov, mAspect, mNear, mFar, mVertical);
}

// Half-angle tangents of the two directions differ by the aspect, so the angle cannot simply be
// scaled. A vertical angle of pi/2 at aspect 1.5 gives 2 * atan(1.5), about 1.966 radians
// horizontally.
float CScnCam::GetFOV(bool vertical) const {
    if (vertical == mVertical) return mFov;
    const float k = mVertical ? mAspect : 1.0f / mAspect;
    return 2.0f * std::atan(k * std::tan(mFov / 2.0f));
}

GMat3x4<float> CScnCam::Placement() const {
    GMat3x4<float> m = GMat3x4<float>::Identity();
    if (mNode == nullptr) return m;
    const CHierarchyNode::TAffine world = mNode->GetGlobal();
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) m(row, col) = world.mat(row, col);
    }
    m.SetTranslation(world.pos);
    return m;
}

void CScnCam::Place(const GMat3x4<float>& cameraToWorld) {
    if (mNode == nullptr) return;
    CHierarchyNode::TAffine affine;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) affine.mat(row, col) = cameraToWorld(row, col);
    }
    affine.pos = cameraToWorld.GetTranslation();
    mNode->SetGlobal(affine);
}

void CScnCam::SetView(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up) {
    GMat3x4<float> view;
    math::SetToLookAt(eye, target, up, mCoordSystem, view);
    // Look-at yields world-to-camera, while the node stores camera-to-world, hence the inverse.
    Place(RigidInverse(view));
}

// Keeps the viewing direction by moving the target along with the eye: from an identity placement,
// eye (0, 0, 5) looks at (0, 0, 4).
void CScnCam::SetEye(const GVec3<float>& eye) {
    const GMat3x4<float> p = Placement();
    SetView(eye, eye - Column(p, 2), Column(p, 1));
}

void CScnCam::SetUp(const GVec3<float>& up) {
    const GMat3x4<float> p = Placement();
    const GVec3<float> eye = p.GetTranslation();
    SetView(eye, eye - Column(p, 2), up);
}

void CScnCam::SetLookAt(const GVec3<float>& target) {
    const GMat3x4<float> p = Placement();
    SetView(p.GetTranslation(), target, Column(p, 1));
}

// Angles are in radians. The factors stand to the right of the current rotation, so the turns are
// about the camera's own axes. The position is taken out before the product and put back after, so
// the camera turns in place.
void CScnCam::Rotate(float a, float b, float c) {
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                sc = std::sin(c);
    GMat3x4<float> rx = GMat3x4<float>::Identity(), ry = GMat3x4<float>::Identity(), rz = GMat3x4<float>::Identity();
    rx(1, 1) = ca, rx(1, 2) = -sa, rx(2, 1) = sa, rx(2, 2) = ca;
    ry(0, 0) = cb, ry(0, 2) = sb, ry(2, 0) = -sb, ry(2, 2) = cb;
    rz(0, 0) = cc, rz(0, 1) = -sc, rz(1, 0) = sc, rz(1, 1) = cc;
    const GMat3x4<float> p = Placement();
    GMat3x4<float> rotation = p;
    rotation.SetTranslation(GVec3<float>());
    GMat3x4<float> turned = rotation * rx * ry * rz;
    turned.SetTranslation(p.GetTranslation());
    Place(turned);
}

// The offset is in camera axes, so (1, 0, 0) moves one unit along column 0. Only the position is
// written, which leaves the rotation untouched.
void CScnCam::Strafe(const GVec3<float>& offset) {
    if (mNode == nullptr) return;
    const GMat3x4<float> p = Placement();
    mNode->SetGlobalPos(p.GetTranslation() + p.TransformVector(offset));
}

void CScnCam::GetEye(GVec3<float>& out) const { out = Placement().GetTranslation(); }
void CScnCam::GetUp(GVec3<float>& out) const { out = Column(Placement(), 1); }
void CScnCam::GetRight(GVec3<float>& out) const { out = Column(Placement(), 0); }
// This is a direction, not the target point that SetLookAt takes.
void CScnCam::GetLookAt(GVec3<float>& out) const { out = -Column(Placement(), 2); }
void CScnCam::GetView(GMat4x4<float>& out) const { out = RigidInverse(Placement()).ToMat4x4(); }
void CScnCam::GetWorld2Cam(GMat3x4<float>& out) const { out = RigidInverse(Placement()); }
// Unlike GetView this includes the projection, applied after the view.
void CScnCam::GetWorld2View(GMat4x4<float>& out) const { out = mProjection * RigidInverse(Placement()).ToMat4x4(); }

// Returns the product as it is, without dividing by w.
GVec4<float> CScnCam::Project(const GVec4<float>& point) const {
    GMat4x4<float> w;
    GetWorld2View(w);
    return w * point;
}

GVec3<float> CScnCam::Project(const GVec3<float>& point) const {
    GMat4x4<float> w;
    GetWorld2View(w);
    return w.TransformPoint(point);
}

GVec3<float> CScnCam::UnProject(const GVec3<float>& device) const {
    GMat4x4<float> w;
    GetWorld2View(w);
    return FullInverse(w).TransformPoint(device);
}

GVec3<float> CScnCam::UnProjectFromScreen(unsigned int px, unsigned int py) const {
    float x = 0.0f, y = 0.0f;
    // Without a display the result is the zero vector, which a caller cannot tell from a real
    // point.
    if (!ScreenToDevice(px, py, x, y)) return GVec3<float>();
    return UnProject(GVec3<float>(x, y, 0.0f));
}

// The ray starts at the eye and passes through the point at device depth 0. In a perspective view
// that depth affects only the distance, which Normalize removes.
void CScnCam::CreateRayParams(float x, float y, GVec3<float>& origin, GVec3<float>& direction) const {
    const GVec3<float> p = UnProject(GVec3<float>(x, y, 0.0f));
    GetEye(origin);
    direction = Normalize(p - origin);
}

void CScnCam::CreateRayParams(unsigned int px, unsigned int py, GVec3<float>& origin, GVec3<float>& direction) const {
    float x = 0.0f, y = 0.0f;
    // Both outputs stay unwritten without a display, so the caller has to initialise them.
    if (!ScreenToDevice(px, py, x, y)) return;
    // The float arguments select the device-coordinate overload; unsigned ones would call this
    // method again.
    CreateRayParams(x, y, origin, direction);
}

}  // namespace gfx
}  // namespace vdl
