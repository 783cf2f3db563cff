/*
 * Builds, welds, subdivides, measures, compiles and reloads editable triangle meshes and checks
 * the data derived from them. Fill feeds a vertex and face list through the Begin/Add calls; after
 * its closing EndFaces the tests read neighbours, edge classes, flags and mass data straight from
 * the mesh's fields. Expected values are worked by hand on small meshes, come from closed
 * formulas, or are computed a second time in double precision. The compile tests go full circle:
 * mesh to EditRes, to a binarized resource, to a descriptor or a second mesh that is compared with
 * the source. The fixture starts the physics API before a test and shuts it down afterwards.
 */
#include "phy/res/CEditableTriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "PhyMeshFixture.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vdltest/NotifyCapture.h"

using namespace phytest;
using vdl::phy::CEditableTriMesh;
using vdl::phy::CTriMesh_Descriptor;
using vdl::res::BinArray;
using vdl::res::CResLock;
using vdl::res::CUnmanagedRes;
using vdl::res::EditRes;
using vdl::res::EditResRef;

namespace {

// Vertices go in before the faces that index them. The tests count on the spec's order being kept:
// entry i of spec.pos is mVertices[i] and entry i of spec.tris is mFaces[i].
void Fill(const MeshSpec& spec, CEditableTriMesh& mesh) {
    mesh.BeginVertices(unsigned(spec.pos.size()));
    for (const Vec& p : spec.pos) mesh.AddVertex(p);
    mesh.BeginFaces(unsigned(spec.tris.size()));
    for (const Tri& t : spec.tris) mesh.AddFace(t[0], t[1], t[2]);
    mesh.EndFaces();
}

// Keeps the cube's triangles and moves only its corners, picking lo or hi by the sign of each
// coordinate: (-0.5, 0.5, -0.5) goes to (lo.x, hi.y, lo.z). With lo above hi on a single axis the
// box would be mirrored and its faces would point inward. Equal values are allowed and give a flat
// box.
MeshSpec Box(const Vec& lo, const Vec& hi) {
    MeshSpec m = Cube(0.5f);
    for (Vec& p : m.pos) {
        p = Vec(p.x < 0 ? lo.x : hi.x, p.y < 0 ? lo.y : hi.y, p.z < 0 ? lo.z : hi.z);
    }
    return m;
}

// Each edge has three bits, edge 0 lowest, and the bits from 9 up hold the classes of all three
// edges combined. The values met in these tests are 0 flat, 1 convex, 2 concave and 4 open. For
// 0x924, edge 1 gives (0x924 >> 3) & 7 = 4.
unsigned EdgeClass(const vdl::phy::TFaceData& f, unsigned edge) { return (f.mEdgeClasses >> (3 * edge)) & 7u; }

// Ordering the two indices turns 0 -> 2 and 2 -> 0 into one entry, so an edge shared by two faces
// counts once. The cube's 12 triangles have 36 directed edges and thus 18 entries.
size_t CountEdges(const CEditableTriMesh& mesh) {
    std::set<std::pair<int, int>> edges;
    for (const auto& f : mesh.mFaces) {
        for (int k = 0; k < 3; ++k) {
            const int a = f.mVertex[k], b = f.mVertex[(k + 1) % 3];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    return edges.size();
}

// The sample grid of the closed data, run again in double precision.
struct GridMass {
    // The inertia is taken about the origin, not about the centre of mass, and lies row by row.
    // The zeros matter because the samples are summed into these fields.
    double volume = 0, com[3] = {}, inertia[9] = {};
};
// Takes the mesh's own float planes and bounds as given and redoes only the summing in double
// precision. A point counts as inside when it lies behind every face plane, which is right for
// convex meshes only. At least one sample must be inside, since the centre is divided by the
// volume at the end.
GridMass DoubleGrid(const CEditableTriMesh& mesh) {
    GridMass g;
    const double lo[3] = {mesh.mAabbMin.x, mesh.mAabbMin.y, mesh.mAabbMin.z};
    const double hi[3] = {mesh.mAabbMax.x, mesh.mAabbMax.y, mesh.mAabbMax.z};
    double step[3];
    // The index runs from 0 to 9, so a sample sits at the minimum corner of its cell and none
    // reaches the maximum side. From -0.5 to 0.5 the samples are -0.5 to 0.4, with a mean of
    // -0.05.
    for (int a = 0; a < 3; ++a) step[a] = 0.1 * (hi[a] - lo[a]);
    const double dv = step[0] * step[1] * step[2];
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            for (int k = 0; k < 10; ++k) {
                const double p[3] = {lo[0] + i * step[0], lo[1] + j * step[1], lo[2] + k * step[2]};
                bool inside = true;
                for (const auto& f : mesh.mFaces) {
                    // The first sample on each axis of a box lies on the box's own face, where the
                    // distance is zero but for rounding. The small tolerance keeps such samples
                    // inside.
                    inside &= f.mNormal.x * p[0] + f.mNormal.y * p[1] + f.mNormal.z * p[2] + f.mD <= 1e-9;
                }
                if (!inside) continue;
                g.volume += dv;
                for (int a = 0; a < 3; ++a) g.com[a] += dv * p[a];
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) {
                        // Inertia of a point of mass dv: the squared length less the coordinate's
                        // own square on the diagonal, the negated product elsewhere. For p = (1,
                        // 2, 3) the first entry grows by 13 dv and the second by -2 dv.
                        g.inertia[3 * r + c] += dv * ((r == c ? p[0] * p[0] + p[1] * p[1] + p[2] * p[2] : 0.0) - p[r] * p[c]);
                    }
                }
            }
        }
    }
    // Only the centre is a mean. The inertia stays a plain sum with density one, so it still
    // scales with the volume.
    for (double& c : g.com) c /= g.volume;
    return g;
}

