// The title's message pulse, touches turned into "touch", and the loading
// module's steps and host time-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontEndRecorders.h"
#include "TestProbes.h"
#include "frontend/CFrontEndModules.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "krt/input/TInputEvent.h"
#include "krt/time/Clock.h"

namespace {

using vdl::GR4::CLoadingModule;
using vdl::GR4::CSplashScreenAnimations;
using TStr = vdl::gui::CStateManager::TStr;

// The cases fit a wave with n taken modulo 60: steps 0 to 29 rise as (step + 1) / 30 and steps 30
// to 59 fall as (59 - step) / 30. So 89 is step 29 and gives 1, 90 gives 29/30, 119 gives 0, and
// 120 starts over at 1/30 like 60.
TEST(SplashScreen, MessagePulsesAsATriangleWaveOfSixtyFrames) {
    struct TCase {
        uint32_t mFrame = 0;
        float mAlpha = 0.0f;
    };
    const TCase cases[] = {
        {60, 1.0f / 30.0f}, {89, 1.0f}, {90, 29.0f / 30.0f}, {119, 0.0f}, {120, 1.0f / 30.0f},
    };
    for (const TCase& row : cases) {
        EXPECT_NEAR(CSplashScreenAnimations::MessageAlpha(row.mFrame), row.mAlpha, 1e-6) << "n = " << row.mFrame;
    }
}

// Records the actions the modules raise and queue.
using RecordingStates = gr4test::ActionRecorder;

TEST(SplashScreen, OnlyAReleaseRaisesTouchAndTheFirstFrameSetsTheMenuOption) {
    RecordingStates states;
    vdl::gui::CSettings settings(TStr("option"));
    // The null GUI system is deliberate input: the module must still handle touches, settings and
    // its frame count without one.
    CSplashScreenAnimations splash(nullptr, &states, &settings);
    for (uint32_t kind : {1u, 3u, 2u}) {
        vdl::krt::input::TMouseEvent touch{};
        touch.mKind = kind;
        splash.OnMouseEvent(touch);
    }
    // Three events of different kinds went in and exactly one action may come out.
    EXPECT_EQ(states.mActions, std::vector<std::string>{"touch"});
    splash.Update(0);
    EXPECT_EQ(settings.GetTReal(TStr("main_menu_option")), 0.5f);
    for (int i = 0; i < 70; ++i) {
        splash.Update(0);  // controls the GUI lacks are skipped
    }
    // One update above plus 70 in the loop make 71. Each passes 0, so the counter goes by calls
    // and not by elapsed time.
    EXPECT_EQ(vdl::GR4::CSplashScreenAnimationsProbe(splash).GetFrame(), 71u);
}

// A level whose loading ends with the third LoadStep(), or later if a test starts mSteps below
// zero. mPauseDuringStep sets the pause inside the step, so IsPaused() answers differently before
// and after that call.
class CScriptedLevel : public vdl::GR4::ILoadingLevel {
public:
    bool IsPaused() const override { return mPaused; }
    bool LoadStep() override {
        ++mSteps;
        if (mPauseDuringStep) {
            mPaused = true;
        }
        return mSteps >= 3;
    }
    bool IsWaitingForHost() const override { return mWaiting; }
    int mSteps = 0;
    bool mPaused = false;
    bool mPauseDuringStep = false;
    bool mWaiting = false;
};

// Nanoseconds. A global, because the clock source is a plain function pointer and cannot carry a
// fixture object.
uint64_t gLoadingNow = 0;
uint64_t LoadingClock() { return gLoadingNow; }

class LoadingModule : public testing::Test {
protected:
    void SetUp() override {
        gLoadingNow = 0;
        vdl::krt::time::SetClockSource(&LoadingClock);
        mModule = CLoadingModule::GetInstance(&mStates, &mSettings);
        ASSERT_EQ(CLoadingModule::GetExistingInstance(), mModule);
        mModule->OnEnter();
    }
    void TearDown() override {
        // The module was given pointers to mStates and mSettings, so it is ended here, before
        // those members are destroyed with the fixture.
        mModule->End();
        vdl::krt::time::SetClockSource(nullptr);
    }
    RecordingStates mStates;
    vdl::gui::CSettings mSettings{TStr("option")};
    CLoadingModule* mModule = nullptr;
};

// The third Update() runs the final step. A pause set before it adds "paused" after
// "loadfinished", while one set inside the step does not, so the module has to read IsPaused()
// before it calls LoadStep().
TEST_F(LoadingModule, StepsUntilLoadedThenReportsPausedOnlyWhenPausedBefore) {
    struct TCase {
        const char* mName = "";
        bool mPausedBefore = false;
        bool mPauseDuringStep = false;
        std::vector<std::string> mActions;
    };
    const TCase cases[] = {
        {"plain", false, false, {"loadfinished"}},
        {"paused before the last step", true, false, {"loadfinished", "paused"}},
        {"paused by the step", false, true, {"loadfinished"}},
    };
    for (const TCase& row : cases) {
        mStates.mActions.clear();
        CScriptedLevel level;
        mModule->Update(0);
        EXPECT_TRUE(mStates.mActions.empty()) << "nothing without a level";
        mModule->SetLevel(&level);
        mModule->Update(0);
        mModule->Update(0);
        level.mPaused = row.mPausedBefore;
        level.mPauseDuringStep = row.mPauseDuringStep;
        mModule->Update(0);
        EXPECT_EQ(mStates.mActions, row.mActions) << row.mName;
        // Must come before the end of the loop body, where level is destroyed; otherwise the
        // module would keep a dangling pointer into the next row.
        mModule->OnLeave();
        EXPECT_EQ(mModule->GetLevel(), nullptr) << "leaving the state drops the level";
    }
}

TEST_F(LoadingModule, AWaitForTheHostOfThirtySecondsFailsTheJoin) {
    CScriptedLevel level;
    level.mWaiting = true;
    // Low enough that loading cannot finish during the test: three updates only bring it to -997.
    level.mSteps = -1000;
    mModule->SetLevel(&level);
    // The wait counts from the first update that finds the level waiting, here at 5 s. Counted
    // from SetLevel() at 0, the second update at 34.999 s would already be past the limit.
    gLoadingNow = 5000000000u;
    mModule->Update(0);
    gLoadingNow += 29999000000u;
    mModule->Update(0);
    EXPECT_EQ(std::string(mSettings.GetString(TStr("error_message"))), "") << "29.999 s is not yet the limit";
    gLoadingNow += 1000000u;
    mModule->Update(0);
    EXPECT_EQ(std::string(mSettings.GetString(TStr("error_message"))), "ERR_TIMEOUT") << "exactly 30 s";
    EXPECT_EQ(level.mSteps, -997) << "the loading step still runs while waiting";
}

}  // namespace
