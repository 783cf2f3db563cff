// Script actions on named characters: move one to a position, crouch or
// stand the player, kill characters or make them disappear (by name or by
// stage), and make AI characters and spawns aim at a named target.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntityIntention.h"
#include "scene/script/CScriptAction.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

// "teleport": waits until its character exists. Fast-forwarded, it moves
// characters other than the player and the ally.
class CScriptAction_Teleport : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override;

private:
    TStr mCharacter;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
};

// "set_crouch": the local player controller crouches or stands.
class CScriptAction_SetCrouch : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    bool mCrouch = true;
};

// "kill_entities": named characters, then the living enemies of the listed
// stages, get life 0 or (with "disappear") leave the level.
class CScriptAction_KillEntities : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    std::vector<uint32_t> mStages;
    std::vector<TStr> mCharacters;
    bool mDisappear = false;
};

// "focus_on_target".
class CScriptAction_FocusOnTarget : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    TFocusOnTarget mFocus;
    std::vector<TStr> mCharacters;
    std::vector<TStr> mSpawns;
};

}  // namespace GR4
}  // namespace vdl
