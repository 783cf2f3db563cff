// Weapon pick-ups and vehicles in a level on the null GL table: which slots a
// taken weapon fills and what a swap leaves on the ground, C4 and air strikes,
// one pick-up asked for twice in a tick, the limit on enemy drops; boarding
// and leaving moving and static vehicles, and a wreck becoming an obstacle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/CVehicle.h"
#include "level/tests/LevelFixture.h"
#include "phy/CGeom.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// Makes a weapon with 10 of 10 bullets loaded. The tests tell weapons apart by address, so the
// caller keeps the returned reference until its last comparison; the slots and expectations below
// get just the raw pointer.
dtl::CRefPtr<CWeapon> Weapon(const char* name, int32_t weaponClass) {
    dtl::CRefPtr<CWeapon> weapon(new CWeapon());
    weapon->mName = TEntityName(name);
    weapon->mClass = weaponClass;
    weapon->mCartridgeCapacity = 10;
    weapon->mLoadedBullets = 10;
    return weapon;
}

// The user record the entity's body carries.
const TPhyUserData* UserData(CEntity entity) {
    // An entity without a body gives null instead of a crash. The cast doesn't check what
    // mUserData points to. Callers compare the result with an entity's own record to see whom a
    // hit on this body would reach.
    const phy::CGeom* body = entity.GetState().GetPhyGeom();
    return body != nullptr ? static_cast<const TPhyUserData*>(body->mUserData) : nullptr;
}

// Positions and order matter to the tests. The jeep and the post stand 5 units from the hero on
// opposite sides, so distance alone favours neither. The ally comes after the player, which
// settles who wins a contested pick-up. The gun carries no weapon here; each test that takes it
// puts one in first. The lives differ (100 for the hero, 500 for the jeep), so a value read from
// the driver shows whose it is.
const char* const kEntities =
    "{ .entities ["
    " { .name hero .type player .life 100 .position <0. 0. 0.> .geometry { .radius 0.4 .height 1.0 } }"
    " { .name mate .type ally .position <0. 2. 0.> .geometry { .radius 0.4 .height 1.0 } }"
    " { .name gun .type pickup_item .position <1. 0. 0.> }"
    " { .name jeep .type pickup_item .position <5. 0. 0.> .geometry { .radius 1. .height 1. }"
    "   .vehicle { .hide_original_mesh 1 .life 500 .weapon rifle .obstacle_on_death 1 } }"
    " { .name post .type pickup_item .position <-5. 0. 0.> .geometry { .radius 0.5 .height 1. }"
    "   .vehicle { .static 1 .hide_original_mesh 1 .weapon rifle } } ] }";

class EntityPickups : public leveltest::LevelFixture {
protected:
    // Loads the level anew on every call, which lets the table tests start each row with a gun
    // that an earlier row has used up. Entities fetched before the call belong to the previous
    // load, so fetch them again.
    CLevelImpl& Level() { return Loaded(kEntities); }
    // Searches mLevel, so Level() or Loaded() has to run first. An unknown name gives an empty
    // entity that tests as false, which is how the tests check that something is gone.
    CEntity Get(const char* name) { return mLevel->GetEntities().Find(TEntityName(name)); }
    // The entity takes the pick-up at the end of the next tick.
    void Take(CEntity taker, CEntity pickup) {
        // Both halves are needed: the awareness says which pick-up is meant, the action asks for
        // it to be taken. The id is stored signed because -1 stands for no pick-up, the value it
        // returns to once the weapon is taken.
        taker.GetAwareness().SetPickupSourceId(int32_t(pickup.GetId()));
        taker.GetIntention().AddAction(eActionPickupWeapon);
    }
    // Queues the boarding; nothing changes until the next OnTick. The vehicle is named by its
    // object here, while other tests below go by id or send no payload at all. The payload is
    // written into the action that AddAction returns.
    void Board(CEntity driver, CEntity vehicle) {
        TPickupVehicleInfo info;
        info.mVehicleObject = vehicle.GetState().GetVehicle();
        info.mStart = true;
        driver.GetIntention().AddAction(eActionPickupVehicle).mPayload = info;
    }
};

