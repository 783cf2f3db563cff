#include "phy/col/TriTreeQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vdl {
namespace phy {
namespace col {

namespace {

using TVec = GVec3<float>;

#if defined(__GNUC__)
#define VDL_NOINLINE __attribute__((noinline))
#else
#define VDL_NOINLINE
#endif

// A node whose direction exists and whose children lie inside the tree.
bool IsWellFormed(const TriTree::Node& n, size_t count) {
    const size_t lastChild = n.Kind() == TriTree::eSplit ? size_t(n.mLink) + 1 : size_t(n.mLink);
    return n.Dir() < FixedDir::kNumDirs && (n.Kind() == TriTree::eLeaf || lastChild < count);
}

// Pending entries: 64 inline, moved to the heap (doubling) only for deeper trees.
template <class T>
class TPendingStack {
public:
    TPendingStack() : mBase(mInline) {}
    TPendingStack(const TPendingStack&) = delete;
    TPendingStack& operator=(const TPendingStack&) = delete;
    void push_back(const T& v) {
        if (mSize == mCapacity) Grow();
        mBase[mSize++] = v;
    }
    // For loops that must not call out: Reserve leaves at least two free
    // entries; such a loop pushes with PushReserved while !NearlyFull(), and
    // may always push once more.
    void Reserve() {
        while (mSize + 2 > mCapacity) Grow();
    }
    bool NearlyFull() const { return mSize + 1 >= mCapacity; }
    void PushReserved(const T& v) { mBase[mSize++] = v; }
    T& back() { return mBase[mSize - 1]; }
    void pop_back() { --mSize; }
    bool empty() const { return mSize == 0; }

private:
    void Grow() {
        std::vector<T> bigger(mBase, mBase + mSize);
        bigger.resize(mCapacity * 2);
        mHeap.swap(bigger);
        mBase = mHeap.data();
        mCapacity *= 2;
    }
    static constexpr size_t kInline = 64;
    T mInline[kInline];
    std::vector<T> mHeap;
    T* mBase;
    size_t mSize = 0;
    size_t mCapacity = kInline;
};

// The one-sided Moller-Trumbore test; the batched form below repeats its
// operations in the same order, so both give bit-identical parameters.
inline bool TriangleOneSided(const TVec& origin, const TVec& dir, const TVec& a, const TVec& b, const TVec& c,
                             float tlo, float thi, float& t) {
    const TVec e1 = b - a, e2 = c - a;
    const TVec p = Cross(dir, e2);
    const float det = Dot(e1, p);
    if (det < 0.00001f) return false;
    const TVec s = origin - a;
    const float u = Dot(s, p);
    if (u < 0.0f || u > det) return false;
    const TVec q = Cross(s, e1);
    const float v = Dot(dir, q);
    if (v < 0.0f || u + v > det) return false;
    const float hit = Dot(e2, q) / det;
    if (hit < tlo || hit > thi) return false;
    t = hit;
    return true;
}

// TriangleOneSided without its early outs: every product is formed and the
// tests are combined into one branch. For the face hint, whose outcome the
// branch predictor cannot learn from the walk; same operations, same order,
// and the same NaN handling (each test rejects as its branch would), so the
// parameter is bit-identical.
inline bool TriangleOneSidedFlat(const TVec& origin, const TVec& dir, const TVec& a, const TVec& b, const TVec& c,
                                 float tlo, float thi, float& t) {
    const TVec e1 = b - a, e2 = c - a;
    const TVec p = Cross(dir, e2);
    const float det = Dot(e1, p);
    const TVec s = origin - a;
    const float u = Dot(s, p);
    const TVec q = Cross(s, e1);
    const float v = Dot(dir, q);
    const float hit = Dot(e2, q) / det;
    const bool reject = (det < 0.00001f) | (u < 0.0f) | (u > det) | (v < 0.0f) | (u + v > det) | (hit < tlo) |
                        (hit > thi);
    t = hit;
    return !reject;
}

// Position of vertex `v` in a tree's face arrays.
inline const TVec& ArrayVertex(const TriTree::FaceArrays& m, unsigned v) {
    return *reinterpret_cast<const TVec*>(m.mPositions + size_t(v) * m.mVertexStride);
}

// Face `face`'s vertex indices, each read by a load of its own: a copy of
// all three through the stack would add a store-to-load round trip to the
// face hint's latency.
inline uint16_t ArrayIndex(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void ArrayFace(const TriTree::FaceArrays& m, unsigned face, unsigned (&v)[3]) {
    const unsigned char* f = m.mFaces + size_t(face) * m.mFaceStride;
    v[0] = ArrayIndex(f);
    v[1] = ArrayIndex(f + 2);
    v[2] = ArrayIndex(f + 4);
}

// A leaf's outcome: the lowered limit and the face met there last, or the
// limit unchanged and -1.
struct TLeafHit {
    float limit;
    int face;
};

#if defined(__SSE2__)
// LeafScalar (below) four faces at a time, for trees with face arrays, from
// the leaf's groups (TriTree::GetLeafGroups, from `groups` on): the same
// operations in the same order on each lane (packed SSE arithmetic rounds as
// the scalar one does, and the groups' edges are the differences it forms),
// then the accepted lanes in slot order against the running limit, so results
// and ties are those of the scalar loop. Face `excluded` is never met.
VDL_NOINLINE TLeafHit LeafPacked(const float* groups, const TVec& origin, const TVec& dir, const uint16_t* slots,
                                 unsigned first, unsigned end, float tlo, float limit, int excluded = -1) {
    const __m128 dx = _mm_set1_ps(dir.x), dy = _mm_set1_ps(dir.y), dz = _mm_set1_ps(dir.z);
    const __m128 ox = _mm_set1_ps(origin.x), oy = _mm_set1_ps(origin.y), oz = _mm_set1_ps(origin.z);
    const __m128 minDet = _mm_set1_ps(0.00001f), zero = _mm_setzero_ps(), lowT = _mm_set1_ps(tlo);
    const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
    int face = -1;
    for (unsigned i = first; i < end; i += 4, groups += TriTree::kGroupFloats) {
        const unsigned count = std::min(end - i, 4u);
        const __m128 ax = _mm_loadu_ps(groups), ay = _mm_loadu_ps(groups + 4), az = _mm_loadu_ps(groups + 8);
        const __m128 e1x = _mm_loadu_ps(groups + 12), e1y = _mm_loadu_ps(groups + 16), e1z = _mm_loadu_ps(groups + 20);
        const __m128 e2x = _mm_loadu_ps(groups + 24), e2y = _mm_loadu_ps(groups + 28), e2z = _mm_loadu_ps(groups + 32);
        // Lanes past the leaf's faces are rejected from the start.
        const __m128 past = _mm_castsi128_ps(_mm_cmpgt_epi32(lanes, _mm_set1_epi32(int(count) - 1)));
        const __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
        const __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
        const __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
        const __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
        const __m128 sx = _mm_sub_ps(ox, ax), sy = _mm_sub_ps(oy, ay), sz = _mm_sub_ps(oz, az);
        const __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz));
        __m128 reject = _mm_or_ps(_mm_or_ps(past, _mm_cmplt_ps(det, minDet)),
                                  _mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmpgt_ps(u, det)));
        if (_mm_movemask_ps(reject) == 0xF) continue;
        const __m128 qx = _mm_sub_ps(_mm_mul_ps(sy, e1z), _mm_mul_ps(sz, e1y));
        const __m128 qy = _mm_sub_ps(_mm_mul_ps(sz, e1x), _mm_mul_ps(sx, e1z));
        const __m128 qz = _mm_sub_ps(_mm_mul_ps(sx, e1y), _mm_mul_ps(sy, e1x));
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz));
        reject = _mm_or_ps(reject, _mm_or_ps(_mm_cmplt_ps(v, zero), _mm_cmpgt_ps(_mm_add_ps(u, v), det)));
        if (_mm_movemask_ps(reject) == 0xF) continue;
        const __m128 hit =
            _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), det);
        reject = _mm_or_ps(reject, _mm_cmplt_ps(hit, lowT));
        const unsigned accepted = unsigned(~_mm_movemask_ps(reject)) & 0xFu;
        if (accepted == 0) continue;
        float t[4];
        _mm_storeu_ps(t, hit);
        for (unsigned k = 0; k < count; ++k) {
            if ((accepted >> k & 1u) == 0 || t[k] > limit) continue;
            const int met = int(slots[i + k]);
            if (met == excluded) continue;
            limit = t[k];
            face = met;
        }
    }
    return TLeafHit{limit, face};
}
#endif

