// The entity state: one table of damage cases (friendly fire, the difficulty
// divisor, back damage, god mode, kills), then alertness delays, hearing,
// weapon slots, drops, detail levels and muzzle flashes.
#include "entity/CEntityState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "EntityFakes.h"
#include "level/CLevel.h"
#include "tests/ProgressRecorders.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::FakeEntityLevel;
using gr4test::MakeSceneObject;
using gr4test::OwnedEntity;
using vdl::GVec3;

// The class and the two bullet counts are what the cases vary. By default the 10 loaded bullets
// equal the cartridge capacity, so the weapon starts full. The returned pointer holds one
// reference of its own, which is why the slot test below counts 2 once a slot holds the weapon as
// well.
vdl::dtl::CRefPtr<CWeapon> Weapon(int32_t weaponClass, uint32_t loaded = 10, uint32_t spare = 20) {
    vdl::dtl::CRefPtr<CWeapon> weapon(new CWeapon());
    weapon->mClass = weaponClass;
    weapon->mLoadedBullets = loaded;
    weapon->mSpareBullets = spare;
    weapon->mCartridgeCapacity = 10;
    return weapon;
}

// A direction at `degrees` from the entity's facing (-y) in the ground plane.
GVec3<float> SourceAt(float degrees) {
    // Sine on x and negated cosine on y put 0 degrees at (0, -10, 0), 90 at (10, 0, 0) and 180 at
    // (0, 10, 0). The distance is 10 at each angle, so only the direction differs between cases.
    const float r = degrees * 3.14159265f / 180.0f;
    return GVec3<float>(10.0f * std::sin(r), -10.0f * std::cos(r), 0.0f);
}

// One row of the damage table: who is hit, by whom and with what, then the life and return value
// AddDamage must leave.
struct DamageCase {
    const char* name;
    EEntityType victim;
    EEntityType attacker;
    int32_t weaponClass;
    float life;
    // Damage before any scaling. Each row uses 40, so an enemy loses 40 / 2 = 20, an ally 40 / 4 =
    // 10, and a player hit from the side or behind 40 * 1.5 = 60.
    float damage;
    // Nonzero only in rows where the player is the victim, as the back factor is the only scaling
    // here that depends on direction.
    float sourceDegrees;
    bool godMode;
    // With false, a fatal hit still takes the life to 0, but AddDamage returns false.
    bool countsAsKill;
    // Life stops at 0: a player with 30 left who takes 40 ends at 0, not -10. In god mode the same
    // hit stops at 1.
    float expectedLife;
    bool expectedKilled;
};

