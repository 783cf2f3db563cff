// The walk over a ground mesh on the content's ground patch (a 4 x 4 grid of
// quads, the centre four walkable floor, the rim wall) and on a spike whose
// apex no face around it accepts.
#include "phy/helpers/CQueryRayCastOnTriMeshResults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CollisionTestUtil.h"
#include "EditResTestUtil.h"
#include "TestPaths.h"
#include "phy/phyAPI.h"

using namespace coltest;
using vdl::phyAPI;
using vdl::phyQueryRayCastOnTriMeshResults;
using vdl::phyRayOnTriMeshHitReport;
using vdl::TPointOnTriangleFeature;
using vdl::phy::CQueryRayCastOnTriMeshResults;

namespace {

class RayWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(phyAPI::Init(nullptr));
        const std::string path = std::string(VDL_TEST_SOURCE_DIR) + "/../../../content/iphone/phy/ground.txt";
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        vdl::res::EditRes res;
        ASSERT_TRUE(editres_test::Parse(text.str(), res)) << path;
        ASSERT_TRUE(res.Binarize(mBin));
        ASSERT_TRUE(mGround.Init(vdl::res::CResLock(&mBin)(phytest::TStr("phyMesh_Descriptor"))));
        const vdl::phyMaterialManager mtl = phyAPI::GetMaterialManager();
        mtl.GetMaterial(mtl.FindMaterial(phytest::TStr("mtl_floor"))).SetFlags(1);
        mtl.GetMaterial(mtl.FindMaterial(phytest::TStr("mtl_wall"))).SetFlags(0);
    }
    void TearDown() override { phyAPI::Shutdown(); }

    // Walks to the end; the number of pieces reported, bounded.
    int Walk(phyQueryRayCastOnTriMeshResults& walk, phyRayOnTriMeshHitReport& last, bool reflect = false) {
        if (!walk.First(last)) return 0;
        int pieces = 1;
        phyRayOnTriMeshHitReport report;
        while (pieces < 200 && (reflect ? walk.Reflect(report) : walk.Next(report))) {
            last = report;
            ++pieces;
        }
        return pieces;
    }

    vdl::res::CUnmanagedRes mBin;
    vdl::phy::CTriMesh_Descriptor mGround;
};

}  // namespace

