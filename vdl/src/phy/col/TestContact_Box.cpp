#include "phy/col/TestContact.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "phy/col/BoxPairFrame.h"
#include "phy/col/ClosestPoints.h"

namespace vdl {
namespace phy {
namespace col {

TBoxVoronoiRegion SBoxVR[27];

namespace {

float ClampTo(float v, float h) { return v < -h ? -h : (v > h ? h : v); }
TVec3 ClampBox(const TVec3& l, const TVec3& e) { return TVec3(ClampTo(l.x, e.x), ClampTo(l.y, e.y), ClampTo(l.z, e.z)); }

unsigned RegionOf(const TVec3& l, const TVec3& e) {
    unsigned idx = 0;
    for (unsigned k = 0; k < 3; ++k) {
        const unsigned code = l[k] > e[k] ? 1u : (l[k] < -e[k] ? 2u : 0u);
        idx = idx * 3 + code;
    }
    return idx;
}

// Clips [lo, hi] of p0 + tau u against the slab |x_k| <= e_k; false when empty.
bool ClipSlab(const TVec3& p0, const TVec3& u, const TVec3& e, unsigned k, float& lo, float& hi) {
    if (std::fabs(u[k]) < 0.001f) return std::fabs(p0[k]) <= e[k];
    float t1 = (-e[k] - p0[k]) / u[k], t2 = (e[k] - p0[k]) / u[k];
    if (t1 > t2) std::swap(t1, t2);
    lo = std::max(lo, t1);
    hi = std::min(hi, t2);
    return lo <= hi;
}

float Slope(const TVec3& x, const TVec3& w, const TVec3& e) { return Dot(x - ClampBox(x, e), w); }

}  // namespace

void InitBoxVoronoiRegionsTable() {
    for (unsigned idx = 0; idx < 27; ++idx) {
        const unsigned codes[3] = {idx / 9, (idx / 3) % 3, idx % 3};
        TBoxVoronoiRegion& r = SBoxVR[idx];
        r.mDir = r.mEdgeDir = TVec3();
        unsigned nonzero = 0;
        for (unsigned k = 0; k < 3; ++k) nonzero += codes[k] != 0 ? 1u : 0u;
        r.mKind = nonzero == 0 ? 3 : int32_t(nonzero - 1);
        for (unsigned k = 0; k < 3; ++k) {
            const float sign = codes[k] == 1 ? 1.0f : (codes[k] == 2 ? -1.0f : 0.0f);
            if (r.mKind == 1 && codes[k] == 0) {
                r.mDir[k] = 1.0f;
                r.mEdgeDir[k] = -1.0f;
            } else {
                r.mDir[k] = sign;
            }
        }
    }
}

void InitStaticStuff() { InitBoxVoronoiRegionsTable(); }

bool ContactSphereVsBox(const TVec3& c, float r, const TMat34& box, const TVec3& e, TContactManifold& m,
                        TPairCache* cache) {
    const TVec3 l = InvTransform(box, c);
    if (cache != nullptr && (cache->mFlags & 1) != 0) {
        if (Dot(cache->mPlaneNormal, l) + cache->mPlaneOffset > r) return false;
    }
    const TBoxVoronoiRegion& rec = SBoxVR[RegionOf(l, e)];
    TVec3 q, nu;
    switch (rec.mKind) {
        case 0:
            q = ClampBox(l, e);
            nu = rec.mDir;
            break;
        case 1:
            q = ClampBox(l, e);
            nu = Normalize(l - q);
            break;
        case 2:
            q = TVec3(rec.mDir.x * e.x, rec.mDir.y * e.y, rec.mDir.z * e.z);
            nu = Normalize(l - q);
            break;
        default: {
            const TVec3 g(std::fabs(e.x - std::fabs(l.x)), std::fabs(e.y - std::fabs(l.y)),
                          std::fabs(e.z - std::fabs(l.z)));
            const unsigned axis = (g.x < g.y && g.x < g.z) ? 0u : (g.y < g.z ? 1u : 2u);
            const float sign = l[axis] >= 0.0f ? 1.0f : -1.0f;
            nu = TVec3();
            nu[axis] = sign;
            q = l;
            q[axis] = sign * e[axis];
            break;
        }
    }
    const float offset = Dot(nu, q);
    if (cache != nullptr) {
        cache->mFlags = 1;
        cache->mPlaneNormal = nu;
        cache->mPlaneOffset = -offset;
    }
    const float s = Dot(nu, l) - offset;
    if (!(r > s)) return false;
    const TVec3 n = box.TransformVector(nu);
    m.mNormal = n;
    m.mDepth = r - s;
    m.mNumPoints = 0;
    m.AddPoint(c - n * r, box.TransformPoint(q), n, r - s);
    return true;
}

bool ContactCapsuleVsBox(const TVec3& c, const TVec3& a, float r, float h, const TMat34& box, const TVec3& e,
                         TContactManifold& m, TPairCache*) {
    const TVec3 mid = InvTransform(box, c), u = InvRotate(box, a);
    const TVec3 p0 = mid - u * (h * 0.5f), p1 = mid + u * (h * 0.5f);
    float lo = 0.0f, hi = h;
    bool meets = true;
    for (unsigned k = 0; k < 3 && meets; ++k) meets = ClipSlab(p0, u, e, k, lo, hi);
    m.mNumPoints = 0;
    if (meets) {
        const TVec3 qin = p0 + u * lo, qout = p0 + u * hi;
        unsigned best = 0;
        float bestPush = 0.0f, pushIn = 0.0f, pushOut = 0.0f;
        for (unsigned f = 0; f < 6; ++f) {
            const unsigned k = f / 2;
            const bool plus = (f & 1) == 0;
            const float pi = plus ? e[k] - qin[k] : qin[k] + e[k];
            const float po = plus ? e[k] - qout[k] : qout[k] + e[k];
            const float push = std::max(pi, po);
            if (f == 0 || push < bestPush) {
                best = f;
                bestPush = push;
                pushIn = pi;
                pushOut = po;
            }
        }
        const unsigned k = best / 2;
        const float sign = (best & 1) == 0 ? 1.0f : -1.0f;
        TVec3 nu;
        nu[k] = sign;
        const TVec3 n = box.TransformVector(nu);
        m.mNormal = n;
        m.mDepth = r + bestPush;
        auto put = [&](const TVec3& q) {
            TVec3 onFace = q;
            onFace[k] = sign * e[k];
            m.AddPoint(box.TransformPoint(q - nu * r), box.TransformPoint(onFace), n, r + bestPush);
        };
        if (std::fabs(pushIn - pushOut) <= sEpsilonLength) {
            put(qin);
            put(qout);
        } else {
            put(pushIn >= pushOut ? qin : qout);
        }
        return true;
    }
    const float g0 = Slope(p0, u, e), g1 = Slope(p1, u, e);
    const bool endCase = (g0 > 0.0f && g1 > 0.0f) || (g0 < 0.0f && g1 < 0.0f) || (g0 == 0.0f && g1 == 0.0f);
    auto pointAt = [&](const TVec3& x, const TVec3& nu, float depth) {
        m.AddPoint(box.TransformPoint(x - nu * r), box.TransformPoint(ClampBox(x, e)), box.TransformVector(nu), depth);
    };
    if (!endCase) {
        TVec3 start = p1, w = -u;
        if (g0 < 0.0f && 0.0f < g1) {
            start = p0;
            w = u;
        }
        float blo = 0.0f, bhi = h;
        TVec3 q = start;
        const float stop = h > 0.0f ? sEpsilonLength / h : 0.0f;
        for (int evals = 0; evals < 10 && bhi - blo > stop; ++evals) {
            const float half = (blo + bhi) * 0.5f;
            q = start + w * half;
            const float gamma = Slope(q, w, e);
            if (gamma < 0.0f) {
                blo = half;
            } else if (gamma == 0.0f) {
                blo = bhi = half;
            } else {
                bhi = half;
            }
        }
        const TVec3 delta = q - ClampBox(q, e);
        const float qq = Dot(delta, delta);
        if (!(qq < r * r) || qq == 0.0f) return false;
        const float dist = std::sqrt(qq);
        const TVec3 nu = delta * (1.0f / dist);
        const float depth = r - dist;
        m.mNormal = box.TransformVector(nu);
        m.mDepth = depth;
        const TBoxVoronoiRegion& rec = SBoxVR[RegionOf(q, e)];
        float t0 = 0.0f, t1 = h;
        bool two = false;
        if (rec.mKind == 0 && std::fabs(Dot(u, rec.mDir)) < sEpsilonDirection) {
            two = true;
            for (unsigned k = 0; k < 3 && two; ++k) {
                if (rec.mDir[k] == 0.0f) two = ClipSlab(p0, u, e, k, t0, t1);
            }
        } else if (rec.mKind == 1 && std::fabs(1.0f - std::fabs(Dot(u, rec.mEdgeDir))) < sEpsilonDirection) {
            two = true;
            for (unsigned k = 0; k < 3 && two; ++k) {
                if (rec.mEdgeDir[k] != 0.0f) two = ClipSlab(p0, u, e, k, t0, t1);
            }
        }
        if (two) {
            pointAt(p0 + u * t0, nu, depth);
            pointAt(p0 + u * t1, nu, depth);
        } else {
            pointAt(q, nu, depth);
        }
        return true;
    }
    const TVec3 delta0 = p0 - ClampBox(p0, e), delta1 = p1 - ClampBox(p1, e);
    const float d0 = Dot(delta0, delta0), d1 = Dot(delta1, delta1);
    auto endPoint = [&](const TVec3& p, const TVec3& delta, float dd) {
        const float dist = std::sqrt(dd);
        const TVec3 nu = dist > 0.0f ? delta * (1.0f / dist) : TVec3(0.0f, 0.0f, 1.0f);
        m.mNormal = box.TransformVector(nu);
        m.mDepth = r - dist;
        pointAt(p, nu, r - dist);
    };
    if (std::fabs(d0 - d1) <= sEpsilonLengthSq && std::min(d0, d1) < r * r) {
        const float dist = std::sqrt(d0);
        const TVec3 nu = dist > 0.0f ? delta0 * (1.0f / dist) : TVec3(0.0f, 0.0f, 1.0f);
        m.mNormal = box.TransformVector(nu);
        m.mDepth = r - dist;
        pointAt(p0, nu, r - dist);
        pointAt(p1, nu, r - dist);
        return true;
    }
    if (d0 < d1 && d0 < r * r) {
        endPoint(p0, delta0, d0);
        return true;
    }
    if (d1 < r * r) {
        endPoint(p1, delta1, d1);
        return true;
    }
    return false;
}

unsigned ClipRectangle3DVsCenteredAABB(const TVec3* corners, const TVec3& h, TVec3* out) {
    unsigned count = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const TVec3& p = corners[k];
        const TVec3& q = corners[(k + 1) % 4];
        const TVec3 delta = q - p;
        float lo = 0.0f, hi = 1.0f;
        bool keep = true;
        for (unsigned c = 0; c < 3 && keep; ++c) keep = ClipSlab(p, delta, h, c, lo, hi);
        if (!keep) continue;
        out[count++] = p + delta * lo;
        if (hi != 1.0f) out[count++] = p + delta * hi;
    }
    return count;
}

unsigned OverlapRectangleVerticesVsCenteredAABB(const TVec3* corners, const TVec3& h, TVec3* out) {
    unsigned count = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const TVec3& p = corners[k];
        if (std::fabs(p.x) <= h.x && std::fabs(p.y) <= h.y && std::fabs(p.z) <= h.z) out[count++] = p;
    }
    return count;
}

namespace {

#if defined(__SSE2__)
// Four points, one a lane: x, y and z.
struct TCorners {
    __m128 c[3];
};

// GMat3x4::TransformPoint of each lane, with its products and sums in order.
TCorners TransformCorners(const TMat34& t, const TCorners& p) {
    TCorners w;
#pragma GCC unroll 3
    for (unsigned r = 0; r < 3; ++r) {
        const float* row = &t.m[4 * r];
        w.c[r] = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(row[0]), p.c[0]), _mm_mul_ps(_mm_set1_ps(row[1]), p.c[1])),
                       _mm_mul_ps(_mm_set1_ps(row[2]), p.c[2])),
            _mm_set1_ps(row[3]));
    }
    return w;
}