TEST(EntityState, DamageTable) {
    // Difficulty level 0: AI health factor 2, ally health factor 4; the
    // player's back factor 1.5.
    const DamageCase cases[] = {
        {"enemy hit by the player: divided by the AI factor", eEntityEnemy, eEntityPlayer, eWeaponClassAssault, 100, 40, 0, false, true, 80, false},
        {"enemy killed exactly: counts-as-kill", eEntityEnemy, eEntityPlayer, eWeaponClassAssault, 20, 40, 0, false, false, 0, false},
        {"enemy killed by the player", eEntityEnemy, eEntityPlayer, eWeaponClassAssault, 20, 40, 0, false, true, 0, true},
        {"ally hit by an enemy: divided by the ally factor", eEntityAlly, eEntityEnemy, eWeaponClassAssault, 100, 40, 0, false, true, 90, false},
        {"ally hit by the player: friendly", eEntityAlly, eEntityPlayer, eWeaponClassAssault, 100, 40, 0, false, true, 100, false},
        {"player hit by an ally: friendly", eEntityPlayer, eEntityAlly, eWeaponClassAssault, 100, 40, 0, false, true, 100, false},
        {"enemy hit by an enemy's rifle: friendly", eEntityEnemy, eEntityEnemy, eWeaponClassAssault, 100, 40, 0, false, true, 100, false},
        {"enemy hit by an enemy's explosion", eEntityEnemy, eEntityEnemy, eWeaponClassExplosion, 100, 40, 0, false, true, 80, false},
        {"player hit from the front: not scaled", eEntityPlayer, eEntityEnemy, eWeaponClassAssault, 100, 40, 0, false, true, 60, false},
        {"player hit 44 degrees off: full damage", eEntityPlayer, eEntityEnemy, eWeaponClassAssault, 100, 40, 44, false, true, 60, false},
        {"player hit 90 degrees off: back factor", eEntityPlayer, eEntityEnemy, eWeaponClassAssault, 100, 40, 90, false, true, 40, false},
        {"player hit from behind: back factor", eEntityPlayer, eEntityEnemy, eWeaponClassAssault, 100, 40, 180, false, true, 40, false},
        {"player killed by an enemy", eEntityPlayer, eEntityEnemy, eWeaponClassAssault, 30, 40, 0, false, true, 0, true},
        {"god mode keeps the player at 1", eEntityPlayer, eEntityEnemy, eWeaponClassAssault, 30, 40, 0, true, true, 1, false},
        {"projectile touched: nothing", eEntityAIProjectile, eEntityPlayer, eWeaponClassOnTouch, 10, 40, 0, false, true, 10, false},
        {"dead stays dead", eEntityEnemy, eEntityPlayer, eWeaponClassAssault, 0, 40, 0, false, true, 0, false},
    };
    // Each row gets its own level and entity, so no damage, life or factor carries over into the
    // next one.
    for (const DamageCase& c : cases) {
        FakeEntityLevel level;
        level.mParams.mPlayerBackDamageFactor = 1.5f;
        level.mParams.mGodMode = c.godMode;
        // Only index 0 is filled, the entry for the difficulty level these cases run at.
        level.mDifficulty.mAI.health[0] = 2.0f;
        level.mDifficulty.mAlly.health[0] = 4.0f;
        OwnedEntity e;
        e.entity.SetType(c.victim);
        e.entity.SetLevel(&level);
        CEntityState& state = e.entity.GetState();
        // The life is set per row, which lets the last row start with an entity that is already
        // dead.
        state.SetLife(c.life);
        state.SetCountsAsKill(c.countsAsKill);
        vdl::dtl::CRefPtr<CWeapon> weapon = Weapon(c.weaponClass);
        // The victim keeps its default pose at the origin, facing -y, so the angle given to
        // SourceAt is directly the angle off its facing.
        const bool killed = state.AddDamage(1, c.attacker, c.damage, SourceAt(c.sourceDegrees),
                                            GVec3<float>(0.0f, 0.0f, 0.0f), weapon.Get(), false, false);
        // Life and return value are checked apart, since a row may end at 0 life without reporting
        // a kill. The row's name in the message tells which one failed.
        EXPECT_FLOAT_EQ(state.GetLife(), c.expectedLife) << c.name;
        EXPECT_EQ(killed, c.expectedKilled) << c.name;
    }
}

// Follows one record through two hits: the first is survived and its record can be cleared, the
// second kills and its record must remain.
TEST(EntityState, DamageRecordIsClearedWhileAliveAndKeptWhenDead) {
    FakeEntityLevel level;
    OwnedEntity e;
    e.entity.SetType(eEntityEnemy);
    e.entity.SetLevel(&level);
    CEntityState& state = e.entity.GetState();
    vdl::dtl::CRefPtr<CWeapon> weapon = Weapon(eWeaponClassSniper);
    // 10 points leave the entity alive, which the first ClearDamage below depends on.
    state.AddDamage(1, eEntityPlayer, 10, GVec3<float>(1, 2, 3), GVec3<float>(), weapon.Get(), true, false);
    EXPECT_TRUE(state.GetDamageReceived().mValid);
    EXPECT_EQ(state.GetDamageReceived().mWeaponClass, eWeaponClassSniper);
    // The counter starts at 0 on the hit itself and goes up by one with each OnTick.
    EXPECT_EQ(CEntityStateProbe(state).GetTicksFromLastPlayerDamage(), 0);
    state.OnTick();
    EXPECT_EQ(CEntityStateProbe(state).GetTicksFromLastPlayerDamage(), 1);
    // -1 means no ally has hit yet. OnTick must leave that value alone, or an entity never hit by
    // an ally would seem to have been hit a moment ago.
    EXPECT_EQ(CEntityStateProbe(state).GetTicksFromLastAllyDamage(), -1);
    // The entity is alive, so the record is dropped and a later reader does not take the old hit
    // for a new one.
    state.ClearDamage();
    EXPECT_FALSE(state.GetDamageReceived().mValid);
    // 500 is more than the entity's life, so this hit kills it, and the same ClearDamage call now
    // has to keep the record.
    state.AddDamage(1, eEntityPlayer, 500, GVec3<float>(1, 2, 3), GVec3<float>(), weapon.Get(), true, false);
    state.ClearDamage();
    EXPECT_TRUE(state.GetDamageReceived().mValid) << "the killing hit stays";
    EXPECT_FLOAT_EQ(state.GetDamageReceived().mDamage, 500.0f);
}

