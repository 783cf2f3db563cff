// The short states under the scripted animator, each a golden trace: idle
// with its relax animation and call-out, alerted, hit and search, reloading
// in and out of cover, changing weapons and behaviours, the vehicle turret's
// volley, and the corpse from its fall to its removal out of sight.
#include <gtest/gtest.h>

#include "AIHarness.h"
#include "ai/CAIChangeStates.h"
#include "ai/CAIIdleState.h"
#include "ai/CAILibrary.h"
#include "core/CSingleton.h"
#include "factory/CEntityFactory.h"
#include "scene/CVehicle.h"
#include "tests/ProgressRecorders.h"
#include "TestProbes.h"

namespace {

using namespace aitest;

TArea* Cover(AIRun& run, float halfHeight) {
    return run.mLevel.mMap.AddArea(AREA_COVER, TLogicStr("cover_a"), At(0, 0, halfHeight),
                                   GVec3<float>(0.5f, 1.5f, halfHeight));
}

// Idle for 3 s: the idle animation at once, the relax animation with 45
// ticks left, the call-out; the relax mark keeps it past its time.
TEST(AIIdle, RelaxesHalfWayAndWaitsForTheRelaxToEnd) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Player(At(0, 40));
    run.mLevel.mMap.AddArea(AREA_PATROL, TLogicStr("patrol_a"), At(0, 0, 1.0f), GVec3<float>(2, 2, 1));
    run.Load(
        "{ .states { .rest { .type idle .params { .time [ 3. 0. ] .anim [ stand_a stand_b ] .relax_anims [ stretch ]"
        " .relax_prob 1 .chatter_prob 1 } .links [ rest { .finished [ ] } ] } } .initial_state rest }");
    run.mVisible = false;
    run.mAnimator->At(88, {"relax"}).At(95, {});
    run.Run(100);
    run.ExpectTrace("idle_relax");
    EXPECT_EQ(run.FirstTick("SetAnimation(stretch)"), 45u) << "45 of 90 ticks left";
    EXPECT_EQ(run.Count("SetAnimation(stand_"), 2u) << "once, and once more after the relax";
    EXPECT_EQ(run.FirstTick("{chatter.remove"), 95u) << "the relax mark held it past tick 90";
    EXPECT_EQ(run.Count("{chatter 6}"), 2u);
    EXPECT_EQ(run.Count("{chatter.remove"), 1u) << "the line is removed when the state is left";
}

TEST(AIAlertedHitSearch, EachReactsThenFinishes) {
    AIRun run;
    run.Soldier(At(0, 0));
    CEntity player = run.Player(At(5, 5));
    run.Load(
        "{ .states {"
        " .start { .type blank .links [ alert { } ] }"
        " .alert { .type alerted .params { .alert_next_stage true } .links [ hurt { .finished [ ] } ] }"
        " .hurt { .type hit .links [ look { .finished [ ] } ] }"
        " .look { .type search .params { .anim look_around .time [ 2. 0. ] } .links [ look2 { .finished [ ] } ] }"
        " .look2 { .type search .params { .anim look_around } .links [ start { .finished [ ] } ] } }"
        " .initial_state start }");
    run.mSoldier.GetState().SetWeapon(eWeaponPrimary0, AIRun::Weapon(eWeaponClassSniper).Get());
    run.mAnimator->At(3, {"alerted"}).At(8, {});
    run.mBefore = [&](uint32_t tick) {
        if (tick == 100) {
            run.mSoldier.GetState().SetLaserTarget(player);
        }
    };
    run.Run(100);
    run.ExpectTrace("alerted_hit_search");
    EXPECT_EQ(run.Count("SetAnimation(alert_next_stage)"), 1u);
    EXPECT_EQ(run.Count("SetAnimation(receive_impact)"), 1u);
    EXPECT_EQ(run.FirstTick("look2") - run.FirstTick("look |"), 60u) << "a search of 2 s";
    EXPECT_EQ(run.Count("PlayAnimation(look_around)"), 1u) << "a search after a search does not restart it";
    EXPECT_EQ(run.Count("SetAlertness(3/12)"), 1u) << "the laser touched the player";
    EXPECT_FALSE(SceneWeapon(run.mSoldier.GetState().GetCurrentWeapon())->mLaserOn) << "left off after the search";
}

