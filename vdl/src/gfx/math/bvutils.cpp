/*
 * Tests boxes, spheres, frustums, rays, triangles and slab volumes against each other, and builds
 * slab volumes with their corners and edges. Plane normals point inwards, so a negative plane
 * distance means outside, while a slab holds the points whose projection on its normal lies
 * between its minimum and maximum. Corner and edge searches intersect slabs three at a time and
 * keep the points that the remaining slabs also hold. The two caching classes redo their work only
 * when the input differs from the one they kept.
 */
#include "gfx/bvutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vdl {
namespace gfx {
namespace math {

namespace {

// The sign is right for a normal of any length, but the value is a true distance only for a unit
// normal, which the sphere test against a frustum relies on when it adds the radius.
float PlaneDistance(const GVec4<float>& plane, const GVec3<float>& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// Tests only the corner furthest along the normal: if that one is outside, so is the whole box.
// For the plane (1, 0, 0, -5) and a box with x from 1 to 4, the corner has x = 4 and distance -1,
// so the box is outside.
bool BoxOutsidePlane(const TAABB& box, const GVec4<float>& plane) {
    const GVec3<float> far(plane.x >= 0.0f ? box.mMax.x : box.mMin.x, plane.y >= 0.0f ? box.mMax.y : box.mMin.y,
                           plane.z >= 0.0f ? box.mMax.z : box.mMin.z);
    return PlaneDistance(plane, far) < 0.0f;
}

// True when p is within every slab of vol except the three of the triple.
bool WithinOtherSlabs(const CSlabVol& vol, unsigned i, unsigned j, unsigned k, const GVec3<float>& p) {
    for (unsigned s = 0; s < vol.mNumSlabs; ++s) {
        // The point was computed on the bounds of these three slabs, so testing them again could
        // reject it through rounding.
        if (s == i || s == j || s == k) continue;
        const float d = Dot(vol.mSlabs[s].mNormal, p);
        if (d < vol.mSlabs[s].mMin || d > vol.mSlabs[s].mMax) return false;
    }
    return true;
}

// One corner of a face while GetEdges orders the face: its unit direction from the centroid and
// its angle around the slab normal.
struct TSortData {
    GVec3<float> position;
    GVec3<float> direction;
    float angle;
};

}  // namespace

unsigned Fac(unsigned n) {
    static const unsigned kTable[13] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800, 479001600};
    // 12! is the last factorial that fits 32 bits; a larger n gives 0.
    return n <= 12 ? kTable[n] : 0;
}

// Sums the squared distance from the centre to the nearest point of the box, axis by axis. An axis
// on which the centre is within the box adds nothing, so a centre inside gives 0; touching counts
// as a hit.
bool TestIntersection(const TAABB& box, const TBoundingSphere<float>& sphere) {
    float dist2 = 0.0f;
    for (unsigned a = 0; a < 3; ++a) {
        const float c = sphere.mCenter[a];
        if (c < box.mMin[a]) dist2 += (c - box.mMin[a]) * (c - box.mMin[a]);
        else if (c > box.mMax[a]) dist2 += (c - box.mMax[a]) * (c - box.mMax[a]);
    }
    return dist2 <= sphere.mRadius * sphere.mRadius;
}
bool TestIntersection(const TBoundingSphere<float>& sphere, const TAABB& box) { return TestIntersection(box, sphere); }

bool TestIntersection(const TBoundingSphere<float>& a, const TBoundingSphere<float>& b) {
    const GVec3<float> d = a.mCenter - b.mCenter;
    const float r = a.mRadius + b.mRadius;
    return Dot(d, d) <= r * r;
}

bool TestIntersection(const TAABB& a, const TAABB& b) {
    for (unsigned k = 0; k < 3; ++k) {
        if (!(a.mMin[k] <= b.mMax[k] && a.mMax[k] >= b.mMin[k])) return false;
    }
    return true;
}

// Bit i of the mask enables plane i, and the loop ends once no enabled bits remain. True means
// that no single enabled plane has the whole box outside it.
bool TestIntersection(const TAABB& box, const GVec4<float>* first, const GVec4<float>* last, unsigned mask) {
    for (unsigned bit = 0; first != last && mask != 0; ++first, ++bit, mask >>= 1) {
        if ((mask & 1u) != 0 && BoxOutsidePlane(box, *first)) return false;
    }
    return true;
}
bool TestIntersection(const TAABB& box, const TFrustum& f) { return TestIntersection(box, f.mPlanes, f.mPlanes + 6, 0x3Fu); }
bool TestIntersection(const TFrustum& f, const TAABB& box) { return TestIntersection(box, f); }

bool TestIntersection(const TBoundingSphere<float>& sphere, const TFrustum& f) {
    for (const GVec4<float>& plane : f.mPlanes) {
        if (PlaneDistance(plane, sphere.mCenter) + sphere.mRadius < 0.0f) return false;
    }
    return true;
}
bool TestIntersection(const TFrustum& f, const TBoundingSphere<float>& sphere) { return TestIntersection(sphere, f); }

// Needs a unit dir, since tc is used as the distance along the ray to the point closest to the
// centre. From the origin along x, a sphere at x = 5 with radius 2 gives tc = 5, th = 2 and t = 3.
// On a miss t is left untouched.
bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const TBoundingSphere<float>& sphere,
                      float& t) {
    const GVec3<float> l = sphere.mCenter - origin;
    const float tc = Dot(l, dir);
    const float l2 = Dot(l, l);
    const float r2 = sphere.mRadius * sphere.mRadius;
    if (tc < 0.0f && l2 > r2) return false;
    const float d2 = l2 - tc * tc;
    if (d2 > r2) return false;
    const float th = std::sqrt(r2 - d2);
    // From outside the first hit is the entry point; from inside the entry lies behind the origin,
    // so the exit is taken.
    t = l2 > r2 ? tc - th : tc + th;
    return true;
}

bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const GVec3<float>& v0,
                      const GVec3<float>& v1, const GVec3<float>& v2, float& t) {
    const GVec3<float> e1 = v1 - v0, e2 = v2 - v0;
    const GVec3<float> p = Cross(dir, e2);
    const float det = Dot(e1, p);
    // Rejects triangles seen from behind, whose det is negative, along with rays nearly parallel
    // to the triangle.
    if (det < 1e-4f) return false;
    const GVec3<float> s = origin - v0;
    const float u = Dot(s, p);
    // u and v are still scaled by det, so they are compared with det instead of 1 and the division
    // waits until a hit is certain.
    if (u < 0.0f || u > det) return false;
    const GVec3<float> q = Cross(s, e1);
    const float v = Dot(dir, q);
    if (v < 0.0f || u + v > det) return false;
    t = Dot(e2, q) / det;
    return t >= 0.0f;
}