// Only the player's killing hit on a rocket in flight (an AI projectile
// carrying a rocket) reaches SP_RocketHunter, whether or not it counts as a
// kill.
TEST(EntityState, ShootingDownARocketInFlightReachesItsAchievement) {
    // Each row changes one condition of the achievement: the victim's type, what it carries, who
    // fires, or whether the hit is fatal.
    struct Case {
        const char* name;
        EEntityType victim;
        // Written to the carried weapon's mKind, while its mClass stays assault in each row. It is
        // therefore the kind that marks a rocket here.
        int32_t carriedKind;
        EEntityType attacker;
        // Measured against a life of 10: 40 and 10 bring the rocket down, 5 leaves it flying. The
        // 1000 for the enemy is far above its life, so that row turns on the victim's type.
        float damage;
        bool countsAsKill;
        bool reached;
    } const cases[] = {
        {"the player shoots a rocket down", eEntityAIProjectile, eWeaponClassRocket, eEntityPlayer, 40, true, true},
        {"the same, not counted as a kill", eEntityAIProjectile, eWeaponClassRocket, eEntityPlayer, 40, false, true},
        {"exactly its life", eEntityAIProjectile, eWeaponClassRocket, eEntityPlayer, 10, true, true},
        {"a hit that leaves it flying", eEntityAIProjectile, eWeaponClassRocket, eEntityPlayer, 5, true, false},
        {"shot down by an enemy", eEntityAIProjectile, eWeaponClassRocket, eEntityEnemy, 40, true, false},
        {"a grenade in flight", eEntityAIProjectile, eWeaponClassGrenade, eEntityPlayer, 40, true, false},
        {"the player's own rocket", eEntityPlayerProjectile, eWeaponClassRocket, eEntityPlayer, 40, true, false},
        {"an enemy holding a rocket launcher", eEntityEnemy, eWeaponClassRocket, eEntityPlayer, 1000, true, false},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so mUnlocked holds only what this row's hit unlocked. Being
        // declared first, it is also destroyed last, after the entity and the level.
        progresstest::AchievementRecorder achievements;
        FakeEntityLevel level;
        OwnedEntity e;
        e.entity.SetType(c.victim);
        e.entity.SetLevel(&level);
        CEntityState& state = e.entity.GetState();
        state.SetLife(10.0f);
        state.SetCountsAsKill(c.countsAsKill);
        vdl::dtl::CRefPtr<CWeapon> carried = Weapon(eWeaponClassAssault);
        carried->mKind = c.carriedKind;
        state.SetWeapon(eWeaponPrimary0, carried.Get());
        // The carried weapon is selected as well as put in its slot, so it is the current weapon
        // when the hit arrives.
        state.SelectWeapon(eWeaponPrimary0);
        // The attacker's weapon is an assault rifle in each row, so the outcome cannot come from
        // the weapon that fired.
        vdl::dtl::CRefPtr<CWeapon> gun = Weapon(eWeaponClassAssault);
        state.AddDamage(1, c.attacker, c.damage, SourceAt(0), GVec3<float>(), gun.Get(), false, false);
        // The whole list is compared, so an unlock of another achievement, or the same one
        // reported twice, fails the row too.
        EXPECT_EQ(achievements.mUnlocked, c.reached ? std::vector<int>{SP_RocketHunter} : std::vector<int>{})
            << c.name;
    }
}

