/*
 * Turns mission script steps into actions queued on a character's intention: alertness, behaviour,
 * animations, speeds and path orders. Load reads a step's keys and refuses data it cannot work
 * with; Update looks the character up afresh, posts the actions and ends the step through
 * SetState. The alertness and behaviour steps complete as soon as they have posted, while the
 * animation and path steps stay active until the character's awareness or intention reports back.
 * The combat step owns four smaller steps and moves their states itself, feeding each one a
 * dictionary it builds in memory.
 */
#include "scene/script/CScriptActionsAlly.h"

#include <cstdio>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/puppeteers/CCharacterPuppeteer.h"
#include "scene/script/CScriptMgr.h"
#include "scene/script/IScriptLevel.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CScriptAction::TStr;

// These are positions in the type name table, so they must move with it if a name is inserted or
// reordered. They choose between the variants of a class, pick the types of the combat steps and
// select the running path actions.
constexpr EScriptActionType kAllyFollowPath = 0;
constexpr EScriptActionType kAllyChangeBehaviour = 1;
constexpr EScriptActionType kAllySetAnimation = 3;
constexpr EScriptActionType kWaitStageAlerted = 6;
constexpr EScriptActionType kWaitNoStageAlerted = 8;
constexpr EScriptActionType kAllyEnabled = 35;
// The cause an ally switched on or off by the script is given.
constexpr int32_t kCauseScript = eAlertCauseAllyEnabled;

// The callers take an empty result to mean that the key gave no usable name, and decide for
// themselves whether that refuses the data.
TStr ReadName(const res::CResLock& dict, const char* key) { return ReadStrId(dict(TStr(key)), TStr()); }

// The area's first living, awake enemy when an area is named, else the
// character of that name.
CEntity FindTarget(const IScriptLevel& level, const TStr& area, const TStr& name) {
    return !area.IsEmpty() ? level.FindEnemyInArea(area) : level.FindEntity(name);
}

// The change is only queued here, so a caller that completes right afterwards has requested the
// behaviour, not seen it take effect.
void PostBehaviour(CEntityIntention& intention, const TStr& behaviour, bool waitStateFinish) {
    intention.AddAction(eActionChangeBehaviour).mPayload = TBehaviourChange{behaviour, 0u, waitStateFinish};
}

}  // namespace

// ---------------------------------------------------------------------------
// ally_enabled, ally_disabled

void CScriptAction_AllyEnabled::Update() {
    // Without an ally the step is cancelled rather than completed, so conditions that wait for its
    // completion do not hold. FastForward comes through here too and can end the same way.
    const CEntity ally = GetLevel()->GetAllyEntity();
    if (!ally) {
        SetState(eCancelled);
        return;
    }
    // Every type other than kAllyEnabled takes the switch-off branch.
    const bool enable = GetType() == kAllyEnabled;
    ally.GetIntention().AddAction(eActionSetAlertness).mPayload =
        TAlertnessChange{enable ? eAlertnessAwake : eAlertnessSleeping, kCauseScript, -1};
    if (!enable) {
        // A fallen ally is switched off alive, so that it vanishes.
        CEntityState& state = ally.GetState();
        // Life is written to the state directly, while the alertness change above waits in the
        // intention.
        state.SetLife(state.GetMaxLife());
    }
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// change_behaviour, ally_change_behaviour

bool CScriptAction_ChangeBehaviour::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    // The ally variant fixes the target name and ignores "entity". An area still wins over that
    // name in FindTarget, so with "enemy_in_area" set the enemy is addressed, not the ally.
    mTarget = type == kAllyChangeBehaviour ? TStr("ally") : ReadName(dict, "entity");
    mArea = ReadName(dict, "enemy_in_area");
    // One way of finding a character is enough; with neither, Update could never find a target.
    if (mTarget.IsEmpty() && mArea.IsEmpty()) {
        return false;
    }
    mBehaviour = ReadName(dict, "behaviour");
    if (mBehaviour.IsEmpty()) {
        return false;
    }
    mWaitStateFinish = ReadBool(dict(TStr("wait_state_finish")), false);
    return true;
}