// Narrows one interval of the line parameter slab by slab. It starts unbounded both ways, so parts
// of the line behind the point count too.
bool TestIntersection(const TSlab* first, const TSlab* last, const GVec3<float>& point, const GVec3<float>& dir) {
    float tNear = -kBigFloat, tFar = kBigFloat;
    for (; first != last; ++first) {
        const float k = Dot(first->mNormal, dir);
        const float s = Dot(first->mNormal, point);
        // A line parallel to the slab never crosses its bounds: it is either within them all along
        // or misses, and dividing by k would be meaningless.
        if (std::fabs(k) <= 1e-6f) {
            if (s < first->mMin || s > first->mMax) return false;
            continue;
        }
        float t0 = (first->mMin - s) / k, t1 = (first->mMax - s) / k;
        // A negative k meets the maximum bound first.
        if (t0 > t1) std::swap(t0, t1);
        tFar = std::min(tFar, t1);
        tNear = std::max(tNear, t0);
        if (tFar < tNear) return false;
    }
    return true;
}

bool IsInside(const TSlab* first, const TSlab* last, const GVec3<float>& p, unsigned mask) {
    for (unsigned i = 0; first != last; ++first, ++i) {
        // The check on i comes before the shift, because shifting by 32 or more is undefined.
        if (i < 32 && (mask & (1u << i)) == 0) continue;
        if (i >= 32) break;
        const float d = Dot(first->mNormal, p);
        if (d < first->mMin || d > first->mMax) return false;
    }
    return true;
}

// Solves n·x = w for the three planes by Cramer's rule. Planes (1, 0, 0, 2), (0, 1, 0, 3) and (0,
// 0, 1, 4) give (2, 3, 4), so a caller whose planes mean n·x + w = 0 must negate the result.
bool GetIntersection(const GVec4<float>& p1, const GVec4<float>& p2, const GVec4<float>& p3, GVec3<float>& out) {
    const GVec3<float> n1 = p1.xyz(), n2 = p2.xyz(), n3 = p3.xyz();
    const GVec3<float> c23 = Cross(n2, n3);
    const float det = Dot(n1, c23);
    // A determinant near 0 means the normals lie close to one plane and there is no single common
    // point; out stays unwritten.
    if (std::fabs(det) <= 1e-6f) return false;
    out = (c23 * p1.w + Cross(n3, n1) * p2.w + Cross(n1, n2) * p3.w) / det;
    return true;
}

