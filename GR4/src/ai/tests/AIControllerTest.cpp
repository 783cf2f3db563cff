// The AI controller: its behaviour changes (a request names the slot it
// replaces, and only the two slots there are take one; with the wait flag
// once the old state is ready to finish), the hit alarm, the switched-off
// soldier, the debug switch, both behaviours run each tick and a driver's
// moves handed to its vehicle.
#include <gtest/gtest.h>

#include <string>

#include "AIHarness.h"
#include "ai/CAILibrary.h"
#include "core/CSingleton.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "TestProbes.h"

namespace {

using namespace aitest;

// Every slot value meets a new controller that has only its main behaviour, so slot 0 shows a
// replacement, slot 1 the filling of an empty place, and the other values must leave both as they
// were.
TEST(AIController, ABehaviourChangeTakesSlotZeroOrOneAndIgnoresEveryOther) {
    guitest::TextRes first("{ .states { .hold { .type idle .params { .time [ 10. 0. ] } } } .initial_state hold }");
    guitest::TextRes second("{ .states { .wait { .type idle .params { .time [ 10. 0. ] } } } .initial_state wait }");
    CAILibrary& library = CSingleton<CAILibrary>::Get();
    library.AddBehaviour(TEntityName("first"), first.Root());
    library.AddBehaviour(TEntityName("second"), second.Root());
    struct TCase {
        uint32_t slot;
        const char* main;
        const char* secondary;
    };
    // 2 is the first value past the end. 0x80000000 and 0xFFFFFFFF turn negative when read as
    // signed (the latter is -1), so a signed test for "less than 2" would let them through to the
    // slots.
    const TCase cases[] = {
        {0u, "second", ""},  {1u, "first", "second"}, {2u, "first", ""},
        {9u, "first", ""},   {255u, "first", ""},     {0x80000000u, "first", ""},
        {0xFFFFFFFFu, "first", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.slot);
        AIRun run;
        run.Soldier(At(0, 0));
        CAIController* controller = run.LoadController("{ .behaviour first }");
        ASSERT_NE(controller, nullptr);
        TBehaviourChange change;
        change.mBehaviour = TEntityName("second");
        // The slot travels in the request's general value field; the wait flag is left at its
        // default, and the change is expected within the same update.
        change.mValue = c.slot;
        CEntityIntention& intention = run.mSoldier.GetIntention();
        intention.AddAction(eActionChangeBehaviour).mPayload = change;
        controller->UpdateIntention(run.mSoldier.GetAwareness(), intention);
        const CBehaviour* main = controller->GetBehaviour(eBehaviourMain);
        const CBehaviour* secondary = controller->GetBehaviour(eBehaviourSecond);
        // The main behaviour is dereferenced below, so a null has to end the test here. The
        // secondary may rightly be null and is then compared as an empty name.
        ASSERT_NE(nullptr, main);
        EXPECT_EQ(TEntityName(c.main), CBehaviourProbe(*main).GetName());
        EXPECT_EQ(TEntityName(c.secondary),
                  secondary != nullptr ? CBehaviourProbe(*secondary).GetName() : TEntityName());
        EXPECT_FALSE(intention.HasAction(eActionChangeBehaviour)) << "the request is taken";
        // A refused request does not stay pending for later ticks.
        controller->UpdateIntention(run.mSoldier.GetAwareness(), intention);
        EXPECT_EQ(TEntityName(c.main), CBehaviourProbe(*controller->GetBehaviour(eBehaviourMain)).GetName());
    }
    // The library is a singleton and outlives this test, while the two texts its behaviours were
    // added from are locals. It is emptied before they go.
    CAILibraryProbe::Clear(library);
}

// "hold" never finishes within the tests; "quick" finishes its idle after
// 3 ticks; "spot" moves from its state "s" to "t" on its first update.
class AIControllerTable : public ::testing::Test {
protected:
    // Runs before each test of the fixture, when the texts below are already parsed. It places the
    // soldier but loads no controller: mController stays null until a test sets it.
    void SetUp() override {
        CAILibrary& library = CSingleton<CAILibrary>::Get();
        library.AddBehaviour(TEntityName("hold"), mHold.Root());
        library.AddBehaviour(TEntityName("quick"), mQuick.Root());
        library.AddBehaviour(TEntityName("spot"), mSpot.Root());
        mRun.Soldier(At(0, 0));
    }
    // Called even when an ASSERT ended the test early, so the singleton library does not carry
    // these names into the next test.
    void TearDown() override { CAILibraryProbe::Clear(CSingleton<CAILibrary>::Get()); }
    // Only posts the request; nothing changes until the next Tick. Slot and wait flag keep their
    // defaults, which the switched-off test expects to replace the main behaviour in a single
    // update.
    void Request(const char* name) {
        TBehaviourChange change;
        change.mBehaviour = TEntityName(name);
        mRun.mSoldier.GetIntention().AddAction(eActionChangeBehaviour).mPayload = change;
    }
    // One step of the controller alone, without a tick of the level. It needs mController and
    // works on the fixture's own soldier, so tests that build a local run per row call
    // UpdateIntention themselves.
    void Tick() {
        mController->UpdateIntention(mRun.mSoldier.GetAwareness(), mRun.mSoldier.GetIntention());
    }
    // An empty slot reads as an empty string, so tests can compare names without a null check.
    std::string Slot(int32_t type) const {
        const CBehaviour* behaviour = mController->GetBehaviour(type);
        return behaviour != nullptr ? CBehaviourProbe(*behaviour).GetName().GetText() : "";
    }

