// Stand-ins for the game modes: the single-player mode makes the level of
// the setting "current_level" on the GUI trigger "LoadNewGame" while it is
// current, ticks it once it has loaded, ends it on "UnloadLevel", skips the
// level's cutscene on "SkipCutscene" and logs its ticks when it ends. They go when the game modes land.
#pragma once

#include <cstdint>

#include "GR4/app/CGameMode.h"
#include "GR4/frontend/CFrontEndModules.h"
#include "GR4/level/CLevel.h"

namespace vdl {
namespace GR4 {

class CFPSGame : public CGameMode {
public:
    explicit CFPSGame(IGameManager& manager);
    ~CFPSGame() override;
    const char* GetName() override { return "CFPSGame"; }
    // Adds the triggers "LoadNewGame", "UnloadLevel" and "SkipCutscene";
    // always true.
    bool Init() override;
    // Removes the triggers and ends the level.
    void End() override;
    // Input goes to the running level.
    void ProcessInput(krt::input::TInputEvent& event) override;
    // One level tick per counted tick once the level is loaded.
    void UpdateLogic(double seconds, unsigned ticks) override;
    void Render(int elapsed, float tickFraction) override;
    // Queues the GUI action "gameover" (until the game modes land, nothing
    // else).
    void GameOver() override;
    // Orders go to the running level.
    bool RunOrder(const std::vector<std::string>& words, std::string& error) override;

    // The trigger: a new level in place of the old one.
    void LoadNewGame();
    // The trigger: ends the level, raises "Done" then "UnloadLevel_Done" and
    // collects the resources nothing holds any more.
    void UnloadLevel();
    // The trigger: the level skips its cutscene, then "Unpaused" is raised.
    void SkipCutscene();
    const CLevel& GetLevel() const { return mLevel; }

protected:
    IGameManager& mManager;

private:
    void EndLevel();

    CLevel mLevel;
};

class CMultiplayer : public CFPSGame {
public:
    explicit CMultiplayer(IGameManager& manager) : CFPSGame(manager) {}
    const char* GetName() override { return "CMultiplayer"; }
};

}  // namespace GR4
}  // namespace vdl
