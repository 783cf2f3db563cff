// The front end's small GUI modules: the title screen's animation
// ("SplashScreen"), touch detection ("TouchDetection") and incremental level
// loading ("LoadingModule"). Each is allocated with krt::mem::Alloc and its
// End destroys and frees it. Main thread only.
#pragma once

#include <cstdint>

#include "core/ILoadingLevel.h"
#include "gui/IGameModule.h"

namespace vdl {
namespace gui {
class CGuiSystem;
class CSettings;
class CStateManager;
}  // namespace gui
namespace GR4 {

class CSplashScreenAnimations : public gui::IGameModule {
public:
    // `gui` finds the title's controls, `states` takes the "touch" action and
    // `settings` the menu's first option; none is owned, all outlive the module.
    CSplashScreenAnimations(gui::CGuiSystem* gui, gui::CStateManager* states, gui::CSettings* settings)
        : mGui(gui), mStates(states), mSettings(settings) {}
    // One step of the title sequence per frame (the time is not used).
    void Update(uint32_t milliseconds) override;
    // A release raises "touch" at once.
    void OnMouseEvent(const krt::input::TMouseEvent& event) override;
    void End() override;
    const TStr& GetModuleName() override;

    // The alpha of "message" on the call that finds the counter at `frame`
    // (from 60 on: a triangle wave of 60 frames).
    static float MessageAlpha(uint32_t frame);

private:
    friend struct CSplashScreenAnimationsProbe;
    gui::CGuiSystem* mGui;
    gui::CStateManager* mStates;
    gui::CSettings* mSettings;
    uint32_t mFrame = 0;
};

class CTouchDetectionModule : public gui::IGameModule {
public:
    explicit CTouchDetectionModule(gui::CStateManager* states) : mStates(states) {}
    // A release queues "touch" for the state machine's next post-update,
    // once a press came while the module runs: the release of the touch
    // that opened the state does not leave it at once.
    void OnMouseEvent(const krt::input::TMouseEvent& event) override;
    void OnEnter() override { mPressed = mArmed = false; }
    // Presses count from the first update after entering: the press that
    // entered the state reaches the module in the same frame.
    void Update(uint32_t) override { mArmed = true; }
    void End() override;
    const TStr& GetModuleName() override;

private:
    gui::CStateManager* mStates;
    bool mPressed = false;
    bool mArmed = false;
};

class CLoadingModule : public gui::IGameModule {
public:
    // A new module made the current instance; the front end adds it to the
    // state machine once.
    static CLoadingModule* GetInstance(gui::CStateManager* states, gui::CSettings* settings);
    // The current instance; null before GetInstance and after End.
    static CLoadingModule* GetExistingInstance();

    // The level registers itself at the end of its first loading phase.
    void SetLevel(ILoadingLevel* level) { mLevel = level; }
    ILoadingLevel* GetLevel() const { return mLevel; }

    void OnEnter() override;
    void OnLeave() override;
    // One loading step: "LoadFinished" when the level completes, then
    // "Paused" when it was paused before the step, or "level_error" (with
    // the file in the setting "level_error_file") when it cannot be played.
    void Update(uint32_t milliseconds) override;
    void End() override;
    const TStr& GetModuleName() override;
    ~CLoadingModule() override = default;

private:
    CLoadingModule(gui::CStateManager* states, gui::CSettings* settings) : mStates(states), mSettings(settings) {}

    gui::CStateManager* mStates;
    gui::CSettings* mSettings;
    ILoadingLevel* mLevel = nullptr;
    double mWaitStart = -1.0;
};

}  // namespace GR4
}  // namespace vdl