TEST_F(EntityPickups, TakenWeaponFillsAFreeSlotOrSwapsTheLastPrimary) {
    // The first two columns say which primary slots are full, lastPrimary which of them was used
    // last, and the rest what is expected. In the third row both are full and slot 1 was last, so
    // the shotgun replaces old1 in slot 1 and old1 goes to the ground; the fourth row differs just
    // in lastPrimary and gives up old0 instead.
    const struct {
        bool slot0;
        bool slot1;
        int32_t lastPrimary;
        int32_t slot;
        int32_t underslung;
        bool swapped;
    } cases[] = {
        {false, false, 0, eWeaponPrimary0, eWeaponUnderslung0, false},
        {true, false, 0, eWeaponPrimary1, eWeaponUnderslung1, false},
        {true, true, 1, eWeaponPrimary1, eWeaponUnderslung1, true},
        {true, true, 0, eWeaponPrimary0, eWeaponUnderslung0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        CLevelImpl& level = Level();
        CEntity hero = Get("hero");
        CEntity gun = Get("gun");
        CEntityState& state = hero.GetState();
        // Empties whatever the loaded hero holds, so that the row's flags alone decide which slots
        // are full.
        for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
            state.SetWeapon(slot, nullptr);
        }
        // These references live to the end of the row. Once swapped out, a weapon is still
        // compared by address, so it must not be freed and its address reused in between.
        const dtl::CRefPtr<CWeapon> old0 = Weapon("old0", eWeaponClassPistol);
        const dtl::CRefPtr<CWeapon> old1 = Weapon("old1", eWeaponClassAssault);
        const dtl::CRefPtr<CWeapon> oldUnder = Weapon("old_under", eWeaponClassGrenadeLauncher);
        if (c.slot0) {
            state.SetWeapon(eWeaponPrimary0, old0.Get());
            state.SetWeapon(eWeaponUnderslung0, oldUnder.Get());
        }
        if (c.slot1) {
            state.SetWeapon(eWeaponPrimary1, old1.Get());
            state.SetWeapon(eWeaponUnderslung1, oldUnder.Get());
        }
        // Decides which weapon is given up when both primary slots are full. It comes after the
        // slots are filled, so the selected slot already has its weapon.
        state.SelectWeapon(c.lastPrimary);
        const dtl::CRefPtr<CWeapon> offered = Weapon("shotgun", eWeaponClassShotgun);
        const dtl::CRefPtr<CWeapon> offeredUnder = Weapon("slug", eWeaponClassGrenadeLauncher);
        gun.GetState().SetWeapon(eWeaponPrimary0, offered.Get());
        gun.GetState().SetWeapon(eWeaponUnderslung0, offeredUnder.Get());
        // Read before the tick, because the gun entity no longer exists after it.
        const GVec3<float> lay = gun.GetState().GetPhyPosQuat().mPos;
        const uint32_t before = level.GetEntityCount();
        Take(hero, gun);
        level.OnTick();
        EXPECT_EQ(state.GetWeapon(c.slot).Get(), offered.Get());
        EXPECT_EQ(state.GetWeapon(c.underslung).Get(), offeredUnder.Get());
        EXPECT_EQ(state.GetCurrentSlot(), c.slot);
        // The weapon-set action it posts is taken by the swap step that follows.
        EXPECT_FALSE(hero.GetIntention().HasAction(eActionSetWeapon));
        // Get returns null when the payload is not a name, so the pointer is asserted before it is
        // read.
        const TEntityName* start = hero.GetIntention().GetAction(eActionSetAnimation).Get<TEntityName>();
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(*start, TEntityName("start"));
        EXPECT_FALSE(Get("gun")) << "the taken pick-up is gone at the end of the tick";
        EXPECT_EQ(hero.GetAwareness().GetPickupSourceId(), -1);
        if (c.swapped) {
            const CEntity left = level.GetEntities().Find(TEntityName("pickup_weapon"));
            ASSERT_TRUE(left) << "the given-up weapons lie where the taken one lay";
            // One entity leaves and one arrives: the taken pick-up is removed and the dropped one
            // added, so a swap keeps the count as it was.
            EXPECT_EQ(level.GetEntityCount(), before);
            // The dropped pair lies in the new pick-up's first primary and underslung slots,
            // whichever slots it came from. In the third row old1 leaves the hero's slot 1 and is
            // found in the pick-up's slot 0.
            EXPECT_EQ(left.GetState().GetWeapon(eWeaponPrimary0).Get(), c.slot == 0 ? old0.Get() : old1.Get());
            EXPECT_EQ(left.GetState().GetWeapon(eWeaponUnderslung0).Get(), oldUnder.Get());
            EXPECT_NEAR(left.GetState().GetPhyPosQuat().mPos.x, lay.x, 1e-5f);
        } else {
            EXPECT_FALSE(level.GetEntities().Find(TEntityName("pickup_weapon")));
        }
    }
}