// InvTransform of each lane, likewise.
TCorners InvTransformCorners(const TMat34& t, const TCorners& w) {
    const __m128 dx = _mm_sub_ps(w.c[0], _mm_set1_ps(t.m[3])), dy = _mm_sub_ps(w.c[1], _mm_set1_ps(t.m[7])),
                 dz = _mm_sub_ps(w.c[2], _mm_set1_ps(t.m[11]));
    TCorners l;
#pragma GCC unroll 3
    for (unsigned k = 0; k < 3; ++k) {
        l.c[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(t.m[k]), dx), _mm_mul_ps(_mm_set1_ps(t.m[4 + k]), dy)),
                            _mm_mul_ps(_mm_set1_ps(t.m[8 + k]), dz));
    }
    return l;
}

// The four corners of the face of half sizes e across axis `axis` on the
// side `sigma`, in the order of the signs below.
TCorners FaceCorners(const TVec3& e, unsigned axis, float sigma) {
    const unsigned next = axis == 2 ? 0u : axis + 1, after = axis == 0 ? 2u : axis - 1;
    TCorners p;
    p.c[axis] = _mm_set1_ps(sigma * e[axis]);
    p.c[next] = _mm_mul_ps(_mm_setr_ps(1, -1, -1, 1), _mm_set1_ps(e[next]));
    p.c[after] = _mm_mul_ps(_mm_setr_ps(1, 1, -1, -1), _mm_set1_ps(e[after]));
    return p;
}

