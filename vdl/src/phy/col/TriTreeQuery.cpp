#include "phy/col/TriTreeQuery.h"

#include <algorithm>
#include <cmath>

namespace vdl {
namespace phy {
namespace col {

namespace {

using TVec = GVec3<float>;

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
    const FixedVol<float>& root = tree.GetRootVolume();
    FixedVol<float> clipped;
    for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
        if (root[k].max < query[k].min || query[k].max < root[k].min) return false;
        clipped[k].min = std::max(root[k].min, query[k].min);
        clipped[k].max = std::min(root[k].max, query[k].max);
    }
    const auto& slots = tree.GetFaceSlots();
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
            if (out == nullptr) return true;
            for (unsigned i = n.First(); i < n.End() && i < slots.size(); ++i) out->push_back(slots[i]);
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
    TVec a, b, c;
    if (hint >= 0 && unsigned(hint) < tree.NumFaces()) {
        tree.GetFace(unsigned(hint), a, b, c);
        float t;
        if (HitTriangleOneSided(ray.mOrigin, ray.mDirection, a, b, c, ray.mMin, ray.mMax, t)) {
            tHit = t;
            result = hint;
        }
    }
    const auto& nodes = tree.GetNodes();
    if (nodes.empty()) return result;
    const auto& slots = tree.GetFaceSlots();
    float dd[FixedDir::kNumDirs], inv[FixedDir::kNumDirs], o[FixedDir::kNumDirs];
    for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
        const float p = FixedDir::Project(ray.mDirection, k);
        const bool parallel = p > -0.00001f && p < 0.00001f;
        dd[k] = parallel ? 0.0f : p;
        inv[k] = parallel ? 0.0f : 1.0f / p;
        o[k] = FixedDir::Project(ray.mOrigin, k);
    }
    // Parameters of the projections [lo, hi] along k, ordered; unchanged when parallel.
    const auto toParams = [&](unsigned k, float lo, float hi, float& t0, float& t1) {
        if (dd[k] == 0.0f) return;
        const float u = (lo - o[k]) * inv[k], w = (hi - o[k]) * inv[k];
        t0 = inv[k] > 0.0f ? u : w;
        t1 = inv[k] > 0.0f ? w : u;
    };
    float tMin = ray.mMin, tMax = ray.mMax;
    const FixedVol<float>& root = tree.GetRootVolume();
    for (unsigned k = 0; k < FixedDir::kNumDirs; ++k) {
        if (dd[k] == 0.0f) continue;
        float tNear = tMin, tFar = tMax;
        toParams(k, root[k].min, root[k].max, tNear, tFar);
        if (tMax < tNear || tFar < tMin) return -1;
        tMin = std::max(tMin, tNear);
        tMax = std::min(tMax, tFar);
    }
    struct TPending {
        uint32_t node;
        float t0, t1;
    };
    TPendingStack<TPending> stack;
    stack.push_back(TPending{0, tMin, tMax});
    while (!stack.empty()) {
        TPending& top = stack.back();
        const TriTree::Node& n = nodes[top.node];
        const unsigned d = n.Dir();
        if (!IsWellFormed(n, nodes.size())) {
            stack.pop_back();
            continue;
        }
        const float t0 = top.t0, t1 = std::min(top.t1, tHit);
        const float p0 = o[d] + t0 * dd[d], p1 = o[d] + t1 * dd[d];
        const float low = dd[d] > 0.0f ? p0 : p1, high = dd[d] > 0.0f ? p1 : p0;
        const float nmin = tree.Decode(d, n.mLower), nmax = tree.Decode(d, n.mUpper);
        if (nmin > high || nmax < low) {
            stack.pop_back();
            continue;
        }
        const float c0 = std::max(low, nmin), c1 = std::min(high, nmax);
        switch (n.Kind()) {
        case TriTree::eSize: {
            TPending next{n.mLink, t0, t1};
            toParams(d, c0, c1, next.t0, next.t1);
            top = next;
            break;
        }
        case TriTree::eSplit: {
            const float firstMax = tree.Decode(d, n.FirstUpper()), secondMin = tree.Decode(d, n.SecondLower());
            const bool visitFirst = c0 <= firstMax, visitSecond = c1 >= secondMin;
            TPending first{n.mLink, t0, t1}, second{n.mLink + 1u, t0, t1};
            toParams(d, c0, std::min(c1, firstMax), first.t0, first.t1);
            toParams(d, std::max(c0, secondMin), c1, second.t0, second.t1);
            if (visitFirst && visitSecond) {
                // The nearer child along the ray is explored first.
                const bool firstNearer = dd[d] > 0.0f;
                top = firstNearer ? second : first;
                stack.push_back(firstNearer ? first : second);  // may move the stack: `top` is not used after this
            } else if (visitFirst) {
                top = first;
            } else if (visitSecond) {
                top = second;
            } else {
                stack.pop_back();
            }
            break;
        }
        case TriTree::eLeaf: {
            float limit = t1;
            for (unsigned i = n.First(); i < n.End() && i < slots.size(); ++i) {
                const uint16_t f = slots[i];
                tree.GetFace(f, a, b, c);
                float t;
                if (HitTriangleOneSided(ray.mOrigin, ray.mDirection, a, b, c, t0, limit, t)) {
                    limit = t;
                    tHit = t;
                    result = f;
                }
            }
            stack.pop_back();
            break;
        }
        default:
            stack.pop_back();
            break;
        }
    }
    return result;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