// The player taking a weapon or boarding a vehicle takes the HUD's target
// scope away (it slides out); a tick without either, or an ally taking or
// boarding, leaves it sliding in.
TEST_F(EntityPickups, TakingAWeaponOrBoardingSlidesTheHudsTargetScopeOut) {
    enum EAct { eNothing, eTakeGun, eBoardJeep };
    // In scopeState 1 means the scope is sliding in and 2 that it is sliding out. The first row is
    // the control: a tick with no action has to leave it at 1.
    const struct {
        const char* taker;
        EAct act;
        int32_t scopeState;
    } cases[] = {{"hero", eNothing, 1}, {"hero", eTakeGun, 2}, {"hero", eBoardJeep, 2},
                 {"mate", eTakeGun, 1}, {"mate", eBoardJeep, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.taker) + " " + std::to_string(c.act));
        CLevelImpl& level = Level();
        CEntity taker = Get(c.taker);
        const dtl::CRefPtr<CWeapon> offered = Weapon("shotgun", eWeaponClassShotgun);
        Get("gun").GetState().SetWeapon(eWeaponPrimary0, offered.Get());
        CHUD& hud = *level.GetHUD();
        hud.Icons().SetScopeFrame(7, GVec2<float>(0.0f, 0.0f), false, 1000, 1000);
        hud.ShowIcon(CHUDIcons::eIconTargetScope);
        // The scope must already be sliding in before the tick, or a later 2 could not be put down
        // to the taking or boarding.
        ASSERT_EQ(hud.Icons().mScopeState, 1);
        if (c.act == eTakeGun) Take(taker, Get("gun"));
        if (c.act == eBoardJeep) Board(taker, Get("jeep"));
        level.OnTick();
        // These two checks show that the act really happened. Without them the ally's rows would
        // also pass if the ally had taken or boarded nothing, since the scope stays at 1 either
        // way.
        EXPECT_EQ(taker.GetState().IsInVehicle(), c.act == eBoardJeep);
        EXPECT_EQ(taker.GetState().GetWeapon(eWeaponPrimary0).Get() == offered.Get(), c.act == eTakeGun);
        EXPECT_EQ(hud.Icons().mScopeState, c.scopeState);
    }
}

