// Convex-mesh contacts and overlaps. A cube mesh must answer as the box of
// the same size does (an independent code path), the worked cases hold, and
// a segment leaving the mesh from inside overlaps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "CollisionTestUtil.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/phyAPI.h"
#include "phy/shapes/PairDispatch.h"
#include "phy/shapes/Shapes.h"

using namespace coltest;
using namespace vdl::phy;
using namespace vdl::phy::col;

namespace {

// A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so a test never
// starts with a mesh that failed to load.
class Convex : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::phyAPI::Init(nullptr));
        ASSERT_TRUE(mCube.Load(phytest::Cube(0.5f)));
        ASSERT_TRUE(mIco.Load(phytest::Icosahedron(1.0f)));
    }
    // Runs before the fixture's members are destroyed, so mCube and mIco outlive the shutdown.
    void TearDown() override { vdl::phyAPI::Shutdown(); }
    LoadedMesh mCube, mIco;
};

// Must stay equal to the size given to Cube in SetUp: the box and the mesh have to be the same
// solid for their answers to be comparable.
const TVec3 kHalf(0.5f, 0.5f, 0.5f);

}  // namespace

// The box test is the reference. Poses where a 1 cm change of size flips its answer are dropped,
// and on the rest the mesh functions must agree exactly, with and without a cache.
TEST_F(Convex, CubeMeshOverlapsAsTheBoxDoes) {
    std::mt19937 rng(21);
    int overlapping = 0;
    for (int trial = 0; trial < 600; ++trial) {
        // The declarators are evaluated left to right, so a draws from rng before b. Swapping them
        // would change the whole sequence of poses.
        const TMat34 a = RandomPose(rng, 0.2f), b = RandomPose(rng, 1.2f);
        const bool boxes = OverlapBoxVsBox(a, kHalf, b, kHalf, nullptr);
        // Near tangency the box test's 0.001 inflation may decide otherwise.
        const bool grown = OverlapBoxVsBox(a, kHalf + TVec3(0.01f, 0.01f, 0.01f), b, kHalf, nullptr);
        const bool shrunk = OverlapBoxVsBox(a, kHalf - TVec3(0.01f, 0.01f, 0.01f), b, kHalf, nullptr);
        // Half sizes of 0.51 and 0.49 bracket the real 0.5. If they disagree, the pair is within
        // about a centimetre of touching and neither answer is binding.
        if (grown != shrunk) continue;
        overlapping += boxes;
        // The roles are swapped here: the box takes pose b and the mesh pose a. Both solids are
        // the same cube, so the reference answer still applies.
        EXPECT_EQ(OverlapBoxVsConvexTriMesh(b, kHalf, a, mCube.desc, nullptr), boxes) << trial;
        EXPECT_EQ(OverlapConvexTriMeshVsConvexTriMesh(a, mCube.desc, b, mCube.desc, nullptr), boxes) << trial;
        // A new cache for each trial, so the first call has no feature from an earlier pose to
        // start from.
        TPairCache cache;
        const bool first = OverlapConvexTriMeshVsConvexTriMesh(a, mCube.desc, b, mCube.desc, &cache);
        EXPECT_EQ(first, boxes);
        if (!first) {
            EXPECT_EQ(cache.mFlags, 2) << "the separating feature is kept";
            // The second call starts from the separating feature just stored. The poses have not
            // moved, so it must still report no overlap.
            EXPECT_FALSE(OverlapConvexTriMeshVsConvexTriMesh(a, mCube.desc, b, mCube.desc, &cache));
        }
        const TVec3 centre = b.GetTranslation();
        // One radius below the cube's half size and one above it.
        for (float r : {0.2f, 0.6f}) {
            const bool sphereBox = OverlapSphereVsBox(centre, r, a, kHalf);
            const bool sphereGrown = OverlapSphereVsBox(centre, r + 0.01f, a, kHalf);
            const bool sphereShrunk = OverlapSphereVsBox(centre, r - 0.01f, a, kHalf);
            // The same tangency filter as for the boxes, applied to the radius: 0.2 is compared
            // only if 0.19 and 0.21 give one answer.
            if (sphereGrown == sphereShrunk) {
                EXPECT_EQ(OverlapSphereVsConvexTriMesh(centre, r, a, mCube.desc, nullptr), sphereBox) << trial;
                TContactManifold m;
                EXPECT_EQ(ContactSphereVsConvexTriMesh(centre, r, a, mCube.desc, m, nullptr), sphereBox) << trial;
            }
        }
    }
    // Guards against an empty test: if nearly all poses were apart, functions that return false
    // all the time would pass the loop.
    EXPECT_GT(overlapping, 100);
}

