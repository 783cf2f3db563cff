/*
 * Moves each script's actions through lists that mirror their states: `all` owns them, and the
 * other lists only point at them. Init loads and starts the main script. Each Update applies a
 * requested restore first, then ticks the running scripts, where a completion sets off passes that
 * activate, complete or cancel further actions. Those passes judge conditions on the completed and
 * cancelled lists, so an action has to be in its list before they run.
 */
#include "scene/script/CScriptMgr.h"

#include <algorithm>

#include "scene/script/IScriptLevel.h"

namespace vdl {
namespace GR4 {
namespace {

using TList = CScriptMgr::TList;

// The first match in list order wins; among completed actions that share a name, that is the one
// that completed earliest.
const CScriptAction* FindByName(const TList& list, const CScriptAction::TStr& name) {
    for (const CScriptAction* action : list) {
        if (action->GetName() == name) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

bool CScriptMgr::Init(IScriptLevel* level, const res::CResLock& root) {
    mInitialised = true;
    mLevel = level;
    // AddScript reads mLevel, so it is set before. A null level takes the same way out as a failed
    // load: End frees what was created and resets the flag set above.
    mMainScript = level != nullptr ? AddScript(root) : -1;
    if (mMainScript == -1) {
        End();
        return false;
    }
    TScript& script = mScripts[size_t(mMainScript)];
    script.running = true;
    // TScript::Update activates pending actions only after a completion, so without this first
    // pass nothing would ever become active.
    script.CheckActionsActivation();
    return true;
}

// Harmless to repeat, as the destructor does after a failed Init: the second call finds no
// scripts.
void CScriptMgr::End() {
    for (TScript& script : mScripts) {
        script.End();
    }
    mScripts.clear();
    mInitialised = false;
    mLevel = nullptr;
    mMainScript = -1;
    mPendingRestore = -1;
}

int32_t CScriptMgr::AddScript(const res::CResLock& root) {
    if (mLevel == nullptr || !root.IsOk() || root.Type() != res::eDict) {
        return -1;
    }
    // The index handed to the actions is the script's position; it stays valid because scripts are
    // only removed all together, in End.
    mScripts.emplace_back();
    const int32_t index = int32_t(mScripts.size()) - 1;
    if (!mScripts.back().LoadActions(index, root(TStr("actions")), *mLevel)) {
        return -1;
    }
    return index;
}

void CScriptMgr::Update() {
    // Restoring here, before any script runs, keeps the lists from being rebuilt while a sweep
    // walks them. A later request replaces an earlier one, and -1 means none.
    if (mPendingRestore != -1) {
        if (mMainScript >= 0 && size_t(mMainScript) < mScripts.size()) {
            mScripts[size_t(mMainScript)].DoRestoreCheckPoint(mPendingRestore);
        }
        mPendingRestore = -1;
    }
    for (TScript& script : mScripts) {
        if (script.running) {
            script.Update();
        }
    }
}

void CScriptMgr::OnEntityDeath(const CEntity& entity) {
    for (TScript& script : mScripts) {
        if (script.running) {
            script.OnEntityDeath(entity);
        }
    }
}

bool CScriptMgr::IsActionComplete(int32_t script, const TStr& name) const {
    const TScript* s = GetScript(script);
    return s != nullptr && s->IsActionComplete(name);
}

// An empty list of names answers false, not true.
bool CScriptMgr::CheckAllActionsCompleted(int32_t script, const std::vector<TStr>& names) const {
    const TScript* s = GetScript(script);
    if (s == nullptr || names.empty() || s->completed.empty()) {
        return false;
    }
    for (const TStr& name : names) {
        if (!s->IsActionComplete(name)) {
            return false;
        }
    }
    return true;
}

void CScriptMgr::RelaunchAction(int32_t script, const TStr& name) {
    if (script >= 0 && size_t(script) < mScripts.size()) {
        mScripts[size_t(script)].RelaunchAction(name);
    }
}

// Appends to `out` without clearing it; an action queued for relaunch is not found until the next
// update makes it active.
void CScriptMgr::GetActiveActionsByType(int32_t script, EScriptActionType type, TList* out) const {
    const TScript* s = GetScript(script);
    if (s == nullptr || out == nullptr) {
        return;
    }
    for (CScriptAction* action : s->active) {
        if (action->GetType() == type) {
            out->push_back(action);
        }
    }
}

bool CScriptMgr::TScript::LoadActions(int32_t index, const res::CResLock& actions, IScriptLevel& level) {
    if (!actions.IsOk() || actions.Type() != res::eDict) {
        return false;
    }
    const uint32_t count = actions.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = actions.DictKey(i);
        const res::CResLock dict = actions.DictVal(i);
        const res::CResLock typeCell = dict(TStr("type"));
        const TStr typeName = typeCell.Type() == res::eString || typeCell.Type() == res::eId
                                  ? typeCell.AsStrId(TStr())
                                  : TStr();
        const EScriptActionType type = CScriptAction::GetTypeFromName(typeName);
        // An unknown type fails the whole script, while a null from the factory below drops just
        // that action and loading goes on.
        if (type == -1) {
            return false;
        }
        CScriptAction* action = CScriptAction::CreateAction(index, key.AsStrId(TStr()), type, dict, level);
        if (action != nullptr) {
            all.push_back(action);
            pending.push_back(action);
        }
    }
    // Runs after the loop above because conditions are resolved against the full list, which lets
    // an action refer to one loaded after it.
    for (CScriptAction* action : all) {
        action->ResolveConditions(all);
    }
    return true;
}

void CScriptMgr::TScript::Update() {
    // Relaunched actions skip the pending list and their conditions, and are updated in this same
    // tick. A relaunch asked for during the passes below waits for the next tick.
    for (CScriptAction* action : relaunch) {
        action->SetState(CScriptAction::eActive);
        active.push_back(action);
    }
    relaunch.clear();

    bool completion = false, cancellation = false;
    // An action may end another (a newer follow-path order ends the older
    // one): an ended action is not updated again, and the second pass moves
    // those already updated this tick.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < active.size();) {
            CScriptAction* action = active[i];
            // With A at index 0 and B at 1, B's Update may end A after A was passed; pass 1 then
            // finds A and moves it without updating anything.
            if (pass == 0 && action->GetState() == CScriptAction::eActive) {
                action->Update();
            }
            const CScriptAction::EState state = action->GetState();
            if (state == CScriptAction::eCompleted) {
                active.erase(active.begin() + std::ptrdiff_t(i));
                completed.push_back(action);
                completion = true;
            } else if (state == CScriptAction::eCancelled) {
                active.erase(active.begin() + std::ptrdiff_t(i));
                cancelled.push_back(action);
                cancellation = true;
            } else {
                ++i;
            }
        }
    }
    if (completion) {
        // One completion can lead to another: a completed action lets a second deactivate, which
        // makes a third ready. The rounds stop at the first that moves nothing, and they do end,
        // since actions here only go from pending to active to completed.
        for (;;) {
            const bool deactivated = CheckActionsDeactivation();
            const bool activated = CheckActionsActivation();
            if (!deactivated && !activated) {
                break;
            }
        }
    }
    // A cancellation alone needs no activation pass, because readiness is judged on the completed
    // list only. Cancelling comes last, so an action that is already ready starts before it could
    // be cancelled.
    if (completion || cancellation) {
        CheckActionsCancellation();
    }
}

// The passes keep each list's order and compact it in one sweep instead of
// erasing one entry at a time: a pass over thousands of actions stays linear.
// Completion callbacks (`SetState`) run while the list being swept is only
// partly compacted: they must not read the script's lists.
bool CScriptMgr::TScript::CheckActionsActivation() {
    bool any = false;
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        CScriptAction* action = pending[i];
        if (action->IsReadyToActivate(completed)) {
            action->SetState(CScriptAction::eActive);
            active.push_back(action);
            any = true;
        } else {
            // `kept` never passes `i`, so no unread entry is overwritten: from A, B, C with B
            // ready, C moves to index 1 and the list shrinks to two.
            pending[kept++] = action;
        }
    }
    pending.resize(kept);
    return any;
}

bool CScriptMgr::TScript::CheckActionsDeactivation() {
    bool any = false;
    size_t kept = 0;
    for (size_t i = 0; i < active.size(); ++i) {
        CScriptAction* action = active[i];
        // `completed` grows during the sweep, so later entries see this pass's completions;
        // earlier ones get their turn in the caller's next round.
        if (action->HasToDeactivate(completed)) {
            action->SetState(CScriptAction::eCompleted);
            completed.push_back(action);
            any = true;
        } else {
            active[kept++] = action;
        }
    }
    active.resize(kept);
    return any;
}

// After each cancellation the sweep starts again from the first pending
// action, as a cancellation may doom one met before it. Cancelled actions
// stay in place (skipped by their state) until the end; the leading run of
// them is stepped over once.
void CScriptMgr::TScript::CheckActionsCancellation() {
    bool any = false;
    size_t first = 0;
    for (bool again = true; again;) {
        again = false;
        while (first < pending.size() && pending[first]->GetState() == CScriptAction::eCancelled) {
            ++first;
        }
        for (size_t i = first; i < pending.size(); ++i) {
            CScriptAction* action = pending[i];
            // If X at index 0 depends on the cancellation of Y at index 1, the first sweep cancels
            // Y and the restarted one cancels X.
            if (action->GetState() != CScriptAction::eCancelled && action->HasToCancel(completed, cancelled)) {
                action->SetState(CScriptAction::eCancelled);
                cancelled.push_back(action);
                any = again = true;
                break;
            }
        }
    }
    if (any) {
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [](const CScriptAction* action) {
                                         return action->GetState() == CScriptAction::eCancelled;
                                     }),
                      pending.end());
    }
}

