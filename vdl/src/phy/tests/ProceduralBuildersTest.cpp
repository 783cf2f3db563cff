// Ropes, cloths, soft balls and random meshes made in code and published
// through the physics library's resource manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "krt/mem/Mem.h"
#include "phy/CShapeManager.h"
#include "phy/phyAPI.h"
#include "phy/phyResources.h"
#include "phy/res/CCPS_Descriptor.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CEditResFactory.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/CResManager.h"

using vdl::phy::CCPS_Descriptor;
using vdl::res::CResLock;
using vdl::res::CResRef;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using Vec = vdl::GVec3<float>;

namespace {

using Pair = std::pair<int, int>;

// Gives each test a physics library with its own resource manager, through which the builders
// publish. A test's local references and descriptors are destroyed before TearDown runs, so they
// let go of their resources before the manager is closed.
class Procedural : public ::testing::Test {
protected:
    void SetUp() override {
        mManager.Init();
        // The factory has to be registered before a builder runs, as the published resources go
        // through it. It is constructed in memory from the library's own allocator, handed to the
        // manager, and not deleted by the test.
        mManager.AddFactory(vdl::dtl::TypeId<vdl::res::CEditResFactory>(),
                            new (vdl::krt::mem::Alloc(sizeof(vdl::res::CEditResFactory))) vdl::res::CEditResFactory());
        ASSERT_TRUE(vdl::phyAPI::Init(&mManager));
    }
    void TearDown() override {
        // The library was given a pointer to mManager, so it shuts down first; the manager then
        // collects what is left and closes.
        vdl::phyAPI::Shutdown();
        mManager.Garbage(-1);
        mManager.Done();
    }

    // Reads a published particle system; the descriptor keeps the resource locked.
    void Read(const CResRef& ref, CCPS_Descriptor& desc) {
        // A fatal assertion in a helper returns from the helper alone: after a failure the calling
        // test goes on with an unread descriptor.
        ASSERT_FALSE(ref.IsNull());
        ASSERT_TRUE(desc.Init(CResLock(ref)(TStr("phyCPS_Descriptor"))));
    }

    // Constraint set s as pairs of definition indices (smaller first).
    static std::vector<Pair> Pairs(const CCPS_Descriptor& d, int s) {
        std::vector<int> internalToDefinition(size_t(d.mNumParticles));
        // mMapE2I leads from definition index to internal index, and this inverts it. Particles
        // are stored in another order than they were defined, while the expected pairs are written
        // in definition order.
        for (int e = 0; e < d.mNumParticles; ++e) internalToDefinition[size_t(d.mMapE2I[e])] = e;
        std::vector<Pair> out;
        const auto& set = d.mConstraintSets[s];
        for (int i = 0; i < set.mNumConstraints; ++i) {
            const int a = internalToDefinition[size_t(set.mConstraints[i].mFirst)];
            const int b = internalToDefinition[size_t(set.mConstraints[i].mSecond)];
            // The smaller index goes first so that (2, 0) and (0, 2) compare equal. The order of
            // the constraints themselves is kept, which the exact list comparisons in the rope
            // test depend on.
            out.push_back({std::min(a, b), std::max(a, b)});
        }
        return out;
    }
    static std::set<int> Keys(const CCPS_Descriptor& d) {
        std::set<int> keys;
        for (int e = 0; e < d.mNumParticles; ++e) {
            // A particle of zero mobility counts as a key particle; the set holds definition
            // indices.
            if (d.mParticles[d.mMapE2I[e]].mMobility == 0.0f) keys.insert(e);
        }
        return keys;
    }