// C4 and its detonator go into slots 4 and 5 (the stored ones while
// driving, back after leaving), an air strike into 6; no switch follows.
TEST_F(EntityPickups, C4WhileDrivingAndAirStrike) {
    CLevelImpl& level = Level();
    CEntity hero = Get("hero");
    // Boarding gets a tick of its own, so the hero is already driving when the C4 is taken and its
    // usual slots are the stored ones.
    Board(hero, Get("jeep"));
    level.OnTick();
    ASSERT_TRUE(hero.GetState().IsInVehicle());
    CEntity gun = Get("gun");
    const dtl::CRefPtr<CWeapon> c4 = Weapon("c4", eWeaponClassC4Explosive);
    const dtl::CRefPtr<CWeapon> detonator = Weapon("detonator", eWeaponClassC4Detonator);
    gun.GetState().SetWeapon(eWeaponPrimary0, c4.Get());
    // The pick-up carries the pair in its two ordinary slots; the class of the weapon sends it
    // elsewhere. The C4 goes from the first primary slot to slot 4, the detonator from the
    // underslung slot to slot 5.
    gun.GetState().SetWeapon(eWeaponUnderslung0, detonator.Get());
    Take(hero, gun);
    level.OnTick();
    EXPECT_FALSE(hero.GetState().GetWeapon(eWeaponSlot4));
    EXPECT_EQ(hero.GetState().GetStoredWeapon(eWeaponSlot4).Get(), c4.Get());
    EXPECT_EQ(hero.GetState().GetStoredWeapon(eWeaponSlot5).Get(), detonator.Get());
    EXPECT_FALSE(hero.GetIntention().HasAction(eActionSetWeapon));
    hero.GetIntention().AddAction(eActionLeaveVehicle);
    level.OnTick();
    EXPECT_EQ(hero.GetState().GetWeapon(eWeaponSlot4).Get(), c4.Get()) << "available after leaving";
    EXPECT_EQ(hero.GetState().GetWeapon(eWeaponSlot5).Get(), detonator.Get());

    CEntity mate = Get("mate");
    const dtl::CRefPtr<CWeapon> strike = Weapon("strike", eWeaponClassAirStrike);
    // The gun was used up above, so the air strike comes on a pick-up made by hand. It has its
    // type, name and weapon before it joins the level, and joins the level before Take names it by
    // id.
    CEntity radio = CEntity::New();
    radio.SetType(eEntityPickupItem);
    radio.SetName(TEntityName("radio"));
    radio.GetState().SetWeapon(eWeaponPrimary0, strike.Get());
    level.AddEntity(radio.GetImpl());
    Take(mate, radio);
    // Take has merely queued the request at this point, so this is still the slot held before the
    // strike arrives.
    const int32_t slot = mate.GetState().GetCurrentSlot();
    level.OnTick();
    EXPECT_EQ(mate.GetState().GetWeapon(eWeaponSlot6).Get(), strike.Get());
    EXPECT_EQ(mate.GetState().GetCurrentSlot(), slot) << "no switch";
}

// Two entities take the same pick-up in one tick: the first gets it, the
// second finds it on its way out.
TEST_F(EntityPickups, OnePickupTakenTwiceInATick) {
    CLevelImpl& level = Level();
    CEntity hero = Get("hero");
    CEntity mate = Get("mate");
    CEntity gun = Get("gun");
    const dtl::CRefPtr<CWeapon> offered = Weapon("shotgun", eWeaponClassShotgun);
    gun.GetState().SetWeapon(eWeaponPrimary0, offered.Get());
    for (CEntity e : {hero, mate}) {
        // With this slot emptied for both, either of them could receive the shotgun there, so the
        // outcome depends on who is served first and not on who has room.
        e.GetState().SetWeapon(eWeaponPrimary0, nullptr);
        Take(e, gun);
    }
    level.OnTick();
    const bool heroTook = hero.GetState().GetWeapon(eWeaponPrimary0).Get() == offered.Get();
    const bool mateTook = mate.GetState().GetWeapon(eWeaponPrimary0).Get() == offered.Get();
    EXPECT_NE(heroTook, mateTook) << "exactly one of them";
    // Rests on the order of kEntities: swapping the hero and the ally there would turn this result
    // round.
    EXPECT_TRUE(mateTook) << "the list runs newest first: the ally was made after the player";
}

// Drops count toward the limit by name. Of the six made first, the one at index 2 has another
// name, which leaves five and removes nothing. The next enemy drop makes six, and the oldest,
// drops[0], has to go.
TEST_F(EntityPickups, MoreThanFiveEnemyDropsRemoveTheOldest) {
    CLevelImpl& level = Level();
    std::vector<CEntity> drops;
    for (int i = 0; i < 6; ++i) {
        CEntity drop = CEntity::New();
        drop.SetType(eEntityPickupItem);
        drop.SetName(TEntityName(i == 2 ? "pickup_weapon" : "enemy_pickup_weapon"));
        level.AddEntity(drop.GetImpl());
        drops.push_back(drop);
    }
    // Called directly, without a tick, so that its verdict can be read as a pending destroy action
    // before the entity is removed.
    level.GetPickups().LimitEnemyPickups();
    for (const CEntity& drop : drops) {
        EXPECT_FALSE(drop.GetIntention().HasAction(eActionDestroy)) << "five enemy drops and another's";
    }
    CEntity sixth = CEntity::New();
    sixth.SetType(eEntityPickupItem);
    sixth.SetName(TEntityName("enemy_pickup_weapon"));
    level.AddEntity(sixth.GetImpl());
    level.GetPickups().LimitEnemyPickups();
    EXPECT_TRUE(drops[0].GetIntention().HasAction(eActionDestroy)) << "the oldest";
    for (size_t i = 1; i < drops.size(); ++i) {
        EXPECT_FALSE(drops[i].GetIntention().HasAction(eActionDestroy));
    }
    // The tick carries out the destroy action. Left with the enemy name are drops 1, 3, 4 and 5
    // and the sixth, five in all.
    level.OnTick();
    uint32_t left = 0;
    for (CEntityImpl* e = level.GetEntities().First(); e != nullptr; e = e->mNext) {
        left += e->mName == TEntityName("enemy_pickup_weapon") ? 1 : 0;
    }
    EXPECT_EQ(left, 5u);
}

