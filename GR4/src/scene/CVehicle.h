// A tank, a turret-mounted gun or any other driven or manned machine that an
// entity carries in its state. The template values (read by Load, one
// dictionary of an inheritance chain at a time) are members of the object;
// the rest is run-time state. Angles are radians, distances world units and
// speeds world units per logic tick.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/EntityTypes.h"
#include "entity/IEntityPuppeteer.h"
#include "entity/IEntityVehicle.h"
#include "scene/CShield.h"
#include "dtl/CRefPtr.h"
#include "gfx/gfxScnFrame.h"
#include "gfx/CScnObj.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"
#include "phy/CGeom.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace phy {
class CGeom;
}
namespace GR4 {

class CEntityState;
class CHUD;
class CHUDSprites;
class CEntityAwareness;
class CEntityIntention;
class IVehicleRider;
class CWeapon;
class CWeaponLibrary;

// What a turret's yaw is measured against.
enum ETurretMode : int32_t { eTurretWorld = 0, eTurretVehicle = 1, eTurretPrimaryTurret = 2 };

// The mode an identifier cell names ("world", "vehicle", "primary_turret");
// any other cell gives `current`.
ETurretMode ParseTurretMode(const res::CResLock& cell, ETurretMode current);

class CVehicle : public IEntityVehicle {
public:
    enum ESoundState : int32_t {
        eSoundNone = 0,
        eSoundStartup = 1,
        eSoundIdle = 2,
        eSoundMovingUp = 3,
        eSoundMoving = 4,
        eSoundMovingDown = 5,
    };
    enum EMovementDirection : int32_t { eMoveBackward = 1, eMoveForward = 2 };
    // Scene frames of one mesh set.
    enum ERole : int32_t {
        eRoleTop = 0,
        eRoleBody,
        eRolePrimaryTurret,
        eRolePrimaryAim,
        eRoleSecondaryTurret,
        eRolePrimaryWeapon,
        eRoleSecondaryWeapon,
        eRolePrimaryMuzzle,
        eRoleSecondaryMuzzle,
        eRoleFrontLeftWheel,
        eRoleFrontRightWheel,
        eRoleBackWheels,
        eRoleCamera,
        eRoleCannon,
        eRoleDamageHelper,
        eRoleFireHelper,
        eRoleCount
    };
    // The sets, by index: first person, normal, low detail.
    enum ESet : int32_t { eSetFirstPerson = 0, eSetNormal = 1, eSetLow = 2, eSetCount = 3 };

    // One engine sound: an effect of the effects table and its length in
    // ticks (0 when unknown).
    struct TSound {
        TEntityName mName;
        uint32_t mDuration = 0;
        // Reads the effect name; `seconds` is the effect's sound length when
        // known (<= 0: unknown). True when a duration was found.
        bool Load(const res::CResLock& cell, float seconds = 0.0f);
    };
    struct TMeshSet {
        gfxScnFrame mFrames[eRoleCount];
        std::vector<gfxScnFrame> mHelpers;
    };

    CVehicle();
    ~CVehicle() override;

    // --- template and set-up
    // Applies one template dictionary over the current values: absent keys
    // and cells of the wrong kind keep what is there; reals that are not
    // finite are refused.
    void Load(const res::CResLock& definition);
    // Finishes the set-up after the last Load. Non-class names of
    // "weapons_vulnerable_to" are kept when the weapons table has them (all
    // are kept without a table).
    // "frame" and "pickupicon" are registered with the registry of `hud`
    // (when given), which must outlive the vehicle: the destructor
    // unregisters them.
    void Init(const TEntityName& name, const GPosQuat<float>& pose, const CWeaponLibrary* weapons = nullptr,
              CHUD* hud = nullptr);
    // Binds the mesh sets to the state's vehicle scene objects and takes the
    // first position and heading from it.
    void AttachGfxObjects(CEntityState* state) override;
    // The player's controller that rides it from now on (null: none).
    void AttachPlayerController(IVehicleRider* controller);