// The separating-axis terms of a box pair, one axis a lane.
inline __m128 LoadRow3(const float* p) {
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)), _mm_load_ss(p + 2));
}
inline __m128 AbsLanes(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
// Lane j of the result is lane kj of v.
template <int k0, int k1, int k2>
inline __m128 PermuteLanes(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, k2, k1, k0));
}
// The first of lanes 0 to 2 below zero, or -1.
inline int FirstNegativeLane(__m128 v) {
    const int mask = _mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps())) & 7;
    return mask == 0 ? -1 : __builtin_ctz(unsigned(mask));
}
#endif

}  // namespace

unsigned ClipRectangle3DVsCenteredAABB(const float* xs, const float* ys, const float* zs, const TVec3& h, TVec3* out) {
#if defined(__SSE2__)
    // Edge k (corner k to corner k + 1) on lane k, the slabs in the order of
    // the per-edge loop. A lane's bounds go on changing after its edge is
    // dropped; a kept edge's are the loop's.
    const __m128 p[3] = {_mm_loadu_ps(xs), _mm_loadu_ps(ys), _mm_loadu_ps(zs)};
    __m128 d[3];
    __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(1.0f), keep = _mm_castsi128_ps(_mm_set1_epi32(-1));
#pragma GCC unroll 3
    for (unsigned c = 0; c < 3; ++c) {
        d[c] = _mm_sub_ps(_mm_shuffle_ps(p[c], p[c], _MM_SHUFFLE(0, 3, 2, 1)), p[c]);
        const __m128 e = _mm_set1_ps(h[c]);
        const __m128 flat = _mm_cmplt_ps(AbsLanes(d[c]), _mm_set1_ps(0.001f));
        const __m128 a = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(-h[c]), p[c]), d[c]);
        const __m128 b = _mm_div_ps(_mm_sub_ps(e, p[c]), d[c]);
        const __m128 clippedLo = _mm_max_ps(_mm_min_ps(b, a), lo);
        const __m128 clippedHi = _mm_min_ps(_mm_max_ps(a, b), hi);
        const __m128 inSlab = _mm_cmple_ps(AbsLanes(p[c]), e);
        keep = _mm_and_ps(keep, _mm_or_ps(_mm_and_ps(flat, inSlab),
                                          _mm_andnot_ps(flat, _mm_cmple_ps(clippedLo, clippedHi))));
        lo = _mm_or_ps(_mm_and_ps(flat, lo), _mm_andnot_ps(flat, clippedLo));
        hi = _mm_or_ps(_mm_and_ps(flat, hi), _mm_andnot_ps(flat, clippedHi));
    }
    const int kept = _mm_movemask_ps(keep);
    if (kept == 0) return 0;
    float los[4], his[4], dx[4], dy[4], dz[4];
    _mm_storeu_ps(los, lo);
    _mm_storeu_ps(his, hi);
    _mm_storeu_ps(dx, d[0]);
    _mm_storeu_ps(dy, d[1]);
    _mm_storeu_ps(dz, d[2]);
    unsigned count = 0;
    for (unsigned k = 0; k < 4; ++k) {
        if ((kept & (1 << k)) == 0) continue;
        const TVec3 q(xs[k], ys[k], zs[k]), delta(dx[k], dy[k], dz[k]);
        out[count++] = q + delta * los[k];
        if (his[k] != 1.0f) out[count++] = q + delta * his[k];
    }
    return count;
