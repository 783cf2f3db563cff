// The entity state's stored weapon set, ammunition refills from pick-ups,
// muzzle scale and class, destroyed meshes, the ground shadow and the laser;
// the current weapon and main object it keeps against their plain lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "EntityFakes.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "entity/TraceRay.h"
#include "scene/CEntityStateLaser.h"
#include "scene/CVehicle.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::MakeSceneObject;
using vdl::GVec3;

// The spare bullets a weapon may hold are capacity times cartridges, 10 * 3 = 30 by default. The
// refill test lowers the cartridges to 1 to reach that limit.
vdl::dtl::CRefPtr<CWeapon> Weapon(const char* name, uint32_t loaded, uint32_t spare, uint32_t maxCartridges = 3) {
    vdl::dtl::CRefPtr<CWeapon> weapon(new CWeapon());
    weapon->mName = TEntityName(name);
    weapon->mClass = eWeaponClassAssault;
    weapon->mLoadedBullets = loaded;
    weapon->mSpareBullets = spare;
    weapon->mCartridgeCapacity = 10;
    weapon->mMaxCartridges = maxCartridges;
    return weapon;
}

// Takes a full set of weapon, mesh and muzzle through StoreCurrentWeapons and RestoreWeapons,
// checking in between that nothing is left in the slots or on the body.
TEST(EntityStateVisuals, StoredWeaponsLeaveAndComeBackUnderProp1) {
    CEntityState state;
    vdl::gfxScnObj body = MakeSceneObject("body");
    vdl::gfxScnObj prop = MakeSceneObject("Prop1");
    body.GetFrame().Link(prop.GetFrame());
    state.SetGfxScnObj(eMeshCharacter, body);
    vdl::dtl::CRefPtr<CWeapon> rifle = Weapon("rifle", 5, 5);
    vdl::dtl::CRefPtr<CWeapon> knife = Weapon("knife", 0, 0);
    vdl::gfxScnObj rifleMesh = MakeSceneObject("rifle");
    vdl::gfxScnObj muzzle = MakeSceneObject("muzzle");
    state.SetWeapon(eWeaponPrimary0, rifle.Get());
    state.SetWeapon(eWeaponSecondary, knife.Get());
    state.SetWeaponMesh(eWeaponPrimary0, rifleMesh);
    // The rifle's mesh is linked by hand, so that its detachment after storing can be seen.
    prop.GetFrame().Link(rifleMesh.GetFrame());
    state.AddMuzzle(0, eMeshCharacter, muzzle);
    state.SelectWeapon(eWeaponPrimary0);
    state.SetVisible(true);
    // Asserted first, since the hidden check after storing would prove nothing if the mesh had
    // never shown.
    ASSERT_TRUE(rifleMesh.IsVisible());

    state.StoreCurrentWeapons();
    // Goes through each slot, not just the two filled ones, as storing must empty the whole set.
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        EXPECT_FALSE(state.GetWeapon(slot)) << slot;
    }
    EXPECT_EQ(state.GetStoredWeapon(eWeaponPrimary0).Get(), rifle.Get());
    EXPECT_EQ(state.GetStoredWeapon(eWeaponSecondary).Get(), knife.Get());
    EXPECT_EQ(state.GetWeaponMeshCount(), 0u);
    EXPECT_FALSE(rifleMesh.IsVisible());
    EXPECT_TRUE(rifleMesh.GetFrame().GetParent().IsEmpty()) << "the stored mesh is detached";

    // While driving the entity selects something else.
    state.SelectWeapon(eWeaponSecondary);
    // The restore brings back the slot that was current when the set was stored, not the one
    // selected meanwhile.
    state.RestoreWeapons();
    EXPECT_EQ(state.GetWeapon(eWeaponPrimary0).Get(), rifle.Get());
    EXPECT_EQ(state.GetWeapon(eWeaponSecondary).Get(), knife.Get());
    EXPECT_FALSE(state.GetStoredWeapon(eWeaponPrimary0));
    EXPECT_EQ(state.GetCurrentSlot(), eWeaponPrimary0);
    // The mesh is linked under Prop1 again without the test doing so, and shows because the entity
    // is still visible.
    EXPECT_EQ(rifleMesh.GetFrame().GetParent().Get(), prop.GetFrame().Get());
    EXPECT_TRUE(rifleMesh.IsVisible());
    // The muzzle must be listed exactly once, neither lost nor doubled by the round trip. The size
    // is asserted because the next line reads the first entry.
    ASSERT_EQ(CEntityStateProbe(state).GetMuzzles(0).size(), 1u);
    EXPECT_EQ(CEntityStateProbe(state).GetMuzzles(0)[0].mObject.Get(), muzzle.Get());
    EXPECT_EQ(rifle->GetRefCount(), 2u) << "one reference in the slot, none left in the stored set";
}

