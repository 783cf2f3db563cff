// The collision puppeteer: which contacts it keeps, ground against wall, the
// push-out of one and of several records (a rider's vehicle body going with
// him across the floor), a dead body that is never lifted, and a dead
// driver's vehicle turned into an obstacle.
#include "scene/puppeteers/CCollisionPuppeteer.h"

#include <gtest/gtest.h>

#include "scene/CVehicle.h"
#include "scene/ILevelObstacles.h"
#include "PuppeteerFixture.h"
#include "phy/CGeom.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

class CollisionPuppeteer : public gr4test::PuppeteerFixture {};

// A match level, and one whose match has ended.
class MatchLevel : public gr4test::FakeEntityLevel {
public:
    MatchLevel() { mMultiplayer = true; }
};
// Builds on the match level, so both flags are set: the match is over and the level still counts
// as multiplayer.
class EndedMatchLevel : public MatchLevel {
public:
    EndedMatchLevel() { mMatchOver = true; }
};

// Ground needs a normal whose z outweighs its sideways parts; a tie is a wall. The lengths differ
// on purpose: (0.1, -0.2, 3) is about 3 long, yet the stored contact normal must come out with
// length 1.
TEST_F(CollisionPuppeteer, GroundOrWallByTheNormal) {
    const struct {
        GVec3<float> normal;
        bool ground;
    } cases[] = {{GVec3<float>(0, 0, 1), true},
                 {GVec3<float>(1, 0, 1), false},  // z equals |x| after normalising: a wall
                 {GVec3<float>(0.1f, -0.2f, 3), true},
                 {GVec3<float>(0, -1, 0), false}};
    for (const auto& c : cases) {
        CEntityImpl& e = Make(eEntityEnemy, GVec3<float>(0, 0, 1));
        CCollisionPuppeteer collisions(&e.mState);
        // The push is zero, so the body stays in place and only the normal decides the outcome.
        ASSERT_TRUE(collisions.AddCollision(Contact(GVec3<float>(0, 0, 0), c.normal)));
        EXPECT_TRUE(collisions.HandleCollisions(e.mState));
        EXPECT_EQ(e.mState.IsOnFloor(), c.ground) << c.normal.x << " " << c.normal.z;
        EXPECT_TRUE(e.mState.HasContact()) << "a wall, or the ground when there is no wall";
        const GVec3<float> n = e.mState.GetContactNormal();
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << "the contact normal is a unit vector";
        // Records last for one handling. Were they kept, the same push would be applied again in
        // the next tick.
        EXPECT_TRUE(CCollisionPuppeteerProbe(collisions).GetCollisions().empty()) << "emptied after handling";
    }
}

// A single record is applied as it is, even 3 m down. Several are merged axis by axis: x and y
// take the value of greatest magnitude with its sign, z takes the greatest signed value and is
// then held at -2 or above.
TEST_F(CollisionPuppeteer, PushOutOfOneAndOfSeveralRecords) {
    const struct {
        const char* what;
        // In the second case x picks -0.2 over 0.1, y picks 0.05 over 0, and z picks -1 over -3.
        // In the third, z picks -3 over -5 and is then raised to -2.
        std::vector<GVec3<float>> pushes;
        GVec3<float> moved;
    } cases[] = {
        {"one record moves by its own vector", {GVec3<float>(0, 0, -3)}, GVec3<float>(0, 0, -3)},
        {"greatest magnitude per axis, greatest z",
         {GVec3<float>(0.1f, 0, -3), GVec3<float>(-0.2f, 0.05f, -1)},
         GVec3<float>(-0.2f, 0.05f, -1)},
        {"several records: z never below -2", {GVec3<float>(0, 0, -3), GVec3<float>(0, 0, -5)}, GVec3<float>(0, 0, -2)},
    };
    for (const auto& c : cases) {
        CEntityImpl& e = Make(eEntityEnemy, GVec3<float>(1, 2, 10));
        CCollisionPuppeteer collisions(&e.mState);
        for (const GVec3<float>& push : c.pushes) {
            ASSERT_TRUE(collisions.AddCollision(Contact(push, GVec3<float>(0, 0, 1))));
        }
        collisions.HandleCollisions(e.mState);
        // Measured from the starting place, so the result can be compared directly with the merged
        // push.
        const GVec3<float> d = BodyAt(e) - GVec3<float>(1, 2, 10);
        EXPECT_NEAR(d.x, c.moved.x, 1e-5f) << c.what;
        EXPECT_NEAR(d.y, c.moved.y, 1e-5f) << c.what;
        EXPECT_NEAR(d.z, c.moved.z, 1e-5f) << c.what;
    }
}

