// The geometry builders of the editable triangle mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "phy/res/CEditableTriMesh.h"

using vdl::phy::CEditableTriMesh;
using Vec = vdl::GVec3<float>;

namespace {

// Closed and consistent: every edge met once each way; V - E + F = 2.
void ExpectClosedSurface(const CEditableTriMesh& mesh, const char* what) {
    // Holds each face's three edges as ordered vertex pairs. Two faces that share an edge must run
    // along it in opposite directions, so a pair that is already present means a flipped face or
    // an edge with more than two faces.
    std::set<std::pair<int, int>> directed;
    for (const auto& f : mesh.mFaces) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(directed.insert({f.mVertex[k], f.mVertex[(k + 1) % 3]}).second) << what << ": edge met twice";
        }
    }
    // Looking up the reversed pair finds holes: an edge used by one face only has no partner
    // running the other way.
    for (const auto& e : directed) EXPECT_TRUE(directed.count({e.second, e.first})) << what << ": open edge";
    // Once every pair has its reverse, the set holds two entries per edge, so half its size is E.
    // For the icosahedron that is 60 / 2 = 30 and 12 - 30 + 20 = 2. The casts to a signed type
    // matter because v - e is negative here.
    const long v = long(mesh.mVertices.size()), e = long(directed.size() / 2), f = long(mesh.mFaces.size());
    EXPECT_EQ(v - e + f, 2) << what;
    EXPECT_TRUE(mesh.mIsClosed) << what;
}

}  // namespace

TEST(GeoBuild, Icosahedron) {
    CEditableTriMesh mesh;
    vdl::geoBuildIcosahedron(1.0f, mesh);
    ASSERT_EQ(mesh.mVertices.size(), 12u);
    ASSERT_EQ(mesh.mFaces.size(), 20u);
    for (const auto& v : mesh.mVertices) EXPECT_NEAR(std::sqrt(Dot(v.mPos, v.mPos)), 1.0f, 1e-6f) << "on the unit sphere";
    ExpectClosedSurface(mesh, "icosahedron");
    EXPECT_TRUE(mesh.mIsConvex);
    for (const auto& f : mesh.mFaces) {
        EXPECT_EQ(f.mEdgeClasses, 1u | 1u << 3 | 1u << 6 | 1u << 9) << "all 30 edges convex";
        // The body is centred on the origin, so the vector from there to a face's centroid points
        // out of it and can judge the sign of the normal.
        const Vec centroid = (mesh.mVertices[f.mVertex[0]].mPos + mesh.mVertices[f.mVertex[1]].mPos +
                              mesh.mVertices[f.mVertex[2]].mPos) * (1.0f / 3.0f);
        EXPECT_GT(Dot(f.mNormal, centroid), 0.0f) << "normals point outwards";
    }
    // Both start at 7 so that a call which returned true without writing them would fail the
    // checks for 0.
    unsigned short face = 7, edge = 7;
    ASSERT_TRUE(mesh.FindFaceWithEdge(0, 1, face, edge));
    EXPECT_EQ(face, 0u);
    EXPECT_EQ(edge, 0u);
}

