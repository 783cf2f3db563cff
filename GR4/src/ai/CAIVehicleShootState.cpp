/*
 * Runs a turret fight as a phase machine: Update calls the handler of the phase held in mPhase,
 * one per tick, and a handler moves the fight on by writing mPhase for the next tick. Aiming and
 * firing share mTimer, which each counts down in turn, and CanShoot, which gates both. A fight
 * that cannot go on or has run its time sets mFinished, and the state then waits for its behaviour
 * to take a link. ResetState has to precede a fight and OnFinish has to follow it, because
 * ChooseWeapon changes the vehicle itself.
 */
#include "ai/CAIVehicleShootState.h"

#include <cmath>
#include <cstdio>

#include "ai/AIData.h"
#include "ai/CTargetingSystem.h"
#include "entity/CEntityImpl.h"
#include "scene/CVehicle.h"
#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

// Indexed by EPhase, so the order must match the enum; a phase added after eReloading needs a name
// here and a new bound in GetPhaseName.
const char* const kPhaseNames[] = {"targeting", "choosing_weapon", "aiming", "shooting", "reloading"};

// On foot the lookup gets null. Callers test the result, or call CanShoot first, which fails
// without a vehicle.
CVehicle* RiddenVehicle(const CEntityAwareness& awareness) {
    const CEntityState& state = awareness.GetState();
    return SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
}

bool IsMachineGun(int32_t weaponClass) {
    return weaponClass == eWeaponClassAssault || weaponClass == eWeaponClassAssaultHeavy;
}

bool IsProjectile(int32_t weaponClass) {
    return weaponClass == eWeaponClassRocket || weaponClass == eWeaponClassGrenade;
}

// [base seconds, variation seconds] only when the cell is an array.
void LoadTimes(const res::CResLock& cell, TRandValueInt32& value, const char* key) {
    // Any other cell leaves the member's default in place, such as 90 ticks of aiming.
    if (cell.GetCell() != nullptr && cell.GetCell()->IsPlainArray()) {
        LoadAIRandValue(cell, value, value.mBase, value.mVariation, true, key);
    }
}

}  // namespace

const char* CAIVehicleShootState::GetPhaseName(int32_t phase) {
    return phase >= 0 && phase <= eReloading ? kPhaseNames[phase] : "";
}

bool CAIVehicleShootState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    const res::CResLock params = state(TEntityName("params"));
    LoadTimes(params(TEntityName("aim_time")), mAimTime, "aim_time");
    LoadTimes(params(TEntityName("shoot_time")), mShootTime, "shoot_time");
    LoadTimes(params(TEntityName("alt_shoot_time")), mAltShootTime, "alt_shoot_time");
    const res::CResLock distance = params(TEntityName("alt_weapon_max_dist"));
    if (distance.IsOk()) {
        mAltWeaponMaxDist = ReadAIReal(distance, mAltWeaponMaxDist, 0.0f, 1.0e6f, "alt_weapon_max_dist");
    }
    return true;
}

void CAIVehicleShootState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    // mTimer needs no reset here: ChooseWeapon sets it before the aiming phase first reads it.
    mPhase = eTargeting;
}

void CAIVehicleShootState::UpdateTargetingVehicle(CEntityAwareness& awareness, CEntityIntention& intention) {
    // Without a targeting system the result counts as not seen, which ends the state instead of
    // leaving it stuck in this phase. A result that is neither seen nor not seen keeps the phase,
    // so the search goes on next tick.
    const int32_t result = mTargeting != nullptr ? mTargeting->UpdateTargeting(awareness, intention, mVisibilityCheck)
                                                 : int32_t(CTargetingSystem::eNotSeen);
    if (result == CTargetingSystem::eSeen) {
        mPhase = eChoosingWeapon;
    } else if (result == CTargetingSystem::eNotSeen) {
        mFinished = true;
    }
}