    // --- position and view
    void SetPosition(const GVec3<float>& p);
    // The driver was teleported there: no suspension swing after the jump.
    void OnTeleport(const GVec3<float>& position);
    void SetFirstPerson(bool on);
    const TMeshSet& GetCurrentSet() const;
    gfxScnFrame GetTopFrame() const { return GetCurrentSet().mFrames[eRoleTop]; }
    gfxScnFrame GetBodyFrame() const { return GetCurrentSet().mFrames[eRoleBody]; }
    gfxScnFrame GetMuzzleFrame() const;
    void GetVehicleRot(numeric::TQuaternion<float>* out) const;
    // The top frame's world rotation, else the owner's rotation.
    numeric::TQuaternion<float> GetVehicleRot() const;
    // The owner entity's place (the initial pose without one).
    GPosQuat<float> GetPose() const;

    // --- queries
    bool IsObstacle() const { return mObstacle; }
    bool IsVulnerableToWeapon(const CEntityWeapon* weapon) const override;
    bool IsStaticVehicle() const override { return mStatic; }
    bool HidesRiderMesh() const override { return mHideOriginalMesh; }
    bool HasGunnerNode() const override { return !mGunnerNode.IsEmpty(); }
    uint32_t ForgetEntity(const CEntity& gone) override;

    // --- turrets, aiming and camera limits
    void LookDirection(GVec3<float> direction);
    void LookAt(const GVec3<float>& point);
    float ConstraintCameraYaw(float yaw) const;
    float ConstraintCameraPitch(float pitch) const;
    gfxScnFrame GetCameraFrame(int32_t meshType) const;
    void GetActiveWeaponPos(GVec3<float>* out) const;
    // The active turret's world position; without turret frames, 1.5 above
    // the vehicle's place.
    GVec3<float> GetActiveWeaponPos() const;
    float GetActiveWeaponYaw() const;
    GVec3<float> GetActiveWeaponDirection() const;
    float GetWeaponYaw(bool primary) const;
    // The yaw a turret's local yaw is added to, for a mode.
    float GetTurretBaseYaw(ETurretMode mode) const;

    // --- driving
    // The entity's place and last speed (signed as the vehicle rolls).
    void ReadAwareness(CEntityAwareness& awareness);
    // One tick toward `target`: speed ramp, limited heading turn and the
    // next position one speed-step along the heading.
    void MoveTo(GVec3<float> target, EMovementDirection direction);
    // Posts the tick's move, speed and ram actions; tilts the body, turns the
    // shield, rolls the wheels and places the shoot origin.
    void UpdateIntention(CEntityIntention& intention);
    // The damped spring between the body node and a follower point.
    void UpdateSuspension();
    // Pitches the physics body along the ground under two points 2 units
    // ahead of and behind the vehicle; the heading alone without both.
    void AlignToGround();
    // Yaw2Direction(mHeadingYaw), computed once per heading: the drive and the
    // ground alignment of one tick share it. Inline, beside those two callers
    // in CVehicleDriving.cpp, so the new heading stays in a register.
    GVec3<float> DriveDirection();
    // The firing kick of the primary gun.
    void AddShootingFX(const GVec3<float>& direction);

    // --- sounds and effects (engine state only)
    void OnStart(bool start);
    void OnFinish();
    // The AI driver died: leaves when the template says so, plays "death_fx"
    // on the driver and silences the engine.
    void OnAIDeath(CEntityAwareness& awareness, CEntityIntention& intention);
    // The rotary cannon: spun up by the driver's shot, slowing by 0.925 a
    // tick; only the player's is heard.
    void UpdateCannon();
    // After a hit on the carrying entity (its life after the hit): smoke and
    // fire start at their helpers below their thresholds, once while they
    // live; the suspension takes the hit's kick.
    void SetDamageFX(float life, float damage, const GVec3<float>& direction) override;
    // Smoke and fire follow their helpers and fade when healed.
    void UpdateDamageEffects();
    // One effect per movement helper while the vehicle lives, streaming
    // behind it.
    void UpdateMovementEffects();
    // Requests an engine sound state; the ramp states come between idle and
    // moving, and one-shot sounds finish (or their first 10 ticks when
    // shortened) before another starts.
    void SetSoundState(ESoundState wanted);
    static TEntityName GetSoundStateNameByType(int32_t state);