#else
    const TVec3 corners[4] = {TVec3(xs[0], ys[0], zs[0]), TVec3(xs[1], ys[1], zs[1]), TVec3(xs[2], ys[2], zs[2]),
                              TVec3(xs[3], ys[3], zs[3])};
    return ClipRectangle3DVsCenteredAABB(corners, h, out);
#endif
}

namespace {

// ContactBoxFaceVsBox; with kMirrored, the manifold as TContactManifold::Mirror
// leaves it: seen from G, A and B of each point exchanged, normals negated.
template <bool kMirrored>
void FaceContact(const TMat34& f, const TVec3& fe, const TMat34& g, const TVec3& ge, const TVec3& n, int axis,
                 TContactManifold& m) {
    m.mNormal = kMirrored ? -n : n;
    const float b0 = std::fabs(Dot(n, Column(g, 0))), b1 = std::fabs(Dot(n, Column(g, 1))),
                b2 = std::fabs(Dot(n, Column(g, 2)));
    const unsigned k = (b0 > b1 && b0 > b2) ? 0u : (b1 > b2 ? 1u : 2u);
    const TVec3 gk = Column(g, k);
    const float sigmaG = Dot(n, gk) < 0.0f ? -1.0f : 1.0f;
    const unsigned i = unsigned(axis);
    const float sigmaF = Dot(n, Column(f, i)) > 0.0f ? -1.0f : 1.0f;
    TVec3 gGrown = ge, fGrown = fe;
    gGrown[k] += sEpsilonLength;
    fGrown[i] += sEpsilonLength;
    TVec3 inside[4], clipped[8];
#if defined(__SSE2__)
    // The loop below with the four corners on SSE lanes, and the reference
    // corners kept in G's grown box as OverlapRectangleVerticesVsCenteredAABB
    // keeps them, in corner order.
    const TCorners refInG = InvTransformCorners(g, TransformCorners(f, FaceCorners(fe, i, sigmaF)));
    const TCorners incident = InvTransformCorners(f, TransformCorners(g, FaceCorners(ge, k, sigmaG)));
    const __m128 within =
        _mm_and_ps(_mm_and_ps(_mm_cmple_ps(AbsLanes(refInG.c[0]), _mm_set1_ps(gGrown.x)),
                              _mm_cmple_ps(AbsLanes(refInG.c[1]), _mm_set1_ps(gGrown.y))),
                   _mm_cmple_ps(AbsLanes(refInG.c[2]), _mm_set1_ps(gGrown.z)));
    const int withinMask = _mm_movemask_ps(within);
    unsigned numInside = 0;
    if (withinMask != 0) {
        float refX[4], refY[4], refZ[4];
        _mm_storeu_ps(refX, refInG.c[0]);
        _mm_storeu_ps(refY, refInG.c[1]);
        _mm_storeu_ps(refZ, refInG.c[2]);
        for (unsigned c = 0; c < 4; ++c) {
            if ((withinMask & (1 << c)) != 0) inside[numInside++] = TVec3(refX[c], refY[c], refZ[c]);
        }
    }
#else
    TVec3 refInG[4], incInF[4];
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (unsigned c = 0; c < 4; ++c) {
        TVec3 ref, inc;
        ref[i] = sigmaF * fe[i];
        ref[(i + 1) % 3] = signs[c][0] * fe[(i + 1) % 3];
        ref[(i + 2) % 3] = signs[c][1] * fe[(i + 2) % 3];
        inc[k] = sigmaG * ge[k];
        inc[(k + 1) % 3] = signs[c][0] * ge[(k + 1) % 3];
        inc[(k + 2) % 3] = signs[c][1] * ge[(k + 2) % 3];
        refInG[c] = InvTransform(g, f.TransformPoint(ref));
        incInF[c] = InvTransform(f, g.TransformPoint(inc));
    }
    const unsigned numInside = OverlapRectangleVerticesVsCenteredAABB(refInG, gGrown, inside);
#endif
#if defined(__SSE2__)
    float incX[4], incY[4], incZ[4];
    _mm_storeu_ps(incX, incident.c[0]);
    _mm_storeu_ps(incY, incident.c[1]);
    _mm_storeu_ps(incZ, incident.c[2]);
    const unsigned numClipped = ClipRectangle3DVsCenteredAABB(incX, incY, incZ, fGrown, clipped);
#else
    const unsigned numClipped = ClipRectangle3DVsCenteredAABB(incInF, fGrown, clipped);
#endif
    // Up to 12 candidates for a 10-point manifold: gathered straight into the
    // manifold when they fit, else gathered apart and the deepest kept.
    const auto gather = [&](TContactPoint* out) {
        const TVec3 pointNormal = kMirrored ? -n : n;
        unsigned count = 0;
        for (unsigned c = 0; c < numInside; ++c) {
            const float depth = ge[k] - std::fabs(inside[c][k]);
            if (depth < 0.0f) continue;
            const TVec3 w = g.TransformPoint(inside[c]);
            const TVec3 onG = w + gk * (sigmaG * depth);
            out[count++] = kMirrored ? TContactPoint{onG, w, pointNormal, depth}
                                     : TContactPoint{w, onG, pointNormal, depth};
        }
        for (unsigned c = 0; c < numClipped; ++c) {
            const float depth = fe[i] - std::fabs(clipped[c][i]);
            if (depth < 0.0f) continue;
            const TVec3 w = f.TransformPoint(clipped[c]);
            const TVec3 onG = w - n * depth;
            out[count++] = kMirrored ? TContactPoint{w, onG, pointNormal, depth}
                                     : TContactPoint{onG, w, pointNormal, depth};
        }
        return count;
    };
    if (numInside + numClipped <= TContactManifold::kMaxPoints) {
        m.mNumPoints = gather(m.mPoints);
        return;
    }
    TContactPoint candidates[12];
    unsigned numCandidates = gather(candidates);
    while (numCandidates > TContactManifold::kMaxPoints) {
        unsigned shallowest = 0;
        for (unsigned c = 1; c < numCandidates; ++c) {
            if (candidates[c].mDepth < candidates[shallowest].mDepth) shallowest = c;
        }
        for (unsigned c = shallowest + 1; c < numCandidates; ++c) candidates[c - 1] = candidates[c];
        --numCandidates;
    }
    m.mNumPoints = numCandidates;
    for (unsigned c = 0; c < numCandidates; ++c) m.mPoints[c] = candidates[c];
}

}  // namespace