// Completes in the update that posts, without waiting for the behaviour to start; mWaitStateFinish
// travels with the request and does not delay this step.
void CScriptAction_ChangeBehaviour::Update() {
    const CEntity target = FindTarget(*GetLevel(), mArea, mTarget);
    if (!target) {
        SetState(eCancelled);
        return;
    }
    PostBehaviour(target.GetIntention(), mBehaviour, mWaitStateFinish);
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// set_animation, ally_set_animation

bool CScriptAction_SetAnimation::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mTarget = type == kAllySetAnimation ? TStr("ally") : ReadName(dict, "entity");
    mArea = ReadName(dict, "enemy_in_area");
    if (mTarget.IsEmpty() && mArea.IsEmpty()) {
        return false;
    }
    mAnimation = ReadName(dict, "name");
    mMode = ReadName(dict, "mode");
    // A mode is enough on its own, so the animation name may then be empty. Without a mode the
    // animation name is required, and "enabled" is not read.
    if (!mMode.IsEmpty()) {
        mModeEnabled = ReadBool(dict(TStr("enabled")), true);
        return true;
    }
    return !mAnimation.IsEmpty();
}

void CScriptAction_SetAnimation::Update() {
    const CEntity target = FindTarget(*GetLevel(), mArea, mTarget);
    if (!target) {
        // A missing character completes this step, unlike the behaviour change, which is
        // cancelled; steps that wait on this one can still go on.
        SetState(eCompleted);
        return;
    }
    // Posting happens once, and the return puts the earliest completion in the next update.
    // Animation and mode may both be posted by the same step.
    if (mFirstUpdate) {
        mFirstUpdate = false;
        CEntityIntention& intention = target.GetIntention();
        if (!mAnimation.IsEmpty()) {
            intention.AddAction(eActionPlayAnimation).mPayload = mAnimation;
        }
        if (!mMode.IsEmpty()) {
            intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{mMode, mModeEnabled, true};
        }
        return;
    }
    // With a mode alone there is no animation to wait for, so the second update ends the step.
    if (mAnimation.IsEmpty()) {
        SetState(eCompleted);
        return;
    }
    CEntityAwareness& awareness = target.GetAwareness();
    if (awareness.HasAnimationChanged()) {
        // The flag is cleared when it is used, so that a later animation step on this character
        // does not take this change for its own.
        awareness.SetAnimationChanged(false);
        SetState(eCompleted);
    }
}

// ---------------------------------------------------------------------------
// ally_combat

CScriptAction_AllyCombat::CScriptAction_AllyCombat() = default;
// Defined here because the header only declares CUnmanagedRes, and the unique_ptr members need the
// complete type to destroy it.
CScriptAction_AllyCombat::~CScriptAction_AllyCombat() = default;

