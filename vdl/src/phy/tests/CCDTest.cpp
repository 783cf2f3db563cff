/*
 * Checks continuous collision at two levels. The first tests hand pairs of moving geoms straight
 * to the CCD functions: a volume stage narrows the part of the step in which contact is possible,
 * then a time-of-impact stage probes that interval and shrinks it to a bracket. The later tests
 * fire fast spheres through a stepped world and look at which side of the surface they end on.
 * Times are fractions of one step, from 0 to 1.
 */
#include "phy/CCD.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PhyMeshFixture.h"
#include "RigidSceneFixture.h"
#include "phy/CShapeManager.h"
#include "res/CResLock.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;

namespace {

// One horizontal 20 m square per height, the listed order kept; normals up
// unless `down`.
MeshSpec Layers(const std::vector<float>& heights, bool down = false) {
    // Each height adds four corners and two triangles, and b is the index of its first corner: the
    // second height has b = 4 and gives (4, 5, 6) and (4, 6, 7). Indices are 16-bit, which bounds
    // the number of layers.
    MeshSpec m;
    for (float z : heights) {
        const uint16_t b = uint16_t(m.pos.size());
        m.pos.push_back(Vec(-10, -10, z));
        m.pos.push_back(Vec(10, -10, z));
        m.pos.push_back(Vec(10, 10, z));
        m.pos.push_back(Vec(-10, 10, z));
        // Swapping the last two indices reverses the winding, and with it the side the face is
        // seen from.
        if (down) {
            m.tris.push_back(Tri{b, uint16_t(b + 2), uint16_t(b + 1)});
            m.tris.push_back(Tri{b, uint16_t(b + 3), uint16_t(b + 2)});
        } else {
            m.tris.push_back(Tri{b, uint16_t(b + 1), uint16_t(b + 2)});
            m.tris.push_back(Tri{b, uint16_t(b + 2), uint16_t(b + 3)});
        }
    }
    return m;
}

// Owns the loose geoms and the mesh resources. TearDown frees the geoms before the base class
// cleans up, while mMeshes lives until the fixture itself is destroyed.
class CCD : public RigidScene {
protected:
    void TearDown() override {
        mGeoms.clear();
        RigidScene::TearDown();
    }

    // A free sphere geom moving from `from` to `to` over one step.
    CGeom* Moving(float radius, const RVec& from, const RVec& to, int flags = CGeom::eSweptBounds) {
        // The shape's fields are written directly, so the squared radius has to be kept in step by
        // hand and the shape marked dirty before Init. The returned pointer belongs to mGeoms and
        // is valid until TearDown.
        auto* g = new CGeomSphere(RPose::Identity());
        g->mTypedShape.mRadius = radius;
        g->mTypedShape.mRadiusSq = radius * radius;
        g->mTypedShape.SetDirty();
        g->Init(nullptr, At(from.x, from.y, from.z), flags);
        g->SetMovementPQ(At(from.x, from.y, from.z), At(to.x, to.y, to.z), 1.0f / 64.0f);
        mGeoms.emplace_back(g);
        return g;
    }

    // A ground mesh registered with the shape manager, in the current world.
    phyGeomGroundTriMesh Ground(const MeshSpec& spec) {
        phyGeomGroundTriMesh g = AddGroundMesh(mWorld, spec, mMeshes);
        EXPECT_TRUE(g.IsOk());
        return g;
    }

    std::vector<std::unique_ptr<CGeom>> mGeoms;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mMeshes;
};

}  // namespace

