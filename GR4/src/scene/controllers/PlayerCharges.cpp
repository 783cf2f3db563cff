#include "scene/controllers/PlayerCharges.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/CEntityState.h"
#include "entity/LogicMapTypes.h"
#include "logic/CLogicMap.h"
#include "scene/IPlayerHud.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

void CPlayerCharges::Process(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention) {
    mInC4Area = false;
    mInDetonatorArea = false;
    for (const TArea* area : awareness.GetCurrentAreas()) {
        if (area == nullptr) continue;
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
        const bool planted = map != nullptr && map->GetC4AreaState(mC4AreaName) == CLogicMap::eC4Planted;
        if (planted || mC4Ticks > 99) ExitPlanting(context, intention);
    } else if (mExplodeMode) {
        PlayAnimationTag(intention, "swap_weapon");
        ++mExplodeTicks;
        const bool fired = map != nullptr && map->IsDetonatorFired(mDetonatorAreaName);
        if (fired) intention.Done(eActionSetAnimation);
        if (fired || mExplodeTicks > 99) {
            mExplodeMode = false;
            context.owner.ResetLookAt();
        }
    }
}

bool CPlayerCharges::OfferButton(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention) {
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
        const float r2 = range * range;
        float nearest = 1e8f;
        size_t planted = 0;
        for (const TLogicStr& name : names) {
            const TArea* area = map->FindArea(name, AREA_C4);
            if (area == nullptr) continue;
            const GVec3<float> d = area->pose.mPos - context.camera.GetPosition();
            nearest = std::min(nearest, Dot(d, d));
            if (map->GetC4AreaState(name) == CLogicMap::eC4Planted) ++planted;
        }
        if (!mExplodeMode && !names.empty() && planted == names.size() &&
            map->IsDetonatorAreaEnabled(mDetonatorAreaName)) {
            if (nearest < r2) return true;
            context.owner.OfferPickup(detonator->mPickupSprite);
            const TArea* area = map->FindArea(mDetonatorAreaName, AREA_DETONATOR);
            if (area != nullptr && context.input.Command().contextTapped) {
                EnterDetonation(context, awareness, intention, area);
                context.input.Consume();
            }
        }
    }
    const dtl::CRefPtr<CWeapon> charges = SceneWeapon(state.GetWeapon(eWeaponSlot4));
    if (mInC4Area && !mC4Mode && charges) {
        if (map->IsC4AreaEnabled(mC4AreaName) && map->GetC4AreaState(mC4AreaName) == CLogicMap::eC4Empty) {
            context.owner.OfferPickup(charges->mPickupSprite);
            const TArea* area = map->FindArea(mC4AreaName, AREA_C4);
            if (area != nullptr && context.input.Command().contextTapped) {
                EnterPlanting(context, awareness, intention, area);
                context.input.Consume();
            }
        }
    }
    return false;
}

void CPlayerCharges::EnterPlanting(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention,
                                   const TArea* area) {
    if (area == nullptr) return;
    awareness.SetC4AreaName(area->name);
    mC4Ticks = 0;
    awareness.SetSwapWeaponSlot(eWeaponSlot4);
    mC4Mode = true;
    PlayAnimationTag(intention, "swap_weapon");
    context.hud.HideIcon(CHUDIcons::eIconPickupItem);
    CPlayerTickInput& input = context.input;
    input.DropEvents(CPlayerInput::eControlAll);
    const GVec3<float> facing = area->axisX;
    CFPSCamera& camera = context.camera;
    camera.SetYaw(std::atan2(facing.x, facing.y));
    camera.SetPitch(0.0f);
    context.lastLookTime = context.clock;
    intention.AddAction(eActionSetViewAngles).mPayload =
        GVec3<float>(camera.GetPitch(), camera.GetYaw(), camera.GetRoll());
    GVec3<float> local = area->pose.mQuat.Conjugate().Rotate(awareness.GetState().GetPhyPosQuat().mPos - area->pose.mPos);
    local.x = area->halfExtents.x - 0.63f;
    local.y = 0.0f;
    intention.AddAction(eActionMoveTo).mPayload = area->pose.mQuat.Rotate(local) + area->pose.mPos;
    context.owner.StandUp();
    mSavedControls = input.DisabledControls();
    input.DisableControl(CPlayerInput::eControlWeaponSwap);
    input.DisableControl(CPlayerInput::eControlCrouch);
    input.DisableControl(CPlayerInput::eControlAim);
}

void CPlayerCharges::EnterDetonation(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention,
                                     const TArea* area) {
    if (area == nullptr) return;
    mExplodeTicks = 0;
    awareness.SetSwapWeaponSlot(eWeaponSlot5);
    mExplodeMode = true;
    PlayAnimationTag(intention, "swap_weapon");
    context.hud.HideIcon(CHUDIcons::eIconPickupItem);
    context.input.DropEvents(CPlayerInput::eControlAll);
    IEntityLevel* level = awareness.GetLevel();
    CLogicMap* map = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    if (map == nullptr) return;
    std::vector<TLogicStr> names;
    map->GetC4DetonationAreas(area->name, names);
    if (names.size() == 1 && context.owner.IsLookAtIdle()) {
        const TArea* charge = map->FindArea(names[0], AREA_C4);
        if (charge != nullptr) context.owner.LookAtOnce(charge->pose.mPos);
    }
    for (const TLogicStr& name : names) map->SetC4AreaState(name, CLogicMap::eC4Ready);
}

void CPlayerCharges::ExitPlanting(const TContext& context, CEntityIntention& intention) {
    intention.Done(eActionSetAnimation);
    mC4Mode = false;
    context.input.RestoreDisabledControls(mSavedControls);
}

}  // namespace GR4
}  // namespace vdl