// In middle cover the soldier settles into the cover pose (giving up after
// 5 ticks without its marks), then reloads until the magazine is full.
TEST(AIReload, InMiddleCoverThenForced) {
    AIRun run;
    run.Soldier(At(0, 0)).GetState().GetCurrentWeapon()->mLoadedBullets = 0;
    Cover(run, 0.5f);
    run.Load(
        "{ .states { .reload { .type reload .links [ after { .finished [ ] } ] } .after { .type blank } }"
        " .initial_state reload }");
    run.Run(250);
    run.ExpectTrace("reload_middle_cover");
    EXPECT_EQ(run.FirstTick("SetAnimation(reload)"), 7u) << "the sixth update of the cover phase";
    EXPECT_EQ(run.FirstTick(" Reload"), 7u + 241u);
    EXPECT_EQ(run.Count("SetAnimationMode(mode_cover-)"), 1u) << "undone on leaving";
    EXPECT_EQ(run.mSoldier.GetState().GetCurrentWeapon()->mLoadedBullets, 30u);
}

// In low cover it crouches (probability 1) and reloads on the next tick; the
// reload ends when the magazine holds rounds and the "reload" mark ends.
TEST(AIReload, CrouchedInLowCoverUntilTheMarkEnds) {
    AIRun run;
    run.Soldier(At(0, 0)).GetState().GetCurrentWeapon()->mLoadedBullets = 0;
    Cover(run, 0.25f);
    run.Load(
        "{ .states { .reload { .type reload .params { .crouch_probability 1 } .links [ after { .finished [ ] } ] }"
        " .after { .type blank } } .initial_state reload }");
    run.mAnimator->At(2, {"reload"}).At(20, {});
    run.mBefore = [&](uint32_t tick) {
        if (tick == 12) {
            run.mSoldier.GetState().Reload();
        }
    };
    run.Run(24);
    run.ExpectTrace("reload_low_cover");
    EXPECT_EQ(run.FirstTick("after"), 20u);
    EXPECT_EQ(run.Count("SetCrouch(0.7500)"), 1u);
    EXPECT_EQ(run.Count("SetCrouch(0.0000)"), 1u) << "stands up on leaving";
}

TEST(AIReload, InTheOpenAtOnce) {
    AIRun run;
    run.Soldier(At(0, 0)).GetState().GetCurrentWeapon()->mLoadedBullets = 0;
    run.mSoldier.GetState().GetCurrentWeapon()->mSpareBullets = 0;
    run.Load("{ .states { .reload { .type reload } } .initial_state reload }");
    run.Tick();
    EXPECT_EQ(run.Count("SetAnimation(reload)"), 1u);
    EXPECT_EQ(run.mSoldier.GetState().GetCurrentWeapon()->mSpareBullets, 30u) << "an AI soldier never runs dry";
}

// Slot 0 to slot 1: "swap_weapon", then the swap forced on the 30th waiting
// tick; the new weapon, empty with an empty reserve, is refilled and reloaded.
TEST(AIChangeWeapon, SwapsForcesAndReloads) {
    AIRun run;
    run.Soldier(At(0, 0));
    dtl::CRefPtr<CWeapon> pistol = AIRun::Weapon(eWeaponClassPistol, 12, "pistol");
    pistol->mLoadedBullets = 0;
    pistol->mSpareBullets = 0;
    run.mSoldier.GetState().SetWeapon(eWeaponPrimary1, pistol.Get());
    run.Load("{ .states { .swap { .type change_weapon } } .initial_state swap }");
    run.Run(34);
    run.ExpectTrace("change_weapon");
    EXPECT_EQ(run.FirstTick("SwapWeapon"), 31u);
    EXPECT_EQ(run.mSoldier.GetState().GetCurrentSlot(), eWeaponPrimary1);
    EXPECT_EQ(pistol->mLoadedBullets, 12u);
    EXPECT_TRUE(run.Current()->mFinished);
}

