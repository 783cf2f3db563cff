// The explosive's chain delay and remains, and the pick-up item's offers to
// the player: nearest weapon first, in sight only, collectibles and vehicles
// by their reach, and an emptied weapon pick-up removed.
#include "scene/puppeteers/CExplosivePuppeteer.h"
#include "scene/puppeteers/CItemPuppeteer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "PuppeteerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

class WorldObjects : public gr4test::PuppeteerFixture {
protected:
    // Builds a weapon with just the fields these tests depend on. The caller receives a counted
    // reference and has to hold it for as long as a raw pointer from Get() is in use.
    static vdl::dtl::CRefPtr<CWeapon> Weapon(int32_t weaponClass, uint32_t loaded, uint32_t spare) {
        vdl::dtl::CRefPtr<CWeapon> weapon(new CWeapon());
        weapon->mClass = weaponClass;
        weapon->mLoadedBullets = loaded;
        weapon->mSpareBullets = spare;
        return weapon;
    }
    static void Damage(CEntityImpl& e, int32_t weaponClass, float amount) {
        const vdl::dtl::CRefPtr<CWeapon> by = Weapon(weaponClass, 0, 0);
        e.mState.AddDamage(99, eEntityEnemy, amount, GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 0), by.Get(), false,
                           true);
        // The weapon would otherwise be released when this function returns, while the damage
        // record made from it is still to be read. The list is static, so the references last
        // beyond the single test.
        mKept.push_back(by);
    }
    static std::vector<vdl::dtl::CRefPtr<CWeapon>> mKept;
};
std::vector<vdl::dtl::CRefPtr<CWeapon>> WorldObjects::mKept;

// The delay is 25 minus a third of the damage plus the random draw: 30 with no draw gives 25 - 10
// = 15. The draw is truncated on its own, so -9.9 counts as -9 and gives 6. For 90 and -10 the sum
// is -15, which is raised to 1. NaN and infinity count as no damage and give 25, while huge finite
// amounts saturate at either end of the range.
TEST(ExplosivePuppeteer, ChainDelaySaturates) {
    const struct {
        float amount;
        float random;
        int32_t delay;
    } cases[] = {{30.0f, 0.0f, 15},
                 {30.0f, -9.9f, 6},  // the draw truncates toward 0
                 {30.0f, 9.9f, 24},
                 {90.0f, -10.0f, 1},  // at least 1
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f, 25},
                 {std::numeric_limits<float>::infinity(), 0.0f, 25},
                 {3.0e38f, 0.0f, 1},
                 {-3.0e38f, 0.0f, INT32_MAX}};
    for (const auto& c : cases) {
        EXPECT_EQ(CExplosivePuppeteer::ChainDelay(c.amount, c.random), c.delay) << c.amount << " " << c.random;
    }
}