// The ray as the leaf tests read it.
struct TRayData {
    TVec origin, dir;
};

// One leaf's faces, in slot order: each face met within [tlo, limit] lowers
// `limit` to its parameter and becomes the result (a later face at an equal
// parameter replaces an earlier one). Kept out of line, as LeafPacked is, so
// the walk's loop keeps its values in registers.
VDL_NOINLINE TLeafHit LeafScalar(const TriTree& tree, const TRayData& r, const uint16_t* slots, unsigned first,
                                 unsigned end, float tlo, float limit) {
    const TriTree::FaceArrays& m = tree.GetFaceArrays();
    TVec a, b, c;
    int face = -1;
    for (unsigned i = first; i < end; ++i) {
        const unsigned f = slots[i];
        float t;
        if (m.mFaces != nullptr) {
            unsigned v[3];
            ArrayFace(m, f, v);
            if (!TriangleOneSided(r.origin, r.dir, ArrayVertex(m, v[0]), ArrayVertex(m, v[1]), ArrayVertex(m, v[2]),
                                  tlo, limit, t)) {
                continue;
            }
        } else {
            tree.GetFace(f, a, b, c);
            if (!TriangleOneSided(r.origin, r.dir, a, b, c, tlo, limit, t)) continue;
        }
        limit = t;
        face = int(f);
    }
    return TLeafHit{limit, face};
}

