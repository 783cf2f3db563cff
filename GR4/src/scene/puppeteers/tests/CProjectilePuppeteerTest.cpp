// The projectile puppeteer's flight, bounces, steering toward the player and
// its report of a hit to the multiplayer layer.
#include "scene/puppeteers/CProjectilePuppeteer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PuppeteerFixture.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

class ProjectilePuppeteer : public gr4test::PuppeteerFixture {};

void ExpectNear(const GVec3<float>& got, const GVec3<float>& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Checks the order inside one step: gravity changes the velocity first, then the body moves by the
// new velocity.
TEST_F(ProjectilePuppeteer, OneBallisticTick) {
    CEntityImpl& shell = Make(eEntityAIProjectile, GVec3<float>(0, 0, 1));
    CProjectilePuppeteer flight(&shell.mState);
    flight.mVelocity = GVec3<float>(0.5f, 0, 0.2f);
    flight.UpdatePhysics(shell.mIntention, shell.mState);
    // The expected change is 9 / 30 / 30 = 0.01 per tick, so 0.2 becomes 0.19. Velocities here are
    // in metres per tick, not per second.
    ExpectNear(flight.mVelocity, GVec3<float>(0.5f, 0, 0.19f), "9 m/s^2 for a tick of a tick");
    ExpectNear(BodyAt(shell), GVec3<float>(0.5f, 0, 1.19f), "moved by the new velocity");
    // The flag lasts for one step: the update that honours it also clears it, so a caller has to
    // set it again for each move it wants suppressed.
    flight.mSkipMove = true;
    flight.UpdatePhysics(shell.mIntention, shell.mState);
    ExpectNear(BodyAt(shell), GVec3<float>(0.5f, 0, 1.19f), "a skipped move leaves the body");
    EXPECT_FALSE(flight.mSkipMove) << "for one step";
}

// Starting from (0.3, 0, -0.4), the ground normal flips z to give (0.3, 0, 0.4), and 30 % of that
// is (0.09, 0, 0.12). The wall normal then flips x and damps again: (-0.027, 0, 0.036). Contacts
// are thus applied one after another, not merged into one normal.
TEST_F(ProjectilePuppeteer, BouncesReflectAndDamp) {
    const struct {
        const char* what;
        std::vector<GVec3<float>> normals;
        bool stop;
        GVec3<float> velocity;
    } cases[] = {
        {"a ground bounce keeps 30 %", {GVec3<float>(0, 0, 1)}, false, GVec3<float>(0.09f, 0, 0.12f)},
        {"two contacts reflect and damp twice", {GVec3<float>(0, 0, 1), GVec3<float>(-1, 0, 0)}, false,
         GVec3<float>(-0.027f, 0, 0.036f)},
        {"stop on contact", {GVec3<float>(0, 0, 1)}, true, GVec3<float>(0, 0, 0)},
    };
    for (const auto& c : cases) {
        CEntityImpl& shell = Make(eEntityAIProjectile, GVec3<float>(0, 0, 1));
        CProjectilePuppeteer flight(&shell.mState);
        flight.mStopOnContact = c.stop;
        flight.mVelocity = GVec3<float>(0.3f, 0, -0.4f);
        // Contacts are gathered first and resolved together by HandleCollisions. The push is zero,
        // so only the normals shape the result.
        for (const GVec3<float>& n : c.normals) {
            ASSERT_TRUE(flight.AddCollision(Contact(GVec3<float>(0, 0, 0), n)));
        }
        EXPECT_TRUE(flight.HandleCollisions(shell.mState));
        ExpectNear(flight.mVelocity, c.velocity, c.what);
        EXPECT_TRUE(shell.mState.HasContact()) << "the collision step ran: " << c.what;
    }
}

// Each case runs two ticks, because the angle limit is not applied on the first tick after
// FollowPlayer. The first tick only sets up the second, which is the one under test.
TEST_F(ProjectilePuppeteer, SteersTowardThePlayerWithinTwentyDegrees) {
    const float pi = 3.14159265f;
    const struct {
        const char* what;
        float offAngle;   // the target's angle off the heading on the second tick
        bool follows;
    } cases[] = {{"10 degrees off: the heading snaps to the target", 10.0f * pi / 180.0f, true},
                 {"30 degrees off: following ends, the velocity is left", 30.0f * pi / 180.0f, false},
                 {"dead ahead", 0.0f, true}};
    for (const auto& c : cases) {
        CEntityImpl& player = Make(eEntityPlayer, GVec3<float>(0, 0, 0), "player");
        mLevel.mPlayer = CEntity(&player);
        CEntityImpl& rocket = Make(eEntityAIProjectile, GVec3<float>(-20, 0, 0), "rocket");
        CProjectilePuppeteer flight(&rocket.mState);
        // Without gravity the velocity changes through steering alone and can be compared exactly
        // with the expected heading.
        flight.mAcceleration = GVec3<float>(0, 0, 0);
        flight.mVelocity = GVec3<float>(1, 0, 0);
        flight.FollowPlayer(GVec3<float>(0, 0, 0));
        flight.UpdatePhysics(rocket.mIntention, rocket.mState);
        ExpectNear(flight.mVelocity, GVec3<float>(1, 0, 0), "the first tick turns without the angle test");
        // The rocket flies on at the angle off its line to the player.
        flight.mVelocity = GVec3<float>(std::cos(c.offAngle), std::sin(c.offAngle), 0);
        const GVec3<float> before = flight.mVelocity;
        flight.UpdatePhysics(rocket.mIntention, rocket.mState);
        EXPECT_EQ(flight.mFollowPlayer, c.follows) << c.what;
        // The body has already moved by the new velocity, so subtracting that velocity gives back
        // the position the steering started from. Here that is (-19, 0, 0) after the first tick,
        // which makes the line to the player (19, 0, 0).
        const GVec3<float> toPlayer = GVec3<float>(0, 0, 0) - (BodyAt(rocket) - flight.mVelocity);
        // Everything lies in the plane z = 0, so x and y are enough for the length. The speed is 1
        // in every case, so the unit vector toward the player is also the full expected velocity.
        const float length = std::sqrt(toPlayer.x * toPlayer.x + toPlayer.y * toPlayer.y);
        ExpectNear(flight.mVelocity, c.follows ? toPlayer * (1.0f / length) : before, c.what);
    }
}

// Covers the two vectors the turn has to normalise: the line to the target and the projectile's
// own heading. Dividing by a zero length would put NaN into the velocity, and from there into the
// body's position.
TEST_F(ProjectilePuppeteer, ZeroVectorsSkipTheTurn) {
    CEntityImpl& player = Make(eEntityPlayer, GVec3<float>(0, 0, 0), "player");
    mLevel.mPlayer = CEntity(&player);
    CEntityImpl& rocket = Make(eEntityAIProjectile, GVec3<float>(0, 0, 0), "rocket");
    CProjectilePuppeteer flight(&rocket.mState);
    flight.mAcceleration = GVec3<float>(0, 0, 0);
    flight.FollowPlayer(GVec3<float>(0, 0, 0));
    flight.UpdatePhysics(rocket.mIntention, rocket.mState);
    EXPECT_TRUE(std::isfinite(flight.mVelocity.x) && std::isfinite(flight.mVelocity.z))
        << "no direction to the target (it is there): the velocity stays finite";
    EXPECT_FALSE(flight.mFollowPlayer) << "on the target: following ends";
    // The opposite case: there is a direction to the player, 5 m along x, but no velocity to turn.
    // The velocity must stay exactly zero, hence the exact comparison.
    CEntityImpl& still = Make(eEntityAIProjectile, GVec3<float>(-5, 0, 0), "still");
    CProjectilePuppeteer resting(&still.mState);
    resting.mAcceleration = GVec3<float>(0, 0, 0);
    resting.FollowPlayer(GVec3<float>(0, 0, 0));
    resting.UpdatePhysics(still.mIntention, still.mState);
    EXPECT_EQ(resting.mVelocity, GVec3<float>(0, 0, 0)) << "a still projectile has no heading to turn";
    ExpectNear(BodyAt(still), GVec3<float>(-5, 0, 0), "and stays finite where it is");
}

// The report is held back while the entity is touched and released by a later contact that is not
// an entity. Three HandleCollisions calls play the three stages: entity, nothing, ground.
TEST_F(ProjectilePuppeteer, APlayersHitIsReportedOnTheFirstLaterTickWithoutAnEntityContact) {
    mLevel.mMultiplayer = true;
    CEntityImpl& enemy = Make(eEntityEnemy, GVec3<float>(1, 0, 0), "enemy");
    CEntityImpl& grenade = Make(eEntityPlayerProjectile, GVec3<float>(0, 0, 0), "grenade");
    // The contact stores a pointer to this record, so it has to outlive the HandleCollisions call
    // that reads it.
    const TPhyUserData enemyData{TPhyUserData::eEntity, &enemy};
    CProjectilePuppeteer flight(&grenade.mState);
    ASSERT_TRUE(flight.AddCollision(Contact(GVec3<float>(-0.1f, 0, 0), GVec3<float>(-1, 0, 0), &enemyData)));
    flight.HandleCollisions(grenade.mState);
    EXPECT_TRUE(flight.mEntityContactPending);
    EXPECT_TRUE(mLevel.mCalls.empty()) << "not while the entity is touched";
    flight.HandleCollisions(grenade.mState);
    EXPECT_TRUE(mLevel.mCalls.empty()) << "a tick without contacts keeps the entity as last touched";
    // Contact without user data stands for the ground or a wall. This change of what was last
    // touched triggers the report.
    flight.AddCollision(Contact(GVec3<float>(0, 0, 0.1f), GVec3<float>(0, 0, 1)));
    flight.HandleCollisions(grenade.mState);
    ASSERT_EQ(mLevel.mCalls.size(), 1u);
    // The id in the report is the projectile's own, not that of the entity it hit.
    EXPECT_EQ(mLevel.mCalls[0], "NotifyProjectileCollision " + std::to_string(grenade.mId));
    EXPECT_FALSE(flight.mEntityContactPending);
}

}  // namespace
