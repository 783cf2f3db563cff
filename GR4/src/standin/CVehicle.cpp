/*
 * Loads a vehicle's settings from a resource dictionary and answers questions about its pose, exit
 * point and weapon aim. Loading overwrites a field only with a usable value, so defaults survive
 * absent keys. Position queries go through GetPose, which follows the owner entity once there is
 * one and uses the pose from Init before that. The aim follows the last valid LookAt point, or the
 * vehicle's own heading if none was set.
 */
#include "GR4/standin/CVehicle.h"

#include <cmath>

#include "GR4/entity/CEntityState.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

// The current value doubles as the default for the read, so an absent key leaves the field alone.
// A NaN or infinite number is dropped as well.
void Real(const res::CResLock& definition, const char* key, float& value) {
    const float read = ReadReal(definition(TEntityName(key)), value);
    if (std::isfinite(read)) {
        value = read;
    }
}

void Bool(const res::CResLock& definition, const char* key, bool& value) {
    value = ReadBool(definition(TEntityName(key)), value);
}

void Name(const res::CResLock& definition, const char* key, TEntityName& value) {
    value = ReadStrId(definition(TEntityName(key)), value);
}

void File(const res::CResLock& definition, const char* key, resFileId& value) {
    value = ReadResFileId(definition(TEntityName(key)), value);
}

}  // namespace

void CVehicle::Load(const res::CResLock& definition) {
    if (definition.Type() != res::eDict) {
        return;
    }
    Bool(definition, "static", mStatic);
    Bool(definition, "vehicle_follows_animation", mFollowsAnimation);
    Bool(definition, "obstacle_on_death", mObstacleOnDeath);
    Bool(definition, "hide_original_mesh", mHideOriginalMesh);
    Bool(definition, "disable_physics", mDisablePhysics);
    Bool(definition, "player_can_leave", mPlayerCanLeave);
    Name(definition, "gunner_node", mGunnerNode);
    Name(definition, "weapon", mWeapon);
    Name(definition, "material", mMaterial);
    File(definition, "mesh", mMesh);
    File(definition, "mesh_low", mMeshLow);
    File(definition, "mesh_firstperson", mMeshFirstPerson);
    const GVec3<float> position = ReadVec3(definition(TEntityName("meshposition")), mMeshPosition);
    // The position is accepted as a whole: one bad component keeps the previous vector.
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
        mMeshPosition = position;
    }
    Real(definition, "life", mLife);
    Real(definition, "max_speed", mMaxSpeed);
    Real(definition, "damage_multiplier", mDamageMultiplier);
    Real(definition, "mesh_low_distance", mLODDistance);
    Real(definition, "custom_FOV", mCustomFOV);
    Real(definition, "FOV_no_aim", mFOVNoAim);
    Real(definition, "FOV_aim", mFOVAim);
    Real(definition, "min_pitch_angle", mMinPitch);
    Real(definition, "max_pitch_angle", mMaxPitch);
    Real(definition, "camera_inertia", mCameraInertia);
    Bool(definition, "player_autoheal", mPlayerAutoheal);
    Bool(definition, "always_first_person", mAlwaysFirstPerson);
    Bool(definition, "always_use_camera", mAlwaysUseCamera);
    Bool(definition, "autotarget", mAutoTarget);
    // Read into a copy so the range can be tested before the field changes. A radius of 0 is
    // accepted, while -1 or 10000 keeps the old one.
    float radius = mPickupRadius;
    Real(definition, "pickup_radius", radius);
    if (radius >= 0.0f && radius < 1.0e4f) {
        mPickupRadius = radius;
    }
    Name(definition, "death_fx", mDeathFx);
}

void CVehicle::Init(const TEntityName& name, const GPosQuat<float>& pose) {
    mName = name;
    mInitialPose = pose;
    mInitialised = true;
}

GPosQuat<float> CVehicle::GetPose() const {
    return mOwner ? mOwner.GetState().GetPhyPosQuat() : mInitialPose;
}

GVec3<float> CVehicle::FindBestSpawnPoint(bool) const {
    const GPosQuat<float> pose = GetPose();
    // The offset is turned by the vehicle's rotation, so the exit point stays on the same side of
    // the vehicle whichever way it faces.
    return pose.mPos + pose.mQuat.Rotate(GVec3<float>(kExitOffset, 0.0f, 0.0f));
}

void CVehicle::OnStart(bool start) {
    // A false start leaves the sound state alone; OnFinish is what sets it back to none.
    if (start) {
        mSoundState = TEntityName("eSoundStartup");
    }
}

void CVehicle::OnFinish() { mSoundState = TEntityName("eSoundNone"); }

// The 1.5 is added along the world z axis after the pose is taken, so a tilted vehicle does not
// tilt this offset.
GVec3<float> CVehicle::GetActiveWeaponPos() const { return GetPose().mPos + GVec3<float>(0.0f, 0.0f, 1.5f); }

GVec3<float> CVehicle::GetActiveWeaponDirection() const {
    const GPosQuat<float> pose = GetPose();
    const GVec3<float> ahead = pose.mQuat.Rotate(GVec3<float>(0.0f, -1.0f, 0.0f));
    if (!mLookAtSet) {
        return ahead;
    }
    const GVec3<float> way = mLookAt - GetActiveWeaponPos();
    const float length = Length(way);
    // Scales the vector to length 1. From (0, 0, 1.5) to a point at (0, -10, 1.5) the way is (0,
    // -10, 0) with length 10, giving (0, -1, 0). A point almost on the weapon, or so far off that
    // the length overflows, has no usable direction, so the heading is returned.
    return length > 1e-6f && std::isfinite(length) ? way * (1.0f / length) : ahead;
}

void CVehicle::LookAt(const GVec3<float>& point) {
    if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)) {
        mLookAt = point;
        mLookAtSet = true;
    }
}

}  // namespace GR4
}  // namespace vdl