    // --- exit points and leaving
    // A point beside the vehicle to step out at (see FindExitPoint); the
    // vehicle's position when none was found.
    GVec3<float> FindBestSpawnPoint(bool hidden);
    // Walks the exit ring from where the previous search stopped; false when
    // the ring had candidates and none of them is free: on floor ground and
    // reached from the vehicle's centre by a clear line of the level's rays
    // (`out` is then the last candidate tried).
    bool FindExitPoint(bool hidden, GVec3<float>* out);
    void HandleLeaveVehicle();
    void DestroyMuzzles();

    // The exit ring of a W x L box: candidate `index` in the vehicle's own
    // axes, and how many candidates there are (rows of zero length count
    // nothing).
    static uint32_t ExitCandidateCount(float width, float length);
    static GVec3<float> ExitCandidate(uint32_t index, float width, float length);
    // The ring search over [first, first + count) starting after `index`
    // (updated); `onFloor` says whether a candidate index may be used. False
    // with the stop index in `*tried` when none may.
    template <class TOnFloor>
    static bool SearchRing(uint32_t first, uint32_t count, bool hidden, uint32_t& index, TOnFloor onFloor,
                           uint32_t* tried);

    // ===== template values
    bool mTurningInPlace = true;
    float mTurningInPlaceAngle = 0.01f;
    float mMaxSpeed = 0.25f;
    float mBackwards = 1.0f;
    float mTurningSpeed = 0.05235988f;
    float mAcceleration = 0.005f;
    float mAccelerationBack = 0.005f;
    float mInPlaceFactor = 0.01f;
    GVec3<float> mMeshPosition{0.0f, 0.0f, 0.0f};
    bool mHideOriginalMesh = true;
    bool mPlayerCanLeave = true;
    float mPrimaryTurretMaxAngle = -1.0f;
    float mPrimaryTurretMinAngle = 1.0f;
    float mWheelsSpeed = 1.0f;
    float mMaxWheelRotation = 0.25f;
    float mWeaponTurningSpeed = 0.05235988f;
    resFileId mMesh = resFileId();
    resFileId mMeshFirstPerson = resFileId();
    resFileId mMeshLow = resFileId();
    TEntityName mWeapon;
    ETurretMode mPrimaryTurretIn = eTurretVehicle;
    ETurretMode mSecondaryTurretIn = eTurretVehicle;
    bool mStatic = false;
    // "pickup_distance": how near a character must be to be offered it.
    float mPickupRadius = 9.0f;
    float mMaxPitch = 10.0f;
    float mMinPitch = 2.5f;
    TEntityName mDeathFx;
    bool mLeaveVehicleOnDeath = false;
    bool mAlwaysUseCamera = false;
    float mCameraInertia = 0.0f;
    float mDamageMultiplier = 1.0f;
    bool mAutoTarget = true;
    bool mObstacleOnDeath = false;
    TEntityName mMaterial;
    // "mesh_low_distance"; Init squares it.
    float mLODDistance = 5.0f;
    float mDamageLife = 0.0f;
    TEntityName mDamageFX;
    float mFireDamageLife = 0.0f;
    TEntityName mFireDamageFX;
    bool mCameraFollowsVehicle = false;
    bool mFollowsAnimation = false;
    bool mCustomFOV = false;
    float mFOVAim = 0.4f;
    float mFOVNoAim = 0.85f;
    float mSuspension = 1.0f;
    float mSuspensionDamaged = 1.0f;
    bool mAlwaysFirstPerson = false;
    res::CResLock mFrameSprite;
    bool mShieldWanted = false;
    TEntityName mShieldMaterial;
    res::CResLock mSounds;
    bool mPlayerAutoheal = false;
    float mLife = 100.0f;
    TEntityName mPrimaryWeaponNode{"Tank_01_Cannon"};
    TEntityName mSecondaryWeaponNode{"Tank_01_MachineGun"};
    TEntityName mPrimaryTurretNode{"Tank_01_Turret"};
    TEntityName mBodyNode;
    TEntityName mSecondaryTurretNode;
    TEntityName mGunnerNode;
    TEntityName mFrontLeftWheel;
    TEntityName mFrontRightWheel;
    TEntityName mDamageHelper{"Helper_FX_Smoke"};
    TEntityName mFireDamageHelper{"Helper_FX_Smoke"};
    float mShootOriginOffset = 0.0f;
    TEntityName mBackWheels;
    TEntityName mCameraNode;
    TEntityName mCannonNode;
    res::CResLock mWeaponsVulnerableTo;
    res::CResLock mMovementFX;
    res::CResLock mPickupIcon;
    bool mDisablePhysics = false;
    bool mFrontPivot = false;
    float mAimingSuspension = 1.0f;
    float mSuspensionShoot[2] = {0.0f, 0.0f};

