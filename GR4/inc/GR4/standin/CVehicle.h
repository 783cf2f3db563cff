// A vehicle definition: the values read from template "vehicle" dictionaries
// and the name and pose it starts with. Driving, meshes and weapons come later.
#pragma once

#include <cstdint>

#include "GR4/entity/CEntity.h"
#include "GR4/entity/EntityTypes.h"
#include "dtl/CRefPtr.h"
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
};

}  // namespace GR4
}  // namespace vdl
