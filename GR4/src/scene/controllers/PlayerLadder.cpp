#include "scene/controllers/PlayerLadder.h"

#include <algorithm>
#include <cmath>

#include "entity/CEntityState.h"
#include "entity/IAnimator.h"
#include "entity/LogicMapTypes.h"
#include "scene/controllers/PlayerMove.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

namespace {

// The index of the first ladder area among the awareness's current areas,
// -1 for none.
int32_t LadderArea(const CEntityAwareness& awareness) {
    const std::vector<TArea*>& areas = awareness.GetCurrentAreas();
    for (size_t i = 0; i < areas.size(); ++i) {
        if (areas[i] != nullptr && areas[i]->type == AREA_LADDER) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

void CPlayerLadder::AfterMove(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention) {
    if (!mActive || context.input.Command().aim) return;
    mArea = LadderArea(awareness);
    if (mArea < 0) Exit(context, intention);
}

void CPlayerLadder::Process(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention) {
    if (context.input.Command().aim) return;
    mArea = LadderArea(awareness);
    const std::vector<TArea*>& areas = awareness.GetCurrentAreas();
    const TArea* ladder = mArea >= 0 ? areas[static_cast<size_t>(mArea)] : nullptr;
    CEntityState& state = awareness.GetState();
    // Moves are asked for the feet, as walking asks them; the body's centre
    // stands the body's height to the floor above them.
    const GVec3<float> feet = state.GetPhyPosQuat().mPos - GVec3<float>(0.0f, 0.0f, state.GetPhy2Floor());
    if (mActive) {
        if (ladder == nullptr) {
            Exit(context, intention);
            return;
        }
        const float y = context.input.Command().stick.y;
        const float s = std::min(1.0f, std::max(-1.0f, std::isfinite(y) ? y : 0.0f));
        // The entry the animator plays: the awareness holds the tag it moved
        // under ("mode_ladder" when the mode took it onto the ladder).
        IEntityPuppeteer* puppeteer = state.GetEntity() != nullptr ? CEntity(state.GetEntity()).GetAnimator() : nullptr;
        const IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
        const TEntityName& playing =
            animator != nullptr ? animator->GetCurrentAnimation() : awareness.GetCurrentAnimationName();
        if (playing == TEntityName("fp_ladder")) {
            TPlayerMoveState climb;
            climb.position = feet;
            climb.onLadder = true;
            climb.climbing = true;
            climb.ladder = ladder->pose;
            TPlayerCommand command;
            command.stick = GVec2<float>(0.0f, s);
            intention.AddAction(eActionMoveTo).mPayload = PlayerMove(context.rules, climb, command, nullptr).position;
            if (s > 0.0f) {
                context.camera.SetPitch(-0.4f);
            } else if (s < 0.0f) {
                context.camera.SetPitch(0.4f);
            }
        } else {
            context.camera.SetPitch(0.0f);
        }
        context.lastLookTime = context.clock;
        if ((state.IsOnFloor() && s > 0.0f) || mExitRequest) {
            mExitRequest = false;
            Exit(context, intention);
        }
        return;
    }
    if (ladder != nullptr && mEnterRequest) {
        Enter(context, intention, Normalize(ladder->axisX));
        // Onto the ladder's line at the feet's height.
        GVec3<float> local = ladder->pose.mQuat.Conjugate().Rotate(feet - ladder->pose.mPos);
        local.x = 0.0f;
        local.y = 0.0f;
        intention.AddAction(eActionMoveTo).mPayload = ladder->pose.mQuat.Rotate(local) + ladder->pose.mPos;
    }
}

void CPlayerLadder::Enter(const TContext& context, CEntityIntention& intention, const GVec3<float>& facing) {
    mActive = true;
    mEnterRequest = false;
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_ladder"), true, true};
    intention.AddAction(eActionSetLadder).mPayload = 1.0f;
    context.camera.SetYaw(std::atan2(facing.x, facing.y));
    mSavedControls = context.input.DisabledControls();
    context.input.DisableControl(CPlayerInput::eControlWeaponSwap);
    context.input.DisableControl(CPlayerInput::eControlCrouch);
    context.input.DisableControl(CPlayerInput::eControlAim);
}

void CPlayerLadder::Exit(const TContext& context, CEntityIntention& intention) {
    mActive = false;
    mExitRequest = false;
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_ladder"), false, true};
    intention.AddAction(eActionSetLadder).mPayload = 0.0f;
    context.camera.SetPitch(0.0f);
    context.input.RestoreDisabledControls(mSavedControls);
    context.lastLookTime = context.clock;
}

}  // namespace GR4
}  // namespace vdl