// The changed flag tells whether the stored set was altered while it was put away. Storing alone
// leaves it down, SetStoredWeapon raises it and RestoreWeapons lowers it again.
TEST(EntityStateVisuals, SettingAStoredWeaponMarksTheSetUntilRestored) {
    CEntityState state;
    vdl::dtl::CRefPtr<CWeapon> rifle = Weapon("rifle", 5, 5);
    // All slots are empty here, so the weapon found after the restore can only come from
    // SetStoredWeapon.
    state.StoreCurrentWeapons();
    EXPECT_FALSE(state.HasStoredSetChanged());
    state.SetStoredWeapon(eWeaponPrimary1, rifle.Get());
    // There is no slot 42, so this call must do no harm to the stored set.
    state.SetStoredWeapon(42, rifle.Get());
    EXPECT_TRUE(state.HasStoredSetChanged());
    state.RestoreWeapons();
    EXPECT_FALSE(state.HasStoredSetChanged());
    EXPECT_EQ(state.GetWeapon(eWeaponPrimary1).Get(), rifle.Get());
}

// Spare rounds are taken from an offered weapon of the same name. Each row checks the gain, the
// untouched loaded rounds and what remains in the offer.
TEST(EntityStateVisuals, AmmoRefillTable) {
    struct Case {
        const char* name;
        // An empty name leaves that place in the offer without a weapon.
        const char* offered0;
        const char* offered1;
        uint32_t loaded;
        uint32_t spare;
        // Goes into the rifle's mMaxCartridges. With 1 the spare limit is 1 * 10, so 4 + 13 = 17
        // is cut to 10; with 3 the limit of 30 is not reached.
        uint32_t cartridges;
        bool expected;
        uint32_t expectedSpare;
    };
    // The entity's rifle holds 10 loaded and 4 spare; the offered weapon 6 + 7.
    const Case cases[] = {
        {"same name first", "rifle", "", 10, 4, 3, true, 17},
        {"same name second, ignoring case", "pistol", "RIFLE", 10, 4, 3, true, 17},
        {"capped at the cartridges", "rifle", "", 10, 4, 1, true, 10},
        {"no match changes nothing", "pistol", "knife", 10, 4, 3, false, 4},
        {"nothing offered", "", "", 10, 4, 3, false, 4},
    };
    for (const Case& c : cases) {
        CEntityState state;
        vdl::dtl::CRefPtr<CWeapon> rifle = Weapon("rifle", c.loaded, c.spare, c.cartridges);
        state.SetWeapon(eWeaponPrimary0, rifle.Get());
        TPickupWeaponInfo info;
        // Counts the rounds put on offer, 6 + 7 = 13 for each weapon, to compare with what is left
        // afterwards.
        uint32_t offered = 0;
        for (int i = 0; i < 2; ++i) {
            const char* name = i == 0 ? c.offered0 : c.offered1;
            if (name[0] != '\0') {
                info.mWeapons[i] = Weapon(name, 6, 7);
                offered += 13;
            }
        }
        EXPECT_EQ(state.PickupAmmoRefill(info), c.expected) << c.name;
        EXPECT_EQ(rifle->mSpareBullets, c.expectedSpare) << c.name;
        // The gain goes to the spare rounds only, so the loaded count stays as the row set it.
        EXPECT_EQ(rifle->mLoadedBullets, c.loaded) << c.name;
        uint32_t left = 0;
        for (const auto& weapon : info.mWeapons) {
            left += weapon ? weapon->mLoadedBullets + weapon->mSpareBullets : 0u;
        }
        // A match empties the offered weapon entirely, its loaded rounds included. With two
        // weapons offered 26 - 13 = 13 remain, those of the one that did not match. In the capped
        // row the rifle gains only 6, yet nothing is left in the offer.
        EXPECT_EQ(left, c.expected ? offered - 13 : offered) << c.name;
    }
}