// Builds the four steps as ordinary actions through CreateAction, each from a small dictionary
// made here. The steps belong to this action; Update and SetState address them by position, so
// their order in kSteps matters. A step that cannot be made fails the whole load.
bool CScriptAction_AllyCombat::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                    IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    const res::CResLock stages = dict(TStr("stages"));
    if (!stages.IsOk()) {
        return false;
    }
    static const struct {
        const char* pattern;
        EScriptActionType type;
        // A null behaviour makes the loop copy "stages" into the step's dictionary; otherwise the
        // behaviour name is written. The last row also asks for wait_state_finish, which the
        // combat row leaves at its default of false.
        const char* behaviour;  // null: a wait on "stages"
        bool waitStateFinish;
    } kSteps[] = {
        {"%s_WaitStageAlerted", kWaitStageAlerted, nullptr, false},
        {"%s_ChangeBehaviourCombat", kAllyChangeBehaviour, "ally_combat", false},
        {"%s_WaitNoStageAlerted", kWaitNoStageAlerted, nullptr, false},
        {"%s_ChangeBehaviourNone", kAllyChangeBehaviour, "ally_idle", true},
    };
    for (const auto& step : kSteps) {
        res::EditRes edit{res::Dict()};
        res::EditResRef root = edit.GetRoot();
        if (step.behaviour == nullptr) {
            root.AddPair(TStr("stages"), stages);
        } else {
            root.AddPair(TStr("behaviour"), TStr(step.behaviour));
            if (step.waitStateFinish) {
                root.AddPair(TStr("wait_state_finish"), TStr("true"));
            }
        }
        std::unique_ptr<res::CUnmanagedRes> data(new res::CUnmanagedRes());
        if (!edit.Binarize(*data)) {
            return false;
        }
        char stepName[256];
        // An action named "fight" gives "fight_WaitStageAlerted" first and
        // "fight_ChangeBehaviourNone" last. snprintf keeps at most 255 characters of the result.
        std::snprintf(stepName, sizeof stepName, step.pattern, name.GetText());
        CScriptAction* made =
            CreateAction(GetScriptIndex(), TStr(stepName), step.type, res::CResLock(data.get()), level);
        if (made == nullptr) {
            return false;
        }
        mSteps.emplace_back(made);
        // Moving the unique_ptr leaves the resource at the same address, so the pointer given to
        // the step's CResLock stays valid.
        mStepData.push_back(std::move(data));
    }
    mSteps[0]->SetState(eActive);
    return true;
}

// Activation rewinds the sequence: step 0 active, the other three pending. The size test keeps
// this from touching steps while Load has not yet built all four.
void CScriptAction_AllyCombat::SetState(EState state) {
    CScriptAction::SetState(state);
    if (state == eActive && mSteps.size() == 4) {
        mSteps[0]->SetState(eActive);
        for (size_t i = 1; i < mSteps.size(); ++i) {
            mSteps[i]->SetState(ePending);
        }
    }
}

// Ending the action at once would leave the ally fighting. The request is noted in a mutable flag,
// because the method is const, and Update then runs the closing ally_idle step.
bool CScriptAction_AllyCombat::HasToDeactivate(const TList& completed) const {
    if (CScriptAction::HasToDeactivate(completed)) {
        mFinishRequested = true;
    }
    return false;
}

// Drives the steps in order and completes once all four are completed. A step that completes
// activates the next one, which the same pass reaches, so several steps can run in one update.
void CScriptAction_AllyCombat::Update() {
    if (mSteps.size() != 4) {
        SetState(eCancelled);
        return;
    }
    if (mFinishRequested) {
        // Skips to the last step without running the others. With states completed, active,
        // pending, pending, steps 1 and 2 are marked completed and step 3 becomes active; the loop
        // below then updates it in this same call.
        for (size_t i = 0; i < 3; ++i) {
            if (mSteps[i]->GetState() != eCompleted) {
                mSteps[i]->SetState(eCompleted);
            }
        }
        // A last step already active or completed is left alone, so the idle behaviour is not
        // requested again.
        if (mSteps[3]->GetState() != eActive && mSteps[3]->GetState() != eCompleted) {
            mSteps[3]->SetState(eActive);
        }
    }
    bool allCompleted = true;
    for (size_t i = 0; i < mSteps.size(); ++i) {
        CScriptAction& step = *mSteps[i];
        if (step.GetState() == eActive) {
            step.Update();
            if (step.GetState() == eCompleted && i + 1 < mSteps.size()) {
                mSteps[i + 1]->SetState(eActive);
            }
        }
        // Read after the step's update, so a step that finishes in this pass counts.
        allCompleted = allCompleted && step.GetState() == eCompleted;
    }
    if (allCompleted) {
        SetState(eCompleted);
    }
}