    // ===== run-time state
    TEntityName mName;
    TEntityName mTemplateName;
    // The entity that stands for the vehicle in the level.
    CEntity mOwner;
    GPosQuat<float> mInitialPose;
    bool mInitialised = false;
    // Set while the follow-rails script action drives it: immobile to its
    // player, whose stick no longer moves it.
    bool mOnRails = false;
    bool mFirstPositionPending = true;
    bool mFirstHeadingPending = true;
    GVec3<float> mRequestedPosition{0.0f, 0.0f, 0.0f};
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    float mHeadingYaw = 0.0f;
    GVec3<float> mHeadingDirection{0.0f, 0.0f, 0.0f};
    GVec3<float> mDriveDirection{0.0f, 0.0f, 0.0f};
    uint32_t mDriveDirectionYawBits = 0;
    bool mDriveDirectionValid = false;
    float mSteerTarget = 0.0f;
    float mSteerAngle = 0.0f;
    float mWheelAngle = 0.0f;
    float mCurrentSpeed = 0.0f;
    float mCommandedSpeed = 0.0f;
    GVec3<float> mLastMoveDirection{1.0f, 0.0f, 0.0f};
    float mDesiredSpeed = 0.0f;
    bool mTurnInPlaceLatch = false;
    float mStaticYaw = 0.0f;
    bool mTurretOnTarget = false;
    bool mTurretAtLimit = false;
    // 0 the primary turret and cannon, 1 the secondary turret's weapon.
    int32_t mActiveWeapon = 0;
    // Written every frame by the game camera: the camera sits on the
    // vehicle's camera node (enables the pitch limits).
    bool mCameraInUse = false;
    uint16_t mWeaponClassMask = 0xFFFFu;
    std::vector<TEntityName> mVulnerableTemplates;
    int32_t mFrameSpriteId = -1;
    int32_t mPickupIconSpriteId = -1;
    // The HUD registry the sprites are registered with.
    CHUDSprites* mSprites = nullptr;
    TMeshSet mSets[eSetCount];
    bool mFirstPerson = false;
    bool mLowDetail = false;
    phy::CGeom* mPhyGeom = nullptr;
    // The level's physics world the ground is queried in (empty: no ground
    // alignment).
    phyUniverse mPhyWorld;
    bool mMuzzlesCreated = false;
    CEntityState* mEntityState = nullptr;
    CEntityAwareness* mAwareness = nullptr;
    IEntityPuppeteer* mAnimator = nullptr;
    IVehicleRider* mPlayerController = nullptr;
    bool mViewAlignmentPending = false;
    uint32_t mViewAlignmentCounter = 0;
    std::vector<gfxScnObj> mMuzzles[2];
    int32_t mEngineEffect = -1;
    ESoundState mSoundStateValue = eSoundNone;
    uint32_t mSoundStartTick = 0;
    uint32_t mSoundDuration = 0;
    uint32_t mRampLevel = 0;
    uint32_t mRampSteps = 2;
    // The engine sounds: startup, idle, moving, accelerate, deaccelerate,
    // cannon_accelerate, cannon_moving, cannon_deaccelerate.
    TSound mEngineSounds[8];
    dtl::CRefPtr<CShield> mShield;
    uint32_t mDamageEffect = 0;
    uint32_t mFireEffect = 0;
    TEntityName mMovementEffect;
    std::vector<TEntityName> mMovementHelpers;
    std::vector<int32_t> mMovementEffects;
    float mCannonSpinSpeed = 0.0f;
    float mCannonSpinAngle = 0.0f;
    int32_t mCannonEffect = -1;
    int32_t mCannonSoundState = 0;
    bool mSuspensionResetPending = true;
    GVec3<float> mSuspensionVelocity{0.0f, 0.0f, 0.0f};
    GVec3<float> mSuspensionFollower{0.0f, 0.0f, 0.0f};
    uint32_t mHighSpeedTicks = 0;
    uint32_t mExitCandidate = 0;