// The damage the player takes, after its scaling, goes to the statistics; a
// friendly hit takes nothing.
TEST(EntityState, PlayersDamageTakenReachesTheStatistics) {
    // The provider is reached through this object, so it stays in scope until the last check.
    progresstest::StatsBinding binding;
    CStatsProvider& stats = binding.Stats();
    // The mission is started before any hit, and the total must then read 0. The sum at the end is
    // only meaningful from that base.
    stats.OnMissionStart(eLoadNewGame, CStatsProvider::TStr("damage"));
    ASSERT_EQ(CStatsProviderProbe(stats).GetDamageTaken(), 0.0f);
    FakeEntityLevel level;
    level.mParams.mPlayerBackDamageFactor = 1.5f;
    OwnedEntity e;
    e.entity.SetType(eEntityPlayer);
    e.entity.SetLevel(&level);
    CEntityState& state = e.entity.GetState();
    state.SetLife(100.0f);
    vdl::dtl::CRefPtr<CWeapon> gun = Weapon(eWeaponClassAssault);
    // From the front the player takes the plain 20.
    state.AddDamage(1, eEntityEnemy, 20, SourceAt(0), GVec3<float>(), gun.Get(), false, false);
    // From behind the back factor applies: 20 * 1.5 = 30.
    state.AddDamage(1, eEntityEnemy, 20, SourceAt(180), GVec3<float>(), gun.Get(), false, false);
    // An ally's hit is friendly and adds 0, both to the total and to the life lost.
    state.AddDamage(1, eEntityAlly, 20, SourceAt(0), GVec3<float>(), gun.Get(), false, false);
    // The statistics get the scaled figures, 20 + 30 = 50 and not 20 + 20. The life lost agrees
    // with it: 100 - 50 = 50.
    EXPECT_FLOAT_EQ(CStatsProviderProbe(stats).GetDamageTaken(), 20.0f + 30.0f);
    EXPECT_FLOAT_EQ(state.GetLife(), 50.0f);
}

// The alertness itself changes at once. What the delay holds back is HasAlertnessChanged, and the
// table gives the number of OnTick calls until it answers true.
TEST(EntityState, AlertnessDelayPostponesOnlyTheChangedFlag) {
    const struct {
        int32_t delay;
        // A delay of -1 raises the flag within SetAlertness, so no tick is needed. A delay of 0
        // still waits for the next tick and gives 1; 2 and 5 give their own number.
        int32_t ticksUntilFlag;
    } cases[] = {{-1, 0}, {0, 1}, {2, 2}, {5, 5}};
    for (const auto& c : cases) {
        CEntityState state;
        state.SetAlertness(eAlertnessAlerted, eAlertCauseHitReceived, c.delay);
        EXPECT_EQ(state.GetAlertness(), eAlertnessAlerted) << "at once, delay " << c.delay;
        int32_t ticks = 0;
        // The limit of 10 is above the longest delay of 5. A flag that never rises ends the loop
        // with ticks at 10 and fails the check instead of hanging the test.
        while (!state.HasAlertnessChanged() && ticks < 10) {
            state.OnTick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticksUntilFlag) << "delay " << c.delay;
    }
}

// Listing a sound and timing a shot are separate: each sound goes into the list, but only shots
// within the focus distance start the tick counters.
TEST(EntityState, HeardSoundsAreListedAndNearShotsTimed) {
    CEntityState state;
    state.SetFocusOnShotDistance(3.0f);  // kept squared: 9
    // The float argument is the squared distance. A shot 5 away passes 25, which is beyond the
    // squared limit of 9.
    state.AddSoundHeard(eAISoundPlayerShoot, GVec3<float>(5, 0, 0), 25.0f, eWeaponClassAssault);
    EXPECT_EQ(state.GetTicksFromLastShotHeardFromPlayer(), -1) << "a farther shot is listed only";
    // Asserted, as the next line reads through the pointer. For a sound type not heard the lookup
    // returns null.
    ASSERT_NE(state.GetSoundHeard(eAISoundPlayerShoot), nullptr);
    EXPECT_EQ(state.GetSoundHeard(eAISoundPlayerShoot)->mPosition, GVec3<float>(5, 0, 0));
    EXPECT_EQ(state.GetSoundHeard(eAISoundAllyShoot), nullptr);
    state.OnTick();
    // 3 away gives exactly 9, and the limit is inclusive, so this shot starts the player's
    // counter.
    state.AddSoundHeard(eAISoundPlayerShoot, GVec3<float>(3, 0, 0), 9.0f, eWeaponClassAssault);
    state.AddSoundHeard(eAISoundAllyShoot, GVec3<float>(1, 0, 0), 1.0f, eWeaponClassPistol);
    state.OnTick();
    state.OnTick();
    // The tick before the near shot does not count. Only the two after it do, so both counters
    // read 2.
    EXPECT_EQ(state.GetTicksFromLastShotHeardFromPlayer(), 2);
    EXPECT_EQ(state.GetTicksFromLastShotHeardFromAlly(), 2);
    // Two player shots are listed now, at 25 and 9. The lookup returns the earlier one, still
    // there after three ticks.
    EXPECT_EQ(state.GetSoundHeard(eAISoundPlayerShoot)->mDistanceSq, 25.0f) << "the first heard";
}

