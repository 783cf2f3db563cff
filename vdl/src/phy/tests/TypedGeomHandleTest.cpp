/*
 * Drives geoms through their typed public handles and checks the outcome on the implementation
 * objects behind them, reached with GetImp. One test resizes shapes and reads back the derived
 * radii and bounds, one walks a ground mesh face by face, and one drops a convex body and then
 * looks for its shared shape after the body is gone. Each test calls MakeSystem before it creates
 * anything in mWorld.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "PhyMeshFixture.h"
#include "RigidSceneFixture.h"
#include "phy/CShapeManager.h"
#include "res/CResLock.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;

namespace {

class TypedGeomHandle : public RigidScene {};

}  // namespace

TEST_F(TypedGeomHandle, DimensionSettersUpdateShapeAndVolume) {
    MakeSystem(phyCRS::TParams(), false);
    phyGeomSphere sphere = mWorld.CreateGeomSphere(1.0f, At(3, 0, 0), RPose::Identity(), 0);
    sphere.SetRadius(2.0f);
    EXPECT_FLOAT_EQ(sphere.GetRadius(), 2.0f);
    CGeom* g = phyGeom::GetImp(sphere);
    EXPECT_FLOAT_EQ(g->mShape->mBoundingRadius, 2.0f);
    EXPECT_FLOAT_EQ(g->mShape->mInnerRadius, 2.0f);
    // The bounds have to follow the new radius: centre x 3 minus 2 gives 1, and centre z 0 plus 2
    // gives 2. The radius at creation would have given 2 and 1.
    col::GAABB<3u> box;
    g->GetBV().CastInto(box);
    EXPECT_FLOAT_EQ(box.mMin.x, 1.0f);
    EXPECT_FLOAT_EQ(box.mMax.z, 2.0f);

    phyGeomCapsule capsule = mWorld.CreateGeomCapsule(0.5f, 1.0f, At(0, 0, 0), RPose::Identity(), 0);
    capsule.SetHeight(3.0f);
    EXPECT_FLOAT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(phyGeom::GetImp(capsule)->mShape->mBoundingRadius, 2.0f) << "r + h / 2";

    phyGeomBox b = mWorld.CreateGeomBox(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0), RPose::Identity(), 0);
    b.SetHalfSizes(RVec(1, 2, 3));
    EXPECT_FLOAT_EQ(b.GetHalfSizes().y, 2.0f);
    // The bounding radius is the half diagonal, the root of 1 + 4 + 9, and the inner radius is the
    // smallest half size.
    EXPECT_NEAR(phyGeom::GetImp(b)->mShape->mBoundingRadius, std::sqrt(14.0f), 1e-5f);
    EXPECT_FLOAT_EQ(phyGeom::GetImp(b)->mShape->mInnerRadius, 1.0f);

    phyGeomPlane plane = mWorld.CreateGeomPlane(RVec(0, 0, 1), RVec(0, 0, 1), true);
    EXPECT_TRUE(plane.IsHalfSpace());
    // Both start non-zero, so the zeros expected below can only come from GetEquation writing
    // them.
    RVec n(1, 1, 1);
    float d = 1.0f;
    plane.GetEquation(n, d);
    EXPECT_EQ(Length(n), 0.0f);
    EXPECT_EQ(d, 0.0f);
}

TEST_F(TypedGeomHandle, GroundMeshFacesNameTheirVertices) {
    MakeSystem(phyCRS::TParams(), false);
    res::CUnmanagedRes resource;
    ASSERT_TRUE(BuildResource(Heightfield(4, 1.0f, 0.5f, 7), resource));
    const unsigned id =
        phyShapeManager::GetImp(phyAPI::GetShapeManager())->RegisterShape(res::CResLock(&resource), false, nullptr);
    phyGeomGroundTriMesh mesh = mWorld.CreateGeomGroundTriMesh(id);
    ASSERT_TRUE(mesh.IsOk());
    // Four cells a side give 5 * 5 vertices and 4 * 4 * 2 triangles.
    EXPECT_EQ(mesh.GetNumVertices(), 25u);
    ASSERT_EQ(mesh.GetNumFaces(), 32u);
    EXPECT_FALSE(mesh.HasVertexColors());
    for (unsigned f = 0; f < mesh.GetNumFaces(); ++f) {
        unsigned v[3];
        mesh.GetFaceVertices(f, v[0], v[1], v[2]);
        RVec p[3];
        mesh.GetFacePoints(f, p[0], p[1], p[2]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Length(p[k] - mesh.GetVertexPoint(v[k])), 0.0f) << "face " << f;
        EXPECT_GT(mesh.GetFaceNormal(f).z, 0.0f);
        unsigned n[3];
        mesh.GetFaceNeighbours(f, n[0], n[1], n[2]);
        EXPECT_TRUE(n[0] < 32u || n[0] == 0xFFFFu);
    }
    // `resource` is a local and ends with this body, before the fixture's own members do, so the
    // world is taken down while the mesh data still exists.
    mWorld.Destroy();
    mWorlds.clear();
}

TEST_F(TypedGeomHandle, ConvexBodyHoldsItsSharedShape) {
    // A half-space floor: the collision library has no box-against-convex contact.
    phyCRS crs = MakeSystem(phyCRS::TParams(), false);
    mWorld.CreateGeomPlane(RVec(0, 0, 0), RVec(0, 0, 1), true);
    res::CUnmanagedRes cube;
    ASSERT_TRUE(BuildResource(Cube(0.5f), cube));
    CShapeManager* shapes = phyShapeManager::GetImp(phyAPI::GetShapeManager());
    const unsigned id = shapes->RegisterShape(res::CResLock(&cube), false, nullptr);
    phyRigid body = crs.CreateRigidConvex(id, At(0, 0, 2), RPose::Identity());
    ASSERT_TRUE(body.IsOk());
    EXPECT_EQ(body.GetGeom().AsConvexTriMesh().IsOk(), true);
    Seconds(2.0f);
    EXPECT_NEAR(body.GetPos().z, 0.5f, 0.02f) << "the cube came to rest on the ground";
    body.Destroy();
    EXPECT_EQ(shapes->AsTriMesh(id), nullptr) << "the last use went with the body";
}
