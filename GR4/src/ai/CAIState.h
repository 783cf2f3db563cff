// The AI state base: a named state of a behaviour, with the common
// parameters ("visibility", "alertness"), the links to other states and the
// default operations every state kind starts from; and the factory that makes
// a state of the kind its "type" names. A state, its links and their
// conditions are made in their behaviour's store (CAIBlocks) and go with it.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/CAIBlocks.h"
#include "entity/CEntity.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class CBehaviour;
class IAnimator;
class CTargetingSystem;
class CChatterManager;
class IAIConditionCheck;
struct TNavInfo;
struct TArea;

class CAIState {
public:
    enum EType : int32_t {
        eAIStateNone = -1,
        eAIStateIdle = 0,
        eAIStateChangeBehaviour = 1,
        eAIStateCorpse = 2,
        eAIStateHit = 3,
        eAIStateFollowPath = 4,
        eAIStateShoot = 5,
        eAIStateBlank = 6,
        eAIStateVehicleShoot = 7,
        eAIStateAlerted = 8,
        eAIStateChangeWeapon = 9,
        eAIStateReload = 10,
        eAIStateSearch = 11,
        eAIStateCount = 12,
    };

    // One link: the state to switch to and the conditions that must all hold.
    struct TLink {
        // Each entry of the dictionary, in order, a condition of its key's
        // kind made in `blocks`.
        bool LoadConditions(const res::CResLock& conditions, CAIBlocks& blocks);

        TEntityName mTarget;
        TAIList<IAIConditionCheck*> mConditions;
    };

    virtual ~CAIState();
    // Stores the behaviour and loads "params" and "links".
    virtual bool Init(const CBehaviour* behaviour, const res::CResLock& state);
    // Alertness demand, impact reaction, targeting update.
    virtual void Update(CEntityAwareness& awareness, CEntityIntention& intention);
    // Targeting reset, not finished.
    virtual void ResetState(const TEntityName& previous, EType previousType);
    virtual void DrawDebug(const TEntityName& behaviour, const CEntityAwareness& awareness, uint32_t line) const;
    virtual bool IsReadyToActivate(CEntityAwareness& awareness, CEntityIntention& intention);
    // The cover area the entity stands in on foot, its motor area in a vehicle.
    virtual TArea* GetOccupiedArea(const CEntityAwareness& awareness) const;
    virtual void OnFinish(const TEntityName& next, EType nextType, CEntityAwareness& awareness,
                          CEntityIntention& intention);
    // "[entity]behaviour:state" (and " (finished)"), bounded by `size`; the
    // length written.
    virtual int GetDrawDebugText(const TEntityName& behaviour, const CEntityAwareness& awareness, char* buffer,
                                 uint32_t size) const;

    // A state of the kind "type" names, made in `blocks` and initialised;
    // null for a lock without data, a cell that is no dictionary, a missing or
    // unknown "type" or a failed Init (each reported; what was made stays in
    // the store until it goes).
    static CAIState* Create(const res::CResLock& state, CEntity entity, const CBehaviour* behaviour,
                            CAIBlocks& blocks);
    static const char* GetTypeKey(EType type);

    bool LoadCommonParams(const res::CResLock& params);
    bool LoadLinks(const res::CResLock& links);

    // eActionVehicleMoveTo / eActionVehicleLookAt in a vehicle, else
    // eActionMoveTo / eActionLookAt, the point as payload.
    static void AddActionMoveTo(const GVec3<float>& point, CEntityAwareness& awareness, CEntityIntention& intention);
    static void AddActionLookAt(const GVec3<float>& point, CEntityAwareness& awareness, CEntityIntention& intention);

    const CBehaviour* mBehaviour = nullptr;
    EType mType = eAIStateNone;
    TEntityName mName;
    TAIList<TLink> mLinks;
    bool mFinished = false;
    TVisibilityCheck mVisibilityCheck;
    int32_t mAlertness = 0;
    bool mReactsToImpacts = false;
    uint32_t mImpactCooldown = 0;
    CTargetingSystem* mTargeting = nullptr;
    TNavInfo* mNavInfo = nullptr;
    CChatterManager* mChatterMgr = nullptr;
    uint32_t mLastActivationTick = 0;
    // The logic generator of the entity's level (Create sets it; the
    // level-less one without a level).
    numeric::CAdditiveRandom* mRandom = nullptr;
    // The behaviour's store the state, its links and conditions are made in
    // (Create sets it).
    CAIBlocks* mBlocks = nullptr;

protected:
    CAIState() = default;
    CAIState(const CAIState&) = delete;
    CAIState& operator=(const CAIState&) = delete;

    // The draws of the state's level (mRandom).
    numeric::CAdditiveRandom& Random() const { return mRandom != nullptr ? *mRandom : LogicRandom(nullptr); }
    // The entity's animator; null without one.
    static IAnimator* Animator(const CEntityAwareness& awareness);
    // The entity's level and its logic map; null without them.
    static IEntityLevel* Level(const CEntityAwareness& awareness) { return awareness.GetLevel(); }
    static CLogicMap* LogicMap(const CEntityAwareness& awareness);
    // The level's player entity; none without one.
    static CEntity Player(const CEntityAwareness& awareness);
    // Posts an animation (eActionSetAnimation) or plays one (eActionPlayAnimation).
    static void SetAnimation(CEntityIntention& intention, const char* name);
    static void SetAnimation(CEntityIntention& intention, const TEntityName& name);
    static void PlayAnimation(CEntityIntention& intention, const TEntityName& name);
    static void SetAnimationMode(CEntityIntention& intention, const char* mode, bool on, bool flag);
    static void PostFloat(CEntityIntention& intention, EActionType type, float value);
    static void PostPoint(CEntityIntention& intention, EActionType type, const GVec3<float>& point);
    // The radio call-out of that kind for the entity, when there is a chatter manager.
    uint32_t CallOut(int32_t kind, const CEntityAwareness& awareness) const;
};

}  // namespace GR4
}  // namespace vdl