void ContactBoxFaceVsBox(const TMat34& f, const TVec3& fe, const TMat34& g, const TVec3& ge, const TVec3& n, int axis,
                         TContactManifold& m) {
    FaceContact<false>(f, fe, g, ge, n, axis, m);
}

bool ContactBoxVsBox(const TMat34& boxA, const TVec3& ea, const TMat34& boxB, const TVec3& eb, TContactManifold& m,
                     TPairCache* cache) {
    const TBoxPairFrame frame(boxA, boxB, sEpsilonLength);
    const TVec3* A = frame.A;
    const TVec3* B = frame.B;
    const TVec3& tw = frame.mOffset;
    const float(&T)[3] = frame.T;
    const float(&R)[3][3] = frame.R;
    const float(&W)[3][3] = frame.W;
    if (frame.CachedAxisSeparates(cache, ea, eb)) return false;
    float faceA[3], faceB[3];
    auto separated = [&](int i, int j) {
        StoreSeparatingAxis(cache, i, j);
        return false;
    };
#if defined(__SSE2__)
    // The loops below with the three axes of a family on SSE lanes, each
    // lane's products and sums in their order; then the first separating
    // axis in their order. lambda and o of the edge pairs come along.
    __m128 lambdas[3], overlaps[3];
    {
        const __m128 r[3] = {LoadRow3(R[0]), LoadRow3(R[1]), LoadRow3(R[2])};
        const __m128 w[3] = {LoadRow3(W[0]), LoadRow3(W[1]), LoadRow3(W[2])};
        const __m128 t = LoadRow3(T), ha = LoadRow3(&ea.x), hb = LoadRow3(&eb.x);
        __m128 w0 = w[0], w1 = w[1], w2 = w[2], w3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
        const __m128 fa = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(ha, _mm_mul_ps(_mm_set1_ps(eb[0]), w0)),
                                                           _mm_mul_ps(_mm_set1_ps(eb[1]), w1)),
                                                _mm_mul_ps(_mm_set1_ps(eb[2]), w2)),
                                     AbsLanes(t));
        const __m128 tr =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(T[0]), r[0]), _mm_mul_ps(_mm_set1_ps(T[1]), r[1])),
                       _mm_mul_ps(_mm_set1_ps(T[2]), r[2]));
        const __m128 fb = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ea[0]), w[0]),
                                                                      _mm_mul_ps(_mm_set1_ps(ea[1]), w[1])),
                                                           _mm_mul_ps(_mm_set1_ps(ea[2]), w[2])),
                                                hb),
                                     AbsLanes(tr));
        _mm_storel_pi(reinterpret_cast<__m64*>(faceA), fa);
        _mm_store_ss(&faceA[2], _mm_movehl_ps(fa, fa));
        _mm_storel_pi(reinterpret_cast<__m64*>(faceB), fb);
        _mm_store_ss(&faceB[2], _mm_movehl_ps(fb, fb));
        __m128 e[3];
