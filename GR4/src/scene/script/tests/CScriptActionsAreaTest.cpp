// The area, stage and spawn actions on a small test level: collision boxes
// and death zones with logic-world boxes, C4, detonator and bullseye areas,
// two stages, and a spawn area with enemy templates.
#include "scene/script/CScriptActionsArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "data/CDifficultySettings.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "scene/script/CScriptMgr.h"
#include "GuiResFixture.h"
#include "ScriptLevelFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TStr = CScriptAction::TStr;

// Level() builds a whole new level at each call, so the table tests can call it once per case and
// no switch carries over from the case before.
class ScriptAreas : public scripttest::LevelScriptFixture {
protected:
    CLevelImpl& Level() {
        // The handles belong to boxes of the previous level, so they are dropped before NewLevel
        // replaces it.
        mGeoms.clear();
        CLevelImpl& level = NewLevel("{ .entities [ { .name me .type player .position <0. 0. 0.> } ] }");
        // Stages are numbered from 1. They are centred at x 0 and x 10, and the 4.9 keeps them
        // from touching even when measured from the centre.
        for (uint32_t s = 1; s <= 2; ++s) {
            EXPECT_TRUE(level.GetStages().Map().AddStage(s, At(10.0f * float(s - 1), 40.0f, 0.0f), GVec3<float>(4.9f, 5.0f, 5.0f)));
        }
        EXPECT_NE(LoadAll(), 0u);
        CLogicMap& map = level.GetLogicMap();
        // The door and the pit get the same box at the same place and differ in area kind and
        // name, so a test that switches one and finds the other unchanged shows that the lookup
        // went by kind and name.
        for (const auto& box : {std::make_pair(AREA_COLLISION_BOX, "door"), std::make_pair(AREA_DEATH_ZONE, "pit")}) {
            TArea* area = map.AddArea(box.first, TLogicStr(box.second), At(5, 5, 1), GVec3<float>(1, 1, 1));
            // The box is created at the origin and moved into place by SetPQ before the level gets
            // it.
            area->geom = level.GetEntityPhyWorld().CreateGeomBox(GVec3<float>(1, 1, 1), GPosQuat<float>(),
                                                                   GPosQuat<float>(), 0);
            area->geom.SetPQ(At(5, 5, 1));
            level.AddStaticGeom(area->geom);
            // The area, the level and this list refer to the same box, which lets a test switch it
            // through a script and read the result here.
            mGeoms.push_back(area->geom);
        }
        // These areas get no box. Whether they are on is asked of the logic map by name.
        map.AddArea(AREA_C4, TLogicStr("bridge1"), At(-5, 5, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
        map.AddArea(AREA_DETONATOR, TLogicStr("bridgeDetonator"), At(-5, 0, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
        map.AddArea(AREA_BULLSEYE, TLogicStr("target"), At(0, 9, 1), GVec3<float>(1, 1, 1));
        map.AddArea(AREA_SPAWN, TLogicStr("spawn_a"), At(6, -6, 1), GVec3<float>(0.5f, 0.5f, 1.0f));
        return level;
    }
    void TearDown() override {
        mGeoms.clear();
        LevelFixture::TearDown();
    }

    // Filled in the order of the loop in Level(): index 0 is the door, index 1 the pit.
    std::vector<phyGeom> mGeoms;  // door, pit
};

TEST_F(ScriptAreas, BoxesZonesAndChargesAreSwitched) {
    const struct {
        const char* what;
        std::string action;
        bool door, pit;  // enabled afterwards (both start enabled, the pit off)
        bool c4, detonator;
        // State numbers as the script reports them: 1 active, 2 completed, 3 cancelled.
        int state;
    } cases[] = {
        {"collision box off, an unknown name passed over",
         ".a { .type set_collision_active .collisions [ nothing door ] .active false }", false, false, true, true, 2},
        {"a single collision name is no list", ".a { .type set_collision_active .collisions door .active false }",
         true, false, true, true, 2},
        {"a death zone enabled without \"active\"", ".a { .type set_deathzone_active .deathzones [ pit ] }", true, true,
         true, true, 2},
        {"a C4 area off and a missing one: cancelled",
         ".a { .type set_c4_area_enabled .area_name [ bridge1 bridge9 ] .enabled false }", true, false, false, true,
         3},
        {"a single C4 name", ".a { .type set_c4_area_enabled .area_name bridge1 }", true, false, false, true, 2},
        {"no C4 names", ".a { .type set_c4_area_enabled }", true, false, true, true, 2},
        {"a detonator that is a C4 area: cancelled",
         ".a { .type set_detonator_area_enabled .area_name [ bridge1 ] }", true, false, true, true, 3},
        {"a detonator off", ".a { .type set_detonator_area_enabled .area_name [ bridgeDetonator ] }", true, false,
         true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLevelImpl& level = Level();
        // The pit is switched off first, so a true in its column can only come from the action.
        // Without .active the death zone is switched on, whereas a C4 or detonator area without
        // .enabled is switched off.
        mGeoms[1].SetEnabled(false);
        Run(c.action);
        // One tick is enough for these actions to start, switch and end.
        level.OnTick();
        // Cancelled does not mean untouched: with bridge1 and the missing bridge9, bridge1 is
        // still switched off. The collision action wants a list and completes without effect on a
        // single name, while the C4 action accepts one.
        EXPECT_EQ(State("a"), c.state);
        EXPECT_EQ(mGeoms[0].IsEnabled(), c.door);
        EXPECT_EQ(mGeoms[1].IsEnabled(), c.pit);
        EXPECT_EQ(level.GetLogicMap().IsC4AreaEnabled(TLogicStr("bridge1")), c.c4);
        EXPECT_EQ(level.GetLogicMap().IsDetonatorAreaEnabled(TLogicStr("bridgeDetonator")), c.detonator);
    }
}

// A checkpoint restore past a switch applies it again; a bullseye skipped
// is never activated.
TEST_F(ScriptAreas, ARestoreReappliesTheSwitches) {
    CLevelImpl& level = Level();
    // Each waits for a setting that never comes; the restore skips them all.
    Run(".gate { .type check_setting .setting script_area_gate .cancel_if_not false }"
        " .a { .type set_collision_active .collisions [ door ] .active false .conditions [ gate ] }"
        " .b { .type set_c4_area_enabled .area_name bridge1 .conditions [ gate ] }"
        " .c { .type set_stage_alertness .alertness alerted .stage 2 .conditions [ gate ] }"
        " .d { .type bullseye_active .name target .time 5 .weapon_type [ rocket ] .conditions [ gate ] }"
        " .cp { .type checkpoint .checkpoint 1 .conditions [ gate ] }");
    // The request is carried out in the tick that follows. As the gate never opens, the changes
    // checked below come from the skipping and not from a normal activation.
    mLevel->GetScriptMgr().RequestRestore(1);
    level.OnTick();
    EXPECT_FALSE(mGeoms[0].IsEnabled());
    EXPECT_FALSE(level.GetLogicMap().IsC4AreaEnabled(TLogicStr("bridge1")));
    EXPECT_EQ(level.GetStages().Map().GetStageAlertness(2), eAlertnessAlerted);
    // The bullseye counts as completed, although its area was never switched on.
    EXPECT_EQ(State("d"), 2);
    EXPECT_FALSE(level.GetLogicMap().IsBullseyeActive(TLogicStr("target")));
}

TEST_F(ScriptAreas, ABullseyeRunsForItsTime) {
    CLevelImpl& level = Level();
    Run(".b { .type bullseye_active .name target .time 2 .weapon_type [ rocket pistol grenade ] }"
        " .none { .type bullseye_active .name nowhere .shoot_count 3 .weapon_type [ grenade ] }");
    // The static_cast is not checked at run time; it relies on the .type given in the script just
    // above.
    const auto* bullseye = static_cast<const CScriptAction_BullseyeActive*>(Action("b"));
    ASSERT_NE(bullseye, nullptr);
    // "pistol" is not accepted and ends the list, so the valid "grenade" after it is lost. The
    // rocket read before it is enough for the action to load.
    EXPECT_EQ(CScriptAction_BullseyeActiveProbe(*bullseye).GetWeaponClasses(),
              std::vector<EWeaponClass>{eWeaponClassRocket})
        << "reading stops at the first other word";
    // Times are given in seconds and kept in ticks, 30 to the second: 2 seconds make 60.
    EXPECT_EQ(CScriptAction_BullseyeActiveProbe(*bullseye).GetTimeTicks(), 60);
    int ended = 0;
    // The loop stops at the first tick that finds b completed. If it never completes within 80
    // ticks, ended stays 0 and the lower bound below fails.
    for (int tick = 1; tick <= 80 && ended == 0; ++tick) {
        level.OnTick();
        if (tick == 1) {
            EXPECT_TRUE(level.GetLogicMap().IsBullseyeActive(TLogicStr("target")));
            EXPECT_EQ(State("none"), 2) << "no such bullseye area: completes at once";
        }
        if (State("b") == 2) ended = tick;
    }
    EXPECT_GE(ended, 60);
    // The two spare ticks leave room for the tick that starts the action and the one that notices
    // its end.
    EXPECT_LE(ended, 62);
    EXPECT_FALSE(level.GetLogicMap().IsBullseyeActive(TLogicStr("target")));
}

TEST_F(ScriptAreas, LoadRefusesBadBullseyesAndStages) {
    // A bullseye needs an accepted weapon, a plain word as its name, and a time or a shot count; a
    // count of 0.5 is not enough. A stage action needs a known alertness and at least one stage
    // other than -1. A spawn needs an area that exists and a timer or kill limit.
    const char* const refused[] = {
        ".x { .type bullseye_active .name target .time 2 .weapon_type [ pistol ] }",
        ".x { .type bullseye_active .name target .weapon_type [ rocket ] }",
        ".x { .type bullseye_active .name target .time 0 .shoot_count 0.5 .weapon_type [ rocket ] }",
        ".x { .type bullseye_active .name \"target\" .time 2 .weapon_type [ rocket ] }",
        ".x { .type bullseye_active .time 2 .weapon_type [ rocket ] }",
        ".x { .type set_stage_alertness .alertness alerted .stage -1 }",
        ".x { .type set_stage_alertness .alertness alerted .stage [ -1 ] }",
        ".x { .type set_stage_alertness .alertness calm .stage 1 }",
        ".x { .type set_stage_alertness .stage 1 }",
        ".x { .type spawn .spawn_area spawn_a .check_paths false .template enemy_rifle }",
        ".x { .type spawn .spawn_area nowhere .check_paths false .template enemy_rifle .num_killed 1 }",
    };
    for (const char* action : refused) {
        Level();
        // The timer action loads in each case, so the script is not left empty when x is dropped.
        Run(std::string(action) + " .keep { .type wait_timer .time 1 }");
        // A refused action is not kept in a failed state; it cannot be found by name at all.
        EXPECT_EQ(Action("x"), nullptr) << action;
    }
}

// Stage numbers are truncated and -1 skipped; an alertness never falls.
TEST_F(ScriptAreas, StageAlertnessIsSetAndNeverFalls) {
    CLevelImpl& level = Level();
    // .down waits for .up, so the lower alertness surely comes second and the order of the two is
    // not left to chance.
    Run(".up { .type set_stage_alertness .alertness alerted .stage [ 1 2.7 -1 ] }"
        " .down { .type set_stage_alertness .alertness sleeping .stage 1 .conditions [ up ] }");
    const auto* up = static_cast<const CScriptAction_SetStageAlertness*>(Action("up"));
    ASSERT_NE(up, nullptr);
    // 2.7 becomes stage 2 and -1 is left out. Unlike a list holding nothing but -1, this one still
    // has stages to set, so the action loads.
    EXPECT_EQ(CScriptAction_SetStageAlertnessProbe(*up).GetStages(), (std::vector<int32_t>{1, 2}));
    level.OnTick();
    level.OnTick();
    // The request to lower the alertness is no error: the action completes and the stage stays
    // alerted.
    EXPECT_EQ(State("down"), 2);
    EXPECT_EQ(level.GetStages().Map().GetStageAlertness(1), eAlertnessAlerted) << "a stage's alertness never falls";
    EXPECT_EQ(level.GetStages().Map().GetStageAlertness(2), eAlertnessAlerted);
}

// Adds what a spawn needs to the areas of the base: an enemy template for the entity factory and
// fixed difficulty settings. Its Level() hides the base one instead of overriding it, so the tests
// of this class must call it through this class to get the template.
class ScriptSpawns : public ScriptAreas {
protected:
    CLevelImpl& Level() {
        CLevelImpl& level = ScriptAreas::Level();
        // The fixture owns the template text because the factory is handed its root. The old text
        // is replaced only after the base Level() has put a new level in place of the one that
        // used it.
        mTemplates.reset(new guitest::TextRes(
            "{ .enemy_rifle { .type enemy .life 100. .geometry { .radius 0.3 .height 1.8 } } }"));
        level.GetEntityFactory()->SetTemplateTable(eEntityClassEnemy, mTemplates->Root());
        mDifficulty = CSingleton<CDifficultySettings>::Get();
        // The difficulty settings are shared by the whole process, so default ones are put in
        // place to keep the enemy counts and lives predictable.
        CSingleton<CDifficultySettings>::Get() = CDifficultySettings();
        return level;
    }
    void TearDown() override {
        CSingleton<CDifficultySettings>::Get() = mDifficulty;
        ScriptAreas::TearDown();
    }
    // Returns the living enemies whose state carries this spawn name. The list is a snapshot: the
    // tests ask again after ticks in which enemies may die or appear.
    std::vector<CEntityImpl*> FromSpawn(const char* spawn) const {
        std::vector<CEntity> alive;
        mLevel->GetEntities().GetAliveEnemies(&alive);
        std::vector<CEntityImpl*> out;
        for (const CEntity& e : alive) {
            if (e.GetState().GetSpawnName() == TEntityName(spawn)) out.push_back(e.GetImpl());
        }
        return out;
    }
    std::unique_ptr<guitest::TextRes> mTemplates;
    CDifficultySettings mDifficulty;
};

// "spawn" adds its own spawn under its name: activation starts it, two
// kills finish it, and the action then waits for its last enemy to die
// while an enemy of another spawn lives on.
TEST_F(ScriptSpawns, ASpawnActionRunsItsSpawnToTheLastDeath) {
    CLevelImpl& level = Level();
    const std::string spawn =
        " .spawn_area spawn_a .check_paths false .template enemy_rifle .max_entities 2 .delay [ 0.1 0 ]";
    // wave is held back by go, while other has no condition and starts at once. Both use the same
    // area and template, so just the spawn name tells their enemies apart.
    Run(".go { .type check_setting .setting script_spawn_go .cancel_if_not false }"
        " .wave { .type spawn" + spawn + " .num_killed 2 .wait_all_dead true .conditions [ go ] }"
        " .other { .type spawn" + spawn + " .num_killed 5 }");
    const auto* wave = static_cast<const CScriptAction_Spawn*>(Action("wave"));
    ASSERT_NE(wave, nullptr);
    CLevelSpawns* spawns = level.GetSpawnMgr();
    ASSERT_NE(spawns, nullptr);
    // Asserted before the index is used to fetch the record below.
    ASSERT_GE(CScriptAction_SpawnProbe(*wave).GetSpawnIndex(), 0);
    const CSpawn* record = spawns->GetSpawn(CScriptAction_SpawnProbe(*wave).GetSpawnIndex());
    EXPECT_STREQ(record->mName.GetText(), "wave");
    EXPECT_FALSE(record->mActive) << "pending: not started";
    // Spawns are numbered in the order of their actions, so wave is 0 and other is 1. No tick lies
    // between Run and this check: an action without conditions is already started by Run.
    EXPECT_TRUE(spawns->GetSpawn(1)->mActive) << "the other spawn started with its action";

    // The spawn area's stage must be awake for a script spawn to run.
    level.GetStages().Map().SetStageAlertness(eAlertnessAwake, record->mStage);
    // With .cancel_if_not false the check waits for the setting instead of cancelling, so writing
    // 1 here is what lets wave start.
    SetReal("script_spawn_go", 1.0f);
    // A delay of 0.1 seconds is 3 ticks, so 8 ticks leave time for both enemies.
    for (int tick = 0; tick < 8; ++tick) level.OnTick();
    EXPECT_EQ(State("wave"), 1);
    EXPECT_TRUE(record->mActive);
    // .max_entities caps how many live at once. It is asserted because both are used by index
    // below.
    ASSERT_EQ(FromSpawn("wave").size(), 2u) << "two at once";
    std::vector<std::string> names;
    for (const CEntityImpl* e : FromSpawn("wave")) names.push_back(e->mName.GetText());
    // Sorted so that the comparison does not depend on the order in which the level lists its
    // enemies.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"spawn_a_enemy_rifle_00", "spawn_a_enemy_rifle_01"}))
        << "named from the area, the template and the spawn's own count";

    std::vector<CEntityImpl*> first = FromSpawn("wave");
    // The first kill is below the limit of 2, so the spawn goes on and the 8 ticks give it time to
    // send a replacement.
    first[0]->mState.SetLife(0.0f);
    for (int tick = 0; tick < 8; ++tick) level.OnTick();
    // The second kill reaches the limit and stops the spawn, but the replacement is still alive.
    first[1]->mState.SetLife(0.0f);
    for (int tick = 0; tick < 2; ++tick) level.OnTick();
    EXPECT_TRUE(spawns->IsSpawnFinished(CScriptAction_SpawnProbe(*wave).GetSpawnIndex()))
        << "the second kill reaches its limit";
    std::vector<CEntityImpl*> rest = FromSpawn("wave");
    // Without a living enemy here, the check that the action keeps waiting would prove nothing.
    ASSERT_FALSE(rest.empty()) << "a replacement came before the limit";
    EXPECT_FALSE(FromSpawn("other").empty());
    EXPECT_EQ(State("wave"), 1) << "its own enemies still live";
    for (CEntityImpl* e : rest) e->mState.SetLife(0.0f);
    level.OnTick();
    EXPECT_EQ(State("wave"), 2) << "enemies of another spawn do not hold it";
}

// Skipped by a restore, the spawn finishes without having spawned.
TEST_F(ScriptSpawns, ASkippedSpawnFinishesAtOnce) {
    CLevelImpl& level = Level();
    // The timer of 100 seconds is far longer than the test, so a finished spawn cannot be due to
    // it. The checkpoint depends on wave, which puts the spawn among the actions skipped on the
    // way.
    Run(".gate { .type check_setting .setting script_spawn_gate .cancel_if_not false }"
        " .wave { .type spawn .spawn_area spawn_a .check_paths false .template enemy_rifle .timer 100"
        " .conditions [ gate ] }"
        " .cp { .type checkpoint .checkpoint 2 .conditions [ wave ] }");
    const auto* wave = static_cast<const CScriptAction_Spawn*>(Action("wave"));
    ASSERT_NE(wave, nullptr);
    mLevel->GetScriptMgr().RequestRestore(2);
    level.OnTick();
    EXPECT_EQ(State("wave"), 2);
    EXPECT_TRUE(level.GetSpawnMgr()->IsSpawnFinished(CScriptAction_SpawnProbe(*wave).GetSpawnIndex()));
    // A few more ticks show that the skipped spawn does not start late.
    for (int tick = 0; tick < 5; ++tick) level.OnTick();
    EXPECT_TRUE(FromSpawn("wave").empty());
}

// One "spawn" action per case: a definition that does not load drops the
// action; one that loads runs until its spawn finishes (here by its timer of
// 3 ticks) and then, unless it waits for its enemies, completes while its
// enemy still lives.
TEST_F(ScriptSpawns, SpawnActionsLoadRunAndCompleteByTheirDefinition) {
    const std::string area = " .spawn_area spawn_a .check_paths false";
    const struct {
        const char* name;
        std::string keys;
        bool loaded;
        // The -9 only fills the column for definitions that are refused; the loop moves on before
        // comparing it.
        int stateAfter;  // once the timer has run out, with the enemy alive
    } cases[] = {
        {"no area", " .check_paths false .template enemy_rifle .timer 0.1", false, -9},
        {"an unknown area", " .spawn_area nowhere .check_paths false .template enemy_rifle .timer 0.1", false, -9},
        {"no template", area + " .timer 0.1", false, -9},
        {"neither timer nor kill limit", area + " .template enemy_rifle", false, -9},
        {"an area without paths while paths are checked", " .spawn_area spawn_a .template enemy_rifle .timer 0.1",
         false, -9},
        {"a timer", area + " .template enemy_rifle .timer 0.1", true, 2},
        {"a timer, waiting for its enemies", area + " .template enemy_rifle .timer 0.1 .wait_all_dead true", true, 1},
        {"a kill limit not yet reached", area + " .template enemy_rifle .num_killed 1", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level();
        Run(".wave { .type spawn" + c.keys + " }");
        const auto* wave = static_cast<const CScriptAction_Spawn*>(Action("wave"));
        ASSERT_EQ(wave != nullptr, c.loaded);
        if (wave == nullptr) {
            // The spawn count is checked as well as the action, since a spawn left behind in the
            // manager could run without an action to end it.
            EXPECT_EQ(CLevelSpawnsProbe(*level.GetSpawnMgr()).GetSpawnCount(), 0u) << "a refused spawn is removed again";
            continue;
        }
        // The level is new for this case and has one spawn, so index 0 is the one under test.
        level.GetStages().Map().SetStageAlertness(eAlertnessAwake, level.GetSpawnMgr()->GetSpawn(0)->mStage);
        // Six ticks are twice the 3-tick timer, enough for one enemy to appear and the timer to
        // run out.
        for (int tick = 0; tick < 6; ++tick) level.OnTick();
        ASSERT_EQ(FromSpawn("wave").size(), 1u) << "its enemy lives on";
        EXPECT_EQ(State("wave"), c.stateAfter);
        // Refused definitions never get here, so a "timer" in the keys means that the spawn has
        // ended by now. The case with a kill limit is still running, as nothing has died.
        const bool timed = c.keys.find("timer") != std::string::npos;
        EXPECT_EQ(level.GetSpawnMgr()->IsSpawnFinished(CScriptAction_SpawnProbe(*wave).GetSpawnIndex()), timed);
        // This death serves the remaining cases differently: it is the one kill that reaches
        // .num_killed 1, it ends the wait of .wait_all_dead, and it changes nothing for the plain
        // timer, which had completed already.
        FromSpawn("wave")[0]->mState.SetLife(0.0f);
        for (int tick = 0; tick < 2; ++tick) level.OnTick();
        EXPECT_EQ(State("wave"), 2) << "complete once its enemy died";
        EXPECT_TRUE(level.GetSpawnMgr()->IsSpawnFinished(CScriptAction_SpawnProbe(*wave).GetSpawnIndex()))
            << "completion finishes it";
    }
}

}  // namespace
