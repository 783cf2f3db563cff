// The entity record and its per-tick phases, which the level calls over all
// entities (newest first) phase by phase.
#pragma once

#include <cstdint>

#include "entity/CEntity.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "entity/IEntityController.h"
#include "entity/IEntityPuppeteer.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

class CEntityImpl {
public:
    static constexpr uint32_t kMaxPuppeteers = 4;

    CEntityImpl();
    ~CEntityImpl();
    CEntityImpl(const CEntityImpl&) = delete;
    CEntityImpl& operator=(const CEntityImpl&) = delete;

    // Phases of a tick.
    void OnStartFrame();
    void UpdateAwareness();
    void UpdateIntention();
    void UpdatePhysics();
    bool AddCollision(const TCollisionInfo& info);
    bool HandleCollisions();
    void UpdateVisuals();
    void ClearDamage();
    // The pending shots, reloads, pick-ups, weapon swaps, boarding, crouch,
    // stage alerts and leaving of the tick take effect, in that order.
    void GenerateEvents();
    // The weapon-set and swap actions select their slot.
    void HandleSwapWeapons();
    // The animator takes the current weapon's animation table when forced or
    // changed; true when it did.
    bool UpdateWeaponAnimations(bool force);
    // Takes the pick-up the awareness names as its source (its level does,
    // IEntityLevel::PickUpWeapon); the source is forgotten either way.
    void ProcessActionPickupWeapon();
    // Once per rendered frame; `fraction` of the next tick elapsed.
    void OnFrame(float fraction);

    bool RemoveAnimator();
    void SetController(IEntityController* controller);
    void AddPuppeteer(IEntityPuppeteer* puppeteer);
    void RemovePuppeteer(IEntityPuppeteer* puppeteer);
    dtl::CRefPtr<IEntityPuppeteer> GetPuppeteerByType(EPuppeteerType type) const;
    IEntityPuppeteer* GetAnimator() const;

    // Clears every handle this entity holds to `gone` (target, pick-up
    // candidates); the number cleared. The level calls it on every other
    // entity before it destroys one.
    uint32_t ForgetEntity(const CEntity& gone);


    // What every phase of a tick reads comes first, next to the start of the
    // state: with many entities the records no longer fit the first cache
    // level, and each phase over them fetches again what it touches. The
    // level's link to the next entity is on that first line too.
    EEntityType mType = eEntityNone;
    uint32_t mPuppeteerCount = 0;
    dtl::CRefPtr<IEntityPuppeteer> mPuppeteers[kMaxPuppeteers];
    CEntityImpl* mNext = nullptr;
    CEntityState mState;
    CEntityAwareness mAwareness;
    CEntityIntention mIntention;
    IEntityLevel* mLevel = nullptr;
    // On its level's entity list (the level sets and clears it).
    bool mListed = false;
    TEntityName mName;
    TEntityName mTemplateName;
    GPosQuat<float> mInitialPosQuat;
    GVec3<float> mInitialMeshPosition{0.0f, 0.0f, 0.0f};
    IEntityController* mController = nullptr;
    // The stage the entity sleeps, wakes and is alerted with; -1 none.
    int32_t mStage = -1;
    uint32_t mId;

    // Its tests read the fields no caller needs through CEntityImplProbe.
    friend struct CEntityImplProbe;

private:
    // Replaces the collision shape by a box of half sizes (r + 0.15, h,
    // r + 0.15), h the distance to the floor, keeping its settings and pose.
    void RebuildPhysicsBox(float radius);

    static uint32_t sEntityCounter;
};

}  // namespace GR4
}  // namespace vdl
