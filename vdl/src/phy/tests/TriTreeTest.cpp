/*
 * Builds trees over generated triangle meshes and checks that each face ends up in exactly one
 * leaf, that decoded volumes contain their faces, and that limits and degenerate meshes are
 * handled. SoupTree hands the faces to _rebuild, which must run before the nodes are read. Leaves
 * collects the result through the tree's own visitor, while QueryBox walks the raw nodes by
 * itself, so the two routes check each other's reading of the bytes. In both, a leaf gives a run
 * of slots, and GetFaceSlots turns a slot into a face number.
 */
#include "phy/col/TriTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "PhyMeshFixture.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"

using namespace phytest;
using vdl::phy::col::FixedDir;
using vdl::phy::col::FixedVol;
using vdl::phy::col::TriTree;

namespace {

// A tree over a plain triangle list.
class SoupTree : public TriTree {
public:
    explicit SoupTree(const MeshSpec& m) : mMesh(m) {}
    unsigned NumFaces() const override { return unsigned(mMesh.tris.size()); }
    TVec GetNormal(unsigned f) const override {
        const auto& t = mMesh.tris[f];
        // The corner order sets which way the normal points. A face without area has a zero cross
        // product and so no direction to normalize.
        return Normalize(Cross(mMesh.pos[t[1]] - mMesh.pos[t[0]], mMesh.pos[t[2]] - mMesh.pos[t[0]]));
    }
    void GetFace(unsigned f, TVec& a, TVec& b, TVec& c) const override {
        a = mMesh.pos[mMesh.tris[f][0]];
        b = mMesh.pos[mMesh.tris[f][1]];
        c = mMesh.pos[mMesh.tris[f][2]];
    }
    // Held by reference, so the mesh must outlive the tree, and a mesh changed after a build no
    // longer matches the nodes.
    const MeshSpec& mMesh;
};

// A leaf as the visitor reports it, with the volume copied out. The run is half open, first up to
// but not including end, and counts slots rather than faces.
struct Leaf {
    FixedVol<float> volume;
    unsigned first, end;
};

std::vector<Leaf> Leaves(const TriTree& tree) {
    std::vector<Leaf> out;
    // The visitor takes a plain function and a context pointer, so the lambda can't capture the
    // vector; it arrives as the context and is cast back to the type passed in below.
    tree.VisitLeaves(
        [](void* context, const FixedVol<float>& volume, unsigned first, unsigned end) {
            static_cast<std::vector<Leaf>*>(context)->push_back(Leaf{volume, first, end});
        },
        &out);
    return out;
}

// Projections of a face's corners against a volume, within a tolerance of a
// thousandth of a frame step.
bool Inside(const TriTree& tree, const FixedVol<float>& vol, unsigned face) {
    TriTree::TVec p[3];
    tree.GetFace(face, p[0], p[1], p[2]);
    // Checks every direction of the volume, not just the axes, since each direction keeps a range
    // of its own even where division was limited to the axes.
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        const float eps = std::fabs(tree.GetFrame()[d].max) * 1e-3f;
        for (const auto& v : p) {
            const float x = FixedDir::Project(v, d);
            if (x < vol[d].min - eps || x > vol[d].max + eps) return false;
        }
    }
    return true;
}

// An independent decoder of the node bytes: faces of every leaf whose volume
// (the root volume narrowed on the way down) overlaps the axis box [lo, hi].
void QueryBox(const TriTree& tree, const Vec& lo, const Vec& hi, std::vector<unsigned>& out) {
    const auto& nodes = tree.GetNodes();
    // Each entry carries its own volume. A node stores bounds for a single direction, so the
    // others are known only from the nodes passed on the way down.
    std::vector<std::pair<unsigned, FixedVol<float>>> stack{{0u, tree.GetRootVolume()}};
    while (!stack.empty()) {
        auto [index, vol] = stack.back();
        stack.pop_back();
        const TriTree::Node& n = nodes[index];
        const unsigned d = n.Dir();
        // Taking the larger lower bound and the smaller upper one means a node can only tighten
        // what it inherits.
        vol[d].min = std::max(vol[d].min, tree.Decode(d, n.mLower));
        vol[d].max = std::min(vol[d].max, tree.Decode(d, n.mUpper));
        const float boxLo[3] = {lo.x, lo.y, lo.z}, boxHi[3] = {hi.x, hi.y, hi.z};
        bool overlaps = true;
        // Only directions 0 to 2 are compared, which are x, y and z. Touching counts as overlap,
        // as in the brute-force test the result is held against.
        for (int a = 0; a < 3; ++a) overlaps &= vol[a].max >= boxLo[a] && vol[a].min <= boxHi[a];
        if (!overlaps) continue;
        if (n.Kind() == TriTree::eLeaf) {
            // The whole run is taken without testing single faces, so the result may hold faces
            // that miss the box.
            for (unsigned s = n.First(); s < n.End(); ++s) out.push_back(tree.GetFaceSlots()[s]);
        } else if (n.Kind() == TriTree::eSize) {
            // A size node has one child and divides nothing; it only passes on the tightened
            // range.
            stack.push_back({n.mLink, vol});
        } else {
            // Copied before vol is cut: the first child gets a new upper bound and the second a
            // new lower one, and neither cut may reach the other child. The second child sits
            // right after the first, at mLink + 1.
            auto second = vol;
            second[d].min = std::max(second[d].min, tree.Decode(d, n.SecondLower()));
            vol[d].max = std::min(vol[d].max, tree.Decode(d, n.FirstUpper()));
            stack.push_back({n.mLink + 1u, second});
            // Pushed last and so visited first. The order does not matter to the caller, which
            // sorts the faces.
            stack.push_back({n.mLink, vol});
        }
    }
}

