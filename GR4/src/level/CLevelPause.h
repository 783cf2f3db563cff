// The level's pause: pausing pauses the effects and the cutscene and raises
// "cutscene_paused" (a cutscene holds the level) or "paused" on the UI
// state machine; unpausing resumes them, raises "unpaused" and has the level
// read its settings again, except in a single-player level whose player is
// dead, which stays paused. The level's frame and input read whether it is
// paused. Main thread only.
#pragma once

#include <cstdint>

#include "data/LevelLoadType.h"

namespace vdl {
namespace GR4 {

class CCutScenesMgr;
class CEntityImpl;
class CGameEngine;
struct TWorldServices;

// What a resume has the level read again: the HUD, the difficulty, the
// player's controls and the game camera from the settings.
class ILevelSettingsReader {
public:
    virtual void UpdateFromSettings() = 0;

protected:
    ~ILevelSettingsReader() = default;
};

class CLevelPause {
public:
    // The level's world services (its effects manager), cutscenes, engine
    // (null before its Init), load type and player (null without one), and
    // its settings' reader; all outlive this.
    CLevelPause(const TWorldServices& services, CCutScenesMgr& cutscenes, CGameEngine* const& engine,
                const ELevelLoadType& loadType, CEntityImpl* const& player, ILevelSettingsReader& settings)
        : mServices(services),
          mCutscenes(cutscenes),
          mEngine(engine),
          mLoadType(loadType),
          mPlayer(player),
          mSettings(settings) {}
    CLevelPause(const CLevelPause&) = delete;
    CLevelPause& operator=(const CLevelPause&) = delete;

    void Pause(uint32_t nowMs);
    // Nothing while HoldsDeadCampaignPlayer.
    void UnPause(uint32_t nowMs);
    bool IsPaused() const { return mPaused; }
    // A campaign level whose player entity is dead plays on to its game
    // over: paused, it could not be resumed, so the game mode does not pause
    // it and a resume leaves it paused. A match goes on for the others, and
    // a level without a player entity has no one to wait for.
    bool HoldsDeadCampaignPlayer() const;

private:
    // Raises a GUI action on the engine's UI state machine.
    void RaiseAction(const char* action) const;

    const TWorldServices& mServices;
    CCutScenesMgr& mCutscenes;
    CGameEngine* const& mEngine;
    const ELevelLoadType& mLoadType;
    CEntityImpl* const& mPlayer;
    ILevelSettingsReader& mSettings;
    bool mPaused = false;
};

}  // namespace GR4
}  // namespace vdl