class EditMesh : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes gtest skip the test body, so no test runs when Init fails.
    // TearDown is still called.
    void SetUp() override { ASSERT_TRUE(vdl::phyAPI::Init(nullptr)); }
    void TearDown() override { vdl::phyAPI::Shutdown(); }

    // Compiles with `compile`, binarizes and reads the physics mesh back.
    bool ReadBack(const CEditableTriMesh& mesh, CTriMesh_Descriptor& desc, bool whole) {
        EditRes res;
        // Compile yields a node that holds phyMesh_Descriptor as a child, while CompilePhyMesh
        // yields that node itself. The name it is stored under differs accordingly, and the whole
        // mesh needs one more lookup before Init.
        EditResRef node = whole ? mesh.Compile(res) : mesh.CompilePhyMesh(res);
        res.GetRoot().AddPair(TStr(whole ? "Mesh" : "phyMesh_Descriptor"), node);
        // ASSERT_TRUE cannot be used here because it returns without a value and this function
        // returns bool.
        EXPECT_TRUE(res.Binarize(mBin));
        CResLock root(&mBin);
        if (whole) root = root(TStr("Mesh"));
        return desc.Init(root(TStr("phyMesh_Descriptor")));
    }
    // A member rather than a local of ReadBack, so the binary outlives the call and every
    // descriptor that a test body declares. The next ReadBack in the same test binarizes into it
    // again.
    CUnmanagedRes mBin;
};

}  // namespace

TEST_F(EditMesh, CubeEdgeClassesNeighboursAndEdgeSearch) {
    CEditableTriMesh mesh;
    Fill(Cube(), mesh);
    EXPECT_TRUE(mesh.mIsClosed && mesh.mIsConvex && mesh.mIsConnected);
    for (size_t f = 0; f < mesh.mFaces.size(); ++f) {
        const auto& face = mesh.mFaces[f];
        // Edge e runs from mVertex[e] to mVertex[(e + 1) % 3]. Its mNeighbour entry is a face
        // index only when the edge is linked; an unlinked edge holds 0xFFFF, so this lookup relies
        // on the cube being closed.
        for (unsigned e = 0; e < 3; ++e) {
            const auto& other = mesh.mFaces[face.mNeighbour[e]];
            // The neighbour runs the same edge the other way and links back.
            bool back = false;
            for (unsigned h = 0; h < 3; ++h) {
                back |= other.mVertex[h] == face.mVertex[(e + 1) % 3] && other.mVertex[(h + 1) % 3] == face.mVertex[e] &&
                        other.mNeighbour[h] == f;
            }
            EXPECT_TRUE(back) << "face " << f << " edge " << e;
            // On a cube the two normals have a dot product of 1 across a face's diagonal and 0
            // across a cube edge, so the threshold has a wide margin on both sides.
            const bool coplanar = Dot(face.mNormal, other.mNormal) > 0.99f;
            EXPECT_EQ(EdgeClass(face, e), coplanar ? 0u : 1u) << "diagonals flat, cube edges convex: face " << f;
        }
        // Each triangle has one diagonal and two cube edges, so the combined bits are 0 | 1 | 1 =
        // 1.
        EXPECT_EQ(face.mEdgeClasses >> 9, 1u) << "every face has a convex edge, none concave";
    }
    for (const auto& v : mesh.mVertices) EXPECT_EQ(v.mEdgeClasses, 1u) << "flat | convex";
    EXPECT_EQ(mesh.mVertices[7].mFirstFace, 2u) << "vertex 7 is first used by face 2";

    unsigned short face = 0, edge = 0;
    ASSERT_TRUE(mesh.FindFaceWithEdge(0, 2, face, edge));
    EXPECT_EQ(face, 0u);
    EXPECT_EQ(edge, 0u);
    EXPECT_FALSE(mesh.FindFaceWithEdgeInRange(0, 2, 1, 12, face, edge)) << "only face 0 runs 0 -> 2";
    // A failed search overwrites both outputs with 0xFFFF instead of leaving the zeros of the
    // earlier hit.
    EXPECT_EQ(face, 0xFFFFu);
    EXPECT_EQ(edge, 0xFFFFu);
    EXPECT_FALSE(mesh.IsPointInside_Closed(Vec()));
}

