// Weapon ammunition, reload, burst, heat and dispersion, read from table text.
#include "scene/CWeaponLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "HUDFixture.h"

namespace {

using namespace vdl::GR4;
using guitest::TextRes;

// The first template of a one-entry table.
vdl::dtl::CRefPtr<CWeapon> Load(const std::string& keys) {
    // The keys become the body of the only entry, "w", so each test reads its weapon the way the
    // library reads a level's table. A missing space or brace inside `keys` would change the whole
    // text and not just one value.
    TextRes res("{ .weapons { .w { " + keys + " } } }");
    CWeaponLibrary table(false);
    table.Load(res.Root());
    // An EXPECT and not an ASSERT, because gtest's fatal checks return without a value and so
    // cannot stand in a function that returns one. Callers that go on to read many members test
    // the pointer themselves.
    EXPECT_EQ(table.GetTemplateCount(), 1u);
    // The text and the table end with this call, so the weapon leaves in a counted pointer that
    // keeps it alive for the caller.
    return table.CreateWeapon(0);
}

// The keys the controllers, the HUD and the camera read, with the table's
// defaults: a full cartridge and "max_cartridges" more in reserve, the
// handling flags true, the fields of view 0.6 and 0.35, the crosshair kinds.
TEST(Weapon, ReaderDefaultsAndKeys) {
    struct TRead {
        uint32_t capacity, loaded, reserve, maxCartridges;
        bool autoTarget, shootUsingAnimation, autoReload, allowWithoutAmmo;
        float idleFOV, aimFOV;
        uint32_t crosshair, aimCrosshair;
    };
    // In the order of the members: one round of capacity, one loaded, and 1 x 3 = 3 in reserve. A
    // new member in TRead must be placed here at the same position, or the later values shift.
    const TRead defaults{1, 1, 3, 3, true, true, true, true, 0.6f, 0.35f, 1, 1};
    // Copies the defaults and lets a row change only what its keys should touch, so the row also
    // checks that the other members stay as they were. The parameter is a plain function pointer,
    // so the row lambdas cannot capture anything.
    const auto with = [&](void (*change)(TRead&)) {
        TRead r = defaults;
        change(r);
        return r;
    };
    const struct {
        const char* name;
        const char* keys;
        TRead read;
    } cases[] = {
        {"an empty template", "", defaults},
        {"capacity times \"max_cartridges\" in reserve; \"cartridges\" is no key",
         ".cartridge_capacity 30 .max_cartridges 4 .cartridges 9", with([](TRead& r) {
             // The reserve is counted in rounds and not in cartridges: 30 x 4 = 120. The 9 given
             // as "cartridges" shows up nowhere.
             r.capacity = r.loaded = 30;
             r.reserve = 120;
             r.maxCartridges = 4;
         })},
        {"no capacity given: one round a cartridge", ".max_cartridges 5", with([](TRead& r) {
             // With the capacity left at 1, five spare cartridges are five spare rounds, so both
             // members get the same number.
             r.reserve = r.maxCartridges = 5;
         })},
        {"an empty cartridge", ".cartridge_capacity 0", with([](TRead& r) { r.capacity = r.loaded = r.reserve = 0; })},
        {"the handling flags given false",
         ".autotarget false .shoot_using_animation false .autoreload false .allowwithoutammo false",
         with([](TRead& r) { r.autoTarget = r.shootUsingAnimation = r.autoReload = r.allowWithoutAmmo = false; })},
        {"the fields of view", ".FOV_idle 0.9 .FOV_aim 0.2", with([](TRead& r) {
             r.idleFOV = 0.9f;
             r.aimFOV = 0.2f;
         })},
        {"\"weaponFOV_*\" are animation words, not keys", ".weaponFOV_idle 0.1 .weaponFOV_aim 0.1", defaults},
        {"\"aimtarget\" follows \"target\"", ".target 3", with([](TRead& r) { r.crosshair = r.aimCrosshair = 3; })},
        {"both crosshairs", ".target 2 .aimtarget 4", with([](TRead& r) {
             // A given "aimtarget" wins over the value taken from "target". The row before it
             // gives only "target" 3 and expects 3 in both.
             r.crosshair = 2;
             r.aimCrosshair = 4;
         })},
        {"only the aiming crosshair", ".aimtarget 4", with([](TRead& r) { r.aimCrosshair = 4; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vdl::dtl::CRefPtr<CWeapon> w = Load(c.keys);
        // Stops the test here, since the reads below would go through a null pointer.
        ASSERT_TRUE(w);
        const TRead& e = c.read;
        EXPECT_EQ(w->mCartridgeCapacity, e.capacity);
        EXPECT_EQ(w->mLoadedBullets, e.loaded);
        EXPECT_EQ(w->mSpareBullets, e.reserve);
        EXPECT_EQ(w->mMaxCartridges, e.maxCartridges);
        EXPECT_EQ(w->mAutoTarget, e.autoTarget);
        EXPECT_EQ(w->mShootUsingAnimation, e.shootUsingAnimation);
        EXPECT_EQ(w->mAutoReload, e.autoReload);
        EXPECT_EQ(w->mAllowWithoutAmmo, e.allowWithoutAmmo);
        EXPECT_FLOAT_EQ(w->mIdleFOV, e.idleFOV);
        EXPECT_FLOAT_EQ(w->mAimFOV, e.aimFOV);
        EXPECT_EQ(w->mCrosshairKind, e.crosshair);
        EXPECT_EQ(w->mAimCrosshairKind, e.aimCrosshair);
    }
}

// What a weapon holds before `Load`, and keeps from a template that is no
// dictionary.
TEST(Weapon, ConstructionValues) {
    // The entry is the integer 3 and not a dictionary. It still counts as a template, so
    // `CreateWeapon(0)` must give a weapon, one that no key has changed.
    TextRes res("{ .weapons { .w 3 } }");
    CWeaponLibrary table(false);
    table.Load(res.Root());
    const vdl::dtl::CRefPtr<CWeapon> read = table.CreateWeapon(0);
    ASSERT_TRUE(read);
    const CWeapon built;
    // The same checks run on a weapon built directly and on one that came through the library. The
    // cast gives both entries of the braced list one type, which the list needs for its own type
    // to be deduced.
    for (const CWeapon* w : {&built, static_cast<const CWeapon*>(read.Get())}) {
        SCOPED_TRACE(w == &built ? "constructed" : "a template that is no dictionary");
        EXPECT_EQ(w->mClass, eWeaponClassNone);
        EXPECT_EQ(w->mExplosionParentClass, eWeaponClassNone);
        EXPECT_EQ(w->mBulletsPerShoot, 1u);
        EXPECT_FLOAT_EQ(w->mDamage, 100.0f);
        for (float d : {w->mDistance, w->mDistancePlayer, w->mMaxDistance, w->mMaxDistancePlayer}) {
            EXPECT_FLOAT_EQ(d, 50.0f);
        }
        EXPECT_FLOAT_EQ(w->mGravity, 9.0f);
        EXPECT_EQ(w->mMaxCartridges, 3u);
        for (float d : {w->mDispersion, w->mDispersionPlayer, w->mAimDispersion, w->mCrouchDispersion,
                        w->mMoveDispersion, w->mMoveDispersionPlayer}) {
            EXPECT_EQ(d, 0.0f);
        }
        EXPECT_TRUE(w->mShootUsingAnimation);
        EXPECT_TRUE(w->mScope.mBorders);
        EXPECT_EQ(w->mScope.mSize.x, 0.0f);
        EXPECT_EQ(w->mScope.mSize.y, 0.0f);
        EXPECT_EQ(w->mCrosshairKind, 1u);
        EXPECT_EQ(w->mAimCrosshairKind, 1u);
        // This 100 holds only until a dictionary is read: a template without "heat_top" ends with
        // a top of 0, which WithoutATopTheFirstShotOverheats relies on.
        EXPECT_EQ(w->mHeatLimit, 100u);
        EXPECT_EQ(w->mHeat, 0u);
        EXPECT_EQ(w->mHeatIncrement, 0u);
        EXPECT_EQ(w->mHeatDecrement, 0u);
        EXPECT_EQ(w->mFireInterval, 0u);
        EXPECT_EQ(w->mTicksSinceShot, 0u);
        EXPECT_EQ(w->mHeatDelay, 0u);
        EXPECT_EQ(w->mBurstShots, 0u);
        EXPECT_FALSE(w->mOverheated);
        EXPECT_EQ(w->mAmmoType, CWeapon::eAmmoRounds);
        EXPECT_FALSE(w->mDirectTrajectory);
        EXPECT_FALSE(w->mShootWhileRunning || w->mAllowsStrafing || w->mAllowsCover) << "no animation flags";
        EXPECT_EQ(w->mMinDamageFactor, 0.0f);
        EXPECT_FLOAT_EQ(w->mShootingFeedback, 1.0f);
        EXPECT_EQ(w->mShotCooldown, 3u) << "the fire rate";
        EXPECT_FLOAT_EQ(w->mPlayerSpeedFactor, 1.0f);
        EXPECT_EQ(w->mPitchUp, 0.0f);
        EXPECT_EQ(w->mPitchDown, 0.0f);
        EXPECT_FALSE(w->mBurst);
        EXPECT_EQ(w->mBurstLimit, 0u);
        EXPECT_FLOAT_EQ(w->mMuzzleScale, 1.0f);
        EXPECT_EQ(w->mPendingCreditId, -1);
        EXPECT_EQ(w->mImpactLevel, 2);
        EXPECT_FALSE(w->mLaserSight || w->mLaserOn);
        EXPECT_FLOAT_EQ(w->mLaserRange, 10.0f);
        EXPECT_FLOAT_EQ(w->mIdleFOV, 0.6f);
        EXPECT_FLOAT_EQ(w->mAimFOV, 0.35f);
        // Sprite ids count as registered from 0 upwards, so -1 stands for none; the sprite test
        // below tells them apart by `>= 0`.
        EXPECT_EQ(w->mPickupSprite, -1);
        EXPECT_EQ(w->mAmmoIconSprite, -1);
        EXPECT_EQ(w->mScope.mSprite, -1);
        EXPECT_FALSE(w->mExplosionWeapon);
    }
}

// Runs a list of operations on one weapon, each step starting from what the last one left. In the
// second case 30/30 goes to 20/30 by a shot of 10, a reload moves 10 to give 30/20, two shots
// leave 10/20, and the next reload moves the last 20 to give 30/0. After one more shot the reload
// finds an empty reserve and changes nothing.
TEST(Weapon, AmmunitionReloadAndRefill) {
    // Each step: the operation, then rounds loaded and in reserve.
    enum EOp { eReload, eRefill, eShoot };
    struct TStep {
        EOp op;
        uint32_t loaded, reserve;
    };
    const struct {
        const char* name;
        const char* keys;
        // The counts straight after loading, before the first step: a full cartridge, and capacity
        // times "max_cartridges" in reserve.
        uint32_t loaded, reserve;
        std::vector<TStep> steps;
    } cases[] = {
        {"a full cartridge reloads nothing",
         ".cartridge_capacity 30 .max_cartridges 3",
         30,
         90,
         {{eReload, 30, 90}}},
        {"a reload fills the room from the reserve",
         ".cartridge_capacity 30 .max_cartridges 1 .bullets_per_shoot 10",
         30,
         30,
         {{eShoot, 20, 30}, {eReload, 30, 20}, {eShoot, 20, 20}, {eShoot, 10, 20}, {eReload, 30, 0},
          {eShoot, 20, 0}, {eReload, 20, 0}}},
        {"one round per reload",
         ".cartridge_capacity 5 .max_cartridges 1 .bullets_per_reload 1 .bullets_per_shoot 3",
         5,
         5,
         {{eShoot, 2, 5}, {eReload, 3, 4}, {eReload, 4, 3}, {eReload, 5, 2}, {eReload, 5, 2}}},
        {"a refill gives a cartridge and the most spare cartridges again",
         ".cartridge_capacity 8 .max_cartridges 3",
         8,
         24,
         {{eShoot, 7, 24}, {eReload, 8, 23}, {eShoot, 7, 23}, {eRefill, 8, 24}}},
        {"no spare cartridges", ".cartridge_capacity 8 .max_cartridges 0", 8, 0, {{eShoot, 7, 0}, {eReload, 7, 0}}},
        {"\"bullets_per_reload\" 0 moves nothing",
         ".cartridge_capacity 8 .max_cartridges 1 .bullets_per_reload 0",
         8,
         8,
         {{eShoot, 7, 8}, {eReload, 7, 8}, {eRefill, 8, 8}}},
        {"more per reload than there is room for",
         ".cartridge_capacity 8 .max_cartridges 1 .bullets_per_reload 50 .bullets_per_shoot 3",
         8,
         8,
         {{eShoot, 5, 8}, {eReload, 8, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vdl::dtl::CRefPtr<CWeapon> w = Load(c.keys);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mLoadedBullets, c.loaded);
        EXPECT_EQ(w->mSpareBullets, c.reserve);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const TStep& s = c.steps[i];
            if (s.op == eReload) {
                // A reload moves the smallest of three numbers: the room in the cartridge, the
                // reserve, and "bullets_per_reload" when it is given. With 5 of 8 loaded and 50
                // per reload only 3 move, giving 8/5; with 1 per reload, 2/5 becomes 3/4. A given
                // 0 is a real limit and moves nothing, while leaving the key out sets no limit.
                w->Reload();
            } else if (s.op == eRefill) {
                // A refill sets both counts back to their full values and takes nothing from the
                // reserve: 7/23 becomes 8/24 with a capacity of 8 and 3 spare cartridges.
                w->RefillAmmo();
            } else {
                // What the entity does after a shot.
                w->Shoot();
                // `Shoot` does not touch the loaded count, so the whole drop in the expected
                // numbers comes from this line. The counts are unsigned, and the `min` keeps a
                // shot larger than what is loaded from wrapping round to a huge number.
                w->mLoadedBullets -= std::min(w->mBulletsPerShoot, w->mLoadedBullets);
            }
            EXPECT_EQ(w->mLoadedBullets, s.loaded);
            EXPECT_EQ(w->mSpareBullets, s.reserve);
        }
    }
}

// The type is chosen by the cell's kind as well as its word. The quoted "heat" and the integer 2
// are other kinds of cell, and "plasma" is an unknown word, so all three fall back to rounds.
TEST(Weapon, AmmunitionTypesAndTheHeatWeapon) {
    const struct {
        const char* keys;
        int32_t type;
    } cases[] = {
        {"", CWeapon::eAmmoRounds},
        {".ammo_type rounds", CWeapon::eAmmoRounds},
        {".ammo_type charge", CWeapon::eAmmoCharge},
        {".ammo_type heat", CWeapon::eAmmoHeat},
        {".ammo_type no_ammo", CWeapon::eAmmoNone},
        {".ammo_type plasma", CWeapon::eAmmoRounds},
        {".ammo_type \"heat\"", CWeapon::eAmmoRounds},
        {".ammo_type 2", CWeapon::eAmmoRounds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const vdl::dtl::CRefPtr<CWeapon> w = Load(std::string(".cartridge_capacity 30 ") + c.keys);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mAmmoType, c.type) << "only an identifier cell counts";
        // No row gives a "heat_increment", so this answer follows the ammunition type alone.
        // Whether a weapon can overheat depends on the increment instead, as the heat tests below
        // show.
        EXPECT_EQ(w->IsHeatAmmo(), c.type == CWeapon::eAmmoHeat);
    }
}

// The answer is true when the shooter aims, the limit is not 0 and the shots fired plus one reach
// the limit. With a limit of 3 it is false after one shot (2 < 3) and true after two (3 >= 3). A
// limit of 1 is maxed out before any shot, and a limit of 0 never is, even after nine.
TEST(Weapon, BurstIsMaxedOutOneShotBeforeItsLimitAndOnlyWhileAiming) {
    const struct {
        uint32_t limit;
        uint32_t shots;
        bool aiming;
        bool maxed;
    } cases[] = {
        {3, 1, true, false}, {3, 2, true, true},  {3, 5, true, true},  {3, 2, false, false},
        {0, 9, true, false}, {1, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + " shots " + std::to_string(c.shots));
        const vdl::dtl::CRefPtr<CWeapon> w =
            Load(".cartridge_capacity 30 .shootburst_max_bullets_aim " + std::to_string(c.limit));
        // Must come before the shots, because shots fired outside burst mode are not counted.
        w->SetBurstMode(true);
        for (uint32_t i = 0; i < c.shots; ++i) {
            w->Shoot();
        }
        // The count is not held at the limit: five shots against a limit of 3 still read 5.
        EXPECT_EQ(w->mBurstShots, c.shots);
        EXPECT_EQ(w->GetShootBurstMaxedOut(c.aiming), c.maxed);
    }

    const vdl::dtl::CRefPtr<CWeapon> w = Load(".shootburst_max_bullets_aim 3");
    w->Shoot();
    EXPECT_EQ(w->mBurstShots, 0u) << "shots outside burst mode do not count";
    w->SetBurstMode(true);
    w->Shoot();
    w->SetBurstMode(true);
    EXPECT_EQ(w->mBurstShots, 1u) << "switching on while on keeps the count";
    // Switching the mode off is what clears the count, so the next burst starts from 0.
    w->SetBurstMode(false);
    EXPECT_EQ(w->mBurstShots, 0u);
}

// A shot sets the tick counter to 0 and each cool-down adds one; below the top, heat falls only
// once the counter has passed 16. In the first case ticks 1 to 16 hold 10, then 3 a tick gives 7,
// 4, 1 and 0, the last step stopping at 0 instead of going below it.
TEST(Weapon, HeatCoolsFromTheSeventeenthTickAfterTheLastShot) {
    // Heat after each tick; 's' shoots before that tick's cool-down.
    const struct {
        const char* name;
        const char* keys;
        // Neighbouring literals in a row join into one script, so "s" with 15 dots and then four
        // more dots make 20 ticks.
        std::string script;  // one letter per tick: 's' shot then cool, '.' cool only
        std::vector<uint32_t> heat;
        // Needs one entry per letter of the script, like the heat list, since both are indexed by
        // the tick. In the overheated case the third shot brings 30, which equals the top, and the
        // same tick already cools it to 25. Tick 8 reaches 0 but is still overheated; tick 9 finds
        // the 0 and clears the flag.
        std::vector<bool> overheated;
    } cases[] = {
        {"below the top the heat waits 16 ticks, then falls",
         ".heat_increment 10 .heat_top 100 .heat_decrement 3",
         "s..............." "....",
         {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 7, 4, 1, 0},
         std::vector<bool>(20, false)},
        {"a shot restarts the delay",
         ".heat_increment 10 .heat_top 100 .heat_decrement 5",
         "s..............s................",
         {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
          20, 20, 20, 20, 20, 20, 15},
         std::vector<bool>(32, false)},
        {"an overheated weapon cools every tick and recovers on the tick that finds 0",
         ".heat_increment 10 .heat_top 30 .heat_decrement 5",
         "sss........",
         {10, 20, 25, 20, 15, 10, 5, 0, 0, 0, 0},
         {false, false, true, true, true, true, true, true, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vdl::dtl::CRefPtr<CWeapon> w = Load(c.keys);
        ASSERT_EQ(c.script.size(), c.heat.size());
        for (size_t t = 0; t < c.script.size(); ++t) {
            SCOPED_TRACE("tick " + std::to_string(t + 1));
            if (c.script[t] == 's') {
                // The shot comes before the cool-down of the same tick, so that tick is already
                // the first of the 16 it has to wait. In the second case the shot on tick 16 holds
                // 20 up to tick 31, and tick 32 gives 15.
                w->Shoot();
            }
            w->CoolDown(false);
            EXPECT_EQ(w->mHeat, c.heat[t]);
            EXPECT_EQ(w->mOverheated, c.overheated[t]);
            // The rows here all give a heat increment, so an overheated weapon cannot fire and a
            // merely warm one can.
            EXPECT_EQ(w->CanFire(), !c.overheated[t]);
        }
    }
}

// One shot of 50 reaches the top of 50 exactly, which is enough to overheat. The reset clears heat
// and flag within a single call, where normal cooling would need a further tick to end the
// overheat.
TEST(Weapon, ResetClearsHeatAndStillCountsTheTick) {
    const vdl::dtl::CRefPtr<CWeapon> w = Load(".heat_increment 50 .heat_top 50");
    w->Shoot();
    ASSERT_TRUE(w->mOverheated);
    w->CoolDown(true);
    EXPECT_EQ(w->mHeat, 0u);
    EXPECT_FALSE(w->mOverheated);
    EXPECT_EQ(w->mTicksSinceShot, 1u);
    EXPECT_TRUE(w->CanFire());
}

// With no "heat_top" read, the top is 0. The shot's 4 is held down to that top, so the heat stays
// 0, and a heat equal to the top counts as overheated.
TEST(Weapon, WithoutATopTheFirstShotOverheats) {
    const vdl::dtl::CRefPtr<CWeapon> w = Load(".heat_increment 4");
    w->Shoot();
    EXPECT_TRUE(w->mOverheated);
    EXPECT_FALSE(w->CanFire());
    EXPECT_EQ(w->mHeat, 0u);
    w->CoolDown(false);
    EXPECT_FALSE(w->mOverheated) << "the tick that finds the heat at 0 ends the overheat";
}

TEST(Weapon, ADisabledHeatNeverBlocksFiring) {
    const vdl::dtl::CRefPtr<CWeapon> w = Load(".heat_top 2");
    // Set by hand to keep the flag apart from the heat. The template has no "heat_increment", so
    // the shot below adds nothing either.
    w->mOverheated = true;
    EXPECT_TRUE(w->CanFire()) << "overheat is tested only with a heat increment";
    w->Shoot();
    EXPECT_EQ(w->mHeat, 0u);
}

// For a player with a controller aiming comes first, then crouching, then moving: with all three
// set the aiming value 3 is used. Crouching while moving gives the plain player value 2, not the
// crouched 4 or the moving 6. Without a controller only moving or still counts.
TEST(Weapon, DispersionFollowsTheShooterAndItsStance) {
    const vdl::dtl::CRefPtr<CWeapon> given = Load(
        ".dispersion 1. .dispersion_player 2. .aim_dispersion 3. .crouch_dispersion 4. .move_dispersion 5. "
        ".move_dispersion_player 6.");
    // Only the base value is given, so the others are derived from it: 2 becomes 1 for the player
    // and for aiming, 1.5 for crouching, and 2.6 for moving, player or not.
    const vdl::dtl::CRefPtr<CWeapon> defaults = Load(".dispersion 2.");
    using S = CWeapon::TShooter;
    auto shooter = [](int32_t type, bool controller, bool aiming, bool crouched, bool moving) {
        S s;
        s.mType = type;
        s.mHasController = controller;
        s.mAiming = aiming;
        s.mCrouched = crouched;
        s.mMoving = moving;
        // Both accuracies are set for every shooter, to different values, so a result shows which
        // one was used. The dispersion is divided by it: an enemy standing still gets 1 / 0.5 = 2,
        // an ally 1 / 0.25 = 4. Players and network players are divided by neither.
        s.mAllyAccuracy = 0.25f;
        s.mEnemyAccuracy = 0.5f;
        return s;
    };
    const struct {
        const char* name;
        S shooter;
        float given, defaults;
    } cases[] = {
        {"player aiming", shooter(eEntityPlayer, true, true, true, true), 3, 1},
        {"player crouched still", shooter(eEntityPlayer, true, false, true, false), 4, 1.5f},
        {"player crouched moving", shooter(eEntityPlayer, true, false, true, true), 2, 1},
        {"player moving", shooter(eEntityPlayer, true, false, false, true), 6, 2.6f},
        {"player still", shooter(eEntityPlayer, true, false, false, false), 2, 1},
        {"player without controller, moving", shooter(eEntityPlayer, false, true, true, true), 6, 2.6f},
        {"player without controller, still", shooter(eEntityPlayer, false, true, true, false), 2, 1},
        {"enemy still, half accuracy", shooter(eEntityEnemy, true, true, false, false), 2, 4},
        {"enemy moving", shooter(eEntityEnemy, false, false, false, true), 10, 5.2f},
        {"ally still, quarter accuracy", shooter(eEntityAlly, false, false, false, false), 4, 8},
        {"network player keeps it", shooter(eEntityNetworkPlayer, false, false, false, true), 5, 2.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(given->GetDispersion(c.shooter), c.given);
        EXPECT_FLOAT_EQ(defaults->GetDispersion(c.shooter), c.defaults);
    }
}

// Seconds in the table become ticks at 30 a second, with the fraction dropped: 0.25 s is 7.5 and
// gives 7, 0.11 s is 3.3 and gives 3. Negative times end at 0. Leaving the scope out differs from
// an empty one: the first keeps a size of 0 x 0, the second takes 300 x 300 and 9 ticks.
TEST(Weapon, ScopeCellForms) {
    const struct {
        const char* name;
        const char* keys;
        float width, height;
        bool borders;
        uint32_t in, out;
    } cases[] = {
        {"no scope keeps the construction values", "", 0, 0, true, 0, 0},
        {"not a dictionary: 300 x 300 and 9 ticks", ".scope 5", 300, 300, true, 9, 9},
        {"an empty dictionary takes every default", ".scope { }", 300, 300, true, 9, 9},
        {"all keys", ".scope { .scope_size [ 512. 256. ] .borders false .time_in 1. .time_out 0.5 }", 512, 256, false,
         30, 15},
        {"fractional ticks are truncated", ".scope { .time_in 0.25 .time_out 0.11 }", 300, 300, true, 7, 3},
        {"negative seconds give no slide", ".scope { .time_in -1. .time_out 0. }", 300, 300, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vdl::dtl::CRefPtr<CWeapon> w = Load(std::string(".cartridge_capacity 30 ") + c.keys);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mScope.mSize.x, c.width);
        EXPECT_EQ(w->mScope.mSize.y, c.height);
        EXPECT_EQ(w->mScope.mBorders, c.borders);
        EXPECT_EQ(w->mScope.mTimeIn, c.in);
        EXPECT_EQ(w->mScope.mTimeOut, c.out);
        EXPECT_EQ(w->mScope.mSprite, -1) << "a scope without a file has no sprite";
    }

    // A cell that is no dictionary leaves the borders as they were.
    CWeapon::TScope scope;
    // The opposite of the constructed value, so that a write of the default true would show.
    scope.mBorders = false;
    TextRes res("{ .scope 1 }");
    scope.Load(res.Root()(TEntityName("scope")), nullptr);
    EXPECT_FALSE(scope.mBorders);
    // The sliding times still take their defaults from such a cell; only the borders are left
    // alone.
    EXPECT_EQ(scope.mTimeIn, 9u);
}

TEST(Weapon, FlagsAndRecoilsKeptForOtherReaders) {
    // The expected values are the table's degrees times this factor, so 4 becomes about 0.0349.
    // Without a key of its own the aiming recoil is half the normal one, hence 2 * k from 4; a
    // missing "max_recoil" reads as 0.
    const float k = 0.0087266463f;  // pi / 360 per degree
    const struct {
        const char* keys;
        bool suppressed, secondMode;
        float recoil, aimRecoil, maxRecoil;
    } cases[] = {
        {"", false, false, 0, 0, 0},
        {".suppressed true .mode_weapon2 true", true, true, 0, 0, 0},
        {".suppressed false .mode_weapon2 false", false, false, 0, 0, 0},
        {".recoil_per_bullet 4. .max_recoil 20.", false, false, 4 * k, 2 * k, 20 * k},
        {".recoil_per_bullet 4. .aim_recoil_per_bullet 1.", false, false, 4 * k, 1 * k, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const vdl::dtl::CRefPtr<CWeapon> w = Load(std::string(".cartridge_capacity 30 ") + c.keys);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mSuppressed, c.suppressed);
        EXPECT_EQ(w->mSecondMode, c.secondMode);
        EXPECT_FLOAT_EQ(w->mRecoilPerBullet, c.recoil);
        EXPECT_FLOAT_EQ(w->mAimRecoilPerBullet, c.aimRecoil);
        EXPECT_FLOAT_EQ(w->mMaxRecoil, c.maxRecoil);
    }
}

// The kind of cell decides, not its value: "2" without a point is an integer cell and is ignored,
// although 2.5 is taken.
TEST(Weapon, MuzzleScaleCountsOnlyARealCell) {
    EXPECT_FLOAT_EQ(Load(".muzzle_scale 2.5")->mMuzzleScale, 2.5f);
    EXPECT_FLOAT_EQ(Load(".muzzle_scale 2")->mMuzzleScale, 1.0f) << "an integer cell keeps 1.0";
    EXPECT_FLOAT_EQ(Load(".muzzle_scale big")->mMuzzleScale, 1.0f);
}

// The class number is the name's position, and upper or lower case makes no difference. A word
// that is no class gives -1, both from the direct look-up and through a template's "class" key.
TEST(Weapon, ClassNames) {
    const struct {
        const char* name;
        int32_t weaponClass;
    } cases[] = {{"pistol", 0}, {"sniper", 3}, {"explosion", 9}, {"on_touch", 12}, {"air_strike", 13},
                 {"AIR_STRIKE", 13}, {"laser", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CWeapon::GetClassFromName(TEntityName(c.name)), c.weaponClass);
        EXPECT_EQ(Load(std::string(".class ") + c.name)->mClass, c.weaponClass);
    }
    EXPECT_STREQ(CWeapon::GetClassName(13), "air_strike");
    // Numbers just outside the names, -1 below and 14 above the last one at 13, give a fixed text
    // instead of reading past the list.
    EXPECT_STREQ(CWeapon::GetClassName(-1), "UnkownClass");
    EXPECT_STREQ(CWeapon::GetClassName(14), "UnkownClass");
    EXPECT_FALSE(CWeapon::AlertsOnOneShotKills(eWeaponClassSniper));
    EXPECT_FALSE(CWeapon::AlertsOnOneShotKills(eWeaponClassKnife));
    EXPECT_TRUE(CWeapon::AlertsOnOneShotKills(eWeaponClassNone));
    EXPECT_TRUE(CWeapon::AlertsOnOneShotKills(eWeaponClassRocket));
}

}  // namespace

namespace {

// Gives these tests the HUD fixture under a suite name of their own. The using lines at the top
// still hold, because both unnamed namespaces in a file are one and the same.
class WeaponSprites : public hudtest::HUDFixture {};

// "pickupicon", "ammoicon" and "scope" become HUD sprites only when present.
TEST_F(WeaponSprites, IconsAreRegisteredOnlyWhenPresent) {
    // One HUD serves all the rows, so its sprites add up from row to row. That is why the checks
    // ask only whether an id is there and not which number it has.
    vdl::GR4::CHUD& hud = NewHud();
    const struct {
        const char* name;
        const char* keys;
        bool pickup, ammo, scope;
    } cases[] = {
        {"none", "", false, false, false},
        {"pick-up icon", ".pickupicon @\"hud/tex/skull.bin\"", true, false, false},
        {"ammunition icon as a sprite entry", ".ammoicon { .file @\"hud/tex/grenade.bin\" }", false, true, false},
        {"a scope that is a single file", ".scope @\"hud/tex/corner.bin\"", false, false, true},
        {"all three", ".pickupicon @\"hud/tex/skull.bin\" .ammoicon @\"hud/tex/grenade.bin\" "
                      ".scope { .file @\"hud/tex/corner.bin\" .time_in 0.5 }",
         true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is the template itself, without the "weapons" table around it, because
        // `RegisterSprites` is called directly and no library is involved.
        TextRes res(std::string("{ ") + c.keys + " }");
        // A new weapon for each row, so ids from the row before cannot hide a missing
        // registration.
        CWeapon w;
        w.RegisterSprites(res.Root(), &hud.Sprites());
        EXPECT_EQ(w.mPickupSprite >= 0, c.pickup);
        EXPECT_EQ(w.mAmmoIconSprite >= 0, c.ammo);
        EXPECT_EQ(w.mScope.mSprite >= 0, c.scope);
        // Neither scope row gives a size or "time_out", so both must show the defaults, whether
        // the scope is a bare file or a dictionary.
        if (c.scope) {
            EXPECT_EQ(w.mScope.mSize.x, 300.0f);
            EXPECT_EQ(w.mScope.mTimeOut, 9u);
        }
        // Asked only when both icons are there, since two absent ones are both -1 and would
        // compare equal.
        if (c.pickup && c.ammo) {
            EXPECT_NE(w.mPickupSprite, w.mAmmoIconSprite);
        }
    }
    CWeapon none;
    TextRes res("{ .pickupicon @\"hud/tex/skull.bin\" .scope { .time_in 1. } }");
    // A null sprite list is allowed here. The icon is skipped even though the template names one,
    // while "time_in" 1. still becomes 30 ticks.
    none.RegisterSprites(res.Root(), nullptr);
    EXPECT_EQ(none.mPickupSprite, -1) << "without a HUD nothing is registered";
    EXPECT_EQ(none.mScope.mTimeIn, 30u) << "but the scope is still read";
}

}  // namespace
