#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "entity/CEntityImpl.h"
#include "EntityFakes.h"
#include "scene/CHUD.h"
#include "scene/CVehicle.h"
#include "scene/tests/FXFixture.h"
#include "TestProbes.h"

using vdl::GVec3;
using vdl::GR4::CFXManagerProbe;
using vdl::GR4::CVehicle;
using vdl::GR4::TEntityName;

namespace {

const char* const kEffects =
    "{ .tank_smoke { .timeToLive 0 } .tank_dust { .timeToLive 0 .max_instances 2 .particle_params { .max_particles 8 } }"
    "  .tank_fire { .timeToLive 0 } .tank_blast { .timeToLive 0 }"
    "  .can_spin { .sound { .file @\"sounds/fx/alarm.wav\" .loop true } .timeToLive 0 }"
    "  .can_stop { .sound @\"sounds/fx/debris.wav\" .timeToLive 0 } }";

// The player at (0, -5, 0) and an AI gunner at (4, 0, 0).
const char* const kLevel =
    "{ .entities [ { .name me .type player .position <0. -5. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    "  { .name gunner .type enemy .position <4. 0. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }";

class VehicleEffects : public fxtest::FXFixture {
protected:
    void SetUp() override {
        FXFixture::SetUp();
        Load(kEffects, kLevel);
    }
    CVehicle& Board(vdl::GR4::CEntityImpl* rider, const std::string& keys) {
        // The previous vehicle keeps locks on its text: it goes first.
        if (mRider != nullptr) mRider->mState.SetVehicle(nullptr);
        vehicle = vdl::dtl::CRefPtr<CVehicle>();
        mText.reset(new guitest::TextRes(keys));
        vehicle = vdl::dtl::CRefPtr<CVehicle>(new CVehicle());
        vehicle->Load(mText->Root());
        vehicle->Init(TEntityName("tank"), rider->mState.GetPhyPosQuat());
        rider->mState.SetVehicle(vehicle.Get());
        mRider = rider;
        return *vehicle;
    }
    vdl::GR4::CEntityImpl* Gunner() { return mLevel->GetEntities().Find(TEntityName("gunner")).GetImpl(); }
    void TearDown() override {
        if (mRider != nullptr) mRider->mState.SetVehicle(nullptr);
        vehicle = vdl::dtl::CRefPtr<CVehicle>();
        FXFixture::TearDown();
    }
    std::string Name(uint32_t id) {
        const auto* effect = CFXManagerProbe(Fx()).GetEffect(id);
        return effect != nullptr ? effect->mName.GetText() : "gone";
    }
    std::unique_ptr<guitest::TextRes> mText;
    vdl::dtl::CRefPtr<CVehicle> vehicle;
    vdl::GR4::CEntityImpl* mRider = nullptr;
};

}  // namespace

// A vehicle's carrier takes damage only from the weapons the vehicle lists
// (the arena tank's explosives), from any weapon when it lists none, and
// never without a weapon; a hit it takes reaches the vehicle's effects.
TEST_F(VehicleEffects, OnlyWeaponsTheVehicleListsDamageItsCarrier) {
    vdl::GR4::CEntityImpl* gunner = Gunner();
    ASSERT_NE(gunner, nullptr);
    const std::string effects = " .damage_life 60. .damage_FX tank_smoke .suspension_damaged 0.";
    const std::string explosives = "{ .weapons_vulnerable_to [ rocket grenade grenade_launcher explosion "
                                   "c4_explosive air_strike ]" + effects + " }";
    const std::string open = "{" + effects + " }";
    // Held by the damage record: weapons live on the heap.
    auto weapon = [](const char* name, const char* weaponClass) {
        vdl::dtl::CRefPtr<vdl::GR4::CWeapon> w(new vdl::GR4::CWeapon(TEntityName(name)));
        w->mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName(weaponClass));
        return w;
    };
    const auto rifle = weapon("m4", "assault"), rocket = weapon("rpg", "rocket"), grenade = weapon("frag", "grenade");
    ASSERT_GE(rifle->mClass, 0);
    ASSERT_GE(rocket->mClass, 0);
    ASSERT_GE(grenade->mClass, 0);
    struct Case {
        const char* name;
        const std::string& keys;
        vdl::GR4::CWeapon* weapon;
        bool damaged;
    };
    const Case cases[] = {
        {"rifle on the explosives-only tank", explosives, rifle.Get(), false},
        {"rocket on the explosives-only tank", explosives, rocket.Get(), true},
        {"grenade on the explosives-only tank", explosives, grenade.Get(), true},
        {"no weapon on the explosives-only tank", explosives, nullptr, false},
        {"rifle on a vehicle with no list", open, rifle.Get(), true},
        {"no weapon on a vehicle with no list", open, nullptr, false},
    };
    for (const Case& c : cases) {
        CVehicle& tank = Board(gunner, c.keys);
        vdl::GR4::CEntityState& state = gunner->mState;
        state.SetLife(60.001f);
        state.AddDamage(0, vdl::GR4::eEntityPlayer, 0.5f, GVec3<float>(0, -5, 0), GVec3<float>(), c.weapon, false,
                        true);
        EXPECT_EQ(state.GetLife() < 60.0f, c.damaged) << c.name << ": life " << state.GetLife();
        EXPECT_EQ(state.GetLife() == 60.001f, !c.damaged) << c.name;
        EXPECT_EQ(tank.mDamageEffect != 0u, c.damaged) << c.name << ": the vehicle's effects follow the hit";
        state.ClearDamage();
    }
}

