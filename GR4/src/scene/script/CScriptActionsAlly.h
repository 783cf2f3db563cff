// Script actions that command the squad ally and the level's AI characters:
// wake or switch off the ally, change a character's behaviour, play an
// animation or switch an animation mode, the ally's fight-then-relax cycle
// and the ally's walk along a named path. They post intention actions; the
// character's controller, animator or AI carry them out later in the tick.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entity/CEntity.h"
#include "scene/script/CScriptAction.h"

namespace vdl {
namespace res {
class CUnmanagedRes;
}
namespace GR4 {

// "ally_enabled" and "ally_disabled", told apart by the type.
class CScriptAction_AllyEnabled : public CScriptAction {
public:
    void Update() override;
    void FastForward() override { Update(); }
};

// "change_behaviour" and "ally_change_behaviour" (the character "ally").
class CScriptAction_ChangeBehaviour : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mTarget;
    TStr mArea;
    TStr mBehaviour;
    bool mWaitStateFinish = false;
};

// "set_animation" and "ally_set_animation": posts on its first update and
// completes once the character has left the animation it started (at the
// next update when only a mode was given).
class CScriptAction_SetAnimation : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    TStr mTarget;
    TStr mArea;
    TStr mAnimation;
    TStr mMode;
    bool mModeEnabled = true;
    bool mFirstUpdate = true;
};

// "ally_combat": four steps of its own in turn (wait for an alerted stage,
// the ally fights, wait for the stages to be cleared, the ally rests); a
// finish condition jumps to the last step.
class CScriptAction_AllyCombat : public CScriptAction {
public:
    CScriptAction_AllyCombat();
    ~CScriptAction_AllyCombat() override;

    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override;
    // Only records that the finish conditions hold; never true.
    bool HasToDeactivate(const TList& completed) const override;
    void SetState(EState state) override;

private:
    // Its tests read the steps and the finish request through
    // CScriptAction_AllyCombatProbe.
    friend struct CScriptAction_AllyCombatProbe;

    std::vector<std::unique_ptr<CScriptAction>> mSteps;
    // The steps' dictionaries, kept for as long as the steps.
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mStepData;
    mutable bool mFinishRequested = false;
};

// "ally_follow_path": sends the ally along a path of its AI and completes
// when the AI reports the path's end (cancelled when it gave the path up);
// the ally then rests ("ally_idle"). A newer one ends the older ones of its
// script.
class CScriptAction_AllyFollowPath : public CScriptAction {
public:
    enum EMode : int32_t { eModeFollow = 1, eModeMove = 2 };

    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void SetState(EState state) override;

private:
    TStr mPath;
    bool mRun = true;
    bool mStart = true;
    bool mCrouch = false;
    int32_t mMode = 0;
    TStr mRestore;
    EState mSupersededState = eNotLoaded;
};

}  // namespace GR4
}  // namespace vdl
