// The player controller's charges mode, which takes over the tick: the C4
// charges and their detonator (the ladder and the air strike are mode
// objects of their own, CPlayerLadder and CPlayerAirStrike).
#include "scene/controllers/CPlayerController.h"

#include <algorithm>
#include <cmath>

#include "entity/CEntityState.h"
#include "entity/IAnimator.h"
#include "logic/CLogicMap.h"
#include "entity/LogicMapTypes.h"
#include "scene/CHUD.h"
#include "scene/controllers/PlayerMove.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

// ---------------------------------------------------------------- C4

void CPlayerController::ProcessC4(CEntityAwareness& awareness, CEntityIntention& intention) {
    // The two flags are rebuilt on each call, but the names keep the last area matched. The
    // polling below therefore still has a name to ask about once the player has stepped out of the
    // area.
    mInC4Area = false;
    mInDetonatorArea = false;
    for (const TArea* area : awareness.GetCurrentAreas()) {
        if (area == nullptr) continue;
        // The first area of a type wins; the flag stops an overlapping second one from replacing
        // the name.
        if (!mInC4Area && area->type == AREA_C4) {
            mInC4Area = true;
            mC4AreaName = area->name;
        }
        if (!mInDetonatorArea && area->type == AREA_DETONATOR) {
            mInDetonatorArea = true;
            mDetonatorAreaName = area->name;
        }
    }
    IEntityLevel* level = awareness.GetLevel();
    const CLogicMap* map = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    if (mC4Mode) {
        ++mC4Ticks;
        // Without a map the charge counts as not planted, and the tick limit alone ends the mode.
        const bool planted = map != nullptr && map->GetC4AreaState(mC4AreaName) == CLogicMap::eC4Planted;
        // EnterC4Mode sets the counter to 0 and it is raised before this test, so the 100th tick
        // ends the mode even if nothing was planted.
        if (planted || mC4Ticks > 99) ExitC4Mode(intention);
    } else if (mExplodeMode) {
        AddAnimationTag(intention, "swap_weapon");
        ++mExplodeTicks;
        const bool fired = map != nullptr && map->IsDetonatorFired(mDetonatorAreaName);
        // The animation action is ended here only when the detonator has fired; a timeout leaves
        // it alone.
        if (fired) intention.Done(eActionSetAnimation);
        if (fired || mExplodeTicks > 99) {
            mExplodeMode = false;
            // EnterC4ExplodeMode starts a look at the charge only while this is 0, so the next
            // detonation needs it cleared.
            mLookAt.mTick = 0;
        }
    }
}

// Returns true in one case: the charges are ready to fire but the camera is too near one of them.
// No icon is shown then, and the planting offer further down is skipped too.
bool CPlayerController::ProcessC4PickUpIcon(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    IEntityLevel* level = awareness.GetLevel();
    CLogicMap* map = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    if (map == nullptr) return false;
    const dtl::CRefPtr<CWeapon> detonator = SceneWeapon(state.GetWeapon(eWeaponSlot5));
    if (mInDetonatorArea && detonator) {
        std::vector<TLogicStr> names;
        map->GetC4DetonationAreas(mDetonatorAreaName, names);
        const dtl::CRefPtr<CWeapon> charges = SceneWeapon(state.GetWeapon(eWeaponSlot4));
        const float range = charges ? charges->mMaxDistancePlayer : 10.0f;
        // Distances are compared squared: with the fallback range of 10 the limit is 100, so a
        // charge 8 units away (64) is too near.
        const float r2 = range * range;
        float nearest = 1e8f;
        size_t planted = 0;
        for (const TLogicStr& name : names) {
            const TArea* area = map->FindArea(name, AREA_C4);
            // A name without an area is not counted as planted, so it keeps the total below
            // names.size() and blocks detonation.
            if (area == nullptr) continue;
            const GVec3<float> d = area->pose.mPos - mCamera.GetPosition();
            nearest = std::min(nearest, Dot(d, d));
            if (map->GetC4AreaState(name) == CLogicMap::eC4Planted) ++planted;
        }
        // The empty test matters, since zero planted out of zero names would otherwise pass as
        // complete.
        if (!mExplodeMode && !names.empty() && planted == names.size() &&
            map->IsDetonatorAreaEnabled(mDetonatorAreaName)) {
            if (nearest < r2) return true;
            EnablePickUpIcon(detonator->mPickupSprite, true);
            const TArea* area = map->FindArea(mDetonatorAreaName, AREA_DETONATOR);
            if (area != nullptr && mInput.mContextTapped) {
                EnterC4ExplodeMode(awareness, intention, area);
                mInput.Consumed();
            }
        }
    }
    const dtl::CRefPtr<CWeapon> charges = SceneWeapon(state.GetWeapon(eWeaponSlot4));
    if (mInC4Area && !mC4Mode && charges) {
        if (map->IsC4AreaEnabled(mC4AreaName) && map->GetC4AreaState(mC4AreaName) == CLogicMap::eC4Empty) {
            EnablePickUpIcon(charges->mPickupSprite, true);
            const TArea* area = map->FindArea(mC4AreaName, AREA_C4);
            if (area != nullptr && mInput.mContextTapped) {
                EnterC4Mode(awareness, intention, area);
                mInput.Consumed();
            }
        }
    }
    return false;
}