// std::min(a, b) (b < a ? b : a) and std::max(a, b) (a < b ? b : a), NaNs
// included, as branches: the walk's clamps seldom bind, and a predicted
// branch keeps them off the parameters' dependency chain, which a min or max
// instruction would lengthen at every level. The empty asm statement only
// stops the compiler from turning the branch back into such an instruction.
inline void KeepBranch(float& v) {
#if defined(__GNUC__) && defined(__SSE2__)
    __asm__ volatile("" : "+x"(v));
#else
    (void)v;
#endif
}
inline float MinBranch(float a, float b) {
    if (b < a) {
        KeepBranch(b);
        return b;
    }
    return a;
}
inline float MaxBranch(float a, float b) {
    if (a < b) {
        KeepBranch(b);
        return b;
    }
    return a;
}

// Per-direction values of the walk. Each direction the ray does not climb is
// negated: projections, steps and frame origins change sign, so a node's lower
// bound is always met first and the nearer child of a division is the second
// one. Negation is exact (x - y == -(y - x), -(x * y) == x * -y, and min and
// max swap), so every parameter equals the one the unnegated form computes.
struct TWalkDirs {
    static constexpr unsigned kPadded = 12;  // three groups of four
    alignas(16) float o[kPadded];
    alignas(16) float dd[kPadded];  // 0 (of either sign) when the ray is parallel
    alignas(16) float inv[kPadded];
    alignas(16) float frameOrigin[kPadded];
    alignas(16) float frameStep[kPadded];
    unsigned flip[kPadded];  // 1 when negated
};

// Bytes of a node as met along a direction: lower and upper bound, the nearer
// child's upper bound and the farther child's lower bound.
inline void OrientedBytes(const TriTree::Node& n, unsigned flip, unsigned& low, unsigned& high, unsigned& nearMax,
                          unsigned& farMin) {
    const unsigned mask = 0u - flip, lower = n.mLower, upper = n.mUpper, first = n.FirstUpper(),
                   second = n.SecondLower();
    low = lower ^ ((lower ^ upper) & mask);
    high = upper ^ ((lower ^ upper) & mask);
    nearMax = first ^ ((first ^ second) & mask);
    farMin = second ^ ((first ^ second) & mask);
}

// The ray's origin and direction projected on the fixed directions (the
// direction 0 where nearly parallel, with its reciprocal), as the walk reads
// them: `plain` keeps them unnegated for the root's clip.
struct TRayProjections {
    alignas(16) float o[TWalkDirs::kPadded];
    alignas(16) float dd[TWalkDirs::kPadded];
    alignas(16) float inv[TWalkDirs::kPadded];
};

void PrepareScalar(const Ray3f& ray, const FixedVol<float>& frame, TRayProjections& plain, TWalkDirs& walk) {
    for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
        const float p = FixedDir::Project(ray.mDirection, k);
        const bool parallel = p > -0.00001f && p < 0.00001f;
        plain.dd[k] = parallel ? 0.0f : p;
        plain.inv[k] = parallel ? 0.0f : 1.0f / p;
        plain.o[k] = FixedDir::Project(ray.mOrigin, k);
        const bool flip = !(plain.dd[k] > 0.0f);
        walk.o[k] = flip ? -plain.o[k] : plain.o[k];
        walk.dd[k] = flip ? -plain.dd[k] : plain.dd[k];
        walk.inv[k] = flip ? -plain.inv[k] : plain.inv[k];
        walk.frameOrigin[k] = flip ? -frame[k].min : frame[k].min;
        walk.frameStep[k] = flip ? -frame[k].max : frame[k].max;
        walk.flip[k] = flip ? 1u : 0u;
    }
}

#if defined(__SSE2__)
// The fixed directions' components in groups of four (zeros past the ninth).
struct TDirColumns {
    alignas(16) float x[TWalkDirs::kPadded], y[TWalkDirs::kPadded], z[TWalkDirs::kPadded];
    TDirColumns() : x(), y(), z() {
        for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
            x[k] = FixedDir::kDirs[k].x;
            y[k] = FixedDir::kDirs[k].y;
            z[k] = FixedDir::kDirs[k].z;
        }
    }
};

