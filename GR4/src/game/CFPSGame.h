// The single-player game mode: owns the current level, loads levels of the
// level library as the UI's 17 triggers ask, pauses and resumes the level
// (its pause button, the UI and the application's background) and holds input
// back for the first frames of a new level. The multiplayer mode derives
// from it. Main thread only: triggers run inside the UI state machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/CGameMode.h"
#include "scene/input/TouchDetectors.h"
#include "level/CLevel.h"

namespace vdl {
namespace GR4 {

class CHUD;
class CHUDResources;
class CWeaponLibrary;

class CFPSGame : public CGameMode {
public:
    // Frames of input ignored after a level is created.
    static constexpr int32_t kInputDelayFrames = 5;
    static constexpr uint32_t kTriggerCount = 17;
    // The triggers in the order Init binds them.
    static const char* GetTriggerName(uint32_t index);

    // Loads the level library (and the game parameters of its configuration)
    // and the character library when they do not exist yet.
    // `hud`: the front end's HUD resources, over which each of its levels
    // makes the HUD it draws into; `weapons`: the front end's table, which
    // its levels take their weapons from (null: each level loads its own).
    // Both outlive the mode.
    CFPSGame(IGameManager& manager, CHUDResources& hud, CWeaponLibrary* weapons = nullptr);
    // Ends a level still loaded.
    ~CFPSGame() override;
    const char* GetName() override { return "CFPSGame"; }
    // Binds the triggers, sets the render hints and registers the background
    // and foreground callbacks (once); always true.
    bool Init() override;
    // Ends the level and removes the triggers.
    void End() override;
    // The pause button first, then the level; nothing while no level is
    // loaded, and while the input delay runs or a pop-up stands over the
    // level unpaused (the mission's question) only a touch's end or a key's
    // release, which lets go of what it held (CLevelImpl::ReleaseInput).
    void ProcessInput(krt::input::TInputEvent& event) override;
    // Held while there is no level or it loads.
    bool IsTickClockHeld() const override;
    // One level tick per due tick; none while a single-player level is paused.
    void UpdateLogic(double seconds, unsigned ticks) override;
    // The level's frame; counts the input delay down. The mode's clock
    // (milliseconds, the sum of the frames' times) is what pausing passes.
    void Render(int elapsed, float tickFraction) override;
    // Queues "gameover", hides the pause icon and blocks input until the
    // next load. A dead player's loss is named his death in the setting
    // "gameover_reason", which the GameOver pop-up reads (kLossKilled); a
    // living one's keeps the reason the mission script wrote before its
    // "game_over", or kLossUnnamed, which every load sets.
    void GameOver() override;
    static constexpr float kLossUnnamed = 0.0f;
    static constexpr float kLossKilled = 1.0f;
    // Clears the forced pause, pauses the level and raises "Paused", where
    // MayPause lets it.
    void Pause();
    bool RunOrder(const std::vector<std::string>& words, std::string& error) override;

    // Triggers.
    void LoadNewGame();
    void LoadContinue();
    void LoadSelectLevel();
    void LoadNextLevel();
    void LoadNextSubLevel();
    void LoadGameOver();
    void LoadJumpToCheckPoint();
    void UnloadLevel();
    void ForcedPause();
    void Unpause();
    void SkipCutscene();
    void CheckRemainingSubLevels();
    void RestartLevel();
    void RestartFromCheckPoint();
    void KillPlayer();
    void ForcedVictory();

    // The current sub-level of the current campaign level. A level still
    // loaded is ended first; "Done" is raised when a level was created.
    void LoadLevel(ELevelLoadType type);
    // A level that cannot be loaded: the reason logged, the error display's
    // "LEVEL_LOAD_FAILED", and "LoadFailed" queued for the loading states.
    void FailLoad(const char* reason);
    // A touch's end that reaches neither the level nor the pause button
    // still ends the button's press, without acting, so the next press is
    // its own.
    void LetGoOfPauseButton(const krt::input::TInputEvent& event);
    // The loading screen's "loading_level" (the campaign level's translated
    // name) and "loading_progress" 0.
    void PublishLoadingLevel(uint32_t index);
    // The pause button's rectangle from the HUD layout and the god mode.
    void UpdateFromSettings();
    void OnBackground();
    void OnForeground();

    const CLevel& GetLevel() const { return mLevel; }
    const CSimpleDragDetector& GetPauseButton() const { return mPauseButton; }

    // Its tests read the fields no caller needs through CFPSGameProbe.
    friend struct CFPSGameProbe;

protected:
    CGameEngine& Engine() { return mManager.GetEngine(); }
    void Raise(const char* action);
    void Queue(const char* action);
    // Ends the level with its report line; nothing with no level.
    void EndLevel();

    IGameManager& mManager;
    CHUDResources& mHud;
    CWeaponLibrary* mWeapons;
    CLevel mLevel;

private:
    using TTriggerHandler = void (CFPSGame::*)();
    void BindTriggers(bool bind);
    // The pause rule of the triggers and the pause button: a level, loaded
    // if it is a match, that is not a campaign level whose player is dead.
    bool MayPause() const;
    void PauseLevel(bool forced);

    CSimpleDragDetector mPauseButton;
    int32_t mRemainingSubLevels = 0;
    bool mForcedPause = false;
    int32_t mInputDelay = 0;
    uint32_t mClock = 0;
    bool mCallbacksRegistered = false;
    // The background paused the level and no UI state took "Paused": the
    // foreground resumes it, since nothing else could.
    bool mResumeOnForeground = false;
};

}  // namespace GR4
}  // namespace vdl