TEST_F(CCD, BisectionProbesAndBrackets) {
    CGeom* still = Moving(0.5f, RVec(0, 0, 0), RVec(0, 0, 0), 0);
    // Touching only at the very end of the step.
    CGeom* a = Moving(0.5f, RVec(-10, 0, 0), RVec(-0.99f, 0, 0));
    col::TIntervalMinMax in;
    ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(a, still, in));
    // Widened back to the whole step so that the probe count below does not depend on how far the
    // volume stage narrowed it.
    in.mMin = 0.0f;
    in.mMax = 1.0f;
    unsigned count = 0;
    ASSERT_TRUE(CCD_ComputeOverlapTOI_GeomVsGeom(a, still, in, 0.1f, count, nullptr));
    // Contact needs centres 1 apart, reached at 9 / 9.01 = 0.9989 of the step, so of these probes
    // just the one at 1 hits. After 0.875 the bracket is 0.125 wide, still above the 0.1
    // tolerance; after 0.9375 it is 0.0625 and the search ends.
    EXPECT_EQ(count, 6u) << "probes at 0, 0.5, 1, 0.75, 0.875, 0.9375";
    EXPECT_FLOAT_EQ(in.mMin, 0.9375f);
    EXPECT_FLOAT_EQ(in.mMax, 1.0f);

    CGeom* touching = Moving(0.5f, RVec(0.5f, 0, 0), RVec(5, 0, 0));
    col::TIntervalMinMax start{0.0f, 1.0f};
    ASSERT_TRUE(CCD_ComputeOverlapTOI_GeomVsGeom(touching, still, start, 0.1f, count, nullptr));
    // The count is set anew by each call, not added to the 6 from before.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(start.mMax, start.mMin) << "already touching at the start";

    CGeom* away = Moving(0.5f, RVec(-10, 0, 0), RVec(-5, 0, 0));
    col::TIntervalMinMax never{0.0f, 1.0f};
    EXPECT_FALSE(CCD_ComputeOverlapTOI_GeomVsGeom(away, still, never, 0.1f, count, nullptr));
    // Misses at 0, 0.5 and 1 end the search without bisecting.
    EXPECT_EQ(count, 3u);
}

TEST_F(CCD, VolumeStage) {
    CGeom* still = Moving(0.5f, RVec(0, 0, 0), RVec(0, 0, 0), 0);
    CGeom* plain = Moving(0.5f, RVec(-3, 0, 0), RVec(3, 0, 0), 0);
    col::TIntervalMinMax out;
    EXPECT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(plain, still, out)) << "no swept volume: (0, 1)";
    EXPECT_EQ(out.mMin, 0.0f);
    EXPECT_EQ(out.mMax, 1.0f);
    // Two swept geoms moving together: whether they touch at the start.
    CGeom* a = Moving(0.5f, RVec(0, 0, 0), RVec(5, 0, 0));
    CGeom* b = Moving(0.5f, RVec(0.8f, 0, 0), RVec(5.8f, 0, 0));
    // The path of a runs over the place where c starts, but both move by 5, so the gap stays 3 and
    // they do not meet.
    CGeom* c = Moving(0.5f, RVec(3, 0, 0), RVec(8, 0, 0));
    EXPECT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(a, b, out));
    EXPECT_FALSE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(a, c, out));
    // Head-on, 10 apart closing by 10: they touch (1 apart) at 0.9 of the step.
    CGeom* d = Moving(0.5f, RVec(5, 0, 0), RVec(0, 0, 0));
    CGeom* e = Moving(0.5f, RVec(-5, 0, 0), RVec(0, 0, 0));
    ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(d, e, out));
    EXPECT_NEAR(out.mMin, 0.9f, 1e-5f);
}