// The weapon class of the fatal damage decides the path: gunfire sets the charge off on the same
// tick, an explosion starts the countdown, so that neighbouring barrels go off one after another.
TEST_F(WorldObjects, ARifleSetsTheBarrelOffAtOnceAnExplosionAfterItsDelay) {
    const struct {
        int32_t weaponClass;
        float amount;
        bool delayed;
    } cases[] = {{eWeaponClassAssault, 150.0f, false}, {eWeaponClassExplosion, 30.0f, true}};
    for (const auto& c : cases) {
        CEntityImpl& barrel = Make(eEntityExplosive, GVec3<float>(3, 0, 0.5f), "barrel");
        const vdl::dtl::CRefPtr<CWeapon> charge = Weapon(eWeaponClassExplosion, 1, 0);
        barrel.mState.SetWeapon(eWeaponPrimary0, charge.Get());
        CExplosivePuppeteer explosive;
        explosive.UpdateAwareness(barrel.mState, barrel.mAwareness);
        EXPECT_EQ(barrel.mState.GetAlertness(), eAlertnessAlerted) << "always on full alert";
        explosive.UpdateVisuals(barrel.mIntention, barrel.mState);
        EXPECT_TRUE(barrel.mState.IsVisible()) << "an intact explosive is shown";
        // Life is set to exactly the damage about to be dealt, so each case destroys the barrel
        // with one hit and still feeds its own amount into the delay.
        barrel.mState.SetLife(c.amount);
        Damage(barrel, c.weaponClass, c.amount);
        ASSERT_FALSE(barrel.mState.GetLife() > 0.0f);
        int ticks = 0;
        // The limit of 100 ticks lies well above the longest delay, so a barrel that fails to
        // explode ends the loop and fails the checks below instead of hanging the test.
        while (!explosive.mExploded && ticks < 100) {
            explosive.UpdateVisuals(barrel.mIntention, barrel.mState);
            ++ticks;
        }
        if (c.delayed) {
            // 25 - 10 + r, r in -10..10: the delay is set on the first tick and
            // counted down from the next.
            EXPECT_GE(ticks, 1 + 5) << "waits";
            EXPECT_LE(ticks, 1 + 25);
        } else {
            EXPECT_EQ(ticks, 1) << "goes off on the tick it is destroyed";
        }
        EXPECT_EQ(charge->mTicksSinceShot, 0u) << "its charge fired";
        EXPECT_FALSE(barrel.mState.IsVisible()) << "without a wreck it is hidden";
        // Get yields a pointer, which is null if the payload holds another type. The ASSERT has to
        // stop the test before it is dereferenced.
        const uint32_t* mode = barrel.mIntention.GetAction(eActionSetPhysicsMode).Get<uint32_t>();
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(*mode, 0u) << "and its physics goes off";
    }
}

// Unlike the barrels in the test before, this one has a mesh for its destroyed state, so it is
// expected to remain as a wreck.
TEST_F(WorldObjects, AWreckStaysWithLifeOneAndNeverExplodesAgain) {
    CEntityImpl& barrel = Make(eEntityExplosive, GVec3<float>(3, 0, 0.5f), "barrel");
    barrel.mState.SetGfxScnObj(eMeshCharacter, gr4test::MakeSceneObject("barrel"));
    barrel.mState.SetGfxScnObj(eMeshDestroyed, gr4test::MakeSceneObject("wreck"));
    const vdl::dtl::CRefPtr<CWeapon> charge = Weapon(eWeaponClassExplosion, 1, 0);
    barrel.mState.SetWeapon(eWeaponPrimary0, charge.Get());
    CExplosivePuppeteer explosive;
    Damage(barrel, eWeaponClassPistol, 500.0f);
    explosive.UpdateVisuals(barrel.mIntention, barrel.mState);
    EXPECT_TRUE(explosive.mExploded);
    EXPECT_FLOAT_EQ(barrel.mState.GetLife(), 1.0f) << "the wreck no longer counts as destroyed";
    EXPECT_FLOAT_EQ(CEntityStateProbe(barrel.mState).GetDamageMultiplier(), 0.0f) << "and takes no more damage";
    // 7 is a marker: firing again would set the counter back to 0, so an unchanged 7 proves that
    // the charge stayed silent.
    charge->mTicksSinceShot = 7;
    // Damage can no longer bring the wreck down because its multiplier is 0. Life is therefore
    // forced to 0 directly, which leaves mExploded as the guard against a second explosion.
    barrel.mState.SetLife(0.0f);
    explosive.UpdateVisuals(barrel.mIntention, barrel.mState);
    EXPECT_EQ(charge->mTicksSinceShot, 7u) << "once only";
}

class ItemOffers : public WorldObjects {
protected:
    // Registers the player with the level too, since the items find the player through the level
    // and not through an argument.
    CEntityImpl& Player(const GVec3<float>& at) {
        CEntityImpl& player = Make(eEntityPlayer, at, "player");
        mLevel.mPlayer = CEntity(&player);
        return player;
    }
    // Makes an item that is ready to be offered: alerted, as if its pick-up had just been created,
    // and holding a rifle with bullets. placedInLevel selects the items that need a clear line of
    // sight; only the wall test below sets it.
    CEntityImpl& WeaponItem(const GVec3<float>& at, const char* name, bool placedInLevel = false) {
        CEntityImpl& item = Make(eEntityPickupItem, at, name);
        item.mState.SetAlertness(eAlertnessAlerted, eAlertCausePickupCreated, -1);
        const vdl::dtl::CRefPtr<CWeapon> rifle = Weapon(eWeaponClassAssault, 30, 60);
        item.mState.SetWeapon(eWeaponPrimary0, rifle.Get());
        item.mState.SetLevelEntity(placedInLevel);
        return item;
    }
};

