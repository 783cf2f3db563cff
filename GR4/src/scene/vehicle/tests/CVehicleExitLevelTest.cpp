// Exit points of a vehicle in a loaded level on the arena's floor: a point
// is free over floor ground only; a candidate the level's rays cannot reach
// from the vehicle's centre (a wall between) is passed over; the rider's
// body and the vehicle's own (sleeping) entity never block.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CVehicle.h"
#include "level/tests/LevelFixture.h"
#include "PhyMeshFixture.h"
#include "phy/phyAPI.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

using V3 = GVec3<float>;

struct Wall {
    V3 centre;
    V3 half;
};

class VehicleExitLevelTest : public leveltest::LevelFixture {
protected:
    // A fresh level with those walls where the player rides a 3 x 5 vehicle
    // standing for the entity "hull", asleep as boarding leaves it; both
    // bodies stand at the vehicle's centre, the rider's awake.
    void Ride(const std::vector<Wall>& walls) {
        Dismount();
        const std::string body = " .geometry { .radius 0.3 .height 1.8 } }";
        Loaded("{ .ground @\"levels/arena/arena_ground.bin\" .entities [ { .name me .type player .position <0. 0. 0.>" + body +
               " { .name hull .type enemy .position <0. 0. 0.>" + body + " ] }");
        for (const char* name : {"me", "hull"}) {
            CEntityImpl& e = Get(name);
            e.mIntention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
            e.UpdatePhysics();
        }
        Get("me").mState.SetAlertness(eAlertnessAwake, eAlertCauseNone, -1);
        Get("hull").mState.SetAlertness(eAlertnessSleeping, eAlertCauseNone, -1);
        mBox.mTypedShape.mHalfSizes = V3(1.5f, 2.5f, 1.0f);
        mVehicle->mPhyGeom = &mBox;
        mVehicle->mOwner = CEntity(&Get("hull"));
        Get("me").mState.SetVehicle(mVehicle.Get());
        mVehicle->mPosition = Get("me").mState.GetPhyGeom()->mPose.mPos;
        for (const Wall& wall : walls) {
            AddWall(wall);
        }
    }
    void Dismount() {
        if (mLevel != nullptr) {
            Get("me").mState.SetVehicle(nullptr);
        }
    }
    void TearDown() override {
        Dismount();
        LevelFixture::TearDown();
    }
    CEntityImpl& Get(const char* name) const { return *mLevel->GetEntities().Find(TEntityName(name)).GetImpl(); }
    void AddWall(const Wall& wall) {
        const phyUniverse world = mLevel->GetEntityPhyWorld();
        phyGeom g = world.CreateGeomBox(wall.half, GPosQuat<float>(), GPosQuat<float>(), 0);
        g.SetPQ(GPosQuat<float>(wall.centre, numeric::TQuaternion<float>(0, 0, 0, 1)));
        g.GetCOP().SetIntersectionClass(0xFFFFFFFFu);
        mLevel->AddStaticGeom(g);
    }
    phy::CGeomBox mBox{GPosQuat<float>()};
    dtl::CRefPtr<CVehicle> mVehicle{new CVehicle()};
    // Ground meshes a test adds: the level's world keeps them until the
    // level ends in TearDown, so they outlive it.
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mMeshes;
};

