// The corpse controller's countdown to the game's end and the projectile
// controller's fuse, contact fuse and detonation vector, update by update
// against a recording level.
#include "scene/controllers/CCorpseController.h"
#include "scene/controllers/CProjectileController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EntityFakes.h"
#include "StandInController.h"

namespace {

using namespace vdl::GR4;
using gr4test::FakeEntityLevel;
using gr4test::OwnedEntity;
using vdl::GVec3;

// Matches the whole recorded string, arguments included: "RemoveGrenadeMarker" alone would not
// count a call recorded with the grenade's name.
int CountCalls(const FakeEntityLevel& level, const std::string& call) {
    return static_cast<int>(std::count(level.mCalls.begin(), level.mCalls.end(), call));
}

// Runs each kind of body for 100 updates, far past the 31st, so a countdown that started over or
// reported twice would show in the counts.
TEST(CorpseController, GameOverOnTheThirtyFirstUpdateOnlyForTheLocalPlayer) {
    const struct {
        EEntityType type;
        bool multiplayer;
        int gameOverAt;  // 0: never
        int drops;
    } cases[] = {{eEntityPlayer, false, 31, 0},
                 {eEntityPlayer, true, 31, 1},
                 {eEntityEnemy, false, 0, 0},
                 // A remote player's device drops his weapon, not this one.
                 {eEntityNetworkPlayer, true, 0, 0}};
    // The fixtures are built anew for each case, so the recorded calls and the countdown belong to
    // one body alone.
    for (const auto& c : cases) {
        FakeEntityLevel level;
        level.mMultiplayer = c.multiplayer;
        OwnedEntity body;
        body.entity.SetType(c.type);
        body.entity.SetLevel(&level);
        CCorpseController corpse;
        EXPECT_EQ(corpse.GetType(), eControllerCorpse);
        int gameOverAt = 0;
        for (int update = 1; update <= 100; ++update) {
            corpse.UpdateIntention(body->mAwareness, body->mIntention);
            if (update == 1) {
                const uint32_t* mode = body->mIntention.GetAction(eActionSetPhysicsMode).Get<uint32_t>();
                ASSERT_NE(mode, nullptr) << "the first update turns the physics off";
                EXPECT_EQ(*mode, 0u);
                // Clears the first update's action; if it stayed, the check in the later updates
                // could not tell an old action from a new one.
                body->mIntention.AllDone();
            } else {
                EXPECT_FALSE(body->mIntention.HasAction(eActionSetPhysicsMode)) << "only once, update " << update;
            }
            // Keeps the first update at which the call is on record. The record only grows, so
            // without the test for 0 this would end at 100.
            if (gameOverAt == 0 && CountCalls(level, "GameOver") > 0) {
                gameOverAt = update;
            }
        }
        EXPECT_EQ(gameOverAt, c.gameOverAt) << "type " << c.type;
        EXPECT_LE(CountCalls(level, "GameOver"), 1) << "at most once";
        EXPECT_EQ(CountCalls(level, "DropPlayerWeapons"), c.drops)
            << "only the local player's weapons drop, only in a multiplayer level, type " << c.type;
        // Expected for the enemy and the remote player as well: their countdown runs out too, it
        // just ends no game.
        EXPECT_EQ(corpse.mTicksLeft, 0u) << "the countdown rests at 0";
    }
}

// The living player is ticked first, so that the change of controller can only come from the life
// set to 0 afterwards. Several ticks follow to show that god mode holds the player's controller
// for longer than one.
TEST(CorpseController, ADeadPlayerGetsOneUnlessGodModeIsOn) {
    for (const bool god : {false, true}) {
        FakeEntityLevel level;
        level.mParams.mGodMode = god;
        OwnedEntity player;
        player.entity.SetType(eEntityPlayer);
        player.entity.SetLevel(&level);
        player.entity.SetController(new CStandInController(eControllerPlayer));
        player->UpdateIntention();
        EXPECT_EQ(player.entity.GetController()->GetType(), eControllerPlayer) << "alive";
        player.entity.GetState().SetLife(0.0f);
        for (int tick = 0; tick < 3; ++tick) {
            player->UpdateIntention();
        }
        EXPECT_EQ(player.entity.GetController()->GetType(), god ? eControllerPlayer : eControllerCorpse)
            << (god ? "god mode keeps the player" : "the body becomes a corpse");
    }
}

// One projectile's run: its fuse, the updates on which it touches something
// (with the wall normal (1, 0, 0)), the update its life drops to 0.
struct TFuseCase {
    // Names the case in each failure message, since the whole table runs in one test.
    const char* what;
    float fuseSeconds;
    // Updates count from 1, and each entry is a touch that lasts for that update alone.
    std::vector<int> contacts;
    // 0 stands for never, as no update has that number.
    int destroyedAt;
    int detonatesAt;
    // The vector expected with the shot: the wall's normal after a recent contact, otherwise zero.
    GVec3<float> direction;
};

// At 30 ticks a second, 2.5 s is 75 updates and 0.2 s is 6, while 0.01 s is less than one tick and
// is raised to 1. A fuse of 0 or below waits for a contact and gives up after 150. With 6 ticks, a
// touch on update 3 is 3 updates old at the blast and still counts; one on update 2 is 4 old and
// does not.
TEST(ProjectileController, FuseTable) {
    const GVec3<float> wall(1.0f, 0.0f, 0.0f);
    const GVec3<float> none(0.0f, 0.0f, 0.0f);
    const TFuseCase cases[] = {
        {"a 2.5 s fuse", 2.5f, {}, 0, 75, none},
        {"a timed fuse ignores contacts", 2.5f, {10}, 0, 75, none},
        {"contact-fused, a wall on the 10th update", 0.0f, {10}, 0, 10, wall},
        {"contact-fused, never touching", 0.0f, {}, 0, 150, none},
        {"destroyed on the 5th update", 2.5f, {}, 5, 5, none},
        {"a fuse shorter than a tick still goes off", 0.01f, {}, 0, 1, none},
        {"3 ticks after a bounce the normal still counts", 0.2f, {3}, 0, 6, wall},
        {"from the 4th tick without contact the vector is zero", 0.2f, {2}, 0, 6, none},
        {"a negative fuse is a contact fuse", -1.0f, {}, 0, 150, none},
    };
    for (const TFuseCase& c : cases) {
        FakeEntityLevel level;
        OwnedEntity grenade;
        grenade.entity.SetName(TEntityName("grenade"));
        grenade.entity.SetType(eEntityAIProjectile);
        grenade.entity.SetLevel(&level);
        CProjectileController fuse;
        fuse.SetFuse(c.fuseSeconds);
        // Both counters have to agree before the first update, while nothing has been counted
        // down.
        EXPECT_EQ(fuse.mFuseTicks, fuse.mTicksLeft) << c.what;
        int detonatedAt = 0;
        // No case expects this value, so a direction that was never written cannot pass for the
        // zero vector.
        GVec3<float> direction(9.0f, 9.0f, 9.0f);
        // Stops at the blast. The limit of 200 lies above the longest fuse of 150, so a fuse that
        // never goes off leaves 0 and fails the comparison below.
        for (int update = 1; update <= 200 && detonatedAt == 0; ++update) {
            CEntityState& state = grenade->mState;
            const bool touching = std::find(c.contacts.begin(), c.contacts.end(), update) != c.contacts.end();
            // Set anew in every update, touching or not; a contact left standing would keep the
            // normal fresh and hide the rule of the 4th tick.
            state.SetContact(touching, touching ? wall : none);
            if (update == c.destroyedAt) {
                state.SetLife(0.0f);
            }
            fuse.UpdateIntention(grenade->mAwareness, grenade->mIntention);
            if (update == 1) {
                const uint32_t* mode = grenade->mIntention.GetAction(eActionSetPhysicsMode).Get<uint32_t>();
                ASSERT_NE(mode, nullptr) << c.what;
                EXPECT_EQ(*mode, 1u) << "the first update turns the physics on: " << c.what;
            }
            if (grenade->mIntention.HasAction(eActionShoot)) {
                detonatedAt = update;
                const GVec3<float>* shot = grenade->mIntention.GetAction(eActionShoot).Get<GVec3<float>>();
                ASSERT_NE(shot, nullptr) << c.what;
                direction = *shot;
                EXPECT_TRUE(grenade->mIntention.HasAction(eActionDestroy)) << "removed with its blast: " << c.what;
            }
        }
        EXPECT_EQ(detonatedAt, c.detonatesAt) << c.what;
        EXPECT_EQ(direction, c.direction) << c.what;
        EXPECT_EQ(CountCalls(level, "RemoveGrenadeMarker grenade"), 1) << "the marker goes: " << c.what;
        // Holds for the early blasts as well: the contact fuse that goes off on update 10 must
        // have its count brought to 1, not left with the rest of its 150 ticks.
        EXPECT_EQ(fuse.mTicksLeft, 1u) << c.what;
    }
}

// Covers the ends of the conversion: 0.02 s is 0.6 of a tick and becomes 1, and 1e30 s stops at
// the largest count, since converting a float beyond the integer's range is undefined in C++. NaN
// fails every ordered comparison and has to end up as the contact fuse with its 150 ticks.
TEST(ProjectileController, FuseTicksFromSeconds) {
    const struct {
        float seconds;
        uint32_t ticks;
        bool onContact;
    } cases[] = {{2.5f, 75, false}, {0.0f, 150, true}, {0.02f, 1, false}, {1e30f, UINT32_MAX, false},
                 {std::numeric_limits<float>::quiet_NaN(), 150, true}};
    for (const auto& c : cases) {
        CProjectileController fuse;
        fuse.SetFuse(c.seconds);
        EXPECT_EQ(fuse.mTicksLeft, c.ticks) << c.seconds;
        EXPECT_EQ(fuse.mFuseTicks, c.ticks) << c.seconds;
        EXPECT_EQ(fuse.mExplodeOnContact, c.onContact) << c.seconds;
    }
}

}  // namespace
