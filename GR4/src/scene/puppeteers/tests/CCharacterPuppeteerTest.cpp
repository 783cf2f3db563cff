// The character puppeteer tick by tick: walking at its step, stopping by its
// blend, falling and climbing, the delayed and fast turns, the turn to the
// view's yaw, and a teleport.
#include "GR4/scene/puppeteers/CCharacterPuppeteer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GR4/utils/GameMath.h"
#include "PuppeteerFixture.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

class CharacterPuppeteer : public gr4test::PuppeteerFixture {
protected:
    CEntityImpl& Soldier(const GVec3<float>& at, EEntityType type = eEntityEnemy) {
        CEntityImpl& e = Make(type, at, "soldier");
        e.mState.SetPhysicsMode(1);
        e.mState.SetGfxScnObj(eMeshCharacter, gr4test::MakeSceneObject("soldier"));
        return e;
    }
    // The body on the ground: the next physics step does not fall.
    static void Grounded(CEntityImpl& e) { e.mState.SetOnFloor(true, GVec3<float>(0, 0, 1)); }
};

TEST_F(CharacterPuppeteer, WalksAtItsStepUntilTheTargetIsReached) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
    CCharacterPuppeteer walker(&e.mState);
    walker.mFalls = false;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(1, 0, 0);
    for (int tick = 1; tick <= 20; ++tick) {
        ASSERT_TRUE(e.mIntention.HasAction(eActionMoveTo)) << "tick " << tick;
        walker.UpdatePhysics(e.mIntention, e.mState);
        EXPECT_NEAR(BodyAt(e).x, 0.05f * tick, 1e-5f) << "0.05 m a tick, tick " << tick;
    }
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_FALSE(e.mIntention.HasAction(eActionMoveTo)) << "reached: the move is done";
    EXPECT_NEAR(BodyAt(e).x, 1.0f, 1e-5f);
}

TEST_F(CharacterPuppeteer, ReleasedVelocityHalvesEveryTick) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
    CCharacterPuppeteer walker(&e.mState);
    walker.mFalls = false;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(10, 0, 0);
    walker.UpdatePhysics(e.mIntention, e.mState);
    e.mIntention.Done(eActionMoveTo);
    float expected = 0.05f;
    for (int tick = 0; tick < 5; ++tick) {
        expected *= 0.5f;
        const float before = BodyAt(e).x;
        walker.UpdatePhysics(e.mIntention, e.mState);
        EXPECT_NEAR(BodyAt(e).x - before, expected, 1e-6f) << "tick " << tick;
        EXPECT_NEAR(walker.mVelocity.x, expected, 1e-6f);
    }
}

TEST_F(CharacterPuppeteer, FallsFasterEachTickUntilTheGround) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 100));
    CCharacterPuppeteer walker(&e.mState);
    float speed = 0.0f;
    float velocity = 0.0f;
    for (int tick = 1; tick <= 45; ++tick) {
        const float before = BodyAt(e).z;
        walker.UpdatePhysics(e.mIntention, e.mState);
        speed = std::min(speed + 0.025f, 1.0f);
        // The fall is blended like the rest of the velocity (0.5 while not
        // walking).
        velocity = 0.5f * speed + 0.5f * velocity;
        EXPECT_NEAR(walker.mFallSpeed, speed, 1e-5f) << "0.025 faster every tick, tick " << tick;
        EXPECT_NEAR(before - BodyAt(e).z, velocity, 1e-4f) << "tick " << tick;
    }
    EXPECT_FLOAT_EQ(walker.mFallSpeed, 1.0f) << "at most 1 m a tick";
    Grounded(e);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_NEAR(walker.mFallSpeed, 0.025f, 1e-6f) << "a ground contact starts the fall again from 0";
}

TEST_F(CharacterPuppeteer, ClimbingDoesNotFallAndMovesUpToTheTarget) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
    CCharacterPuppeteer walker(&e.mState);
    e.mIntention.AddAction(eActionSetLadder).mPayload = 1.0f;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(0, 0, 2);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_FALSE(walker.mFalls);
    EXPECT_NEAR(BodyAt(e).z, 0.05f, 1e-6f) << "up the ladder at the step";
    e.mIntention.AddAction(eActionSetLadder).mPayload = 0.0f;
    e.mIntention.Done(eActionMoveTo);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_TRUE(walker.mFalls) << "off the ladder it falls again";
    EXPECT_LT(BodyAt(e).z, 0.05f + 0.025f);
}