    vdl::res::CResManager mManager;
};

// `extent` runs from the first particle to the last and is not the spacing. The 2.0f is the total
// mass, 0.05f the particle radius, and 0.8f and 0.4f the intensities of the stretch and bend sets.
CResRef Rope(int n, int fixedEnds, const Vec& extent = Vec(1, 0, 0)) {
    return vdl::phyBuildLineCPS(n, fixedEnds, Vec(0, 0, 0), extent, 2.0f, 0.1f, 0.9f, 0.05f, 0.8f, 0.4f);
}
// Both axes are 2 long over the whole cloth, so 3 rows lie 1 apart. The last argument is the
// intensity of the third constraint set.
CResRef Cloth(int rows, int columns, int corners) {
    return vdl::phyBuildRectangleCPS(rows, columns, corners, Vec(0, 0, 0), Vec(2, 0, 0), Vec(0, 2, 0), 1.0f, 0.0f, 1.0f,
                                     0.05f, 0.9f, 0.6f, 0.3f);
}
// The 0.25f belongs to the spokes and the 0.75f to the surface edges, although the descriptor
// stores the surface as set 0 and the spokes as set 1.
CResRef Ball(int level, int fixedCentre) {
    return vdl::phyBuildSoftBallCPS(level, fixedCentre, 2.0f, 1.0f, 0.0f, 1.0f, 0.1f, 0.25f, 0.75f, 0.0f, 0.0f);
}

}  // namespace

TEST_F(Procedural, Ropes) {
    CCPS_Descriptor three;
    Read(Rope(3, 0), three);
    EXPECT_EQ(Pairs(three, 0), (std::vector<Pair>{{0, 1}, {1, 2}}));
    EXPECT_EQ(Pairs(three, 1), (std::vector<Pair>{{0, 2}}));
    EXPECT_EQ(three.mTopologyType, 3);
    EXPECT_EQ(three.mCRIter, 3);
    EXPECT_EQ(three.mCDIter, 1);
    EXPECT_EQ(three.mCDMethod, 1);
    EXPECT_EQ(three.mConstraintSets[0].mIntensity, 0.8f);
    EXPECT_EQ(three.mConstraintSets[1].mIntensity, 0.4f);
    EXPECT_EQ(three.mTotalMass, 2.0f);
    EXPECT_EQ(three.mParticles[0].mRadius, 0.05f);
    EXPECT_EQ(three.mParticles[0].mRot.w, 1.0f);
    EXPECT_EQ(three.mLock(TStr("name")).AsStrId(TStr()), TStr("phyBuildLineCPS"));

    CCPS_Descriptor ends;
    Read(Rope(3, 2), ends);
    // A constraint between two immovable particles is left out. The stretch pairs (0, 1) and (1,
    // 2) each still have a free end.
    EXPECT_TRUE(Pairs(ends, 1).empty()) << "(0, 2) joins two key particles";
    CCPS_Descriptor two;
    Read(Rope(2, 2), two);
    // With two particles and both ends fixed, the only stretch pair joins key particles, and there
    // is no bend pair at all.
    EXPECT_TRUE(Pairs(two, 0).empty() && Pairs(two, 1).empty());

    struct Row {
        int fixedEnds;
        std::set<int> keys;
    };
    // Counts outside 0 to 2 act like the nearest bound: 5 fixes both ends, particles 0 and 3, and
    // -1 fixes none.
    for (const Row& row : {Row{1, {0}}, Row{5, {0, 3}}, Row{0, {}}, Row{-1, {}}}) {
        CCPS_Descriptor d;
        Read(Rope(4, row.fixedEnds), d);
        EXPECT_EQ(Keys(d), row.keys) << "fixed ends " << row.fixedEnds;
        EXPECT_EQ(d.mNumKeyParticles, int(row.keys.size()));
    }

    CCPS_Descriptor down;
    Read(Rope(5, 1, Vec(0, -4, 0)), down);
    // Five particles divide the length of 4 into four steps of 1, so particle e sits at -e.
    for (int e = 0; e < 5; ++e) EXPECT_EQ(down.mParticles[down.mMapE2I[e]].mPos, Vec(0, -float(e), 0));

    EXPECT_TRUE(Rope(1, 0).IsNull()) << "a rope needs two particles";
    CCPS_Descriptor longest;
    Read(Rope(32768, 1), longest);
    EXPECT_EQ(longest.mNumParticles, 32768) << "16-bit indices reach 32767";
    // With only the first end fixed, depth grows by one per particle, which takes it to the
    // largest signed 16-bit value too.
    EXPECT_EQ(longest.mParticles[32767].mDepth, 32767);
    EXPECT_TRUE(Rope(32769, 1).IsNull());
}

