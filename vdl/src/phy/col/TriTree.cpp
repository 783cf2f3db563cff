#include "phy/col/TriTree.h"

#include <algorithm>
#include <cmath>

#include "phy/col/FixedDir.h"

namespace vdl {
namespace phy {
namespace col {

namespace {

using TVec = TriTree::TVec;

TVec MinOf(const TVec& a, const TVec& b) {
    return TVec(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
TVec MaxOf(const TVec& a, const TVec& b) {
    return TVec(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}
float HalfArea(const TVec& lo, const TVec& hi) {
    const TVec e = hi - lo;
    return e.x * e.y + e.y * e.z + e.z * e.x;
}

}  // namespace

TriTree::~TriTree() = default;

void TriTree::Clear() {
    mNodes.clear();
    mFaces.clear();
    mMin = mMax = TVec();
}

bool TriTree::_rebuild(unsigned leafFaces, float ratio, bool axesOnly) {
    Clear();
    const unsigned n = NumFaces();
    if (n == 0 || n > 0xFFFFu) return false;
    if (leafFaces == 0) leafFaces = 1;
    std::vector<TVec> centroids(n), lo(n), hi(n);
    for (unsigned f = 0; f < n; ++f) {
        TVec a, b, c;
        GetFace(f, a, b, c);
        lo[f] = MinOf(MinOf(a, b), c);
        hi[f] = MaxOf(MaxOf(a, b), c);
        centroids[f] = (a + b + c) * (1.0f / 3.0f);
    }
    mFaces.resize(n);
    for (unsigned f = 0; f < n; ++f) mFaces[f] = uint16_t(f);
    // A binary tree over n faces with leaves of at least one face has at most
    // 2n - 1 nodes: reserving keeps node references stable during the build.
    mNodes.reserve(2 * size_t(n));
    mNodes.push_back(TNode{TVec(), TVec(), 0, 0});
    Build(0, 0, n, leafFaces, ratio, axesOnly, centroids, lo, hi);
    mMin = mNodes[0].mMin;
    mMax = mNodes[0].mMax;
    return true;
}

void TriTree::Build(uint32_t node, uint32_t first, uint32_t count, unsigned leafFaces, float ratio, bool axesOnly,
                    const std::vector<TVec>& centroids, const std::vector<TVec>& lo, const std::vector<TVec>& hi) {
    // Iterative over an explicit work list: deep trees cannot exhaust the stack.
    struct TWork {
        uint32_t node, first, count;
    };
    std::vector<TWork> work{{node, first, count}};
    while (!work.empty()) {
        const TWork w = work.back();
        work.pop_back();
        uint16_t* faces = mFaces.data() + w.first;
        TVec bmin = lo[faces[0]], bmax = hi[faces[0]];
        for (uint32_t i = 1; i < w.count; ++i) {
            bmin = MinOf(bmin, lo[faces[i]]);
            bmax = MaxOf(bmax, hi[faces[i]]);
        }
        mNodes[w.node].mMin = bmin;
        mNodes[w.node].mMax = bmax;
        if (w.count <= leafFaces) {
            mNodes[w.node].mFirst = w.first;
            mNodes[w.node].mCount = w.count;
            continue;
        }
        // Direction of greatest centroid spread.
        const unsigned numDirs = axesOnly ? 3u : 9u;
        unsigned best = 0;
        float bestSpread = -1.0f;
        for (unsigned d = 0; d < numDirs; ++d) {
            float pmin = FixedDir::Project(centroids[faces[0]], d), pmax = pmin;
            for (uint32_t i = 1; i < w.count; ++i) {
                const float p = FixedDir::Project(centroids[faces[i]], d);
                pmin = std::min(pmin, p);
                pmax = std::max(pmax, p);
            }
            const float spread = pmax - pmin;
            if (spread > bestSpread) {
                bestSpread = spread;
                best = d;
            }
        }
        const TVec dir = FixedDir::kDirs[best];
        // Median split along that direction; ties ordered by face index so the
        // result does not depend on the sort's implementation.
        const uint32_t half = w.count / 2;
        std::nth_element(faces, faces + half, faces + w.count, [&](uint16_t a, uint16_t b) {
            const float pa = Dot(centroids[a], dir), pb = Dot(centroids[b], dir);
            return pa < pb || (pa == pb && a < b);
        });
        // Reject a lopsided split in favour of halving by face order.
        TVec lmin = lo[faces[0]], lmax = hi[faces[0]], rmin = lo[faces[half]], rmax = hi[faces[half]];
        for (uint32_t i = 1; i < half; ++i) {
            lmin = MinOf(lmin, lo[faces[i]]);
            lmax = MaxOf(lmax, hi[faces[i]]);
        }
        for (uint32_t i = half + 1; i < w.count; ++i) {
            rmin = MinOf(rmin, lo[faces[i]]);
            rmax = MaxOf(rmax, hi[faces[i]]);
        }
        const float parentArea = HalfArea(bmin, bmax);
        if (ratio > 0.0f && parentArea > 0.0f &&
            std::max(HalfArea(lmin, lmax), HalfArea(rmin, rmax)) > ratio * parentArea) {
            std::sort(faces, faces + w.count);
        }
        const uint32_t left = uint32_t(mNodes.size());
        mNodes.push_back(TNode{TVec(), TVec(), 0, 0});
        mNodes.push_back(TNode{TVec(), TVec(), 0, 0});
        mNodes[w.node].mFirst = left;
        mNodes[w.node].mCount = 0;
        work.push_back({left + 1, w.first + half, w.count - half});
        work.push_back({left, w.first, half});
    }
}

void TriTree::QueryBox(const TVec& min, const TVec& max, std::vector<unsigned>& out) const {
    if (mNodes.empty()) return;
    std::vector<uint32_t> stack{0};
    while (!stack.empty()) {
        const TNode& node = mNodes[stack.back()];
        stack.pop_back();
        if (node.mMin.x > max.x || node.mMin.y > max.y || node.mMin.z > max.z || node.mMax.x < min.x ||
            node.mMax.y < min.y || node.mMax.z < min.z) {
            continue;
        }
        if (node.mCount > 0) {
            for (uint32_t i = 0; i < node.mCount; ++i) out.push_back(mFaces[node.mFirst + i]);
        } else {
            stack.push_back(node.mFirst + 1);
            stack.push_back(node.mFirst);
        }
    }
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