// A boarding that names its carrier by id alone (a checkpoint's fresh copy, a
// rider the factory makes) finds it, the first entity of a process (id 0)
// included.
TEST_F(EntityPickups, ACarrierNamedByItsIdAloneIsBoardedIdZeroIncluded) {
    // The counter is shared by the whole process, so earlier tests have usually moved it on.
    // Setting it to 0 just before loading gives id 0 to the jeep, which is listed first for that
    // reason.
    const uint32_t saved = CEntityImplProbe::GetEntityCounter();
    CEntityImplProbe::SetEntityCounter(0);
    CLevelImpl& level = Loaded(
        "{ .entities [ { .name jeep .type pickup_item .position <5. 0. 0.> .geometry { .radius 1. .height 1. }"
        "   .vehicle { .hide_original_mesh 1 .life 500 .weapon rifle } }"
        " { .name hero .type player .life 100 .position <0. 0. 0.> .geometry { .radius 0.4 .height 1.0 } } ] }");
    // Goes on from the higher of the two values, so that entities made later don't get ids already
    // handed out. With 40 saved and the counter at 2 after loading, it continues from 40.
    CEntityImplProbe::SetEntityCounter(std::max(saved, CEntityImplProbe::GetEntityCounter()));
    CEntity hero = Get("hero");
    CEntity jeep = Get("jeep");
    ASSERT_EQ(jeep.GetId(), 0u) << "the jeep is the first entity made";
    ASSERT_NE(jeep.GetState().GetVehicle(), nullptr);
    // mVehicleObject stays unset, unlike in Board, so the boarding step has to look the jeep up
    // itself. Code that took id 0 to mean no vehicle would leave the hero on foot.
    TPickupVehicleInfo info;
    info.mVehicle = jeep.GetName();
    info.mVehicleId = jeep.GetId();
    hero.GetIntention().AddAction(eActionPickupVehicle).mPayload = info;
    level.OnTick();
    ASSERT_TRUE(hero.GetState().IsInVehicle());
    EXPECT_EQ(hero.GetState().GetVehicle(), jeep.GetState().GetVehicle());
}

