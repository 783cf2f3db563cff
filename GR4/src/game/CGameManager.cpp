/*
 * Keeps the registered game modes in a table sorted by name identity and turns the engine clock
 * into whole logic ticks for the current mode. Update moves the clock and hands the mode its
 * ticks; Render then passes on the milliseconds between updates and the fraction of a tick left
 * over. Init has to store the engine before a mode asks for it, and the engine must still exist
 * when End runs, because modes reach it while ending.
 */
#include "game/CGameManager.h"

#include <algorithm>

#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "ids/GIDs.h"

namespace vdl {
namespace GR4 {

namespace {

// Orders by the address of the interned item, not alphabetically, so the order may differ from run
// to run and serves lookup only.
bool LessByIdentity(const std::pair<CGameManager::TName, CGameMode*>& entry, const CGameManager::TName& name) {
    return reinterpret_cast<uintptr_t>(entry.first.GetItem()) < reinterpret_cast<uintptr_t>(name.GetItem());
}

}  // namespace

CGameManager::CGameManager() { mModes.reserve(4); }

CGameManager::~CGameManager() { End(); }

bool CGameManager::Init(CGameEngine& engine) {
    mEngine = &engine;
    return true;
}

std::vector<CGameManager::TEntry>::iterator CGameManager::LowerBound(const TName& name) {
    return std::lower_bound(mModes.begin(), mModes.end(), name, &LessByIdentity);
}

std::vector<CGameManager::TEntry>::const_iterator CGameManager::LowerBound(const TName& name) const {
    return std::lower_bound(mModes.begin(), mModes.end(), name, &LessByIdentity);
}

bool CGameManager::RegisterGameMode(CGameMode* mode) {
    if (mode == nullptr) {
        return false;
    }
    const TName name(mode->GetName());
    const auto at = LowerBound(name);
    if (at != mModes.end() && at->first == name && at->second != nullptr) {
        return false;
    }
    if (at != mModes.end() && at->first == name) {
        // An entry of this name that holds no mode is filled again; otherwise inserting at the
        // lower bound keeps the order the binary search relies on.
        at->second = mode;
    } else {
        mModes.insert(at, TEntry(name, mode));
    }
    return true;
}

bool CGameManager::UnregisterGameMode(CGameMode* mode) {
    if (mode == nullptr) {
        return false;
    }
    // The mode may not be current or even initialised here, so its End must bear being called at
    // any time.
    mode->End();
    if (mCurrentMode == mode) {
        mCurrentMode = nullptr;
    }
    const TName name(mode->GetName());
    const auto at = LowerBound(name);
    if (at == mModes.end() || !(at->first == name) || at->second != mode) {
        return false;
    }
    mModes.erase(at);
    return true;
}

bool CGameManager::SetGameMode(CGameMode* mode) {
    if (mCurrentMode != nullptr) {
        mCurrentMode->End();
    }
    // No mode is current while the new one's Init runs, and none afterwards if it fails: the old
    // mode has already ended and is not restored.
    mCurrentMode = nullptr;
    if (mode == nullptr) {
        return false;
    }
    const bool started = mode->Init();
    if (started) {
        mCurrentMode = mode;
    }
    return started;
}

bool CGameManager::SetGameMode(const TName& name) {
    CGameMode* mode = FindGameMode(name);
    if (mode == nullptr) {
        return false;
    }
    return SetGameMode(mode);
}

CGameMode* CGameManager::FindGameMode(TName name) const {
    const auto at = LowerBound(name);
    return at != mModes.end() && at->first == name ? at->second : nullptr;
}

void CGameManager::AddInputEvent(krt::input::TInputEvent& event) {
    if (mCurrentMode != nullptr) {
        mCurrentMode->ProcessInput(event);
    }
}

void CGameManager::Update(uint32_t) { Advance(krt::time::GetCurrentTick()); }

void CGameManager::RestartTickClock(uint64_t nanoseconds) {
    mOrigin = nanoseconds;
    mTickClock = 0;
    mLastUpdateTime = kStartLead;
    // Render subtracts this from the update time, so both restart together; a stale value would
    // make the elapsed time negative.
    mLastRenderTime = kStartLead;
    mTickFraction = 0.0f;
}

void CGameManager::Advance(uint64_t nanoseconds) {
    if (mCurrentMode == nullptr) {
        return;
    }
    const auto sinceStart = [this](uint64_t at) { return uint32_t((at - mOrigin) / 1000000u) + kStartLead; };
    // The first test also guards the second, whose unsigned subtraction would wrap for a time
    // before the origin.
    const bool wentBack = nanoseconds < mOrigin || sinceStart(nanoseconds) < mLastUpdateTime;
    const bool starting = mFirstUpdate || wentBack || mCurrentMode->IsTickClockHeld();
    if (starting) {
        // The first update, the engine clock gone back, or no level running
        // yet: the clock starts here.
        RestartTickClock(nanoseconds);
        mFirstUpdate = false;
    }
    const uint32_t now = sinceStart(nanoseconds);
    const uint32_t ticksPerSecond = uint32_t(TICKS_PER_SECOND);
    // At 30 ticks per second a start stands at 20 ms: 600 / 1000 gives 0 ticks. A frame 16.7 ms
    // later reads 36 ms: 1080 / 1000 gives 1 tick, the clock moves to 33 and the fraction becomes
    // 0.09.
    uint32_t ticks = (ticksPerSecond * (now - mTickClock)) / 1000u;
    // The backlog beyond two ticks is dropped, not carried; beyond one in
    // the first update after the start (a long first frame after a load
    // runs the level's first tick alone, before it has drawn a frame).
    const uint32_t most = mStarted ? 1u : 2u;
    if (ticks > most) {
        ticks = most;
        // Set back so that the addition below lands exactly on now: at 500 ms with two ticks
        // allowed, 500 - 66 = 434, then 434 + 66 = 500, leaving a fraction of 0.
        mTickClock = now - most * 1000u / ticksPerSecond;
    }
    mStarted = starting;
    mCurrentMode->UpdateLogic(double(float(now) * 0.001f), ticks);
    // Whole milliseconds per tick (33, 66): the rest stays in the difference.
    mTickClock += (ticks * 1000u) / ticksPerSecond;
    mLastUpdateTime = now;
    mTickFraction = float(ticksPerSecond * (now - mTickClock)) * 0.001f;
}

void CGameManager::Render() {
    if (mCurrentMode == nullptr) {
        return;
    }
    // Measured between updates, not read from the clock, so a second Render without an Update gets
    // 0.
    int32_t elapsed = int32_t(mLastUpdateTime - mLastRenderTime);
    const int32_t twoTicks = 2000 / TICKS_PER_SECOND;
    if (mClampRenderElapsed && elapsed >= twoTicks) {
        elapsed = twoTicks;
    }
    mCurrentMode->Render(elapsed, mTickFraction);
    mLastRenderTime = mLastUpdateTime;
}

void CGameManager::End() {
    if (mCurrentMode != nullptr) {
        mCurrentMode->End();
    }
    mCurrentMode = nullptr;
    for (TEntry& entry : mModes) {
        if (entry.second != nullptr) {
            // The virtual destructor is called by hand because the memory came from
            // krt::mem::Alloc and must go back through krt::mem::Free, not delete.
            entry.second->~CGameMode();
            krt::mem::Free(entry.second);
        }
    }
    // With the table empty, the destructor's own call of End finds nothing left to destroy.
    mModes.clear();
}

const CGameManager::TName& CGameManager::GetModuleName() {
    return gid_Game;
}

}  // namespace GR4
}  // namespace vdl
