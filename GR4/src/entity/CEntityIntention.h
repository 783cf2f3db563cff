// The intention: the one command channel into an entity. Actions are posted
// by type, stay pending until someone marks them done, and a 64-bit mask tells
// whether a type is pending. Only eActionSetAnimationMode may be pending more
// than once; every lookup that finds nothing returns gInvalidAction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <variant>
#include <vector>

#include "entity/EntityTypes.h"
#include "entity/IEntityVehicle.h"
#include "dtl/CRefPtr.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class IEntityController;

enum EActionType : int32_t {
    eActionMoveTo = 0,
    eActionSetPhysicsMode = 1,
    eActionPhysicsRadius = 2,
    eActionSetAlertness = 3,
    eActionSetSpeed = 4,
    eActionSetLadder = 5,
    eActionSetVisualBlend = 6,
    eActionLookAt = 7,
    eActionAutoRotateTo = 8,
    eActionAimAt = 9,
    eActionSetViewAngles = 10,
    eActionSetCameraOffset = 11,
    eActionSetFov = 12,
    eActionSetCameraZoom = 13,
    eActionSetCameraHeightOffset = 14,
    eActionSetThirdPerson = 15,
    eActionDestroy = 16,
    eActionSetCrouch = 17,
    eActionVehicleMoving = 18,
    eActionShoot = 19,
    eActionReload = 20,
    eActionSetWeapon = 21,
    eActionSetController = 22,
    eActionPickupWeapon = 23,
    eActionPickupVehicle = 24,
    eActionLeaveVehicle = 25,
    eActionSetStateValue = 26,
    eActionChangeBehaviour = 27,
    eActionTeleport = 28,
    eActionUnused29 = 29,
    eActionSwapWeapon = 30,
    eActionAlertNextStage = 31,
    eActionSetPickupEnabled = 32,
    eActionShowAIDebug = 33,
    eActionFocusOnTarget = 34,
    eActionPickupWeaponQuery = 35,
    eActionPickupWeaponAnswer = 36,
    eActionReturnGrenadeQuery = 37,
    eActionReturnGrenadeAnswer = 38,
    eActionSetAnimation = 39,
    eActionSetAnimationMode = 40,
    eActionSetAnimationSpeeds = 41,
    eActionPlayAnimation = 42,
    eActionAllyOrder = 43,
    eActionAllyArrived = 44,
    eActionAllyMissed = 45,
    eActionUnused46 = 46,
    eActionVehicleMoveTo = 47,
    eActionVehicleLookAt = 48,
    eActionSetVehicleSpeed = 49,
    eActionCount = 50,
    eActionInvalid = 50,
};

// eActionSetPhysicsMode's payload: the mode in the low bits; this bit keeps
// the body's physics off through the change.
constexpr uint32_t kPhysicsModeStayDisabled = 0x80000000u;

struct TAlertnessChange {
    int32_t mAlertness = eAlertnessSleeping;
    int32_t mCause = eAlertCauseNone;
    int32_t mDelay = -1;  // ticks before the stage step hears of it; -1 at once
};

struct TAnimationMode {
    TEntityName mMode;
    bool mOn = false;
    bool mFlag = false;
};

// The vehicle to board. The awareness keeps the nearest candidate of a tick
// by mDistance; mStart plays the vehicle's start-up sound on boarding.
// mVehicleId names the carrier when no object is given (entity ids start at
// 0, so kNoVehicleId names none).
struct TPickupVehicleInfo {
    static constexpr uint32_t kNoVehicleId = 0xFFFFFFFFu;
    TEntityName mVehicle;
    uint32_t mVehicleId = kNoVehicleId;
    TVehicleRef mVehicleObject;
    float mDistance = 0.0f;
    bool mStart = false;
};

struct TAnimationTag {
    TEntityName mTag;
    uint32_t mValue = 0;
};

struct TBehaviourChange {
    TEntityName mBehaviour;
    uint32_t mValue = 0;
    bool mFlag = false;
};

struct TFocusOnTarget {
    TEntityName mTarget;
    int32_t mValue = -1;
    float mTime = -1.0f;
};

