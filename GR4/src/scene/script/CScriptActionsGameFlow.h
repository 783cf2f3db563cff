// Script actions that steer the run of a mission: victory and game over,
// checkpoints, loops of finished actions, writing and testing settings,
// achievements and events for the server event log.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/script/CScriptAction.h"

namespace vdl {
namespace GR4 {

// "victory" and "game_over", told apart by the type.
class CScriptAction_EndGame : public CScriptAction {
public:
    void Update() override;
};

class CScriptAction_Checkpoint : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    int32_t mNumber = -1;
};

// Unlocks the achievement whose title key "name" gives (any case); an
// unknown or missing name refuses the action. A skipped one unlocks nothing.
class CScriptAction_Achievement : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    int32_t mAchievement = -1;
};

// Relaunches its listed actions "delay" ticks after it finds them all
// completed; never completes by itself.
class CScriptAction_Loop : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    int32_t mDelay = 0;
    int32_t mCountdown = 0;
    std::vector<TStr> mActions;
};

class CScriptAction_ChangeSetting : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mSetting;
    float mValue = 1.0f;
    // "temporary": the value is held until a "restore" of the setting or the
    // level's end (IScriptLevel::HoldSetting); "restore": the player's own
    // value back, no value written.
    bool mTemporary = false;
    bool mRestore = false;
};

class CScriptAction_CheckSetting : public CScriptAction {
public:
    enum ECompare : int32_t { eEqual, eDistinct, eGreater, eLess, eGreaterOrEqual, eLessOrEqual, eNever };

    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mSetting;
    float mValue = 1.0f;
    int32_t mCompare = eEqual;
    bool mCancelIfNot = true;
};

class CScriptAction_LogQXEvent : public CScriptAction {
public:
    // The event kind of both texts.
    static constexpr int32_t kTextKind = 15;

    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    uint32_t mEvent = 0;
    TStr mParam1;
    TStr mParam2;
};

}  // namespace GR4
}  // namespace vdl
