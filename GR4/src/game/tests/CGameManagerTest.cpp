// The game manager: the mode table, the current mode's life, input first to
// the game, and the fixed logic clock driven by an injected engine time.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "game/CGameManager.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "TestProbes.h"

namespace {

using vdl::GR4::CGameManager;
using vdl::GR4::CGameManagerProbe;
using vdl::GR4::CGameMode;
using TName = CGameManager::TName;

struct TLog {
    std::vector<std::string> mCalls;
    std::vector<unsigned> mTicks;
    std::vector<int> mElapsed;
    std::vector<float> mFractions;
    int mDestroyed = 0;
    // What IsTickClockHeld answers.
    bool mHeld = false;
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
    bool IsTickClockHeld() const override { return mLog.mHeld; }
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
    // An update at `milliseconds` of the engine clock.
    void At(uint32_t milliseconds) { mManager.Advance(uint64_t(milliseconds) * 1000000u); }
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
    // Each row is one update after the previous one, starting at 1000 ms;
    // the tick clock counts from the first, which stands 20 ms into a tick.
    const TCase cases[] = {
        {1000, 0, 0, 0.6f},     // first update: the clock starts here
        {1013, 0, 0, 0.99f},    // 30 x 33 / 1000 truncates to 0
        {1014, 1, 33, 0.03f},   // one tick moves the clock 33 ms, 1 ms carried
        {1080, 2, 99, 0.03f},   // 67 ms due: two ticks, 66 ms
        {1180, 2, 200, 0.0f},   // 101 ms due: three due, two run, the clock becomes now
    };
    for (const TCase& row : cases) {
        mLog.mTicks.clear();
        At(row.mNow);
        ASSERT_EQ(mLog.mTicks.size(), 1u) << "UpdateLogic on every update, also with 0 ticks, at " << row.mNow;
        EXPECT_EQ(mLog.mTicks[0], row.mTicks) << "ticks at " << row.mNow;
        EXPECT_EQ(CGameManagerProbe(mManager).GetTickClock(), row.mTickClock) << "tick clock at " << row.mNow;
        EXPECT_NEAR(CGameManagerProbe(mManager).GetTickFraction(), row.mFraction, 1e-5) << "fraction at " << row.mNow;
    }
}

TEST_F(GameManager, ClockGoingBackRunsNoTickAndRestartsThere) {
    StartFps();
    At(5000);
    At(5050);
    mLog.mTicks.clear();
    At(4000);
    EXPECT_EQ(mLog.mTicks, std::vector<unsigned>{0u});
    EXPECT_EQ(CGameManagerProbe(mManager).GetTickClock(), 0u);
    EXPECT_NEAR(CGameManagerProbe(mManager).GetTickFraction(), 0.6f, 1e-5) << "20 ms into the first tick";
    At(4034);
    EXPECT_EQ(mLog.mTicks.back(), 1u) << "counting resumes from the earlier time";
}

// The headless driver's frame clock: the sum of 60 Hz frames as doubles, read
// in whole nanoseconds.
uint64_t gFrameClock = 0;
uint64_t FrameClock() { return gFrameClock; }

TEST_F(GameManager, ALevelsTicksAndFramesFallAlikeFromWhateverFrameItStarts) {
    StartFps();
    vdl::krt::time::SetClockSource(&FrameClock);
    const double frame = double(1.0f / 60.0f);
    double seconds = 0.0;
    // Frames held (no level, or one loading) before each level runs 60 frames,
    // one after the other in one process: the levels start at frames 1, 62,
    // 123, 185, 342 and 2383, at each phase of the 16.7 ms frame against the
    // whole millisecond.
    const unsigned held[] = {1, 1, 1, 2, 97, 1981};
    std::vector<unsigned> firstTicks;
    std::vector<int> firstElapsed;
    for (unsigned count : held) {
        mLog.mHeld = true;
        for (unsigned f = 0; f < count + 60; ++f) {
            if (f == count) {
                mLog.mHeld = false;
                mLog.mTicks.clear();
                mLog.mElapsed.clear();
            }
            seconds += frame;
            gFrameClock = uint64_t(seconds * 1e9 + 0.5);
            mManager.Update(vdl::krt::time::GetCurrentMili());
            mManager.Render();
        }
        if (firstTicks.empty()) {
            firstTicks = mLog.mTicks;
            firstElapsed = mLog.mElapsed;
            continue;
        }
        EXPECT_EQ(mLog.mTicks, firstTicks) << "ticks of the level started after " << count << " frames held";
        EXPECT_EQ(mLog.mElapsed, firstElapsed) << "frame times of the level started after " << count
                                               << " frames held";
    }
    vdl::krt::time::SetClockSource(nullptr);
    unsigned ticks = 0;
    for (unsigned due : firstTicks) ticks += due;
    EXPECT_EQ(ticks, 30u) << "the second after the last held frame holds 30 whole ticks of 33 ms";
    ASSERT_GE(firstTicks.size(), 2u);
    EXPECT_EQ(firstTicks[0], 1u) << "the level's first frame runs a tick";
    EXPECT_EQ(firstTicks[1], 0u);
    ASSERT_GE(firstElapsed.size(), 4u);
    EXPECT_EQ(std::vector<int>(firstElapsed.begin(), firstElapsed.begin() + 4), (std::vector<int>{16, 17, 17, 16}));
}

TEST_F(GameManager, AHeldClockRunsNoTickHoweverLongItIsHeld) {
    StartFps();
    At(1000);
    At(1100);
    mLog.mHeld = true;
    At(5000);
    At(60000);
    EXPECT_EQ(CGameManagerProbe(mManager).GetTickClock(), 0u);
    mLog.mHeld = false;
    mLog.mTicks.clear();
    At(60016);
    At(60033);
    EXPECT_EQ(mLog.mTicks, (std::vector<unsigned>{1u, 0u}))
        << "counted from the last held update: a tick a frame after it, no backlog";

    // A long first frame after the hold (a load's warm-up) runs one tick;
    // the next runs two again.
    mLog.mHeld = true;
    At(70000);
    mLog.mHeld = false;
    mLog.mTicks.clear();
    At(70200);
    At(70300);
    EXPECT_EQ(mLog.mTicks, (std::vector<unsigned>{1u, 2u}));
}

TEST_F(GameManager, RenderElapsedIsClampedToTwoTicksExceptInACutscene) {
    StartFps();
    At(100000);
    mManager.Render();
    At(100016);
    mManager.Render();
    At(105000);
    mManager.Render();
    mManager.mClampRenderElapsed = false;
    At(106000);
    mManager.Render();
    At(105500);
    mManager.Render();
    // The first render after the clock's start measures 0; with the clamp off
    // (a cutscene) the true gap passes; the engine clock gone back restarts
    // the clock, so its render measures 0 again.
    EXPECT_EQ(mLog.mElapsed, (std::vector<int>{0, 16, 66, 1000, 0}));
}

TEST_F(GameManager, WithoutACurrentModeNothingRunsAndTheClockStands) {
    At(1000);
    mManager.Render();
    vdl::krt::input::TInputEvent event{};
    mManager.AddInputEvent(event);
    StartFps();
    At(2000);
    At(2014);
    EXPECT_EQ(CGameManagerProbe(mManager).GetTickClock(), 33u) << "the first update with a mode starts the clock";
    EXPECT_TRUE(mLog.mElapsed.empty());
    EXPECT_TRUE(mLog.mCalls.empty());
}

TEST_F(GameManager, SwitchingModesEndsTheOldAndTheNewRunsAtMostTwoTicks) {
    StartFps();
    CRecordingMode* multi = NewMode(mLog, "CMultiplayer");
    ASSERT_TRUE(mManager.RegisterGameMode(multi));
    At(1000);
    At(1010);
    ASSERT_TRUE(mManager.SetGameMode(TName("CMultiplayer")));
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"End CFPSGame", "Init CMultiplayer"}));
    EXPECT_EQ(mManager.GetGameMode(), multi);
    mLog.mTicks.clear();
    At(61010);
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