TEST_F(CharacterPuppeteer, MiddleTurnsWaitLargeTurnsAreFast) {
    const struct {
        float angle;
        float steps[6];
    } cases[] = {{0.5f, {0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f}},
                 {1.2f, {0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.2f}},
                 {2.0f, {0.4f, 0.4f, 0.2f, 0.2f, 0.05f, 0.05f}}};
    for (const auto& c : cases) {
        CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
        CCharacterPuppeteer walker(&e.mState);
        walker.UpdateVisuals(e.mIntention, e.mState);
        EXPECT_FALSE(walker.mFirstTurn);
        EXPECT_FLOAT_EQ(walker.mYaw, 0.0f) << "the first turn takes the entity's heading";
        e.mIntention.AddAction(eActionLookAt).mPayload = Yaw2Direction(c.angle) * 5.0f;
        float yaw = 0.0f;
        for (float step : c.steps) {
            walker.UpdateVisuals(e.mIntention, e.mState);
            EXPECT_NEAR(walker.mYaw - yaw, step, 1e-4f) << c.angle << " rad off, at yaw " << yaw;
            yaw = walker.mYaw;
        }
        const GQuat placed = e.mState.GetVisualPosQuat(eMeshCharacter, false).mQuat;
        EXPECT_NEAR(Quat2Yaw(placed), walker.mYaw, 1e-4f) << "the mesh takes the visual yaw";
    }
}

// The view's yaw (0 along +y, the direction (x, y) at atan2(x, y)) turns the
// body to look the same way: the placed mesh faces the view direction.
TEST_F(CharacterPuppeteer, ViewAnglesTurnTheBodyToFaceTheView) {
    for (const float yaw : {0.0f, 0.5f, 1.5707964f, -2.0f, 3.0f}) {
        SCOPED_TRACE(yaw);
        CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
        CCharacterPuppeteer walker(&e.mState);
        e.mIntention.AddAction(eActionSetViewAngles).mPayload = GVec3<float>(0.2f, yaw, 0.0f);
        walker.UpdateVisuals(e.mIntention, e.mState);
        walker.UpdateVisuals(e.mIntention, e.mState);
        const GVec3<float> facing = Quat2Direction(e.mState.GetVisualPosQuat(eMeshCharacter, false).mQuat);
        EXPECT_NEAR(facing.x, std::sin(yaw), 1e-5f);
        EXPECT_NEAR(facing.y, std::cos(yaw), 1e-5f);
        EXPECT_NEAR(ViewYaw2Heading(ViewYaw2Heading(yaw)), ClampAngle(yaw), 1e-6f) << "its own inverse";
    }
}

TEST_F(CharacterPuppeteer, TeleportPlacesWithoutSweepingAndForgetsTheVelocity) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0), eEntityPlayer);
    CCharacterPuppeteer walker(&e.mState);
    walker.mFalls = false;
    walker.mMaxStep = 100.0f;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(0.5f, 0, 0);
    walker.UpdatePhysics(e.mIntention, e.mState);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_GT(e.mState.GetPhyGeom()->mMovementInterval, 0.0f) << "the player sweeps";
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(9, 9, 0);
    e.mIntention.AddAction(eActionTeleport).mPayload = GVec3<float>(5, 5, 0);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_EQ(BodyAt(e), GVec3<float>(5, 5, 0));
    EXPECT_EQ(e.mState.GetPhyGeom()->mMovementInterval, 0.0f) << "placed, not swept";
    EXPECT_EQ(walker.mVelocity, GVec3<float>(0, 0, 0));
    EXPECT_FALSE(e.mIntention.HasAction(eActionTeleport));
    EXPECT_FALSE(e.mIntention.HasAction(eActionMoveTo)) << "a teleport ends the walk";
    EXPECT_EQ(e.mState.GetPrevPhyPosition(), GVec3<float>(5, 5, 0));
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_EQ(BodyAt(e), GVec3<float>(5, 5, 0)) << "nothing carries on after it";
}

}  // namespace
