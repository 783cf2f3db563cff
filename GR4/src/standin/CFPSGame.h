// Stand-ins for the game modes and the level: the single-player mode makes a
// level on the GUI trigger "LoadNewGame" while it is current; the level
// registers with the loading module, completes after three loading steps and
// counts its logic ticks. They go when the game modes and levels land.
#pragma once

#include <cstdint>

#include "GR4/app/CGameMode.h"
#include "GR4/frontend/CFrontEndModules.h"

namespace vdl {
namespace GR4 {

class CLevelImpl : public ILoadingLevel {
public:
    static constexpr uint32_t kLoadSteps = 3;

    // Registers with the loading module when one exists.
    CLevelImpl();
    // Logs the ticks it ran.
    ~CLevelImpl() override;
    bool IsPaused() const override { return false; }
    bool LoadStep() override;
    bool IsLoaded() const { return mLoadSteps >= kLoadSteps; }
    void OnTick() { ++mTicks; }
    void OnFrame(int /*elapsed*/, float /*tickFraction*/) {}
    uint32_t GetTicks() const { return mTicks; }

private:
    uint32_t mLoadSteps = 0;
    uint32_t mTicks = 0;
};

class CFPSGame : public CGameMode {
public:
    explicit CFPSGame(IGameManager& manager);
    ~CFPSGame() override;
    const char* GetName() override { return "CFPSGame"; }
    // Adds the trigger "LoadNewGame"; always true.
    bool Init() override;
    // Removes the trigger and drops the level.
    void End() override;
    void ProcessInput(krt::input::TInputEvent&) override {}
    // One level tick per counted tick once the level is loaded.
    void UpdateLogic(double seconds, unsigned ticks) override;
    void Render(int elapsed, float tickFraction) override;

    // The trigger: a new level in place of the old one.
    void LoadNewGame();
    CLevelImpl* GetLevel() const { return mLevel; }

protected:
    IGameManager& mManager;

private:
    CLevelImpl* mLevel = nullptr;
};

class CMultiplayer : public CFPSGame {
public:
    explicit CMultiplayer(IGameManager& manager) : CFPSGame(manager) {}
    const char* GetName() override { return "CMultiplayer"; }
};

}  // namespace GR4
}  // namespace vdl