// The height limit is taken before the push of the same call is applied: the body starts at 1.0,
// is pushed up by 0.7 and still ends at 1.0. Only the rise is dropped, the sideways part goes
// through.
TEST_F(CollisionPuppeteer, ADeadBodyIsNeverLiftedAboveWhereItDied) {
    CEntityImpl& e = Make(eEntityEnemy, GVec3<float>(0, 0, 1));
    e.mState.SetLife(0.0f);
    CCollisionPuppeteer collisions(&e.mState);
    collisions.AddCollision(Contact(GVec3<float>(0.5f, 0, 0.7f), GVec3<float>(0, 0, 1)));
    collisions.HandleCollisions(e.mState);
    EXPECT_NEAR(BodyAt(e).z, 1.0f, 1e-6f) << "held at the height it was first seen dead";
    EXPECT_NEAR(BodyAt(e).x, 0.5f, 1e-6f) << "still pushed sideways";
    // A downward push is let through in full: 1.0 - 0.4 = 0.6.
    collisions.AddCollision(Contact(GVec3<float>(0, 0, -0.4f), GVec3<float>(0, 0, 1)));
    collisions.HandleCollisions(e.mState);
    EXPECT_NEAR(BodyAt(e).z, 0.6f, 1e-6f) << "it may sink";
}

// The vehicle body a rider stands for in the world goes with his push
// across the floor, never up or down (its height is his floor's); a body
// he is not riding stays.
TEST_F(CollisionPuppeteer, ARidersVehicleBodyIsPushedAcrossTheFloorWithHim) {
    // The vehicle body is attached in both passes, so the riding flag alone decides whether it
    // moves.
    for (bool riding : {true, false}) {
        SCOPED_TRACE(riding ? "riding" : "not riding");
        CEntityImpl& e = Make(eEntityPlayer, GVec3<float>(1, 2, 1));
        vdl::phy::CGeomBox hull{vdl::phy::TPosQuatPhy::Identity()};
        // The hull starts 0.2 below the rider, so a height copied from him instead of left alone
        // would show in the z check.
        vdl::phyGeom(hull.mWeak).SetPQ(vdl::GPosQuat<float>(GVec3<float>(1, 2, 0.8f), hull.mPose.mQuat));
        e.mState.SetVehicleGeom(&hull);
        e.mState.SetRiding(riding);
        CCollisionPuppeteer collisions(&e.mState);
        // A push with all three parts: the rider must take (0.1, -0.2, 0.5), the hull only (0.1,
        // -0.2, 0).
        ASSERT_TRUE(collisions.AddCollision(Contact(GVec3<float>(0.1f, -0.2f, 0.5f), GVec3<float>(0, -1, 0))));
        collisions.HandleCollisions(e.mState);
        const GVec3<float> rider = BodyAt(e) - GVec3<float>(1, 2, 1);
        EXPECT_NEAR(rider.y, -0.2f, 1e-6f);
        EXPECT_NEAR(rider.z, 0.5f, 1e-6f) << "the rider takes the whole push";
        const GVec3<float> body = hull.mPose.mPos - GVec3<float>(1, 2, 0.8f);
        EXPECT_NEAR(body.x, riding ? 0.1f : 0.0f, 1e-6f);
        EXPECT_NEAR(body.y, riding ? -0.2f : 0.0f, 1e-6f);
        EXPECT_NEAR(body.z, 0.0f, 1e-6f);
        // The hull is a local of this pass and the state holds a plain pointer to it, so it is
        // detached before it goes out of scope.
        e.mState.SetRiding(false);
        e.mState.SetVehicleGeom(nullptr);
    }
}