TEST_F(EditMesh, OpenAndMiswoundMeshes) {
    CEditableTriMesh single;
    MeshSpec tri;
    tri.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
    tri.tris = {Tri{0, 1, 2}};
    Fill(tri, single);
    EXPECT_FALSE(single.mIsClosed);
    EXPECT_TRUE(single.mIsConvex);
    // Each edge without a neighbour has class 4, and the combined field from bit 9 is 4 | 4 | 4 =
    // 4, which makes 0x924 in all.
    EXPECT_EQ(single.mFaces[0].mEdgeClasses, 4u | 4u << 3 | 4u << 6 | 4u << 9) << "three open edges";
    EXPECT_EQ(single.mVolume, 0.0f) << "no closed data";
    ASSERT_NE(single.mFaceDepths, nullptr);
    EXPECT_EQ(single.mFaceDepths[0], 0.0f);
    // An open mesh gets no centre of mass, so the corners' distances from the origin count: 0, 1
    // and 1.
    EXPECT_FLOAT_EQ(single.mOuterRadius, 1.0f) << "measured from the origin";
    unsigned short face = 0, edge = 0;
    EXPECT_TRUE(single.FindFaceWithEdge(1, 2, face, edge));
    EXPECT_EQ(edge, 1u);
    EXPECT_FALSE(single.FindFaceWithEdge(2, 1, face, edge)) << "directed edges only";

    // Two faces along the edge 0-1, both running it 0 -> 1: no link.
    CEditableTriMesh miswound;
    MeshSpec pair;
    pair.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, -1, 0)};
    // A link needs the two faces to run their shared edge in opposite directions, as in the fold
    // below. Here both edges stay open although the positions and indices match.
    pair.tris = {Tri{0, 1, 2}, Tri{0, 1, 3}};
    Fill(pair, miswound);
    EXPECT_EQ(miswound.mFaces[0].mNeighbour[0], 0xFFFFu);
    EXPECT_EQ(miswound.mFaces[1].mNeighbour[0], 0xFFFFu);

    // A fold: the same pair wound consistently but bent down makes a concave edge.
    CEditableTriMesh fold;
    MeshSpec valley;
    // The free corners lie above the shared edge, at z = 1. The first face's normal points along
    // (0, -1, 1), and the second face's free corner gives 1 + 1 = 2 against it. It therefore lies
    // in front of the first face, which makes the edge concave.
    valley.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0.5f, 1, 1), Vec(0.5f, -1, 1)};
    valley.tris = {Tri{0, 1, 2}, Tri{1, 0, 3}};
    Fill(valley, fold);
    EXPECT_EQ(fold.mFaces[0].mNeighbour[0], 1u);
    EXPECT_EQ(EdgeClass(fold.mFaces[0], 0), 2u) << "a valley seen from the normals' side";
    EXPECT_FALSE(fold.mIsConvex);
    // The rule reads each face's combined classes: a concave edge is tolerated
    // on a face that also has a convex one.
    struct Row {
        // Combined classes of the two faces, put into bits 9 to 11 below.
        uint16_t first, second;
        bool convex;
    };
    // A face fails when its combined classes have the concave bit 2 without the convex bit 1. So 2
    // and 6 (2 | 4) fail, while 3 (2 | 1) and a purely open 4 pass. One failing face is enough to
    // make the mesh not convex.
    for (const Row& row : {Row{2, 1, false}, Row{3, 1, true}, Row{3, 3, true}, Row{6, 3, false}, Row{4, 0, true}}) {
        // The assignment clears the per-edge bits, so only the combined field can decide the
        // result.
        fold.mFaces[0].mEdgeClasses = uint16_t(row.first << 9);
        fold.mFaces[1].mEdgeClasses = uint16_t(row.second << 9);
        EXPECT_EQ(fold.ComputeIsConvex(), row.convex) << row.first << " " << row.second;
    }
}