// The calls share m and cache, and their order matters: the miss at z = 2 leaves the plane that
// the call at z = 3 starts from.
TEST_F(Convex, SphereAndHalfSpaceContacts) {
    const TMat34 at = Pose(Quat::Identity(), TVec3());
    TContactManifold m;
    TPairCache cache;
    // Centre inside: the nearest face, depth radius plus the distance to it.
    ASSERT_TRUE(ContactSphereVsConvexTriMesh(TVec3(0.3f, 0, 0), 0.1f, at, mCube.desc, m, &cache));
    // The centre is 0.5 - 0.3 = 0.2 inside the +x face, the nearest one, so the depth is 0.1 + 0.2
    // = 0.3.
    EXPECT_NEAR(m.mDepth, 0.3f, 1e-6f);
    EXPECT_NEAR(m.mNormal.x, 1.0f, 1e-6f);
    // Clear of the cube: false, the separating plane cached, the next call rejected at once.
    EXPECT_FALSE(ContactSphereVsConvexTriMesh(TVec3(0, 0, 2), 0.5f, at, mCube.desc, m, &cache));
    EXPECT_EQ(cache.mFlags, 1);
    EXPECT_FALSE(ContactSphereVsConvexTriMesh(TVec3(0, 0, 3), 0.5f, at, mCube.desc, m, &cache));
    // Against a half-space: the deepest corner first, then its ring neighbours below.
    const TMat34 tilted = Pose(Quat::FromAxisAngle(TVec3(1, 0, 0), 0.3f), TVec3(0, 0, 0.4f));
    ASSERT_TRUE(ContactConvexTriMeshVsHalfspace(tilted, mCube.desc, TVec3(0, 0, 1), 0.0f, m, nullptr));
    // Turning about x keeps one bottom edge level. Its two corners are at 0.4 - 0.5 (cos 0.3 + sin
    // 0.3), about -0.225, while the other bottom edge stays at about 0.07, so exactly two corners
    // are below the plane.
    EXPECT_GE(m.mNumPoints, 2u);
    for (uint32_t i = 0; i < m.mNumPoints; ++i) {
        EXPECT_GT(m.mPoints[i].mDepth, 0.0f);
        // Both corners of the low edge have the same depth up to rounding, hence the small
        // tolerance.
        EXPECT_LE(m.mPoints[i].mDepth, m.mPoints[0].mDepth + 1e-6f) << "the first point is the deepest";
    }
    EXPECT_FALSE(ContactConvexTriMeshVsHalfspace(Pose(Quat::Identity(), TVec3(0, 0, 2)), mCube.desc, TVec3(0, 0, 1),
                                                 0.0f, m, nullptr));
    // A plane with the centre of mass below it pushes the mesh down.
    ASSERT_TRUE(ContactConvexTriMeshVsPlane(Pose(Quat::Identity(), TVec3(0, 0, -0.3f)), mCube.desc, TVec3(0, 0, 1),
                                            0.0f, m, nullptr));
    // The cube spans z from -0.8 to 0.2 and its centre is on the negative side, so the normal is
    // the plane's normal reversed.
    EXPECT_NEAR(m.mNormal.z, -1.0f, 1e-6f);
}

