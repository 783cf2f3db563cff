/*
 * Stands in for a character's controller and animator, passing requests through the action list in
 * CEntityIntention. The player's controller writes view angles and a camera offset on each update
 * until it has handed over to a corpse controller. The animator reports its current animation name
 * to the awareness, then takes animation requests out of the intention and marks those action
 * types done. It plays nothing itself: it only keeps the name, speeds and active modes.
 */
#include "GR4/standin/CStandInControllers.h"

#include <algorithm>
#include <cmath>

#include "GR4/data/TGameParams.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/scene/controllers/CCorpseController.h"
#include "GR4/utils/GameMath.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

void CStandInController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mType == eControllerPlayer && !mCorpseGiven) {
        const GVec3<float> forward = awareness.GetState().GetForward();
        // The x component goes first, so yaw is measured from the +y axis: a forward of (0, 1, 0)
        // gives 0 and (1, 0, 0) gives about 1.571.
        const float yaw = float(std::atan2(double(forward.x), double(forward.y)));
        intention.AddAction(eActionSetViewAngles).mPayload = GVec3<float>(0.0f, yaw, 0.0f);
        intention.AddAction(eActionSetCameraOffset).mPayload = GVec3<float>(0.0f, 0.0f, 1.4f);
    }
    if (mType != eControllerPlayer || mCorpseGiven || awareness.GetState().GetLife() > 0.0f) {
        return;
    }
    const IEntityLevel* level = awareness.GetLevel();
    if (level != nullptr && level->GetGameParams().mGodMode) {
        return;
    }
    // Setting mCorpseGiven keeps later updates from requesting a second corpse controller, and
    // also ends the view and camera actions above.
    intention.RequestController(new CCorpseController());
    mCorpseGiven = true;
}

void CStandInAnimator::UpdateAwareness(CEntityState&, CEntityAwareness& awareness) {
    awareness.SetCurrentAnimation(mAnimation);
}

void CStandInAnimator::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    // A fall ends with its animation: the dead lie still.
    if (!(state.GetLife() > 0.0f) && state.GetPhysicsMode() != 0 && HasAnimationEnded()) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
    }
    const uint32_t count = intention.GetActionCount(eActionSetAnimationMode);
    for (uint32_t i = 0; i < count; ++i) {
        const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode, i).Get<TAnimationMode>();
        if (mode != nullptr) {
            SetMode(mode->mMode, mode->mOn);
        }
    }
    intention.Done(eActionSetAnimationMode);
    if (const GVec3<float>* speeds = intention.GetAction(eActionSetAnimationSpeeds).Get<GVec3<float>>()) {
        // The two speeds are taken as a pair: if either is not finite, both old values stay.
        if (std::isfinite(speeds->x) && std::isfinite(speeds->y)) {
            mRunSpeed = speeds->x;
            mStopSpeed = speeds->y;
        }
    }
    intention.Done(eActionSetAnimationSpeeds);
    // The play request is read second, so its name wins when both types are present in one update.
    for (EActionType type : {eActionSetAnimation, eActionPlayAnimation}) {
        const TAction& action = intention.GetAction(type);
        if (const TEntityName* name = action.Get<TEntityName>()) {
            mAnimation = *name;
        } else if (const TAnimationTag* tag = action.Get<TAnimationTag>()) {
            mAnimation = tag->mTag;
        }
        intention.Done(type);
    }
}

bool CStandInAnimator::CurrentAnimationHasMark(const TEntityName& mark) const {
    return std::find(mMarks.begin(), mMarks.end(), mark) != mMarks.end();
}

bool CStandInAnimator::IsModeSet(const TEntityName& mode) const {
    return std::find(mModesOn.begin(), mModesOn.end(), mode) != mModesOn.end();
}

// Keeps a mode in the list at most once, so one erase is enough to turn it off. Repeating a
// request changes nothing.
void CStandInAnimator::SetMode(const TEntityName& mode, bool on) {
    const auto found = std::find(mModesOn.begin(), mModesOn.end(), mode);
    if (found == mModesOn.end() && on) {
        mModesOn.push_back(mode);
    } else if (found != mModesOn.end() && !on) {
        mModesOn.erase(found);
    }
}

}  // namespace GR4
}  // namespace vdl
