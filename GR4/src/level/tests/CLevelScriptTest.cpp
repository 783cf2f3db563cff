// The level's mission script: started while the level loads from the level
// file's "script", updated in the tick's script phase only while the player
// lives, acting on the engine's settings, checkpoints and GUI state machine,
// and ended with the level; a victory is counted in the statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "GuiResFixture.h"
#include "LevelFixture.h"
#include "tests/ProgressRecorders.h"
#include "TestProbes.h"

namespace {

using vdl::GR4::CLevelImpl;
using vdl::GR4::CLevelImplProbe;
using vdl::GR4::CScriptAction;
using TStr = CScriptAction::TStr;

class LevelScript : public leveltest::LevelFixture {
protected:
    static bool Completed(CLevelImpl& level, const char* action) {
        return level.GetScriptMgr().IsActionComplete(level.GetScriptMgr().GetMainScript(), TStr(action));
    }
    // The names of the main script's actions, in load order.
    static std::string Actions(CLevelImpl& level) {
        std::string names;
        const auto* script = level.GetScriptMgr().GetScript(level.GetScriptMgr().GetMainScript());
        for (const CScriptAction* action : script != nullptr ? script->all : CScriptAction::TList()) {
            names += std::string(names.empty() ? "" : " ") + action->GetName().GetText();
        }
        return names;
    }
};

// The packaged arena's script runs from the loading tick: the mission is
// marked begun, the intro call and the swap lock start, and the log names
// each completed action; the fight, the exit and the victory wait for the
// soldier, who is still alive.
TEST_F(LevelScript, ThePackagedArenaRunsItsMissionScript) {
    SetReal("arena_mission_begun", 0.0f);
    testing::internal::CaptureStdout();
    CLevelImpl* arena = LoadPackagedArena();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(arena, nullptr);
    ASSERT_TRUE(arena->GetScriptMgr().IsInitialised());
    EXPECT_EQ(Actions(*arena),
              "start mission_begun radio_intro lock_swap intro reach_gate gate_reached kill_soldier soldier_down "
              "spawn_stage1 kill_two kills_done radio_clear give_launcher unlock_swap highlight_swap reach_exit "
              "exit_countdown mission_achievement mission_won");
    EXPECT_TRUE(Completed(*arena, "mission_begun"));
    EXPECT_TRUE(Completed(*arena, "lock_swap"));
    EXPECT_EQ(Real("arena_mission_begun"), 1.0f);
    for (const char* action : {"start", "mission_begun", "lock_swap"}) {
        const std::string line = std::string("script: action ") + action + " completed at tick ";
        EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
    }
    EXPECT_EQ(log.find("script: action reach_gate completed"), std::string::npos) << log;
    for (int i = 0; i < 30; ++i) arena->OnTick();
    for (const char* waiting : {"spawn_stage1", "kill_two", "radio_clear", "reach_exit", "mission_won"}) {
        EXPECT_FALSE(Completed(*arena, waiting)) << waiting << " waits for the soldier";
    }
    arena->End();
    EXPECT_FALSE(arena->GetScriptMgr().IsInitialised());
    delete arena;
}

// The file's reference must stay inside the content; without one, or with a
// script whose action type is unknown, the level plays without a script.
TEST_F(LevelScript, LevelsWithoutAUsableScriptHaveNone) {
    const char* const levels[] = {
        "{ .entities [ { .name p .type player } ] }",
        "{ .script @\"/tmp/arena_mission.bin\" .entities [ { .name p .type player } ] }",
        "{ .script @\"../levels/arena/arena_mission.bin\" .entities [ { .name p .type player } ] }",
        "{ .script @\"levels/arena/no_such_mission.bin\" .entities [ { .name p .type player } ] }",
        "{ .script 3 .entities [ { .name p .type player } ] }",
    };
    for (const char* text : levels) {
        EXPECT_FALSE(Loaded(text).GetScriptMgr().IsInitialised()) << text;
    }
    CLevelImpl& level =
        Loaded("{ .script @\"levels/arena/arena_mission.bin\" .entities [ { .name p .type player } ] }");
    EXPECT_TRUE(level.GetScriptMgr().IsInitialised()) << "a level file of its own takes the packaged script";
    guitest::TextRes unknown("{ .actions { .a { .type change_setting } .b { .type no_such_action } } }");
    EXPECT_FALSE(level.GetScriptMgr().Init(&CLevelImplProbe(level).GetScriptHost(), unknown.Root()));
    EXPECT_FALSE(level.GetScriptMgr().IsInitialised());
}

// Nothing advances while the player is dead; once alive again the check
// completes at tick t, the setting is written at t+1 and victory queues its
// GUI action at t+2. The checkpoint action records through the
// level's checkpoint manager.
TEST_F(LevelScript, RunsOnlyWhileThePlayerLivesAndReachesTheGame) {
    CLevelImpl& level = Loaded(
        "{ .checkpoints [ { .checkpoint 0 .stage 0 .player { .position <0. 0. 0.> .rotation <0. 0. 0. 1.> } }"
        " { .checkpoint 1 .stage 0 .player { .position <1. 0. 0.> .rotation <0. 0. 0. 1.> } } ]"
        " .entities [ { .name p .type player } ] }");
    guitest::TextRes script(
        "{ .actions {"
        " .mark { .type checkpoint .checkpoint 1 }"
        " .go { .type check_setting .setting script_go .cancel_if_not false }"
        " .hard { .type change_setting .setting script_difficulty .value 3 .conditions [ go ] }"
        " .win { .type victory .conditions [ hard ] } } }");
    SetReal("script_go", 0.0f);
    SetReal("script_difficulty", 0.0f);
    ASSERT_TRUE(level.GetScriptMgr().Init(&CLevelImplProbe(level).GetScriptHost(), script.Root()));
    vdl::GR4::CEntityImpl* player = level.GetPlayerEntity();
    ASSERT_NE(player, nullptr);
    level.OnTick();
    EXPECT_TRUE(Completed(level, "mark"));
    EXPECT_EQ(CLevelImplProbe(level).GetLastCheckPoint(), 1);
    EXPECT_EQ(Real("checkpoint"), 1.0f) << "recorded by the checkpoint manager";

    player->mState.SetLife(0.0f);
    SetReal("script_go", 1.0f);
    for (int i = 0; i < 5; ++i) level.OnTick();
    EXPECT_FALSE(Completed(level, "go")) << "nothing advances while the player is dead";

    player->mState.SetLife(10.0f);
    testing::internal::CaptureStdout();
    level.OnTick();
    const uint32_t tick = level.GetElapsedTicks();
    level.OnTick();
    level.OnTick();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Completed(level, "hard"));
    EXPECT_EQ(Real("script_difficulty"), 3.0f);
    EXPECT_TRUE(Completed(level, "win"));
    EXPECT_NE(log.find("script: setting script_difficulty = 3 at tick " + std::to_string(tick + 1)), std::string::npos)
        << log;
    EXPECT_NE(log.find("script: GUI action victory queued at tick " + std::to_string(tick + 2)), std::string::npos)
        << log;
    level.End();
    EXPECT_FALSE(level.GetScriptMgr().IsInitialised());
}