TEST_F(EditMesh, WeldsVerticesCloserThanTheWeldDistance) {
    struct Row {
        float gap;
        bool merged;
    };
    // 1 + 0.001f rounds to about 1.00100005, so the second row's real gap is slightly above 0.001
    // and must not be merged. The last row has two vertices at exactly the same place.
    for (const Row& row : {Row{0.0009f, true}, Row{0.001f, false}, Row{0.0f, true}}) {
        CEditableTriMesh mesh;
        MeshSpec spec;
        spec.pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(1 + row.gap, 0, 0), Vec(1, 1, 0)};
        // The triangles touch along the line from (1, 0, 0) to (0, 1, 0) but name its first end as
        // 1 and as 3. Merging 3 into 1 and closing the gap turns the second face from 2, 3, 4 into
        // 2, 1, 3. Its edge 2 -> 1 then runs against the first face's 1 -> 2, and the two link.
        spec.tris = {Tri{0, 1, 2}, Tri{2, 3, 4}};
        Fill(spec, mesh);
        mesh.BeginOptionalProperty(vdl::phy::res_trimesh::eVertexColor);
        // Red holds the original index, so a colour found at another index shows which vertex it
        // came from.
        for (unsigned short v = 0; v < 5; ++v) mesh.SetOptionalProperty_Vertex_Color(v, Vec(v, 0, 0));
        // The result tells whether anything was changed: true for a merge, false when all vertices
        // stay.
        EXPECT_EQ(mesh.FixDegeneracies(), row.merged) << row.gap;
        ASSERT_EQ(mesh.mVertices.size(), row.merged ? 4u : 5u) << row.gap;
        if (row.merged) {
            EXPECT_EQ(mesh.mFaces[1].mVertex[1], 1u) << "the later vertex goes to the kept one";
            EXPECT_EQ(mesh.mFaces[1].mVertex[2], 3u) << "later vertices move down";
            EXPECT_EQ(mesh.GetOptionalProperty_Vertex_Color(3), Vec(4, 0, 0)) << "colours move with their vertices";
            EXPECT_EQ(mesh.mFaces[0].mNeighbour[1], 1u) << "the rebuild links the welded edge";
        }
    }
}

TEST_F(EditMesh, SubdivisionKeepsClosednessMaterialsAndColours) {
    CEditableTriMesh mesh;
    Fill(Cube(), mesh);
    mesh.BeginOptionalProperty(vdl::phy::res_trimesh::eVertexColor);
    for (unsigned short v = 0; v < 8; ++v) mesh.SetOptionalProperty_Vertex_Color(v, Vec(v, 2 * v, 0));
    for (unsigned short f = 0; f < 12; ++f) mesh.SetFaceMaterial(f, TStr(f % 3 == 0 ? "Crate" : "phyMtl_Default"));
    // Counted before Subdivide, which replaces the faces. The cube's 18 edges make 8 + 18 = 26
    // vertices.
    const size_t edges = CountEdges(mesh);
    mesh.Subdivide();
    ASSERT_EQ(mesh.mFaces.size(), 48u);
    EXPECT_EQ(mesh.mVertices.size(), 8u + edges) << "one midpoint per edge";
    ASSERT_EQ(mesh.mFaceMaterials.size(), 48u) << "one material per face";
    // The four children of face f take the places 4f to 4f + 3, so f / 4 gives the parent. Face 13
    // comes from face 3, which was set to Crate, palette entry 1; entry 0 is the default.
    for (size_t f = 0; f < 48; ++f) EXPECT_EQ(mesh.mFaceMaterials[f], (f / 4) % 3 == 0 ? 1u : 0u) << "face " << f;
    EXPECT_TRUE(mesh.mIsClosed && mesh.mIsConvex);
    // Vertex 0 -> 2 is the first edge of face 0: its midpoint is the first new vertex.
    EXPECT_EQ(mesh.GetOptionalProperty_Vertex_Color(8), Vec(1, 2, 0)) << "midpoints take the mean colour";
    // While the colour property is on, a new vertex must get a colour too, here white. Otherwise
    // the colour array would fall behind the vertex count before the compile below.
    mesh.AddVertex(Vec(5, 5, 5));
    EXPECT_EQ(mesh.GetOptionalProperty_Vertex_Color(uint16_t(mesh.mVertices.size() - 1)), Vec(1, 1, 1));

    CTriMesh_Descriptor desc;
    ASSERT_TRUE(ReadBack(mesh, desc, false)) << "every colour and material array matches the counts";
    ASSERT_NE(desc.mVertexColors, nullptr);
    EXPECT_EQ(desc.mNumVertices, mesh.mVertices.size());
}

TEST_F(EditMesh, SubdivisionStopsAtSixteenBitIndices) {
    // Rough grids: not convex, so no rebuild pays the faces x vertices depth pass.
    std::srand(6);
    // A grid of 92 points a side has 91 x 91 cells of two triangles, 16562 faces. Four times that
    // is 66248, too many for 16-bit indices.
    CEditableTriMesh big;
    vdl::geoBuildRandomGroundMesh(92, 92, Vec(10, 10, 1), 1.0f, 0, 0.0f, big);
    ASSERT_FALSE(big.mIsConvex);
    ASSERT_EQ(big.mFaces.size(), 2u * 91 * 91);
    big.Subdivide();
    EXPECT_EQ(big.mFaces.size(), 2u * 91 * 91) << "four times the faces would pass 65535: unchanged";
    CEditableTriMesh fits;
    // One point less a side gives 16200 faces and 64800 after the split, which still fits.
    vdl::geoBuildRandomGroundMesh(91, 91, Vec(10, 10, 1), 1.0f, 0, 0.0f, fits);
    fits.Subdivide();
    EXPECT_EQ(fits.mFaces.size(), 4u * 2 * 90 * 90);
    // Midpoints turn 91 points a side into 2 * 91 - 1 = 181. Border edges, used by one face only,
    // must be split as well.
    EXPECT_EQ(fits.mVertices.size(), 181u * 181u) << "an open grid gets one midpoint per edge";
}

