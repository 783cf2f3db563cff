// The game manager: owns the game modes, keeps one current and drives it at
// the fixed logic rate of TICKS_PER_SECOND ticks per second from the UI frame
// loop (as the GUI module "Game"). It sees every input event before the GUI
// does. A game singleton ("CGameManager").
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/CGameMode.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/IGameModule.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CGameManager : public IGameManager, public gui::IGameModule {
public:
    static constexpr const char* kSingletonName = "CGameManager";
    using TName = krt::HashString<krt::CHStrMgrNS>;

    CGameManager();
    // Ends the modes (End).
    ~CGameManager() override;
    CGameManager(const CGameManager&) = delete;
    CGameManager& operator=(const CGameManager&) = delete;

    // Stores the front end; always true.
    bool Init(CGameEngine& engine);
    CGameEngine& GetEngine() override { return *mEngine; }

    // Takes ownership of the mode (allocated with krt::mem::Alloc) under its
    // name. False, nothing stored and the caller keeping it, for null or a
    // name already registered. The mode's Init is not called.
    bool RegisterGameMode(CGameMode* mode);
    // Ends the mode in every case and clears it as current; true when its
    // entry held this very mode and was removed. The mode is not destroyed.
    bool UnregisterGameMode(CGameMode* mode);
    // Ends the current mode, then makes `mode` current when its Init succeeds;
    // Init's result (false for null, then no mode is current).
    bool SetGameMode(CGameMode* mode);
    // False, current mode untouched, for a name without a mode.
    bool SetGameMode(const TName& name);
    CGameMode* FindGameMode(TName name) const;
    CGameMode* GetGameMode() const { return mCurrentMode; }

    // To the current mode; dropped without one.
    void AddInputEvent(krt::input::TInputEvent& event);

    // Module: Advance to the engine clock's reading (its nanoseconds, not the
    // truncated milliseconds handed to modules).
    void Update(uint32_t milliseconds) override;
    // The fixed logic clock at `nanoseconds` of the engine clock. It counts
    // whole milliseconds from its start: the first update, an engine clock
    // gone back, and every update while the current mode holds it (no level,
    // or one loading); the update after the start runs at most one tick. A
    // level's ticks thus fall in the same frames after its load, whatever
    // frame and whatever phase of the millisecond it was reached at.
    void Advance(uint64_t nanoseconds);
    void Render() override;
    // Ends the current mode, destroys and frees every mode; idempotent.
    void End() override;
    const TName& GetModuleName() override;

    // Milliseconds into its first tick a restarted clock stands: the first
    // update a frame (16.7 ms) after the start runs a tick, as the load's
    // last step ran the level's tick before it.
    static constexpr uint32_t kStartLead = 20;

    // Limits the elapsed time handed to Render to two ticks; the level clears
    // it while a cutscene holds it.
    bool mClampRenderElapsed = true;

private:
    friend struct CGameManagerProbe;

    using TEntry = std::pair<TName, CGameMode*>;
    // Lower bound by the identity of the interned name.
    std::vector<TEntry>::iterator LowerBound(const TName& name);
    std::vector<TEntry>::const_iterator LowerBound(const TName& name) const;
    void RestartTickClock(uint64_t nanoseconds);

    std::vector<TEntry> mModes;
    CGameMode* mCurrentMode = nullptr;
    CGameEngine* mEngine = nullptr;
    bool mFirstUpdate = true;
    // The last update started the clock.
    bool mStarted = false;
    // The engine clock's nanoseconds at the clock's start; the times below
    // are milliseconds since kStartLead before it.
    uint64_t mOrigin = 0;
    uint32_t mTickClock = 0;
    uint32_t mLastUpdateTime = 0;
    float mTickFraction = 0.0f;
    uint32_t mLastRenderTime = 0;
};

}  // namespace GR4
}  // namespace vdl
