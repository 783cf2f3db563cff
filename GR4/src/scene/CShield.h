// A vehicle's gun shield: an armoured arc around the active turret's facing
// with a slit at about head height. Shots arriving inside the arc and outside
// the slit are stopped. Yaws are world radians; heights are relative to the
// protected body's origin.
#pragma once

#include "dtl/CRefCount.h"
#include "numeric/GVec3.h"
#include "entity/EntityTypes.h"

namespace vdl {
namespace GR4 {

class CShield : public dtl::CRefCount {
public:
    // Nothing to do per tick; the vehicle sets the facing yaw before calling it.
    void Update() {}
    // Whether a shot from direction `yaw` (origin to hit point) at `height`
    // above the origin is stopped. Both slit bounds are strict.
    bool CheckImpact(float yaw, float height);
    // The point on the shield's circle (radius 1.25) where the shot lands.
    GVec3<float> GetHitPos(float yaw, float height) const;

    float mFacingYaw = 0.0f;
    float mLastImpactYaw = 0.0f;
    TEntityName mMaterial;
    float mArcHalfAngle = 0.523f;
    float mSlitHalfAngle = 0.43f;
    float mSlitCentre = 0.4f;
    float mSlitHeight = 0.4f;

    static constexpr float kRadius = 1.25f;
};

class CEntityImpl;
class IEntityLevel;

// Whether the shield of the vehicle `victim` rides takes a hit at `hitAt`,
// seen from the rider's body; a taken hit starts the impact effect of the
// shield's material (at `impactLevel`) where it lands on the arc. False on
// foot.
bool ShieldTakesHit(IEntityLevel& level, const CEntityImpl& victim, const GVec3<float>& hitAt, int32_t impactLevel);

}  // namespace GR4
}  // namespace vdl
