/*
 * Answers geometric queries for a set of collision shapes: world bounds, mass properties, pushing
 * spheres out, ray hits and tests against a ground mesh. Sizes are kept in shape space, and a
 * query places them with the shape-to-world transform it is given, except that the ground mesh is
 * used as stored. SetDirty derives the bounding and inner radii from the sizes or the mesh, so it
 * has to run after those change and before ComputeBoundingSphere is relied on. Ray and projection
 * results go into structs the caller owns; the primitives add to what is already there, while the
 * mesh ray tests overwrite it.
 */
#include "phy/shapes/Shapes.h"

#include <algorithm>
#include <cmath>

#include "phy/col/TestContact.h"
#include "phy/col/TriTreeQuery.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "phy/shapes/PairDispatch.h"

namespace vdl {
namespace phy {

using col::TVec3;
using col::TMat34;

namespace {

constexpr float kPi = 3.14159265358979f;

// The record rule of the primitives: the nearest parameter and its normal are
// kept, every hit is counted.
bool RecordHit(col::TRayCollisionData& data, float s, const TVec3& n) {
    // With no hit counted yet, mParam is not read, so the caller only has to zero mNumHits. The
    // strict comparison keeps the earlier hit on a tie. The result is true even when the new hit
    // is farther than the kept one, because the shape itself was hit.
    if (data.mNumHits == 0 || s < data.mParam) {
        data.mParam = s;
        data.mNormal = n;
    }
    ++data.mNumHits;
    return true;
}

// Pushes add up across calls and nothing here clears them, so the caller must start from a zeroed
// entry. Two pushes of 1 along x leave a count of 2 and a displacement of 2.
void Push(col::TProjectionData& p, const TVec3& push) {
    ++p.mCount;
    p.mDisplacement += push;
}

// A count of 1 means one radius shared by the whole set; with any other count, radii must hold an
// entry for each centre.
float RadiusOf(unsigned i, unsigned numRadii, const float* radii) { return numRadii == 1 ? radii[0] : radii[i]; }

// Sphere ray test: miss rules of the primitives; `s` is max(s0, 0).
bool RaySphere(const TVec3& o, const TVec3& d, float maxParam, const TVec3& c, float r, float& s, TVec3& n) {
    const TVec3 oc = o - c;
    // Coefficients of a s² + 2 b s + k = 0, with the factor 2 left out of b and so out of the
    // roots. The direction need not be unit length: s counts multiples of d. From (-5,0,0) along
    // (1,0,0) to a sphere of radius 2 at the origin, a = 1, b = -5, k = 21 and disc = 4, so the
    // ray enters at 3 and leaves at 7.
    const float a = Dot(d, d), b = Dot(d, oc), k = Dot(oc, oc) - r * r;
    const float disc = b * b - a * k;
    // A zero direction gives disc = 0 and would pass the first check, so a is tested as well
    // before the divisions.
    if (disc < 0.0f || a == 0.0f) return false;
    const float root = std::sqrt(disc);
    const float s0 = (-b - root) / a;
    if (s0 > maxParam) return false;
    const float s1 = (root - b) / a;
    // A negative exit means the whole sphere lies behind the origin. A negative entry with a
    // non-negative exit means the ray starts inside, which counts as a hit at 0.
    if (s1 < 0.0f) return false;
    s = std::max(s0, 0.0f);
    const TVec3 offset = o + d * s - c;
    // A ray starting exactly at the centre has no outward direction to normalize, so the normal
    // faces back along the ray.
    n = Dot(offset, offset) > 0.0f ? Normalize(offset) : Normalize(-d);
    return true;
}

void AabbAround(const TVec3& centre, const TVec3& half, col::GAABB<3u>& out) {
    out.mMin = centre - half;
    out.mMax = centre + half;
}

}  // namespace

// Holds for shapes whose bounding radius is measured about their local origin; TShapeGroundTriMesh
// overrides it because its sphere is centred elsewhere.
void IShape::ComputeBoundingSphere(const TMat34& s2w, TVec3& centre, float& radius) const {
    centre = s2w.GetTranslation();
    radius = mBoundingRadius;
}

// Default for shapes without a projection: reports no push and leaves the output untouched.
bool IShape::ProjectSphereSet(const TMat34&, unsigned, const TVec3*, unsigned, const float*,
                              col::TProjectionData*) const {
    return false;
}

bool IShape::TestVsTriMesh(const TMat34&, const TShapeGroundTriMesh*, const TMat34&, const uint16_t*, unsigned,
                           col::TPairCache*, col::TContactManifold*, col::TPairCache*) const {
    return false;
}

// Sphere ---------------------------------------------------------------------

void TShapeSphere::ComputeAABB(const TMat34& s2w, col::GAABB<3u>& out) const {
    AabbAround(s2w.GetTranslation(), TVec3(mRadius, mRadius, mRadius), out);
}
float TShapeSphere::ComputeVolume() const { return (4.0f / 3.0f) * kPi * mRadius * mRadius * mRadius; }
TMat33 TShapeSphere::ComputeLocalInertia(float mass) const {
    const float i = 0.4f * mass * mRadius * mRadius;
    return TMat33::Diagonal(i, i, i);
}
bool TShapeSphere::ProjectSphereSet(const TMat34& s2w, unsigned count, const TVec3* centres, unsigned numRadii,
                                    const float* radii, col::TProjectionData* out) const {
    const TVec3 t = s2w.GetTranslation();
    bool pushed = false;
    for (unsigned i = 0; i < count; ++i) {
        const TVec3 v = centres[i] - t;
        const float reach = mRadius + RadiusOf(i, numRadii, radii);
        const float vv = Dot(v, v);
        // Spheres that merely touch are not pushed. Squared lengths let the separated ones be
        // skipped without a square root.
        if (!(vv < reach * reach)) continue;
        // The scale turns v into a push of length reach - |v|, just enough to bring the surfaces
        // into contact. With reach 3 and |v| = 2 the factor is 3/2 - 1 = 0.5, a push of length 1.
        Push(out[i], v * (reach * col::FastInvSqrt(vv) - 1.0f));
        pushed = true;
    }
    return pushed;
}
bool TShapeSphere::TestRay(const TMat34& s2w, const TVec3& o, const TVec3& d, float maxParam,
                           col::TRayCollisionData& data) const {
    float s;
    TVec3 n;
    if (!RaySphere(o, d, maxParam, s2w.GetTranslation(), mRadius, s, n)) return false;
    return RecordHit(data, s, n);
}
void TShapeSphere::SetDirty() { mBoundingRadius = mInnerRadius = mRadius; }

// Capsule --------------------------------------------------------------------

void TShapeCapsule::ComputeAABB(const TMat34& s2w, col::GAABB<3u>& out) const {
    // The capsule's axis is its local y. The box encloses the core segment's two ends, each grown
    // by the radius, so a tilted capsule needs only the absolute components of the half axis.
    const TVec3 a = col::Column(s2w, 1);
    const float h = mHeight * 0.5f;
    AabbAround(s2w.GetTranslation(),
               TVec3(mRadius + std::fabs(a.x * h), mRadius + std::fabs(a.y * h), mRadius + std::fabs(a.z * h)), out);
}
// mHeight is the length of the cylindrical part without the caps, which together make one full
// sphere. Radius 1 and height 2 give (4/3 + 2) pi, about 10.47.
float TShapeCapsule::ComputeVolume() const { return ((4.0f / 3.0f) * mRadius + mHeight) * kPi * mRadius * mRadius; }
TMat33 TShapeCapsule::ComputeLocalInertia(float mass) const {
    const float r = mRadius, h = mHeight;
    const float volume = ComputeVolume();
    // A capsule without volume gets zero density instead of a division by zero.
    const float rho = volume > 0.0f ? mass / volume : 0.0f;
    const float S = -r * r * r * r / 4.0f - (r * r * r / 3.0f) * (h - 1.0f) - (r * r * h / 4.0f) * (h / 2.0f - 2.0f) +
                    r * (h / 2.0f) * (h / 2.0f);
    const float across = mass * (3.0f * r * r + h * h) / 12.0f + 2.0f * kPi * r * r * rho * S;
    return TMat33::Diagonal(across, 0.9f * mass * r * r, across);
}
bool TShapeCapsule::ProjectSphereSet(const TMat34& s2w, unsigned count, const TVec3* centres, unsigned numRadii,
                                     const float* radii, col::TProjectionData* out) const {
    const TVec3 a = col::Column(s2w, 1), t = s2w.GetTranslation();
    const TVec3 base = t - a * (mHeight * 0.5f);
    bool pushed = false;
    for (unsigned i = 0; i < count; ++i) {
        const float s = Dot(a, centres[i] - base);
        // Nearest point of the core segment to the centre, clamped to its ends; from there the
        // test is the same as sphere against sphere. With mHeight 2, s = 3 picks the upper end and
        // s = 0.5 a point half a unit above base.
        const TVec3 core = s <= 0.0f ? base : (s >= mHeight ? t + a * (mHeight * 0.5f) : base + a * s);
        const TVec3 w = centres[i] - core;
        const float reach = mRadius + RadiusOf(i, numRadii, radii);
        const float ww = Dot(w, w);
        if (!(ww < reach * reach)) continue;
        Push(out[i], w * (reach * col::FastInvSqrt(ww) - 1.0f));
        pushed = true;
    }
    return pushed;
}
bool TShapeCapsule::TestRay(const TMat34& s2w, const TVec3& o, const TVec3& d, float maxParam,
                            col::TRayCollisionData& data) const {
    const TVec3 a = col::Column(s2w, 1), m = s2w.GetTranslation();
    const float half = mHeight * 0.5f, r = mRadius;
    // The ray with its part along the axis removed, which reduces the body to a circle of radius
    // r. wp is the origin's offset from the axis, and C > 0 means the origin is outside the
    // infinite cylinder.
    const TVec3 dp = d - a * Dot(d, a);
    const TVec3 wp = o - (m + a * Dot(o - m, a));
    const float A = Dot(dp, dp), B = Dot(dp, wp), C = Dot(wp, wp) - r * r;
    float s, s0 = 0.0f;
    TVec3 n;
    if (A == 0.0f) {
        // Along the axis: the body is met only from inside; otherwise a cap.
        if (C > 0.0f) return false;
        const float h0 = Dot(a, o - m);
        if (h0 >= -half && h0 <= half) return RecordHit(data, 0.0f, Normalize(-d));
        // The origin is inside the infinite cylinder but past one end, so the cap on that side is
        // the first thing the ray can meet; if the ray points away, RaySphere rejects it.
        const TVec3 cap = h0 < -half ? m - a * half : m + a * half;
        if (!RaySphere(o, d, maxParam, cap, r, s, n)) return false;
        return RecordHit(data, s, n);
    }
    const float disc = B * B - A * C;
    if (disc < 0.0f) return false;
    // Entry into the infinite cylinder. The capsule lies within that cylinder, so an entry past
    // maxParam, or an exit behind the origin, rules out the caps too. From (5,0,0) towards the
    // axis with radius 1: A = 1, B = -5, C = 24, disc = 1, entry at 4.
    s0 = (-B - std::sqrt(disc)) / A;
    if (s0 > maxParam) return false;
    const float s1 = (std::sqrt(disc) - B) / A;
    if (s1 < 0.0f) return false;
    s0 = std::max(s0, 0.0f);
    // Height of the entry point along the axis, measured from the middle. It must be taken after
    // the clamp to 0, so that a ray starting inside the cylinder is judged by where it starts.
    const float h = Dot(a, o + d * s0 - m);
    if (h >= -half && h <= half) {
        const TVec3 radial = wp + dp * s0;
        return RecordHit(data, s0, Dot(radial, radial) > 0.0f ? Normalize(radial) : Normalize(-dp));
    }
    // A ray beyond an end can enter the capsule only through that end's cap, since the cap covers
    // the whole end disc. The opposite cap therefore needs no test.
    const TVec3 cap = h < -half ? m - a * half : m + a * half;
    if (!RaySphere(o, d, maxParam, cap, r, s, n)) return false;
    return RecordHit(data, s, n);
}
void TShapeCapsule::SetDirty() {
    mBoundingRadius = mRadius + mHeight * 0.5f;
    mInnerRadius = mRadius;
}

// Box ------------------------------------------------------------------------

void TShapeBox::ComputeAABB(const TMat34& s2w, col::GAABB<3u>& out) const {
    // Kept in registers: a half-size array filled a float at a time and read
    // back as a vector stalls on its stores.
    const auto halfRow = [&](unsigned i) {
        // World half extent along axis i: row i of the rotation in absolute value, times the half
        // sizes. A box of half sizes 1 turned 45 degrees about z reaches about 1.41 in x and y and
        // 1 in z.
        return std::fabs(s2w.m[4 * i]) * mHalfSizes.x + std::fabs(s2w.m[4 * i + 1]) * mHalfSizes.y +
               std::fabs(s2w.m[4 * i + 2]) * mHalfSizes.z;
    };
    AabbAround(s2w.GetTranslation(), TVec3(halfRow(0), halfRow(1), halfRow(2)), out);
}
float TShapeBox::ComputeVolume() const { return 8.0f * mHalfSizes.x * mHalfSizes.y * mHalfSizes.z; }
TMat33 TShapeBox::ComputeLocalInertia(float mass) const {
    // m (b² + c²) / 12 over full edge lengths, i.e. m (hy² + hz²) / 3 over half sizes.
    const float x2 = mHalfSizes.x * mHalfSizes.x, y2 = mHalfSizes.y * mHalfSizes.y, z2 = mHalfSizes.z * mHalfSizes.z;
    return TMat33::Diagonal(mass * (y2 + z2) / 3.0f, mass * (z2 + x2) / 3.0f, mass * (x2 + y2) / 3.0f);
}
bool TShapeBox::ProjectSphereSet(const TMat34& s2w, unsigned count, const TVec3* centres, unsigned numRadii,
                                 const float* radii, col::TProjectionData* out) const {
    bool pushed = false;
    for (unsigned i = 0; i < count; ++i) {
        // A fresh manifold for each sphere keeps one contact's normal and depth from reaching the
        // next.
        col::TContactManifold m;
        if (!col::ContactSphereVsBox(centres[i], RadiusOf(i, numRadii, radii), s2w, mHalfSizes, m, nullptr)) continue;
        Push(out[i], m.mNormal * m.mDepth);
        pushed = true;
    }
    return pushed;
}
bool TShapeBox::TestRay(const TMat34& s2w, const TVec3& o, const TVec3& d, float maxParam,
                        col::TRayCollisionData& data) const {
    const TVec3 q = col::InvTransform(s2w, o), e = col::InvRotate(s2w, d);
    // Interval of the ray inside the slabs handled so far; entry is the axis whose slab was
    // entered last, which is the face that is hit. With half size 1, origin x = -3 and direction
    // +x, the slab gives 4 and 2, swapped to 2 and 4: entry at 2 through the -x face.
    float start = 0.0f, end = maxParam;
    unsigned entry = 0;
    for (unsigned i = 0; i < 3; ++i) {
        // Nearly parallel to this pair of faces: dividing would blow up, so the axis only decides
        // whether the origin lies between them and leaves the interval alone.
        if (std::fabs(e[i]) < 0.001f) {
            if (std::fabs(q[i]) > mHalfSizes[i]) return false;
            continue;
        }
        float t1 = (mHalfSizes[i] - q[i]) / e[i], t2 = (-mHalfSizes[i] - q[i]) / e[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > start) {
            start = t1;
            entry = i;
        }
        end = std::min(end, t2);
        if (start > end) return false;
    }
    // The loop already ensures this for any axis it clipped; the check decides the outcome when
    // all three were skipped, as with a zero direction.
    if (!(start <= maxParam && end >= 0.0f)) return false;
    TVec3 n = col::Column(s2w, entry);
    // The face entered is on the origin's side of the box, so the origin's sign gives the outward
    // direction. A ray starting inside never raises start and reports local x, signed the same
    // way.
    if (q[entry] < 0.0f) n = -n;
    return RecordHit(data, std::max(start, 0.0f), n);
}
void TShapeBox::SetDirty() {
    mBoundingRadius = Length(mHalfSizes);
    mInnerRadius = std::min(std::min(mHalfSizes.x, mHalfSizes.y), mHalfSizes.z);
}
void TShapeBox::ComputeVertices(const TMat34& s2w, TVec3* out) const { col::ComputeBoxVertices(s2w, mHalfSizes, out); }

// Plane ----------------------------------------------------------------------

void TShapePlane::ComputeAABB(const TMat34& s2w, col::GAABB<3u>& out) const {
    // The plane's normal is its local z. An infinite plane has no finite box, so 1000 units each
    // way stand in for it; only a normal along a world axis allows a tighter one.
    const TVec3 n = col::Column(s2w, 2), t = s2w.GetTranslation();
    unsigned small = 0, axis = 0;
    for (unsigned i = 0; i < 3; ++i) {
        if (std::fabs(n[i]) <= 0.000001f) {
            ++small;
        } else {
            axis = i;
        }
    }
    TVec3 half(1000.0f, 1000.0f, 1000.0f), centre = t;
    if (small == 2) {
        if (mHalfSpace) {
            // Moves the box into the solid side while keeping one unit above the surface: with the
            // normal along +z and the plane at z = 0 it spans -1999 to 1.
            centre = t - n * 999.0f;
        } else {
            half[axis] = 1.0f;
        }
    }
    AabbAround(centre, half, out);
}
bool TShapePlane::ProjectSphereSet(const TMat34& s2w, unsigned count, const TVec3* centres, unsigned numRadii,
                                   const float* radii, col::TProjectionData* out) const {
    const TVec3 n = col::Column(s2w, 2);
    bool pushed = false;
    for (unsigned i = 0; i < count; ++i) {
        const float rho = RadiusOf(i, numRadii, radii);
        // Signed distance of the centre. Only the normal comes from s2w; the position comes from
        // mOffset, not from the translation that ComputeAABB uses.
        const float s = Dot(n, centres[i]) + mOffset;
        if (mHalfSpace) {
            if (s - rho < 0.0f) {
                // The solid side pushes out from any depth: s = -3 with radius 1 moves the centre
                // by 4, to one radius above the surface.
                Push(out[i], n * (-(s - rho)));
                pushed = true;
            }
        } else if (s < 0.0f) {
            if (rho > -s) {
                // A two-sided plane pushes a sphere back to the side its centre is on. With s =
                // -0.25 and radius 1 the push is 0.75 against the normal, leaving the centre at
                // -1.
                Push(out[i], n * (-(rho + s)));
                pushed = true;
            }
        } else if (rho > s) {
            Push(out[i], n * (rho - s));
            pushed = true;
        }
    }
    return pushed;
}
// Treats the plane as a surface whether or not mHalfSpace is set: it can be hit from both sides,
// and the normal reported is the plane's own rather than one facing the ray.
bool TShapePlane::TestRay(const TMat34& s2w, const TVec3& o, const TVec3& d, float maxParam,
                          col::TRayCollisionData& data) const {
    const TVec3 n = col::Column(s2w, 2);
    const float sn = Dot(n, o) + mOffset, den = Dot(n, d);
    // A ray along the plane has no single crossing, so it hits, at 0, only if it starts on the
    // plane within the length tolerance.
    if (std::fabs(den) <= col::sEpsilonDirection) {
        if (std::fabs(sn) < col::sEpsilonLength) return RecordHit(data, 0.0f, n);
        return false;
    }
    const float s = -sn / den;
    if (s < 0.0f || s > maxParam) return false;
    return RecordHit(data, s, n);
}
void TShapePlane::SetDirty() {
    mBoundingRadius = 1000.0f;
    mInnerRadius = 0.0f;
}

// Convex mesh ----------------------------------------------------------------

void TShapeConvexTriMesh::ComputeAABB(const TMat34& s2w, col::GAABB<3u>& out) const {
    // Seeding with the translation means the box always contains the shape's origin, even if the
    // vertices lie to one side, and a mesh without vertices yields a single point.
    out.mMin = out.mMax = s2w.GetTranslation();
    for (uint32_t v = 0; v < mMesh->mNumVertices; ++v) {
        const TVec3 p = s2w.TransformPoint(mMesh->VertexPos(v));
        for (unsigned i = 0; i < 3; ++i) {
            out.mMin[i] = std::min(out.mMin[i], p[i]);
            out.mMax[i] = std::max(out.mMax[i], p[i]);
        }
    }
}
float TShapeConvexTriMesh::ComputeVolume() const { return mMesh->mVolume; }
TVec3 TShapeConvexTriMesh::ComputeLocalCoM() const { return mMesh->mCenterOfMass; }
TMat33 TShapeConvexTriMesh::ComputeLocalInertia(float mass) const {
    TMat33 r;
    // The stored tensor is scaled by density, mass over volume; a mesh with zero volume gets a
    // zero tensor.
    const float scale = mMesh->mVolume != 0.0f ? mass / mMesh->mVolume : 0.0f;
    for (unsigned i = 0; i < 9; ++i) r.m[i] = mMesh->mNormalizedInertia[i] * scale;
    return r;
}
bool TShapeConvexTriMesh::TestRay(const TMat34& s2w, const TVec3& o, const TVec3& d, float maxParam,
                                  col::TRayCollisionData& data) const {
    col::Ray3f ray;
    // The ray is moved into mesh space instead of moving the tree. Its direction is not
    // renormalized, so the parameter found holds in world space and only the normal has to be
    // rotated back.
    ray.mOrigin = col::InvTransform(s2w, o);
    ray.mDirection = col::InvRotate(s2w, d);
    ray.mMin = 0.0f;
    ray.mMax = maxParam;
    float t;
    const int face = col::HitRay(mMesh->mTree, ray, -1, t);
    if (face < 0) {
        // Unlike the primitives, a miss clears the hits already in data and a hit replaces them,
        // so sharing one struct across several shapes does not accumulate here.
        data.mNumHits = 0;
        data.mParam = 0.0f;
        return false;
    }
    data.mNumHits = 1;
    data.mParam = t;
    data.mNormal = s2w.TransformVector(mMesh->mFaces[face].mNormal);
    return true;
}
void TShapeConvexTriMesh::SetDirty() {
    // Bounding radius about the local origin, measured from the vertices.
    float r2 = 0.0f;
    for (uint32_t v = 0; v < mMesh->mNumVertices; ++v) {
        const TVec3& p = mMesh->VertexPos(v);
        r2 = std::max(r2, Dot(p, p));
    }
    mBoundingRadius = std::sqrt(r2);
    mInnerRadius = mMesh->mInnerRadius;
}

// Ground mesh ----------------------------------------------------------------

void TShapeGroundTriMesh::ComputeAABB(const TMat34&, col::GAABB<3u>& out) const {
    out.mMin = mMesh->mAabbMin;
    out.mMax = mMesh->mAabbMax;
}
// Centres the sphere on the mesh's box, matching the half diagonal that SetDirty stores. A box of
// 6 by 8 by 0 has a diagonal of 10 and so a radius of 5.
void TShapeGroundTriMesh::ComputeBoundingSphere(const TMat34&, TVec3& centre, float& radius) const {
    centre = (mMesh->mAabbMin + mMesh->mAabbMax) * 0.5f;
    radius = mBoundingRadius;
}
// The transform is ignored, as in the bounds: the mesh's coordinates are taken as world
// coordinates, so ray and normal need no conversion.
bool TShapeGroundTriMesh::TestRay(const TMat34&, const TVec3& o, const TVec3& d, float maxParam,
                                  col::TRayCollisionData& data) const {
    col::Ray3f ray;
    ray.mOrigin = o;
    ray.mDirection = d;
    ray.mMin = 0.0f;
    ray.mMax = maxParam;
    float t;
    const int face = col::HitRay(mMesh->mTree, ray, -1, t);
    if (face < 0) {
        data.mNumHits = 0;
        data.mParam = 0.0f;
        return false;
    }
    data.mNumHits = 1;
    data.mParam = t;
    data.mNormal = mMesh->mFaces[face].mNormal;
    return true;
}
bool TShapeGroundTriMesh::TestRayWithCache(const TVec3& o, const TVec3& d, float maxParam, float& param, TVec3& point,
                                           TVec3& normal, unsigned& face) const {
    col::Ray3f ray;
    ray.mOrigin = o;
    ray.mDirection = d;
    ray.mMin = 0.0f;
    ray.mMax = maxParam;
    float t;
    // On entry face is a guess, typically the face hit last time; an index outside the mesh
    // becomes -1, no hint. On a miss all outputs, face included, keep their values, so the guess
    // survives for the next call.
    const int hint = face < mMesh->mNumFaces ? int(face) : -1;
    const int hit = col::HitRay(mMesh->mTree, ray, hint, t);
    if (hit < 0) return false;
    face = unsigned(hit);
    param = t;
    point = o + d * t;
    normal = mMesh->mFaces[hit].mNormal;
    return true;
}
void TShapeGroundTriMesh::SetDirty() {
    mBoundingRadius = Length(mMesh->mAabbMax - mMesh->mAabbMin) * 0.5f;
    mInnerRadius = 0.0f;
}

// Tests against a ground mesh ------------------------------------------------

namespace {

// Chooses one of four tests: a face list limits the work to those faces, otherwise the whole mesh
// goes through the dispatcher; a manifold asks for contacts, its absence for a plain overlap
// answer. The cache is used only for contacts. Being a template, it passes on the concrete shape
// type the overloads are selected by.
template <class TShape>
bool ShapeVsGround(const TShape* shape, const TMat34& s2w, const TShapeGroundTriMesh* mesh, const TMat34& meshS2W,
                   const uint16_t* faces, unsigned count, col::TContactManifold* manifold, col::TPairCache* cache) {
    if (faces != nullptr) {
        if (manifold != nullptr) return ContactSubMesh(shape, s2w, mesh, meshS2W, faces, count, *manifold, cache);
        return OverlapSubMesh(shape, s2w, mesh, meshS2W, faces, count);
    }
    if (manifold != nullptr) {
        return SPairwiseTestDispatcher::Contact(shape, s2w, mesh, meshS2W, *manifold, cache);
    }
    return SPairwiseTestDispatcher::Overlap(shape, s2w, mesh, meshS2W, nullptr);
}

}  // namespace

// The unnamed cache parameter is ignored; the last one is what reaches the contact tests.
bool TShapeSphere::TestVsTriMesh(const TMat34& s2w, const TShapeGroundTriMesh* mesh, const TMat34& meshS2W,
                                 const uint16_t* faces, unsigned count, col::TPairCache*,
                                 col::TContactManifold* manifold, col::TPairCache* cache) const {
    return ShapeVsGround(this, s2w, mesh, meshS2W, faces, count, manifold, cache);
}
bool TShapeCapsule::TestVsTriMesh(const TMat34& s2w, const TShapeGroundTriMesh* mesh, const TMat34& meshS2W,
                                  const uint16_t* faces, unsigned count, col::TPairCache*,
                                  col::TContactManifold* manifold, col::TPairCache* cache) const {
    return ShapeVsGround(this, s2w, mesh, meshS2W, faces, count, manifold, cache);
}
bool TShapeBox::TestVsTriMesh(const TMat34& s2w, const TShapeGroundTriMesh* mesh, const TMat34& meshS2W,
                              const uint16_t* faces, unsigned count, col::TPairCache*, col::TContactManifold* manifold,
                              col::TPairCache* cache) const {
    return ShapeVsGround(this, s2w, mesh, meshS2W, faces, count, manifold, cache);
}

}  // namespace phy
}  // namespace vdl