// The player boards a jeep (moving, its mesh standing for the driver): the
// vehicle's weapon and life, the seat, the jeep hidden, hits on its body the
// player's; leaving gives it all back.
TEST_F(EntityPickups, PlayerBoardsAndLeavesAJeep) {
    CLevelImpl& level = Level();
    CEntity hero = Get("hero");
    CEntity jeep = Get("jeep");
    CVehicle* vehicle = SceneVehicle(jeep.GetState().GetVehicle());
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->mOwner, jeep) << "a vehicle entity carries its own vehicle";
    // 80 of 100 is chosen to tell the lives apart: 500 while driving, 320 handed back to the jeep,
    // and 100 after leaving, which shows that the full life is restored and not the 80 from before
    // boarding.
    hero.GetState().SetLife(80.0f);
    hero.GetState().SetMaxLife(100.0f);
    // Taken before boarding, because the vehicle's rifle then occupies this slot and the hero's
    // own weapon is found among the stored ones.
    const dtl::CRefPtr<CWeapon> own = SceneWeapon(hero.GetState().GetWeapon(eWeaponPrimary0));
    Board(hero, jeep);
    level.OnTick();
    CEntityState& state = hero.GetState();
    ASSERT_TRUE(state.IsInVehicle());
    EXPECT_EQ(state.GetVehicle(), vehicle);
    EXPECT_EQ(vehicle->mDriver, hero);
    EXPECT_EQ(CEntityStateProbe(state).GetVehicleSeatMode(), 1);
    EXPECT_EQ(CEntityStateProbe(state).GetVehicleSeatFlag(), 0);
    EXPECT_FLOAT_EQ(state.GetLife(), 500.0f) << "the player carries the vehicle's life";
    ASSERT_TRUE(state.GetWeapon(eWeaponPrimary0));
    EXPECT_EQ(state.GetWeapon(eWeaponPrimary0)->mName, TEntityName("rifle")) << "the vehicle's weapon";
    EXPECT_EQ(state.GetStoredWeapon(eWeaponPrimary0).Get(), own.Get()) << "its own stored";
    EXPECT_EQ(vehicle->mSoundState, TEntityName("eSoundStartup"));
    EXPECT_EQ(UserData(jeep), state.GetPhyUserDataRecord()) << "hits on the body hurt the player";
    EXPECT_FALSE(state.GetPhyGeom()->IsEnabled()) << "the driver rides";
    EXPECT_TRUE(state.IsRiding());
    // Hiding the jeep shows one tick after the boarding, and so does showing it again after the
    // leaving below; both checks need this extra tick.
    level.OnTick();
    EXPECT_EQ(jeep.GetState().GetAlertness(), eAlertnessSleeping) << "the jeep entity is hidden";

    // Stands in for damage taken on the road. While driving, the hero's life is the vehicle's, so
    // this is the amount the jeep must get back.
    state.SetLife(320.0f);
    hero.GetIntention().AddAction(eActionLeaveVehicle);
    level.OnTick();
    EXPECT_FALSE(state.IsInVehicle());
    EXPECT_EQ(CEntityStateProbe(state).GetVehicleSeatMode(), 0);
    EXPECT_FLOAT_EQ(vehicle->mLife, 320.0f) << "the jeep keeps what is left";
    EXPECT_FLOAT_EQ(state.GetLife(), 100.0f) << "the player walks away whole";
    EXPECT_EQ(state.GetWeapon(eWeaponPrimary0).Get(), own.Get()) << "its weapons back";
    EXPECT_EQ(vehicle->mSoundState, TEntityName("eSoundNone"));
    EXPECT_FALSE(vehicle->mDriver);
    EXPECT_EQ(UserData(jeep), jeep.GetState().GetPhyUserDataRecord());
    EXPECT_TRUE(state.GetPhyGeom()->IsEnabled());
    const GVec3<float> exit = vehicle->FindBestSpawnPoint(false);
    // Leaving queues the teleport instead of moving the hero at once, so the action is read before
    // the next tick can carry it out.
    const TAction& teleport = hero.GetIntention().GetAction(eActionTeleport);
    ASSERT_NE(teleport.Get<GVec3<float>>(), nullptr) << "to the exit point";
    EXPECT_EQ(*teleport.Get<GVec3<float>>(), exit);
    EXPECT_TRUE(hero.GetIntention().HasAction(eActionSetThirdPerson));
    EXPECT_TRUE(jeep.GetIntention().HasAction(eActionTeleport)) << "the jeep where its driver was";
    level.OnTick();
    EXPECT_EQ(jeep.GetState().GetAlertness(), eAlertnessAlerted) << "shown again";
}

