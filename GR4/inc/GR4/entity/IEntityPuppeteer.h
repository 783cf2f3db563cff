// What turns an entity's intention into physics, animation and visuals and
// feeds its awareness back. Counted: the entity holds one reference each.
#pragma once

#include "GR4/entity/EntityTypes.h"
#include "dtl/CRefCount.h"

namespace vdl {
namespace GR4 {

class CEntityAwareness;
class CEntityIntention;
class CEntityState;

// The physics user record of a geometry: 1 an entity, 2 an obstacle record,
// 3 a logic-map area; the object is pointer-sized.
struct TPhyUserData {
    enum EKind : int32_t { eNone = 0, eEntity = 1, eObstacle = 2, eArea = 3 };
    int32_t mKind = eNone;
    void* mObject = nullptr;
    bool operator==(const TPhyUserData& o) const { return mKind == o.mKind && mObject == o.mObject; }
};

// One collision involving an entity; the first member is the other party.
struct TCollisionInfo {
    TPhyUserData mOther;
};

class IEntityPuppeteer : public dtl::CRefCount {
public:
    virtual void AfterLoad(CEntityState&) {}
    virtual void UpdatePhysics(CEntityIntention&, CEntityState&) {}
    virtual void UpdateVisuals(CEntityIntention&, CEntityState&) {}
    virtual void UpdateAwareness(CEntityState&, CEntityAwareness&) {}
    virtual bool AddCollision(const TCollisionInfo&) { return false; }
    virtual bool HandlesCollisions() const { return false; }
    virtual bool HandleCollisions(CEntityState&) { return true; }
    virtual EPuppeteerType GetType() const = 0;
    virtual bool IsAnimator() const { return false; }
};

}  // namespace GR4
}  // namespace vdl