// The scale on a muzzle's frame is the state's muzzle scale times the current weapon's own
// mMuzzleScale.
TEST(EntityStateVisuals, MuzzleScaleAppliesTheWeaponScaleToEveryList) {
    CEntityState state;
    vdl::dtl::CRefPtr<CWeapon> rifle = Weapon("rifle", 5, 5);
    rifle->mMuzzleScale = 2.0f;
    state.SetWeapon(eWeaponPrimary0, rifle.Get());
    state.SelectWeapon(eWeaponPrimary0);
    vdl::gfxScnObj a = MakeSceneObject("a");
    vdl::gfxScnObj b = MakeSceneObject("b");
    state.AddMuzzle(0, eMeshCharacter, a);
    // This muzzle sits in another list and belongs to the vehicle mesh, so it is not one that
    // would flash now. It must be scaled all the same.
    state.AddMuzzle(3, eMeshVehicle, b);
    // Adding the muzzle already applies the weapon's scale of 2, before SetMuzzleScale is called.
    EXPECT_FLOAT_EQ(a.GetFrame().GetScale().x, 2.0f);
    // 1.5 * 2 = 3 on each axis. Were the factor applied to the present frame scale instead, a
    // second change would build on the first.
    state.SetMuzzleScale(1.5f);
    EXPECT_FLOAT_EQ(CEntityStateProbe(state).GetMuzzleScale(), 1.5f);
    for (const vdl::gfxScnObj& muzzle : {a, b}) {
        const GVec3<float> scale = muzzle.GetFrame().GetScale();
        EXPECT_FLOAT_EQ(scale.x, 3.0f);
        EXPECT_FLOAT_EQ(scale.y, 3.0f);
        EXPECT_FLOAT_EQ(scale.z, 3.0f);
    }
    // An unchanged or non-finite scale leaves the objects alone.
    a.GetFrame().SetScale(GVec3<float>(7.0f, 7.0f, 7.0f));
    state.SetMuzzleScale(1.5f);
    // NAN is refused before it is kept, so the stored scale still reads 1.5.
    state.SetMuzzleScale(NAN);
    EXPECT_FLOAT_EQ(a.GetFrame().GetScale().x, 7.0f);
    EXPECT_FLOAT_EQ(CEntityStateProbe(state).GetMuzzleScale(), 1.5f);
}

// For a character the destroyed mesh moves into the character's place and its own entry becomes
// empty. The vehicle test below swaps the two instead.
TEST(EntityStateVisuals, DestroyedMeshReplacesTheCharacterAtItsPlace) {
    CEntityState state;
    vdl::gfxScnObj body = MakeSceneObject("body");
    vdl::gfxScnObj wreck = MakeSceneObject("wreck");
    const vdl::GPosQuat<float> pose(GVec3<float>(1.0f, 2.0f, 3.0f), vdl::numeric::TQuaternion<float>::Identity());
    body.GetFrame().SetPosRot(pose);
    state.SetGfxScnObj(eMeshCharacter, body);
    // Called with no destroyed mesh set, it must keep the body, or the entity would lose its mesh.
    state.ShowDestroyedMesh();
    EXPECT_EQ(state.GetGfxScnObj(eMeshCharacter).Get(), body.Get()) << "nothing to show without a destroyed mesh";

    state.SetGfxScnObj(eMeshDestroyed, wreck);
    state.SetVisible(true);
    // A visible entity does not show its destroyed mesh until ShowDestroyedMesh is called.
    EXPECT_FALSE(wreck.IsVisible());
    state.ShowDestroyedMesh();
    EXPECT_EQ(state.GetGfxScnObj(eMeshCharacter).Get(), wreck.Get());
    EXPECT_TRUE(state.GetGfxScnObj(eMeshDestroyed).IsEmpty());
    EXPECT_TRUE(wreck.IsVisible());
    EXPECT_FALSE(body.IsVisible());
    // The wreck was made without a position, so finding it at 1 and 3 means it took over the
    // body's pose.
    EXPECT_FLOAT_EQ(wreck.GetFrame().GetPos().x, 1.0f);
    EXPECT_FLOAT_EQ(wreck.GetFrame().GetPos().z, 3.0f);
}