// The jeep in reach offers its enter button; the boarding animation's event
// (action 24 without a payload) boards the jeep the awareness offers; in it
// the HUD shows the vehicle's icons and the leave button, whose tap puts the
// player at the jeep's exit point.
TEST_F(EntityPickups, PlayerBoardsTheOfferedJeepAndLeavesByTheLeaveButton) {
    CLevelImpl& level = Level();
    // The hero stands 5 units from both vehicles. Cutting the post's distance to 1 puts it out of
    // reach and leaves the jeep as the sole offer.
    SceneVehicle(Get("post").GetState().GetVehicle())->mPickupRadius = 1.0f;  // the jeep alone in reach
    CVehicle* vehicle = SceneVehicle(Get("jeep").GetState().GetVehicle());
    CEntity hero = Get("hero");
    auto* controller = dynamic_cast<CPlayerController*>(hero.GetController());
    ASSERT_TRUE(vehicle != nullptr && controller != nullptr);
    vehicle->mPickupIconSpriteId = 41;
    CHUD& hud = *level.GetHUD();
    // No boarding is asked for here. This tick fills the awareness with the jeep, which the action
    // without a payload below depends on.
    level.OnTick();
    ASSERT_TRUE(hero.GetAwareness().HasPickupVehicle()) << "the jeep stands within its pick-up distance";
    EXPECT_EQ(hud.Icons().mPickupIcon, CHUDIcons::eIconPickupItem) << "the enter button";
    EXPECT_EQ(hud.PlayerState().mPickupSprite, 41) << "with the jeep's picture";
    EXPECT_FALSE(hero.GetState().IsInVehicle());

    hero.GetIntention().AddAction(eActionPickupVehicle);
    level.OnTick();
    ASSERT_TRUE(hero.GetState().IsInVehicle());
    EXPECT_EQ(hero.GetState().GetVehicle(), vehicle);
    EXPECT_EQ(vehicle->mPlayerController, controller) << "the player drives it";
    Frame();
    EXPECT_EQ(hud.Icons().mLeaveVehicleIcon, CHUDIcons::eIconLeaveVehicle);
    EXPECT_TRUE(hud.Icons().mVehicleHealthVisible) << "the vehicle's health";
    level.OnTick();
    EXPECT_NE(hud.Icons().mPickupIcon, CHUDIcons::eIconPickupItem) << "no enter button inside";

    // Read while still aboard. An x of 5 is where the jeep stands; the hero started at 0, so the
    // check below proves the rider was moved to the vehicle.
    const GVec3<float> driverAt = hero.GetState().GetPhyPosQuat().mPos;
    // Goes in as player input and not as a posted action, so the way from the tap through the
    // controller to the leaving is tested too, all within one tick.
    controller->mInput.mCommand.leaveVehicleTapped = true;
    level.OnTick();
    EXPECT_FALSE(hero.GetState().IsInVehicle());
    const TAction& teleport = hero.GetIntention().GetAction(eActionTeleport);
    ASSERT_NE(teleport.Get<GVec3<float>>(), nullptr) << "to the exit point";
    // A jeep without a box shape has no exit ring: the rider steps off where it stands.
    EXPECT_EQ(*teleport.Get<GVec3<float>>(), vehicle->mPosition);
    EXPECT_NEAR(driverAt.x, 5.0f, 1e-3f) << "the rider rode in the jeep";
    Frame();
    EXPECT_NE(hud.Icons().mLeaveVehicleIcon, CHUDIcons::eIconLeaveVehicle);
}

// In the jeep the stick drives it: held forward it rolls the jeep (and its
// rider) along the view; released, the jeep rolls out and stops.
TEST_F(EntityPickups, PlayerDrivesTheBoardedJeepWithTheStick) {
    CLevelImpl& level = Level();
    CVehicle* vehicle = SceneVehicle(Get("jeep").GetState().GetVehicle());
    CEntity hero = Get("hero");
    auto* controller = dynamic_cast<CPlayerController*>(hero.GetController());
    ASSERT_TRUE(vehicle != nullptr && controller != nullptr);
    Board(hero, Get("jeep"));
    level.OnTick();
    ASSERT_TRUE(hero.GetState().IsInVehicle());
    // Two ticks for the rider and the jeep to settle before the start is read, so that movement
    // from boarding is not counted as driving.
    level.OnTick();
    level.OnTick();
    const GVec3<float> start = vehicle->mPosition;
    EXPECT_NEAR(start.x, 5.0f, 1e-3f) << "the rider sits where the jeep stood";
    EXPECT_NEAR(start.y, 0.0f, 1e-3f);
    // The stick is written before every tick, so the push does not rely on the controller keeping
    // it. Sixty ticks are two seconds, thirty to the second; y of -1 is forward.
    for (int tick = 0; tick < 60; ++tick) {
        controller->mInput.mCommand.stick = GVec2<float>(0.0f, -1.0f);
        controller->mInput.mCommand.stickActive = true;
        level.OnTick();
    }
    const GVec3<float> driven = vehicle->mPosition - start;
    // A squared distance, so more than 1 means more than one unit travelled on the ground in
    // whatever direction.
    EXPECT_GT(driven.x * driven.x + driven.y * driven.y, 1.0f) << "two seconds of stick move the jeep";
    EXPECT_GT(std::fabs(vehicle->mCurrentSpeed), 0.0f);
    // Caps the travel toward negative y at 9 units in two seconds: from a start at y 0 the jeep
    // must still be above -9.
    EXPECT_GT(vehicle->mPosition.y, start.y - 9.0f) << "no faster than its top speed";
    const GVec3<float> rider = hero.GetState().GetPhyPosQuat().mPos;
    // The jeep has gone more than one unit by now, so a rider left behind at the start would miss
    // this tolerance on at least one axis.
    EXPECT_NEAR(rider.x, vehicle->mPosition.x, 0.3f) << "the rider goes with it";
    EXPECT_NEAR(rider.y, vehicle->mPosition.y, 0.3f);
    // Three seconds to roll out. The rest is then proved by one more tick that must not move the
    // jeep by more than a thousandth of a unit.
    for (int tick = 0; tick < 90; ++tick) {
        controller->mInput.mCommand.stick = GVec2<float>(0.0f, 0.0f);
        controller->mInput.mCommand.stickActive = false;
        level.OnTick();
    }
    const GVec3<float> stopped = vehicle->mPosition;
    level.OnTick();
    EXPECT_NEAR(vehicle->mPosition.x, stopped.x, 1e-3f) << "without the stick it comes to rest";
    EXPECT_NEAR(vehicle->mPosition.y, stopped.y, 1e-3f);
}