// Runs the two items in both orders, because each one writes its offer into the same slot of the
// player's awareness. The result must depend on distance and not on which item is updated last.
TEST_F(ItemOffers, TheNearerOfTwoWeaponsIsOffered) {
    CEntityImpl& player = Player(GVec3<float>(0, 0, 0));
    CEntityImpl& near = WeaponItem(GVec3<float>(1, 0, 0), "near");
    CEntityImpl& far = WeaponItem(GVec3<float>(2.5f, 0, 0), "far");
    CItemPuppeteer nearItem, farItem;
    nearItem.UpdateAwareness(near.mState, near.mAwareness);
    farItem.UpdateAwareness(far.mState, far.mAwareness);
    EXPECT_EQ(player.mAwareness.GetPickupWeaponId(), static_cast<int32_t>(near.mId))
        << "a farther item does not take over a nearer offer";
    // Drops the offers of the tick before. Without this the near item's old offer would still
    // stand and the reversed order would prove nothing.
    player.mAwareness.ResetTickInputs();
    farItem.UpdateAwareness(far.mState, far.mAwareness);
    nearItem.UpdateAwareness(near.mState, near.mAwareness);
    EXPECT_EQ(player.mAwareness.GetPickupWeaponId(), static_cast<int32_t>(near.mId)) << "the nearer one takes over";
    CEntityImpl& away = WeaponItem(GVec3<float>(3.1f, 0, 0), "away");
    CItemPuppeteer awayItem;
    player.mAwareness.ResetTickInputs();
    awayItem.UpdateAwareness(away.mState, away.mAwareness);
    EXPECT_EQ(player.mAwareness.GetPickupWeaponId(), -1) << "beyond 3 m nothing is offered";
}

// The ray is the costly part, so its result is kept between tests. The item therefore reacts up to
// two ticks late when the view opens or closes.
TEST_F(ItemOffers, ALevelWeaponBehindAWallIsNotOfferedAndIsRetestedEveryThirdTick) {
    CEntityImpl& player = Player(GVec3<float>(0, 0, 0));
    CEntityImpl& item = WeaponItem(GVec3<float>(2, 0, 0), "rifle", true);
    CItemPuppeteer offer;
    mLevel.mRaysBlocked = true;
    int rays = 0;
    for (int tick = 1; tick <= 7; ++tick) {
        player.mAwareness.ResetTickInputs();
        // Empties the call log so that its size counts the rays of this tick alone.
        mLevel.mCalls.clear();
        offer.UpdateAwareness(item.mState, item.mAwareness);
        EXPECT_EQ(player.mAwareness.GetPickupWeaponId(), -1) << "hidden, tick " << tick;
        rays += static_cast<int>(mLevel.mCalls.size());
        EXPECT_EQ(mLevel.mCalls.size(), tick % 3 == 1 ? 1u : 0u) << "a ray on ticks 1, 4, 7; tick " << tick;
    }
    EXPECT_EQ(rays, 3);
    mLevel.mRaysBlocked = false;
    // The view opens after tick 7, which already cast its ray. Ticks 8 and 9 still use the blocked
    // result and tick 10 casts the next one, so the loop has to run to 10 before the item can be
    // offered.
    for (int tick = 8; tick <= 10; ++tick) {
        player.mAwareness.ResetTickInputs();
        offer.UpdateAwareness(item.mState, item.mAwareness);
    }
    EXPECT_EQ(player.mAwareness.GetPickupWeaponId(), static_cast<int32_t>(item.mId)) << "in sight once re-tested";
}