// Full and low meshes are exchanged as pairs, and the intact ones are kept in the destroyed
// entries instead of being dropped.
TEST(EntityStateVisuals, DestroyedVehicleMeshesSwapWithTheVehicleMeshes) {
    CEntityState state;
    vdl::gfxScnObj vehicle = MakeSceneObject("vehicle");
    vdl::gfxScnObj vehicleLow = MakeSceneObject("vehicle low");
    vdl::gfxScnObj wreck = MakeSceneObject("wreck");
    vdl::gfxScnObj wreckLow = MakeSceneObject("wreck low");
    state.SetGfxScnObj(eMeshVehicle, vehicle);
    state.SetGfxScnObj(eMeshVehicleLow, vehicleLow);
    state.SetGfxScnObj(eMeshDestroyed, wreck);
    state.SetGfxScnObj(eMeshDestroyedLow, wreckLow);
    state.SetVisible(true);
    state.ShowDestroyedMesh();
    EXPECT_EQ(state.GetGfxScnObj(eMeshVehicle).Get(), wreck.Get());
    EXPECT_EQ(state.GetGfxScnObj(eMeshVehicleLow).Get(), wreckLow.Get());
    EXPECT_EQ(state.GetGfxScnObj(eMeshDestroyed).Get(), vehicle.Get());
    EXPECT_EQ(state.GetGfxScnObj(eMeshDestroyedLow).Get(), vehicleLow.Get());
    // The entity is at full detail, so of the four meshes only the full wreck may show.
    EXPECT_TRUE(wreck.IsVisible());
    EXPECT_FALSE(wreckLow.IsVisible());
    EXPECT_FALSE(vehicle.IsVisible());
    EXPECT_FALSE(vehicleLow.IsVisible());
}

