// Script actions on the level's effects and sound: an effect at a point or
// on an entity, the effects of a randomly chosen effect trigger or effect
// area, effect triggers switched on and off, and the level's ambient sound.
// Each acts at its first update.
#pragma once

#include <vector>

#include "scene/script/CScriptAction.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

// "name" on "entity" (nothing when it is gone) or at "position". A skipped
// one shows a positional effect in its final state, without sound.
class CScriptAction_LaunchEffect : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override;

private:
    TStr mEffect;
    TStr mEntity;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
};

// One name of "name" (else "names") at random: every effect area connected
// to the effect trigger of that name, or else the effect area of that name,
// starts its effect. Cancelled without effects manager or names.
class CScriptAction_LaunchEffectBox : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    std::vector<TStr> mNames;
};

// Enables or disables the effect triggers of "name"; cancelled when none
// bears it.
class CScriptAction_EnableFXTrigger : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    TStr mTrigger;
    bool mEnable = true;
};

// Hands "sound" (a file or a dictionary of "file", "volume" and
// "fadein_time") to the effects manager as the level's ambient sound. A
// skipped one applies it, so a restore resumes with the last one.
class CScriptAction_SetAmbientSound : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    res::CResLock mSound;
};

}  // namespace GR4
}  // namespace vdl