// PrepareScalar four directions at a time: the same products and sums in the
// same order, negation by the sign bit.
void PreparePacked(const Ray3f& ray, const FixedVol<float>& frame, TRayProjections& plain, TWalkDirs& walk) {
    static const TDirColumns columns;
    const __m128 dx = _mm_set1_ps(ray.mDirection.x), dy = _mm_set1_ps(ray.mDirection.y),
                 dz = _mm_set1_ps(ray.mDirection.z);
    const __m128 ox = _mm_set1_ps(ray.mOrigin.x), oy = _mm_set1_ps(ray.mOrigin.y), oz = _mm_set1_ps(ray.mOrigin.z);
    const __m128 lowEps = _mm_set1_ps(-0.00001f), highEps = _mm_set1_ps(0.00001f), one = _mm_set1_ps(1.0f),
                 signBit = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
    // The frame's ranges are (origin, step) pairs: two loads give four of each.
    static_assert(sizeof(FixedVol<float>) == 2 * FixedDir::kNumDirs * sizeof(float), "ranges are packed pairs");
    alignas(16) float pairs[2 * TWalkDirs::kPadded] = {};
    std::memcpy(pairs, &frame, sizeof frame);
    for (unsigned g = 0; g < TWalkDirs::kPadded; g += 4) {
        const __m128 kx = _mm_load_ps(columns.x + g), ky = _mm_load_ps(columns.y + g), kz = _mm_load_ps(columns.z + g);
        const __m128 p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, kx), _mm_mul_ps(dy, ky)), _mm_mul_ps(dz, kz));
        const __m128 parallel = _mm_and_ps(_mm_cmpgt_ps(p, lowEps), _mm_cmplt_ps(p, highEps));
        const __m128 d = _mm_andnot_ps(parallel, p);
        const __m128 r = _mm_andnot_ps(parallel, _mm_div_ps(one, p));
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, kx), _mm_mul_ps(oy, ky)), _mm_mul_ps(oz, kz));
        _mm_store_ps(plain.dd + g, d);
        _mm_store_ps(plain.inv + g, r);
        _mm_store_ps(plain.o + g, q);
        const __m128 flip = _mm_cmpngt_ps(d, zero);
        const __m128 sign = _mm_and_ps(flip, signBit);
        _mm_store_ps(walk.o + g, _mm_xor_ps(q, sign));
        _mm_store_ps(walk.dd + g, _mm_xor_ps(d, sign));
        _mm_store_ps(walk.inv + g, _mm_xor_ps(r, sign));
        const unsigned bits = unsigned(_mm_movemask_ps(flip));
        for (unsigned k = 0; k < 4; ++k) walk.flip[g + k] = bits >> k & 1u;
        // (origin, step) of directions g, g + 1 and of g + 2, g + 3 (zeros past the ninth)
        const __m128 low = _mm_load_ps(pairs + 2 * g), high = _mm_load_ps(pairs + 2 * g + 4);
        _mm_store_ps(walk.frameOrigin + g, _mm_xor_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), sign));
        _mm_store_ps(walk.frameStep + g, _mm_xor_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), sign));
    }
}
#endif