TEST_F(RayWalk, PiecesOverTheGroundPatch) {
    phyQueryRayCastOnTriMeshResults walk;
    phyRayOnTriMeshHitReport report;

    walk.Get()->Init(&mGround, 0, TVec3(10, 10, 1), TVec3(1, 0, 0), 1.0f, nullptr);
    EXPECT_FALSE(walk.First(report)) << "above no face: an empty walk";

    // Inside one face for the whole length.
    walk.Get()->Init(&mGround, 0, TVec3(1.6f, 1.2f, 2), TVec3(1, 0, 0), 0.1f, nullptr);
    ASSERT_TRUE(walk.First(report));
    EXPECT_EQ(report.mCurrent.mType, TPointOnTriangleFeature::eFace);
    EXPECT_EQ(report.mNext.mType, TPointOnTriangleFeature::eFace);
    EXPECT_FLOAT_EQ(report.mNext.mDistance, 0.1f) << "the piece ends inside at the full length";
    EXPECT_LT(report.mCurrent.mPoint.z, 1.0f) << "the start is projected onto the face";
    EXPECT_FALSE(walk.Next(report));

    // Across the floor onto the wall: the walk stops at the edge. The start
    // lies off the quads' diagonals, so one face is under it.
    walk.Get()->Init(&mGround, 0, TVec3(1.5f, 2.4f, 2), TVec3(1, 0, 0), 5.0f, nullptr);
    phyRayOnTriMeshHitReport last;
    const int pieces = Walk(walk, last);
    EXPECT_GE(pieces, 2) << "floor faces are crossed";
    EXPECT_NEAR(last.mNext.mType == TPointOnTriangleFeature::eNone ? last.mCurrent.mPoint.x : last.mNext.mPoint.x,
                3.0f, 1e-3f)
        << "stopped at the wall's edge";

    // With blocked faces bouncing (coefficient 1) it turns back and goes on.
    walk.Get()->Init(&mGround, CQueryRayCastOnTriMeshResults::eBounceBlockedFaces, TVec3(1.5f, 2.5f, 2),
                     TVec3(1, 0, 0), 2.0f, nullptr);
    walk.SetReflectionCoeff(1.0f);
    Walk(walk, last);
    EXPECT_LT(last.mCurrent.mDirection.x, 0.0f) << "reflected back";
    EXPECT_FLOAT_EQ(last.mNext.mDistance, 2.0f) << "and walked its whole length";
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_GE(last.mNext.mPoint[axis], 1.0f - 1e-3f);
        EXPECT_LE(last.mNext.mPoint[axis], 3.0f + 1e-3f) << "never onto the wall";
    }

    // A walk continued from a report starts where it stopped, at distance 0.
    walk.Get()->Init(&mGround, 0, TVec3(1.5f, 1.5f, 2), TVec3(0, 1, 0), 0.7f, nullptr);
    ASSERT_TRUE(walk.First(report));
    Walk(walk, last);
    phyQueryRayCastOnTriMeshResults next;
    next.Get()->Init(&mGround, 0, TVec3(), TVec3(1, 0, 0), 0.5f, &last);
    ASSERT_TRUE(next.First(report));
    EXPECT_FLOAT_EQ(report.mCurrent.mDistance, 0.0f);
    EXPECT_LT(Length(report.mCurrent.mPoint - last.mNext.mPoint), 1e-3f) << "from the previous walk's end";
    EXPECT_GT(report.mCurrent.mPoint.y, 2.0f) << "0.7 along the surface from y = 1.5";
}

TEST_F(RayWalk, AWalkOntoAPeakEnds) {
    // Four steep faces around an apex: arriving at it, no face takes the
    // upward direction.
    phytest::MeshSpec spike;
    spike.pos = {TVec3(-1, -1, 0), TVec3(1, -1, 0), TVec3(1, 1, 0), TVec3(-1, 1, 0), TVec3(0, 0, 20)};
    spike.tris = {phytest::Tri{0, 1, 4}, phytest::Tri{1, 2, 4}, phytest::Tri{2, 3, 4}, phytest::Tri{3, 0, 4}};
    LoadedMesh mesh;
    ASSERT_TRUE(mesh.Load(spike));
    const vdl::phyMaterialManager mtl = phyAPI::GetMaterialManager();
    mtl.GetMaterial(mtl.FindMaterial(phytest::TStr("phyMtl_Default"))).SetFlags(1);
    for (int flags : {0, 2, 6}) {
        phyQueryRayCastOnTriMeshResults walk;
        // Up the face toward the apex, well past it.
        walk.Get()->Init(&mesh.desc, flags, TVec3(0, -0.5f, 10.2f), Normalize(TVec3(0, 0.05f, 1)), 40.0f, nullptr);
        phyRayOnTriMeshHitReport report;
        ASSERT_TRUE(walk.First(report));
        bool apex = report.mNext.mType == TPointOnTriangleFeature::eVertex;
        int pieces = 1;
        while (pieces < 200 && walk.Next(report)) {
            apex = apex || report.mNext.mType == TPointOnTriangleFeature::eVertex;
            ++pieces;
        }
        EXPECT_TRUE(apex) << "the path reaches the apex";
        EXPECT_LT(pieces, 200) << "the walk ends, flags " << flags;
    }
}