// Puts the player square to the area and locks the controls that could break off the planting.
// ProcessC4 polls for the end and calls ExitC4Mode, which undoes the lock.
void CPlayerController::EnterC4Mode(CEntityAwareness& awareness, CEntityIntention& intention, const TArea* area) {
    if (area == nullptr) return;
    awareness.SetC4AreaName(area->name);
    mC4Ticks = 0;
    awareness.SetSwapWeaponSlot(eWeaponSlot4);
    mC4Mode = true;
    AddAnimationTag(intention, "swap_weapon");
    Hud().HideIcon(CHUD::eIconPickupItem);
    mInput.InvalidateAllEvents(0xFFFF);
    const GVec3<float> facing = area->axisX;
    // Yaw 0 looks along +y, hence x comes first: an area axis of (1, 0) gives a quarter turn.
    mCamera.SetYaw(std::atan2(facing.x, facing.y));
    mCamera.SetPitch(0.0f);
    mLastLookTime = mClock;
    intention.AddAction(eActionSetViewAngles).mPayload =
        GVec3<float>(mCamera.GetPitch(), mCamera.GetYaw(), mCamera.GetRoll());
    // The conjugate takes the player's position into the area's own frame. There x becomes a fixed
    // distance inside the face and y is centred, while the player's own z is kept; a half extent
    // of 2.0 gives x = 1.37. The result is turned back to world space for the move.
    GVec3<float> local = area->pose.mQuat.Conjugate().Rotate(awareness.GetState().GetPhyPosQuat().mPos - area->pose.mPos);
    local.x = area->halfExtents.x - 0.63f;
    local.y = 0.0f;
    intention.AddAction(eActionMoveTo).mPayload = area->pose.mQuat.Rotate(local) + area->pose.mPos;
    SetCrouch(false);
    // Saved before the three locks below, because ExitC4Mode puts this mask back whole. Entering
    // again while the mode is on would save the locked state, which the caller's mC4Mode test
    // prevents.
    mC4SavedControls = mInput.mDisabled;
    mInput.SetControlEnabled(CPlayerInput::eControlWeaponSwap, false);
    mInput.SetControlEnabled(CPlayerInput::eControlCrouch, false);
    mInput.SetControlEnabled(CPlayerInput::eControlAim, false);
}

void CPlayerController::EnterC4ExplodeMode(CEntityAwareness& awareness, CEntityIntention& intention,
                                           const TArea* area) {
    if (area == nullptr) return;
    mExplodeTicks = 0;
    awareness.SetSwapWeaponSlot(eWeaponSlot5);
    mExplodeMode = true;
    AddAnimationTag(intention, "swap_weapon");
    Hud().HideIcon(CHUD::eIconPickupItem);
    mInput.InvalidateAllEvents(0xFFFF);
    IEntityLevel* level = awareness.GetLevel();
    CLogicMap* map = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    if (map == nullptr) return;
    std::vector<TLogicStr> names;
    map->GetC4DetonationAreas(area->name, names);
    // The camera turns to the charge only when there is exactly one, and not while another look is
    // running.
    if (names.size() == 1 && mLookAt.mTick == 0) {
        const TArea* charge = map->FindArea(names[0], AREA_C4);
        if (charge != nullptr && !mLookAt.mActive) StartLookAt(charge->pose.mPos, 0, 30, 1.0f, 1.0f);
    }
    // Leaving the planted state also withdraws the offer in ProcessC4PickUpIcon, which counts
    // planted areas.
    for (const TLogicStr& name : names) map->SetC4AreaState(name, CLogicMap::eC4Ready);
}

// Valid only after EnterC4Mode, which fills the saved mask. Changes made to the disabled controls
// during the mode are lost here.
void CPlayerController::ExitC4Mode(CEntityIntention& intention) {
    intention.Done(eActionSetAnimation);
    mC4Mode = false;
    mInput.mDisabled = mC4SavedControls;
}

}  // namespace GR4
}  // namespace vdl