// The walk of HitRay from the root's parameter interval [tMin, tMax]: the
// nearer child first, each interval clipped by each node's slab; `leaf`
// tests a leaf's faces. The descent is an inner loop of its own, left for
// each leaf, so its values stay in registers across the leaf tests; `leaf`
// gets the leaf's node index, its slot run and its interval.
template <class TLeaf>
VDL_NOINLINE int WalkRay(const TriTree& tree, const TWalkDirs& dirs, float tMin, float tMax, float& tHit, int result,
                         const TLeaf& leaf) {
    const TriTree::Node* const nodeData = tree.GetNodes().data();
    const size_t numNodes = tree.GetNodes().size();
    const unsigned numSlots = unsigned(tree.GetFaceSlots().size());
    struct TPending {
        uint32_t node;
        float t0, t1;
    };
    TPendingStack<TPending> stack;  // starts with room for 64 entries
    uint32_t node = 0;
    float t0 = tMin, t1Node = tMax, hit = tHit;
    for (;;) {
        // Descends to the next leaf the ray's interval reaches. It makes no
        // calls, so its values stay in registers: when the stack needs room,
        // it pushes the node it is at and leaves, to resume there.
        unsigned first = 0, end = 0, leafNode = 0;
        float leaf0 = 0.0f, leaf1 = 0.0f;
        for (;;) {
            if (stack.NearlyFull()) {
                stack.PushReserved(TPending{node, t0, t1Node});
                break;
            }
            const TriTree::Node n = nodeData[node];
            const unsigned kind = n.Kind();
            if (IsWellFormed(n, numNodes)) {
                const unsigned d = n.Dir(), flip = dirs.flip[d];
                const float o = dirs.o[d], dd = dirs.dd[d], frameOrigin = dirs.frameOrigin[d],
                            frameStep = dirs.frameStep[d];
                const float t1 = std::min(t1Node, hit);
                const float low = o + t0 * dd, high = o + t1 * dd;
                unsigned lowByte, highByte, nearByte, farByte;
                OrientedBytes(n, flip, lowByte, highByte, nearByte, farByte);
                const float nmin = frameOrigin + float(lowByte) * frameStep;
                const float nmax = frameOrigin + float(highByte) * frameStep;
                if (!(nmin > high || nmax < low)) {
                    const float c0 = MaxBranch(low, nmin), c1 = MinBranch(high, nmax);
                    if (kind == TriTree::eSplit) {
                        const float nearMax = frameOrigin + float(nearByte) * frameStep;
                        const float farMin = frameOrigin + float(farByte) * frameStep;
                        const bool visitNear = c0 <= nearMax, visitFar = c1 >= farMin;
                        if (visitNear || visitFar) {
                            float near0 = t0, near1 = t1, far0 = t0, far1 = t1;
                            if (dd != 0.0f) {
                                const float inv = dirs.inv[d];
                                near0 = (c0 - o) * inv;
                                near1 = (MinBranch(c1, nearMax) - o) * inv;
                                far0 = (MaxBranch(c0, farMin) - o) * inv;
                                far1 = (c1 - o) * inv;
                            }
                            const uint32_t nearNode = n.mLink + flip, farNode = n.mLink + 1u - flip;
                            if (visitNear) {
                                if (visitFar) stack.PushReserved(TPending{farNode, far0, far1});
                                node = nearNode;
                                t0 = near0;
                                t1Node = near1;
                            } else {
                                node = farNode;
                                t0 = far0;
                                t1Node = far1;
                            }
                            continue;
                        }
                    } else if (kind == TriTree::eSize) {
                        t1Node = t1;
                        if (dd != 0.0f) {
                            const float inv = dirs.inv[d];
                            t0 = (c0 - o) * inv;
                            t1Node = (c1 - o) * inv;
                        }
                        node = n.mLink;
                        continue;
                    } else if (kind == TriTree::eLeaf) {
                        first = n.First();
                        end = std::min(n.End(), numSlots);
                        leafNode = node;
                        leaf0 = t0;
                        leaf1 = t1;
                    }
                }
            }
            if (first < end || stack.empty()) break;
            const TPending& next = stack.back();
            node = next.node;
            t0 = next.t0;
            t1Node = next.t1;
            stack.pop_back();
        }
        if (first < end) {
            const TLeafHit met = leaf(leafNode, first, end, leaf0, leaf1);
            if (met.face >= 0) {
                hit = met.limit;
                result = met.face;
            }
        }
        stack.Reserve();  // before the pop: no value of the descent lives across a call
        if (stack.empty()) break;
        const TPending& next = stack.back();
        node = next.node;
        t0 = next.t0;
        t1Node = next.t1;
        stack.pop_back();
    }
    tHit = hit;
    return result;
}

}  // namespace

bool HitTriangleOneSided(const TVec& origin, const TVec& dir, const TVec& a, const TVec& b, const TVec& c, float tlo,
                         float thi, float& t) {
    return TriangleOneSided(origin, dir, a, b, c, tlo, thi, t);
}

namespace {

// HitVol's walk: `visit` (node, first, end, volume) gets the node index and slot run of each leaf
// whose bounds overlap the query, with the query narrowed to the leaf's
// bounds, and returns true to end the walk (then so does this).
template <class TVisit>
bool WalkVol(const TriTree& tree, const FixedVol<float>& query, const TVisit& visit) {
    const auto& nodes = tree.GetNodes();
    if (nodes.empty()) return false;
    const FixedVol<float>& root = tree.GetRootVolume();
    FixedVol<float> clipped;
    for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
        if (root[k].max < query[k].min || query[k].max < root[k].min) return false;
        clipped[k].min = std::max(root[k].min, query[k].min);
        clipped[k].max = std::min(root[k].max, query[k].max);
    }
    struct TPending {
        uint32_t node;
        FixedVol<float> volume;
    };
    bool result = false;
    TPendingStack<TPending> stack;
    stack.push_back(TPending{0, clipped});
    while (!stack.empty()) {
        TPending& top = stack.back();
        const TriTree::Node& n = nodes[top.node];
        const unsigned d = n.Dir();
        if (!IsWellFormed(n, nodes.size())) {
            stack.pop_back();
            continue;
        }
        const float nmin = tree.Decode(d, n.mLower), nmax = tree.Decode(d, n.mUpper);
        Range<float>& v = top.volume[d];
        if (nmin > v.max || nmax < v.min) {
            stack.pop_back();
            continue;
        }
        const float c0 = std::max(v.min, nmin), c1 = std::min(v.max, nmax);
        switch (n.Kind()) {
        case TriTree::eSize:
            v.min = c0;
            v.max = c1;
            top.node = n.mLink;
            break;
        case TriTree::eSplit: {
            const float firstMax = tree.Decode(d, n.FirstUpper()), secondMin = tree.Decode(d, n.SecondLower());
            const bool visitFirst = c0 <= firstMax, visitSecond = c1 >= secondMin;
            const uint32_t first = n.mLink;
            if (visitFirst && visitSecond) {
                TPending firstEntry{first, top.volume};
                firstEntry.volume[d].min = c0;
                firstEntry.volume[d].max = std::min(c1, firstMax);
                top.node = first + 1;
                v.min = std::max(c0, secondMin);
                v.max = c1;
                stack.push_back(firstEntry);  // may move the stack: `top` is not used after this
            } else if (visitFirst) {
                top.node = first;
                v.min = c0;
                v.max = std::min(c1, firstMax);
            } else if (visitSecond) {
                top.node = first + 1;
                v.min = std::max(c0, secondMin);
                v.max = c1;
            } else {
                stack.pop_back();
            }
            break;
        }
        case TriTree::eLeaf:
            v.min = c0;
            v.max = c1;
            if (visit(top.node, n.First(), n.End(), top.volume)) return true;
            result = true;
            stack.pop_back();
            break;
        default:
            stack.pop_back();
            break;
        }
    }
    return result;
}

}  // namespace

