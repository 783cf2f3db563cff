// Spawns on a small test level: loading the stage spawns, activation by
// stage alertness, characters made one after another, kill limits, timers,
// template turns and the player's view of the areas.
#include "scene/CSpawn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "data/CDifficultySettings.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "scene/CVehicle.h"
#include "GuiResFixture.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// Builds a small level in memory, runs spawn lists on it tick by tick and checks the state left in
// each CSpawn. A test calls Level() first, because it supplies the areas, the enemy templates and
// the blank difficulty settings. It then makes its spawns from stage entries through Spawns() or
// hands single entries to AddSpawn. Tests that run a spawn activate it by a stage event or by
// SetSpawnActive and then call Update(), where one call is one tick and thirty ticks are a second.
// The difficulty settings are a singleton shared beyond the fixture, while the resource texts are
// members so that they outlast the helper that made them.
class SpawnTest : public leveltest::LevelFixture {
protected:
    // The player at the origin; stage 1 around x = 20 with spawn areas
    // "spawn_stage1" and "spawn_stage1b" there, and "spawn_stage12" far off.
    CLevelImpl& Level(const std::string& entities = "") {
        CLevelImpl& level =
            NewLevel("{ .entities [ { .name me .type player .position <0. 0. 0.> } " + entities + " ] }");
        level.GetStages().Map().AddStage(1, GPosQuat<float>(GVec3<float>(20, 0, 0), numeric::TQuaternion<float>(0, 0, 0, 1)),
                       GVec3<float>(5, 5, 5));
        EXPECT_NE(LoadAll(), 0u);
        CLogicMap& map = level.GetLogicMap();
        for (const auto& area : {std::make_pair("spawn_stage1", 2.0f), std::make_pair("spawn_stage1b", -2.0f),
                                 std::make_pair("spawn_stage12", 40.0f)}) {
            map.AddArea(AREA_SPAWN, TLogicStr(area.first),
                        GPosQuat<float>(GVec3<float>(20.0f, area.second, 1.0f), numeric::TQuaternion<float>(0, 0, 0, 1)),
                        GVec3<float>(0.5f, 0.5f, 1.0f));
        }
        mTemplates.reset(new guitest::TextRes(
            "{ .enemy_rifle { .type enemy .life 100. .geometry { .radius 0.3 .height 1.8 } }"
            " .enemy_smg { .type enemy .life 100. .geometry { .radius 0.3 .height 1.8 } } }"));
        level.GetEntityFactory()->SetTemplateTable(eEntityClassEnemy, mTemplates->Root());
        // No difficulty modifier unless a test asks for the packaged ones.
        mPackagedDifficulty = CSingleton<CDifficultySettings>::Get();
        // Blank settings leave the authored kill limits and maximums as written, so the tests can
        // expect exact numbers. Level() does this on every call, so a test that wants modifiers
        // has to load them after Level(), not before.
        CSingleton<CDifficultySettings>::Get() = CDifficultySettings();
        return level;
    }
    // A spawn list loaded from "stages" text.
    std::unique_ptr<CLevelSpawns> Spawns(CLevelImpl& level, const std::string& stages, bool* loaded = nullptr) {
        mStages.reset(new guitest::TextRes("{ .stages [ " + stages + " ] }"));
        std::unique_ptr<CLevelSpawns> spawns(new CLevelSpawns(&level));
        const bool ok = spawns->Load(&level, mStages->Root());
        if (loaded != nullptr) {
            *loaded = ok;
        }
        return spawns;
    }
    // Characters tracked by the spawn, by name.
    static std::vector<std::string> Tracked(const CSpawn& spawn) {
        std::vector<std::string> names;
        for (const CEntity& e : spawn.mTracked) {
            names.push_back(e.GetImpl()->mName.GetText());
        }
        return names;
    }
    void TearDown() override {
        CSingleton<CDifficultySettings>::Get() = mPackagedDifficulty;
        LevelFixture::TearDown();
    }
    std::unique_ptr<guitest::TextRes> mTemplates, mStages;
    CDifficultySettings mPackagedDifficulty;
};