void CScriptMgr::TScript::DoRestoreCheckPoint(int32_t checkpoint) {
    completed.clear();
    pending.clear();
    active.clear();
    cancelled.clear();
    relaunch.clear();
    pending = all;
    // Leaving the active state lets an action drop what it held, as the control wait does with its
    // input listener, before anything is fast-forwarded.
    for (CScriptAction* action : all) {
        action->SetState(CScriptAction::ePending);
    }
    // Load order decides what counts as earlier: if the third of four actions bears the
    // checkpoint, `stop` is 2, the first two are fast-forwarded and the other two stay pending.
    // When none bears it, all are fast-forwarded.
    size_t stop = 0;
    while (stop < pending.size() && pending[stop]->GetCheckpoint() != checkpoint) {
        ++stop;
    }
    for (size_t i = 0; i < stop; ++i) {
        CScriptAction* action = pending[i];
        if (action->GetSkipFastForward()) {
            action->SetState(CScriptAction::eCompleted);
        } else {
            action->FastForward();
        }
        switch (action->GetState()) {
            case CScriptAction::eCompleted:
                completed.push_back(action);
                break;
            case CScriptAction::eCancelled:
                cancelled.push_back(action);
                break;
            case CScriptAction::ePending:
            case CScriptAction::eActive:
                // Still working after its fast-forward (a setting test that
                // waits): it goes on running, so its dependants can follow.
                if (action->GetState() != CScriptAction::eActive) {
                    action->SetState(CScriptAction::eActive);
                }
                active.push_back(action);
                break;
            default:
                break;
        }
    }
    // The fast-forwarded actions are already in their new lists and must leave this one first, or
    // the activation pass could start them again.
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(stop));
    CheckActionsActivation();
    CheckActionsCancellation();
}

void CScriptMgr::TScript::End() {
    // Deletes through `all` only, since the other lists hold the same pointers.
    for (CScriptAction* action : all) {
        delete action;
    }
    all.clear();
    pending.clear();
    active.clear();
    completed.clear();
    cancelled.clear();
    relaunch.clear();
}

bool CScriptMgr::TScript::IsActionComplete(const TStr& name) const { return FindByName(completed, name) != nullptr; }

void CScriptMgr::TScript::OnEntityDeath(const CEntity& entity) {
    // The size is read again on every turn, so the walk tolerates the list growing inside a
    // handler.
    for (size_t i = 0; i < active.size(); ++i) {
        active[i]->OnEntityDeath(entity);
    }
}

// Does nothing unless the action has completed. Leaving `completed` at once means that conditions
// and IsActionComplete stop counting it until it completes again; TScript::Update reactivates it.
void CScriptMgr::TScript::RelaunchAction(const TStr& name) {
    for (size_t i = 0; i < completed.size(); ++i) {
        if (completed[i]->GetName() == name) {
            relaunch.push_back(completed[i]);
            completed.erase(completed.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

}  // namespace GR4
}  // namespace vdl