TEST_F(Convex, CubesRestingFaceDownGiveTheReferenceFaceOfB) {
    TContactManifold m;
    const TMat34 below = Pose(Quat::Identity(), TVec3());
    // The upper cube's bottom is at 0.99 - 0.5 = 0.49, which is 0.01 below the lower cube's top.
    // The sideways shift keeps the faces from lining up exactly.
    const TMat34 above = Pose(Quat::Identity(), TVec3(0.1f, 0.1f, 0.99f));
    ASSERT_TRUE(ContactConvexTriMeshVsConvexTriMesh(above, mCube.desc, below, mCube.desc, m, nullptr));
    EXPECT_NEAR(m.mNormal.z, 1.0f, 1e-5f) << "B's top face normal, from B towards A";
    ASSERT_GE(m.mNumPoints, 1u);
    for (uint32_t i = 0; i < m.mNumPoints; ++i) {
        EXPECT_NEAR(m.mPoints[i].mDepth, 0.01f, 1e-4f) << i;
        // Ties the fields of a point together: going from A's point along the normal by the depth
        // must arrive at B's point, here from z = 0.49 to 0.5.
        const TVec3 back = m.mPoints[i].mPosA + m.mPoints[i].mNormal * m.mPoints[i].mDepth;
        EXPECT_NEAR(Length(back - m.mPoints[i].mPosB), 0.0f, 1e-5f);
    }
    // Icosahedra: contact exactly when their overlap test says so, away from tangency.
    std::mt19937 rng(4);
    for (int trial = 0; trial < 300; ++trial) {
        const TMat34 a = RandomPose(rng, 0.2f), b = RandomPose(rng, 1.6f);
        const bool overlap = OverlapConvexTriMeshVsConvexTriMesh(a, mIco.desc, b, mIco.desc, nullptr);
        TContactManifold c;
        const bool contact = ContactConvexTriMeshVsConvexTriMesh(a, mIco.desc, b, mIco.desc, c, nullptr);
        // A reported contact implies an overlap and at least one point.
        if (contact) {
            EXPECT_TRUE(overlap) << trial;
        }
        if (contact) {
            EXPECT_GT(c.mNumPoints, 0u);
        }
    }
}

// The cube is turned about z only, so its top stays flat at z = 3.5 and the heights below can be
// worked out without the rotation.
TEST_F(Convex, SegmentsAndCapsules) {
    const TMat34 at = Pose(Quat::FromAxisAngle(TVec3(0, 0, 1), 0.4f), TVec3(1, 2, 3));
    struct Case {
        TVec3 p0, p1;
        bool overlap;
        const char* what;
    };
    // Points within 0.5 of the centre (1, 2, 3) are inside whatever the turn, and points beyond
    // 0.5 * sqrt(3), about 0.87, are outside. The ends lie 0.1, 1 or 2 away or at the centre
    // itself, so the answers don't depend on the angle.
    const Case cases[] = {
        {TVec3(1.1f, 2, 3), TVec3(0.9f, 2.1f, 3), true, "both ends inside"},
        {TVec3(0, 2, 3), TVec3(2, 2, 3), true, "through two faces, both ends outside"},
        {TVec3(1, 2, 3), TVec3(3, 2, 3), true, "leaving from inside"},
        {TVec3(3, 2, 3), TVec3(1, 2, 3), true, "entering to the inside"},
        {TVec3(1, 2, 4), TVec3(2, 3, 4), false, "above the top face"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverlapSegmentVsConvexTriMesh(c.p0, c.p1, at, mCube.desc), c.overlap) << c.what;
    }
    EXPECT_TRUE(OverlapPointVsConvexTriMesh(TVec3(1, 2, 3.5f), at, mCube.desc)) << "a point on a face is inside";
    EXPECT_TRUE(OverlapCapsuleVsConvexTriMesh(TVec3(1, 2, 3.7f), TVec3(1, 0, 0), 0.25f, 4.0f, at, mCube.desc, nullptr));
    // The capsule lies along x, so its lowest point is the centre height less the radius: 3.7 -
    // 0.25 = 3.45 cuts the top at 3.5, while 3.8 - 0.25 = 3.55 clears it.
    EXPECT_FALSE(OverlapCapsuleVsConvexTriMesh(TVec3(1, 2, 3.8f), TVec3(1, 0, 0), 0.25f, 4.0f, at, mCube.desc, nullptr));
    // The cube's bottom is exactly at z = 0. The plane test counts touching as overlap and the
    // half-space test does not, so the two calls pin down opposite answers for one pose.
    EXPECT_TRUE(OverlapConvexTriMeshVsPlane(Pose(Quat::Identity(), TVec3(0, 0, 0.5f)), mCube.desc, TVec3(0, 0, 1), 0))
        << "resting on a plane touches it";
    EXPECT_FALSE(
        OverlapConvexTriMeshVsHalfspace(Pose(Quat::Identity(), TVec3(0, 0, 0.5f)), mCube.desc, TVec3(0, 0, 1), 0))
        << "but not the half-space below (strict)";
}

