// The single-player mode's triggers, pause, input delay and background pause
// on the packaged level list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GR4/entity/CEntityImpl.h"
#include "GameModeFixture.h"

namespace {

using vdl::GR4::CFPSGame;

using GameModes = gamemodetest::GameModeFixture;

TEST(GameModeTriggers, SeventeenInBindingOrder) {
    const char* const expected[] = {"LoadNewGame", "LoadContinue", "LoadSelectLevel", "LoadNextLevel",
                                    "LoadNextSubLevel", "LoadGameOver", "LoadJumpToCheckPoint", "UnloadLevel",
                                    "ForcedPause", "Pause", "Unpause", "SkipCutscene", "CheckRemainingSubLevels",
                                    "RestartLevel", "RestartFromCheckPoint", "KillPlayer", "ForcedVictory"};
    for (uint32_t i = 0; i < CFPSGame::kTriggerCount; ++i) EXPECT_STREQ(CFPSGame::GetTriggerName(i), expected[i]);
    EXPECT_EQ(CFPSGame::GetTriggerName(CFPSGame::kTriggerCount), nullptr);
}

TEST_F(GameModes, LoadTriggersWriteTheirSettingsAndRaiseDoneForTheLoadType) {
    const struct {
        const char* trigger;
        vdl::GR4::ELevelLoadType type;
        float checkpoint;  // after the trigger; 5 where it is left alone
        float level;
        float sublevel;
    } cases[] = {
        {"LoadNewGame", vdl::GR4::eLoadNewGame, -1, 0, 0},
        {"LoadContinue", vdl::GR4::eLoadContinue, 5, 3, 2},
        {"LoadSelectLevel", vdl::GR4::eLoadSelectLevel, -1, 3, 0},
        {"LoadNextLevel", vdl::GR4::eLoadNextLevel, 5, 3, 2},
        {"LoadNextSubLevel", vdl::GR4::eLoadNextSubLevel, 5, 3, 2},
        {"LoadGameOver", vdl::GR4::eLoadGameOver, 5, 3, 2},
        {"LoadJumpToCheckPoint", vdl::GR4::eLoadJumpToCheckPoint, 5, 3, 2},
        {"RestartLevel", vdl::GR4::eRestartLevel, -1, 3, 2},
        {"RestartFromCheckPoint", vdl::GR4::eRestartFromCheckPoint, 5, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        SetSetting("checkpoint", 5);
        SetSetting("current_level", 3);  // wraps onto the one packaged level
        SetSetting("current_sublevel", 2);
        EXPECT_EQ(Trigger(c.trigger), std::vector<std::string>{"done"}) << "a level was created";
        ASSERT_FALSE(mMode->GetLevel().IsNull());
        EXPECT_EQ(mMode->GetLevel().GetLoadType(), c.type);
        EXPECT_EQ(Setting("checkpoint"), c.checkpoint);
        EXPECT_EQ(Setting("current_level"), c.level);
        EXPECT_EQ(Setting("current_sublevel"), c.sublevel);
        EXPECT_EQ(mMode->GetInputDelay(), CFPSGame::kInputDelayFrames);
        EXPECT_EQ(mMode->GetRemainingSubLevels(), 0) << "the arena has one file";
        EXPECT_EQ(Trigger("CheckRemainingSubLevels"), std::vector<std::string>{"none"});
    }
    EXPECT_EQ(Trigger("UnloadLevel"), (std::vector<std::string>{"done", "unloadlevel_done"}));
    EXPECT_TRUE(mMode->GetLevel().IsNull());
}

TEST_F(GameModes, PauseTriggersActOnALoadedLevelOnly) {
    const char* const noLevel[] = {"ForcedPause", "Pause", "Unpause", "SkipCutscene", "KillPlayer", "ForcedVictory"};
    for (const char* trigger : noLevel) EXPECT_TRUE(Trigger(trigger).empty()) << trigger << " without a level";

    Trigger("LoadNewGame");
    FinishLoading();
    EXPECT_EQ(Trigger("ForcedPause"), (std::vector<std::string>{"paused", "paused"}));
    EXPECT_TRUE(mMode->GetLevel().IsPaused());
    EXPECT_TRUE(mMode->IsForcedPause());
    EXPECT_EQ(Trigger("Pause"), (std::vector<std::string>{"paused", "paused"}));
    EXPECT_FALSE(mMode->IsForcedPause()) << "Pause clears the forced pause";
    EXPECT_EQ(Trigger("Unpause"), (std::vector<std::string>{"unpaused", "unpaused"}));
    EXPECT_FALSE(mMode->GetLevel().IsPaused());
    EXPECT_EQ(Trigger("SkipCutscene"), (std::vector<std::string>{"unpaused", "unpaused"}))
        << "the level skips (and unpauses), then the mode raises Unpaused";

    // The arena's script launches its intro within its first ticks; once it
    // is skipped the level ticks on.
    for (int tick = 0; tick < 10 && !mMode->GetLevel()->IsCutsceneHolding(); ++tick) mMode->UpdateLogic(0.0, 1);
    ASSERT_TRUE(mMode->GetLevel()->IsCutsceneHolding()) << "the intro holds the level";
    mMode->GetLevel()->SkipCutscene(0);
    const uint32_t ticks = mMode->GetLevel().GetElapsedTicks();
    mMode->UpdateLogic(0.0, 2);
    EXPECT_EQ(mMode->GetLevel().GetElapsedTicks(), ticks + 2) << "two due ticks run two level ticks";
    Trigger("Pause");
    mMode->UpdateLogic(0.0, 2);
    EXPECT_EQ(mMode->GetLevel().GetElapsedTicks(), ticks + 2) << "a paused single-player level does not tick";
    Trigger("Unpause");

    EXPECT_EQ(Trigger("KillPlayer"), std::vector<std::string>{"playerkilled"});
    ASSERT_NE(mMode->GetLevel()->GetPlayerEntity(), nullptr);
    EXPECT_EQ(mMode->GetLevel()->GetPlayerEntity()->mState.GetLife(), 0.0f);
    EXPECT_TRUE(Trigger("ForcedVictory").empty()) << "victory is queued, not raised";
}

TEST_F(GameModes, WithoutAPauseScreenTheForegroundResumesTheBackgroundsPause) {
    Trigger("LoadNewGame");
    FinishLoading();
    mEngine->GetAppStateMgr().OnBackground();
    EXPECT_TRUE(mMode->GetLevel().IsPaused()) << "the background pauses the level";
    EXPECT_EQ(mStates.Take(), (std::vector<std::string>{"paused", "paused"}));
    mEngine->GetAppStateMgr().OnForeground();
    EXPECT_FALSE(mMode->GetLevel().IsPaused()) << "no state showed a pause screen, so the foreground resumes";

    Trigger("Pause");
    mEngine->GetAppStateMgr().OnBackground();
    mEngine->GetAppStateMgr().OnForeground();
    EXPECT_TRUE(mMode->GetLevel().IsPaused()) << "a pause the background did not make stays";
}

TEST_F(GameModes, InputWaitsFiveFramesAfterALoadAndStopsAtGameOver) {
    Trigger("LoadNewGame");
    FinishLoading();
    for (int frame = 1; frame <= CFPSGame::kInputDelayFrames; ++frame) {
        EXPECT_NE(mMode->GetInputDelay(), 0) << "frame " << frame;
        mMode->Render(33, 0.0f);
    }
    EXPECT_EQ(mMode->GetInputDelay(), 0) << "input is taken from the sixth frame on";
    mStates.Take();
    mMode->GameOver();
    EXPECT_TRUE(mStates.Take().empty()) << "the game over is queued, not raised";
    for (int frame = 0; frame < 20; ++frame) mMode->Render(33, 0.0f);
    EXPECT_LT(mMode->GetInputDelay(), 0) << "after the game is over input stays blocked";
    Trigger("RestartFromCheckPoint");
    EXPECT_EQ(mMode->GetInputDelay(), CFPSGame::kInputDelayFrames) << "until the next load";
}

TEST_F(GameModes, MaxLevelPlayedOnlyGrows) {
    SetSetting("max_level_played", 3);
    Trigger("LoadNewGame");
    EXPECT_EQ(Setting("max_level_played"), 3.0f) << "index 0 is below the level played";
    SetSetting("max_level_played", -1);
    Trigger("LoadNewGame");
    EXPECT_EQ(Setting("max_level_played"), 0.0f);
}

}  // namespace