// Tells three outcomes apart: refused, accepted and recorded, and accepted without a record. The
// last is the contact with a dead soldier, which returns true but must not push anyone.
TEST_F(CollisionPuppeteer, WhichEntityContactsAreKept) {
    const struct {
        const char* what;
        EEntityType owner;
        EEntityType other;
        // The two rows with an enemy's projectile and an enemy have the same types, so this id is
        // what separates a refused contact from a kept one.
        bool shooterIsOther;  // the owner projectile's shooter is the other entity
        bool otherDead;
        bool accepted;
        bool kept;
        // The last two fields default to false, so most rows leave them out and run on the
        // fixture's own level.
        bool matchOver = false;
        bool inMatch = false;
    } cases[] = {
        {"the player's projectile and the player", eEntityPlayerProjectile, eEntityPlayer, false, false, false, false},
        {"the player and the player's projectile", eEntityPlayer, eEntityPlayerProjectile, false, false, false, false},
        {"a network projectile and a network player", eEntityNetworkProjectile, eEntityNetworkPlayer, false, false,
         false, false},
        {"an enemy's projectile and that enemy", eEntityAIProjectile, eEntityEnemy, true, false, false, false},
        {"an enemy's projectile and another enemy", eEntityAIProjectile, eEntityEnemy, false, false, true, true},
        {"a soldier and any projectile", eEntityEnemy, eEntityPlayerProjectile, false, false, false, false},
        {"a soldier and a dead soldier: taken, not kept", eEntityEnemy, eEntityAlly, false, true, true, false},
        {"two soldiers", eEntityEnemy, eEntityAlly, false, false, true, true},
        {"a remote player's copy and the local player: left to the player", eEntityNetworkPlayer, eEntityPlayer,
         false, false, false, false},
        {"two remote players' copies", eEntityNetworkPlayer, eEntityNetworkPlayer, false, false, false, false},
        {"the local player and an item lying around", eEntityPlayer, eEntityPickupItem, false, false, true, true},
        {"the local player and a remote player's copy", eEntityPlayer, eEntityNetworkPlayer, false, false, true,
         true},
        {"the local player and a remote player's copy once the match is over", eEntityPlayer, eEntityNetworkPlayer,
         false, false, false, false, true},
        {"two soldiers once a match is over", eEntityEnemy, eEntityAlly, false, false, true, true, true},
        {"the local player and an item lying around in a match", eEntityPlayer, eEntityPickupItem, false, false,
         false, false, false, true},
        {"a remote player's copy and an item lying around", eEntityNetworkPlayer, eEntityPickupItem, false, false,
         false, false, false, true},
        {"a soldier and an item lying around in a match", eEntityEnemy, eEntityPickupItem, false, false, true, true,
         false, true},
    };
    MatchLevel match;
    EndedMatchLevel ended;
    for (const auto& c : cases) {
        CEntityImpl& owner = Make(c.owner, GVec3<float>(0, 0, 1), "owner");
        CEntityImpl& other = Make(c.other, GVec3<float>(1, 0, 1), "other");
        // Asked first, because an ended match is also a match. Only the owner's level is changed,
        // as it is the owner's puppeteer that judges the contact.
        if (c.matchOver) {
            CEntity(&owner).SetLevel(&ended);
        } else if (c.inMatch) {
            CEntity(&owner).SetLevel(&match);
        }
        if (c.shooterIsOther) {
            owner.mState.SetShooterId(other.mId);
        }
        if (c.otherDead) {
            other.mState.SetLife(0.0f);
        }
        // The contact names the other entity through this record; the owner is known from the
        // state the puppeteer was built with.
        const TPhyUserData otherData{TPhyUserData::eEntity, &other};
        CCollisionPuppeteer collisions(&owner.mState);
        EXPECT_EQ(collisions.AddCollision(Contact(GVec3<float>(-0.1f, 0, 0), GVec3<float>(-1, 0, 0), &otherData)),
                  c.accepted)
            << c.what;
        // Checks the stored records separately from the return value, since the dead soldier's row
        // gives true and still stores nothing.
        EXPECT_EQ(CCollisionPuppeteerProbe(collisions).GetCollisions().size(), c.kept ? 1u : 0u) << c.what;
    }
}