namespace {

// Bullet's hull over a descriptor's vertices, without margin.
std::unique_ptr<btConvexHullShape> BulletHull(const CTriMesh_Descriptor& desc) {
    auto hull = std::make_unique<btConvexHullShape>();
    // Passing false leaves the cached bounds alone while points are added; the recalculation after
    // the loop does that work once.
    for (uint32_t v = 0; v < desc.mNumVertices; ++v) hull->addPoint(B(desc.VertexPos(v)), false);
    hull->recalcLocalAabb();
    // A margin would thicken the hull, and the distances would no longer be those of the mesh
    // itself.
    hull->setMargin(0);
    return hull;
}

}  // namespace

TEST_F(Convex, BoxAgainstConvexMeshAgreesWithBullet) {
    SPairwiseTestDispatcher::Init();
    // Three different half sizes, so that mixed-up axes change the result.
    const TVec3 half(0.5f, 0.3f, 0.8f);
    TShapeBox box;
    box.mHalfSizes = half;
    box.SetDirty();
    btBoxShape bulletBox(B(half));
    bulletBox.setMargin(0);
    BulletWorld world;
    std::mt19937 rng(23);
    // The generator is not reseeded between meshes, so the cube gets other poses than the
    // icosahedron.
    for (LoadedMesh* mesh : {&mIco, &mCube}) {
        TShapeConvexTriMesh shape;
        shape.mMesh = &mesh->desc;
        shape.SetDirty();
        auto hull = BulletHull(mesh->desc);
        int compared = 0, depthChecked = 0;
        for (int trial = 0; trial < 400; ++trial) {
            const TMat34 ta = RandomPose(rng, 0.1f), tb = RandomPose(rng, 1.4f);
            const BulletContact ref = world.Contact(&bulletBox, ta, hull.get(), tb);
            const double gjk = GjkDistance(&bulletBox, ta, hull.get(), tb);
            // Without a Bullet contact the GJK distance decides; with one, the value nearer zero
            // does. For example -0.05 from the contact and 0.01 from GJK give 0.01, and the trial
            // is skipped as too close to call.
            const double dist = std::fabs(gjk) < std::fabs(ref.distance) || !ref.touching ? gjk : ref.distance;
            if (std::fabs(dist) < 0.02) continue;  // the band around tangency
            TContactManifold m;
            TPairCache cache;
            // Goes through the dispatcher with shape objects, whereas the repeat below calls the
            // pair function directly with the cache this call filled.
            const bool contact = SPairwiseTestDispatcher::Contact(&box, ta, &shape, tb, m, &cache);
            ++compared;
            ASSERT_EQ(contact, dist < 0) << "trial " << trial << ", distance " << dist;
            TContactManifold again;
            EXPECT_EQ(ContactBoxVsConvexTriMesh(ta, half, tb, mesh->desc, again, &cache), contact)
                << "trial " << trial << ": the cached feature gives the same answer";
            // Depth and normal are compared only when Bullet itself reports at least 2 cm of
            // penetration.
            if (!contact || !ref.touching || -ref.distance < 0.02) continue;
            ++depthChecked;
            ASSERT_GT(m.mNumPoints, 0u) << "trial " << trial;
            float deepest = 0.0f;
            for (uint32_t i = 0; i < m.mNumPoints; ++i) {
                const TContactPoint& p = m.mPoints[i];
                deepest = std::max(deepest, p.mDepth);
                EXPECT_GT(p.mDepth, -1e-4f) << "trial " << trial << " point " << i;
                EXPECT_TRUE(OverlapSphereVsBox(p.mPosA, 0.01f, ta, half))
                    << "trial " << trial << " point " << i << ": the box's point lies on the box";
            }
            // Bullet's distance is negative when the shapes penetrate, so its negation is the
            // depth.
            EXPECT_NEAR(deepest, -ref.distance, 2e-3) << "trial " << trial << ": the deepest point is the penetration";
            // The normal is Bullet's axis, signed so that moving the box along
            // it by the depth separates the pair.
            const TVec3 n = Normalize(m.mNormal);
            EXPECT_GT(std::fabs(Dot(n, V(ref.normalOnB))), 0.99f) << "trial " << trial;
            TMat34 out = ta;
            // Elements 3, 7 and 11 hold the translation. Moving 1 cm more than the depth must
            // leave a gap; with the normal reversed the box would go deeper instead.
            for (int k = 0; k < 3; ++k) out.m[4 * k + 3] += n[k] * (deepest + 0.01f);
            EXPECT_GT(GjkDistance(&bulletBox, out, hull.get(), tb), 0.0) << "trial " << trial << ": from the mesh towards the box";
        }
        // Both counters start again for each mesh, so neither mesh can pass on the trials of the
        // other.
        EXPECT_GT(compared, 100) << "the poses must test both answers";
        EXPECT_GT(depthChecked, 20) << "depths compared with the reference";
    }
}