#pragma GCC unroll 3
        for (unsigned i = 0; i < 3; ++i) {
            const unsigned i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            const __m128 sum = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ea[i1]), w[i2]), _mm_mul_ps(_mm_set1_ps(ea[i2]), w[i1])),
                           _mm_mul_ps(PermuteLanes<1, 2, 0>(hb), PermuteLanes<2, 0, 1>(w[i]))),
                _mm_mul_ps(PermuteLanes<2, 0, 1>(hb), PermuteLanes<1, 2, 0>(w[i])));
            e[i] = _mm_sub_ps(sum, AbsLanes(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(T[i2]), r[i1]),
                                                       _mm_mul_ps(_mm_set1_ps(T[i1]), r[i2]))));
            lambdas[i] = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r[i1], r[i1]), _mm_mul_ps(r[i2], r[i2])));
            overlaps[i] = _mm_div_ps(e[i], lambdas[i]);
        }
        if (const int i = FirstNegativeLane(fa); i >= 0) return separated(i, -1);
        if (const int j = FirstNegativeLane(fb); j >= 0) return separated(-1, j);
#pragma GCC unroll 3
        for (unsigned i = 0; i < 3; ++i) {
            if (const int j = FirstNegativeLane(e[i]); j >= 0) return separated(int(i), j);
        }
    }