TEST_F(EditMesh, MassPropertiesFromTenSamplesPerAxis) {
    struct Row {
        Vec lo, hi;
    };
    // A centred unit cube, a very small box with one corner at the origin, and a long box away
    // from it, so that both the scale and the parallel-axis term are tried.
    const Row rows[] = {{Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)},
                        {Vec(0.0f, 0.0f, 0.0f), Vec(0.05f, 0.02f, 0.04f)},
                        {Vec(-3.0f, 1.0f, 2.0f), Vec(7.0f, 1.5f, 40.0f)}};
    for (const Row& row : rows) {
        CEditableTriMesh mesh;
        Fill(Box(row.lo, row.hi), mesh);
        ASSERT_TRUE(mesh.mIsClosed && mesh.mIsConvex);
        const Vec size = row.hi - row.lo;
        const double volume = double(size.x) * size.y * size.z;
        EXPECT_NEAR(mesh.mVolume, volume, volume * 1e-5) << "every sample of a box is inside";
        // The samples sit at the cells' minimum corners: half a step below the centre.
        const Vec centre = (row.lo + row.hi) * 0.5f - size * 0.05f;
        // The tolerance is absolute near zero and grows with the coordinate, so a centre at the
        // origin can still be compared.
        EXPECT_NEAR(mesh.mCenterOfMass.x, centre.x, 1e-4 * (1 + std::fabs(centre.x)));
        EXPECT_NEAR(mesh.mCenterOfMass.z, centre.z, 1e-4 * (1 + std::fabs(centre.z)));
        // Analytic inertia about the origin of the box (parallel axis).
        const Vec c = (row.lo + row.hi) * 0.5f;
        const double ixx = volume * (double(size.y) * size.y + double(size.z) * size.z) / 12.0 +
                           volume * (double(c.y) * c.y + double(c.z) * c.z);
        // The grid's error: a few percent of the box's own inertia, plus the
        // centre's half-step shift in the parallel-axis term.
        const double own = volume * (double(size.y) * size.y + double(size.z) * size.z) / 12.0;
        // The sampled centre is off by 0.05 of the size, which changes the square of c by about 2
        // * c * 0.05 * size, hence the factor 0.1. For c.y = 1.25 and size.y = 0.5 the estimate is
        // 0.0625 and the true change 0.061875.
        const double shift = volume * 0.1 * (std::fabs(c.y) * size.y + std::fabs(c.z) * size.z);
        // For a centred box the ten samples have a mean square of 0.085 size² where the exact
        // value is size² / 12, about 0.0833. That is 2 percent too high and within the 5 percent
        // allowed.
        EXPECT_NEAR(mesh.mNormalizedInertia[0], ixx, 0.05 * own + shift) << "within the grid's error";
        const GridMass ref = DoubleGrid(mesh);
        EXPECT_NEAR(mesh.mVolume, ref.volume, 1e-6 * ref.volume);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(mesh.mCenterOfMass[unsigned(a)], ref.com[a], 1e-5 * (1 + std::fabs(ref.com[a])));
        }
        for (int e = 0; e < 9; ++e) {
            // Products of inertia may be close to zero, so their error is measured against the
            // first diagonal entry instead of their own size.
            EXPECT_NEAR(mesh.mNormalizedInertia[e], ref.inertia[e], 1e-5 * (1e-9 + std::fabs(ref.inertia[0]))) << e;
        }
    }
    // A closed mesh without extent on one axis has no volume.
    CEditableTriMesh flat;
    // With lo.z equal to hi.z the sampling step on z is zero, and so is the volume of each cell.
    Fill(Box(Vec(0, 0, 1), Vec(1, 1, 1)), flat);
    EXPECT_EQ(flat.mVolume, 0.0f);
}