// A hit through the entity's damage starts the smoke below "damage_life"; a
// hit below both lives starts the fire too, never a second smoke; healed, the
// smoke fades out and only then can a new hit start it again.
TEST_F(VehicleEffects, DamageAndFireStartOnceBelowTheirLivesAndFadeWhenHealed) {
    vdl::GR4::CEntityImpl* gunner = Gunner();
    ASSERT_NE(gunner, nullptr);
    CVehicle& tank = Board(gunner, "{ .damage_life 60. .damage_FX tank_smoke .fire_damage_life 20."
                                   " .fire_damage_FX tank_fire .suspension_damaged 0. }");
    vdl::GR4::CEntityState& state = gunner->mState;
    // Just above the damage life: any hit through the entity's damage path
    // (whatever the difficulty's factors make of its points) goes below.
    tank.SetDamageFX(60.0f, 0.0f, GVec3<float>(1, 0, 0));
    EXPECT_EQ(tank.mDamageEffect, 0u) << "not below the damage life";
    state.SetLife(60.001f);
    vdl::dtl::CRefPtr<vdl::GR4::CWeapon> rifle(new vdl::GR4::CWeapon(TEntityName("m4")));
    rifle->mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName("assault"));
    state.AddDamage(0, vdl::GR4::eEntityPlayer, 0.5f, GVec3<float>(0, -5, 0), GVec3<float>(), rifle.Get(), false,
                    true);
    ASSERT_LT(state.GetLife(), 60.0f);
    ASSERT_NE(tank.mDamageEffect, 0u) << "AddDamage reports the hit to the vehicle";
    EXPECT_EQ(Name(tank.mDamageEffect), "tank_smoke");
    EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(tank.mDamageEffect)->mPosition, state.GetPhyPosQuat().mPos)
        << "no smoke helper: at the entity";
    EXPECT_TRUE(CFXManagerProbe(Fx()).GetEffect(tank.mDamageEffect)->mLocalParticles);
    EXPECT_EQ(tank.mFireEffect, 0u);

    const uint32_t smoke = tank.mDamageEffect;
    tank.SetDamageFX(10.0f, 40.0f, GVec3<float>(1, 0, 0));
    EXPECT_EQ(tank.mDamageEffect, smoke) << "one smoke while it lives";
    ASSERT_NE(tank.mFireEffect, 0u);
    EXPECT_EQ(Name(tank.mFireEffect), "tank_fire");

    // Healed: both fade (kept while they fade), then their ids clear.
    state.SetLife(100.0f);
    tank.UpdateDamageEffects();
    EXPECT_EQ(tank.mDamageEffect, smoke) << "fading, still followed";
    Run(8000);
    tank.UpdateDamageEffects();
    EXPECT_EQ(tank.mDamageEffect, 0u) << "faded out";
    EXPECT_EQ(tank.mFireEffect, 0u);
    tank.SetDamageFX(50.0f, 5.0f, GVec3<float>(1, 0, 0));
    EXPECT_NE(tank.mDamageEffect, 0u) << "a new hit starts it again";
    EXPECT_EQ(tank.mFireEffect, 0u);
    // Leaving removes both.
    tank.OnFinish();
    EXPECT_EQ(tank.mDamageEffect, 0u);
}