bool HitVol(const TriTree& tree, const FixedVol<float>& query, std::vector<uint16_t>* out) {
    const auto& slots = tree.GetFaceSlots();
    return WalkVol(tree, query, [&](unsigned, unsigned first, unsigned end, const FixedVol<float>&) {
        if (out == nullptr) return true;
        for (unsigned i = first; i < end && i < slots.size(); ++i) out->push_back(slots[i]);
        return false;
    });
}

bool HitSph(const TriTree& tree, const TVec& centre, float radius, std::vector<uint16_t>* out) {
    FixedVol<float> v;
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        const float p = FixedDir::Project(centre, d);
        v[d].min = p - radius;
        v[d].max = p + radius;
    }
    return HitVol(tree, v, out);
}

bool HitCap(const TriTree& tree, const TVec& centre, const TVec& axis, float radius, float length,
            std::vector<uint16_t>* out) {
    FixedVol<float> v;
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        const float p = FixedDir::Project(centre, d);
        const float e = radius + (length * 0.5f) * std::fabs(FixedDir::Project(axis, d));
        v[d].min = p - e;
        v[d].max = p + e;
    }
    return HitVol(tree, v, out);
}


namespace {

// The nearest face the ray meets within its interval, walking the tree from
// the root; tHit is its parameter (the interval's end on a miss).
int WalkFromRoot(const TriTree& tree, const Ray3f& ray, float& tHit) {
    tHit = ray.mMax;
    int result = -1;
    const TriTree::FaceArrays& arrays = tree.GetFaceArrays();
    const auto& nodes = tree.GetNodes();
    if (nodes.empty()) return result;
    const FixedVol<float>& frame = tree.GetFrame();

    TRayData r;
    r.origin = ray.mOrigin;
    r.dir = ray.mDirection;
    TRayProjections plain;
    TWalkDirs dirs;
#if defined(__SSE2__)
    const bool packed = arrays.mFaces != nullptr && tree.HasLeafGroups();
    if (packed) {
        PreparePacked(ray, frame, plain, dirs);
    } else {
        PrepareScalar(ray, frame, plain, dirs);
    }
#else
    PrepareScalar(ray, frame, plain, dirs);
#endif
    const float* const o = plain.o;
    const float* const dd = plain.dd;
    const float* const inv = plain.inv;
    float tMin = ray.mMin, tMax = ray.mMax;
    const FixedVol<float>& root = tree.GetRootVolume();
    for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
        if (dd[k] == 0.0f) continue;
        const float u = (root[k].min - o[k]) * inv[k], w = (root[k].max - o[k]) * inv[k];
        const float tNear = inv[k] > 0.0f ? u : w, tFar = inv[k] > 0.0f ? w : u;
        if (tMax < tNear || tFar < tMin) return result;
        tMin = MaxBranch(tMin, tNear);
        tMax = MinBranch(tMax, tFar);
    }
    const uint16_t* const slots = tree.GetFaceSlots().data();
#if defined(__SSE2__)
    if (packed) {
        const float* const groups = tree.GetLeafGroups();
        return WalkRay(tree, dirs, tMin, tMax, tHit, result,
                       [&](unsigned node, unsigned first, unsigned end, float tlo, float limit) {
                           return LeafPacked(groups + size_t(tree.LeafGroup(node)) * TriTree::kGroupFloats, r.origin,
                                             r.dir, slots, first, end, tlo, limit);
                       });
    }
#endif
    return WalkRay(tree, dirs, tMin, tMax, tHit, result,
                   [&](unsigned, unsigned first, unsigned end, float tlo, float limit) {
                       return LeafScalar(tree, r, slots, first, end, tlo, limit);
                   });
}

}  // namespace

