// A vehicle definition: the values read from template "vehicle" dictionaries
// and the name and pose it starts with, and what boarding needs of it: a
// driver's seat, an exit position beside it, an obstacle flag and a turret
// that turns at once to where it is told to look. Driving, its own meshes,
// effects and firing come later.
#pragma once

#include <cstdint>

#include "GR4/entity/CEntity.h"
#include "GR4/entity/EntityTypes.h"
#include "GR4/entity/IEntityPuppeteer.h"
#include "dtl/CRefPtr.h"
#include "gfx/gfxScnFrame.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CVehicle : public dtl::CRefCount {
public:
    // Reads a vehicle dictionary over the current values: absent keys, cells
    // of the wrong kind and non-finite numbers keep what is there.
    void Load(const res::CResLock& definition);
    void Init(const TEntityName& name, const GPosQuat<float>& pose);

    // The owner entity's place (the initial pose without one).
    GPosQuat<float> GetPose() const;
    // Where a driver gets out: kExitOffset in the vehicle's frame.
    GVec3<float> FindBestSpawnPoint(bool) const;
    bool IsObstacle() const { return mObstacle; }
    // The sound state "eSoundStartup" when `start`; "eSoundNone" on finishing.
    void OnStart(bool start);
    void OnFinish();
    void DestroyMuzzles() {}
    // The driver is gone: the seat is free.
    void HandleLeaveVehicle() { mDriver = CEntity(); }
    // Its AI driver died (counted).
    void OnAIDeath() { ++mAIDeaths; }
    // The active turret weapon: 1.5 above the vehicle, towards the point its
    // last look command named (ahead before one).
    GVec3<float> GetActiveWeaponPos() const;
    GVec3<float> GetActiveWeaponDirection() const;
    void LookAt(const GVec3<float>& point);
    // The rotation of the vehicle's body.
    numeric::TQuaternion<float> GetVehicleRot() const { return GetPose().mQuat; }
    // The driver was teleported there.
    void OnTeleport(const GVec3<float>& position) { mTeleportedTo = position; ++mTeleports; }
    // Whether a weapon can damage the vehicle; every weapon until the
    // vehicles' damage rules land, unless mInvulnerable.
    bool IsVulnerableToWeapon(const class CWeapon*) const { return !mInvulnerable; }
    bool mInvulnerable = false;
    // The pick-up item that offered the vehicle last.
    CEntity mPickupEntity;
    GVec3<float> mTeleportedTo{0.0f, 0.0f, 0.0f};
    uint32_t mTeleports = 0;

    static constexpr float kExitOffset = 2.0f;

    TEntityName mName;
    TEntityName mTemplateName;
    CEntity mOwner;
    GPosQuat<float> mInitialPose;
    bool mInitialised = false;

    bool mStatic = false;
    bool mFollowsAnimation = false;
    bool mObstacleOnDeath = false;
    bool mHideOriginalMesh = false;
    bool mDisablePhysics = false;
    bool mPlayerCanLeave = true;
    TEntityName mGunnerNode;
    TEntityName mWeapon;
    TEntityName mMaterial;
    resFileId mMesh = resFileId();
    resFileId mMeshLow = resFileId();
    resFileId mMeshFirstPerson = resFileId();
    GVec3<float> mMeshPosition{0.0f, 0.0f, 0.0f};
    float mLife = 100.0f;
    float mMaxSpeed = 0.0f;
    float mDamageMultiplier = 1.0f;
    float mLODDistance = 7.0f;
    float mCustomFOV = 0.0f;
    float mFOVNoAim = 0.0f;
    float mFOVAim = 0.0f;
    float mMinPitch = 0.0f;
    float mMaxPitch = 0.0f;
    float mCameraInertia = 0.0f;
    bool mPlayerAutoheal = false;
    bool mAlwaysFirstPerson = false;
    bool mAlwaysUseCamera = false;
    bool mAutoTarget = false;
    // Within this distance of a pick-up item carrying the vehicle the player
    // may board it ("pickup_radius").
    float mPickupRadius = 3.0f;
    // The death effect played on the driver's corpse ("death_fx"); empty: none.
    TEntityName mDeathFx;
    // How the vehicle carries its rider; the driving code sets them. The
    // rider's collision records are left alone (kept for the next tick) when
    // mSkipRiderCollisions is set, or while the rider's physics is off and
    // mSkipRiderCollisionsWithoutPhysics is set. mMovesRider: the vehicle
    // places its rider itself. mRiderMount: the node of the rider's own mesh
    // that the vehicle carries (empty: none); mSeatsRider: the rider sits at
    // the vehicle's position less the seat offset.
    bool mSkipRiderCollisions = false;
    bool mSkipRiderCollisionsWithoutPhysics = false;
    bool mMovesRider = false;
    TEntityName mRiderMount;
    bool mSeatsRider = false;

    CEntity mDriver;
    bool mObstacle = false;
    TEntityName mSoundState;
    uint32_t mAIDeaths = 0;
    // 0 the vehicle's own weapon, 1 its secondary.
    int32_t mActiveWeapon = 0;
    GVec3<float> mLookAt{0.0f, 0.0f, 0.0f};
    bool mLookAtSet = false;
    // The turret's last look command met its turning limit; the weapon aims
    // straight at the looked-at point.
    bool mTurretAtLimit = false;
    bool mAimsDirectly = false;
    // The camera node of the mesh of that type the rider looks through; the
    // stand-in has one node for every mesh, empty without one.
    gfxScnFrame GetCameraFrame(int32_t /*meshType*/) const { return mCameraFrame; }
    gfxScnFrame mCameraFrame;
    // The body node the camera node is eased relative to; empty: the origin.
    gfxScnFrame mBodyFrame;
    // Set while the game camera looks through the camera node.
    bool mCameraInUse = false;
    // Metres moved in the last tick.
    float mSpeed = 0.0f;
    // The animator a driver takes over while boarded; null: none.
    dtl::CRefPtr<IEntityPuppeteer> mDriverAnimator;
};

}  // namespace GR4
}  // namespace vdl