// The controller replaces the behaviour the change-behaviour state names.
TEST(AIChangeBehaviour, ControllerTakesTheNamedBehaviour) {
    guitest::TextRes first(
        "{ .states { .wait { .type blank .links [ go { .time_from_last_activation [ 0.1 ] } ] }"
        " .go { .type change_behaviour .params { .dest second .leave_vehicle true } } } .initial_state wait }");
    guitest::TextRes second("{ .states { .hold { .type idle .params { .time [ 10. 0. ] } } } .initial_state hold }");
    CAILibrary& library = CSingleton<CAILibrary>::Get();
    library.AddBehaviour(TEntityName("first"), first.Root());
    library.AddBehaviour(TEntityName("second"), second.Root());
    {
        AIRun run;
        run.Soldier(At(0, 0));
        CAIController* controller = run.LoadController("{ .behaviour first }");
        ASSERT_NE(controller, nullptr);
        run.Run(8);
        run.ExpectTrace("change_behaviour");
        EXPECT_EQ(CBehaviourProbe(*controller->GetBehaviour(eBehaviourMain)).GetName(), TEntityName("second"));
        EXPECT_EQ(run.Count("LeaveVehicle"), 1u);
        EXPECT_EQ(run.Count("ChangeBehaviour(second/0)"), 1u);
    }
    CAILibraryProbe::Clear(library);
}

// The turret turns onto the target (at once, as the stand-in turret does),
// the secondary weapon is taken for a near target and one volley fired.
// The soldier at the origin on a turret, the player 13 m straight ahead of
// the gun (a turret without turret nodes fires along its heading); the
// turret's gun, a heavy assault weapon of 50 rounds, is its primary.
dtl::CRefPtr<CVehicle> MountTurret(AIRun& run, dtl::CRefPtr<CWeapon>* gun) {
    run.Soldier(At(0, 0));
    run.Player(At(0, -13));
    CEntity carrier = run.NewEntity(eEntityPickupItem, "turret", At(0, 0));
    dtl::CRefPtr<CVehicle> turret(new CVehicle());
    turret->mOwner = carrier;
    run.mSoldier.GetState().SetVehicle(turret.Get());
    *gun = AIRun::Weapon(eWeaponClassAssaultHeavy, 50, "turret_gun");
    run.mSoldier.GetState().SetWeapon(eWeaponPrimary0, gun->Get());
    return turret;
}

TEST(AIVehicleShoot, TurretVolleyWithTheSecondaryWeapon) {
    AIRun run;
    dtl::CRefPtr<CWeapon> gun;
    dtl::CRefPtr<CVehicle> turret = MountTurret(run, &gun);
    gun->mSecondary = TEntityName("turret_launcher");
    gun->mAmmoType = CWeapon::eAmmoHeat;
    run.Load(
        "{ .states { .fire { .type vehicle_shoot .params { .aim_time [ 1. 0. ] .alt_shoot_time [ 0.5 0. ] } } }"
        " .initial_state fire }");
    run.Run(24);
    run.ExpectTrace("vehicle_shoot");
    EXPECT_EQ(run.Count("SetAnimation(shootburst)"), 15u) << "the secondary's 0.5 s";
    EXPECT_EQ(run.Count("SetAnimationMode(mode_weapon2-)"), 0u) << "kept until the state is left";
    EXPECT_EQ(turret->mActiveWeapon, 1);
    EXPECT_TRUE(run.Current()->mFinished);
    run.Current()->OnFinish(TEntityName(), CAIState::eAIStateNone, run.mSoldier.GetAwareness(),
                            run.mSoldier.GetIntention());
    EXPECT_EQ(turret->mActiveWeapon, 0);
}