TEST_F(RayWalk, AStartOnASharedEdgeWalksAcrossFromEitherFace) {
    // Faces 18 and 19 split the floor quad [1, 2] x [2, 3] along its diagonal;
    // (1.5, 2.5) lies on that edge. The floor is the square [1, 3] x [1, 3].
    const auto& f18 = mGround.mFaces[18];
    const auto& f19 = mGround.mFaces[19];
    ASSERT_EQ(f18.mVertex[0], f19.mVertex[0]);
    ASSERT_EQ(f18.mVertex[2], f19.mVertex[1]) << "the two faces share the diagonal";
    const TVec3 onEdge = (mGround.VertexPos(f18.mVertex[0]) + mGround.VertexPos(f18.mVertex[2])) * 0.5f;
    ASSERT_NEAR(onEdge.x, 1.5f, 1e-6f);
    ASSERT_NEAR(onEdge.y, 2.5f, 1e-6f);

    struct Case {
        TVec3 dir;
        float endX, endY;  // where the floor's border stops the walk (along the
                           // shared edge, and to (3, 1), a corner)
    };
    const Case cases[] = {
        {TVec3(1, 0, 0), 3.0f, 2.5f},
        {TVec3(-1, 0, 0), 1.0f, 2.5f},
        {TVec3(0, 1, 0), 1.5f, 3.0f},
        {TVec3(0, -1, 0), 1.5f, 1.0f},
        {Normalize(TVec3(1, 1, 0)), 2.0f, 3.0f},
        {Normalize(TVec3(-1, -1, 0)), 1.0f, 2.0f},
        {Normalize(TVec3(1, -1, 0)), 3.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // -1: from above, the tree picks the face; else a walk continued
        // from a report that stopped on the edge in that face.
        for (int face : {-1, 18, 19}) {
            SCOPED_TRACE(::testing::Message() << "direction (" << c.dir.x << ", " << c.dir.y << "), face " << face);
            phyQueryRayCastOnTriMeshResults walk;
            phyRayOnTriMeshHitReport previous{};
            if (face < 0) {
                walk.Get()->Init(&mGround, 0, TVec3(1.5f, 2.5f, 2), c.dir, 5.0f, nullptr);
            } else {
                previous.mNext.mType = TPointOnTriangleFeature::eFace;
                previous.mNext.mFace = unsigned(face);
                previous.mNext.mPoint = onEdge;
                walk.Get()->Init(&mGround, 0, TVec3(), c.dir, 5.0f, &previous);
            }
            phyRayOnTriMeshHitReport report;
            ASSERT_TRUE(walk.First(report));
            EXPECT_LT(Length(report.mCurrent.mPoint - onEdge), 1e-3f) << "the walk starts on the edge";
            phyRayOnTriMeshHitReport last = report;
            float travelled = 0.0f;
            int pieces = 1;
            bool more = true;
            while (more && pieces < 200) {
                const TPointOnTriangleFeature& end =
                    report.mNext.mType == TPointOnTriangleFeature::eNone ? report.mCurrent : report.mNext;
                EXPECT_GE(end.mDistance, travelled) << "the distance never shrinks";
                travelled = end.mDistance;
                for (int axis = 0; axis < 2; ++axis) {
                    EXPECT_GE(end.mPoint[axis], 1.0f - 1e-3f) << "stays on the floor, piece " << pieces;
                    EXPECT_LE(end.mPoint[axis], 3.0f + 1e-3f) << "stays on the floor, piece " << pieces;
                }
                last = report;
                more = walk.Next(report);
                if (more) ++pieces;
            }
            ASSERT_LT(pieces, 200) << "the walk ends";
            const TPointOnTriangleFeature& end =
                last.mNext.mType == TPointOnTriangleFeature::eNone ? last.mCurrent : last.mNext;
            EXPECT_TRUE(end.mType == TPointOnTriangleFeature::eEdge || end.mType == TPointOnTriangleFeature::eVertex)
                << "stopped at the wall's edge or corner, type " << int(end.mType);
            // The path follows the tilted faces and drifts a few hundredths sideways.
            EXPECT_NEAR(end.mPoint.x, c.endX, 0.05f) << "crossed the floor to its border";
            EXPECT_NEAR(end.mPoint.y, c.endY, 0.05f) << "crossed the floor to its border";
        }
    }
}