TEST_F(EditMesh, ConvexDataAgainstDoublePrecision) {
    CEditableTriMesh ico;
    vdl::geoBuildIcosahedron(1.5f, ico);
    ASSERT_TRUE(ico.mIsClosed && ico.mIsConvex);
    const double c[3] = {ico.mCenterOfMass.x, ico.mCenterOfMass.y, ico.mCenterOfMass.z};
    // The outer radius is the farthest vertex from the centre of mass, the inner radius the
    // nearest face plane, so the two searches start from opposite ends.
    double outer = 0, inner = 1e30;
    for (const auto& v : ico.mVertices) {
        const double d[3] = {v.mPos.x - c[0], v.mPos.y - c[1], v.mPos.z - c[2]};
        outer = std::max(outer, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
    for (size_t f = 0; f < ico.mFaces.size(); ++f) {
        const auto& face = ico.mFaces[f];
        const Vec& a = ico.mVertices[face.mVertex[0]].mPos;
        const Vec& b = ico.mVertices[face.mVertex[1]].mPos;
        const Vec& cc = ico.mVertices[face.mVertex[2]].mPos;
        // The normal is rebuilt from the corners in double precision, so rounding in the stored
        // mNormal does not enter the expected values.
        double n[3] = {(double(b.y) - a.y) * (double(cc.z) - a.z) - (double(b.z) - a.z) * (double(cc.y) - a.y),
                       (double(b.z) - a.z) * (double(cc.x) - a.x) - (double(b.x) - a.x) * (double(cc.z) - a.z),
                       (double(b.x) - a.x) * (double(cc.y) - a.y) - (double(b.y) - a.y) * (double(cc.x) - a.x)};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& x : n) x /= len;
        const double d = -(n[0] * a.x + n[1] * a.y + n[2] * a.z);
        // Points inside have a negative plane distance, so the sign is turned to get the distance
        // from the centre to the face.
        inner = std::min(inner, -(n[0] * c[0] + n[1] * c[1] + n[2] * c[2] + d));
        double depth = 0;
        // A face's depth is how far the mesh reaches behind its plane, that is, the distance of
        // the vertex farthest behind it.
        for (const auto& v : ico.mVertices) depth = std::max(depth, -(n[0] * v.mPos.x + n[1] * v.mPos.y + n[2] * v.mPos.z + d));
        EXPECT_NEAR(ico.mFaceDepths[f], depth, 1e-5) << "face " << f;
    }
    EXPECT_NEAR(ico.mOuterRadius, outer, 1e-5);
    EXPECT_NEAR(ico.mInnerRadius, inner, 1e-5);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-1.6f, 1.6f);
    for (int i = 0; i < 300; ++i) {
        const Vec p(u(rng), u(rng), u(rng));
        double worst = -1e30;
        for (const auto& f : ico.mFaces) worst = std::max(worst, double(f.mNormal.x) * p.x + double(f.mNormal.y) * p.y + double(f.mNormal.z) * p.z + f.mD);
        // Within 1e-4 of the surface, float rounding may decide either way, so such points are not
        // compared.
        if (std::fabs(worst) < 1e-4) continue;
        EXPECT_EQ(ico.IsPointInside_Convex(p), worst <= 0) << i;
    }
}

TEST_F(EditMesh, TransformMovesVerticesAndRebuilds) {
    CEditableTriMesh mesh;
    Fill(Cube(), mesh);
    vdl::GMat3x4<float> m = vdl::GMat3x4<float>::Identity();
    m[0] = 2.0f;  // x doubled
    m.SetTranslation(Vec(10, 0, -1));
    mesh.Transform(m);
    // The translation is not scaled: x runs from 2 * -0.5 + 10 = 9 to 11, and z is only moved down
    // by 1.
    EXPECT_EQ(mesh.mAabbMin, Vec(9, -0.5f, -1.5f));
    EXPECT_EQ(mesh.mAabbMax, Vec(11, 0.5f, -0.5f));
    EXPECT_NEAR(mesh.mVolume, 2.0f, 1e-5f);
    // The plane must be rebuilt from the moved vertices; a face that kept its old mD would no
    // longer pass through its own corner.
    EXPECT_NEAR(mesh.mFaces[0].mD, -(Dot(mesh.mFaces[0].mNormal, mesh.mVertices[mesh.mFaces[0].mVertex[0]].mPos)), 1e-6f);
}

TEST_F(EditMesh, PaletteHoldsAtMost256Names) {
    CEditableTriMesh mesh;
    // A new mesh already has phyMtl_Default as entry 0, so 255 names are left for the loop to add.
    EXPECT_EQ(mesh.CreateFaceMaterial(TStr("PHYMTL_DEFAULT")), 0u) << "names compare without case";
    for (int i = 1; i < 256; ++i) EXPECT_EQ(mesh.CreateFaceMaterial(TStr(("m" + std::to_string(i)).c_str())), unsigned(i));
    EXPECT_EQ(mesh.CreateFaceMaterial(TStr("one_too_many")), 0u) << "a full palette gives the default";
    EXPECT_EQ(mesh.mPalette.size(), 256u);
    // Known names are still found when the palette is full; only new ones fall back to entry 0.
    EXPECT_EQ(mesh.CreateFaceMaterial(TStr("m255")), 255u);
}

