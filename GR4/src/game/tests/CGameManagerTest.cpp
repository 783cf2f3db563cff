// The game manager: the mode table, the current mode's life, input first to
// the game, and the fixed logic clock driven by an injected millisecond time.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "game/CGameManager.h"
#include "krt/mem/Mem.h"

namespace {

using vdl::GR4::CGameManager;
using vdl::GR4::CGameMode;
using TName = CGameManager::TName;

struct TLog {
    std::vector<std::string> mCalls;
    std::vector<unsigned> mTicks;
    std::vector<int> mElapsed;
    std::vector<float> mFractions;
    int mDestroyed = 0;
};

class CRecordingMode : public CGameMode {
public:
    CRecordingMode(TLog& log, const char* name, bool starts = true) : mLog(log), mName(name), mStarts(starts) {}
    ~CRecordingMode() override { ++mLog.mDestroyed; }
    const char* GetName() override { return mName; }
    bool Init() override {
        mLog.mCalls.push_back(std::string("Init ") + mName);
        return mStarts;
    }
    void End() override { mLog.mCalls.push_back(std::string("End ") + mName); }
    void ProcessInput(vdl::krt::input::TInputEvent&) override {
        mLog.mCalls.push_back(std::string("Input ") + mName);
    }
    void UpdateLogic(double, unsigned ticks) override { mLog.mTicks.push_back(ticks); }
    void Render(int elapsed, float fraction) override {
        mLog.mElapsed.push_back(elapsed);
        mLog.mFractions.push_back(fraction);
    }
    void GameOver() override {}
    bool RunOrder(const std::vector<std::string>&, std::string&) override { return false; }

private:
    TLog& mLog;
    const char* mName;
    bool mStarts;
};

// The manager owns registered modes and frees them with the engine allocator.
CRecordingMode* NewMode(TLog& log, const char* name, bool starts = true) {
    void* memory = vdl::krt::mem::Alloc(sizeof(CRecordingMode));
    return new (memory) CRecordingMode(log, name, starts);
}

void DeleteMode(CGameMode* mode) {
    mode->~CGameMode();
    vdl::krt::mem::Free(mode);
}

class GameManager : public testing::Test {
protected:
    // A registered, current single-player mode.
    void StartFps() {
        mFps = NewMode(mLog, "CFPSGame");
        ASSERT_TRUE(mManager.RegisterGameMode(mFps));
        ASSERT_TRUE(mManager.SetGameMode(TName("CFPSGame")));
        mLog.mCalls.clear();
    }
    TLog mLog;
    CGameManager mManager;
    CRecordingMode* mFps = nullptr;
};

TEST_F(GameManager, FixedClockRunsWholeTicksAndDropsTheBacklogBeyondTwo) {
    StartFps();
    struct TCase {
        uint32_t mNow = 0;
        unsigned mTicks = 0;
        uint32_t mTickClock = 0;
        float mFraction = 0.0f;
    };
    // Each row is one update after the previous one, starting at 1000 ms.
    const TCase cases[] = {
        {1000, 0, 1000, 0.0f},   // first update: the clock starts here
        {1033, 0, 1000, 0.99f},  // 30 x 33 / 1000 truncates to 0
        {1034, 1, 1033, 0.03f},  // one tick moves the clock 33 ms, 1 ms carried
        {1100, 2, 1099, 0.03f},  // 67 ms due: two ticks, 66 ms
        {1200, 2, 1200, 0.0f},   // 101 ms due: three due, two run, the clock becomes now
    };
    for (const TCase& row : cases) {
        mLog.mTicks.clear();
        mManager.Update(row.mNow);
        ASSERT_EQ(mLog.mTicks.size(), 1u) << "UpdateLogic on every update, also with 0 ticks, at " << row.mNow;
        EXPECT_EQ(mLog.mTicks[0], row.mTicks) << "ticks at " << row.mNow;
        EXPECT_EQ(mManager.GetTickClock(), row.mTickClock) << "tick clock at " << row.mNow;
        EXPECT_NEAR(mManager.GetTickFraction(), row.mFraction, 1e-5) << "fraction at " << row.mNow;
    }
}

TEST_F(GameManager, ClockGoingBackRunsNoTickAndRestartsThere) {
    StartFps();
    mManager.Update(5000);
    mManager.Update(5050);
    mLog.mTicks.clear();
    mManager.Update(4000);
    EXPECT_EQ(mLog.mTicks, std::vector<unsigned>{0u});
    EXPECT_EQ(mManager.GetTickClock(), 4000u);
    EXPECT_EQ(mManager.GetTickFraction(), 0.0f);
    mManager.Update(4034);
    EXPECT_EQ(mLog.mTicks.back(), 1u) << "counting resumes from the earlier time";
}

TEST_F(GameManager, RenderElapsedIsClampedToTwoTicksExceptInACutscene) {
    StartFps();
    mManager.Update(100000);
    mManager.Render();
    mManager.Update(100016);
    mManager.Render();
    mManager.Update(105000);
    mManager.Render();
    mManager.mClampRenderElapsed = false;
    mManager.Update(106000);
    mManager.Render();
    mManager.Update(105500);
    mManager.Render();
    // The first render after creation measures from 0 and is clamped to 66;
    // with the clamp off (a cutscene) the true gap and a negative one pass.
    EXPECT_EQ(mLog.mElapsed, (std::vector<int>{66, 16, 66, 1000, -500}));
}

TEST_F(GameManager, WithoutACurrentModeNothingRunsAndTheClockStands) {
    mManager.Update(1000);
    mManager.Render();
    vdl::krt::input::TInputEvent event{};
    mManager.AddInputEvent(event);
    StartFps();
    mManager.Update(2000);
    EXPECT_EQ(mManager.GetTickClock(), 2000u) << "the first update with a mode starts the clock";
    EXPECT_TRUE(mLog.mElapsed.empty());
    EXPECT_TRUE(mLog.mCalls.empty());
}

TEST_F(GameManager, SwitchingModesEndsTheOldAndTheNewRunsAtMostTwoTicks) {
    StartFps();
    CRecordingMode* multi = NewMode(mLog, "CMultiplayer");
    ASSERT_TRUE(mManager.RegisterGameMode(multi));
    mManager.Update(1000);
    mManager.Update(1010);
    ASSERT_TRUE(mManager.SetGameMode(TName("CMultiplayer")));
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"End CFPSGame", "Init CMultiplayer"}));
    EXPECT_EQ(mManager.GetGameMode(), multi);
    mLog.mTicks.clear();
    mManager.Update(61010);
    EXPECT_EQ(mLog.mTicks, std::vector<unsigned>{2u}) << "a minute later: two ticks, the rest dropped";

    mLog.mCalls.clear();
    EXPECT_FALSE(mManager.SetGameMode(TName("Nothing")));
    EXPECT_TRUE(mLog.mCalls.empty()) << "an unknown name ends nothing";
    EXPECT_EQ(mManager.GetGameMode(), multi);
}

