/*
 * Tests the hull builder in three independent ways: shapes whose counts can be worked out by hand,
 * a comparison of vertex ids with qhull, and a structural check of the finished surface. CheckHull
 * walks the allocated face slots, skips the dead ones and tests each live face against its
 * neighbours and the whole point array. HullVertexIds and QhullVertices both reduce a hull to a
 * set of input indices, so the two builders can be compared directly. The clouds come from
 * generators with fixed seeds, so a new case placed before others changes the points those others
 * get.
 */
#include "phy/ext/CQuickHull3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

using vdl::phy::CQuickHull3D;
using Vec = vdl::GVec3<float>;

namespace {

// The hull vertices that qhull finds for the same float coordinates.
std::set<unsigned> QhullVertices(const std::vector<Vec>& pts) {
    std::vector<coordT> coords;
    for (const Vec& p : pts) coords.insert(coords.end(), {coordT(p.x), coordT(p.y), coordT(p.z)});
    qhT qhStorage;
    qhT* qh = &qhStorage;
    qh_zero(qh, stderr);
    std::set<unsigned> out;
    // qh_new_qhull expects the command to begin with the program name, and takes a plain char
    // pointer, hence the mutable array. If the run fails the set stays empty and the caller's
    // comparison reports it.
    char flags[] = "qhull Qt";
    if (qh_new_qhull(qh, 3, int(pts.size()), coords.data(), False, flags, nullptr, stderr) == 0) {
        vertexT* vertex;
        // The macro works through the local names qh and vertex, so neither can be renamed.
        // qh_pointid turns the vertex's coordinate pointer back into an index into pts.
        FORALLvertices { out.insert(unsigned(qh_pointid(qh, vertex->point))); }
    }
    // This frees only qhull's long memory; the short blocks go in qh_memfreeshort, which has to
    // come second.
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    return out;
}

// Closed, consistently wound and convex: symmetric neighbours across reversed
// edges, every point behind or on every face, Euler's formula.
void CheckHull(const CQuickHull3D& hull, const std::vector<Vec>& pts, float eps, const char* what) {
    unsigned faces = 0;
    for (unsigned f = 0; f < hull.GetNumAllocFaces(); ++f) {
        if (!hull.IsValidFace(f)) continue;
        ++faces;
        unsigned v[3], n[3];
        hull.GetFacePID(f, v[0], v[1], v[2]);
        hull.GetFaceNeighbours(f, n[0], n[1], n[2]);
        Vec p0, p1, p2, normal;
        hull.GetFace(f, p0, p1, p2, normal);
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(n[k], hull.GetNumAllocFaces()) << what;
            ASSERT_TRUE(hull.IsValidFace(n[k])) << what << ": neighbour of a live face is live";
            unsigned w[3], m[3];
            hull.GetFacePID(n[k], w[0], w[1], w[2]);
            hull.GetFaceNeighbours(n[k], m[0], m[1], m[2]);
            bool back = false;
            for (int j = 0; j < 3; ++j) {
                // Edge k runs from v[k] to v[k+1], and n[k] lies across it. For a face (0, 1, 2)
                // edge 0 is 0 to 1, so the neighbour must hold an edge 1 to 0 and name f at that
                // same position.
                back |= m[j] == f && w[j] == v[(k + 1) % 3] && w[(j + 1) % 3] == v[k];
            }
            EXPECT_TRUE(back) << what << ": face " << f << " edge " << k << " is shared in reverse";
        }
        for (size_t i = 0; i < pts.size(); ++i) {
            const float h = Dot(normal, pts[i] - p0);
            ASSERT_LE(h, eps) << what << ": point " << i << " above face " << f;
        }
    }
    EXPECT_EQ(faces, hull.GetNumHullFaces());
    // Each triangle has three edges and each edge belongs to two triangles. The cube gives V = 8,
    // F = 12, E = 18, and 8 - 18 + 12 = 2.
    const int V = int(hull.GetNumHullVertices()), F = int(faces), E = 3 * F / 2;
    EXPECT_EQ(V - E + F, 2) << what << ": Euler characteristic";
}

std::set<unsigned> HullVertexIds(const CQuickHull3D& hull) {
    std::set<unsigned> out;
    for (unsigned v = 0; v < hull.GetNumHullVertices(); ++v) out.insert(hull.GetVertexPID(v));
    return out;
}

}  // namespace

