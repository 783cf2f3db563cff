// What turns an entity's intention into physics, animation and visuals and
// feeds its awareness back. Counted: the entity holds one reference each.
#pragma once

#include "entity/EntityTypes.h"
#include "dtl/CRefCount.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CEntityAwareness;
class CEntityIntention;
class CEntityState;
class IAnimator;

// The physics user record of a geometry: 1 an entity, 2 an obstacle record,
// 3 a logic-map area; the object is pointer-sized.
struct TPhyUserData {
    enum EKind : int32_t { eNone = 0, eEntity = 1, eObstacle = 2, eArea = 3 };
    int32_t mKind = eNone;
    void* mObject = nullptr;
    bool operator==(const TPhyUserData& o) const { return mKind == o.mKind && mObject == o.mObject; }
};

// The obstacle record of a level's collision geom (kind 2, kept by the
// level): its box material (-1 none), the sound of its "sound" property and
// the node's name.
struct TObstacleInfo {
    int32_t material = -1;
    TEntityName sound;
    TEntityName name;
};

// One contact as handed to an entity.
struct TCollisionInfo {
    // What was touched; null for ground, boundaries and objects without a record.
    const TPhyUserData* mOther = nullptr;
    // Moving the entity by it separates the two: normal times depth.
    GVec3<float> mPenetration{0.0f, 0.0f, 0.0f};
    // The contact normal, oriented for this entity.
    GVec3<float> mNormal{0.0f, 0.0f, 1.0f};
    // Game material of the touched surface; -1 unknown.
    int32_t mMaterial = -1;
    // Time of impact within the tick; 1 when not known.
    float mTime = 1.0f;
    // Where the entity (or the touching point) was.
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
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
    // An animator's answer for its current animation.
    virtual bool CurrentAnimationHasMark(const TEntityName&) const { return false; }
    // An animator's queries and commands; null for other puppeteers.
    virtual IAnimator* GetAnimatorInterface() { return nullptr; }
    const IAnimator* GetAnimatorInterface() const { return const_cast<IEntityPuppeteer*>(this)->GetAnimatorInterface(); }
};

}  // namespace GR4
}  // namespace vdl
