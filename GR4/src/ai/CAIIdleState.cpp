/*
 * Keeps an entity standing for a drawn number of ticks while it looks out for the player and plays
 * its idle animations. ResetState makes the random choices for one stay, Update counts the ticks
 * down and acts on those choices, and OnFinish decides whether the next stay starts a new
 * animation. That last choice is carried by mStartAnimation, which ResetState leaves alone, so
 * idling twice in a row can keep the same animation running.
 */
#include "ai/CAIIdleState.h"

#include "ai/AIData.h"
#include "ai/CChatterManager.h"
#include "ai/CTargetingSystem.h"
#include "entity/CEntityImpl.h"
#include "entity/LogicMapTypes.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

bool CAIIdleState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    const res::CResLock params = state(TEntityName("params"));
    LoadAIRandValue(params(TEntityName("time")), mIdleTime, DEFAULT_IDLE_TICKS, 0, true, "time");
    const res::CResLock animations = params(TEntityName("anim"));
    if (animations.IsOk()) {
        mAnimations = ReadAINames(animations, "anim");
        // Leaving "anim" out is allowed and means no idle animation; giving it without a usable
        // name fails the state.
        if (mAnimations.empty()) {
            AIReport("\"anim\" names no animation");
            return false;
        }
    }
    mRelaxAnimations = ReadAINames(params(TEntityName("relax_anims")), "relax_anims");
    mRelaxProbability = ReadAIReal(params(TEntityName("relax_prob")), 0.0f, 0.0f, 1.0f, "relax_prob");
    mJumpToAnim = ReadBool(params(TEntityName("jump_to_anim")), false);
    mChatterProbability = ReadAIReal(params(TEntityName("chatter_prob")), 0.0f, 0.0f, 1.0f, "chatter_prob");
    return true;
}

void CAIIdleState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    mTicksLeft = mIdleTime.GetRandValue(Random());
    // An idle time of 60 puts the relax animation at 30 ticks left; -1 stands for none. A
    // probability of 0 uses no random draw.
    mRelaxTick = mRelaxProbability > 0.0f && RandomProbability(Random()) <= mRelaxProbability ? mTicksLeft / 2 : -1;
    mRelaxPlayed = false;
    mChatter = mChatterProbability > 0.0f && RandomProbability(Random()) <= mChatterProbability;
    mChatterComm = 0;
}

void CAIIdleState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CAIState::Update(awareness, intention);
    const CEntityState& state = awareness.GetState();
    if (awareness.GetEntityName() != TEntityName("ally") && state.GetAlertness() != eAlertnessAlerted &&
        mTargeting != nullptr) {
        mTargeting->VisibilityCheck(TEntityName("player"), awareness, intention, mVisibilityCheck);
    }
    --mTicksLeft;
    // With a time of 60 the 60th update finishes. An animation marked "relax" holds the state
    // longer, and mTicksLeft then runs below zero.
    if (mTicksLeft < 1 && !awareness.GetCurrentAnimationHasMark(TEntityName("relax"))) {
        mFinished = true;
        return;
    }
    for (const TArea* area : awareness.GetCurrentAreas()) {
        if (area->type == AREA_PATROL || area->type == AREA_COVER) {
            AddActionLookAt(state.GetPhyPosQuat().mPos + area->axisX, awareness, intention);
            break;
        }
    }
    // The pending move is ended first, because the idle animation waits for a tick without any
    // movement. The test for an empty list also keeps size() - 1 from wrapping round.
    intention.Done(eActionMoveTo);
    if (mStartAnimation && state.GetMovedDistance() == 0.0f && !mAnimations.empty()) {
        const TEntityName& name = mAnimations[RandomUnsigned(Random(), 0, uint32_t(mAnimations.size()) - 1)];
        if (!name.IsEmpty()) {
            if (mJumpToAnim) {
                PlayAnimation(intention, name);
            } else {
                SetAnimation(intention, name);
            }
        }
        mStartAnimation = false;
    }
    // The explicit test for -1 is needed because mTicksLeft can itself reach -1 while a relax
    // animation holds the state.
    if (mRelaxTick != -1 && mTicksLeft <= mRelaxTick && !mRelaxAnimations.empty()) {
        SetAnimation(intention, mRelaxAnimations[RandomUnsigned(Random(), 0, uint32_t(mRelaxAnimations.size()) - 1)]);
        mRelaxTick = -1;
        mRelaxPlayed = true;
    }
    if (mChatter && mChatterMgr != nullptr) {
        mChatterComm = CallOut(eCommIdlePatrol, awareness);
        mChatter = false;
    }
}

void CAIIdleState::OnFinish(const TEntityName& next, EType, CEntityAwareness&, CEntityIntention& intention) {
    // Going straight back to the same state keeps the running animation, unless a relax animation
    // has replaced it.
    if (next != mName || mRelaxPlayed) {
        mStartAnimation = true;
        if (mJumpToAnim) {
            PlayAnimation(intention, TEntityName("tp_idle"));
        }
    }
    if (mChatterComm != 0 && mChatterMgr != nullptr) {
        mChatterMgr->RemoveComm(mChatterComm);
    }
}

}  // namespace GR4
}  // namespace vdl