// Compiled, binarized and read back through the mesh descriptor: records,
// counts, flags, mass data and material indices survive.
TEST_F(EditMesh, CompiledMeshesReadBackThroughTheDescriptor) {
    std::srand(11);
    struct Row {
        const char* name;
        std::function<void(CEditableTriMesh&)> build;
        bool whole;
    };
    const Row rows[] = {
        {"cube", [](CEditableTriMesh& m) { Fill(Cube(), m); }, true},
        {"icosahedron", [](CEditableTriMesh& m) { vdl::geoBuildIcosahedron(1.0f, m); }, false},
        {"ground", [](CEditableTriMesh& m) { vdl::geoBuildRandomGroundMesh(6, 5, Vec(10, 8, 2), 1.0f, 2, 0.5f, m); }, true},
        {"subdivided", [](CEditableTriMesh& m) { vdl::geoBuildIcosahedron(2.0f, m); m.Subdivide(); m.Subdivide(); }, false},
    };
    // Created before any mesh is compiled, so Metal takes world index 1, right after the default
    // at 0.
    vdl::phyAPI::GetMaterialManager().CreateMaterial(TStr("Metal"));
    for (const Row& row : rows) {
        CEditableTriMesh mesh;
        row.build(mesh);
        mesh.SetFaceMaterial(0, TStr("Grass"));
        // The mesh's palette is now default, Grass, metal, while Metal has the lower world index
        // of the last two. The indices stored per face are palette entries, and mMaterials maps
        // them to the world's: entry 2 must give 1, whatever the case of the name.
        mesh.SetFaceMaterial(1, TStr("metal"));
        CTriMesh_Descriptor desc;
        ASSERT_TRUE(ReadBack(mesh, desc, row.whole)) << row.name;
        ASSERT_EQ(desc.mNumVertices, mesh.mVertices.size()) << row.name;
        ASSERT_EQ(desc.mNumFaces, mesh.mFaces.size()) << row.name;
        EXPECT_EQ(std::memcmp(desc.mVertices, mesh.mVertices.data(), 28 * mesh.mVertices.size()), 0) << row.name;
        for (size_t f = 0; f < mesh.mFaces.size(); ++f) {
            // Padding bytes 14-15 carry no content.
            EXPECT_EQ(std::memcmp(&desc.mFaces[f], &mesh.mFaces[f], 14), 0) << row.name << " face " << f;
            EXPECT_EQ(std::memcmp(&desc.mFaces[f].mNormal, &mesh.mFaces[f].mNormal, 16), 0) << row.name << " face " << f;
            EXPECT_EQ(desc.mFaceMaterials[f], mesh.mFaceMaterials[f]) << row.name;
        }
        EXPECT_EQ(desc.mIsClosed, mesh.mIsClosed) << row.name;
        EXPECT_EQ(desc.mIsConvex, mesh.mIsConvex) << row.name;
        EXPECT_TRUE(desc.mIsConnected) << row.name;
        EXPECT_EQ(desc.mAabbMin, mesh.mAabbMin) << row.name;
        EXPECT_EQ(desc.mAabbMax, mesh.mAabbMax) << row.name;
        // Mass data is compared only for closed meshes; the open ground has none to survive the
        // trip.
        if (mesh.mIsClosed) {
            EXPECT_EQ(desc.mVolume, mesh.mVolume) << row.name;
            EXPECT_EQ(desc.mCenterOfMass, mesh.mCenterOfMass) << row.name;
            EXPECT_EQ(std::memcmp(desc.mNormalizedInertia, mesh.mNormalizedInertia, 36), 0) << row.name;
        }
        // Radii and face depths go with convexity, not with closedness. For a mesh that is not
        // convex the descriptor must hold a null pointer, not an empty array.
        if (mesh.mIsConvex) {
            EXPECT_EQ(desc.mOuterRadius, mesh.mOuterRadius) << row.name;
            EXPECT_EQ(desc.mInnerRadius, mesh.mInnerRadius) << row.name;
            ASSERT_NE(desc.mFaceDepths, nullptr) << row.name;
            EXPECT_EQ(std::memcmp(desc.mFaceDepths, mesh.mFaceDepths, 4 * mesh.mFaces.size()), 0) << row.name;
        } else {
            EXPECT_EQ(desc.mFaceDepths, nullptr) << row.name;
        }
        ASSERT_EQ(desc.GetNumMaterials(), 3u) << row.name;
        auto manager = vdl::phyAPI::GetMaterialManager();
        EXPECT_EQ(desc.mMaterials[0], 0u) << row.name;
        EXPECT_EQ(int(desc.mMaterials[1]), manager.FindMaterial(TStr("grass"))) << row.name;
        EXPECT_EQ(desc.mMaterials[2], 1u) << row.name << ": Metal was in the world first";
        EXPECT_EQ(desc.mVertexColors, nullptr) << row.name << ": no colour property";
    }
}