// The shadow is set down by the stored distance to the floor and tilted until its up axis matches
// the floor's normal. In the air it is hidden.
TEST(EntityStateVisuals, ShadowLiesOnTheFloorAlongItsNormal) {
    const struct {
        const char* name;
        bool onFloor;
        // The normal may have any length. (0, -3, 4) has length 5 and must tilt the shadow like
        // (0, -0.6, 0.8).
        GVec3<float> normal;
    } cases[] = {
        {"flat floor", true, GVec3<float>(0.0f, 0.0f, 1.0f)},
        {"slope", true, GVec3<float>(0.6f, 0.0f, 0.8f)},
        {"unnormalised slope", true, GVec3<float>(0.0f, -3.0f, 4.0f)},
        {"in the air", false, GVec3<float>(0.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        CEntityState state;
        vdl::gfxScnObj shadow = MakeSceneObject("shadow");
        state.SetGfxScnObj(eMeshShadow, shadow);
        state.SetPhyPosQuat(vdl::GPosQuat<float>(GVec3<float>(4.0f, 5.0f, 10.0f),
                                                 vdl::numeric::TQuaternion<float>::Identity()));
        // The floor lies 0.9 below the physics position, at a height of 10 - 0.9 = 9.1.
        state.SetPhy2Floor(0.9f);
        state.SetOnFloor(c.onFloor, c.normal);
        // The shadow is switched on beforehand, so the row in the air shows that UpdateShadow
        // itself hides it.
        shadow.SetVisible(true, true);
        state.UpdateShadow();
        EXPECT_EQ(shadow.IsVisible(), c.onFloor) << c.name;
        // The pose is not checked for a hidden shadow.
        if (!c.onFloor) {
            continue;
        }
        const vdl::GPosQuat<float> pose = shadow.GetFrame().GetPosRot();
        EXPECT_NEAR(pose.mPos.x, 4.0f, 1e-5f) << c.name;
        EXPECT_NEAR(pose.mPos.y, 5.0f, 1e-5f) << c.name;
        // 9.1 + 0.05 = 9.15, so the shadow lies slightly above the floor and not in the same plane
        // with it.
        EXPECT_NEAR(pose.mPos.z, 10.0f - 0.9f + 0.05f, 1e-5f) << c.name;
        // The shadow's up axis: q (0, 0, 1) q*.
        const auto& q = pose.mQuat;
        // This is the third column of the rotation matrix of a unit quaternion. Only this axis is
        // compared, so a turn of the shadow about the normal is left open.
        const GVec3<float> up(2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x),
                              1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        const float length = std::sqrt(c.normal.x * c.normal.x + c.normal.y * c.normal.y + c.normal.z * c.normal.z);
        EXPECT_NEAR(up.x, c.normal.x / length, 1e-5f) << c.name;
        EXPECT_NEAR(up.y, c.normal.y / length, 1e-5f) << c.name;
        EXPECT_NEAR(up.z, c.normal.z / length, 1e-5f) << c.name;
    }
}

// Tries the sources in their order: a laser helper under the weapon's mesh, then the shoot origin
// with the eye data's aim, then the shoot origin straight ahead.
TEST(EntityStateVisuals, LaserComesFromTheHelperElseFromTheShootOrigin) {
    const struct {
        const char* name;
        const char* helper;  // under the weapon mesh, "" for none
        bool eye;
        // An x of 0 stands for the state's own shoot origin, which the check below looks up. A
        // helper row therefore needs a nonzero x here.
        GVec3<float> origin;
        GVec3<float> direction;
    } cases[] = {
        // The helper's -y axis turned -90 degrees about x: up.
        {"helper of other entities", "helper_laser_lw", false, GVec3<float>(1.0f, 2.0f, 3.0f), GVec3<float>(0.0f, 0.0f, 1.0f)},
        {"the player's helper is not theirs", "helper_laser_hg", true, GVec3<float>(), GVec3<float>(0.6f, 0.0f, 0.8f)},
        {"no helper, eye data", "", true, GVec3<float>(), GVec3<float>(0.6f, 0.0f, 0.8f)},
        {"no helper, no eye: forward", "", false, GVec3<float>(), GVec3<float>(0.0f, -1.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        CEntityState state;
        vdl::dtl::CRefPtr<CWeapon> rifle = Weapon("rifle", 5, 5);
        state.SetWeapon(eWeaponPrimary0, rifle.Get());
        vdl::gfxScnObj mesh = MakeSceneObject("rifle");
        // A row without a helper still gets a child named "other", so the search must go by name
        // and not take whatever hangs under the mesh.
        vdl::gfxScnObj helper = MakeSceneObject(c.helper[0] != '\0' ? c.helper : "other");
        mesh.GetFrame().Link(helper.GetFrame());
        helper.GetFrame().SetPos(GVec3<float>(1.0f, 2.0f, 3.0f));
        state.SetWeaponMesh(eWeaponPrimary0, mesh);
        state.SelectWeapon(eWeaponPrimary0);
        // Kept well away from the helper's (1, 2, 3), so a result from the wrong source is easily
        // told apart.
        state.SetPhyPosQuat(vdl::GPosQuat<float>(GVec3<float>(10.0f, 0.0f, 0.0f),
                                                 vdl::numeric::TQuaternion<float>::Identity()));
        if (c.eye) {
            // The expected aim runs from the entity's position (10, 0, 0) to the second point (13,
            // 0, 4): (3, 0, 4) / 5 = (0.6, 0, 0.8). Measured from the first point it would be (3,
            // 0, 2.5), a flatter line.
            state.SetEyeData(GVec3<float>(10.0f, 0.0f, 1.5f), GVec3<float>(13.0f, 0.0f, 4.0f));
        }
        GVec3<float> direction;
        GVec3<float> origin;
        // Both arguments are filled in by the call, the direction first and the origin second.
        // They have the same type, so the compiler would not notice a swap.
        state.GetLaserPosDirection(direction, origin);
        const GVec3<float> expectedOrigin = c.origin.x != 0.0f ? c.origin : state.GetShootOrigin();
        EXPECT_NEAR(origin.x, expectedOrigin.x, 1e-5f) << c.name;
        EXPECT_NEAR(origin.y, expectedOrigin.y, 1e-5f) << c.name;
        EXPECT_NEAR(origin.z, expectedOrigin.z, 1e-5f) << c.name;
        EXPECT_NEAR(direction.x, c.direction.x, 1e-4f) << c.name;
        EXPECT_NEAR(direction.y, c.direction.y, 1e-4f) << c.name;
        EXPECT_NEAR(direction.z, c.direction.z, 1e-4f) << c.name;
    }
}

// Shown, a driver appears in its vehicle unless the vehicle hides it; the
// vehicle mesh in use shows; with a gunner node the character mesh not in
// use stays hidden. The shadow is shown either way.
TEST(EntityStateVisuals, VisibleDriverSitsInItsVehicleUnlessHidden) {
    const struct {
        const char* name;
        bool hideDriver;
        bool gunner;
        bool low;
        // The expected visibility of the two character meshes and the two vehicle meshes, each
        // pair ordered full, then low.
        bool full, lowShown, vehicle, vehicleLow;
    } cases[] = {
        {"driver and vehicle", false, false, false, true, false, true, false},
        {"hidden driver", true, false, false, false, false, true, false},
        {"low detail, gunner node", false, true, true, false, true, false, true},
    };
    for (const auto& c : cases) {
        CEntityState state;
        vdl::gfxScnObj full = MakeSceneObject("full");
        vdl::gfxScnObj low = MakeSceneObject("low");
        vdl::gfxScnObj car = MakeSceneObject("car");
        vdl::gfxScnObj carLow = MakeSceneObject("car_low");
        vdl::gfxScnObj shadow = MakeSceneObject("shadow");
        vdl::dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
        vehicle->mHideOriginalMesh = c.hideDriver;
        // An empty name means the vehicle has no gunner node.
        vehicle->mGunnerNode = TEntityName(c.gunner ? "gunner" : "");
        state.SetVehicle(vehicle.Get());
        state.SetGfxScnObj(eMeshCharacter, full);
        state.SetGfxScnObj(eMeshCharacterLow, low);
        state.SetGfxScnObj(eMeshVehicle, car);
        state.SetGfxScnObj(eMeshVehicleLow, carLow);
        state.SetGfxScnObj(eMeshShadow, shadow);
        state.SetLODDistance(1.0f);
        // 5 is past the switch distance of 1 and selects low detail, 0 keeps full. It runs after
        // the meshes are set, since without a low mesh the detail would stay full.
        state.UpdateLOD(c.low ? 5.0f : 0.0f);
        state.SetVisible(true);
        EXPECT_EQ(full.IsVisible(), c.full) << c.name;
        EXPECT_EQ(low.IsVisible(), c.lowShown) << c.name;
        EXPECT_EQ(car.IsVisible(), c.vehicle) << c.name;
        EXPECT_EQ(carLow.IsVisible(), c.vehicleLow) << c.name;
        EXPECT_TRUE(shadow.IsVisible()) << c.name;
        // Hiding the entity hides both pairs of meshes but leaves the shadow as it was.
        state.SetVisible(false);
        EXPECT_FALSE(full.IsVisible() || low.IsVisible() || car.IsVisible() || carLow.IsVisible()) << c.name;
        EXPECT_TRUE(shadow.IsVisible()) << c.name;
        // The vehicle is declared after the state and so goes first at the end of the loop. The
        // state lets go of it before that.
        state.SetVehicle(nullptr);
    }
}

// The muzzles that flash are those of the current class: 1 while slot 1 is
// current, 0 otherwise, 2 more with a vehicle.
TEST(EntityStateVisuals, MuzzleClassFollowsTheSlotAndTheVehicle) {
    CEntityState state;
    vdl::gfxScnObj first = MakeSceneObject("first");
    vdl::gfxScnObj second = MakeSceneObject("second");
    vdl::gfxScnObj turret = MakeSceneObject("turret");
    // Classes 0, 1 and 2 get a muzzle each and class 3 none, so slot 1 with a vehicle, 1 + 2 = 3,
    // has nothing to flash.
    state.AddMuzzle(0, eMeshCharacter, first);
    state.AddMuzzle(1, eMeshCharacter, second);
    state.AddMuzzle(2, eMeshVehicle, turret);
    const struct {
        int32_t slot;
        bool vehicle;
        uint32_t muzzleClass;
        // Null when no muzzle is expected. The comparison below then requires all three to be
        // hidden.
        const vdl::gfxScnObj* shown;
    } cases[] = {{eWeaponPrimary0, false, 0, &first},
                 {eWeaponPrimary1, false, 1, &second},
                 {eWeaponHandGrenade, false, 0, &first},
                 {eWeaponPrimary0, true, 2, &turret},
                 {eWeaponPrimary1, true, 3, nullptr}};
    for (const auto& c : cases) {
        state.SelectWeapon(c.slot);
        // The new vehicle is handed straight to the state, and the test keeps no pointer to it.
        state.SetVehicle(c.vehicle ? new CVehicle() : nullptr);
        EXPECT_EQ(state.GetCurrentMuzzleClass(), c.muzzleClass) << c.slot << " " << c.vehicle;
        state.SetMuzzleVisibility(true);
        EXPECT_EQ(CEntityStateProbe(state).IsFlashActive(), c.shown != nullptr) << c.slot << " " << c.vehicle;
        state.UpdateMuzzle();
        for (const vdl::gfxScnObj* muzzle : {&first, &second, &turret}) {
            EXPECT_EQ(muzzle->IsVisible(), muzzle == c.shown) << c.slot << " " << c.vehicle;
        }
        // Ends the flash, which would otherwise have a frame left to run into the next row.
        state.SetMuzzleVisibility(false);
    }
    state.SetVehicle(nullptr);
}

// The laser: traced from the origin along the weapon's range, shortened to
// the hit (one unit short of the player), the hit entity recorded, and the
// "sniper_trace" effect started once, then moved; it goes with the sight.
TEST(EntityStateVisuals, LaserTracesToWhatItHitsAndKeepsOneEffect) {
    // A level whose ray traces return a prepared hit and whose effect calls go to a log, so both
    // ends of the laser update can be read.
    struct CLaserLevel : gr4test::FakeEntityLevel {
        CLaserLevel() {
            // The lambda keeps a pointer to this level, so the object must stay where it was built
            // and must not be copied while the function is in use.
            mStandInRays.mTrace = [this](const TTraceRayParameters& params, TTraceRayResults& out) {
                // Each ray is noted before the answer is given, so the test can check its
                // direction and length.
                mRays.push_back(params.ray);
                out = mHit;
                return true;
            };
        }
        CFXManager* GetFX() const override { return &mFX; }
        // Declared before mFX, which is built with it: members are constructed in the order of
        // their declaration.
        gr4test::TCallLog mLog;
        mutable gr4test::RecordingFX mFX{mLog};
        TTraceRayResults mHit;
        mutable std::vector<GVec3<float>> mRays;
    } level;
    // The number the next effect gets, and so the 7 found in the state and in the log lines.
    level.mFX.mNextId = 7;
    // Entities made with CEntity::New are deleted by hand at the end, unlike the OwnedEntity used
    // elsewhere.
    CEntity shooter = CEntity::New();
    CEntity player = CEntity::New();
    player.SetType(eEntityPlayer);
    shooter.SetType(eEntityEnemy);
    shooter.SetLevel(&level);
    CEntityState& state = shooter.GetState();
    vdl::dtl::CRefPtr<CWeapon> sniper = Weapon("sniper", 5, 5);
    sniper->mLaserSight = true;
    sniper->mLaserOn = true;
    sniper->mLaserRange = 20.0f;
    state.SetWeapon(eWeaponPrimary0, sniper.Get());
    state.SelectWeapon(eWeaponPrimary0);
    // A fixed point as the origin keeps the entity's pose out of the numbers below.
    state.SetShootOrigin(eShootOriginPoint, GVec3<float>(0.0f, 0.0f, 1.0f));

    UpdateWeaponLaser(state);  // nothing in the way
    // One update traces one ray. Asserted, as the next line reads the first entry.
    ASSERT_EQ(level.mRays.size(), 1u);
    // The ray holds direction and length in one: forward (0, -1, 0) times the range of 20.
    EXPECT_NEAR(level.mRays[0].y, -20.0f, 1e-5f) << "forward, the laser's range long";
    EXPECT_EQ(state.GetLaserEffect(), 7);
    EXPECT_NEAR(level.mFX.mDestination.y, -20.0f, 1e-5f);
    EXPECT_FALSE(state.GetLaserTarget());

    level.mHit.hit = true;
    level.mHit.entity = player;
    // The hit is 5 ahead of the origin, and one unit is taken off because it is the player: the
    // beam ends at y = -4.
    level.mHit.point = GVec3<float>(0.0f, -5.0f, 1.0f);
    UpdateWeaponLaser(state);
    EXPECT_EQ(state.GetLaserTarget(), player);
    EXPECT_NEAR(level.mFX.mDestination.y, -4.0f, 1e-5f) << "one unit short of the player";
    // Switching the laser off on the weapon is enough. The next update removes the effect and sets
    // the stored id back to -1.
    sniper->mLaserOn = false;
    UpdateWeaponLaser(state);
    EXPECT_EQ(state.GetLaserEffect(), -1);
    // The effect is added once and only gets its destination in the first update. The second moves
    // the same id, position first and then destination, and the last one removes it. A second
    // AddLocalEffect would mean an effect left behind.
    EXPECT_EQ(level.mLog, (gr4test::TCallLog{"fx.AddLocalEffect sniper_trace", "fx.SetEffectDestination 7",
                                             "fx.SetEffectPosition 7", "fx.SetEffectDestination 7",
                                             "fx.RemoveEffect 7"}));
    player.Delete();
    shooter.Delete();
}

// Random weapon, slot, mesh, detail, view and type changes: after each, the
// kept current weapon and main-object answer match the plain lookups.
TEST(EntityStateVisuals, KeptWeaponAndMainObjectFollowEveryChange) {
    // Shared by all seeds and held here, so the raw pointers given to the slots stay valid
    // whatever the state drops.
    vdl::dtl::CRefPtr<CWeapon> weapons[3] = {Weapon("rifle", 5, 5), Weapon("pistol", 5, 5), Weapon("knife", 0, 0)};
    vdl::gfxScnObj meshes[3] = {MakeSceneObject("a"), MakeSceneObject("b"), MakeSceneObject("c")};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        gr4test::OwnedEntity owner;
        CEntityState& state = owner->mState;
        // Seeded with the loop's number, so a failure can be run again from the seed, step and op
        // in its message.
        std::mt19937 random(seed);
        // Both ends are included, so pick(0, 8) gives nine operations and pick(-1, 2) one of the
        // three entries or -1 for none.
        auto pick = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
        for (int step = 0; step < 300; ++step) {
            const int32_t op = pick(0, 8);
            switch (op) {
                case 0: {
                    // Drawn in a statement of its own. Two picks within one argument list could
                    // run in either order, and the sequence would then depend on the compiler.
                    const int32_t which = pick(-1, 2);
                    // The slot runs from -1 to eWeaponCount, one past each end, so calls with an
                    // invalid slot are mixed in. The mesh types below are drawn likewise.
                    state.SetWeapon(pick(-1, eWeaponCount), which < 0 ? nullptr : weapons[which].Get());
                    break;
                }
                case 1: state.RemoveWeapon(pick(-1, eWeaponCount)); break;
                case 2: state.SelectWeapon(pick(-2, eWeaponCount)); break;
                // Stores in one case of four and restores in the others, so restores without a
                // store before them occur as well.
                case 3: pick(0, 3) == 0 ? state.StoreCurrentWeapons() : state.RestoreWeapons(); break;
                case 4:
                // Shares its code with case 4, which makes mesh changes twice as frequent as a
                // single operation.
                case 5: {
                    const int32_t which = pick(-1, 2);
                    state.SetGfxScnObj(pick(-1, eMeshCount), which < 0 ? vdl::gfxScnObj() : meshes[which]);
                    break;
                }
                case 6: state.ShowDestroyedMesh(); break;
                case 7: state.UpdateLOD(float(pick(0, 14))); break;
                default:
                    if (pick(0, 1) == 0) {
                        state.SetVehicleFirstPerson(pick(0, 1) == 1);
                    } else {
                        // The field is written directly, without SetType, so the state gets no
                        // call about it, and its main-object answer has to hold for the new type
                        // even so.
                        owner->mType = pick(0, 1) == 0 ? eEntityPlayer : eEntityEnemy;
                    }
                    break;
            }
            const int32_t slot = state.GetCurrentSlot();
            // Compared after each step, not only at the end, as a later change could renew a stale
            // pointer and hide the fault. An empty slot must give null on both sides.
            ASSERT_EQ(state.GetCurrentWeapon(), state.GetWeapon(slot).Get())
                << "seed " << seed << " step " << step << " op " << op << ": the weapon of slot " << slot;
            // HasMainObject is the kept answer and GetMainObject the lookup. They must agree also
            // when the mesh in use was taken away or the view changed.
            ASSERT_EQ(state.HasMainObject(), !state.GetMainObject().IsEmpty())
                << "seed " << seed << " step " << step << " op " << op << ": the main object's presence";
        }
    }
}

}  // namespace
