// The world's ground and boundary queries over flat grids whose faces are
// floor (walkable) or wall.
#include "phy/phyQueries.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PhyMeshFixture.h"
#include "phy/CShapeManager.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"

using namespace vdl;
using phytest::MeshSpec;
using phytest::Tri;
using Vec = GVec3<float>;
using TStr = krt::HashString<krt::CHStrMgrNS>;

namespace {

// An n x n grid of square cells at height z, two faces per cell (counter-
// clockwise from above); `wall(cx, cy)` picks the wall material for a cell.
template <class F>
MeshSpec Grid(int n, float cell, float z, F wall) {
    MeshSpec m;
    m.palette = {"q_floor", "q_wall"};
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) m.pos.push_back(Vec(cell * float(x), cell * float(y), z));
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Vertices run along x first with n + 1 to a row. With n = 4, cell (1, 1) has a = 1 *
            // 5 + 1 = 6, b = 7, c = 11 and d = 12.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            // Both triangles share the diagonal from a to d, the lower-right one first. Cell (x,
            // y) therefore owns faces 2 * (y * n + x) and the one after, which the tests use to
            // predict face numbers.
            m.tris.push_back(Tri{a, b, d});
            m.tris.push_back(Tri{a, d, c});
            const uint8_t mtl = wall(x, y) ? 1 : 0;
            // Materials are stored per face, so a cell needs two entries in step with its two
            // triangles.
            m.mtl.push_back(mtl);
            m.mtl.push_back(mtl);
        }
    }
    return m;
}

// Gives each test a fresh world. Meshes added through Ground() are backed by resources held in
// mMeshes, which the fixture owns until the world and the library are down.
class GroundQueries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(phyAPI::Init(nullptr));
        phyUniverse::TParams params;
        params.broadPhaseType = 0;
        mWorld = phyAPI::CreateUniverse(params);
    }
    void TearDown() override {
        // The order is the reverse of the dependencies: world, library, then the mesh resources.
        // One test destroys the world itself, so this call also has to accept a handle whose world
        // is gone.
        mWorld.Destroy();
        phyAPI::Shutdown();
        mMeshes.clear();
    }
    phyGeomGroundTriMesh Ground(const MeshSpec& spec) {
        phyGeomGroundTriMesh g = phytest::AddGroundMesh(mWorld, spec, mMeshes);
        EXPECT_TRUE(g.IsOk());
        phyMaterialManager mtl = phyAPI::GetMaterialManager();
        // Flag 1 makes a material floor and 0 makes it wall. The materials are found by name in
        // the shared manager, so setting them again for a second mesh changes nothing.
        mtl.GetMaterial(mtl.FindMaterial(TStr("q_floor"))).SetFlags(1);
        mtl.GetMaterial(mtl.FindMaterial(TStr("q_wall"))).SetFlags(0);
        return g;
    }
    phyUniverse mWorld;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mMeshes;
};

auto kNoWall = [](int, int) { return false; };

}  // namespace

TEST_F(GroundQueries, GroundUnderAPoint) {
    phyQueryGroundReport report;
    EXPECT_FALSE(mWorld.QueryGround(report, Vec(0.5f, 0.5f, 2.0f), 10.0f, 0)) << "no ground meshes";
    Ground(Grid(4, 1.0f, 0.0f, kNoWall));
    // The point is exactly 2 above the grid, so a reach of 2 just fails and 2.01 succeeds: the
    // limit is exclusive.
    EXPECT_FALSE(mWorld.QueryGround(report, Vec(1.3f, 1.6f, 2.0f), 2.0f, 0)) << "a hit at exactly maxDistance is no hit";
    EXPECT_EQ(report.shape, nullptr);
    ASSERT_TRUE(mWorld.QueryGround(report, Vec(1.3f, 1.6f, 2.0f), 2.01f, 1));
    EXPECT_NEAR(report.point.z, 0.0f, 1e-6f);
    EXPECT_EQ(report.normal, Vec(0, 0, 1));
    // Within its cell the point is at (0.3, 0.6), above the diagonal, so it lies in the second
    // triangle: 2 * (1 * 4 + 1) + 1 = 11.
    EXPECT_EQ(report.face, 11u) << "cell (1, 1), upper-left triangle";
    EXPECT_EQ(report.material, phyAPI::GetMaterialManager().FindMaterial(TStr("q_floor")));

    Ground(Grid(4, 1.0f, -1.0f, kNoWall));
    // The second grid is 3 below the point: a reach of 5 covers both grids, and the 2.5 used next
    // covers only the first.
    ASSERT_TRUE(mWorld.QueryGround(report, Vec(1.3f, 1.6f, 2.0f), 5.0f, 0));
    EXPECT_NEAR(report.point.z, -1.0f, 1e-6f) << "the mesh added later describes the hit, though farther";
    ASSERT_TRUE(mWorld.QueryGround(report, Vec(1.3f, 1.6f, 2.0f), 2.5f, 0));
    EXPECT_NEAR(report.point.z, 0.0f, 1e-6f) << "the later mesh out of reach";
    EXPECT_FALSE(mWorld.QueryGround(report, Vec(9.0f, 9.0f, 0.5f), 5.0f, 0));
}

