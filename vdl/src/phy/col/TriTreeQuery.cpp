#include "phy/col/TriTreeQuery.h"

#include <algorithm>
#include <cmath>

namespace vdl {
namespace phy {
namespace col {

namespace {

using TVec = GVec3<float>;

// The query's slabs along the three axes against a node's box.
bool VolTouchesNode(const FixedVol<float>& q, const TriTree::TNode& n) {
    for (unsigned k = 0; k < 3; ++k) {
        if (q[k].IsEmpty()) continue;
        if (n.mMin[k] > q[k].max || n.mMax[k] < q[k].min) return false;
    }
    return true;
}

// Ray parameter interval inside a node's box, clipped to [t0, t1]. A
// direction component below 1e-5 has a huge inverse of its sign: the slab then
// spans all parameters when the origin lies in it and none otherwise.
inline bool RayInBox(const TVec& o, const TVec& inv, const TriTree::TNode& n, float& t0, float& t1) {
    const float ax = (n.mMin.x - o.x) * inv.x, bx = (n.mMax.x - o.x) * inv.x;
    const float ay = (n.mMin.y - o.y) * inv.y, by = (n.mMax.y - o.y) * inv.y;
    const float az = (n.mMin.z - o.z) * inv.z, bz = (n.mMax.z - o.z) * inv.z;
    const float lo = std::max(std::max(t0, std::min(ax, bx)), std::max(std::min(ay, by), std::min(az, bz)));
    const float hi = std::min(std::min(t1, std::max(ax, bx)), std::min(std::max(ay, by), std::max(az, bz)));
    t0 = lo;
    t1 = hi;
    return lo <= hi;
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

}  // namespace

bool HitTriangleOneSided(const TVec& origin, const TVec& dir, const TVec& a, const TVec& b, const TVec& c, float tlo,
                         float thi, float& t) {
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

bool HitVol(const TriTree& tree, const FixedVol<float>& query, std::vector<uint16_t>* out) {
    const auto& nodes = tree.GetNodes();
    if (nodes.empty()) return false;
    for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
        if (query[k].IsEmpty()) return false;
    }
    const auto& slots = tree.GetFaceIndices();
    bool result = false;
    TPendingStack<uint32_t> stack;
    stack.push_back(0);
    while (!stack.empty()) {
        const TriTree::TNode& n = nodes[stack.back()];
        stack.pop_back();
        if (!VolTouchesNode(query, n)) continue;
        if (n.mCount > 0) {
            if (out == nullptr) return true;
            for (uint32_t i = 0; i < n.mCount; ++i) out->push_back(slots[n.mFirst + i]);
            result = true;
        } else {
            stack.push_back(n.mFirst + 1);
            stack.push_back(n.mFirst);
        }
    }
    return result;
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

bool HitBox(const TriTree& tree, const GMat3x4<float>& pose, const TVec& h, std::vector<uint16_t>* out) {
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
    return HitVol(tree, v, out);
}

int HitRay(const TriTree& tree, const Ray3f& ray, int hint, float& tHit) {
    tHit = ray.mMax;
    int result = -1;
    const unsigned numFaces = tree.NumFaces();
    TVec a, b, c;
    if (hint >= 0 && unsigned(hint) < numFaces) {
        tree.GetFace(unsigned(hint), a, b, c);
        float t;
        if (HitTriangleOneSided(ray.mOrigin, ray.mDirection, a, b, c, ray.mMin, ray.mMax, t)) {
            tHit = t;
            result = hint;
        }
    }
    const auto& nodes = tree.GetNodes();
    if (nodes.empty()) return result;
    const auto& slots = tree.GetFaceIndices();
    TVec inv;
    for (unsigned k = 0; k < 3; ++k) {
        const float d = ray.mDirection[k];
        inv[k] = std::fabs(d) < 0.00001f ? std::copysign(1e30f, d) : 1.0f / d;
    }
    struct TPending {
        uint32_t node;
        float t0, t1;
    };
    TPendingStack<TPending> stack;
    TPending at{0, ray.mMin, tHit};
    if (!RayInBox(ray.mOrigin, inv, nodes[0], at.t0, at.t1)) return result;
    // Descends into the nearer child directly; the farther one waits on the stack.
    for (;;) {
        bool descend = false;
        if (!(at.t0 > tHit)) {
            const TriTree::TNode& n = nodes[at.node];
            if (n.mCount > 0) {
                for (uint32_t i = 0; i < n.mCount; ++i) {
                    const uint16_t f = slots[n.mFirst + i];
                    tree.GetFace(f, a, b, c);
                    float t;
                    if (HitTriangleOneSided(ray.mOrigin, ray.mDirection, a, b, c, ray.mMin, std::min(at.t1, tHit), t)) {
                        tHit = t;
                        result = f;
                    }
                }
            } else {
                TPending first{n.mFirst, ray.mMin, tHit}, second{n.mFirst + 1, ray.mMin, tHit};
                const bool hitFirst = RayInBox(ray.mOrigin, inv, nodes[first.node], first.t0, first.t1);
                const bool hitSecond = RayInBox(ray.mOrigin, inv, nodes[second.node], second.t0, second.t1);
                if (hitFirst && hitSecond) {
                    const bool firstNearer = first.t0 <= second.t0;
                    stack.push_back(firstNearer ? second : first);
                    at = firstNearer ? first : second;
                    descend = true;
                } else if (hitFirst || hitSecond) {
                    at = hitFirst ? first : second;
                    descend = true;
                }
            }
        }
        if (descend) continue;
        if (stack.empty()) break;
        at = stack.back();
        stack.pop_back();
    }
    return result;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