TEST_F(EditMesh, GraphicsMeshWrittenAndLoadedBack) {
    CEditableTriMesh source;
    vdl::geoBuildIcosahedron(1.0f, source);
    EditRes res;
    EditResRef gfx = source.CompileGfxMesh(res);
    res.GetRoot().AddPair(TStr("Test_Mesh"), gfx);
    CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    const CResLock normals = CResLock(&bin)(TStr("Test_Mesh"))(TStr("Vertex_Arrays"))(TStr("Normals"));
    const BinArray n = normals.AsBinArray(BinArray());
    ASSERT_EQ(n.mCount, 12u);
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_EQ(static_cast<const Vec*>(n.mData)[i], Vec(0, 0, 1)) << "graphics normals are up whatever the faces";
    }
    const BinArray bv = CResLock(&bin)(TStr("Test_Mesh"))(TStr("Properties"))(TStr("BV"))(TStr("Max")).AsBinArray(BinArray());
    ASSERT_EQ(bv.mCount, 1u);
    EXPECT_EQ(*static_cast<const Vec*>(bv.mData), source.mAabbMax);

    CEditableTriMesh loaded;
    ASSERT_TRUE(loaded.LoadGfxMesh(vdl::res::CResRef(&bin, 0)));
    ASSERT_EQ(loaded.mFaces.size(), 20u);
    for (size_t f = 0; f < 20; ++f) {
        EXPECT_EQ(std::memcmp(loaded.mFaces[f].mVertex, source.mFaces[f].mVertex, 6), 0) << f;
        // The stored graphics normals all point up, so equal face normals show that the loader
        // works them out from positions and winding.
        EXPECT_EQ(loaded.mFaces[f].mNormal, source.mFaces[f].mNormal) << f;
    }
    EXPECT_TRUE(loaded.mIsClosed && loaded.mIsConvex);
}

TEST_F(EditMesh, GraphicsMeshLoadRefusals) {
    const Vec pos[4] = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)};
    struct Row {
        const char* name;
        std::vector<uint32_t> indices;
        bool omitIndices;
        uint32_t indexSize;
        uint32_t posSize;
        bool ok;
        // A refusal over the indices comes after the positions are taken in, so four vertices stay
        // behind with no faces. Only bad positions leave the mesh empty.
        size_t vertices;  // after the call
        size_t faces;
        const char* report;  // expected in a notify report, or null for a silent refusal
    };
    // Cut to 16 bits, 0x10001 would become 1 and name a real vertex, so the range must be checked
    // on the full 32-bit value. An index array with no elements is a valid mesh without faces,
    // whereas a missing array is refused.
    const Row rows[] = {
        {"two faces", {0, 1, 2, 0, 2, 3}, false, 4, 12, true, 4, 2, nullptr},
        {"no indices elements", {}, false, 4, 12, true, 4, 0, nullptr},
        {"four indices", {0, 1, 2, 3}, false, 4, 12, false, 4, 0, nullptr},
        {"missing indices", {}, true, 4, 12, false, 4, 0, nullptr},
        {"index past the vertices", {0, 1, 4}, false, 4, 12, false, 4, 0, "names no vertex"},
        {"index past 16 bits", {0, 1, 0x10001}, false, 4, 12, false, 4, 0, "names no vertex"},
        {"16-bit indices", {0, 1, 2}, false, 2, 12, false, 4, 0, "32-bit"},
        {"short positions", {0, 1, 2}, false, 4, 8, false, 0, 0, "12-byte"},
    };
    for (const Row& row : rows) {
        EditRes res;
        EditResRef mesh = res.Create(vdl::res::eDict);
        EditResRef arrays = res.Create(vdl::res::eDict);
        // With posSize 8 the four elements cover only the first 32 of the 48 bytes in pos, so the
        // short row reads nothing past the array.
        arrays.AddPair(TStr("Positions"), BinArray{pos, row.posSize, 4});
        mesh.AddPair(TStr("Vertex_Arrays"), arrays);
        std::vector<uint8_t> bytes(row.indices.size() * row.indexSize);
        // Copies the first indexSize bytes of each value; on a little-endian machine, two bytes
        // give the low half of the index.
        for (size_t i = 0; i < row.indices.size(); ++i) std::memcpy(&bytes[i * row.indexSize], &row.indices[i], row.indexSize);
        if (!row.omitIndices) {
            mesh.AddPair(TStr("Indices"), BinArray{bytes.data(), row.indexSize, uint32_t(row.indices.size())});
        }
        res.GetRoot().AddPair(TStr("Test_Mesh"), mesh);
        CUnmanagedRes bin;
        ASSERT_TRUE(res.Binarize(bin)) << row.name;
        // Made anew for each row, so a report from an earlier row cannot satisfy this one.
        vdltest::NotifyCapture notes;
        CEditableTriMesh loaded;
        EXPECT_EQ(loaded.LoadGfxMesh(vdl::res::CResRef(&bin, 0)), row.ok) << row.name;
        EXPECT_EQ(loaded.mVertices.size(), row.vertices) << row.name;
        EXPECT_EQ(loaded.mFaces.size(), row.faces) << row.name;
        if (row.report != nullptr) {
            EXPECT_TRUE(notes.Contains(row.report)) << row.name;
        }
    }
    CEditableTriMesh none;
    EXPECT_FALSE(none.LoadGfxMesh(vdl::res::CResRef())) << "no node";
}