// Keeps the step order, so that the request for ally_idle is posted after the one for ally_combat.
void CScriptAction_AllyCombat::FastForward() {
    for (const auto& step : mSteps) {
        step->FastForward();
    }
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// ally_follow_path

bool CScriptAction_AllyFollowPath::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                        IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mPath = ReadName(dict, "dest");
    if (mPath.IsEmpty()) {
        return false;
    }
    // The mode has no default: a missing or unknown word refuses the data.
    const TStr mode = ReadName(dict, "mode");
    if (mode == TStr("follow")) {
        mMode = eModeFollow;
    } else if (mode == TStr("move")) {
        mMode = eModeMove;
    } else {
        return false;
    }
    mRun = ReadBool(dict(TStr("run")), true);
    mCrouch = ReadBool(dict(TStr("crouch")), false);
    // Chooses how older path actions are ended when this one starts: "completed" lets conditions
    // waiting on them hold, "cancel", the default, does not.
    const TStr previous = ReadStrId(dict(TStr("previous_actions")), TStr("cancel"));
    if (previous == TStr("completed")) {
        mSupersededState = eCompleted;
    } else if (previous == TStr("cancel")) {
        mSupersededState = eCancelled;
    } else {
        return false;
    }
    return true;
}

// Each activation arms the start block of Update again, so the path order is posted anew.
void CScriptAction_AllyFollowPath::SetState(EState state) {
    CScriptAction::SetState(state);
    if (state == eActive) {
        mStart = true;
    }
}

void CScriptAction_AllyFollowPath::Update() {
    const CEntity ally = GetLevel()->GetAllyEntity();
    if (!ally) {
        SetState(eCancelled);
        return;
    }
    CEntityIntention& intention = ally.GetIntention();
    if (mStart) {
        TList running;
        GetLevel()->GetScriptMgr().GetActiveActionsByType(GetScriptIndex(), kAllyFollowPath, &running);
        // An ally follows one path order at a time, so the other active path actions of this
        // script are ended first. This action and those sharing its name are passed over. The cast
        // relies on the query having selected by kAllyFollowPath.
        for (CScriptAction* action : running) {
            if (action == this || action->GetName() == GetName()) {
                continue;
            }
            auto* older = static_cast<CScriptAction_AllyFollowPath*>(action);
            if (mRestore.IsEmpty()) {
                mRestore = older->mRestore;
            }
            older->SetState(mSupersededState);
        }
        PostBehaviour(intention, TStr(mMode == eModeFollow ? "ally_follow" : "ally_move"), false);
        intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TStr("mode_crouch"), mCrouch, true};
        intention.AddAction(eActionAllyOrder).mPayload = mPath;
        mStart = false;
    }
    const float ticks = float(TICKS_PER_SECOND);
    // The run values are per second and are divided down to per tick. The speed of 5.4 lies above
    // the first threshold of 5.1. The thresholds and the speed are posted on every update, not
    // just at the start.
    const GVec3<float> thresholds = mRun ? GVec3<float>(5.1f / ticks, 0.75f / ticks, 0.0f)
                                         : GVec3<float>(DEFAULT_RUN_SPEED, DEFAULT_STOP_SPEED, 0.0f);
    intention.AddAction(eActionSetAnimationSpeeds).mPayload = thresholds;
    intention.AddAction(eActionSetSpeed).mPayload = mRun ? 5.4f / ticks : DEFAULT_SPEED;

    const bool arrived = intention.HasAction(eActionAllyArrived);
    if (!arrived && !intention.HasAction(eActionAllyMissed)) {
        return;
    }
    const TAction& report = intention.GetAction(arrived ? eActionAllyArrived : eActionAllyMissed);
    const TStr* path = report.Get<TEntityName>();
    // A report about another path is left in the intention and this step keeps waiting. Arrival is
    // looked at first, so it wins if both reports are present.
    if (path == nullptr || *path != mPath) {
        return;
    }
    // The path pointer comes from the report, so the comparison has to come before the report is
    // marked done.
    intention.Done(report);
    PostBehaviour(intention, mRestore.IsEmpty() ? TStr("ally_idle") : mRestore, false);
    SetState(arrived ? eCompleted : eCancelled);
}

}  // namespace GR4
}  // namespace vdl