// A heat weapon's shooting update resets its heat and overheating (the
// turret gun never stays overheated in AI hands); another keeps its heat
// and cools only by its ticks.
TEST(AIVehicleShoot, HeatWeaponsAreResetOnEveryShootingUpdate) {
    for (const bool heat : {true, false}) {
        SCOPED_TRACE(heat ? "heat ammunition" : "rounds");
        AIRun run;
        dtl::CRefPtr<CWeapon> gun;
        const dtl::CRefPtr<CVehicle> turret = MountTurret(run, &gun);
        gun->mAmmoType = heat ? CWeapon::eAmmoHeat : CWeapon::eAmmoRounds;
        gun->mHeatLimit = 1000;
        gun->mHeat = 600;
        gun->mOverheated = true;
        run.Load("{ .states { .fire { .type vehicle_shoot .params { .aim_time [ 1. 0. ] } } } .initial_state fire }");
        run.Run(12);
        ASSERT_GT(run.Count("SetAnimation(shootburst)"), 0u) << "the state shot";
        if (heat) {
            EXPECT_EQ(gun->mHeat, 0u) << "a shooting update resets the heat";
            EXPECT_FALSE(gun->mOverheated);
        } else {
            EXPECT_GT(gun->mHeat, 500u) << "only the ticks' cooling";
            EXPECT_TRUE(gun->mOverheated);
        }
    }
}

// A soldier dying in a death-animation area it faces falls by the area's
// animation; the fall's end drops its weapons; out of the player's view for
// more than 4 s the body is removed.
TEST(AICorpse, DeathAreaFallWeaponDropAndRemoval) {
    AIRun run;
    run.Soldier(At(0, 0, 0.0f, 0.0f));
    CEntity player = run.Player(At(0, 10, 0.0f, 0.0f));
    TArea* place = run.mLevel.mMap.AddArea(AREA_DEATH_ANIMATION, TLogicStr("DeathAnimation_balcony"),
                                           GPosQuat<float>(GVec3<float>(0, 0, 1), Yaw2Quat(-1.5707964f)),
                                           GVec3<float>(2, 1, 1));
    guitest::TextRes templates("{ .pickup_weapon { .type pickup_item } }");
    CEntityFactory factory;
    factory.SetTemplateTable(eEntityClassEnemy, templates.Root());
    factory.SetLevel(&run.mLevel);
    run.mLevel.mMaker = &factory;
    run.Load(
        "{ .states { .live { .type blank .links [ dead { .check_dead [ ] } ] } .dead { .type corpse } }"
        " .initial_state live }");
    run.mAnimator->At(0, {}, false).At(8, {}, true);
    run.mBefore = [&](uint32_t tick) {
        if (tick == 2) {
            run.mSoldier.GetState().SetLife(0.0f);
        }
        // The player looks at the body until tick 20, then away.
        const GVec3<float> eye = player.GetState().GetPhyPosQuat().mPos;
        player.GetState().SetEyeData(eye, tick < 20 ? GVec3<float>(0, 0, 0) : GVec3<float>(0, 20, 0));
    };
    run.Run(145);
    run.ExpectTrace("corpse");
    run.mLevel.mMaker = nullptr;  // the factory goes before the run
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(run.Count("PlayAnimation(balcony)"), 1u) << "the animation its name gives";
    EXPECT_EQ(run.Count("SetAnimation(death)"), 0u) << "the area's fall, not the death tag";
    EXPECT_EQ(run.Count("SetPhysicsMode(0x80000002)"), 1u);
    ASSERT_EQ(run.mLevel.mAdopted.size(), 1u) << "its weapons lie on the ground";
    EXPECT_EQ(run.FirstTick("dead:2"), 10u) << "the fall ends with its animation (tick 8)";
    EXPECT_FALSE(run.mSoldier.GetAwareness().HasWeapons());
    EXPECT_EQ(run.FirstTick("Destroy"), 20u + 120u) << "121 ticks out of view";
}

