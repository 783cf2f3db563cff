// The all-pairs construction that the particle-system builder's linear depth
// search replaces, step by step: an N x N hop matrix through the first
// constraint set, Floyd-Warshall, then one walk over the particles and the
// constraints per depth level. N^3 time, N^2 memory: an oracle for the tests
// and the anchor of the builder's benchmark.
#pragma once

#include <algorithm>
#include <vector>

#include "phy/res/CEditableCPSD.h"

namespace cpstest {

// `map` takes an old particle index to its new one; `particles` is in the new order and the
// constraints in `sets` use the new indices.
struct Reference {
    std::vector<int16_t> map;
    std::vector<vdl::phy::TCPSParticle> particles;
    std::vector<std::vector<vdl::phy::CEditableCPSD::CDistanceConstraint>> sets;
};
inline Reference AllPairs(const vdl::phy::CEditableCPSD& b) {
    const int n = b.mNumParticles;
    // n stands for "not connected": a real shortest path has at most n - 1 hops.
    std::vector<int32_t> d(size_t(n) * n, n);
    for (int i = 0; i < n; ++i) d[size_t(i) * n + i] = 0;
    for (const auto& c : b.mConstraintSets[0].mConstraints) {
        d[size_t(c.mFirst) * n + c.mSecond] = 1;
        d[size_t(c.mSecond) * n + c.mFirst] = 1;
    }
    // k has to be the outer loop, so that paths through the particles before k are final when k is
    // tried. The matrix is symmetric, hence the double write.
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const int32_t via = d[size_t(i) * n + k] + d[size_t(k) * n + j];
                if (via < d[size_t(i) * n + j]) d[size_t(i) * n + j] = d[size_t(j) * n + i] = via;
            }
        }
    }
    std::vector<int32_t> depth(static_cast<size_t>(n));
    int32_t g = 0;
    for (int i = 0; i < n; ++i) {
        // Above any hop count, so the first key particle replaces it. A particle no key reaches
        // ends with depth n.
        depth[size_t(i)] = n * n;
        for (int k = 0; k < b.mNumKeyParticles; ++k) {
            depth[size_t(i)] = std::min(depth[size_t(i)], d[size_t(i) * n + b.mKeyParticles[size_t(k)]]);
        }
        g = std::max(g, depth[size_t(i)]);
    }
    Reference r;
    r.map.assign(size_t(n), 0);
    int16_t next = 0;
    for (int level = 0; level <= g; ++level) {
        for (int i = 0; i < n; ++i) {
            // Scanning i upwards within a level keeps the old order among particles of equal
            // depth.
            if (depth[size_t(i)] == level) r.map[size_t(i)] = next++;
        }
    }
    r.particles.resize(size_t(n));
    for (int e = 0; e < n; ++e) {
        vdl::phy::TCPSParticle p = b.mParticles[size_t(e)];
        p.mDepth = depth[size_t(e)];
        // Runs from 0 at the key particles to 0.5 at the deepest level.
        p.mDepthRatio = g > 0 ? float(depth[size_t(e)]) / float(g) * 0.5f : 0.0f;
        r.particles[size_t(r.map[size_t(e)])] = p;
    }
    for (const auto& set : b.mConstraintSets) {
        std::vector<vdl::phy::CEditableCPSD::CDistanceConstraint> mapped;
        for (auto c : set.mConstraints) {
            c.mFirst = r.map[size_t(c.mFirst)];
            c.mSecond = r.map[size_t(c.mSecond)];
            const float sum = r.particles[size_t(c.mFirst)].mDepthRatio + r.particles[size_t(c.mSecond)].mDepthRatio;
            // For depths 1 and 2 with g = 2 the ratios are 0.25 and 0.5, so the weight is 0.25 /
            // 0.75 = 1/3. Two key particles sum to 0 and share equally.
            c.mWeight = sum > 0 ? r.particles[size_t(c.mFirst)].mDepthRatio / sum : 0.5f;
            mapped.push_back(c);
        }
        std::vector<vdl::phy::CEditableCPSD::CDistanceConstraint> ordered;
        for (int level = 0; level <= g; ++level) {
            for (const auto& c : mapped) {
                // A constraint belongs to the level of its shallower end; within a level the
                // original order stays.
                if (std::min(r.particles[size_t(c.mFirst)].mDepth, r.particles[size_t(c.mSecond)].mDepth) == level) {
                    ordered.push_back(c);
                }
            }
        }
        r.sets.push_back(ordered);
    }
    return r;
}

}  // namespace cpstest