struct TPickupWeaponQuery {
    bool mGranted = false;
    bool mAmmoOnly = false;
    int32_t mPickupId = -1;
    bool mAnimated = false;
};

struct TProjectileTeleport {
    uint32_t mValues[10] = {};
};

struct TReturnGrenadeQuery {
    uint32_t mGrenadeId = 0;
    bool mGranted = false;
};

// A slot (mSlotGiven) or a code: 0 the last primary slot, 1 its under-slung
// weapon, 2 the previous slot.
struct TWeaponSet {
    bool mSlotGiven = false;
    int32_t mValue = 0;
};

// Index 15 (std::monostate) is the empty payload.
using TActionPayload =
    std::variant<GVec3<float>, TEntityName, IEntityController*, float, uint32_t, TAlertnessChange,
                 TAnimationMode, TPickupVehicleInfo, TAnimationTag, TBehaviourChange, TFocusOnTarget,
                 TPickupWeaponQuery, TProjectileTeleport, TReturnGrenadeQuery, TWeaponSet, std::monostate>;

struct TAction {
    static constexpr uint32_t kEmptyPayload = 15;

    EActionType mType = eActionInvalid;
    TActionPayload mPayload{std::monostate{}};

    bool IsValid() const { return mType != eActionInvalid; }
    // The payload as T, or null when it holds another alternative.
    template <class T>
    const T* Get() const {
        return std::get_if<T>(&mPayload);
    }
    template <class T>
    T* Get() {
        return std::get_if<T>(&mPayload);
    }
};

// The one action every failed lookup returns: type 50, empty payload. Never
// written to.
extern const TAction gInvalidAction;

// Blocks that start on a cache line: the first pending action, the one most
// ticks read, then never straddles two.
template <class T>
struct TLineAlignedAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};

    TLineAlignedAllocator() = default;
    template <class U>
    TLineAlignedAllocator(const TLineAlignedAllocator<U>&) {}
    T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T), kAlignment)); }
    void deallocate(T* block, std::size_t) { ::operator delete(block, kAlignment); }
    template <class U>
    bool operator==(const TLineAlignedAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const TLineAlignedAllocator<U>&) const {
        return false;
    }
};

class CEntityIntention {
public:
    using TActionList = std::vector<TAction, TLineAlignedAllocator<TAction>>;

    CEntityIntention();

    // The pending action of type t (except 40) or a new empty one; the caller
    // assigns its payload. Out-of-range types give a scratch action that is
    // never pending.
    TAction& AddAction(EActionType t);
    // A type's bit in the mask is set exactly while an action of that type is
    // pending: the lookups below answer from it without scanning the list.
    bool HasAction(EActionType t) const { return InRange(t) && (mMask & Bit(t)) != 0; }
    const TAction& GetAction(EActionType t) const { return HasAction(t) ? GetExistingAction(t) : gInvalidAction; }
    const TAction& GetExistingAction(EActionType t) const;
    const TAction& GetAction(EActionType t, uint32_t index) const {
        return HasAction(t) ? FindAction(t, index) : gInvalidAction;
    }
    uint32_t GetActionCount(EActionType t) const { return HasAction(t) ? CountActions(t) : 0u; }
    // Removes every action of type t; true when one was removed.
    bool Done(EActionType t);
    // Removes that very action (by address); true when it was pending.
    bool Done(const TAction& action);
    void AllDone();
    // Asks for `controller` (null: none), which the request owns until the
    // entity takes it; a request already pending gives up its controller.
    void RequestController(IEntityController* controller);
    // Removes a pending controller request and deletes its controller,
    // unless that is `taken` (the controller the entity already holds).
    void DropControllerRequest(const IEntityController* taken);

    uint64_t GetMask() const { return mMask; }
    const TActionList& GetActions() const { return mActions; }

private:
    static bool InRange(EActionType t) { return t >= 0 && t < eActionCount; }
    const TAction& FindAction(EActionType t, uint32_t index) const;
    uint32_t CountActions(EActionType t) const;
    static uint64_t Bit(EActionType t) { return uint64_t{1} << static_cast<uint32_t>(t); }

    uint64_t mMask = 0;
    TActionList mActions;
    TAction mScratch;
};

}  // namespace GR4
}  // namespace vdl