TEST_F(GroundQueries, ColourWeights) {
    MeshSpec tri;
    // The apex at height sqrt(3) / 2 gives all three sides length 1.
    tri.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0.5f, std::sqrt(3.0f) / 2, 0)};
    tri.tris = {Tri{0, 1, 2}};
    Ground(tri);
    phyQueryGroundReport report;
    ASSERT_TRUE(mWorld.QueryGround(report, Vec(0, 0, 1), 2.0f, phyQueryGroundReport::eColor));
    EXPECT_NEAR(report.color.x, 0.5f, 1e-5f) << "on vertex 0 of an equilateral face";
    EXPECT_NEAR(report.color.y, 0.25f, 1e-5f);
    EXPECT_NEAR(report.color.z, 0.25f, 1e-5f);
    ASSERT_TRUE(mWorld.QueryGround(report, Vec(0.6f, 0.3f, 1), 2.0f, phyQueryGroundReport::eColor));
    EXPECT_NEAR(report.color.x + report.color.y + report.color.z, 1.0f, 1e-5f) << "weights sum to 1";
}

TEST_F(GroundQueries, BoundaryContacts) {
    // A 4 x 4 grid of 1 m cells with a wall rim: the inner 2 x 2 cells are floor.
    Ground(Grid(4, 1.0f, 0.0f, [](int x, int y) { return x == 0 || y == 0 || x == 3 || y == 3; }));
    phyQueryGroundReport ground;
    phyMultiPointContactReport report;
    ASSERT_TRUE(mWorld.QueryGround(ground, Vec(2.0f, 1.8f, 1.0f), 2.0f, 0));
    // The nearest border is y = 1, which is 0.8 away against a radius of 0.3.
    EXPECT_FALSE(mWorld.QueryBoundary(report, Vec(2.0f, 1.8f, 0.0f), 0.3f, ground)) << "far from the wall";
    ASSERT_TRUE(mWorld.QueryGround(ground, Vec(2.5f, 1.15f, 1.0f), 2.0f, 0));
    // The ground report supplies the mesh and the face under the point, so QueryGround has to run
    // first. The point is 0.15 from y = 1 and at least 0.5 from the other borders, hence a single
    // contact.
    ASSERT_TRUE(mWorld.QueryBoundary(report, Vec(2.5f, 1.15f, 0.0f), 0.3f, ground));
    ASSERT_EQ(report.count, 1) << "one edge along y = 1 borders the wall";
    EXPECT_NEAR(report.depths[0], 0.15f, 1e-5f) << "r - dist";
    EXPECT_NEAR(report.normals[0].y, 1.0f, 1e-6f) << "pointing into the floor";
    EXPECT_NEAR(report.normal.y, 1.0f, 1e-6f);
    // The reported point is one radius from the centre along the normal: 1.15 + 0.3 = 1.45.
    EXPECT_NEAR(report.points[0][0].y, 1.45f, 1e-5f) << "p + r e";
}

TEST_F(GroundQueries, BoundaryStopsAtTenContacts) {
    // A floor strip two cells wide (x in [0.4, 0.6]) through walls, cells of 0.1.
    Ground(Grid(10, 0.1f, 0.0f, [](int x, int) { return x < 4 || x > 5; }));
    phyQueryGroundReport ground;
    phyMultiPointContactReport report;
    ASSERT_TRUE(mWorld.QueryGround(ground, Vec(0.5f, 0.52f, 1.0f), 2.0f, 0));
    // Both borders are 0.1 away. A radius of 0.45 reaches about 0.44 up and down each of them,
    // touching ten cell edges per side. That makes twenty candidates, so the limit is really met.
    ASSERT_TRUE(mWorld.QueryBoundary(report, Vec(0.5f, 0.52f, 0.0f), 0.45f, ground));
    EXPECT_EQ(report.count, 10);
}

TEST_F(GroundQueries, BoundaryRefusesReportsItCannotTrust) {
    phyGeomGroundTriMesh first = Ground(Grid(4, 1.0f, 0.0f, kNoWall));
    phyQueryGroundReport ground;
    phyMultiPointContactReport report;
    EXPECT_FALSE(mWorld.QueryGround(ground, Vec(9.0f, 9.0f, 1.0f), 2.0f, 0));
    EXPECT_FALSE(mWorld.QueryBoundary(report, Vec(9.0f, 9.0f, 0.0f), 0.3f, ground)) << "a failed ground report";
    ASSERT_TRUE(mWorld.QueryGround(ground, Vec(1.5f, 1.5f, 1.0f), 2.0f, 0));
    phyQueryGroundReport pastCount = ground;
    // The grid has 4 * 4 * 2 = 32 faces, numbered 0 to 31, so 32 is the first index out of range.
    pastCount.face = 32;
    EXPECT_FALSE(mWorld.QueryBoundary(report, Vec(1.5f, 1.5f, 0.0f), 0.3f, pastCount)) << "face past the mesh";
    // A second mesh stays in the world, so the refusal below must come from the mesh named in the
    // report being gone, not from a world without ground.
    Ground(Grid(4, 1.0f, -1.0f, kNoWall));
    first.Destroy();
    EXPECT_FALSE(mWorld.QueryBoundary(report, Vec(1.5f, 1.5f, 0.0f), 0.3f, ground)) << "a removed mesh";
    // A handle copied before Destroy() still names the old world, and its queries have to notice
    // that and return false.
    phyUniverse dead = mWorld;
    mWorld.Destroy();
    EXPECT_FALSE(dead.QueryGround(ground, Vec(1.5f, 1.5f, 1.0f), 2.0f, 0)) << "a dead world";
    EXPECT_FALSE(dead.QueryBoundary(report, Vec(1.5f, 1.5f, 0.0f), 0.3f, ground));
}