// ---- the face hint's early answer
//
// The walk meets a face at a parameter no later than the hint's only in a
// leaf whose bounds the ray enters by then, so within the ray's segment from
// its start to the hinted face. When that segment lies in a box over the face
// (the face's bounds widened and raised), the leaves meeting the box hold
// every such face: testing their faces as the walk does (same arithmetic,
// from the ray's start) and meeting none but the hint's, at or before its
// parameter, the walk would answer what the hint gives. The box's leaves are
// kept for the faces hinted last.

namespace {

constexpr float kHintWiden = 0.02f;   // the box's widening, in the face's extents
constexpr float kHintRaise = 16.0f;  // the box's height above the face, in its longest edges

FixedVol<float> BoxVolume(const GMat3x4<float>& pose, const TVec& h) {
    FixedVol<float> v;
    const TVec k0(pose.m[0], pose.m[4], pose.m[8]), k1(pose.m[1], pose.m[5], pose.m[9]),
        k2(pose.m[2], pose.m[6], pose.m[10]);
    const TVec centre = pose.GetTranslation();
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        const float p = FixedDir::Project(centre, d);
        const float e = h.x * std::fabs(FixedDir::Project(k0, d)) + h.y * std::fabs(FixedDir::Project(k1, d)) +
                        h.z * std::fabs(FixedDir::Project(k2, d));
        v[d].min = p - e;
        v[d].max = p + e;
    }
    return v;
}