// An ally mans a mounted gun (static): seat mode 3, the gun's body without
// physics; leaving does not move the ally and gives the body class 0x103.
TEST_F(EntityPickups, AllyMansAStaticGun) {
    CLevelImpl& level = Level();
    CEntity mate = Get("mate");
    CEntity post = Get("post");
    // The ally stands at x 0 and the gun at -5, so a driver pulled to the gun would show clearly
    // in the last check.
    const GVec3<float> stood = mate.GetState().GetPhyPosQuat().mPos;
    Board(mate, post);
    level.OnTick();
    // The jeep above gives seat mode 1 and flag 0 for its driver; the static gun gives 3 and 1,
    // and the ally does not count as riding.
    EXPECT_EQ(CEntityStateProbe(mate.GetState()).GetVehicleSeatMode(), 3);
    EXPECT_EQ(CEntityStateProbe(mate.GetState()).GetVehicleSeatFlag(), 1);
    EXPECT_FALSE(mate.GetState().IsRiding());
    level.OnTick();
    EXPECT_EQ(post.GetState().GetPhysicsMode(), 0u);
    mate.GetIntention().AddAction(eActionLeaveVehicle);
    level.OnTick();
    EXPECT_FALSE(mate.GetIntention().HasAction(eActionTeleport)) << "a static gun is left where one stands";
    const phy::CGeom* body = post.GetState().GetPhyGeom();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mCOP.mIntersectionClass, 0x103u);
    EXPECT_EQ(body->mCOP.mIntersectionClassFilter, 2u);
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_NEAR(mate.GetState().GetPhyPosQuat().mPos.x, stood.x, 1e-4f);
}

// A wrecked jeep with "obstacle_on_death" becomes an obstacle named after it, once.
TEST_F(EntityPickups, WreckBecomesAnObstacleOnce) {
    CLevelImpl& level = Level();
    CEntity jeep = Get("jeep");
    jeep.GetState().SetLife(0.0f);
    level.OnTick();
    CVehicle* vehicle = SceneVehicle(jeep.GetState().GetVehicle());
    EXPECT_TRUE(vehicle->IsObstacle());
    const TPhyUserData* data = UserData(jeep);
    ASSERT_NE(data, nullptr);
    // The kind is asserted before mObject is cast, since it alone says what type the untyped
    // pointer leads to.
    ASSERT_EQ(data->mKind, TPhyUserData::eObstacle);
    const TObstacleInfo* record = static_cast<const TObstacleInfo*>(data->mObject);
    EXPECT_EQ(record->name, TEntityName("jeep"));
    EXPECT_EQ(record->material, 0);
    level.OnTick();
    // Compared by address: the body must still carry the very same record after another tick,
    // although the jeep's life is still zero.
    EXPECT_EQ(UserData(jeep), data) << "not converted again";
}

}  // namespace