// The AI driver's death leaves the vehicle when asked, plays the death effect
// on the driver and silences the engine.
TEST_F(VehicleEffects, AIDeathLeavesPlaysItsEffectAndSilencesTheEngine) {
    vdl::GR4::CEntityImpl* gunner = Gunner();
    ASSERT_NE(gunner, nullptr);
    CVehicle& tank = Board(gunner, "{ .leave_vehicle_on_death true .death_fx tank_blast }");
    tank.mSoundStateValue = CVehicle::eSoundIdle;
    gunner->mIntention.AllDone();
    tank.OnAIDeath(gunner->mAwareness, gunner->mIntention);
    EXPECT_TRUE(gunner->mIntention.HasAction(vdl::GR4::eActionLeaveVehicle));
    EXPECT_EQ(tank.mSoundStateValue, CVehicle::eSoundNone);
    bool blast = false;
    for (uint32_t id = 1; id < 4096; ++id) {
        const auto* effect = CFXManagerProbe(Fx()).GetEffect(id);
        blast = blast || (effect != nullptr && effect->mName == TName("tank_blast") && effect->mEntity == gunner);
    }
    EXPECT_TRUE(blast) << "the death effect on the driver";

    CVehicle& stays = Board(gunner, "{ }");
    gunner->mIntention.AllDone();
    stays.OnAIDeath(gunner->mAwareness, gunner->mIntention);
    EXPECT_FALSE(gunner->mIntention.HasAction(vdl::GR4::eActionLeaveVehicle));
}

// One shot spins the cannon at 0.5, slowing by 0.925 a tick: at or above 0.3
// for six updates, below it in the seventh, when the spin-down sound replaces
// the spinning one. An AI driver's cannon spins silently.
TEST_F(VehicleEffects, OneShotSpinsTheCannonForSixTicksAndOnlyThePlayersIsHeard) {
    const char* keys = "{ .cannon Tank_01_Cannon .sounds { .cannon_moving can_spin .cannon_deaccelerate can_stop } }";
    for (const bool player : {true, false}) {
        SCOPED_TRACE(player ? "player" : "AI");
        Board(player ? Player() : Gunner(), keys);
        CVehicle& tank = *vehicle;
        vdl::GR4::CEntityAwareness& awareness = mRider->mAwareness;
        awareness.SetLastShotResult(1);
        std::vector<std::string> heard;
        for (int tick = 1; tick <= 8; ++tick) {
            tank.UpdateCannon();
            awareness.SetLastShotResult(0);
            heard.push_back(tank.mCannonEffect == -1 ? "" : Name(uint32_t(tank.mCannonEffect)));
            EXPECT_EQ(tank.mCannonSpinSpeed >= 0.3f, tick <= 6) << "tick " << tick;
        }
        const std::vector<std::string> expected =
            player ? std::vector<std::string>{"can_spin", "can_spin", "can_spin", "can_spin", "can_spin", "can_spin",
                                              "can_stop", "can_stop"}
                   : std::vector<std::string>(8, "");
        EXPECT_EQ(heard, expected);
        EXPECT_LT(tank.mCannonSpinAngle, 0.0f) << "the cannon turned";
        mRider->mState.SetVehicle(nullptr);
    }
}

// One dust effect per movement helper found, following it while the vehicle
// lives; a dead vehicle's fade out, and they start again when it lives again.
TEST_F(VehicleEffects, MovementEffectsFollowTheirHelpersWhileTheVehicleLives) {
    vdl::GR4::CEntityImpl* gunner = Gunner();
    ASSERT_NE(gunner, nullptr);
    vdl::gfxScnObj top = gr4test::MakeSceneObject("Tank");
    vdl::gfxScnObj left = gr4test::MakeSceneObject("dust_l"), right = gr4test::MakeSceneObject("dust_r");
    top.GetFrame().Link(left.GetFrame());
    top.GetFrame().Link(right.GetFrame());
    left.GetFrame().SetPos(GVec3<float>(-1.0f, 2.0f, 0.0f));
    right.GetFrame().SetPos(GVec3<float>(1.0f, 2.0f, 0.0f));
    gunner->mState.SetGfxScnObj(vdl::GR4::eMeshVehicle, top);
    CVehicle& tank = Board(gunner, "{ .movementFX { .FX_Name tank_dust .Helpers [ dust_l missing dust_r ] } }");
    vdl::GR4::CEntityIntention& intention = gunner->mIntention;
    intention.AllDone();
    tank.UpdateIntention(intention);
    ASSERT_EQ(tank.mMovementEffects.size(), 2u) << "the helpers found";
    for (size_t i = 0; i < 2; ++i) {
        const auto* dust = CFXManagerProbe(Fx()).GetEffect(uint32_t(tank.mMovementEffects[i]));
        ASSERT_NE(dust, nullptr);
        EXPECT_EQ(dust->mName, TName("tank_dust"));
        EXPECT_EQ(dust->mPosition, (i == 0 ? left : right).GetFrame().GetPos()) << i;
    }
    right.GetFrame().SetPos(GVec3<float>(1.0f, 3.0f, 0.0f));
    tank.UpdateIntention(intention);
    EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(uint32_t(tank.mMovementEffects[1]))->mPosition, right.GetFrame().GetPos())
        << "followed";

    // The dust's emission follows the distance the rider moved in its last
    // tick over "max_speed" (0.25), full from there on; none without a
    // "max_speed".
    vdl::GR4::CParticleSystem* dust = Fx().GetEffectParticleSystem(uint32_t(tank.mMovementEffects[0]));
    ASSERT_NE(dust, nullptr);
    const struct {
        float moved, maxSpeed, factor;
    } rates[] = {{0.0f, 0.25f, 0.0f}, {0.125f, 0.25f, 0.5f}, {0.25f, 0.25f, 1.0f}, {0.5f, 0.25f, 1.0f},
                 {0.125f, 0.0f, 0.0f}};
    for (const auto& r : rates) {
        vdl::GPosQuat<float> pose = gunner->mState.GetPhyPosQuat();
        gunner->mState.RecordPhyPose(pose);
        pose.mPos.x += r.moved;
        gunner->mState.RecordPhyPose(pose);
        tank.mMaxSpeed = r.maxSpeed;
        tank.UpdateIntention(intention);
        EXPECT_FLOAT_EQ(dust->mEmissionRateFactor, r.factor) << "moved " << r.moved << ", max " << r.maxSpeed;
    }

    gunner->mState.SetLife(0.0f);
    tank.UpdateIntention(intention);
    Run(3000);
    EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(uint32_t(tank.mMovementEffects[0])), nullptr)
        << "faded out with the vehicle";
    gunner->mState.SetLife(50.0f);
    tank.UpdateIntention(intention);
    ASSERT_EQ(tank.mMovementEffects.size(), 2u);
    EXPECT_NE(CFXManagerProbe(Fx()).GetEffect(uint32_t(tank.mMovementEffects[0])), nullptr) << "alive again";
}

