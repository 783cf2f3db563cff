/*
 * Reloads the current weapon after settling into a pose that suits the cover. Update runs one
 * phase per call: eStart picks the pose from the cover type, eCrouched and eEnteringCover lead
 * into InitReload, and eReloading watches the magazine and the animation mark until the state
 * finishes. mTicks serves two phases, first as patience for the cover animation and then as the
 * reload's time limit. OnFinish takes back the poses recorded in mPoseFlags.
 */
#include "ai/CAIReloadState.h"

#include "ai/AIData.h"
#include "entity/CEntityImpl.h"
#include "logic/CLogicMap.h"
#include "VdlExt/game/GameUtils.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

bool CAIReloadState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    mCrouchProbability = ReadAIReal(state(TEntityName("params"))(TEntityName("crouch_probability")), 0.0f, 0.0f, 1.0f,
                                    "crouch_probability");
    return true;
}

void CAIReloadState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    mTicks = 0;
    mPhase = eStart;
}

void CAIReloadState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CAIState::Update(awareness, intention);
    switch (mPhase) {
        case eStart: {
            TArea* cover = awareness.GetCurrentArea(AREA_COVER);
            const ECoverType type = CLogicMap::GetCoverType(cover);
            if (cover == nullptr || (type != COVER_MIDDLE && type != COVER_LOW)) {
                InitReload(awareness, intention);
            } else if (type == COVER_MIDDLE) {
                InitCover(awareness, intention);
            } else if (mCrouchProbability == 1.0f || RandomProbability(Random()) < mCrouchProbability) {
                // The test for exactly 1 makes the crouch certain whatever number is drawn.
                // Reloading starts on the next update, once the crouch has been requested.
                mPhase = eCrouched;
                mPoseFlags |= eCrouchedByUs;
                PostFloat(intention, eActionSetCrouch, 0.75f);
                SetAnimationMode(intention, "mode_crouch", true, true);
            }
            break;
        }
        case eCrouched:
            InitReload(awareness, intention);
            break;
        case eEnteringCover:
            UpdateCover(awareness, intention);
            break;
        case eReloading:
            UpdateReloading(awareness, intention);
            break;
        default:
            break;
    }
}

void CAIReloadState::InitReload(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon())) {
        // An empty reserve is topped up with one magazine's worth, so the reload does not begin
        // without spare bullets.
        if (weapon->mSpareBullets == 0) {
            weapon->mSpareBullets = weapon->mCartridgeCapacity;
        }
    }
    SetAnimation(intention, "reload");
    mPhase = eReloading;
    // Restarts the count, so ticks spent waiting for cover do not shorten the reload's limit.
    mTicks = 0;
}

void CAIReloadState::InitCover(CEntityAwareness&, CEntityIntention& intention) {
    mPhase = eEnteringCover;
    mPoseFlags |= eCoverByUs;
    SetAnimationMode(intention, "mode_cover", true, true);
    PostFloat(intention, eActionSetVisualBlend, 9.5f / 30.0f);
}

void CAIReloadState::UpdateCover(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (const TArea* cover = awareness.GetCurrentArea(AREA_COVER)) {
        AddActionLookAt(awareness.GetState().GetPhyPosQuat().mPos + cover->axisX, awareness, intention);
    }
    // The "cover" mark means the pose is reached. While "entering_cover" plays, the count stands
    // still; with neither mark, the sixth such update gives up waiting and reloads anyway.
    if (awareness.GetCurrentAnimationHasMark(TEntityName("cover"))) {
        InitReload(awareness, intention);
    } else if (!awareness.GetCurrentAnimationHasMark(TEntityName("entering_cover")) && ++mTicks > kCoverPatience) {
        InitReload(awareness, intention);
    }
}

void CAIReloadState::UpdateReloading(CEntityAwareness& awareness, CEntityIntention& intention) {
    ++mTicks;
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    // Without a weapon there is nothing to reload: the state is done.
    if (weapon == nullptr) {
        mFinished = true;
        return;
    }
    // An empty magazine keeps requesting the animation, and update 241 forces the reload. Once
    // bullets are in, the state only waits for the "reload" mark to go.
    if (weapon->mLoadedBullets == 0) {
        SetAnimation(intention, "reload");
        if (mTicks > MAX_RELOAD_TICKS) {
            intention.AddAction(eActionReload);
            mFinished = true;
        }
    } else if (!awareness.GetCurrentAnimationHasMark(TEntityName("reload"))) {
        mFinished = true;
    }
}

void CAIReloadState::OnFinish(const TEntityName&, EType, CEntityAwareness&, CEntityIntention& intention) {
    // Only poses this state set itself are undone; clearing each flag keeps them from being undone
    // a second time.
    if ((mPoseFlags & eCrouchedByUs) != 0) {
        mPoseFlags &= uint8_t(~eCrouchedByUs);
        PostFloat(intention, eActionSetCrouch, 0.0f);
        SetAnimationMode(intention, "mode_crouch", false, true);
    }
    if ((mPoseFlags & eCoverByUs) != 0) {
        mPoseFlags &= uint8_t(~eCoverByUs);
        PostFloat(intention, eActionSetVisualBlend, 28.5f / 30.0f);
        SetAnimationMode(intention, "mode_cover", false, true);
    }
}

}  // namespace GR4
}  // namespace vdl