// The limit counts records of one tick. The touched entity is found among them even though it is
// neither the first nor the last, and it outlives the tick while the contact flags do not.
TEST_F(CollisionPuppeteer, ASixthContactIsRefusedAndTheLastEntityTouchedIsKept) {
    CEntityImpl& e = Make(eEntityEnemy, GVec3<float>(0, 0, 1));
    CEntityImpl& mate = Make(eEntityAlly, GVec3<float>(1, 0, 1), "mate");
    const TPhyUserData mateData{TPhyUserData::eEntity, &mate};
    CCollisionPuppeteer collisions(&e.mState);
    for (int i = 0; i < 5; ++i) {
        // Only the third contact names the mate. The two after it carry no entity and must not
        // wipe out the one already found.
        EXPECT_TRUE(collisions.AddCollision(Contact(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 1),
                                                    i == 2 ? &mateData : nullptr)));
    }
    EXPECT_FALSE(collisions.AddCollision(Contact(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 1))))
        << "five records a tick";
    collisions.HandleCollisions(e.mState);
    EXPECT_EQ(e.mState.GetLastTouched().GetImpl(), &mate);
    // Runs with no records at all, as the call before has emptied them. This is the case that
    // clears the contact flags but leaves the last touched entity alone.
    collisions.HandleCollisions(e.mState);
    EXPECT_EQ(e.mState.GetLastTouched().GetImpl(), &mate) << "a tick without records keeps it";
    EXPECT_FALSE(e.mState.HasContact()) << "but clears the contact flags";
}

// Counts the vehicles the level's obstacles are asked to take.
class CountedObstacles final : public ILevelObstacles {
public:
    // Notes the last call and counts them all, so a vehicle converted twice would show. The
    // address is kept for comparison only and does not hold the vehicle.
    void ConvertVehicleToObstacle(const TEntityName& name, CVehicle& vehicle) override {
        ++mConversions;
        mDriver = name;
        mVehicle = &vehicle;
    }
    int mConversions = 0;
    TEntityName mDriver;
    const CVehicle* mVehicle = nullptr;
};
class ObstacleLevel : public gr4test::FakeEntityLevel {
public:
    ILevelObstacles& GetObstacles() override { return mObstacles; }
    CountedObstacles mObstacles;
};

// The third row meets all the conditions: a vehicle, a dead driver, the wish to become an
// obstacle, and not being one yet. Every other row breaks exactly one of them, so each condition
// is shown to be needed.
TEST_F(CollisionPuppeteer, ADeadDriversVehicleBecomesAnObstacleWhenItShould) {
    const struct {
        const char* what;
        bool vehicle;
        bool dead;
        bool obstacleOnDeath;
        bool alreadyObstacle;
        bool converted;
    } cases[] = {
        {"no vehicle", false, true, true, false, false},
        {"a living driver", true, false, true, false, false},
        {"a dead driver", true, true, true, false, true},
        {"a vehicle that stays a vehicle", true, true, false, false, false},
        {"a vehicle already an obstacle", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        CEntityImpl& e = Make(eEntityEnemy, GVec3<float>(0, 0, 1), "driver");
        // A new level for each case starts the count at 0 again.
        ObstacleLevel level;
        CEntity(&e).SetLevel(&level);
        // The test holds its own reference, so the vehicle is still there for the comparison after
        // the update, whatever the level did with it.
        vdl::dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
        vehicle->mObstacleOnDeath = c.obstacleOnDeath;
        vehicle->mObstacle = c.alreadyObstacle;
        // In the first row the vehicle is created but never handed to the driver, so its flags
        // cannot have an effect.
        if (c.vehicle) e.mState.SetVehicle(vehicle.Get());
        e.mState.SetLife(c.dead ? 0.0f : 50.0f);
        CCollisionPuppeteer collisions(&e.mState);
        // The conversion hangs on this update alone; no contact has been added and
        // HandleCollisions is not called.
        collisions.UpdateAwareness(e.mState, e.mAwareness);
        EXPECT_EQ(level.mObstacles.mConversions, c.converted ? 1 : 0) << c.what;
        if (c.converted) {
            EXPECT_EQ(level.mObstacles.mVehicle, vehicle.Get()) << "the driver's own vehicle";
            EXPECT_EQ(level.mObstacles.mDriver, TEntityName("driver")) << "named by its driver";
        }
        // Undoes the setup before the pass ends. The entity came from the fixture, while this
        // level is a local, so the fixture's level is put back in its place.
        e.mState.SetVehicle(nullptr);
        CEntity(&e).SetLevel(&mLevel);
    }
}

}  // namespace