void CAIVehicleShootState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CAIState::Update(awareness, intention);
    switch (mPhase) {
        case eTargeting:
            UpdateTargetingVehicle(awareness, intention);
            break;
        case eChoosingWeapon:
            ChooseWeapon(awareness, intention);
            break;
        case eAiming:
            UpdateAiming(awareness, intention);
            break;
        case eShooting:
            UpdateShooting(awareness, intention);
            break;
        default:
            break;
    }
    // Tested after the phase handler, so a change of target ends the state in whichever phase it
    // is, even one entered on this tick.
    if (mTargeting != nullptr && mTargeting->ChangeToTargetPlayer(awareness)) {
        mFinished = true;
    }
}

void CAIVehicleShootState::ChooseWeapon(CEntityAwareness& awareness, CEntityIntention& intention) {
    CVehicle* vehicle = RiddenVehicle(awareness);
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    if (vehicle == nullptr || weapon == nullptr) {
        mFinished = true;
        return;
    }
    const CEntity target = awareness.GetTarget();
    if (!weapon->mSecondary.IsEmpty() && target) {
        const GVec3<float> d = target.GetState().GetPhyPosQuat().mPos - awareness.GetState().GetPhyPosQuat().mPos;
        // Compares squares to spare the root: with the default of 20, a target 12 away gives 144
        // <= 400 and takes the second weapon, one 25 away gives 625 and does not.
        if (Dot(d, d) <= mAltWeaponMaxDist * mAltWeaponMaxDist) {
            SetAnimationMode(intention, "mode_weapon2", true, true);
            // This index also makes UpdateAiming pick mAltShootTime, and tells OnFinish that there
            // is a switch to undo.
            vehicle->mActiveWeapon = 1;
        }
    }
    mPhase = eAiming;
    // The limit for bringing the turret to bear. A negative base is raised to 0 first, as the cast
    // to unsigned would turn it into a huge time.
    mTimer = int32_t(RandomTime(Random(), uint32_t(std::max(0, mAimTime.mBase)), mAimTime.mVariation));
}

// Compares the angle between the active weapon's direction and the line to the target with a limit
// per weapon class: about 45 degrees for machine guns, 5 for projectiles. A target 10 degrees off
// can thus be fired at with the former but not the latter. Other classes never pass. True also
// guarantees a vehicle, a weapon and a target, which the callers rely on when they use them
// unchecked.
bool CAIVehicleShootState::CanShoot(const CEntityAwareness& awareness) const {
    const CVehicle* vehicle = RiddenVehicle(awareness);
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    const CEntity target = awareness.GetTarget();
    if (vehicle == nullptr || weapon == nullptr || !target || vehicle->mTurretAtLimit) {
        return false;
    }
    const GVec3<float> way = target.GetState().GetPhyPosQuat().mPos - vehicle->GetActiveWeaponPos();
    const float length = Length(way);
    // Guards the division below when weapon and target coincide; written this way it also turns
    // down a NaN length.
    if (!(length > 0.0f)) {
        return false;
    }
    const float cosine = Dot(vehicle->GetActiveWeaponDirection(), way * (1.0f / length));
    // Rounding can push the cosine just past 1, where acos would return NaN and the comparisons
    // below would fail for a perfectly aimed weapon.
    const float angle = std::acos(std::min(1.0f, std::max(-1.0f, cosine)));
    if (IsMachineGun(weapon->mClass)) {
        return angle < MIN_ANGLE_TO_FIRE_MG;
    }
    if (IsProjectile(weapon->mClass)) {
        return angle < MIN_ANGLE_TO_FIRE_PROJECTILE;
    }
    return false;
}