    // The texts are declared ahead of mRun and so are destroyed after it, which keeps them alive
    // as long as a controller loaded from them may exist.
    guitest::TextRes mHold{"{ .states { .h { .type idle .params { .time [ 100. 0. ] } } } .initial_state h }"};
    // At 30 ticks a second 0.1 s are 3 ticks, the number the waiting test builds on.
    guitest::TextRes mQuick{"{ .states { .q { .type idle .params { .time [ 0.1 0. ] } } } .initial_state q }"};
    // A link with an empty block has no condition to fail, so it is taken on the first update.
    guitest::TextRes mSpot{"{ .states { .s { .type blank .links [ t { } ] } .t { .type blank } } .initial_state s }"};
    AIRun mRun;
    CAIController* mController = nullptr;
};

// The controller loads whole or not at all. An unknown secondary refuses it even though the
// primary is good, and a valid secondary does not stand in for a missing primary.
TEST_F(AIControllerTable, LoadsThePrimaryAndTheOptionalSecondary) {
    struct TCase {
        const char* definition;
        bool loads;
        const char* primary;
        const char* secondary;
    };
    const TCase cases[] = {
        {"{ .behaviour hold }", true, "hold", ""},
        {"{ .behaviour hold .behaviour_2 spot }", true, "hold", "spot"},
        {"{ .behaviour hold .behaviour_2 none }", false, "", ""},
        {"{ .behaviour none }", false, "", ""},
        {"{ .behaviour_2 spot }", false, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.definition);
        // Hides nothing of the fixture but its use: each row needs a soldier without a controller
        // from the row before, so mRun is left alone.
        AIRun run;
        run.Soldier(At(0, 0));
        CAIController* controller = run.LoadController(c.definition);
        ASSERT_EQ(controller != nullptr, c.loads);
        if (controller != nullptr) {
            EXPECT_EQ(CBehaviourProbe(*controller->GetBehaviour(eBehaviourMain)).GetName(), TEntityName(c.primary));
            const CBehaviour* secondary = controller->GetBehaviour(eBehaviourSecond);
            EXPECT_EQ(secondary != nullptr ? CBehaviourProbe(*secondary).GetName() : TEntityName(),
                      TEntityName(c.secondary));
        }
    }
    EXPECT_STREQ(CAIController::GetBehaviourTypeName(0), "primary");
    EXPECT_STREQ(CAIController::GetBehaviourTypeName(1), "secondary");
    // An index past the two slots gives a printable name, not a null.
    EXPECT_STREQ(CAIController::GetBehaviourTypeName(2), "unknown");
}

// Starts each row in "quick", whose idle ends by itself, and records the first tick on which the
// slot holds something else.
TEST_F(AIControllerTable, ChangesWaitForTheOldStateOnlyWithTheFlag) {
    struct TCase {
        const char* what;
        bool wait;
        const char* second;  // a second request before tick 2, or null
        uint32_t tickChanged;
        const char* result;
    };
    // The idle fills ticks 1 to 3, so a waiting change lands on tick 4. The later request for
    // "spot" lands on tick 4 too: it takes over the place of the waiting one without starting the
    // wait again. "none" is not in the library, and the old behaviour is gone all the same,
    // leaving the slot empty.
    const TCase cases[] = {
        {"at once", false, nullptr, 1, "hold"},
        {"waiting for the idle's 3 ticks", true, nullptr, 4, "hold"},
        {"a later request replaces a waiting one", true, "spot", 4, "spot"},
        {"one that cannot be made empties the slot", false, "none", 1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        AIRun run;
        run.Soldier(At(0, 0));
        CAIController* controller = run.LoadController("{ .behaviour quick }");
        ASSERT_NE(controller, nullptr);
        // Both requests of a row go through here and share its wait flag, so the replacing one
        // waits as well.
        auto request = [&](const char* name) {
            TBehaviourChange change;
            change.mBehaviour = TEntityName(name);
            change.mValue = 0;
            change.mFlag = c.wait;
            run.mSoldier.GetIntention().AddAction(eActionChangeBehaviour).mPayload = change;
        };
        auto slot = [&] {
            const CBehaviour* behaviour = controller->GetBehaviour(eBehaviourMain);
            return std::string(behaviour != nullptr ? CBehaviourProbe(*behaviour).GetName().GetText() : "");
        };
        request("hold");
        uint32_t changed = 0;
        for (uint32_t tick = 1; tick <= 6; ++tick) {
            // Posted between the first and second updates, while "hold" is still waiting for the
            // idle to end.
            if (tick == 2 && c.second != nullptr) {
                request(c.second);
            }
            controller->UpdateIntention(run.mSoldier.GetAwareness(), run.mSoldier.GetIntention());
            // An emptied slot reads as "" and so counts as changed, which the row with "none"
            // needs. Only the first change is recorded; the loop runs on to tick 6 so that the
            // final comparison also shows the result lasting.
            if (changed == 0 && slot() != "quick") {
                changed = tick;
            }
            // Reached only on ticks that still wait. The old behaviour must report itself as
            // changing on each of them, or one of its own links could carry it on to another state
            // and delay its end.
            if (changed == 0) {
                EXPECT_TRUE(CBehaviourProbe(*controller->GetBehaviour(eBehaviourMain)).IsChanging())
                    << "no links while waiting";
            }
        }
        EXPECT_EQ(changed, c.tickChanged);
        EXPECT_EQ(slot(), c.result);
    }
}

// A hit alerts (cause 6, the "alertness_notify_on_hit" delay), unless it took
// a soldier at full life from its maximum to exactly 0.
TEST_F(AIControllerTable, AHitRaisesTheAlarmUnlessItKilledAtOnce) {
    struct TCase {
        float life;
        float damage;
        int32_t alertness;
        bool alarm;
    };
    // 100 - 100 leaves exactly 0 from full life: a silent kill, no alarm. 105 - 100 leaves 5, and
    // 100 - 40 leaves 60, so both alarm. A soldier already alerted raises none, and neither does a
    // hit of 0 damage.
    const TCase cases[] = {
        {100, 100, eAlertnessAwake, false}, {105, 100, eAlertnessAwake, true}, {100, 40, eAlertnessAwake, true},
        {100, 40, eAlertnessAlerted, false}, {100, 0, eAlertnessAwake, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.life) + " - " + std::to_string(c.damage));
        AIRun run;
        run.Soldier(At(0, 0));
        // Set by hand, so that the 45 read back from the alarm shows the delay coming from the
        // level's parameters.
        run.mLevel.mParams.mAlertnessNotifyOnHit = 45;
        CAIController* controller = run.LoadController("{ .behaviour hold }");
        ASSERT_NE(controller, nullptr);
        CEntityState& state = run.mSoldier.GetState();
        // Life and alertness go in before the damage, since the controller judges the hit against
        // them.
        state.SetLife(c.life);
        state.SetAlertness(c.alertness, eAlertCauseStage, -1);
        state.AddDamage(0, eEntityPlayer, c.damage, GVec3<float>(5, 0, 0), GVec3<float>(0, 0, 0), nullptr, false, true);
        controller->UpdateIntention(run.mSoldier.GetAwareness(), run.mSoldier.GetIntention());
        // Null when no alertness change was posted. The cause is compared as well, so a change
        // posted for another reason does not pass as the hit alarm.
        const TAlertnessChange* alarm = run.mSoldier.GetIntention().GetAction(eActionSetAlertness).Get<TAlertnessChange>();
        const bool hit = alarm != nullptr && alarm->mCause == eAlertCauseHitReceived;
        EXPECT_EQ(hit, c.alarm);
        if (hit) {
            EXPECT_EQ(alarm->mDelay, 45);
        }
    }
}

// While asleep the controller must leave requests where they are, neither acting on them nor
// dropping them. The same three requests are then met by an awake soldier.
TEST_F(AIControllerTable, ASwitchedOffSoldierReadsNoRequest) {
    mController = mRun.LoadController("{ .behaviour quick }");
    ASSERT_NE(mController, nullptr);
    CEntityIntention& intention = mRun.mSoldier.GetIntention();
    mRun.mSoldier.GetState().SetAlertness(eAlertnessSleeping, eAlertCauseStage, -1);
    Request("hold");
    intention.AddAction(eActionTeleport).mPayload = GVec3<float>(3, 0, 0);
    intention.AddAction(eActionShowAIDebug).mPayload = 1.0f;
    Tick();
    for (EActionType type : {eActionChangeBehaviour, eActionTeleport, eActionShowAIDebug}) {
        EXPECT_TRUE(intention.HasAction(type)) << type;
    }
    EXPECT_EQ(Slot(eBehaviourMain), "quick");
    EXPECT_FALSE(CAIControllerProbe(*mController).IsShowingDebug());
    // Nothing is posted again before the next Tick, so what happens there comes from the requests
    // kept through the sleep. The behaviour change and the debug switch are used up, the teleport
    // is not.
    mRun.mSoldier.GetState().SetAlertness(eAlertnessAwake, eAlertCauseStage, -1);
    Tick();
    EXPECT_EQ(Slot(eBehaviourMain), "hold");
    EXPECT_TRUE(CAIControllerProbe(*mController).IsShowingDebug()) << "1.0 turns the debug lines on";
    EXPECT_FALSE(intention.HasAction(eActionShowAIDebug));
    EXPECT_TRUE(intention.HasAction(eActionTeleport)) << "the teleport stays for the entity";
    // The switch follows the value: a request carrying 0 turns the lines off and does not merely
    // toggle them.
    intention.AddAction(eActionShowAIDebug).mPayload = 0.0f;
    Tick();
    EXPECT_FALSE(CAIControllerProbe(*mController).IsShowingDebug());
}

TEST_F(AIControllerTable, BothBehavioursRunEachTick) {
    mController = mRun.LoadController("{ .behaviour hold .behaviour_2 spot }");
    ASSERT_NE(mController, nullptr);
    // Loading enters the initial state without running an update, so "s" is still current. One
    // Tick must then bring "t", which can only come from the secondary being run along with the
    // main behaviour.
    EXPECT_EQ(CBehaviourProbe(*mController->GetBehaviour(eBehaviourSecond)).GetCurrentState()->mName, TEntityName("s"));
    Tick();
    EXPECT_EQ(CBehaviourProbe(*mController->GetBehaviour(eBehaviourSecond)).GetCurrentState()->mName, TEntityName("t"));
}

// A soldier in a vehicle walks like any other (physics mode 1); the vehicle
// reads where it stands, takes the move and the look of the tick and posts
// its own step toward the point.
TEST_F(AIControllerTable, ADriverHandsItsMovesToTheVehicle) {
    mController = mRun.LoadController("{ .behaviour hold }");
    ASSERT_NE(mController, nullptr);
    CEntityState& state = mRun.mSoldier.GetState();
    // Starts without physics, so the mode 1 found at the end must have been posted during the tick
    // and is not a leftover.
    state.SetPhysicsMode(0);
    dtl::CRefPtr<CVehicle> jeep(new CVehicle());
    jeep->mTurningInPlace = false;
    // The vehicle gets the driver's state to read his place from; the position is set on the state
    // alone, and the vehicle must pick it up during the tick.
    jeep->mEntityState = &state;
    state.SetVehicle(jeep.Get());
    state.SetPhyPosQuat(At(3, 4));
    CEntityIntention& intention = mRun.mSoldier.GetIntention();
    // Ten units from the driver along yaw 0. The look point lies elsewhere, so a mix-up of the two
    // would show.
    const GVec3<float> target = GVec3<float>(3, 4, 0) + Yaw2Direction(0.0f) * 10.0f;
    const GVec3<float> look(-20, 4, 1);
    intention.AddAction(eActionVehicleMoveTo).mPayload = target;
    intention.AddAction(eActionVehicleLookAt).mPayload = look;
    Tick();
    EXPECT_EQ(jeep->mPosition, GVec3<float>(3, 4, 0)) << "the vehicle starts from the driver's place";
    // Both vehicle actions must be used up in the tick. What stays in the intention is the
    // ordinary move, speed and physics mode that the vehicle posts for the soldier.
    EXPECT_FALSE(intention.HasAction(eActionVehicleMoveTo));
    EXPECT_FALSE(intention.HasAction(eActionVehicleLookAt));
    EXPECT_TRUE(jeep->mLookAtSet);
    EXPECT_EQ(jeep->mLookAt, look);
    const GVec3<float>* step = intention.GetAction(eActionMoveTo).Get<GVec3<float>>();
    ASSERT_NE(step, nullptr) << "the vehicle posts its move";
    EXPECT_GT(Length(*step - GVec3<float>(3, 4, 0)), 0.0f);
    // The way was 10 long at the start, so any step that gets closer leaves less. Together with
    // the check above, this rules out standing still and moving away without fixing the step's
    // length.
    EXPECT_LT(Length(target - *step), 10.0f) << "a step toward the point";
    const float* speed = intention.GetAction(eActionSetSpeed).Get<float>();
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(*speed, 100.0f);
    const uint32_t* mode = intention.GetAction(eActionSetPhysicsMode).Get<uint32_t>();
    ASSERT_NE(mode, nullptr) << "a seated soldier is not left without physics";
    EXPECT_EQ(*mode, 1u);
    // The soldier belongs to the fixture and outlives the local pointer to the jeep, so the
    // vehicle is taken off him while it still exists.
    state.SetVehicle(nullptr);
}

// The first heard sound of the "alert_sounds" list alerts the soldier; a
// grenade and a sniper's shot are called out, only through a chatter
// manager that has its effects.
TEST(AIBehaviourAlarm, GrenadesAndSniperShotsAreCalledOut) {
    // A sound together with the class of the weapon that made it; the class decides whether a shot
    // is called out.
    struct THeard {
        int32_t sound;
        int32_t weaponClass;
    };
    struct TCase {
        const char* what;
        const char* sounds;
        std::vector<THeard> heard;
        bool chatterReady;
        const char* chatter;  // null: none
    };
    // The order of the "alert_sounds" list decides, not the order of hearing, so both mixed rows
    // hear the sounds in the reverse of the list. With the shot listed first, the rifle's shot is
    // the alarm and the grenade goes without a call; with the grenade listed first, it wins over
    // the sniper's shot.
    const std::vector<TCase> cases = {
        {"a sniper's shot", "player_shoot", {{eAISoundPlayerShoot, eWeaponClassSniper}}, true, "chatter 5"},
        {"a rifle's shot", "player_shoot", {{eAISoundPlayerShoot, eWeaponClassAssault}}, true, nullptr},
        {"a grenade", "player_projectile", {{eAISoundPlayerProjectile, eWeaponClassGrenade}}, true, "chatter 4"},
        {"both, the shot listed first",
         "player_shoot player_projectile",
         {{eAISoundPlayerProjectile, eWeaponClassGrenade}, {eAISoundPlayerShoot, eWeaponClassAssault}},
         true,
         nullptr},
        {"both, the grenade listed first",
         "player_projectile player_shoot",
         {{eAISoundPlayerShoot, eWeaponClassSniper}, {eAISoundPlayerProjectile, eWeaponClassGrenade}},
         true,
         "chatter 4"},
        {"a sniper's shot without chatter effects", "player_shoot", {{eAISoundPlayerShoot, eWeaponClassSniper}},
         false, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        AIRun run;
        run.Soldier(At(0, 0));
        // Without Init the chatter manager has no effects. Such a row must still raise the alarm
        // and lacks only the call.
        if (c.chatterReady) {
            ASSERT_TRUE(run.mLevel.mChatter.Init(&run.mLevel.mFX));
        }
        run.Load(std::string("{ .states { .wait { .type blank } } .initial_state wait .alert_sounds [ ") + c.sounds +
                 " ] }");
        run.mBefore = [&](uint32_t tick) {
            if (tick == 2) {
                for (const THeard& heard : c.heard) {
                    run.mSoldier.GetState().AddSoundHeard(heard.sound, At(5, 0).mPos, 25.0f, heard.weaponClass);
                }
            }
        };
        // Nothing is heard on tick 1; the sounds of tick 2 decide.
        run.Run(2);
        // Exactly one alarm in every row, also where two sounds are heard on the same tick.
        EXPECT_EQ(1u, run.Count("SetAlertness(3/11)"));
        // The bare word counts calls of whatever number, so a second or wrong call fails here; the
        // check below then settles which one it was.
        EXPECT_EQ(c.chatter != nullptr ? 1u : 0u, run.Count("chatter "));
        if (c.chatter != nullptr) {
            EXPECT_EQ(1u, run.Count(c.chatter));
        }
    }
}

// The AI log names each alarm sound the soldier hears, also when it is
// already alerted, so that a link the sound takes (idle to cover on a shot)
// never shows without its cause.
TEST(AIBehaviourAlarm, EveryAlarmSoundHeardIsLogged) {
    // An awake soldier is alerted by the shot and an alerted one has nothing to raise, yet both
    // must give the same log lines.
    for (int32_t alertness : {int32_t(eAlertnessAwake), int32_t(eAlertnessAlerted)}) {
        SCOPED_TRACE(alertness == eAlertnessAlerted ? "alerted" : "awake");
        AIRun run;
        run.Soldier(At(0, 0)).GetState().SetAlertness(alertness, eAlertCauseStage, -1);
        // The same sound is on the alarm list and on the link, so a single shot has to produce
        // both log lines within one tick.
        run.Load("{ .states { .wait { .type blank .links [ run { .sound_heard [ player_shoot ] } ] }"
                 " .run { .type blank } } .initial_state wait .alert_sounds [ player_shoot ] }");
        run.mBefore = [&](uint32_t tick) {
            if (tick == 2) {
                run.mSoldier.GetState().AddSoundHeard(eAISoundPlayerShoot, At(5, 0).mPos, 25.0f, eWeaponClassAssault);
            }
        };
        CBehaviour::sLogStates = true;
        // The capture encloses just the run, and it is ended before the comparison so that a
        // failure message reaches the real output.
        testing::internal::CaptureStdout();
        run.Run(2);
        const std::string log = testing::internal::GetCapturedStdout();
        // Read after the run, whose last tick is the one with the shot, so it is the number both
        // lines must carry.
        const std::string tick = std::to_string(run.mLevel.GetElapsedTicks());
        // Searched as one piece, so the link's line must follow its cause directly; two separate
        // searches would miss a swapped order.
        const std::string lines =
            "soldier: heard player_shoot at tick " + tick + "\nsoldier: link wait -> run at tick " + tick;
        EXPECT_NE(log.find(lines), std::string::npos) << log;
    }
}

}  // namespace
