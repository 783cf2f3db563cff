// Script actions on the player's view and the mission's cinematic moments:
// the game camera's zoom and shake, a forced look-at, a screen fade, a
// cutscene sequence played through the level's cutscene manager and the
// in-engine cutscene mode (letterbox bars, locked controls, invulnerable
// player). Controls locked by "launch_cutscene" or "ingame_cutscene" come
// back whenever the action ends while holding them, also when it is
// cancelled or ended by its finish condition.
#pragma once

#include <cstdint>

#include "entity/CEntity.h"
#include "scene/script/CScriptAction.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CPlayerController;

class CScriptAction_SetCameraZoom : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

    float mZoom = 1.0f;
    float mSpeed = 1.0f;
};

class CScriptAction_ShakeCamera : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

    uint32_t mForce = 0;
};

class CScriptAction_SetPlayerLookAt : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void OnEntityDeath(const CEntity& entity) override;

    bool mFollow = false;
    bool mFirstTick = true;
    CEntity mTarget;
    GVec3<float> mPosition{-1.0f, -1.0f, -1.0f};
    float mZoom = 1.0f;
    float mSpeed = 1.0f;
    TStr mEntityName;
};

class CScriptAction_FadeScreen : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

    GVec3<float> mColour{0.0f, 0.0f, 0.0f};
    float mStartAlpha = 0.0f;
    float mEndAlpha = 0.0f;
    float mTime = 1.0f;
    bool mFirstTick = true;
};

// Steps: 0 lock the controls (and fade out), 1 wait for the fade, 2 play
// the sequence, 3 wait until the manager has stopped.
class CScriptAction_LaunchCutscene : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    // Unloads the sequence and completes without playing it.
    void FastForward() override;
    // Leaving the active state with the controls locked gives them back.
    void SetState(EState state) override;

    TStr mSequence;
    bool mFadeOut = true;
    bool mFadeIn = true;
    bool mRemoveEffects = false;
    int32_t mStep = 0;
    // The controls are locked by this action and not yet given back.
    bool mHoldsControls = false;
};

class CScriptAction_IngameCutscene : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    // An action that started the mode gives the controls back when it is
    // cancelled or ended by its finish condition.
    void SetState(EState state) override;

    bool mEnabled = true;
    bool mFirstTick = true;
    bool mDisableAim = true;
    bool mInvulnerable = true;
    uint32_t mInvulnerableTicks = 60;
    bool mHoldsControls = false;
};

}  // namespace GR4
}  // namespace vdl
