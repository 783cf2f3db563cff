/*
 * Keeps the current animation's name, the modes switched on and two speeds, all changed by
 * requests that the physics step takes from the intention. The awareness step then publishes the
 * name, and the queries read the stored lists without changing them.
 */
#include "scene/puppeteers/CModeAnimator.h"

#include <algorithm>
#include <cmath>

#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "scene/controllers/CCorpseController.h"
#include "utils/GameMath.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

void CModeAnimator::UpdateAwareness(CEntityState&, CEntityAwareness& awareness) {
    awareness.SetCurrentAnimation(mAnimation);
}

void CModeAnimator::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    // A fall ends with its animation: the dead lie still.
    if (!(state.GetLife() > 0.0f) && state.GetPhysicsMode() != 0 && HasAnimationEnded()) {
        // Asked for while the mode is not yet 0, so the request stops once physics is off.
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
    }
    const uint32_t count = intention.GetActionCount(eActionSetAnimationMode);
    // Requests apply in order, so the last one for a mode decides; they are marked done together
    // after the loop.
    for (uint32_t i = 0; i < count; ++i) {
        const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode, i).Get<TAnimationMode>();
        if (mode != nullptr) {
            SetMode(mode->mMode, mode->mOn);
        }
    }
    intention.Done(eActionSetAnimationMode);
    if (const GVec3<float>* speeds = intention.GetAction(eActionSetAnimationSpeeds).Get<GVec3<float>>()) {
        // Both speeds are taken or neither; z is not read.
        if (std::isfinite(speeds->x) && std::isfinite(speeds->y)) {
            mRunSpeed = speeds->x;
            mStopSpeed = speeds->y;
        }
    }
    intention.Done(eActionSetAnimationSpeeds);
    // The play request is read second, so its name wins when both arrive in one tick. A payload of
    // another type leaves the name unchanged.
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

bool CModeAnimator::CurrentAnimationHasMark(const TEntityName& mark) const {
    return std::find(mMarks.begin(), mMarks.end(), mark) != mMarks.end();
}

bool CModeAnimator::IsModeSet(const TEntityName& mode) const {
    return std::find(mModesOn.begin(), mModesOn.end(), mode) != mModesOn.end();
}

// A mode is listed at most once, so a repeated "on" adds nothing and a single erase switches it
// off.
void CModeAnimator::SetMode(const TEntityName& mode, bool on) {
    const auto found = std::find(mModesOn.begin(), mModesOn.end(), mode);
    if (found == mModesOn.end() && on) {
        mModesOn.push_back(mode);
    } else if (found != mModesOn.end() && !on) {
        mModesOn.erase(found);
    }
}

}  // namespace GR4
}  // namespace vdl