#else
    float edge[3][3];
    for (unsigned i = 0; i < 3; ++i) {
        faceA[i] = ea[i] + eb[0] * W[i][0] + eb[1] * W[i][1] + eb[2] * W[i][2] - std::fabs(T[i]);
        if (faceA[i] < 0.0f) return separated(int(i), -1);
    }
    for (unsigned j = 0; j < 3; ++j) {
        faceB[j] = ea[0] * W[0][j] + ea[1] * W[1][j] + ea[2] * W[2][j] + eb[j] -
                   std::fabs(T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j]);
        if (faceB[j] < 0.0f) return separated(-1, int(j));
    }
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (unsigned j = 0; j < 3; ++j) {
            const unsigned j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            edge[i][j] = ea[i1] * W[i2][j] + ea[i2] * W[i1][j] + eb[j1] * W[i][j2] + eb[j2] * W[i][j1] -
                         std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]);
            if (edge[i][j] < 0.0f) return separated(int(i), int(j));
        }
    }
#endif
    float best = 2.0f * (ea.x + ea.y + ea.z + eb.x + eb.y + eb.z);
    int kind = -1, bi = 0, bj = 0;  // kind 0: face of A, 1: face of B, 2: edge pair
#pragma GCC unroll 3
    for (unsigned k = 0; k < 3; ++k) {
        if (faceA[k] < best) {
            best = faceA[k];
            kind = 0;
            bi = int(k);
        }
        if (faceB[k] < best) {
            best = faceB[k];
            kind = 1;
            bj = int(k);
        }
    }
