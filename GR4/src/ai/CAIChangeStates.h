// Handing a decision on: replacing the running behaviour by another of the
// AI table ("change_behaviour", perhaps leaving the vehicle first) and
// switching between the first two weapon slots ("change_weapon").
#pragma once

#include <cstdint>

#include "ai/CAIState.h"

namespace vdl {
namespace GR4 {

class CAIChangeBehaviourState : public CAIState {
public:
    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;

    TEntityName mDestination;
    bool mLeaveVehicle = false;
};

class CAIChangeWeaponState : public CAIState {
public:
    // Ticks between forced swaps.
    static constexpr uint32_t kForcedSwapTicks = 30;

    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;

    int32_t mTargetSlot = -1;
    uint32_t mTicks = 0;
};

}  // namespace GR4
}  // namespace vdl