TEST(EntityState, WeaponSlotsSelectionAndCodes) {
    CEntityState state;
    vdl::dtl::CRefPtr<CWeapon> rifle = Weapon(eWeaponClassAssault);
    vdl::dtl::CRefPtr<CWeapon> pistol = Weapon(eWeaponClassPistol);
    state.SetWeapon(eWeaponPrimary1, rifle.Get());
    state.SetWeapon(eWeaponSecondary, pistol.Get());
    // One reference belongs to the local pointer and one to the slot.
    EXPECT_EQ(rifle->GetRefCount(), 2u);
    // The order matters for the checks below: choosing the secondary last makes the first primary
    // slot chosen both the previous slot and the last primary one.
    state.SelectWeapon(eWeaponPrimary1);
    state.SelectWeapon(eWeaponSecondary);
    EXPECT_EQ(state.GetCurrentWeapon(), pistol.Get());
    EXPECT_EQ(state.GetPreviousSlot(), eWeaponPrimary1);
    EXPECT_EQ(state.GetLastPrimarySlot(), eWeaponPrimary1);
    // With slotGiven the value is a slot number, returned as it is or as -1 when out of range.
    // Without it, some low values are codes: 0 and 2 both answer 1, here at once the last primary
    // slot and the previous slot, and 1 answers 8. 4 stands for itself, and 9 and -1 are refused.
    const struct {
        bool slotGiven;
        int32_t value;
        int32_t expected;
    } codes[] = {{true, 4, 4}, {true, 9, -1}, {true, -3, -1}, {false, 0, 1}, {false, 1, 8}, {false, 2, 1},
                   {false, 4, 4},  {false, 9, -1}, {false, -1, -1}};
    for (const auto& c : codes) {
        EXPECT_EQ(state.ResolveWeaponSet(c.slotGiven, c.value), c.expected) << c.slotGiven << " " << c.value;
    }
    // Code 1 depends on the primary slot chosen last, so after this selection it answers with the
    // underslung slot of eWeaponPrimary0.
    state.SelectWeapon(eWeaponPrimary0);
    EXPECT_EQ(state.ResolveWeaponSet(false, 1), eWeaponUnderslung0);
    // An unknown slot must leave the selection as it was, not clear it or store 42.
    state.SelectWeapon(42);
    EXPECT_EQ(state.GetCurrentSlot(), eWeaponPrimary0) << "an unknown slot is ignored";
    // Removing the weapon gives up the slot's reference, although that slot is not the current
    // one. Only the local pointer's reference is left.
    state.RemoveWeapon(eWeaponPrimary1);
    EXPECT_EQ(rifle->GetRefCount(), 1u);
}

// Walks one entity through rising and falling distances. The steps share a single state, so each
// one also tests the change from the step before.
TEST(EntityState, DetailSwitchesAtTheDistanceAndNeedsALowMesh) {
    CEntityState state;
    vdl::gfxScnObj full = MakeSceneObject("full");
    vdl::gfxScnObj low = MakeSceneObject("low");
    vdl::gfxScnObj lowProp = MakeSceneObject("Prop1");
    // Only the low mesh gets a Prop1 child, so a weapon found hanging under it must have been
    // linked when the detail changed.
    low.GetFrame().Link(lowProp.GetFrame());
    vdl::gfxScnObj rifleMesh = MakeSceneObject("rifle");
    vdl::dtl::CRefPtr<CWeapon> rifle = Weapon(eWeaponClassAssault);
    state.SetWeapon(eWeaponPrimary0, rifle.Get());
    state.SetWeaponMesh(eWeaponPrimary0, rifleMesh);
    state.SetGfxScnObj(eMeshCharacter, full);
    state.SetLODDistance(7.0f);
    state.SelectWeapon(eWeaponPrimary0);
    state.SetVisible(true);
    // 100 is well past the switch distance of 7, yet without a low mesh the full one stays in use.
    state.UpdateLOD(100.0f);
    EXPECT_FALSE(CEntityStateProbe(state).IsLowDetail()) << "no low mesh";
    state.SetGfxScnObj(eMeshCharacterLow, low);
    // The limit is inclusive: 6.99 is full detail and 7.0 already low. Going back to 6 restores
    // the full mesh, and a NAN distance after it must not switch to low.
    const struct {
        float distance;
        bool low;
    } steps[] = {{6.99f, false}, {7.0f, true}, {20.0f, true}, {6.0f, false}, {NAN, false}};
    for (const auto& s : steps) {
        state.UpdateLOD(s.distance);
        EXPECT_EQ(CEntityStateProbe(state).IsLowDetail(), s.low) << s.distance;
        EXPECT_EQ(state.GetMeshType(), s.low ? eMeshCharacterLow : eMeshCharacter);
        EXPECT_EQ(full.IsVisible(), !s.low) << s.distance;
        EXPECT_EQ(low.IsVisible(), s.low) << s.distance;
        EXPECT_TRUE(rifleMesh.IsVisible()) << s.distance;
    }
    // The last step left full detail, so the distance is moved past 7 again before the weapon's
    // parent is checked.
    state.UpdateLOD(9.0f);
    EXPECT_EQ(rifleMesh.GetFrame().GetParent().Get(), lowProp.GetFrame().Get())
        << "the weapon hangs under the shown mesh's Prop1";
    // An empty object takes the low mesh away while it is in use. The next UpdateLOD has to fall
    // back to full detail at the same distance of 9.
    state.SetGfxScnObj(eMeshCharacterLow, vdl::gfxScnObj());
    state.UpdateLOD(9.0f);
    EXPECT_FALSE(CEntityStateProbe(state).IsLowDetail()) << "the low mesh went: full detail";
}