// Collectibles use a fixed reach, which lies between 2.9 and 3.1 m for kind 2, while a vehicle
// brings its own radius.
TEST_F(ItemOffers, CollectiblesAndVehiclesByTheirReach) {
    CEntityImpl& player = Player(GVec3<float>(0, 0, 0));
    const struct {
        int32_t kind;
        float distance;
        bool offered;
    } cases[] = {{1, 2.0f, true}, {2, 2.9f, true}, {2, 3.1f, false}, {4, 1.0f, false}};
    for (const auto& c : cases) {
        CEntityImpl& tag = Make(eEntityPickupItem, GVec3<float>(c.distance, 0, 0), "tag");
        tag.mState.SetAlertness(eAlertnessAlerted, eAlertCausePickupCreated, -1);
        tag.mState.SetCollectible(c.kind, 3);
        player.mAwareness.ResetTickInputs();
        CItemPuppeteer item;
        item.UpdateAwareness(tag.mState, tag.mAwareness);
        // Kind 4 is what the player's awareness reads when no collectible is offered, so it is the
        // expected value for each refused case.
        EXPECT_EQ(CEntityAwarenessProbe(player.mAwareness).GetPickupCollectible().mKind, c.offered ? c.kind : 4)
            << "kind " << c.kind << " at " << c.distance;
    }
    // At 4 m the jeep is out of reach for the weapons and collectibles above and is offered only
    // because mPickupRadius is 5.
    CEntityImpl& jeep = Make(eEntityPickupItem, GVec3<float>(4, 0, 0), "jeep");
    jeep.mState.SetAlertness(eAlertnessAlerted, eAlertCausePickupCreated, -1);
    const vdl::dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
    vehicle->mPickupRadius = 5.0f;
    jeep.mState.SetVehicle(vehicle.Get());
    player.mAwareness.ResetTickInputs();
    CItemPuppeteer item;
    item.UpdateAwareness(jeep.mState, jeep.mAwareness);
    EXPECT_TRUE(player.mAwareness.HasPickupVehicle()) << "within the vehicle's own pick-up radius";
    // The stored distance is not in metres: it is the square of 4 m, 16, divided by 32, which
    // gives 0.5.
    EXPECT_FLOAT_EQ(player.mAwareness.GetPickupVehicle().mDistance, 16.0f / 32.0f);
    // The offer also links the vehicle back to the item entity that carries it.
    EXPECT_EQ(vehicle->mPickupEntity.GetImpl(), &jeep);
}

TEST_F(ItemOffers, AnEmptiedWeaponPickupIsRemovedAndScriptCanDisableAnItem) {
    Player(GVec3<float>(0, 0, 0));
    CEntityImpl& item = WeaponItem(GVec3<float>(1, 0, 0), "rifle");
    CItemPuppeteer offer;
    offer.UpdateVisuals(item.mIntention, item.mState);
    EXPECT_FALSE(item.mIntention.HasAction(eActionDestroy)) << "bullets left";
    // Loaded and spare bullets both have to be zero before the item is removed; the check above
    // ran with 30 and 60.
    item.mState.GetWeapon(eWeaponPrimary0)->mLoadedBullets = 0;
    item.mState.GetWeapon(eWeaponPrimary0)->mSpareBullets = 0;
    offer.UpdateVisuals(item.mIntention, item.mState);
    EXPECT_TRUE(item.mIntention.HasAction(eActionDestroy)) << "the last bullets were taken";
    // The switch arrives as a float payload, with 0 meaning off. It is taken in UpdateVisuals, so
    // it affects offers from the next UpdateAwareness on.
    item.mIntention.AddAction(eActionSetPickupEnabled).mPayload = 0.0f;
    offer.UpdateVisuals(item.mIntention, item.mState);
    EXPECT_FALSE(offer.mEnabled);
    mLevel.mPlayer.GetAwareness().ResetTickInputs();
    offer.UpdateAwareness(item.mState, item.mAwareness);
    EXPECT_EQ(mLevel.mPlayer.GetAwareness().GetPickupWeaponId(), -1) << "a disabled item offers nothing";
}

}  // namespace