    // ===== what boarding and its neighbours keep on the vehicle
    // The pick-up item that offered the vehicle last.
    CEntity mPickupEntity;
    GVec3<float> mTeleportedTo{0.0f, 0.0f, 0.0f};
    uint32_t mTeleports = 0;
    CEntity mDriver;
    bool mObstacle = false;
    // The engine sound state's name.
    TEntityName mSoundState;
    GVec3<float> mLookAt{0.0f, 0.0f, 0.0f};
    bool mLookAtSet = false;
    // The turret met its limit: the AI's weapon aims straight at the point.
    bool mAimsDirectly = false;
    // How the vehicle carries its rider (set by the boarding code): see
    // CEntityPickups.
    bool mSkipRiderCollisions = false;
    bool mSkipRiderCollisionsWithoutPhysics = false;
    bool mMovesRider = false;
    TEntityName mRiderMount;
    bool mSeatsRider = false;
    // Metres moved in the last tick.
    float mSpeed = 0.0f;
    // The animator a driver takes over while boarded; null: none.
    dtl::CRefPtr<IEntityPuppeteer> mDriverAnimator;

private:
    TMeshSet& Set(int32_t index) { return mSets[index]; }
    gfxScnFrame ActiveTurretFrame() const;
    gfxScnFrame ActiveAimFrame() const;
    void BindSet(TMeshSet& set, const gfxScnObj& object, int32_t meshType);
    // Five flashes from "FX/GR4_WeaponFireA0<k>.obj" under each muzzle helper
    // of the set, given to the entity state (classes 2 and 3) for `meshType`.
    void CreateMuzzles(TMeshSet& set, int32_t meshType);
    class CFXManager* FX() const;
};

template <class TOnFloor>
bool CVehicle::SearchRing(uint32_t first, uint32_t count, bool hidden, uint32_t& index, TOnFloor onFloor,
                          uint32_t* tried) {
    if (count == 0) {
        return false;
    }
    const uint32_t end = first + count;
    uint32_t stop = hidden ? (index > first ? index : first) : index;
    if (stop >= end) {
        stop = end - 1;
    }
    // Each pass moves to another candidate of the range; count + 1 passes
    // reach the stop index from any start.
    for (uint32_t pass = 0; pass <= count; ++pass) {
        uint32_t i = index + 1;
        if (i < first) {
            i = end - 1;
        }
        if (i >= end) {
            i = first;
        }
        index = i;
        if (onFloor(i)) {
            if (tried != nullptr) *tried = i;
            return true;
        }
        if (i == stop) {
            break;
        }
    }
    if (tried != nullptr) *tried = index;
    return false;
}

// The scene's vehicle behind the entity layer's view of it: CVehicle is the
// one kind of IEntityVehicle. Null for null.
inline CVehicle* SceneVehicle(IEntityVehicle* vehicle) { return static_cast<CVehicle*>(vehicle); }
inline const CVehicle* SceneVehicle(const IEntityVehicle* vehicle) { return static_cast<const CVehicle*>(vehicle); }

}  // namespace GR4
}  // namespace vdl
