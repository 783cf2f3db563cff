// The single-player mode on a front end with the built content package: its
// triggers run through a state machine that records what the mode raises, on
// the packaged level list (level 0 is the arena, one file).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "GR4/app/CGameManager.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/game/CFPSGame.h"
#include "GR4/level/CLevelImpl.h"
#include "frontend/tests/FrontEndFixture.h"
#include "gui/CStateManager.h"

namespace {

using vdl::GR4::CFPSGame;
using vdl::GR4::CGameManager;
using TName = vdl::gui::CStateManager::TStr;

// A state machine without states: it records every raised action, lower
// case (action names compare without case).
class CRecordingStates : public vdl::gui::CStateManager {
public:
    CRecordingStates() : vdl::gui::CStateManager(nullptr) {}
    bool RaiseAction(const TStr& action) override {
        std::string name = action.GetText();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        mRaised.push_back(name);
        return false;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> raised;
        raised.swap(mRaised);
        return raised;
    }
    std::vector<std::string> mRaised;
};

class GameModes : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        Start();
        mEngineStates = mEngine->mStateManager;
        mEngine->mStateManager = &mStates;
        mMode = static_cast<CFPSGame*>(vdl::GR4::CSingleton<CGameManager>::Get().FindGameMode(
            CGameManager::TName("CFPSGame")));
        ASSERT_NE(mMode, nullptr) << "the front end registers the single-player mode";
        ASSERT_TRUE(mMode->Init());
    }
    void TearDown() override {
        if (mMode != nullptr) mMode->End();
        if (mEngine != nullptr) mEngine->mStateManager = mEngineStates;
        FrontEndFixture::TearDown();
    }
    float Setting(const char* key) { return mEngine->mSettings->GetTReal(vdl::gui::CSettings::TStr(key)); }
    void SetSetting(const char* key, float value) {
        mEngine->mSettings->SetTReal(vdl::gui::CSettings::TStr(key), value);
    }
    // Runs the trigger of that name as the state machine does.
    std::vector<std::string> Trigger(const char* name) {
        mStates.Take();
        mStates.SetState(TName(name));
        return mStates.Take();
    }
    // The level's loading steps, as the loading module runs them.
    void FinishLoading() {
        ASSERT_FALSE(mMode->GetLevel().IsNull());
        bool done = false;
        for (int step = 0; step < 1000 && !done; ++step) done = mMode->GetLevel()->LoadStep();
        ASSERT_TRUE(done) << "the level loads";
    }

    CRecordingStates mStates;
    vdl::gui::CStateManager* mEngineStates = nullptr;
    CFPSGame* mMode = nullptr;
};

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
    EXPECT_EQ(Trigger("SkipCutscene"), std::vector<std::string>{"unpaused"});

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
