/*
 * Plays three short states that end themselves. ResetState rearms each one's counter, Update steps
 * it on each call, and setting mFinished hands control back to the behaviour. Requests such as
 * animations, look-at points and alertness go out through the intention, and their effect is read
 * back from the awareness on later updates. The alerted state therefore waits on an animation
 * mark, while the hit and search states count ticks.
 */
#include "ai/CAIReactionStates.h"

#include "ai/AIData.h"
#include "entity/CEntityImpl.h"
#include "VdlExt/util/ResReaders.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

bool CAIAlertedState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    mNextStage = ReadBool(state(TEntityName("params"))(TEntityName("alert_next_stage")), false);
    return true;
}

void CAIAlertedState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    // Phase 1 requests the animation, phase 2 waits for its mark to go.
    mPhase = 1;
}

bool CAIAlertedState::ChooseAnimation(TEntityName& name) const {
    name = TEntityName(mNextStage ? "alert_next_stage" : "alerted");
    return !name.IsEmpty();
}

void CAIAlertedState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CAIState::Update(awareness, intention);
    if (mPhase == 1) {
        intention.Done(eActionMoveTo);
        TEntityName animation;
        if (!ChooseAnimation(animation)) {
            mFinished = true;
            return;
        }
        SetAnimation(intention, animation);
        mPhase = 2;
        if (const CEntity player = Player(awareness)) {
            PostPoint(intention, eActionLookAt, player.GetState().GetPhyPosQuat().mPos);
        }
    } else if (mPhase == 2 && !awareness.GetCurrentAnimationHasMark(TEntityName("alerted"))) {
        mFinished = true;
    }
}

void CAIHitState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    mTicksLeft = -1;
}

void CAIHitState::Update(CEntityAwareness&, CEntityIntention& intention) {
    // -1 means not started, a positive count is running and 0 is over: the update that starts the
    // reaction sets 10, and the tenth one after it finishes the state.
    if (mTicksLeft > 0) {
        if (--mTicksLeft == 0) {
            mFinished = true;
        }
        return;
    }
    if (mTicksLeft == -1) {
        intention.Done(eActionMoveTo);
        SetAnimation(intention, "receive_impact");
        mTicksLeft = kReactionTicks;
    }
}

bool CAISearchState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    const res::CResLock params = state(TEntityName("params"));
    mAnimation = ReadStrId(params(TEntityName("anim")), TEntityName());
    LoadAIRandValue(params(TEntityName("time")), mSearchTime, -1, 0, true, "time");
    return true;
}

void CAISearchState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    // A search that follows a search counts the animation as already played, so the pose is not
    // restarted.
    mAnimationPlayed = previousType == eAIStateSearch;
    mTicksLeft = mSearchTime.GetRandValue(Random());
}

void CAISearchState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    if (CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon())) {
        weapon->mLaserOn = true;
    }
    if (!mAnimation.IsEmpty() && !mAnimationPlayed) {
        PlayAnimation(intention, mAnimation);
        mAnimationPlayed = true;
    }
    const CEntity touched = awareness.GetLaserTarget();
    if (touched && (touched.GetType() == eEntityPlayer || touched.GetType() == eEntityAlly)) {
        intention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessAlerted, eAlertCauseLaserDetection, -1};
        mFinished = true;
    }
    // -1 searches without a time limit. Otherwise a draw of 3 finishes on the third update, and a
    // draw of 0 or 1 on the first.
    if (mTicksLeft != -1 && --mTicksLeft < 1) {
        mFinished = true;
    }
}

void CAISearchState::OnFinish(const TEntityName&, EType nextType, CEntityAwareness& awareness,
                              CEntityIntention& intention) {
    if (CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon())) {
        weapon->mLaserOn = false;
    }
    // The pose is kept when another search state follows, because that one will not play the
    // animation again.
    if (!mAnimation.IsEmpty() && nextType != eAIStateSearch) {
        PlayAnimation(intention, TEntityName("tp_idle"));
    }
}

}  // namespace GR4
}  // namespace vdl