TEST_F(GameManager, AModeThatCannotStartLeavesNoCurrentMode) {
    StartFps();
    ASSERT_TRUE(mManager.RegisterGameMode(NewMode(mLog, "Broken", false)));
    EXPECT_FALSE(mManager.SetGameMode(TName("Broken")));
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"End CFPSGame", "Init Broken"}));
    EXPECT_EQ(mManager.GetGameMode(), nullptr);
    EXPECT_FALSE(mManager.SetGameMode(static_cast<CGameMode*>(nullptr)));
}

TEST_F(GameManager, InputReachesTheCurrentMode) {
    StartFps();
    vdl::krt::input::TInputEvent event{};
    mManager.AddInputEvent(event);
    EXPECT_EQ(mLog.mCalls, std::vector<std::string>{"Input CFPSGame"});
}

TEST_F(GameManager, ANameIsRegisteredOnceAndFoundByIdentity) {
    StartFps();
    CRecordingMode* second = NewMode(mLog, "CFPSGame");
    EXPECT_FALSE(mManager.RegisterGameMode(second)) << "the name is taken";
    EXPECT_FALSE(mManager.RegisterGameMode(nullptr));
    EXPECT_EQ(mManager.FindGameMode(TName("CFPSGame")), mFps) << "the first mode stays";
    EXPECT_EQ(mManager.FindGameMode(TName("cfpsgame")), mFps) << "names are interned without regard to case";
    EXPECT_EQ(mManager.FindGameMode(TName("CMultiplayer")), nullptr);
    DeleteMode(second);
}

TEST_F(GameManager, UnregisteringTheCurrentModeEndsItOnceAndRemovesIt) {
    StartFps();
    EXPECT_TRUE(mManager.UnregisterGameMode(mFps));
    EXPECT_EQ(mLog.mCalls, std::vector<std::string>{"End CFPSGame"});
    EXPECT_EQ(mManager.GetGameMode(), nullptr);
    EXPECT_EQ(mManager.FindGameMode(TName("CFPSGame")), nullptr);
    EXPECT_FALSE(mManager.UnregisterGameMode(mFps)) << "no longer registered, ended anyway";
    EXPECT_EQ(mLog.mCalls.size(), 2u);
    DeleteMode(mFps);
}

TEST_F(GameManager, EndTwiceDestroysEveryModeOnce) {
    StartFps();
    ASSERT_TRUE(mManager.RegisterGameMode(NewMode(mLog, "CMultiplayer")));
    mManager.End();
    EXPECT_EQ(mLog.mCalls, std::vector<std::string>{"End CFPSGame"});
    EXPECT_EQ(mLog.mDestroyed, 2);
    mManager.End();
    EXPECT_EQ(mLog.mCalls.size(), 1u);
    EXPECT_EQ(mLog.mDestroyed, 2);
    EXPECT_EQ(mManager.FindGameMode(TName("CFPSGame")), nullptr);
}

TEST(GameManagerModule, IsNamedGame) {
    CGameManager manager;
    EXPECT_STRCASEEQ(manager.GetModuleName().GetText(), "Game") << "names are interned without regard to case";
}

}  // namespace