// Writes eight corners, one for each choice of bounds. Bits 4, 2 and 1 of the index select the
// maximum of a, b and c, so corner 5 is on a's maximum, b's minimum and c's maximum; GetEdges
// decodes this order.
bool GetIntersection(const TSlab& a, const TSlab& b, const TSlab& c, GVec3<float>* out) {
    const GVec3<float> cbc = Cross(b.mNormal, c.mNormal), cca = Cross(c.mNormal, a.mNormal),
                       cab = Cross(a.mNormal, b.mNormal);
    const float det = Dot(a.mNormal, cbc);
    if (std::fabs(det) <= 1e-6f) return false;
    for (unsigned k = 0; k < 8; ++k) {
        const float wa = (k & 4u) ? a.mMax : a.mMin;
        const float wb = (k & 2u) ? b.mMax : b.mMin;
        const float wc = (k & 1u) ? c.mMax : c.mMin;
        out[k] = (cbc * wa + cca * wb + cab * wc) / det;
    }
    return true;
}

// A corner where more than three slabs meet is written once for each trio that yields it. The
// search stops when out is full, and fewer than three slabs give 0.
unsigned GetVertexs(const CSlabVol& vol, GVec3<float>* out, unsigned capacity) {
    unsigned count = 0;
    const unsigned n = vol.mNumSlabs;
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = i + 1; j < n; ++j) {
            for (unsigned k = j + 1; k < n; ++k) {
                GVec3<float> corners[8];
                if (!GetIntersection(vol.mSlabs[i], vol.mSlabs[j], vol.mSlabs[k], corners)) continue;
                for (const GVec3<float>& p : corners) {
                    if (!WithinOtherSlabs(vol, i, j, k, p)) continue;
                    if (count >= capacity) return count;
                    out[count++] = p;
                }
            }
        }
    }
    return count;
}

// The returned pointer leads into this object, so a later call with different slabs overwrites the
// corners behind it.
unsigned CSlabVolCorners::Get(const CSlabVol& vol, const GVec3<float>*& corners) {
    if (!mValid || !SameSlabs(vol, mVol)) {
        mCount = GetVertexs(vol, mCorners, kCapacity);
        mVol = vol;
        mValid = true;
        ++mSearches;
    }
    corners = mCorners;
    return mCount;
}

void GetEdges(const CSlabVol& vol, std::vector<GVec3<float> >& out) {
    const unsigned n = vol.mNumSlabs;
    if (n < 3) return;
    std::vector<GVec3<float> > corners;
    corners.reserve(size_t(n) * (n - 1) * (n - 2) / 6 * 8);
    // Each slab bounds two faces: 2 * i for its minimum and 2 * i + 1 for its maximum.
    std::vector<std::vector<unsigned> > faces(2 * n);
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = i + 1; j < n; ++j) {
            for (unsigned k = j + 1; k < n; ++k) {
                GVec3<float> cube[8];
                if (!GetIntersection(vol.mSlabs[i], vol.mSlabs[j], vol.mSlabs[k], cube)) continue;
                for (unsigned c = 0; c < 8; ++c) {
                    if (!WithinOtherSlabs(vol, i, j, k, cube[c])) continue;
                    // Nearly equal corners from different trios share one index, which lets the
                    // duplicates in a face be removed by index.
                    unsigned index = 0;
                    while (index < corners.size() && !numeric::approx_eq(corners[index], cube[c])) ++index;
                    if (index == corners.size()) corners.push_back(cube[c]);
                    faces[2 * i + ((c >> 2) & 1u)].push_back(index);
                    faces[2 * j + ((c >> 1) & 1u)].push_back(index);
                    faces[2 * k + (c & 1u)].push_back(index);
                }
            }
        }
    }
    std::vector<TSortData> sorted;
    for (unsigned f = 0; f < 2 * n; ++f) {
        std::vector<unsigned>& face = faces[f];
        // std::unique drops only neighbouring duplicates, so the indices must be sorted first.
        std::sort(face.begin(), face.end());
        face.erase(std::unique(face.begin(), face.end()), face.end());
        if (face.empty()) continue;
        const GVec3<float>& normal = vol.mSlabs[f / 2].mNormal;
        GVec3<float> centroid;
        for (unsigned index : face) centroid += corners[index];
        centroid = centroid / static_cast<float>(face.size());
        sorted.clear();
        for (unsigned index : face) {
            sorted.push_back(TSortData{corners[index], Normalize(corners[index] - centroid), 0.0f});
        }
        const GVec3<float> reference = sorted[0].direction;
        for (size_t s = 1; s < sorted.size(); ++s) {
            // Rounding can push the dot product just past 1, where acos would return NaN.
            const float cosine = std::max(-1.0f, std::min(1.0f, Dot(reference, sorted[s].direction)));
            const float angle = std::acos(cosine);
            // acos covers only half a turn, so the side of the reference, read along the normal,
            // decides whether to take the rest of the full turn. The small tolerance keeps a
            // directly opposite corner at about pi.
            sorted[s].angle = Dot(normal, Cross(sorted[s].direction, reference)) >= -1e-6f
                                  ? angle
                                  : 2.0f * static_cast<float>(M_PI) - angle;
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TSortData& a, const TSortData& b) { return a.angle < b.angle; });
        const size_t before = out.size();
        for (size_t s = 0; s < sorted.size(); ++s) {
            const GVec3<float>& a = sorted[s].position;
            // The modulo joins the last corner back to the first.
            const GVec3<float>& b = sorted[(s + 1) % sorted.size()].position;
            bool seen = false;
            // Adjacent faces share an edge and may walk it in opposite directions, so both orders
            // are compared with the pairs stored before this face.
            for (size_t e = 0; e + 1 < before && !seen; e += 2) {
                seen = (numeric::approx_eq(out[e], a) && numeric::approx_eq(out[e + 1], b)) ||
                       (numeric::approx_eq(out[e], b) && numeric::approx_eq(out[e + 1], a));
            }
            if (!seen) {
                out.push_back(a);
                out.push_back(b);
            }
        }
    }
}