TEST_F(SpawnTest, LoadingNamesStageSpawnsAndRefusesBadEntries) {
    CLevelImpl& level = Level();
    const std::string ok = ".check_paths false .template enemy_rifle .num_killed 2";
    bool loaded = true;
    // Four entries, of which the third has no stage. Loading keeps the two before it and never
    // gets to the fourth, although that one is valid, which is why the count below is 2 while Load
    // reports failure.
    auto spawns = Spawns(level, "{ .stage 1 " + ok + " } { .stage 12 " + ok + " } { " + ok + " } { .stage 1 " + ok + " }",
                         &loaded);
    EXPECT_FALSE(loaded) << "an entry without a stage stops the load";
    ASSERT_EQ(CLevelSpawnsProbe(*spawns).GetSpawnCount(), 2u);
    EXPECT_STREQ(spawns->GetSpawn(0)->mName.GetText(), "spawn_stage1");
    // Area names are matched on the whole stage number, not on a bare prefix: "spawn_stage12" also
    // begins with "spawn_stage1" but belongs to stage 12. A plain prefix test would give this
    // spawn three areas. The trailing letter of "spawn_stage1b" does not change its stage.
    EXPECT_EQ(spawns->GetSpawn(0)->mAreas.size(), 2u) << "spawn_stage1 and spawn_stage1b, not spawn_stage12";
    EXPECT_EQ(spawns->GetSpawn(1)->mAreas.size(), 1u);
    EXPECT_EQ(spawns->FindStageSpawn(12), 1);
    EXPECT_EQ(spawns->FindStageSpawn(3), -1);
    // A name no spawn carries counts as finished, so asking about one does not report a spawn
    // still at work.
    EXPECT_TRUE(spawns->IsSpawnFinished(TEntityName("nobody")));

    // Delays are written in seconds and kept in ticks: 3 becomes 90, and the variation 5 would be
    // 150 but is cut to the base of 90. A value of the wrong form falls back to the default (base
    // 60, variation 0, maximum 1) without refusing the entry. A kill limit of 0 in an added row
    // means that only the timer ends the spawn. In rows that are not added the numbers are
    // placeholders and are not compared.
    const struct {
        const char* name;
        std::string keys;
        bool added;
        uint32_t base, variation, killLimit, most;
    } cases[] = {
        {"the defaults", ".stage 1 .check_paths false .template enemy_rifle .num_killed 2", true, 60, 0, 2, 1},
        {"a delay list, its variation clamped to its base", ".stage 1 .check_paths false .template enemy_rifle"
         " .num_killed 2 .delay [ 3 5 ]", true, 90, 90, 2, 1},
        {"a delay that is no list", ".stage 1 .check_paths false .template enemy_rifle .num_killed 2 .delay 3", true,
         60, 0, 2, 1},
        {"a non-integer maximum", ".stage 1 .check_paths false .template enemy_rifle .num_killed 2 .max_entities 2.5",
         true, 60, 0, 2, 1},
        {"a huge kill count is bounded", ".stage 1 .check_paths false .template enemy_rifle .num_killed 1000000", false, 0,
         0, 0, 0},
        {"neither kill limit nor timer", ".stage 1 .check_paths false .template enemy_rifle", false, 0, 0, 0, 0},
        {"an unknown alertness", ".stage 1 .check_paths false .template enemy_rifle .num_killed 2 .alertness calm",
         false, 0, 0, 0, 0},
        {"no template", ".stage 1 .check_paths false .num_killed 2", false, 0, 0, 0, 0},
        {"no area of that stage", ".stage 7 .check_paths false .template enemy_rifle .num_killed 2", false, 0, 0, 0, 0},
        {"areas without paths while paths are checked", ".stage 1 .template enemy_rifle .num_killed 2", false, 0, 0, 0,
         0},
        {"a timer alone", ".stage 1 .check_paths false .template enemy_rifle .timer 10", true, 60, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guitest::TextRes text("{ " + c.keys + " }");
        // Each row gets its own list, loaded with an empty lock so that it knows the level but
        // holds no stage entries. AddSpawn can then be judged alone by its return value, an index
        // or -1 for a refused entry.
        CLevelSpawns one(&level);
        one.Load(&level, res::CResLock());
        const int32_t index = one.AddSpawn(text.Root(), TEntityName("s"));
        // This has to be an ASSERT: it ends the test when an entry is unexpectedly refused, before
        // the index -1 could reach GetSpawn.
        ASSERT_EQ(index != -1, c.added);
        if (c.added) {
            const CSpawn& s = *one.GetSpawn(index);
            EXPECT_EQ(s.mDelayBase, c.base);
            EXPECT_EQ(s.mDelayVariation, c.variation);
            EXPECT_EQ(s.mKillLimit, c.killLimit);
            EXPECT_EQ(s.mMaxEntities, c.most);
        }
    }
}

// The difficulty's tables change the authored kill limit and maximum: each
// row's modifier at the current level, the last row's above the table.
TEST_F(SpawnTest, DifficultyModifiersChangeKillLimitAndMaximum) {
    CLevelImpl& level = Level();
    guitest::TextRes table(
        "{ .ai { .health [ 1. 1. 1. 1. ] .vehicle_health [ 1. 1. 1. 1. ] .accuracy [ 1. 1. 1. 1. ]"
        " .hand_grenade_accuracy [ 1. 1. 1. 1. ] .hand_grenade_damage [ 1. 1. 1. 1. ]"
        " .main_weapon_damage [ 1. 1. 1. 1. ] }"
        " .ally { .health [ 1. 1. 1. 1. ] .accuracy [ 1. 1. 1. 1. ] .main_weapon_damage [ 1. 1. 1. 1. ] }"
        " .spawn_points { .max_enemies [ { .value 1 .modifiers [ 1 1 1 1 ] } { .value 2 .modifiers [ 2 2 2 2 ] } ]"
        " .number_spawned [ { .value 3 .modifiers [ -1 -1 -1 -1 ] } ] } }");
    // Loaded after Level(), which has just blanked the settings. All four columns of a row hold
    // the same modifier, so the result does not depend on the current difficulty level.
    CDifficultySettings& difficulty = CSingleton<CDifficultySettings>::Get();
    ASSERT_TRUE(difficulty.Load(table.Root()));
    // Modifiers are added to the authored value. Kills: 3 meets the row for 3 and gives 3 - 1 = 2;
    // 5 lies above the table and takes the last row, 5 - 1 = 4; 2 lies below the first row and
    // stays 2. Maximum: 1 + 1 = 2, 2 + 2 = 4, and 4 takes the last row, 4 + 2 = 6.
    const struct {
        int32_t authoredKills, authoredMost;
        int32_t kills, most;
    } cases[] = {{3, 1, 2, 2}, {5, 2, 4, 4}, {2, 4, 2, 6}};
    for (const auto& c : cases) {
        guitest::TextRes text("{ .stage 1 .check_paths false .template enemy_rifle .num_killed " +
                              std::to_string(c.authoredKills) + " .max_entities " + std::to_string(c.authoredMost) +
                              " }");
        CLevelSpawns one(&level);
        one.Load(&level, res::CResLock());
        const int32_t index = one.AddSpawn(text.Root(), TEntityName("s"));
        ASSERT_NE(index, -1);
        EXPECT_EQ(int32_t(one.GetSpawn(index)->mKillLimit), c.kills) << c.authoredKills;
        EXPECT_EQ(int32_t(one.GetSpawn(index)->mMaxEntities), c.most) << c.authoredMost;
    }
}

TEST_F(SpawnTest, StageAlertnessActivatesItsKindOfSpawn) {
    CLevelImpl& level = Level();
    // Both spawns belong to stage 1 and differ only in the alertness key. Without the key a spawn
    // waits for the alert, so awakening the stage must start the first one alone.
    auto spawns = Spawns(level, "{ .stage 1 .alertness awake .check_paths false .template enemy_rifle .num_killed 1 }"
                                " { .stage 1 .check_paths false .template enemy_rifle .num_killed 1 }");
    ASSERT_EQ(CLevelSpawnsProbe(*spawns).GetSpawnCount(), 2u);
    spawns->OnStageAwaken(2);
    EXPECT_FALSE(spawns->GetSpawn(0)->mActive) << "another stage";
    spawns->OnStageAwaken(1);
    EXPECT_TRUE(spawns->GetSpawn(0)->mActive);
    EXPECT_FALSE(spawns->GetSpawn(1)->mActive) << "waits for the alert";
    spawns->OnStageAlerted(1);
    EXPECT_TRUE(spawns->GetSpawn(1)->mActive);
    // The 1 here is the index of the second spawn in the list, whereas the 1 passed to
    // OnStageAwaken and OnStageAlerted is the stage number. The two merely coincide in this test.
    spawns->FinishSpawn(1);
    EXPECT_TRUE(spawns->IsSpawnFinished(1));
    spawns->OnStageAlerted(1);
    EXPECT_FALSE(spawns->GetSpawn(1)->mActive) << "a finished spawn never comes back";
}

// Two at once, a fresh delay after each death, finished by the third kill
// with its list emptied; names number the characters.
TEST_F(SpawnTest, KeepsItsMaximumAliveUntilTheKillLimit) {
    CLevelImpl& level = Level();
    // Behind a wall the player does not see the areas.
    AddWall(level, GVec3<float>(10, 0, 0), GVec3<float>(0.2f, 10.0f, 5.0f));
    // The delay of 0.1 seconds is 3 ticks, and the variation of 0 keeps it exact, so the tick
    // counts below can be fixed. The wall matters because a stage spawn whose area the player sees
    // finishes at once without making anybody.
    auto spawns = Spawns(level, "{ .stage 1 .check_paths false .template enemy_rifle .num_killed 3 .max_entities 2"
                                " .delay [ 0.1 0 ] }");
    ASSERT_EQ(CLevelSpawnsProbe(*spawns).GetSpawnCount(), 1u);
    const CSpawn& spawn = *spawns->GetSpawn(0);
    EXPECT_EQ(spawn.mDelayBase, 3u);
    spawns->OnStageAlerted(1);
    level.GetLogicRandom().Seed(5);
    spawns->Update();
    ASSERT_EQ(spawn.mTracked.size(), 1u) << "the first on the first tick";
    // The area is drawn from the two of stage 1, so both names are accepted. A name is made of the
    // area, the template and a two-digit number starting at 00.
    const std::string first = Tracked(spawn)[0];
    EXPECT_TRUE(first == "spawn_stage1_enemy_rifle_00" || first == "spawn_stage1b_enemy_rifle_00") << first;
    for (int t = 0; t < 3; ++t) {
        spawns->Update();
    }
    ASSERT_EQ(spawn.mTracked.size(), 2u) << "the second after the delay";
    EXPECT_NE(Tracked(spawn)[1].find("_enemy_rifle_01"), std::string::npos);
    // Ten ticks are well over the delay of 3, so a third character would have appeared by now if
    // only the delay held it back.
    for (int t = 0; t < 10; ++t) {
        spawns->Update();
    }
    EXPECT_EQ(spawn.mTracked.size(), 2u) << "never more than the maximum";
    EXPECT_EQ(spawn.mSpawned, 2u);
    // A death is noticed by the next Update, not when the life is set. The delay had long run out
    // while the spawn was full, so if it did not start anew at the death, the replacement could
    // come in that same tick and the size would be 2 instead of 1.
    spawn.mTracked[0].GetImpl()->mState.SetLife(0.0f);
    spawns->Update();
    EXPECT_EQ(spawn.mKills, 1u);
    EXPECT_EQ(spawn.mTracked.size(), 1u) << "the delay restarts at the death";
    for (int t = 0; t < 3; ++t) {
        spawns->Update();
    }
    ASSERT_EQ(spawn.mTracked.size(), 2u);
    // The number counts all characters made so far, not those alive: the third one is 02 although
    // only two are tracked.
    EXPECT_NE(Tracked(spawn)[1].find("_enemy_rifle_02"), std::string::npos);
    // Both die before one Update. The list changes only in Update, so index 1 is still valid after
    // the first life is set. The kills go from 1 to 3 in a single tick, which reaches the limit.
    spawn.mTracked[0].GetImpl()->mState.SetLife(0.0f);
    spawn.mTracked[1].GetImpl()->mState.SetLife(0.0f);
    spawns->Update();
    EXPECT_TRUE(spawn.mFinished);
    EXPECT_EQ(spawn.mKills, 3u);
    EXPECT_TRUE(spawn.mTracked.empty());
}

TEST_F(SpawnTest, TimerFinishesOnItsLastTick) {
    CLevelImpl& level = Level();
    AddWall(level, GVec3<float>(10, 0, 0), GVec3<float>(0.2f, 10.0f, 5.0f));
    // No kill limit is given, so only the timer can end this spawn: 1 second is 30 ticks, and the
    // loop checks that the first 29 leave it unfinished. The wall keeps the player's view from
    // finishing it on the first tick.
    auto spawns = Spawns(level, "{ .stage 1 .check_paths false .template enemy_rifle .timer 1 }");
    spawns->OnStageAlerted(1);
    const CSpawn& spawn = *spawns->GetSpawn(0);
    for (int t = 1; t < 30; ++t) {
        spawns->Update();
        ASSERT_FALSE(spawn.mFinished) << t;
    }
    spawns->Update();
    EXPECT_TRUE(spawn.mFinished) << "on the 30th tick";
}

// Templates take turns; a tie is drawn from the level's logic generator, so one
// seed gives one order.
TEST_F(SpawnTest, TemplatesAlternateWithSeededTies) {
    CLevelImpl& level = Level();
    AddWall(level, GVec3<float>(10, 0, 0), GVec3<float>(0.2f, 10.0f, 5.0f));
    // With no delay each Update makes one character, so four ticks fill the maximum of 4, and the
    // kill limit of 9 is never in play. The generator is seeded just before the updates so that
    // every run starts its draws from the same state. The list is local to the lambda and is gone
    // before the next run replaces mStages.
    auto order = [&](unsigned seed) {
        auto spawns = Spawns(level, "{ .stage 1 .check_paths false .template [ enemy_rifle enemy_smg ] .num_killed 9"
                                    " .max_entities 4 .delay [ 0 0 ] }");
        spawns->OnStageAlerted(1);
        level.GetLogicRandom().Seed(seed);
        for (int t = 0; t < 4; ++t) {
            spawns->Update();
        }
        std::vector<std::string> kinds;
        for (const std::string& name : Tracked(*spawns->GetSpawn(0))) {
            kinds.push_back(name.find("enemy_smg") != std::string::npos ? "smg" : "rifle");
        }
        return kinds;
    };
    const std::vector<std::string> a = order(11);
    ASSERT_EQ(a.size(), 4u);
    // The first pick is a tie and is drawn, and the second must be the other template. Then the
    // counts are level again and the same happens for the third and fourth. Nothing is said about
    // the second against the third, which may be equal.
    EXPECT_NE(a[0], a[1]) << "the first two are one of each";
    EXPECT_NE(a[2], a[3]);
    EXPECT_EQ(order(11), a);
}

TEST_F(SpawnTest, AStageSpawnSeenByThePlayerFinishesWithoutSpawning) {
    CLevelImpl& level = Level();
    // No wall is added here, so the player at the origin sees the areas of stage 1, and the first
    // Update finishes the spawn.
    auto spawns = Spawns(level, "{ .stage 1 .check_paths false .template enemy_rifle .num_killed 2 }");
    spawns->OnStageAlerted(1);
    spawns->Update();
    EXPECT_TRUE(spawns->GetSpawn(0)->mFinished);
    EXPECT_EQ(spawns->GetSpawn(0)->mSpawned, 0u);
    // A spawn of a single named area is no stage spawn: the view is not checked.
    guitest::TextRes text("{ .spawn_area spawn_stage12 .check_paths false .template enemy_rifle .num_killed 2 }");
    const int32_t script = spawns->AddSpawn(text.Root(), TEntityName("script_spawn"));
    ASSERT_NE(script, -1);
    // The first argument is the alertness and the second the stage number, the reverse of what the
    // order of the two numbers might suggest.
    level.GetStages().Map().SetStageAlertness(3, 1);
    spawns->SetSpawnActive(script, true, CSpawn::eScript);
    spawns->Update();
    EXPECT_EQ(spawns->GetSpawn(script)->mSpawned, 1u);
    // The character's state carries the name the spawn was given in AddSpawn, which is separate
    // from the character's own name built from area and template.
    EXPECT_STREQ(spawns->GetSpawn(script)->mTracked[0].GetImpl()->mState.GetSpawnName().GetText(), "script_spawn");
}

// A focus order reaches the first spawn of its name while it is active and
// unfinished: its tracked characters at once, the ones it brings later with
// the ticks left; the ticks count down with the spawn's ticks.
TEST_F(SpawnTest, AFocusOrderReachesTheSpawnsCharacters) {
    CLevelImpl& level = Level();
    AddWall(level, GVec3<float>(10, 0, 0), GVec3<float>(0.2f, 10.0f, 5.0f));
    auto spawns = Spawns(level, "");
    guitest::TextRes text("{ .spawn_area spawn_stage1 .check_paths false .template enemy_rifle .num_killed 9"
                          " .max_entities 2 .delay [ 0.1 0 ] }");
    const int32_t index = spawns->AddSpawn(text.Root(), TEntityName("guards"));
    ASSERT_NE(index, -1);
    level.GetStages().Map().SetStageAlertness(eAlertnessAlerted, 1);
    TFocusOnTarget focus;
    focus.mTarget = TEntityName("player");
    focus.mValue = 10;
    focus.mTime = 100.0f;
    // An order for a spawn that is not active is dropped, not kept for later: the spawn's focus
    // stays empty, and the order has to be given again once it runs.
    spawns->FocusOnTarget(TEntityName("guards"), focus);
    EXPECT_TRUE(spawns->GetSpawn(index)->mFocus.mTarget.IsEmpty()) << "not active yet";

    spawns->SetSpawnActive(index, true, CSpawn::eScript);
    spawns->Update();
    const CSpawn& spawn = *spawns->GetSpawn(index);
    ASSERT_EQ(spawn.mTracked.size(), 1u);
    spawns->FocusOnTarget(TEntityName("nobody"), focus);
    // The capitals are deliberate: the spawn was added as "guards", and names are compared without
    // regard to case. No Update follows before the check, so the tracked character must already
    // hold the order with its full 10 ticks.
    spawns->FocusOnTarget(TEntityName("GUARDS"), focus);
    const TFocusOnTarget* first = spawn.mTracked[0].GetIntention().GetAction(eActionFocusOnTarget).Get<TFocusOnTarget>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mValue, 10);
    EXPECT_EQ(first->mTime, 100.0f);
    // The second character is due after the delay of 3 ticks. The loop stops on the very tick it
    // appears, so its value can be compared with the spawn's own before either counts down
    // further. The bound of 4 makes a missing character fail the assertion below instead of
    // looping forever.
    for (int i = 0; i < 4 && spawn.mTracked.size() < 2; ++i) spawns->Update();
    ASSERT_EQ(spawn.mTracked.size(), 2u);
    const TFocusOnTarget* second = spawn.mTracked[1].GetIntention().GetAction(eActionFocusOnTarget).Get<TFocusOnTarget>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mValue, spawn.mFocus.mValue);
    EXPECT_LT(second->mValue, 10) << "counted down by the spawn's ticks";
    EXPECT_GT(second->mValue, 0);
}