// A soup of long thin slivers along x: their boxes are much larger along x
// than their centroid spread, which is where size nodes appear.
MeshSpec Slivers(unsigned n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 50.0f), y(0.0f, 2.0f);
    MeshSpec m;
    for (unsigned i = 0; i < n; ++i) {
        const float x = u(rng), yy = y(rng), z = u(rng);
        m.pos.push_back(Vec(x, yy, z));
        m.pos.push_back(Vec(x + 0.5f, yy + 0.2f, z));
        m.pos.push_back(Vec(x, yy, z + 0.5f));
        // Each face owns three corners, so face i uses 3i to 3i + 2. The indices are 16-bit, which
        // limits n to 21845; with 3000 faces the highest index is 8999.
        m.tris.push_back(Tri{uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)});
    }
    return m;
}

}  // namespace

TEST(TriTree, EveryFaceInOneLeafInsideItsDecodedVolume) {
    struct Case {
        unsigned faces;
        unsigned leaf;
        float minSize;
        bool axesOnly;
        bool slivers;
    };
    const Case cases[] = {{1, 4, 1.5f, true, false},     {7, 4, 1.5f, true, false},    {500, 4, 1.5f, true, false},
                          {500, 1, 0.0f, false, false},  {3000, 4, 0.0f, false, false}, {257, 16, 0.5f, true, false},
                          {2000, 4, 1.5f, true, true},   {2000, 2, 0.1f, false, true}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        // Just one branch runs, so the seed moves on by one per case and each case gets a mesh of
        // its own.
        const MeshSpec mesh = c.slivers ? Slivers(c.faces, seed++) : RandomSoup(c.faces, 20.0f, seed++);
        SoupTree tree(mesh);
        ASSERT_TRUE(tree._rebuild(c.leaf, c.minSize, c.axesOnly)) << c.faces;
        std::vector<int> seen(c.faces, 0);
        for (const Leaf& leaf : Leaves(tree)) {
            EXPECT_LT(leaf.first, leaf.end) << "every leaf of a non-empty mesh holds a face";
            for (unsigned s = leaf.first; s < leaf.end; ++s) {
                const unsigned f = tree.GetFaceSlots()[s];
                ++seen[f];
                EXPECT_TRUE(Inside(tree, leaf.volume, f)) << "face " << f << " of " << c.faces;
            }
        }
        // Exactly 1 catches both a face lost by the build and one placed in two leaves.
        for (unsigned f = 0; f < c.faces; ++f) EXPECT_EQ(seen[f], 1) << "face " << f << " of " << c.faces;
        const auto& nodes = tree.GetNodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            const TriTree::Node& n = nodes[i];
            if (n.Kind() != TriTree::eLeaf) {
                // Links that always point forward also rule out cycles, so a walk down from the
                // root must end.
                EXPECT_GT(n.mLink, i) << "children follow their parent";
            }
            if (n.Kind() == TriTree::eSize) {
                // The child of a size node must therefore be a leaf or a split.
                EXPECT_NE(nodes[n.mLink].Kind(), unsigned(TriTree::eSize)) << "size nodes never follow one another";
            }
            if (n.Kind() == TriTree::eSplit) {
                EXPECT_GT(nodes[n.mLink].End() - nodes[n.mLink].First(), 0u);
                if (c.axesOnly) {
                    EXPECT_LT(n.Dir(), 3u) << "axes only";
                }
            }
        }
        EXPECT_EQ(nodes[0].mLower, 0);
        EXPECT_EQ(nodes[0].mUpper, 255) << "the root spans its frame";
    }
}

