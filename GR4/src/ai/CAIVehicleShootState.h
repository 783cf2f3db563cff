// The fight from a vehicle's turret ("vehicle_shoot"): acquire a target,
// choose the vehicle's weapon or its secondary by distance, turn the turret
// onto the target and fire one timed volley while it points closely enough.
#pragma once

#include <cstdint>

#include "ai/CAIState.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

class CAIVehicleShootState : public CAIState {
public:
    enum EPhase : int32_t { eTargeting = 0, eChoosingWeapon = 1, eAiming = 2, eShooting = 3, eReloading = 4 };

    static constexpr float MIN_ANGLE_TO_FIRE_MG = 0.7853982f;
    static constexpr float MIN_ANGLE_TO_FIRE_PROJECTILE = 0.08726647f;
    static constexpr int32_t DEFAULT_SHOOT_TICKS = 15;
    static constexpr int32_t DEFAULT_ALT_SHOOT_TICKS = 45;

    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;
    void DrawDebug(const TEntityName& behaviour, const CEntityAwareness& awareness, uint32_t line) const override;
    void OnFinish(const TEntityName& next, EType nextType, CEntityAwareness& awareness,
                  CEntityIntention& intention) override;

    static const char* GetPhaseName(int32_t phase);
    void UpdateTargetingVehicle(CEntityAwareness& awareness, CEntityIntention& intention);
    void ChooseWeapon(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateAiming(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateShooting(CEntityAwareness& awareness, CEntityIntention& intention);
    bool CanShoot(const CEntityAwareness& awareness) const;

    TRandValueInt32 mAimTime{90, 0};
    TRandValueInt32 mShootTime{DEFAULT_SHOOT_TICKS, 0};
    TRandValueInt32 mAltShootTime{DEFAULT_ALT_SHOOT_TICKS, 0};
    float mAltWeaponMaxDist = 20.0f;
    int32_t mTimer = 0;
    int32_t mPhase = eTargeting;
    GVec3<float> mAimPoint{0.0f, 0.0f, 0.0f};
};

}  // namespace GR4
}  // namespace vdl