TEST(EntityState, MuzzleFlashCases) {
    // No muzzles: a shot flashes nothing (and draws no random number).
    {
        CEntityState state;
        // The first number after seeding with 1 is noted and the generator seeded again. If the
        // flash calls took a number, the rand at the end would give the second of the sequence
        // instead.
        std::srand(1);
        const int next = std::rand();
        std::srand(1);
        state.SetMuzzleVisibility(true);
        EXPECT_FALSE(CEntityStateProbe(state).IsFlashActive());
        state.UpdateMuzzle();
        EXPECT_EQ(std::rand(), next);
    }
    // Muzzles of another mesh type only: no flash either.
    {
        CEntityState state;
        // Without a vehicle the character's muzzles are the ones looked for, so one listed for the
        // vehicle mesh does not count.
        state.AddMuzzle(0, eMeshVehicle, MakeSceneObject("vehicle muzzle"));
        state.SetMuzzleVisibility(true);
        EXPECT_FALSE(CEntityStateProbe(state).IsFlashActive());
    }
    // One muzzle: shown for two frames, then hidden.
    {
        CEntityState state;
        vdl::gfxScnObj muzzle = MakeSceneObject("muzzle");
        state.AddMuzzle(0, eMeshCharacter, muzzle);
        // Adding a muzzle hides it, so it does not show before the first shot.
        EXPECT_FALSE(muzzle.IsVisible());
        state.SetMuzzleVisibility(true);
        EXPECT_EQ(CEntityStateProbe(state).GetFlashIndex(), 0);
        // Visibility after each UpdateMuzzle following a single shot: on for two calls, off at the
        // third.
        const bool frames[] = {true, true, false};
        for (bool shown : frames) {
            state.UpdateMuzzle();
            EXPECT_EQ(muzzle.IsVisible(), shown);
        }
    }
    // Three muzzles: two shots in a row never pick the same one, and exactly
    // one is shown.
    {
        CEntityState state;
        std::vector<vdl::gfxScnObj> muzzles;
        for (int i = 0; i < 3; ++i) {
            muzzles.push_back(MakeSceneObject("m"));
            state.AddMuzzle(0, eMeshCharacter, muzzles.back());
        }
        // A fixed seed makes the run of picks repeatable with the same C library.
        std::srand(7);
        // -1 is no valid index, so the first shot may pick any of the three.
        int32_t previous = -1;
        for (int shot = 0; shot < 50; ++shot) {
            // Only one UpdateMuzzle runs between shots, so each new shot arrives while the former
            // flash still has a frame left. The old muzzle must be hidden then, or two would show.
            state.SetMuzzleVisibility(true);
            // The range is asserted because the index is used on the vector below.
            ASSERT_GE(CEntityStateProbe(state).GetFlashIndex(), 0);
            ASSERT_LT(CEntityStateProbe(state).GetFlashIndex(), 3);
            EXPECT_NE(CEntityStateProbe(state).GetFlashIndex(), previous);
            // Updated before the visibility check, so muzzles[previous] there means the muzzle of
            // this shot, and of the last one only at the next round.
            previous = CEntityStateProbe(state).GetFlashIndex();
            state.UpdateMuzzle();
            int shown = 0;
            for (int i = 0; i < 3; ++i) {
                shown += muzzles[i].IsVisible() ? 1 : 0;
            }
            EXPECT_EQ(shown, 1);
            EXPECT_TRUE(muzzles[previous].IsVisible());
        }
    }
}

}  // namespace