TEST(TriTree, SliversMakeSizeNodes) {
    const MeshSpec mesh = Slivers(3000, 9);
    SoupTree tree(mesh);
    ASSERT_TRUE(tree._rebuild(4, 1.5f, true));
    const auto& nodes = tree.GetNodes();
    const auto sizeNodes = std::count_if(nodes.begin(), nodes.end(),
                                         [](const TriTree::Node& n) { return n.Kind() == TriTree::eSize; });
    const auto splits = std::count_if(nodes.begin(), nodes.end(),
                                      [](const TriTree::Node& n) { return n.Kind() == TriTree::eSplit; });
    EXPECT_GT(splits, 100) << "a 3000-face soup divides";
    EXPECT_GT(sizeNodes, 0) << "thin slabs leave inherited bounds far wider than their content";
}

TEST(TriTree, BoxQueryOverDecodedVolumesAgreesWithBruteForce) {
    for (bool slivers : {false, true}) {
        const MeshSpec mesh = slivers ? Slivers(1500, 4) : RandomSoup(1500, 30.0f, 42);
        SoupTree tree(mesh);
        // The flag also sets axesOnly, so the slivers are divided along axes only while the random
        // soup may use the other directions too.
        ASSERT_TRUE(tree._rebuild(4, 1.5f, slivers));
        std::mt19937 rng(5);
        // Corners from -2 to 52 reach past both ends of the slivers' 0 to 50.5, so some queries
        // lie partly or wholly outside the mesh.
        std::uniform_real_distribution<float> u(-2.0f, 52.0f), s(0.0f, 6.0f);
        for (int q = 0; q < 200; ++q) {
            const Vec lo(u(rng), u(rng), u(rng));
            const Vec hi = lo + Vec(s(rng), s(rng), s(rng));
            std::vector<unsigned> got;
            QueryBox(tree, lo, hi, got);
            // Both the search for neighbouring duplicates and the binary search below need sorted
            // faces.
            std::sort(got.begin(), got.end());
            EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "each face once";
            for (unsigned f = 0; f < mesh.tris.size(); ++f) {
                Vec a, b, c;
                tree.GetFace(f, a, b, c);
                const bool overlaps = std::max({a.x, b.x, c.x}) >= lo.x && std::min({a.x, b.x, c.x}) <= hi.x &&
                                      std::max({a.y, b.y, c.y}) >= lo.y && std::min({a.y, b.y, c.y}) <= hi.y &&
                                      std::max({a.z, b.z, c.z}) >= lo.z && std::min({a.z, b.z, c.z}) <= hi.z;
                // Only a missing face fails. Extra ones are expected, because a leaf that overlaps
                // the box hands over all its faces. The face counts by its bounding box rather
                // than by the triangle itself, the stricter demand on the query.
                if (overlaps) {
                    EXPECT_TRUE(std::binary_search(got.begin(), got.end(), f)) << "query " << q << " face " << f;
                }
            }
        }
    }
}

