// The level's mission scripts: loads the "actions" dictionary of a script
// resource through the action factory and, each logic tick, moves every
// action through its life (pending, active, completed, cancelled), runs
// relaunches and checkpoint restores.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/script/CScriptAction.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class CEntity;
class IScriptLevel;

class CScriptMgr {
public:
    using TStr = CScriptAction::TStr;
    using TList = CScriptAction::TList;

    struct TScript {
        bool running = false;
        TList all;  // owns, in load order
        TList pending;
        TList active;
        TList completed;
        TList cancelled;
        TList relaunch;

        bool LoadActions(int32_t index, const res::CResLock& actions, IScriptLevel& level);
        void Update();
        bool CheckActionsActivation();
        bool CheckActionsDeactivation();
        void CheckActionsCancellation();
        void DoRestoreCheckPoint(int32_t checkpoint);
        void End();
        bool IsActionComplete(const TStr& name) const;
        void OnEntityDeath(const CEntity& entity);
        void RelaunchAction(const TStr& name);
    };

    CScriptMgr() = default;
    ~CScriptMgr() { End(); }
    CScriptMgr(const CScriptMgr&) = delete;
    CScriptMgr& operator=(const CScriptMgr&) = delete;

    // Loads the script resource (its root) as the main script, starts it and
    // runs one activation pass; true when it runs. On failure the manager
    // ends and stays uninitialised.
    bool Init(IScriptLevel* level, const res::CResLock& root);
    // Deletes every action of every script; uninitialised.
    void End();
    // The index of the added script or -1.
    int32_t AddScript(const res::CResLock& root);
    // Applies a pending restore, then updates every running script.
    void Update();
    void OnEntityDeath(const CEntity& entity);

    bool IsActionComplete(int32_t script, const TStr& name) const;
    bool CheckAllActionsCompleted(int32_t script, const std::vector<TStr>& names) const;
    void RelaunchAction(int32_t script, const TStr& name);
    void GetActiveActionsByType(int32_t script, EScriptActionType type, TList* out) const;

    // Set by the checkpoint manager; applied by the next Update.
    void RequestRestore(int32_t checkpoint) { mPendingRestore = checkpoint; }
    bool IsInitialised() const { return mInitialised; }
    int32_t GetMainScript() const { return mMainScript; }
    const TScript* GetScript(int32_t index) const {
        return index >= 0 && size_t(index) < mScripts.size() ? &mScripts[size_t(index)] : nullptr;
    }

private:
    friend struct CScriptMgrProbe;
    bool mInitialised = false;
    IScriptLevel* mLevel = nullptr;
    int32_t mPendingRestore = -1;
    int32_t mMainScript = -1;
    std::vector<TScript> mScripts;
};

}  // namespace GR4
}  // namespace vdl