// "frame" and "pickupicon" are registered with the level's HUD at Init and
// unregistered when the vehicle goes.
TEST_F(VehicleEffects, HudSpritesAreRegisteredAtInitAndReleasedWithTheVehicle) {
    vdl::GR4::CHUD* hud = mLevel->GetHUD();
    ASSERT_NE(hud, nullptr);
    guitest::TextRes keys("{ .frame { .file @\"hud/tex/skull.bin\" } .pickupicon @\"levels/arena/planks.bin\" }");
    vdl::dtl::CRefPtr<CVehicle> tank(new CVehicle());
    tank->Load(keys.Root());
    tank->Init(TEntityName("tank"), vdl::GPosQuat<float>(), nullptr, hud);
    const int32_t frame = tank->mFrameSpriteId, icon = tank->mPickupIconSpriteId;
    ASSERT_GE(frame, 0) << "the aiming frame";
    ASSERT_GE(icon, 0) << "the pick-up icon";
    EXPECT_NE(frame, icon);
    EXPECT_EQ(hud->mRegistry.mSprites[size_t(frame)].mReferences, 1);
    EXPECT_EQ(hud->mRegistry.mSprites[size_t(icon)].mReferences, 1);
    tank = vdl::dtl::CRefPtr<CVehicle>();
    EXPECT_EQ(hud->mRegistry.mSprites[size_t(frame)].mReferences, 0) << "released with the vehicle";
    EXPECT_EQ(hud->mRegistry.mSprites[size_t(icon)].mReferences, 0);

    CVehicle plain;
    plain.Init(TEntityName("plain"), vdl::GPosQuat<float>(), nullptr, hud);
    EXPECT_EQ(plain.mFrameSpriteId, -1) << "no sprite named, none registered";
    EXPECT_EQ(plain.mPickupIconSpriteId, -1);
}

// The game's tank offers its enter button with the HUD's tank silhouette.
TEST_F(VehicleEffects, TheGamesTankRegistersTheTankPictureAsItsPickUpIcon) {
    vdl::GR4::CHUD* hud = mLevel->GetHUD();
    ASSERT_NE(hud, nullptr);
    std::ifstream in(std::string(VDL_TEST_SOURCE_DIR) + "/../../content/iphone/data/vehicle_table.txt");
    ASSERT_TRUE(in.good());
    const guitest::TextRes table(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(table.Ok());
    vdl::dtl::CRefPtr<CVehicle> tank(new CVehicle());
    tank->Load(table.Root()(TEntityName("tank_01"))(TEntityName("vehicle")));
    tank->Init(TEntityName("tank_01"), vdl::GPosQuat<float>(), nullptr, hud);
    ASSERT_GE(tank->mPickupIconSpriteId, 0);
    EXPECT_EQ(hud->mRegistry.mSprites[size_t(tank->mPickupIconSpriteId)].mFile, vdl::resFileId("hud/tex/tank.bin"));
}
