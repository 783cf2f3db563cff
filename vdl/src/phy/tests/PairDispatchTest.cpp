// The shape-pair table: every ordered pair on random poses gives the mirror
// of the swapped pair, and the entries without a test stay false without
// touching their arguments.
#include "phy/shapes/PairDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CollisionTestUtil.h"
#include "phy/phyAPI.h"

using namespace coltest;
using namespace vdl::phy;
using namespace vdl::phy::col;

namespace {

// The cylinder type has no shape class; any shape reporting it is enough.
class FakeCylinder : public TShapeSphere {
public:
    EType GetType() const override { return eCylinder; }
};

// The object refers to itself: byType points at the sibling members, and convex and ground point
// at the descriptors inside cube and field. Build it where it will live and do not copy or move it
// afterwards.
struct Shapes {
    LoadedMesh cube, field;
    TShapeSphere sphere;
    TShapeCapsule capsule;
    TShapeBox box;
    FakeCylinder cylinder;
    TShapeConvexTriMesh convex;
    TShapePlane plane;
    TShapeGroundTriMesh ground;
    IShape* byType[7];

    // Returns false as soon as one of the two meshes fails to load, and byType is then left unset,
    // so the caller has to check the result before it uses the table. The field spans 8 cells of
    // 0.5, which is 4 units a side.
    bool Build() {
        if (!cube.Load(phytest::Cube(0.5f)) || !field.Load(Heightfield(8, 0.5f, 0.3f, 5))) return false;
        sphere.mRadius = 0.5f;
        capsule.mRadius = 0.3f;
        capsule.mHeight = 1.0f;
        box.mHalfSizes = TVec3(0.4f, 0.3f, 0.5f);
        cylinder.mRadius = 0.5f;
        convex.mMesh = &cube.desc;
        plane.mOffset = 0.0f;
        plane.mHalfSpace = true;
        ground.mMesh = &field.desc;
        // The position in this list has to equal the shape's EType value, because the test passes
        // the same loop index to AlwaysFalse, which compares it with the enum.
        IShape* all[7] = {&sphere, &capsule, &box, &cylinder, &convex, &plane, &ground};
        for (int i = 0; i < 7; ++i) {
            byType[i] = all[i];
            // Runs after the dimensions and mesh pointers above are written; a new parameter has
            // to be set before this loop too.
            all[i]->SetDirty();
        }
        return true;
    }
};

// Expected empty entries of the table: the cylinder's row and column, and each pairing among plane
// and ground mesh, including a type with itself.
bool AlwaysFalse(int a, int b) {
    if (a == IShape::eCylinder || b == IShape::eCylinder) return true;
    const bool planeOrGround[2] = {a == IShape::ePlane || a == IShape::eGroundTriMesh,
                                   b == IShape::ePlane || b == IShape::eGroundTriMesh};
    return planeOrGround[0] && planeOrGround[1];
}

}  // namespace