TEST(CQuickHull3D, CubeCornersGiveTwelveOutwardFaces) {
    std::vector<Vec> pts;
    for (int i = 0; i < 8; ++i) pts.push_back(Vec(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f));
    pts.push_back(Vec(0, 0, 0));      // inside
    pts.push_back(Vec(1.f, 0, 0));    // on a face
    CQuickHull3D hull;
    ASSERT_TRUE(hull.Compute(pts.data(), unsigned(pts.size()), false, true, -1, 0.0f));
    EXPECT_EQ(hull.GetNumHullVertices(), 8u);
    EXPECT_EQ(hull.GetNumHullFaces(), 12u);
    CheckHull(hull, pts, 0.0f, "cube");
    for (unsigned f = 0; f < hull.GetNumAllocFaces(); ++f) {
        if (!hull.IsValidFace(f)) continue;
        Vec a, b, c, n;
        hull.GetFace(f, a, b, c, n);
        // The cube is centred on the origin, so a face's centre also serves as its outward
        // direction; a clockwise face would give a negative product.
        EXPECT_GT(Dot(Cross(b - a, c - a), (a + b + c) * (1.0f / 3.0f)), 0.0f) << "counter-clockwise from outside";
    }
    EXPECT_EQ(hull.GetPointVID(8), CQuickHull3D::kNone);
    EXPECT_EQ(hull.GetPointVID(9), CQuickHull3D::kNone) << "a point on a face is no vertex";
    ASSERT_EQ(hull.GetNumInteriorPoints(), 2u);
    EXPECT_EQ(hull.GetInteriorPoint(0), hull.GetPoint(8)) << "interior points in ascending id";
    EXPECT_EQ(hull.GetInteriorPoint(1), hull.GetPoint(9));
}

TEST(CQuickHull3D, RandomCloudsMatchQhull) {
    struct Case {
        const char* name;
        unsigned n;
        int kind;  // 0 box, 1 gaussian, 2 sphere surface
    };
    const Case cases[] = {{"box 10", 10, 0}, {"box 500", 500, 0},     {"gaussian 2000", 2000, 1},
                          {"sphere 64", 64, 2}, {"sphere 1500", 1500, 2}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> u(-10.0f, 10.0f);
        std::normal_distribution<float> g(0.0f, 3.0f);
        std::vector<Vec> pts;
        for (unsigned i = 0; i < c.n; ++i) {
            Vec p = c.kind == 0 ? Vec(u(rng), u(rng), u(rng)) : Vec(g(rng), g(rng), g(rng));
            // Isotropic Gaussian samples, once normalised, spread evenly over directions. With all
            // points on a sphere, nearly every one has to survive as a vertex.
            if (c.kind == 2) p = Normalize(p) * 5.0f;
            pts.push_back(p);
        }
        CQuickHull3D hull;
        ASSERT_TRUE(hull.Compute(pts.data(), c.n, true, true, -1, 0.0f)) << c.name;
        EXPECT_EQ(HullVertexIds(hull), QhullVertices(pts)) << c.name;
        CheckHull(hull, pts, 1e-4f, c.name);
        // A triangulated hull of n vertices has 2n - 4 faces, so the bound leaves ten slots to
        // spare and the slots of removed faces cannot pile up.
        EXPECT_LE(hull.GetNumAllocFaces(), 2 * c.n + 6) << c.name;
    }
}

TEST(CQuickHull3D, IterationCapAndTolerance) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Vec> pts;
    for (int i = 0; i < 200; ++i) pts.push_back(Vec(u(rng), u(rng), u(rng)));
    CQuickHull3D tetra;
    ASSERT_TRUE(tetra.Compute(pts.data(), 200, false, false, 0, 0.0f));
    EXPECT_EQ(tetra.GetNumHullFaces(), 4u) << "no apex steps";
    EXPECT_NE(tetra.SelectOpenFace(), CQuickHull3D::kNone) << "outside points remain";

    CQuickHull3D three;
    ASSERT_TRUE(three.Compute(pts.data(), 200, false, false, 3, 0.0f));
    // An apex that sees a patch bounded by h edges removes h - 2 triangles and adds h, whatever h
    // is. Three steps on the first tetrahedron give 4 + 6 = 10.
    EXPECT_EQ(three.GetNumHullFaces(), 4u + 3u * 2u) << "each apex adds two faces net";

    // A tetrahedron with one point barely above a face: dropped under a tolerance.
    std::vector<Vec> near = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0.2f, 0.2f, -1e-3f)};
    CQuickHull3D strict, tolerant;
    ASSERT_TRUE(strict.Compute(near.data(), 5, false, true, -1, 0.0f));
    // The fifth point lies 0.001 below the face z = 0, so a tolerance of 0.01 swallows it while
    // zero keeps it.
    ASSERT_TRUE(tolerant.Compute(near.data(), 5, false, true, -1, 0.01f));
    EXPECT_EQ(strict.GetNumHullVertices(), 5u);
    EXPECT_EQ(tolerant.GetNumHullVertices(), 4u) << "the apex below the tolerance is dropped";
    EXPECT_EQ(tolerant.GetNumHullFaces(), 4u);
}

TEST(CQuickHull3D, DegenerateInputFails) {
    const std::vector<Vec> three = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
    std::vector<Vec> flat;
    for (int i = 0; i < 20; ++i) flat.push_back(Vec(float(i % 5), float(i / 5), 2.0f));
    const std::vector<Vec> same(6, Vec(1, 2, 3));
    CQuickHull3D a, b, c;
    EXPECT_FALSE(a.Compute(three.data(), 3, false, true, -1, 0.0f)) << "fewer than four points";
    EXPECT_FALSE(b.Compute(flat.data(), 20, false, true, -1, 0.0f)) << "all on one plane";
    EXPECT_FALSE(c.Compute(same.data(), 6, false, true, -1, 0.0f)) << "all equal";
    EXPECT_EQ(b.GetNumHullFaces(), 0u);
}