TEST(TriTree, EdgeCases) {
    // No faces: one leaf with an empty run and an inverted root volume.
    MeshSpec none;
    SoupTree empty(none);
    EXPECT_TRUE(empty._rebuild(4, 1.5f, true));
    ASSERT_EQ(empty.GetNodes().size(), 1u);
    EXPECT_EQ(empty.GetNodes()[0].First(), empty.GetNodes()[0].End());
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) EXPECT_TRUE(empty.GetRootVolume()[d].IsEmpty()) << d;

    // Fewer than ten faces with leaves of four stay one leaf.
    const MeshSpec nine = RandomSoup(9, 20.0f, 3);
    SoupTree small(nine);
    ASSERT_TRUE(small._rebuild(4, 0.0f, false));
    // The leaf argument is thus no hard ceiling: nine faces share a leaf although 4 was asked for.
    EXPECT_EQ(small.GetNodes().size(), 1u);

    // A flat mesh at z = 5: the frame is 0.02 wide along z and never divided along z.
    MeshSpec flat = RandomSoup(400, 20.0f, 8);
    // The corners must be flattened before the build, which reads them through the tree's
    // reference.
    for (Vec& p : flat.pos) p.z = 5.0f;
    SoupTree flatTree(flat);
    ASSERT_TRUE(flatTree._rebuild(4, 1.5f, true));
    // All corners have z = 5, and the range runs from 4.99 to 5.01, so 0.01 is added on each side.
    // Without it the range would have no width to spread the byte bounds over.
    EXPECT_NEAR(flatTree.GetRootVolume()[2].max - flatTree.GetRootVolume()[2].min, 0.02f, 1e-5f);
    EXPECT_NEAR(flatTree.GetRootVolume()[2].min, 4.99f, 1e-5f);
    // A tree of one leaf would pass the loop below without a single split to look at.
    EXPECT_GT(flatTree.GetNodes().size(), 1u);
    for (const TriTree::Node& n : flatTree.GetNodes()) {
        if (n.Kind() == TriTree::eSplit) {
            EXPECT_NE(n.Dir(), 2u) << "no division along the flat axis";
        }
    }

    // Every face with one centroid: nothing to divide.
    MeshSpec same;
    same.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
    // All 100 faces use the same three corners, so no dividing plane can separate them and they
    // stay in one leaf, far above the 4 asked for.
    same.tris.assign(100, Tri{0, 1, 2});
    SoupTree sameTree(same);
    ASSERT_TRUE(sameTree._rebuild(4, 0.0f, false));
    EXPECT_EQ(sameTree.GetNodes().size(), 1u);
    EXPECT_EQ(sameTree.GetNodes()[0].End(), 100u);

    // A second build replaces the first.
    ASSERT_TRUE(flatTree._rebuild(4, 1.5f, true));
    // Slots appended to those of the first build would number 800.
    EXPECT_EQ(flatTree.GetFaceSlots().size(), 400u);
}

TEST(TriTree, RefusesMoreThan65535Faces) {
    MeshSpec big;
    big.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
    // The faces share three corners, so it is the number of faces alone that goes past the limit,
    // by one.
    big.tris.assign(65536, Tri{0, 1, 2});
    SoupTree tooBig(big);
    EXPECT_FALSE(tooBig._rebuild(4, 1.5f, true)) << "face slots are 16-bit";
    // A refused build must leave the tree empty, not half built.
    EXPECT_TRUE(tooBig.IsEmpty());
    big.tris.resize(65535);
    SoupTree fits(big);
    EXPECT_TRUE(fits._rebuild(4, 1.5f, true)) << "65535 identical faces still build";
    // The end of the run is 65535, the largest value 16 bits can hold, which makes this the
    // tightest mesh that fits.
    EXPECT_EQ(fits.GetNodes()[0].End(), 65535u);
}

TEST(TriTree, NodeCountStaysWithinSixteenBitLinks) {
    // Leaves of one face over 65535 spread faces would want more than 65536 nodes.
    const MeshSpec mesh = RandomSoup(65535, 400.0f, 12);
    SoupTree tree(mesh);
    // A leaf size of 0 and no minimum size push the division as far as it goes. One face per leaf
    // would take 2 * 65535 - 1 = 131069 nodes, so the build has to stop dividing early and leave
    // several faces in some leaves.
    ASSERT_TRUE(tree._rebuild(0, 0.0f, false));
    EXPECT_LE(tree.GetNodes().size(), size_t(TriTree::kMaxNodes));
    std::vector<int> seen(mesh.tris.size(), 0);
    for (const Leaf& leaf : Leaves(tree)) {
        for (unsigned s = leaf.first; s < leaf.end; ++s) ++seen[tree.GetFaceSlots()[s]];
    }
    // Counting the entries equal to 1 covers the whole mesh in one check: a lost or doubled face
    // lowers the count.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 65535) << "every face still in exactly one leaf";
}

TEST(TriTree, EachBuildCountsInTheStatistics) {
    // The property registry is started before the statistics, and the two are ended in the reverse
    // order at the bottom.
    ASSERT_TRUE(vdl::krt::PropRegistryInit());
    ASSERT_TRUE(vdl::krt::Stats_Init());
    const MeshSpec mesh = RandomSoup(50, 10.0f, 2);
    SoupTree tree(mesh);
    ASSERT_TRUE(tree._rebuild(4, 1.5f, true));
    ASSERT_TRUE(tree._rebuild(2, 0.5f, false));
    const uint32_t id = vdl::krt::Stats_FindOrCreate<int>(TStr("TriTree"), TStr("TotalCreated"));
    // Other tests here build trees too, so an exact 2 holds only if counting starts afresh with
    // this test's Stats_Init.
    EXPECT_EQ(vdl::krt::stat_get<int>(id), 2) << "one count per build";
    vdl::krt::Stats_End();
    vdl::krt::PropRegistryEnd();
}