CSlabVol ComputeBoundingVolume(const GMat4x4<float>& worldToClip) {
    const TFrustum f(worldToClip);
    enum { kLeft, kRight, kBottom, kTop, kNear, kFar };
    GVec3<float> c1, c2;
    GetIntersection(f.mPlanes[kRight], f.mPlanes[kTop], f.mPlanes[kFar], c1);
    GetIntersection(f.mPlanes[kLeft], f.mPlanes[kBottom], f.mPlanes[kFar], c2);
    // GetIntersection solves n·x = w, while these planes hold n·x + w = 0, so the corners come out
    // with the wrong sign.
    c1 = -c1;
    c2 = -c2;
    CSlabVol vol;
    const struct {
        int plane;
        const GVec3<float>* corner;
    } order[5] = {{kLeft, &c1}, {kRight, &c2}, {kBottom, &c1}, {kTop, &c2}, {kNear, &c1}};
    for (const auto& o : order) {
        const GVec4<float>& p = f.mPlanes[o.plane];
        // Inside means n·x >= -w, which gives the minimum; the maximum is the projection of a far
        // corner on the opposite side. The near slab's maximum thereby stands in for the far
        // plane, so five slabs are enough.
        vol.Append(TSlab(p.xyz(), -p.w, Dot(p.xyz(), *o.corner)));
    }
    return vol;
}

const CSlabVol& CKeptFrustumVolume::Get(const GMat4x4<float>& worldToClip) {
    // The comparison is bitwise, so 0 and -0 count as different and merely cause a rebuild.
    if (!mValid || std::memcmp(&worldToClip, &mMatrix, sizeof mMatrix) != 0) {
        mVol = ComputeBoundingVolume(worldToClip);
        mMatrix = worldToClip;
        mValid = true;
    }
    return mVol;
}

CSlabVol ComputeBoundingVolume(const dtl::TBaseStrideIterator& spheres) {
    CSlabVol vol;
    const GVec3<float> axes[3] = {GVec3<float>(1, 0, 0), GVec3<float>(0, 1, 0), GVec3<float>(0, 0, 1)};
    // The bounds start inverted so that the first sphere sets both. With no spheres, or elements
    // of another type, they stay inverted and the volume holds nothing.
    for (const GVec3<float>& axis : axes) vol.Append(TSlab(axis, kBigFloat, -kBigFloat));
    const bool sphereType = spheres.type() == dtl::TypeId<TBoundingSphere<float> >() ||
                            spheres.type() == dtl::TypeId<const TBoundingSphere<float> >();
    if (!sphereType) return vol;
    const uint32_t count = spheres.size();
    for (uint32_t e = 0; e < count; ++e) {
        // The stride is in bytes and need not equal the size of a sphere.
        const auto* s = reinterpret_cast<const TBoundingSphere<float>*>(static_cast<const char*>(spheres.begin()) +
                                                                         uintptr_t(spheres.stride()) * e);
        for (uint32_t k = 0; k < 3; ++k) {
            TSlab& slab = vol.mSlabs[k];
            const float d = Dot(slab.mNormal, s->mCenter);
            // Spheres at x = 1 with radius 1 and at x = 4 with radius 2 give the x slab a minimum
            // of 0 and a maximum of 6.
            slab.mMin = std::min(slab.mMin, d - s->mRadius);
            slab.mMax = std::max(slab.mMax, d + s->mRadius);
        }
    }
    return vol;
}

}  // namespace math
}  // namespace gfx
}  // namespace vdl
