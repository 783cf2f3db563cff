// The game modes on a front end with the built content package: their
// triggers run through a state machine that records what a mode raises, on
// the packaged level list (level 0 is the arena, one file).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "game/CGameManager.h"
#include "game/CFPSGame.h"
#include "level/CLevelImpl.h"
#include "frontend/tests/FrontEndFixture.h"
#include "gui/CStateManager.h"
#include "krt/input/TInputEvent.h"

namespace gamemodetest {

// A tap on the pause button (top left), as the engine delivers it to the mode.
inline void TapPauseButton(vdl::GR4::CFPSGame& mode) {
    for (const auto kind : {vdl::krt::input::MOUSE_EVENT_DOWN, vdl::krt::input::MOUSE_EVENT_UP}) {
        vdl::krt::input::TInputEvent event;
        event.mMouse = vdl::krt::input::MakeMouseEvent(kind, 24, 24, 1, 1, 7);
        event.mMouse.mFX = 24.0f;
        event.mMouse.mFY = 24.0f;
        mode.ProcessInput(event);
    }
}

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

class GameModeFixture : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        Start();
        mEngineStates = mEngine->mStateManager;
        mEngine->mStateManager = &mStates;
        mMode = static_cast<vdl::GR4::CFPSGame*>(vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().FindGameMode(
            vdl::GR4::CGameManager::TName(ModeName())));
        ASSERT_NE(mMode, nullptr) << "the front end registers the mode";
        ASSERT_TRUE(mMode->Init());
    }
    virtual const char* ModeName() const { return "CFPSGame"; }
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
    vdl::GR4::CFPSGame* mMode = nullptr;
};

}  // namespace gamemodetest
