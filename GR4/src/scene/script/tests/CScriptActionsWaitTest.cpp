// The waits of a mission script on a small test level: the player at the
// origin, the ally "buddy" beside it, enemies e1 and e2 in stage 1 and e3 in
// stage 2, a trigger "gate", a cover "nook", a C4 area "charge" and a patrol
// area "yard"; each wait runs through the level's own tick.
#include "scene/script/CScriptActionsWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/script/CScriptMgr.h"
#include "scene/CWeapon.h"
#include "GuiResFixture.h"
#include "ScriptLevelFixture.h"
#include "tests/ProgressRecorders.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TStr = CScriptAction::TStr;

std::string Character(const std::string& name, const char* type, float x, float y, float z = 0.0f) {
    return "{ .name " + name + " .type " + type + " .position <" + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(z) + "> .geometry { .radius 0.3 .height 1.8 } }";
}

class ScriptWaits : public scripttest::LevelScriptFixture {
public:  // the case table's steps reach the level through the fixture
    // Stage 1 round the origin, stage 2 round x = 10; the ally at
    // `allyHeight` above the ground.
    CLevelImpl& Level(float allyHeight = 0.0f, float allyX = 2.0f) {
        CLevelImpl& level = NewLevel("{ .entities [ { .name me .type player .position <0. 0. 0.> } " +
                                     Character("buddy", "ally", allyX, 0.0f, allyHeight) +
                                     Character("e1", "enemy", 1.0f, 3.0f) + Character("e2", "enemy", -1.0f, 3.0f) +
                                     Character("e3", "enemy", 11.0f, 0.0f) + " ] }");
        for (uint32_t s = 1; s <= 2; ++s) {
            EXPECT_TRUE(level.GetStages().Map().AddStage(s, At(10.0f * float(s - 1), 0.0f, 0.0f), GVec3<float>(4.9f, 5.0f, 5.0f)));
        }
        EXPECT_NE(LoadAll(), 0u);
        CLogicMap& map = level.GetLogicMap();
        mGate = map.AddArea(AREA_TRIGGER, TLogicStr("gate"), At(0, 8, 1), GVec3<float>(1, 1, 1));
        mNook = map.AddArea(AREA_COVER, TLogicStr("nook"), At(3, 0, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
        mCharge = map.AddArea(AREA_C4, TLogicStr("charge"), At(-3, 0, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
        mYard = map.AddArea(AREA_PATROL, TLogicStr("yard"), At(0, 3, 1), GVec3<float>(2, 2, 1));
        return level;
    }
    CLevelImpl& L() const { return *mLevel; }
    CEntityImpl& Get(const char* name) const { return *mLevel->GetEntities().Find(TEntityName(name)).GetImpl(); }
    void Kill(const char* name, CWeapon* weapon) {
        Get(name).mState.AddDamage(Get("me").mId, eEntityPlayer, 1.0e6f, GVec3<float>(), GVec3<float>(), weapon, false,
                                   true);
        ASSERT_LE(Get(name).mState.GetLife(), 0.0f) << name;
    }
    void Stand(const char* name, TArea* area) { Get(name).mAwareness.GetCurrentAreas().push_back(area); }

    TArea* mGate = nullptr;
    TArea* mNook = nullptr;
    TArea* mCharge = nullptr;
    TArea* mYard = nullptr;
};

// Every wait kind in one table: the action "w", what the level does before
// each tick, and the update at which the wait has its outcome (0: it still
// waits after `ticks` updates).
TEST_F(ScriptWaits, EachKindCompletesWhenItsTestHolds) {
    dtl::CRefPtr<CWeapon> rifle(new CWeapon(TEntityName("rifle_test")));
    rifle->mClass = eWeaponClassAssault;
    // Named as a template of the weapons table, of a class the filter
    // does not list.
    dtl::CRefPtr<CWeapon> enemyRifle(new CWeapon(TEntityName("enemy_rifle")));
    enemyRifle->mClass = eWeaponClassPistol;
    using TSetup = std::function<void(ScriptWaits&, int tick)>;
    const TSetup nothing = [](ScriptWaits&, int) {};
    const struct {
        const char* what;
        std::string action;
        TSetup before;
        int ticks;
        int outcomeAt;
        int outcome;
    } cases[] = {
        {"a timer of 1 s, at its 30th update", ".w { .type wait_timer .time 1.0 }", nothing, 40, 30, 2},
        {"a timer of 0.05 s (1.5 ticks), at the first", ".w { .type wait_timer .time 0.05 }", nothing, 3, 1, 2},
        {"a timer without time, at the first instead of never", ".w { .type wait_timer }", nothing, 3, 1, 2},
        {"a timer under one tick", ".w { .type wait_timer .time 0.01 }", nothing, 3, 1, 2},
        {"a trigger crossed before the wait ran", ".w { .type wait_player_trigger .trigger gate }",
         [](ScriptWaits& t, int) { t.mGate->playerEntered = true; }, 3, 1, 2},
        {"a trigger never touched", ".w { .type wait_player_trigger .trigger gate }", nothing, 5, 0, 1},
        {"inside a trigger once touched but left", ".w { .type wait_player_trigger .trigger gate .inside true }",
         [](ScriptWaits& t, int) { t.mGate->playerEntered = true; }, 5, 0, 1},
        {"inside a trigger while standing in it", ".w { .type wait_player_trigger .trigger gate .inside true }",
         [](ScriptWaits& t, int tick) {
             if (tick == 3) t.Stand("me", t.mGate);
         },
         5, 3, 2},
        {"in a trigger that is no trigger area", ".w { .type wait_player_trigger .trigger yard .inside true }",
         [](ScriptWaits& t, int) { t.Stand("me", t.mYard); }, 5, 0, 1},
        {"in cover", ".w { .type wait_player_in_cover .name nook }",
         [](ScriptWaits& t, int tick) {
             if (tick == 2) t.Stand("me", t.mNook);
         },
         4, 2, 2},
        {"kills by name: one never spawned counts",
         ".w { .type wait_entities_killed .entities [ e1 ghost ] }",
         [&](ScriptWaits& t, int tick) {
             if (tick == 4) t.Kill("e1", rifle.Get());
         },
         6, 4, 2},
        {"kills by name with the class filter met",
         ".w { .type wait_entities_killed .entities [ e1 ] .weapon assault }",
         [&](ScriptWaits& t, int tick) {
             if (tick == 2) t.Kill("e1", rifle.Get());
         },
         4, 2, 2},
        {"kills by name with a template filter met",
         ".w { .type wait_entities_killed .entities [ e1 ] .weapon [ sniper enemy_rifle ] }",
         [&](ScriptWaits& t, int tick) {
             if (tick == 2) t.Kill("e1", enemyRifle.Get());
         },
         4, 2, 2},
        {"kills by name with the class filter missed: cancelled",
         ".w { .type wait_entities_killed .entities [ e1 ] .weapon [ rocket ] }",
         [&](ScriptWaits& t, int tick) {
             if (tick == 2) t.Kill("e1", rifle.Get());
         },
         4, 2, 3},
        {"kills by name, killed without a weapon, with a filter",
         ".w { .type wait_entities_killed .entities [ e1 ] .weapon knife }",
         [&](ScriptWaits& t, int tick) {
             if (tick == 2) t.Kill("e1", nullptr);
         },
         4, 2, 3},
        {"the stage alerted", ".w { .type wait_stage_alerted .stages [ 5 2 ] }",
         [](ScriptWaits& t, int tick) {
             if (tick == 3) t.L().GetStages().Map().SetStageAlertness(eAlertnessAlerted, 2);
         },
         5, 3, 2},
        {"no stage alerted: alerted and emptied", ".w { .type wait_no_stage_alerted .stages [ 2 ] }",
         [&](ScriptWaits& t, int tick) {
             if (tick == 2) t.L().GetStages().Map().SetStageAlertness(eAlertnessAlerted, 2);
             if (tick == 3) t.Kill("e3", rifle.Get());
         },
         6, 4, 2},
        {"in any vehicle, on foot", ".w { .type wait_player_in_vehicle }", nothing, 3, 0, 1},
        {"a spawn no one has", ".w { .type wait_spawn_finished .name spawn_nobody }", nothing, 3, 1, 2},
        {"a weapon fired, none", ".w { .type wait_player_weapon_fired .weapon rifle }", nothing, 3, 0, 1},
        {"looked around for 0 s", ".w { .type wait_control_used .control lookat }", nothing, 3, 1, 2},
        {"looked around for 1 s, never", ".w { .type wait_control_used .control lookat .time 1 }", nothing, 5, 0, 1},
        {"an unknown C4 area", ".w { .type wait_c4_area_state .name nowhere .state planted }", nothing, 3, 1, 2},
        {"a C4 area planted", ".w { .type wait_c4_area_state .name charge .state planted }",
         [](ScriptWaits& t, int tick) {
             if (tick == 2) t.L().GetLogicMap().SetC4AreaState(TLogicStr("charge"), CLogicMap::eC4Planted);
         },
         4, 2, 2},
        {"a C4 area exploded, waiting for planted", ".w { .type wait_c4_area_state .name charge .state planted }",
         [](ScriptWaits& t, int) { t.L().GetLogicMap().SetC4AreaState(TLogicStr("charge"), CLogicMap::eC4Detonated); },
         4, 0, 1},
        {"near an entity within the distance", ".w { .type wait_near_entity .name buddy .distance 2.5 }", nothing, 3, 1,
         2},
        {"near an entity out of reach", ".w { .type wait_near_entity .name e3 .distance 2 }", nothing, 3, 0, 1},
        {"near an entity that was removed", ".w { .type wait_near_entity .name e3 .distance 2 }",
         [](ScriptWaits& t, int tick) {
             if (tick == 2) {
                 // As the level's destroy phase removes and deletes an entity.
                 CEntityImpl* gone = &t.Get("e3");
                 t.L().RemoveEntity(gone);
                 CEntity(gone).Delete();
             }
         },
         5, 2, 2},
        {"an awake enemy in the area, ANY", ".w { .type wait_enemy_in_area .name yard .entity ANY }",
         [](ScriptWaits& t, int tick) {
             if (tick == 2) {
                 t.Get("e2").mState.SetAlertness(eAlertnessAwake, 0, 0);
                 t.Stand("e2", t.mYard);
             }
         },
         4, 2, 2},
        {"a named entity in the area", ".w { .type wait_enemy_in_area .name yard .entity e1 }",
         [](ScriptWaits& t, int tick) {
             if (tick == 2) t.Stand("e2", t.mYard);
             if (tick == 3) t.Stand("e1", t.mYard);
         },
         5, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Level();
        Run(c.action + " .after { .type change_setting .setting script_wait_after .conditions [ w ] }");
        ASSERT_NE(Action("w"), nullptr) << "the wait loads";
        ASSERT_EQ(State("w"), 1) << "active from the start";
        int at = 0;
        for (int tick = 1; tick <= c.ticks; ++tick) {
            c.before(*this, tick);
            mLevel->OnTick();
            if (at == 0 && State("w") != 1) at = tick;
        }
        EXPECT_EQ(at, c.outcomeAt) << "the update at which the wait ends";
        EXPECT_EQ(State("w"), c.outcome);
        if (c.outcome == 3) {
            EXPECT_EQ(State("after"), 3) << "the cancellation cascades to what waits for it";
        }
    }
}

// A loop relaunches a finished timer, which waits its whole time again
// rather than wrapping its spent counter.
TEST_F(ScriptWaits, ARelaunchedTimerWaitsAgain) {
    Level();
    Run(".w { .type wait_timer .time 0.1 } .again { .type loop .actions [ w ] .delay 0 .conditions [ w ] }");
    std::vector<uint32_t> completions;
    uint32_t last = 0;
    for (int tick = 1; tick <= 20; ++tick) {
        mLevel->OnTick();
        const CScriptAction* w = Action("w");
        if (w->GetState() == CScriptAction::eCompleted && CScriptActionProbe(*w).GetStateTick() != last) {
            last = CScriptActionProbe(*w).GetStateTick();
            completions.push_back(last);
        }
    }
    ASSERT_GE(completions.size(), 3u) << "the relaunched timer completes again and again";
    EXPECT_EQ(completions[2] - completions[1], completions[1] - completions[0]) << "each run waits as long";
    EXPECT_GE(completions[1] - completions[0], 3u) << "each run waits its three ticks";
}

// Kills counted from the statistics: the first update only takes the
// total (7); the wait completes at the update that sees the third kill
// since, and the weapon filter plays no part.
TEST_F(ScriptWaits, AKillCountStartsFromTheTotalAtItsFirstUpdate) {
    progresstest::StatsBinding stats;
    stats.Set("stat_sp_total_kills", 7.0f);
    Level();
    Run(".w { .type wait_entities_killed .num_killed 3 .weapon rocket }");
    const struct {
        float total;
        int state;
    } steps[] = {{9.0f, 1}, {9.0f, 1}, {10.0f, 2}};
    mLevel->OnTick();
    EXPECT_EQ(State("w"), 1) << "the first update records 7";
    for (const auto& step : steps) {
        stats.Set("stat_sp_total_kills", step.total);
        mLevel->OnTick();
        EXPECT_EQ(State("w"), step.state) << "at a total of " << step.total;
    }
}

TEST_F(ScriptWaits, LoadRefusesWhatCannotBeTested) {
    const char* const refused[] = {
        ".w { .type wait_player_trigger }",
        ".w { .type wait_player_trigger .trigger 3 }",
        ".w { .type wait_player_in_cover .name \"\" }",
        ".w { .type wait_stage_alerted .stages [ ] }",
        ".w { .type wait_no_stage_alerted .stages 2 }",
        ".w { .type wait_entities_killed }",
        ".w { .type wait_entities_killed .entities [ ] .num_killed 2 }",
        ".w { .type wait_entities_killed .num_killed -1 }",
        ".w { .type wait_entities_killed .entities [ e1 ] .weapon plasma }",
        ".w { .type wait_entities_killed .entities [ e1 ] .weapon [ plasma rocket ] }",
        ".w { .type wait_control_used .control jump }",
        ".w { .type wait_c4_area_state .name charge .state defused }",
        ".w { .type wait_c4_area_state .state planted }",
        ".w { .type wait_near_entity .name buddy }",
        ".w { .type wait_enemy_in_area .name yard }",
    };
    for (const char* action : refused) {
        Level();
        Run(std::string(action) + " .keep { .type wait_timer .time 1 }");
        EXPECT_EQ(Action("w"), nullptr) << action;
        EXPECT_NE(Action("keep"), nullptr) << "the rest of the script runs: " << action;
    }
    Level();
    Run(".w { .type wait_entities_killed .entities [ e1 ] .weapon [ rocket plasma sniper ] }");
    const auto* kills = static_cast<const CScriptAction_Wait*>(Action("w"));
    ASSERT_NE(kills, nullptr) << "an unknown name is passed over once a filter is present";
    EXPECT_EQ(CScriptAction_WaitProbe(*kills).GetKilled().weaponClasses,
              (std::vector<int32_t>{eWeaponClassRocket, eWeaponClassSniper}));
}

// Control events reach the wait only while it is active, and only an event
// of exactly its control completes it, even when another shares its bits.
TEST_F(ScriptWaits, ControlEventsCompleteOnlyTheirOwnControl) {
    Level();
    CPlayerController* player = dynamic_cast<CPlayerController*>(Get("me").mController);
    ASSERT_NE(player, nullptr);
    CPlayerInput& input = player->mInput;
    Run(".pick { .type wait_control_used .control pickup_item }"
        " .all { .type wait_control_used .control all }"
        " .later { .type wait_control_used .control reload .conditions [ pick ] }");
    EXPECT_EQ(input.mListeners.size(), 2u) << "the pending wait is not registered";
    input.PostInputEvent(CPlayerInput::eControlFire);
    input.PostInputEvent(CPlayerInput::eControlReload);
    mLevel->OnTick();
    EXPECT_EQ(State("pick"), 1);
    EXPECT_EQ(State("all"), 1) << "events of single controls share bits with \"all\" but differ from it";
    EXPECT_EQ(State("later"), 0);
    input.PostInputEvent(CPlayerInput::eControlPickup);
    EXPECT_EQ(input.mListeners.size(), 1u) << "completion withdraws the listener at once";
    mLevel->OnTick();
    EXPECT_EQ(State("pick"), 2);
    EXPECT_EQ(State("later"), 1);
    EXPECT_EQ(input.mListeners.size(), 2u);
    input.PostInputEvent(CPlayerInput::eControlReload);
    mLevel->OnTick();
    EXPECT_EQ(State("later"), 2);
    input.PostInputEvent(CPlayerInput::eControlAll);
    mLevel->OnTick();
    EXPECT_EQ(State("all"), 2);
    EXPECT_EQ(input.mListeners.size(), 0u);
}

// A tap on the reload button is an input event.
TEST_F(ScriptWaits, ATouchOnAControlIsAnEvent) {
    Level();
    CPlayerInput& input = dynamic_cast<CPlayerController*>(Get("me").mController)->mInput;
    Run(".w { .type wait_control_used .control reload }");
    CHandedControls controls;
    controls.mReload.mStartMin = controls.mReload.mEndMin = GVec2<int>(380, 80);
    controls.mReload.mStartMax = controls.mReload.mEndMax = GVec2<int>(420, 120);
    input.SetHandedControls(controls, 1);
    input.TouchEvent(1, 400.0f, 100.0f, 7);
    input.TouchEvent(2, 400.0f, 100.0f, 7);
    mLevel->OnTick();
    EXPECT_EQ(State("w"), 2);
}

// The script ends (as the level does) while the control wait is active: the
// player input, which outlives it, keeps no listener to a freed wait, so a
// later event reaches nothing (ASan would report the call otherwise).
TEST_F(ScriptWaits, AnEndedScriptLeavesNoListener) {
    Level();
    CPlayerInput& input = dynamic_cast<CPlayerController*>(Get("me").mController)->mInput;
    Run(".w { .type wait_control_used .control fire } .v { .type wait_control_used .control aim }");
    ASSERT_EQ(input.mListeners.size(), 2u);
    mLevel->GetScriptMgr().End();
    EXPECT_EQ(input.mListeners.size(), 0u);
    input.PostInputEvent(CPlayerInput::eControlFire);
    input.PostInputEvent(CPlayerInput::eControlAim);
}

// The player's controller (and the input the wait listens to) is replaced
// while the wait is active: ending the script then touches only the live
// input (ASan would report a use of the freed one).
TEST_F(ScriptWaits, AReplacedPlayerInputIsNotTouchedWhenTheWaitGoes) {
    Level();
    Run(".w { .type wait_control_used .control fire }");
    TPlayerServices services;
    services.mHud = &mLevel->GetWorldServices().mHud->PlayerFace();
    Get("me").SetController(new CPlayerController(services));
    CPlayerInput& fresh = dynamic_cast<CPlayerController*>(Get("me").mController)->mInput;
    mLevel->GetScriptMgr().End();
    EXPECT_EQ(fresh.mListeners.size(), 0u);
}

// The polled controls: the look drag's use time counts while it is held.
TEST_F(ScriptWaits, LookingAroundLongEnoughCompletes) {
    Level();
    CPlayerInput& input = dynamic_cast<CPlayerController*>(Get("me").mController)->mInput;
    Run(".w { .type wait_control_used .control lookat .time 0.5 }");
    CHandedControls controls;
    controls.mLookStick.Rebuild(GVec2<int>(240, 0), GVec2<int>(480, 320), 20.0f, 20.0f);
    input.SetHandedControls(controls, 0);
    input.TouchEvent(1, 400.0f, 100.0f, 3);
    int at = 0;
    for (int tick = 1; tick <= 30 && at == 0; ++tick) {
        mLevel->OnTick();
        if (State("w") == 2) at = tick;
    }
    // 0.5 s is 15 ticks of use; the use clock starts with the first tick.
    EXPECT_GE(at, 15);
    EXPECT_LE(at, 17);
}

// The ally stays put while the player is moved away on level ground and on
// a slope whose ground lies 1,000 units up: the same offsets give the same
// answer, and the alerted enemies of the listed stage die only when too far.
TEST_F(ScriptWaits, TooFarFromTheAllyKillsTheListedStagesAlertedEnemies) {
    const struct {
        const char* what;
        float dx, dz;
        bool killed;
    } cases[] = {
        {"149 units on level ground", 149.0f, 0.0f, false},
        {"151 units on level ground", 151.0f, 0.0f, true},
        {"a height difference of 3 does not weigh more", 149.9f, 3.0f, false},
        {"a height difference of 10 weighs 3 times", 148.0f, 10.0f, true},
        {"a height difference of 10 weighed, still near", 100.0f, 10.0f, false},
    };
    for (float origin : {0.0f, 1000.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at height " + std::to_string(origin));
            Level(origin);
            Run(".w { .type wait_no_stage_alerted .stages [ 1 ] }");
            mLevel->GetStages().Map().SetStageAlertness(eAlertnessAlerted, 1);
            mLevel->GetStages().Map().SetStageAlertness(eAlertnessAlerted, 2);
            mLevel->OnTick();
            for (const char* enemy : {"e1", "e2", "e3"}) {
                Get(enemy).mState.SetAlertness(eAlertnessAlerted, 0, 0);
            }
            CEntityImpl& me = Get("me");
            GPosQuat<float> pose = me.mState.GetPhyPosQuat();
            const GVec3<float> ally = Get("buddy").mState.GetPhyPosQuat().mPos;
            pose.mPos = GVec3<float>(ally.x + c.dx, ally.y, ally.z + c.dz);
            me.mState.SetPhyPosQuat(pose);
            Action("w")->Update();
            EXPECT_EQ(Get("e1").mState.GetLife() <= 0.0f, c.killed);
            EXPECT_EQ(Get("e2").mState.GetLife() <= 0.0f, c.killed);
            EXPECT_GT(Get("e3").mState.GetLife(), 0.0f) << "stage 2 is not listed";
            EXPECT_EQ(State("w"), 1) << "the rule itself completes nothing";
        }
    }
}

}  // namespace