// The death mode by the damage that killed: explosions from in front and
// behind, the shotgun, a headshot, a running and a standing body, the knife
// behind (its achievement), and a source at the soldier's own place.
TEST(AICorpse, DeathModeFollowsTheKillingDamage) {
    const struct {
        int32_t weaponClass;
        GVec3<float> source;
        bool headshot;
        bool running;
        bool knifeBack;
        const char* mode;
        const char* look;
    } cases[] = {
        {eWeaponClassExplosion, GVec3<float>(0, -5, 0), false, false, false, "mode_death_explosion_front",
         "LookAt(0.00,-10.00,0.00)"},
        {eWeaponClassExplosion, GVec3<float>(0, 5, 0), false, false, false, "mode_death_explosion_back",
         "LookAt(0.00,-10.00,0.00)"},
        {eWeaponClassShotgun, GVec3<float>(3, 0, 0), false, false, false, "mode_death_shotgun", nullptr},
        {eWeaponClassSniper, GVec3<float>(3, 0, 0), true, false, false, "mode_death_headshot", nullptr},
        {eWeaponClassAssault, GVec3<float>(3, 0, 0), false, true, false, "mode_death_", "LookAt(3.00,0.00,0.00)"},
        {eWeaponClassPistol, GVec3<float>(3, 0, 0), false, false, false, "mode_death_", nullptr},
        {eWeaponClassKnife, GVec3<float>(3, 0, 0), false, false, true, nullptr, nullptr},
        {eWeaponClassAssault, GVec3<float>(0, 0, 0), false, false, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        AIRun run;
        run.Soldier(At(0, 0, 0.0f, 0.0f));
        run.Load("{ .states { .dead { .type corpse } } .initial_state dead }");
        dtl::CRefPtr<CWeapon> weapon = AIRun::Weapon(c.weaponClass);
        CEntityState& state = run.mSoldier.GetState();
        state.AddDamage(1, eEntityPlayer, 1000.0f, c.source, GVec3<float>(0, 0, 0), weapon.Get(), c.headshot, true);
        if (c.running) {
            state.RecordPhyPose(At(0.3f, 0));
        }
        if (c.knifeBack) {
            run.mAnimator->SetMode(TEntityName("mode_death_knife_back"), true);
        }
        progresstest::AchievementRecorder achievements;
        run.Tick();
        const std::string& line = run.mTrace.front();
        SCOPED_TRACE(line);
        EXPECT_NE(line.find("SetAnimation(death)"), std::string::npos);
        EXPECT_EQ(line.find("SetAnimationMode(") != std::string::npos, c.mode != nullptr);
        if (c.mode != nullptr) {
            EXPECT_NE(line.find(std::string("SetAnimationMode(") + c.mode), std::string::npos);
        }
        EXPECT_EQ(line.find("LookAt(") != std::string::npos, c.look != nullptr);
        if (c.look != nullptr) {
            EXPECT_NE(line.find(c.look), std::string::npos);
        }
        EXPECT_EQ(achievements.mUnlocked, c.knifeBack ? std::vector<int>{SP_Hangman} : std::vector<int>{})
            << "only a knife kill from behind reaches the hangman";
    }
}

// A headshot picks "mode_death_headshot_front" twice as often as the other.
TEST(AICorpse, HeadshotPickIsWeighted) {
    const CAICorpseState::TDeathMode modes[] = {{"mode_death_headshot", 0.25f}, {"mode_death_headshot_front", 0.5f}};
    numeric::CAdditiveRandom draws(11);
    int front = 0;
    for (int i = 0; i < 3000; ++i) {
        front += std::string(CAICorpseState::PickDeathMode(modes, 2, draws)) == "mode_death_headshot_front" ? 1 : 0;
    }
    EXPECT_NEAR(front / 3000.0, 2.0 / 3.0, 0.03);
}

}  // namespace