void CAIVehicleShootState::UpdateAiming(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mTimer > 0) {
        --mTimer;
    }
    const CEntity target = awareness.GetTarget();
    if (CanShoot(awareness)) {
        const CVehicle* vehicle = RiddenVehicle(awareness);
        const TRandValueInt32& time = vehicle->mActiveWeapon == 1 ? mAltShootTime : mShootTime;
        // Overwrites what is left of the aiming time before the test for zero below, so a shot
        // that comes free on the last aiming tick still starts the volley.
        mTimer = int32_t(RandomTime(Random(), uint32_t(std::max(0, time.mBase)), time.mVariation));
        mPhase = eShooting;
        const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
        if (IsProjectile(weapon->mClass)) {
            // A projectile's aim point is fixed once, as the volley starts; UpdateShooting posts
            // it unchanged even if the target moves. Machine guns compute theirs on each firing
            // tick.
            mAimPoint = target.GetState().GetPhyPosQuat().mPos;
        }
    }
    if (target) {
        AddActionLookAt(target.GetState().GetPhyPosQuat().mPos, awareness, intention);
    }
    if (mTimer == 0) {
        mFinished = true;
    }
}

void CAIVehicleShootState::UpdateShooting(CEntityAwareness& awareness, CEntityIntention& intention) {
    // Time runs on while CanShoot fails, so a target that slips out of the angle shortens the
    // firing. With 15 ticks, the fifteenth call brings the timer to 0, may still fire, and then
    // finishes the state.
    if (mTimer > 0) {
        --mTimer;
    }
    if (CanShoot(awareness)) {
        CEntityState& state = awareness.GetState();
        CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
        const CVehicle* vehicle = RiddenVehicle(awareness);
        const CEntity target = awareness.GetTarget();
        if (weapon->mLoadedBullets == 0) {
            if (weapon->mSpareBullets == 0) {
                // Refills the spares with one cartridge's capacity, so the reload below has
                // bullets to draw on.
                weapon->mSpareBullets = weapon->mCartridgeCapacity;
            }
            state.Reload();
        }
        if (weapon->IsHeatAmmo()) {
            weapon->CoolDown(true);
        }
        const char* tag = nullptr;
        if (IsMachineGun(weapon->mClass)) {
            tag = "shootburst";
            // Unless the vehicle aims directly, the point lies along the barrel at full range, so
            // the burst goes where the turret points and not to the target. The look-at below
            // keeps turning it meanwhile.
            mAimPoint = vehicle->mAimsDirectly
                            ? target.GetState().GetPhyPosQuat().mPos
                            : state.GetShootOrigin() + vehicle->GetActiveWeaponDirection() * weapon->mMaxDistance;
            AddActionLookAt(target.GetState().GetPhyPosQuat().mPos, awareness, intention);
        } else if (IsProjectile(weapon->mClass)) {
            tag = "shoot";
        }
        if (tag != nullptr) {
            PostPoint(intention, eActionAimAt, mAimPoint);
            SetAnimation(intention, tag);
        }
    }
    if (mTimer == 0) {
        mFinished = true;
    }
}

void CAIVehicleShootState::OnFinish(const TEntityName&, EType, CEntityAwareness& awareness,
                                    CEntityIntention& intention) {
    CVehicle* vehicle = RiddenVehicle(awareness);
    // Puts the first weapon back for whoever uses the vehicle next. ChooseWeapon relies on this,
    // as it sets index 1 but never returns it to 0.
    if (vehicle != nullptr && vehicle->mActiveWeapon == 1) {
        SetAnimationMode(intention, "mode_weapon2", false, true);
        vehicle->mActiveWeapon = 0;
    }
}

void CAIVehicleShootState::DrawDebug(const TEntityName& behaviour, const CEntityAwareness& awareness,
                                     uint32_t line) const {
    const char* phase = GetPhaseName(mPhase);
    krt::dbg::IGuiDebugObj* debug = krt::dbg::GetFirstGuiDebugObj();
    if (*phase == '\0' || debug == nullptr) {
        return;
    }
    char text[256];
    std::snprintf(text, sizeof(text), "[%s]%s:%s:%s", awareness.GetEntityName().GetText(), behaviour.GetText(),
                  mName.GetText(), phase);
    // Each debug line is raised by half a unit, so texts with different line numbers do not
    // overlap.
    const GVec3<float> at = awareness.GetState().GetPhyPosQuat().mPos + GVec3<float>(0.0f, 0.0f, float(line) * 0.5f);
    debug->DrawText(at, text, false, true, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
}

}  // namespace GR4
}  // namespace vdl