TEST_F(Procedural, Cloths) {
    CCPS_Descriptor plain;
    Read(Cloth(3, 3, 0), plain);
    ASSERT_EQ(plain.mNumConstraintSets, 3);
    // For 3 x 3 particles: 3 * 2 + 3 * 2 = 12 direct neighbours, two diagonals in each of 4 cells
    // = 8, and 3 + 3 = 6 pairs two apart.
    EXPECT_EQ(plain.mConstraintSets[0].mNumConstraints, 12);
    EXPECT_EQ(plain.mConstraintSets[1].mNumConstraints, 8);
    EXPECT_EQ(plain.mConstraintSets[2].mNumConstraints, 6);
    EXPECT_EQ(plain.mConstraintSets[2].mIntensity, 0.3f);
    EXPECT_EQ(plain.mTopologyType, 1);
    // Particle (r, c) at r / 2 of the first axis and c / 2 of the second.
    EXPECT_EQ(plain.mParticles[plain.mMapE2I[5]].mPos, Vec(1, 2, 0));
    // Every structural pair is a horizontal or vertical neighbour, every shear pair diagonal.
    for (const Pair& p : Pairs(plain, 0)) {
        // With three columns, division gives the row and the remainder the column; a sum of 1
        // allows a single step along one axis.
        const int dr = std::abs(p.first / 3 - p.second / 3), dc = std::abs(p.first % 3 - p.second % 3);
        EXPECT_EQ(dr + dc, 1);
    }
    for (const Pair& p : Pairs(plain, 1)) {
        EXPECT_EQ(std::abs(p.first / 3 - p.second / 3), 1);
        EXPECT_EQ(std::abs(p.first % 3 - p.second % 3), 1);
    }

    CCPS_Descriptor pinned;
    Read(Cloth(2, 2, 4), pinned);
    // All four particles are pinned, so each possible pair joins two key particles and all three
    // sets end up empty.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(pinned.mConstraintSets[s].mNumConstraints, 0);
    // No particle is deeper than 0 here, so the ratio cannot be a plain division by the greatest
    // depth; it has to come out as 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pinned.mParticles[i].mDepthRatio, 0.0f) << "finite ratios";

    CCPS_Descriptor three;
    Read(Cloth(3, 4, 3), three);
    // With 3 rows and 4 columns, (0, 3) is index 3 and (2, 0) is 2 * 4 = 8. The fourth corner, 11,
    // stays free.
    EXPECT_EQ(Keys(three), (std::set<int>{0, 3, 8})) << "corners (0, 0), (0, C-1), (R-1, 0)";

    EXPECT_TRUE(Cloth(1, 5, 0).IsNull());
}

TEST_F(Procedural, SoftBalls) {
    CCPS_Descriptor zero;
    Read(Ball(0, 1), zero);
    // The icosahedron's 12 vertices plus the centre, which is definition index 0; the surface loop
    // below therefore starts at 1.
    EXPECT_EQ(zero.mNumParticles, 13);
    EXPECT_EQ(zero.mTopologyType, 4);
    ASSERT_EQ(zero.mNumConstraintSets, 2);
    EXPECT_EQ(zero.mConstraintSets[0].mNumConstraints, 30) << "one constraint per icosahedron edge";
    EXPECT_EQ(zero.mConstraintSets[1].mNumConstraints, 12) << "spokes";
    EXPECT_EQ(zero.mConstraintSets[0].mIntensity, 0.75f);
    EXPECT_EQ(zero.mConstraintSets[1].mIntensity, 0.25f);
    EXPECT_EQ(Keys(zero), (std::set<int>{0}));
    for (int e = 1; e < 13; ++e) {
        const Vec& p = zero.mParticles[zero.mMapE2I[e]].mPos;
        EXPECT_NEAR(std::sqrt(Dot(p, p)), 2.0f, 1e-5f) << "on the ball's sphere";
    }
    // Pairs puts the smaller index first, so the centre shows up as `first` in every spoke.
    for (const Pair& p : Pairs(zero, 1)) EXPECT_EQ(p.first, 0);

    CCPS_Descriptor loose;
    Read(Ball(0, 0), loose);
    EXPECT_TRUE(Keys(loose).empty());

    struct Row {
        int level;
        int particles;
    };
    // The level is held between 0 and 4. A surface has 10 * 4^level + 2 vertices, and the centre
    // adds one: level 1 gives 43, and level 9 gives the 2563 of level 4.
    for (const Row& row : {Row{-1, 13}, Row{1, 43}, Row{9, 2563}}) {
        CCPS_Descriptor d;
        Read(Ball(row.level, 1), d);
        EXPECT_EQ(d.mNumParticles, row.particles) << "level " << row.level;
        // A closed surface: edges = 3 (V - 2), one constraint each.
        EXPECT_EQ(d.mConstraintSets[0].mNumConstraints, 3 * (row.particles - 1 - 2)) << "level " << row.level;
        const std::vector<Pair> edges = Pairs(d, 0);
        // Each edge is shared by two triangles and could be recorded once from each side. As the
        // pairs are already ordered, a repeat in either direction would make the set smaller than
        // the list.
        EXPECT_EQ(std::set<Pair>(edges.begin(), edges.end()).size(), edges.size()) << "no edge twice";
    }
}