const TriTree::HintEntry& HintEntryOf(const TriTree& tree, unsigned face, const TVec& a, const TVec& b,
                                      const TVec& c) {
    if (tree.mHintEntries.size() != TriTree::kHintEntries) tree.mHintEntries.assign(TriTree::kHintEntries, {});
    TriTree::HintEntry& entry = tree.mHintEntries[face % TriTree::kHintEntries];
    if (entry.face == int32_t(face)) return entry;
    entry = TriTree::HintEntry();
    entry.face = int32_t(face);
    const TVec lo(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
    const TVec hi(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
    const float longest = std::max({Length(b - a), Length(c - b), Length(a - c)});
    // Past the rounding of the walk's clipping and of the segment's ends.
    const float slack = 1e-4f * (std::fabs(lo.x) + std::fabs(lo.y) + std::fabs(lo.z) + longest + 1.0f);
    entry.slack = slack;
    const float wx = kHintWiden * (hi.x - lo.x) + slack, wy = kHintWiden * (hi.y - lo.y) + slack;
    entry.lo[0] = lo.x - wx;
    entry.lo[1] = lo.y - wy;
    entry.lo[2] = lo.z - slack;
    entry.hi[0] = hi.x + wx;
    entry.hi[1] = hi.y + wy;
    entry.hi[2] = hi.z + kHintRaise * longest + slack;
    if (!std::isfinite(entry.lo[0] + entry.lo[1] + entry.lo[2] + entry.hi[0] + entry.hi[1] + entry.hi[2])) {
        entry.runs = TriTree::kHintRuns + 1;
        return entry;
    }
    // The leaves meet a box grown once more by the slack.
    GMat3x4<float> pose = GMat3x4<float>::Identity();
    pose.SetTranslation(TVec((entry.lo[0] + entry.hi[0]) * 0.5f, (entry.lo[1] + entry.hi[1]) * 0.5f,
                             (entry.lo[2] + entry.hi[2]) * 0.5f));
    const TVec half((entry.hi[0] - entry.lo[0]) * 0.5f + slack, (entry.hi[1] - entry.lo[1]) * 0.5f + slack,
                    (entry.hi[2] - entry.lo[2]) * 0.5f + slack);
    const unsigned numSlots = unsigned(tree.GetFaceSlots().size());
    WalkVol(tree, BoxVolume(pose, half), [&](unsigned node, unsigned first, unsigned end,
                                             const FixedVol<float>& volume) {
        if (entry.runs >= TriTree::kHintRuns) {
            entry.runs = TriTree::kHintRuns + 1;
            return true;
        }
        TriTree::HintRun& run = entry.run[entry.runs++];
        run.first = uint16_t(std::min(first, numSlots));
        run.end = uint16_t(std::min(end, numSlots));
        run.group = tree.LeafGroup(node);
        // The part of the box inside the leaf's bounds, along the axes.
        for (unsigned k = 0; k < 3; ++k) {
            run.lo[k] = volume[k].min;
            run.hi[k] = volume[k].max;
        }
        return false;
    });
    return entry;
}

// Whether the hint's hit at `t` stands without the walk.
bool HintStands(const TriTree& tree, unsigned face, const Ray3f& ray, const TVec& a, const TVec& b, const TVec& c,
                float t) {
#if defined(__SSE2__)
    const TriTree::HintEntry& entry = HintEntryOf(tree, face, a, b, c);
    if (entry.runs > TriTree::kHintRuns) return false;
    // The segment from the ray's start to the hit lies in the box: both ends do.
    const TVec o = ray.mOrigin + ray.mDirection * ray.mMin;
    const TVec p = ray.mOrigin + ray.mDirection * t;
    for (unsigned k = 0; k < 3; ++k) {
        if (!(o[k] >= entry.lo[k] && o[k] <= entry.hi[k] && p[k] >= entry.lo[k] && p[k] <= entry.hi[k])) return false;
    }
    // The leaves the segment may enter: those whose part of the box meets the
    // segment's bounds (grown by the slack).
    float lo[3], hi[3];
    for (unsigned k = 0; k < 3; ++k) {
        lo[k] = std::min(o[k], p[k]) - entry.slack;
        hi[k] = std::max(o[k], p[k]) + entry.slack;
    }
    const uint16_t* slots = tree.GetFaceSlots().data();
    for (uint32_t r = 0; r < entry.runs; ++r) {
        const TriTree::HintRun& run = entry.run[r];
        if (run.lo[0] > hi[0] || run.hi[0] < lo[0] || run.lo[1] > hi[1] || run.hi[1] < lo[1] || run.lo[2] > hi[2] ||
            run.hi[2] < lo[2]) {
            continue;
        }
        const TLeafHit other = LeafPacked(tree.GetLeafGroups() + size_t(run.group) * TriTree::kGroupFloats,
                                          ray.mOrigin, ray.mDirection, slots, run.first, run.end, ray.mMin, t,
                                          int(face));
        if (other.face >= 0) return false;
    }
    return true;
#else
    (void)tree;
    (void)face;
    (void)ray;
    (void)a;
    (void)b;
    (void)c;
    (void)t;
    return false;
#endif
}

}  // namespace

bool HitBox(const TriTree& tree, const GMat3x4<float>& pose, const TVec& h, std::vector<uint16_t>* out) {
    return HitVol(tree, BoxVolume(pose, h), out);
}

int HitRay(const TriTree& tree, const Ray3f& ray, int hint, float& tHit) {
    // The hinted face is tested first. Its hit stands at once when the leaves
    // kept for it show no other face the walk could meet by then (HintStands);
    // else the walk runs, not bounded by the hit, since that bound makes the
    // node clamps bind unpredictably near the hit and costs more than it
    // prunes. A walked face at the hint's parameter or nearer wins, as it would
    // have replaced the hint in a bounded walk.
    float hintT = ray.mMax;
    int hintFace = -1;
    const TriTree::FaceArrays& arrays = tree.GetFaceArrays();
    if (hint >= 0 && unsigned(hint) < (arrays.mFaces != nullptr ? arrays.mNumFaces : tree.NumFaces())) {
        float t;
        if (arrays.mFaces != nullptr) {
            unsigned v[3];
            ArrayFace(arrays, unsigned(hint), v);
            const TVec& a = ArrayVertex(arrays, v[0]);
            const TVec& b = ArrayVertex(arrays, v[1]);
            const TVec& c = ArrayVertex(arrays, v[2]);
            const bool met = TriangleOneSidedFlat(ray.mOrigin, ray.mDirection, a, b, c, ray.mMin, ray.mMax, t);
            if (met && HintStands(tree, unsigned(hint), ray, a, b, c, t)) {
                tHit = t;
                return hint;
            }
            // Taken by masks, not a branch: whether a moving ray still meets
            // its last face changes unpredictably from one ray to the next.
            const uint32_t keep = 0u - uint32_t(met);
            uint32_t metBits, maxBits;
            std::memcpy(&metBits, &t, sizeof metBits);
            std::memcpy(&maxBits, &ray.mMax, sizeof maxBits);
            const uint32_t bits = (metBits & keep) | (maxBits & ~keep);
            std::memcpy(&hintT, &bits, sizeof bits);
            hintFace = int((unsigned(hint) & keep) | ~keep);
        } else {
            TVec a, b, c;
            tree.GetFace(unsigned(hint), a, b, c);
            if (TriangleOneSided(ray.mOrigin, ray.mDirection, a, b, c, ray.mMin, ray.mMax, t)) {
                hintT = t;
                hintFace = hint;
            }
        }
    }
    const int walked = WalkFromRoot(tree, ray, tHit);
    if (hintFace >= 0 && (walked < 0 || hintT < tHit)) {
        tHit = hintT;
        return hintFace;
    }
    return walked;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
