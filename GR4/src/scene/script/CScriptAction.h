// One step of a mission script: pending until its activation groups hold,
// active while it works, then completed or cancelled. The common keys
// ("conditions", "finish_cond", "checkpoint", "skip_ff"), the condition
// groups, the table of the 70 type names and the factory live here; each
// derived class reads its own keys and does its own work.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class CEntity;
class IScriptLevel;

// Index of a type name in the type table; -1 unknown.
using EScriptActionType = int32_t;
constexpr int32_t kScriptActionTypeCount = 70;

class CScriptAction {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    using TList = std::vector<CScriptAction*>;

    // -1 not loaded, 0 pending, 1 active, 2 completed, 3 cancelled.
    enum EState : int32_t { eNotLoaded = -1, ePending = 0, eActive = 1, eCompleted = 2, eCancelled = 3 };

    struct TConditionsGroup {
        enum EMode : int32_t { eAll = 0, eNone = 1, eAny = 2 };
        std::vector<TStr> names;
        int32_t mode = eAll;
        // The action each name names in its script (null: none), set by
        // `Resolve`; empty while unresolved or when a name is shared by two
        // actions, and the names are then compared instead.
        std::vector<const CScriptAction*> actions;

        // Appends each string element; false at the first element that is
        // not a string, or when the value is not an array.
        bool Load(const res::CResLock& array);
        // The holds test (activation, finish) against the completed list.
        bool CheckConditions(const TList& completed) const;
        // The impossible test (cancellation).
        bool CheckCancellation(const TList& completed, const TList& cancelled) const;
        void Resolve(const TList& all);
        // Whether the action of name `k` is in the list.
        bool Listed(const TList& list, size_t k) const;
    };

    CScriptAction() = default;
    virtual ~CScriptAction() = default;
    CScriptAction(const CScriptAction&) = delete;
    CScriptAction& operator=(const CScriptAction&) = delete;

    static EScriptActionType GetTypeFromName(const TStr& name);
    // The empty string outside 0..69.
    static TStr GetNameFromType(EScriptActionType type);
    // The loaded action of that type, or null when the name is empty, the
    // type unknown, the dictionary empty, the type's class not available or
    // its Load refused the data.
    static CScriptAction* CreateAction(int32_t script, const TStr& name, EScriptActionType type,
                                       const res::CResLock& dict, IScriptLevel& level);

    virtual void Update() {}
    // Applies the lasting effect of the action at once; by default completes.
    virtual void FastForward() { SetState(eCompleted); }
    virtual bool HasToDeactivate(const TList& completed) const;
    // Stores the state and stamps it with the level's elapsed ticks.
    virtual void SetState(EState state);
    virtual void OnEntityDeath(const CEntity&) {}
    virtual bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level);

    bool IsReadyToActivate(const TList& completed) const;
    bool HasToCancel(const TList& completed, const TList& cancelled) const;
    // Appends the groups of one condition array; false when it is not an
    // array or a group's names could not all be read (the groups read so
    // far stay).
    static bool LoadConditions(const res::CResLock& array, std::vector<TConditionsGroup>* out);
    // Whether the cell holds an identifier or a string (a name of a script).
    static bool IsName(const res::CResLock& cell);
    // Appends every name of the activation groups that names no action of
    // the list and is not yet in the output.
    void CheckConditionsExist(const TList& actions, std::vector<TStr>* out) const;
    // Ties the names of the activation and finish groups to the script's
    // actions (`all`, which outlives them): the list tests then compare
    // pointers. Called once the script's actions are all loaded.
    void ResolveConditions(const TList& all);

    IScriptLevel* GetLevel() const { return mLevel; }
    int32_t GetScriptIndex() const { return mScript; }
    const TStr& GetName() const { return mName; }
    EScriptActionType GetType() const { return mType; }
    EState GetState() const { return mState; }
    bool GetSkipFastForward() const { return mSkipFF; }
    int32_t GetCheckpoint() const { return mCheckpoint; }

private:
    // Its tests read the state's tick and the condition groups through
    // CScriptActionProbe.
    friend struct CScriptActionProbe;

    IScriptLevel* mLevel = nullptr;
    int32_t mScript = -1;
    TStr mName;
    EScriptActionType mType = -1;
    EState mState = eNotLoaded;
    uint32_t mStateTick = 0;
    bool mSkipFF = false;
    int32_t mCheckpoint = -1;
    std::vector<TConditionsGroup> mConditions;
    std::vector<TConditionsGroup> mFinish;
};

}  // namespace GR4
}  // namespace vdl