TEST_F(Procedural, PublishedResourcesForgetTheirTree) {
    // A global counter: only its growth can be checked, since earlier builds have already raised
    // it.
    const uint32_t before = vdl::sUniqueResourceId;
    const CResRef a = Rope(4, 1), b = Rope(4, 1);
    ASSERT_FALSE(a.IsNull());
    EXPECT_NE(a.GetRes(), b.GetRes()) << "two calls, two resources";
    EXPECT_EQ(vdl::sUniqueResourceId, before + 2);
    auto* factory = static_cast<vdl::res::CEditResFactory*>(
        mManager.FindFactory(vdl::dtl::TypeId<vdl::res::CEditResFactory>()));
    // The cache key holds the pointer to the editable tree beside the serial. It has to be null
    // once the resource is published, and the serial alone then tells the entries apart.
    for (const auto& entry : factory->mCache) {
        EXPECT_EQ(entry.first.second.mTree, nullptr) << "serial " << entry.first.second.mId;
    }
    EXPECT_FALSE(a.GetRes()->Save()) << "the tree is gone: saving fails instead of writing freed memory";
    EXPECT_STREQ(a.GetRes()->GetSourceInfo(), "From EditRes");
}

TEST_F(Procedural, RandomMeshesRegisterAsShapes) {
    std::srand(4);
    const CResRef body = vdl::phyBuildRandomConvexMesh(64, Vec(2, 2, 2));
    const CResRef ground = vdl::phyBuildRandomGroundMesh(8, 6, Vec(20, 15, 2), 1.0f, 2, 0.5f);
    ASSERT_FALSE(body.IsNull());
    ASSERT_FALSE(ground.IsNull());
    vdl::phyShapeManager shapes = vdl::phyAPI::GetShapeManager();
    vdl::phy::CShapeManager* imp = vdl::phyShapeManager::GetImp(shapes);
    const unsigned bodyId = shapes.RegisterShape(body, false, nullptr);
    const unsigned groundId = shapes.RegisterShape(ground, false, nullptr);
    // These pointers lead to data of the registered shapes, so they are read before the
    // ReleaseShape calls below.
    const vdl::phy::CTriMesh_Descriptor* b = imp->AsTriMesh(bodyId);
    const vdl::phy::CTriMesh_Descriptor* g = imp->AsTriMesh(groundId);
    ASSERT_TRUE(b->mValid && g->mValid);
    EXPECT_TRUE(b->mIsClosed && b->mIsConvex);
    EXPECT_GT(b->mVolume, 0.0f);
    // 8 x 6 vertices make 48, with 7 * 5 quads of two faces between them, 70 in all.
    EXPECT_EQ(g->mNumVertices, 48u);
    EXPECT_EQ(g->mNumFaces, 70u);
    EXPECT_FALSE(g->mIsClosed);
    EXPECT_FALSE(g->mTree.IsEmpty());
    // Each registration is paired with a release while the library is still running; TearDown
    // shuts it down afterwards.
    shapes.ReleaseShape(bodyId);
    shapes.ReleaseShape(groundId);
}

// Uses plain TEST without the fixture, so the library has not been initialized and has no resource
// manager to publish through. This relies on each fixture test having called Shutdown before.
TEST(ProceduralNoLibrary, BuildersGiveEmptyReferences) {
    EXPECT_TRUE(vdl::phyBuildLineCPS(3, 1, Vec(), Vec(1, 0, 0), 1, 0, 1, 0.1f, 1, 1).IsNull());
    EXPECT_TRUE(vdl::phyBuildRandomConvexMesh(10, Vec(1, 1, 1)).IsNull());
}