// A spawn at a vehicle: nothing while the vehicle is missing, has no vehicle
// part or stands outside the area; once it stands inside, the character
// appears at the vehicle's exit point instead of the area's floor.
TEST_F(SpawnTest, AVehicleSpawnWaitsForItsVehicleInsideTheArea) {
    // The area is centred on (20, 2, 1) with half sizes 0.5, 0.5 and 1, so it spans 1.5 to 2.5 in
    // y and 0 to 2 in z. A y of 3.2 is beside it and a z of 2.5 above it, while (20.3, 2.2, 0.5)
    // is inside yet off the centre, so that the place of the character shows which point was used.
    // In the first row the truck is complete and only the name fails.
    const struct {
        const char* name;
        const char* vehicleName;   // of the spawn
        bool vehiclePart;          // the entity carries a vehicle
        GVec3<float> at;           // where the vehicle stands
        bool spawns;
    } cases[] = {
        {"no such entity", "nothing", true, {20.3f, 2.2f, 0.5f}, false},
        {"an entity without a vehicle", "truck", false, {20.3f, 2.2f, 0.5f}, false},
        {"a vehicle beside the area", "truck", true, {20.3f, 3.2f, 0.5f}, false},
        {"a vehicle above the area", "truck", true, {20.3f, 2.2f, 2.5f}, false},
        {"a vehicle inside the area", "truck", true, {20.3f, 2.2f, 0.5f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level("{ .name truck .type pickup_item .position <0. 30. 0.> }");
        auto spawns = Spawns(level, "");
        guitest::TextRes text(std::string("{ .spawn_area spawn_stage1 .check_paths false .template enemy_rifle"
                                          " .num_killed 1 .spawn_vehicle ") + c.vehicleName + " }");
        const int32_t index = spawns->AddSpawn(text.Root(), TEntityName("crew"));
        ASSERT_NE(index, -1);
        EXPECT_STREQ(spawns->GetSpawn(index)->mVehicleName.GetText(), c.vehicleName);
        level.GetStages().Map().SetStageAlertness(eAlertnessAlerted, 1);
        CEntityImpl& truck = *level.GetEntities().Find(TEntityName("truck")).GetImpl();
        const GPosQuat<float> pose(c.at, numeric::TQuaternion<float>(0, 0, 0, 1));
        // The truck is loaded far away at y = 30 and moved to the row's place here. The vehicle is
        // set up with the same pose below, so that its exit point agrees with where the entity
        // stands.
        truck.mState.SetPhyPosQuat(pose);
        dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
        guitest::TextRes keys("{ .hide_original_mesh false }");
        vehicle->Load(keys.Root());
        vehicle->Init(TEntityName("truck"), pose);
        if (c.vehiclePart) {
            truck.mState.SetVehicle(vehicle.Get());
        }
        spawns->SetSpawnActive(index, true, CSpawn::eScript);
        // A spawn's first character comes on its first tick, so three ticks without one mean that
        // the vehicle's condition held it back, not the delay.
        for (int t = 0; t < 3; ++t) {
            spawns->Update();
        }
        const CSpawn& spawn = *spawns->GetSpawn(index);
        ASSERT_EQ(spawn.mTracked.size(), c.spawns ? 1u : 0u);
        if (c.spawns) {
            // Without a body to walk round, the exit point is the vehicle's place.
            const GVec3<float> exit = vehicle->FindBestSpawnPoint(true);
            const GVec3<float> placed = spawn.mTracked[0].GetImpl()->mState.GetPhyPosQuat().mPos;
            EXPECT_NEAR(placed.x, exit.x, 1e-4f);
            EXPECT_NEAR(placed.y, exit.y, 1e-4f);
            EXPECT_NEAR(placed.y, 2.2f, 1e-4f) << "not the area's centre";
            EXPECT_STREQ(spawn.mTracked[0].GetImpl()->mName.GetText(), "spawn_stage1_enemy_rifle_00");
        }
        truck.mState.SetVehicle(nullptr);
    }
}

}  // namespace