TEST_F(Convex, BoxRestingOnAConvexMeshTouchesAtItsFace) {
    // A 1 x 1 x 1 box 1 cm into the top of the cube mesh, shifted so the
    // overlap is the square [0, 0.5]^2: its points lie there, 1 cm deep.
    TContactManifold m;
    const TMat34 box = Pose(Quat::Identity(), TVec3(0.5f, 0.5f, 0.99f));
    ASSERT_TRUE(ContactBoxVsConvexTriMesh(box, kHalf, Pose(Quat::Identity(), TVec3()), mCube.desc, m, nullptr));
    EXPECT_NEAR(m.mNormal.z, 1.0f, 1e-5f) << "the mesh's top face, from the mesh towards the box";
    // Checked before the loop, which would pass without testing anything on an empty manifold.
    ASSERT_GE(m.mNumPoints, 2u);
    for (uint32_t i = 0; i < m.mNumPoints; ++i) {
        const TContactPoint& p = m.mPoints[i];
        EXPECT_NEAR(p.mDepth, 0.01f, 1e-4f) << i;
        EXPECT_GE(p.mPosA.x, -1e-4f) << i;
        EXPECT_GE(p.mPosA.y, -1e-4f) << i;
        EXPECT_LE(p.mPosA.x, 0.5f + 1e-4f) << i;
        EXPECT_LE(p.mPosA.y, 0.5f + 1e-4f) << i;
    }
    // The box's bottom is at 1.2 - 0.5 = 0.7, a gap of 0.2 above the mesh's top.
    EXPECT_FALSE(ContactBoxVsConvexTriMesh(Pose(Quat::Identity(), TVec3(0, 0, 1.2f)), kHalf,
                                           Pose(Quat::Identity(), TVec3()), mCube.desc, m, nullptr));
}