#if defined(__SSE2__)
    // The loop below keeps an edge pair only past one that beats the best
    // face: when no lane beats it, the face stands.
    __m128 beats = _mm_setzero_ps();
#pragma GCC unroll 3
    for (unsigned i = 0; i < 3; ++i) {
        beats = _mm_or_ps(beats, _mm_and_ps(_mm_cmpnle_ps(lambdas[i], _mm_set1_ps(sEpsilonLength)),
                                            _mm_cmplt_ps(_mm_add_ps(overlaps[i], _mm_set1_ps(2.0f * sEpsilonLength)),
                                                         _mm_set1_ps(best))));
    }
    float lambda[3][3], overlap[3][3];
    const bool edgesBeat = (_mm_movemask_ps(beats) & 7) != 0;
    if (edgesBeat) {
        for (unsigned i = 0; i < 3; ++i) {
            _mm_storel_pi(reinterpret_cast<__m64*>(lambda[i]), lambdas[i]);
            _mm_store_ss(&lambda[i][2], _mm_movehl_ps(lambdas[i], lambdas[i]));
            _mm_storel_pi(reinterpret_cast<__m64*>(overlap[i]), overlaps[i]);
            _mm_store_ss(&overlap[i][2], _mm_movehl_ps(overlaps[i], overlaps[i]));
        }
    }
    for (unsigned i = 0; i < 3 && edgesBeat; ++i) {
#else
    for (unsigned i = 0; i < 3; ++i) {
#endif
        for (unsigned j = 0; j < 3; ++j) {
#if defined(__SSE2__)
            if (lambda[i][j] <= sEpsilonLength) continue;
            const float o = overlap[i][j];
#else
            const unsigned i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            const float lambda = std::sqrt(R[i1][j] * R[i1][j] + R[i2][j] * R[i2][j]);
            if (lambda <= sEpsilonLength) continue;
            const float o = edge[i][j] / lambda;
#endif
            if (o + 2.0f * sEpsilonLength < best) {
                best = o;
                kind = 2;
                bi = int(i);
                bj = int(j);
            }
        }
    }
    if (kind < 0) return false;
    if (kind == 0) {
        TVec3 n = A[bi];
        if (Dot(n, tw) > 0.0f) n = -n;
        ContactBoxFaceVsBox(boxA, ea, boxB, eb, n, bi, m);
        m.mDepth = best;
        return true;
    }
    if (kind == 1) {
        TVec3 n = B[bj];
        if (Dot(n, tw) < 0.0f) n = -n;
        FaceContact<true>(boxB, eb, boxA, ea, n, bj, m);
        m.mDepth = best;
        return true;
    }
    TVec3 n = Normalize(Cross(A[bi], B[bj]));
    if (Dot(n, tw) > 0.0f) n = -n;
    TVec3 ma = boxA.GetTranslation(), mb = boxB.GetTranslation();
    for (int k = 0; k < 3; ++k) {
        if (k != bi) ma += A[k] * ((-Dot(n, A[k]) < 0.0f ? -1.0f : 1.0f) * ea[k]);
        if (k != bj) mb += B[k] * ((Dot(n, B[k]) < 0.0f ? -1.0f : 1.0f) * eb[k]);
    }
    const TVec3 sa = ma + A[bi] * ea[bi], va = A[bi] * (-2.0f * ea[bi]);
    const TVec3 sb = mb + B[bj] * eb[bj], vb = B[bj] * (-2.0f * eb[bj]);
    float s, t;
    ClosestPointsSegment2Segment(sa, va, sb, vb, s, t);
    m.mNormal = n;
    m.mDepth = best;
    m.mNumPoints = 0;
    m.AddPoint(sa + va * s, sb + vb * t, n, best);
    return true;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