TEST_F(VehicleExitLevelTest, WallsBetweenTheVehicleAndACandidateSkipIt) {
    // The ring of the 3 x 5 box: 0, 1 behind (+y), 2, 3 in front (-y), 4..7
    // side +x, 8..11 side -x; the first search starts at 1.
    const Wall front{V3(0.0f, -3.0f, 1.0f), V3(5.0f, 0.25f, 1.0f)};
    const Wall behind{V3(0.0f, 3.0f, 1.0f), V3(5.0f, 0.25f, 1.0f)};
    const Wall east{V3(2.0f, 0.0f, 1.0f), V3(0.25f, 5.0f, 1.0f)};
    const Wall west{V3(-2.0f, 0.0f, 1.0f), V3(0.25f, 5.0f, 1.0f)};
    struct Case {
        const char* what;
        std::vector<Wall> walls;
        bool found;
        uint32_t candidate;
    } cases[] = {
        {"open ground: the first candidate", {}, true, 1},
        {"a wall behind: the front row", {behind}, true, 2},
        {"walls behind and in front: side +x, whose line clears the front wall", {behind, front}, true, 4},
        {"walled in: none, the search stops at 0", {front, behind, east, west}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ride(c.walls);
        mVehicle->mExitCandidate = 0;
        V3 out;
        EXPECT_EQ(mVehicle->FindExitPoint(false, &out), c.found);
        const V3 expected = mVehicle->mPosition + CVehicle::ExitCandidate(c.candidate, 3.0f, 5.0f);
        EXPECT_LT(Length(out - expected), 1e-5f) << out.x << ", " << out.y << ", " << out.z;
    }
}

TEST_F(VehicleExitLevelTest, OnlyFloorGroundWithinThreeUnitsBelowIsAWayOut) {
    Ride({});
    // Two patches off the arena's 20 x 20 floor at z = 0: ground of a physics
    // material no floor name of the library gives, and the stone's wall floor.
    auto patch = [&](float x0, const char* material) {
        phytest::MeshSpec spec;
        spec.pos = {V3(x0, -2.0f, 0.0f), V3(x0 + 4.0f, -2.0f, 0.0f), V3(x0, 2.0f, 0.0f), V3(x0 + 4.0f, 2.0f, 0.0f)};
        spec.tris = {{0, 1, 3}, {0, 3, 2}};
        spec.palette = {material};
        ASSERT_TRUE(phytest::AddGroundMesh(mLevel->GetEntityPhyWorld(), spec, mMeshes).IsOk()) << material;
    };
    patch(20.0f, "mtl_no_floor");
    patch(30.0f, "mtl_wall");
    struct Case {
        const char* what;
        V3 point;
        bool free;
    } cases[] = {
        {"over the arena's floor", V3(3.0f, -4.0f, 1.0f), true},
        {"just under 3 units above the floor", V3(3.0f, -4.0f, 2.99f), true},
        {"more than 3 units above the floor", V3(3.0f, -4.0f, 3.01f), false},
        {"beyond the floor's edge", V3(12.0f, 0.0f, 1.0f), false},
        {"under the floor", V3(3.0f, -4.0f, -1.0f), false},
        {"over ground whose material is no floor", V3(22.0f, 0.0f, 1.0f), false},
        {"over a floor name of the library that is not walkable", V3(32.0f, 0.0f, 1.0f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mLevel->GetRays().IsExitFloor(c.point), c.free) << c.what;
    }
}

TEST_F(VehicleExitLevelTest, CandidatesBeyondTheFloorAreNoWayOut) {
    // The vehicle at the floor's east edge: side +x (4..7) lies past it, the
    // first search starts at 1 behind and the next at 2 in front; a search
    // reaching the +x side passes over it to the -x side.
    Ride({});
    mVehicle->mPosition = V3(8.8f, 0.0f, mVehicle->mPosition.z);
    struct Case {
        uint32_t index;
        uint32_t candidate;
    } cases[] = {{0, 1}, {1, 2}, {3, 8}, {7, 8}};
    for (const Case& c : cases) {
        mVehicle->mExitCandidate = c.index;
        V3 out;
        EXPECT_TRUE(mVehicle->FindExitPoint(false, &out)) << c.index;
        const V3 expected = mVehicle->mPosition + CVehicle::ExitCandidate(c.candidate, 3.0f, 5.0f);
        EXPECT_LT(Length(out - expected), 1e-5f) << c.index << ": " << out.x << ", " << out.y;
    }
}

}  // namespace