TEST_F(CCD, MeshCrossingIsTheNearestAndOneSided) {
    MakeSystem(phyCRS::TParams(), false);
    // The lower layer is listed first.
    phyGeomGroundTriMesh layers = Ground(Layers({-1.0f, 0.0f}));
    CGeom* mesh = phyGeom::GetImp(layers);
    CGeom* ball = Moving(0.1f, RVec(0, 0, 2), RVec(0, 0, -3));
    std::vector<uint16_t> tris;
    col::TIntervalMinMax in;
    ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(ball, mesh, in, tris));
    // Both triangles of both layers are candidates, so picking the nearer layer is left to the
    // next stage.
    EXPECT_EQ(tris.size(), 4u);
    unsigned count = 0;
    ASSERT_TRUE(CCD_ComputeOverlapTOI_GeomVsTriMesh(ball, mesh, in, tris, 0.01f, count));
    // The ball's bottom reaches z = 0 at 0.38 of the step, the centre at 0.4.
    EXPECT_GT(in.mMax, 0.37f);
    // The centre is at 2 - 5t, so it would cross the lower layer at 0.6; a bound of 0.4 rules that
    // layer out.
    EXPECT_LE(in.mMax, 0.4f + 1e-5f) << "the upper layer, not the first listed";

    phyGeomGroundTriMesh under = Ground(Layers({0.0f}, true));
    col::TIntervalMinMax down;
    // The volume stage still accepts the pair; the facing test belongs to the triangle stage.
    ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(ball, phyGeom::GetImp(under), down, tris));
    EXPECT_FALSE(CCD_ComputeOverlapTOI_GeomVsTriMesh(ball, phyGeom::GetImp(under), down, tris, 0.01f, count))
        << "a face seen from behind is passed";
}

namespace {

// One row of the tunnelling table: ccd switches the system parameter, mesh picks the ground mesh
// over the thin box, and passes is the expected outcome.
struct Shot {
    const char* name;
    bool ccd;
    bool mesh;
    bool passes;
};

}  // namespace

TEST_F(CCD, FastSphereTunnelsOnlyWithoutContinuousCollision) {
    const Shot shots[] = {
        {"wall, discrete", false, false, true},
        {"wall, continuous", true, false, false},
        {"ground mesh, discrete", false, true, true},
        {"ground mesh, continuous", true, true, false},
    };
    for (const Shot& s : shots) {
        phyCRS::TParams p;
        p.mRequiresCCD = s.ccd;
        MakeSystem(p, false);
        mWorld.SetGravity(RVec());
        phyRigid ball;
        if (s.mesh) {
            Ground(Layers({0.0f}));
            ball = Sphere(0.1f, At(0, 0, 5));
            ball.SetVel(RVec(0, 0, -100));
        } else {
            mWorld.CreateGeomBox(RVec(0.025f, 2, 2), At(0, 0, 0), RPose::Identity(), CGeom::eStatic);
            // Far enough for the world to lend the wall before the ball reaches it.
            ball = Sphere(0.1f, At(-5, 0, 0));
            // At 100 m/s the ball moves 1.5625 m per step, from x = -0.3125 after three steps to
            // 1.25 after four, so no step ends in contact with the 5 cm wall.
            ball.SetVel(RVec(100, 0, 0));
        }
        // Set in the discrete shots too, so the system parameter alone separates the outcomes.
        ball.SetFlags(CRigid::eCanFreeze | CRigid::eRequiresCCD);
        Steps(20);
        // Both setups start 5 m before a surface at 0, so this is the signed distance past it
        // along the shot.
        const float along = s.mesh ? -ball.GetPos().z : ball.GetPos().x;
        if (s.passes) {
            EXPECT_GT(along, 1.0f) << s.name;
        } else {
            EXPECT_LT(along, 0.0f) << s.name;
        }
        mWorld.Destroy();
        mWorlds.clear();
    }
}

TEST_F(CCD, FastSphereStopsAtTheUpperOfTwoLayers) {
    phyCRS::TParams p;
    p.mRequiresCCD = true;
    MakeSystem(p, false);
    // The fourth step spans both layers, and the 0.3 m gap has room for the 0.2 m ball. Stopping
    // at the lower layer, listed first, would leave the centre near -0.2 and fail the check.
    Ground(Layers({-0.3f, 0.0f}));
    phyRigid ball = Sphere(0.1f, At(0, 0, 5));
    ball.SetVel(RVec(0, 0, -100));
    ball.SetFlags(CRigid::eCanFreeze | CRigid::eRequiresCCD);
    Steps(20);
    EXPECT_GT(ball.GetPos().z, 0.0f) << "resting on the upper layer";
}