// A host reaches its level through the parts it is given: a script's
// setting change has the given reader re-read the settings, and a
// checkpoint goes to the level's checkpoint manager and into the given
// record, not the level's own.
TEST_F(LevelScript, AHostActsThroughThePartsItIsGiven) {
    CLevelImpl& level = Loaded(
        "{ .checkpoints [ { .checkpoint 0 .stage 0 .player { .position <0. 0. 0.> .rotation <0. 0. 0. 1.> } }"
        " { .checkpoint 1 .stage 0 .player { .position <1. 0. 0.> .rotation <0. 0. 0. 1.> } } ]"
        " .entities [ { .name p .type player } ] }");
    struct CReader : vdl::GR4::ILevelSettingsReader {
        void UpdateFromSettings() override { ++mReads; }
        int mReads = 0;
    } reader;
    int32_t checkpoint = -1;
    const int32_t levels = CLevelImplProbe(level).GetLastCheckPoint();
    vdl::GR4::CLevelScriptHost host(level, reader, CLevelImplProbe(level).GetAreaEffects(), checkpoint);
    guitest::TextRes script(
        "{ .actions { .mark { .type checkpoint .checkpoint 1 }"
        " .set { .type change_setting .setting script_difficulty .value 2 } } }");
    SetReal("script_difficulty", 0.0f);
    SetReal("checkpoint", 0.0f);
    ASSERT_TRUE(host.GetScriptMgr().Init(&host, script.Root()));
    host.GetScriptMgr().Update();
    EXPECT_EQ(checkpoint, 1);
    EXPECT_EQ(Real("checkpoint"), 1.0f) << "recorded by the level's checkpoint manager";
    EXPECT_EQ(CLevelImplProbe(level).GetLastCheckPoint(), levels) << "the level's own record is not the host's";
    EXPECT_EQ(Real("script_difficulty"), 2.0f);
    EXPECT_EQ(reader.mReads, 1);
    host.GetScriptMgr().End();
}

