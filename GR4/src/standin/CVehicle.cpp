#include "GR4/standin/CVehicle.h"

#include <cmath>

#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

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
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
        mMeshPosition = position;
    }
    Real(definition, "life", mLife);
    Real(definition, "max_speed", mMaxSpeed);
    Real(definition, "damage_multiplier", mDamageMultiplier);
    Real(definition, "mesh_low_distance", mLODDistance);
    Real(definition, "custom_FOV", mCustomFOV);
    Real(definition, "FOV_no_aim", mFOVNoAim);
}

void CVehicle::Init(const TEntityName& name, const GPosQuat<float>& pose) {
    mName = name;
    mInitialPose = pose;
    mInitialised = true;
}

}  // namespace GR4
}  // namespace vdl