namespace {

// Runs each shoot origin mode on one entity that is moved, turned and crouched, so a mode that
// leaves out or wrongly adds one of these gives a different point.
TEST(EntityState, ShootOriginByMode) {
    OwnedEntity e;
    e.entity.SetType(eEntityEnemy);
    CEntityState& state = e.entity.GetState();
    // At (1, 2, 0), turned a quarter about z: local x is world y.
    const vdl::numeric::TQuaternion<float> turn(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    state.SetPhyPosQuat(vdl::GPosQuat<float>(GVec3<float>(1.0f, 2.0f, 0.0f), turn));
    state.SetCrouch(0.25f);
    vdl::dtl::CRefPtr<CWeapon> rifle = Weapon(eWeaponClassAssault);
    state.SetWeapon(eWeaponPrimary0, rifle.Get());
    state.SelectWeapon(eWeaponPrimary0);
    // The position (1, 2, 0) moved by -0.15 on world y and raised by 0.35, less the crouch of
    // 0.25: (1, 1.85, 0.1).
    const GVec3<float> body(1.0f, 2.0f - 0.15f, 0.35f - 0.25f);
    // The two offset modes get the same offset (1, 0, 0.5). The heading one turns it, so local x
    // becomes world y and gives (1, 3, 0.5); the plain one adds it unturned and gives (2, 2, 0.5).
    // Neither lowers z by the crouch. The point mode returns the offset itself, and an unknown
    // mode gives zero.
    const struct {
        int32_t mode;
        GVec3<float> offset;
        GVec3<float> expected;
    } cases[] = {
        {eShootOriginBody, {}, body},
        {eShootOriginMuzzle, {}, body},  // no fire helper on a mesh-less entity
        {eShootOriginHeadingOffset, {1.0f, 0.0f, 0.5f}, {1.0f, 3.0f, 0.5f}},
        {eShootOriginOffset, {1.0f, 0.0f, 0.5f}, {2.0f, 2.0f, 0.5f}},
        {eShootOriginPoint, {7.0f, 8.0f, 9.0f}, {7.0f, 8.0f, 9.0f}},
        {42, {7.0f, 8.0f, 9.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        state.SetShootOrigin(c.mode, c.offset);
        const GVec3<float> origin = state.GetShootOrigin();
        // Compared with a tolerance, as the turn's components are rounded and the rotated offset
        // is not exact.
        EXPECT_NEAR(origin.x, c.expected.x, 1e-5f) << c.mode;
        EXPECT_NEAR(origin.y, c.expected.y, 1e-5f) << c.mode;
        EXPECT_NEAR(origin.z, c.expected.z, 1e-5f) << c.mode;
    }
    // With a fire helper on the character mesh, the muzzle mode uses it.
    vdl::gfxScnObj mesh = MakeSceneObject("body");
    vdl::gfxScnObj helper = MakeSceneObject("Helper_WeaponFireA");
    mesh.GetFrame().Link(helper.GetFrame());
    // The result is expected to be exactly this point, so the entity's own position (1, 2, 0) is
    // not added to it.
    helper.GetFrame().SetPos(GVec3<float>(4.0f, 5.0f, 6.0f));
    state.SetGfxScnObj(eMeshCharacter, mesh);
    // The loop ended on the unknown mode 42, so the muzzle mode has to be set again.
    state.SetShootOrigin(eShootOriginMuzzle, GVec3<float>());
    EXPECT_EQ(state.GetShootOrigin(), GVec3<float>(4.0f, 5.0f, 6.0f));
    // The mesh linked here has no head, so the head position falls back to the entity's physics
    // position.
    EXPECT_FALSE(state.HasHead());
    EXPECT_EQ(state.GetHeadPosition(), GVec3<float>(1.0f, 2.0f, 0.0f)) << "no head: the physics position";
}

}  // namespace
