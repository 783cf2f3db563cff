/*
 * Turns particle positions into bone poses by walking along each chain and turning the current
 * orientation just enough to aim its x axis at the next particle. Each step builds on the previous
 * orientation, so twist is carried along and the order matters. The last bone of a chain has no
 * successor and reuses the orientation before it.
 */
#include "phy/deformers/GeometryDeformers.h"

#include <algorithm>

#include "phy/res/CCPS_Descriptor.h"

namespace vdl {
namespace phy {

namespace {

using TQuat = numeric::TQuaternion<float>;

col::TVec3 XAxisOf(const TQuat& q) {
    return col::TVec3(1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.z * q.w),
                      2.0f * (q.x * q.z - q.y * q.w));
}

col::TVec3 NormaliseFast(const col::TVec3& v) { return v * col::FastInvSqrt(Dot(v, v)); }

}  // namespace

TQuat ShortestArcStep(const TQuat& orientation, const col::TVec3& axis, const col::TVec3& dir) {
    const float c = std::max(-1.0f, std::min(1.0f, Dot(axis, dir)));
    const col::TVec3 x = Cross(axis, dir);
    const float x2 = Dot(x, x);
    TQuat r = TQuat::Identity();
    // Near-parallel vectors give no usable cross product, so the sign of c picks identity or a
    // fixed half turn. At 90 degrees w and s are both 0.707.
    if (x2 < 2e-4f) {
        if (c <= 0.0f) r = TQuat(0.0f, 1.0f, 0.0f, 0.0f);
    } else {
        const float w = std::sqrt((1.0f + c) * 0.5f);
        const float s = std::sqrt((1.0f - c) * 0.5f);
        const col::TVec3 v = x * (s * col::FastInvSqrt(x2));
        r = TQuat(v.x, v.y, v.z, w);
    }
    return r * orientation;
}

void CCurveGD::ComputeGD(TPosQuatPhy* poses, const col::TVec3* positions) const {
    const int bones = mDescriptor->mNumBones;
    if (bones < 1) return;
    // The orientation in poses[0] seeds the chain, so it is read before the loop overwrites it.
    TQuat q = poses[0].mQuat;
    col::TVec3 axis = XAxisOf(q);
    for (int i = 0; i + 1 < bones; ++i) {
        const col::TVec3 d = NormaliseFast(positions[i + 1] - positions[i]);
        q = ShortestArcStep(q, axis, d);
        poses[i] = TPosQuatPhy(positions[i], q);
        axis = d;
    }
    poses[bones - 1] = TPosQuatPhy(positions[bones - 1], q);
}

void CRectangularSurfaceGD::ComputeGD(TPosQuatPhy* poses, const col::TVec3* positions) const {
    const CCPS_Descriptor& d = *mDescriptor;
    const int rows = d.mNumBranches;
    const int perRow = d.mNumBonesPerBranch;
    if (perRow < 1) return;
    for (int i = 0; i < rows; ++i) {
        // Element 0 is the root, so with four bones per branch, branch 2 starts at element 9. Its
        // first bone is placed from the root and rest pose, not from positions.
        const int first = 1 + i * perRow;
        const TPosQuatPhy root = poses[0];
        const int n0 = d.mMapE2I[first];
        const TCPSParticle& rest = d.mParticles[n0];
        TQuat q = root.mQuat * rest.mRot;
        col::TVec3 at = root.mPos + root.mQuat.Rotate(rest.mPos);
        col::TVec3 axis = XAxisOf(q);
        int current = n0;
        for (int k = 0; k + 1 < perRow; ++k) {
            const int next = d.mMapE2I[first + k + 1];
            const col::TVec3 p = positions[next];
            const col::TVec3 dir = NormaliseFast(p - at);
            q = ShortestArcStep(q, axis, dir);
            poses[current] = TPosQuatPhy(at, q);
            at = p;
            axis = dir;
            current = next;
        }
        poses[current] = TPosQuatPhy(at, q);
    }
}

}  // namespace phy
}  // namespace vdl
