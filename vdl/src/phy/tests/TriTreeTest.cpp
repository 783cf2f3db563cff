#include "phy/col/TriTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "PhyMeshFixture.h"

using namespace phytest;

namespace {

// A tree over a plain triangle list.
class SoupTree : public vdl::phy::col::TriTree {
public:
    explicit SoupTree(const MeshSpec& m) : mMesh(m) {}
    unsigned NumFaces() const override { return unsigned(mMesh.tris.size()); }
    TVec GetNormal(unsigned f) const override {
        const auto& t = mMesh.tris[f];
        return Normalize(Cross(mMesh.pos[t[1]] - mMesh.pos[t[0]], mMesh.pos[t[2]] - mMesh.pos[t[0]]));
    }
    void GetFace(unsigned f, TVec& a, TVec& b, TVec& c) const override {
        a = mMesh.pos[mMesh.tris[f][0]];
        b = mMesh.pos[mMesh.tris[f][1]];
        c = mMesh.pos[mMesh.tris[f][2]];
    }
    const MeshSpec& mMesh;
};

bool Contains(const vdl::phy::col::TriTree::TNode& n, const Vec& p) {
    return p.x >= n.mMin.x && p.y >= n.mMin.y && p.z >= n.mMin.z && p.x <= n.mMax.x && p.y <= n.mMax.y &&
           p.z <= n.mMax.z;
}

}  // namespace

TEST(TriTree, EveryFaceInOneLeafInsideItsBounds) {
    struct Case {
        unsigned faces;
        unsigned leaf;
        float ratio;
        bool axesOnly;
    };
    const Case cases[] = {{1, 4, 1.5f, true}, {7, 4, 1.5f, true}, {500, 4, 1.5f, true},
                          {500, 1, 1.5f, false}, {3000, 4, 0.0f, false}, {257, 16, 1.1f, true}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const MeshSpec mesh = RandomSoup(c.faces, 20.0f, seed++);
        SoupTree tree(mesh);
        ASSERT_TRUE(tree._rebuild(c.leaf, c.ratio, c.axesOnly)) << c.faces;
        std::vector<int> seen(c.faces, 0);
        const auto& nodes = tree.GetNodes();
        // Walk from the root: every node is reached once, children lie in the parent.
        std::vector<uint32_t> stack{0};
        size_t visited = 0;
        while (!stack.empty()) {
            const auto& n = nodes[stack.back()];
            stack.pop_back();
            ++visited;
            if (n.mCount > 0) {
                EXPECT_LE(n.mCount, std::max(1u, c.leaf));
                for (uint32_t i = 0; i < n.mCount; ++i) {
                    const unsigned f = tree.GetFaceIndices()[n.mFirst + i];
                    ++seen[f];
                    Vec a, b, d;
                    tree.GetFace(f, a, b, d);
                    EXPECT_TRUE(Contains(n, a) && Contains(n, b) && Contains(n, d)) << "face " << f;
                }
            } else {
                ASSERT_LT(n.mFirst + 1, nodes.size());
                for (uint32_t k = 0; k < 2; ++k) {
                    const auto& child = nodes[n.mFirst + k];
                    EXPECT_TRUE(Contains(n, child.mMin) && Contains(n, child.mMax)) << "child inside parent";
                    stack.push_back(n.mFirst + k);
                }
            }
        }
        EXPECT_EQ(visited, nodes.size()) << "no stray nodes";
        for (unsigned f = 0; f < c.faces; ++f) EXPECT_EQ(seen[f], 1) << "face " << f << " of " << c.faces;
    }
}

TEST(TriTree, BoxQueryFindsEveryOverlappingFace) {
    const MeshSpec mesh = RandomSoup(800, 30.0f, 42);
    SoupTree tree(mesh);
    ASSERT_TRUE(tree._rebuild(4, 1.5f, true));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-2.0f, 32.0f), s(0.0f, 6.0f);
    for (int q = 0; q < 200; ++q) {
        const Vec lo(u(rng), u(rng), u(rng));
        const Vec hi = lo + Vec(s(rng), s(rng), s(rng));
        std::vector<unsigned> got;
        tree.QueryBox(lo, hi, got);
        std::sort(got.begin(), got.end());
        EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "each face once";
        for (unsigned f = 0; f < mesh.tris.size(); ++f) {
            Vec a, b, c;
            tree.GetFace(f, a, b, c);
            const bool overlaps = std::max({a.x, b.x, c.x}) >= lo.x && std::min({a.x, b.x, c.x}) <= hi.x &&
                                  std::max({a.y, b.y, c.y}) >= lo.y && std::min({a.y, b.y, c.y}) <= hi.y &&
                                  std::max({a.z, b.z, c.z}) >= lo.z && std::min({a.z, b.z, c.z}) <= hi.z;
            if (overlaps) {
                EXPECT_TRUE(std::binary_search(got.begin(), got.end(), f)) << "query " << q << " face " << f;
            }
        }
    }
}

TEST(TriTree, RefusesEmptyAndOversizedMeshes) {
    MeshSpec none;
    SoupTree empty(none);
    EXPECT_FALSE(empty._rebuild(4, 1.5f, true));
    EXPECT_TRUE(empty.IsEmpty());
    MeshSpec big;
    big.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
    big.tris.assign(65536, Tri{0, 1, 2});
    SoupTree tooBig(big);
    EXPECT_FALSE(tooBig._rebuild(4, 1.5f, true)) << "face indices are 16-bit";
    big.tris.resize(65535);
    SoupTree fits(big);
    EXPECT_TRUE(fits._rebuild(4, 1.5f, true)) << "65535 identical faces still build";
}