// The script's victory reaches the statistics at the level's elapsed ticks:
// the level's time, the highest completed level, and the achievements of a
// mission won alive (and unhurt).
TEST_F(LevelScript, VictoryIsCountedInTheStatistics) {
    const struct {
        const char* name;
        float hit;
        std::vector<int> unlocked;
    } cases[] = {
        {"won unhurt", 0.0f, {vdl::GR4::SP_DieHard, vdl::GR4::SP_Untouchable}},
        {"won after a hit", 25.0f, {vdl::GR4::SP_DieHard}},
    };
    for (const auto& c : cases) {
        CLevelImpl& level = Loaded("{ .entities [ { .name p .type player } ] }");
        progresstest::StatsBinding stats([] { return 4u; });
        stats.Set("max_level_completed", 2.0f);
        progresstest::AchievementRecorder achievements;
        // As the game reports it when it creates the level.
        stats.Stats().OnMissionStart(level.GetLoadType(), level.GetName());
        guitest::TextRes script(
            "{ .actions { .go { .type check_setting .setting script_go .cancel_if_not false }"
            " .win { .type victory .conditions [ go ] } } }");
        SetReal("script_go", 0.0f);
        ASSERT_TRUE(level.GetScriptMgr().Init(&CLevelImplProbe(level).GetScriptHost(), script.Root()));
        for (int i = 0; i < 4; ++i) level.OnTick();
        if (c.hit > 0.0f) {
            level.GetPlayerEntity()->mState.AddDamage(1, vdl::GR4::eEntityEnemy, c.hit, vdl::GVec3<float>(),
                                                       vdl::GVec3<float>(), nullptr, false, false);
        }
        EXPECT_FALSE(Completed(level, "win"));
        SetReal("script_go", 1.0f);
        for (int i = 0; i < 5 && !Completed(level, "win"); ++i) level.OnTick();
        ASSERT_TRUE(Completed(level, "win")) << c.name;
        const uint32_t won = level.GetElapsedTicks();
        EXPECT_EQ(stats.Real("stat_level_time_test"), float(won)) << c.name;
        EXPECT_EQ(stats.Real("max_level_completed"), 4.0f) << c.name;
        EXPECT_EQ(achievements.mUnlocked, c.unlocked) << c.name;
        EXPECT_EQ(vdl::GR4::CStatsProviderProbe(stats.Stats()).GetResult(), vdl::GR4::CStatsProvider::eMPWon) << c.name;
    }
}

}  // namespace