TEST(PairDispatch, SwappedPairsMirrorAndEmptyEntriesStayFalse) {
    ASSERT_TRUE(vdl::phyAPI::Init(nullptr));
    Shapes s;
    ASSERT_TRUE(s.Build());
    // One generator with a fixed seed feeds all pairs in turn, so a change in the number of trials
    // or draws moves the poses of each later pair.
    std::mt19937 rng(12);
    int alwaysFalse = 0;
    for (int a = 0; a < 7; ++a) {
        for (int b = 0; b < 7; ++b) {
            if (AlwaysFalse(a, b)) ++alwaysFalse;
            int touching = 0;
            for (int trial = 0; trial < 200; ++trial) {
                // Ground meshes lie in [0, 4]^2 x [0, 0.3]; the rest near its middle.
                const TMat34 ta = Pose(RandomQuat(rng), RandomVec(rng, 1.2f, 2.8f) * 1.0f + TVec3(0, 0, -1.4f));
                const TMat34 tb = Pose(RandomQuat(rng), RandomVec(rng, 1.2f, 2.8f) + TVec3(0, 0, -1.4f));
                TContactManifold ab, ba;
                // Fills the whole struct, padding included, with a known pattern, so that a later
                // memcmp can reveal a write to any byte.
                std::memset(static_cast<void*>(&ab), 0x5a, sizeof ab);
                const TContactManifold untouched = ab;
                // The pattern is no usable point count, so both manifolds start the call with zero
                // points.
                ab.mNumPoints = ba.mNumPoints = 0;
                const bool cab = SPairwiseTestDispatcher::Contact(s.byType[a], ta, s.byType[b], tb, ab, nullptr);
                const bool cba = SPairwiseTestDispatcher::Contact(s.byType[b], tb, s.byType[a], ta, ba, nullptr);
                const bool oab = SPairwiseTestDispatcher::Overlap(s.byType[a], ta, s.byType[b], tb, nullptr);
                const bool oba = SPairwiseTestDispatcher::Overlap(s.byType[b], tb, s.byType[a], ta, nullptr);
                // Checked for the empty entries as well: overlap must not depend on the order of
                // the arguments.
                EXPECT_EQ(oab, oba) << a << "," << b << " trial " << trial;
                if (AlwaysFalse(a, b)) {
                    EXPECT_FALSE(cab || oab) << a << "," << b;
                    // The test itself zeroed the count before the call, so the pattern value is
                    // put back before the byte comparison.
                    ab.mNumPoints = untouched.mNumPoints;
                    EXPECT_EQ(std::memcmp(&ab, &untouched, sizeof ab), 0) << "the manifold is left as it was";
                    continue;
                }
                ASSERT_EQ(cab, cba) << a << "," << b << " trial " << trial;
                if (!cab) continue;
                // Counted before the same-type exit below, so pairs such as sphere with sphere
                // also have to reach contact.
                ++touching;
                if (a == b) continue;  // the same test in both orders: not a mirror by construction
                ASSERT_EQ(ab.mNumPoints, ba.mNumPoints);
                // Exact comparison without a tolerance: both orders have to arrive at the same
                // float values, with only the sign of the normal and the roles of A and B
                // exchanged.
                EXPECT_EQ(ab.mNormal, -ba.mNormal) << a << "," << b;
                EXPECT_EQ(ab.mDepth, ba.mDepth);
                // Points are matched by index, so the swapped call also has to list them in the
                // same order.
                for (uint32_t i = 0; i < ab.mNumPoints; ++i) {
                    EXPECT_EQ(ab.mPoints[i].mPosA, ba.mPoints[i].mPosB);
                    EXPECT_EQ(ab.mPoints[i].mPosB, ba.mPoints[i].mPosA);
                    EXPECT_EQ(ab.mPoints[i].mNormal, -ba.mPoints[i].mNormal);
                    EXPECT_EQ(ab.mPoints[i].mDepth, ba.mPoints[i].mDepth);
                }
            }
            // Pairs that need not reach contact: the empty entries, convex with ground, and
            // capsule or box with convex. If one of them does touch, the mirror checks above still
            // apply to it.
            const bool contactless = AlwaysFalse(a, b) || (a == IShape::eConvexTriMesh && b == IShape::eGroundTriMesh) ||
                                     (b == IShape::eConvexTriMesh && a == IShape::eGroundTriMesh) ||
                                     ((a == IShape::eCapsule || a == IShape::eBox) && b == IShape::eConvexTriMesh) ||
                                     ((b == IShape::eCapsule || b == IShape::eBox) && a == IShape::eConvexTriMesh);
            if (!contactless) {
                EXPECT_GT(touching, 0) << a << "," << b << ": the poses reach contact";
            }
        }
    }
    // The cylinder's row and column give 7 + 7 - 1 = 13 entries, and plane and ground among
    // themselves give 2 x 2 = 4.
    EXPECT_EQ(alwaysFalse, 17);
    vdl::phyAPI::Shutdown();
}