TEST(GeoBuild, GroundGrid) {
    CEditableTriMesh two;
    vdl::geoBuildRandomGroundMesh(2, 2, Vec(4, 2, 1), 0.0f, 0, 0.5f, two);
    ASSERT_EQ(two.mFaces.size(), 2u);
    const unsigned short expected[2][3] = {{0, 2, 3}, {0, 3, 1}};
    // Compares the three 16-bit indices as 6 bytes, which fixes both the winding and the vertex
    // each face starts from.
    for (int f = 0; f < 2; ++f) EXPECT_EQ(std::memcmp(two.mFaces[size_t(f)].mVertex, expected[f], 6), 0) << f;
    EXPECT_EQ(two.mFaces[0].mNormal, Vec(0, 0, 1)) << "faces point up";

    // No jitter, no smoothing: a flat regular grid at z = 0.
    CEditableTriMesh flat;
    vdl::geoBuildRandomGroundMesh(4, 3, Vec(6, 4, 5), 0.0f, 0, 0.5f, flat);
    ASSERT_EQ(flat.mVertices.size(), 12u);
    // 3 by 2 cells with two faces each.
    EXPECT_EQ(flat.mFaces.size(), 12u);
    for (int i = 0; i < 4; ++i) {
        // The grid is stored column by column: i steps along x and j along y, so vertex (i, j)
        // sits at i * 3 + j. The spacing is size over cells, 6 / 3 = 2 and 4 / 2 = 2.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(flat.mVertices[size_t(i * 3 + j)].mPos, Vec(2.0f * i, 2.0f * j, 0.0f));
    }
    EXPECT_FALSE(flat.mIsClosed);

    // Height 0 keeps every vertex at z = 0 whatever the jitter.
    CEditableTriMesh level;
    vdl::geoBuildRandomGroundMesh(5, 5, Vec(6, 4, 0), 3.0f, 2, 0.7f, level);
    for (const auto& v : level.mVertices) EXPECT_EQ(v.mPos.z, 0.0f);

    // The same rand() sequence gives the same mesh; smoothing leaves the rim.
    auto build = [](int passes, CEditableTriMesh& mesh) {
        // The builder draws from rand(), so each build has to start from the same seed. That also
        // makes the unsmoothed mesh comparable with the smoothed ones, vertex by vertex.
        std::srand(77);
        vdl::geoBuildRandomGroundMesh(5, 4, Vec(8, 6, 3), 1.0f, passes, 0.5f, mesh);
    };
    CEditableTriMesh a, b, rough;
    build(3, a);
    build(3, b);
    build(0, rough);
    ASSERT_EQ(a.mVertices.size(), 20u);
    // A byte comparison of 20 vertices at 28 bytes each, stricter than comparing floats: even 0
    // and -0 would count as different.
    EXPECT_EQ(std::memcmp(a.mVertices.data(), b.mVertices.data(), 28 * 20), 0) << "same seed, same mesh";
    int moved = 0;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            const Vec& p = a.mVertices[size_t(i * 4 + j)].mPos;
            const Vec& q = rough.mVertices[size_t(i * 4 + j)].mPos;
            EXPECT_EQ(p.x, q.x);
            EXPECT_EQ(p.y, q.y);
            const bool rim = i == 0 || j == 0 || i == 4 || j == 3;
            if (rim) {
                EXPECT_EQ(p.z, q.z) << "rim vertex " << i << "," << j;
            } else {
                moved += p.z != q.z;
            }
            // The size's z is 3, so heights stay within 1.5 either way. Averaging happens only in
            // the smoothed mesh, so the bound is checked on the rough one.
            EXPECT_LE(std::fabs(q.z), 1.5f) << "heights within half the size";
            // Cells are 8 / 4 = 2 wide in x, and a quarter of that is 0.5.
            EXPECT_LE(std::fabs(q.x - 2.0f * i), 0.5f) << "jitter within a quarter cell";
        }
    }
    // Five columns by four rows leave 3 * 2 = 6 vertices off the rim.
    EXPECT_EQ(moved, 6) << "every interior vertex is smoothed";
    // One pass of full smoothing on a single interior vertex is the mean of its four neighbours.
    CEditableTriMesh one;
    std::srand(5);
    vdl::geoBuildRandomGroundMesh(3, 3, Vec(2, 2, 2), 1.0f, 1, 1.0f, one);
    const auto z = [&](int i, int j) { return one.mVertices[size_t(i * 3 + j)].mPos.z; };
    // All four neighbours lie on the rim, which smoothing leaves alone, so their final heights are
    // still the ones the pass averaged. The old height of the centre drops out at weight 1.
    EXPECT_FLOAT_EQ(z(1, 1), (z(2, 1) + (z(1, 0) + z(1, 2) + z(0, 1))) * 0.25f);
}

TEST(GeoBuild, ConvexMeshes) {
    std::srand(3);
    CEditableTriMesh body;
    vdl::geoBuildRandomConvexMesh(200, Vec(2, 4, 1), body);
    ExpectClosedSurface(body, "random convex body");
    EXPECT_TRUE(body.mIsConvex);
    // The size is a full extent: 4 along y allows -2 to 2.
    EXPECT_LE(body.mAabbMax.y, 2.0f);
    EXPECT_GE(body.mAabbMin.y, -2.0f);
    EXPECT_GT(body.mVolume, 0.0f);

    // The hull of a cube's corners and its centre: the corners only.
    std::vector<Vec> points{Vec(0, 0, 0)};
    // Bits 0, 1 and 2 of i choose the signs of x, y and z: i = 5 gives (1, -1, 1).
    for (int i = 0; i < 8; ++i) points.push_back(Vec(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
    CEditableTriMesh cube;
    vdl::geoBuildConvexTriMesh(points, cube);
    ExpectClosedSurface(cube, "cube hull");
    EXPECT_EQ(cube.mVertices.size(), 8u);
    EXPECT_EQ(cube.mFaces.size(), 12u);
    // The cube has side 2, hence volume 8, and two triangles on each of its six sides.
    EXPECT_NEAR(cube.mVolume, 8.0f, 1e-4f);
    // The corners lie on the surface itself, so the inside test has to count the boundary as
    // inside.
    for (const Vec& p : points) EXPECT_TRUE(cube.IsPointInside_Convex(p));

    // No hull (coplanar points): the mesh is not touched.
    CEditableTriMesh none;
    vdl::geoBuildConvexTriMesh({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)}, none);
    EXPECT_TRUE(none.mVertices.empty());
    EXPECT_TRUE(none.mFaces.empty());
    EXPECT_FALSE(none.mIsClosed) << "no rebuild ran";
    CEditableTriMesh copy;
    vdl::geoBuildConvexTriMesh(cube, copy);
    EXPECT_TRUE(copy.mVertices.empty()) << "the mesh-to-mesh form builds nothing";
}
