/*
 * Holds a vehicle's settings, the scene frames it moves and the sound of its engine. Load reads a
 * template over the values already there, Init turns them once into working units and registers
 * the HUD sprites, and AttachGfxObjects then looks up the named nodes in the vehicle's three
 * meshes. They have to run in that order, because the lookup uses the names from Load and the
 * helper list from Init. The mesh getters choose among the three sets by the first-person and
 * low-detail flags, and the engine sound needs the entity state that AttachGfxObjects stores.
 */
#include "scene/CVehicle.h"

#include <cmath>
#include <cstdio>

#include "entity/CEntityState.h"
#include "entity/MuzzleFlashes.h"
#include "scene/CFXManager.h"
#include "scene/CHUD.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CWeapon.h"
#include "scene/ISceneEntityLevel.h"
#include "utils/GameMath.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

// Turns the template's degrees into radians: 90 becomes about 1.5708.
constexpr float kDegrees = 0.017453294f;
// Sound lengths are given in seconds and compared in ticks, so 1.5 seconds are 45 ticks.
constexpr float kTicksPerSecond = 30.0f;

res::CResLock Key(const res::CResLock& definition, const char* key) { return definition(TEntityName(key)); }

// The current value goes in as the fallback, and a reading that isn't finite is dropped, so an
// infinity or NaN in a template can't get into the movement sums.
void Real(const res::CResLock& definition, const char* key, float& value) {
    const float read = ReadReal(Key(definition, key), value);
    if (std::isfinite(read)) {
        value = read;
    }
}

void Bool(const res::CResLock& definition, const char* key, bool& value) {
    value = ReadBool(Key(definition, key), value);
}

void Name(const res::CResLock& definition, const char* key, TEntityName& value) {
    value = ReadStrId(Key(definition, key), value);
}

void File(const res::CResLock& definition, const char* key, resFileId& value) {
    value = ReadResFileId(Key(definition, key), value);
}

// Replaces the stored lock only when the key is there, so a template without it keeps what an
// earlier Load found.
void Lock(const res::CResLock& definition, const char* key, res::CResLock& value) {
    const res::CResLock found = Key(definition, key);
    if (found.IsOk()) {
        value = found;
    }
}

// The position matters: Init fills mEngineSounds in this order and SetSoundState picks from it by
// number, 0 for starting up, 1 idle, 2 moving, 3 speeding up and 4 slowing down.
const char* const kSoundKeys[8] = {"startup",      "idle",           "moving",        "accelerate",
                                   "deaccelerate", "cannon_accelerate", "cannon_moving", "cannon_deaccelerate"};

}  // namespace

// Clears the handles that refer to `gone` and returns how many there were. An entity that both
// owns and drives the vehicle counts twice, so the result is 0, 1 or 2.
uint32_t CVehicle::ForgetEntity(const CEntity& gone) {
    uint32_t cleared = 0;
    for (CEntity* handle : {&mOwner, &mDriver}) {
        if (*handle && *handle == gone) {
            *handle = CEntity();
            ++cleared;
        }
    }
    return cleared;
}

// A cell that isn't an identifier and a name not listed here both leave the mode as it was, so a
// misspelt mode doesn't reset an inherited one.
ETurretMode ParseTurretMode(const res::CResLock& cell, ETurretMode current) {
    if (cell.Type() != res::eId) {
        return current;
    }
    const TEntityName name = ReadStrId(cell, TEntityName());
    if (name == TEntityName("vehicle")) return eTurretVehicle;
    if (name == TEntityName("world")) return eTurretWorld;
    if (name == TEntityName("primary_turret")) return eTurretPrimaryTurret;
    return current;
}

// Returns true only with a length of at least one tick. 0.02 seconds come to 0.6, which is cut to
// 0, so the result is false although the name has been set. Init ignores the result, and a sound
// with a name is played whatever its length.
bool CVehicle::TSound::Load(const res::CResLock& cell, float seconds) {
    if (!cell.IsOk()) {
        return false;
    }
    mName = ReadStrId(cell, TEntityName());
    if (mName.IsEmpty()) {
        return false;
    }
    // Lengths beyond a day of ticks are refused rather than converted.
    if (seconds > 0.0f && seconds < 86400.0f) {
        mDuration = uint32_t(seconds * kTicksPerSecond);
    }
    return mDuration != 0;
}

CVehicle::CVehicle() { mMovementEffects.reserve(16); }

// A live engine sound is left to the level's effects manager: the state that
// held the vehicle may already be going when the last reference goes.
CVehicle::~CVehicle() {
    // Only an Init with a HUD sets this pointer. The vehicle doesn't own the sprites, so the HUD's
    // registry has to outlive it.
    if (mSprites != nullptr) {
        mSprites->Unregister(mFrameSpriteId);
        mSprites->Unregister(mPickupIconSpriteId);
    }
}

// Reads only what the template names and passes the current values as fallbacks, so calling it for
// a base template and then for a derived one layers the second over the first. Angles stay in
// degrees and the detail distance unsquared until Init, so all loading has to be done before that.
void CVehicle::Load(const res::CResLock& definition) {
    if (definition.Type() != res::eDict) {
        return;
    }
    Bool(definition, "turning_in_place", mTurningInPlace);
    Real(definition, "turning_in_place_angle", mTurningInPlaceAngle);
    Real(definition, "max_speed", mMaxSpeed);
    Real(definition, "backwards", mBackwards);
    Real(definition, "turning_speed", mTurningSpeed);
    Real(definition, "acceleration", mAcceleration);
    // A template naming only the acceleration sets both.
    mAccelerationBack = mAcceleration;
    Real(definition, "acceleration_back", mAccelerationBack);
    Real(definition, "in_place_factor", mInPlaceFactor);
    // Taken as a whole or not at all: one component that isn't finite keeps the old position
    // instead of mixing two.
    const GVec3<float> position = ReadVec3(Key(definition, "meshposition"), mMeshPosition);
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
        mMeshPosition = position;
    }
    Bool(definition, "hide_original_mesh", mHideOriginalMesh);
    Bool(definition, "player_can_leave", mPlayerCanLeave);
    // A new maximum replaces an inherited minimum with its mirror image, and an explicit minimum
    // read afterwards still wins. A maximum of 60 alone gives -60 to 60; with a minimum of -20 it
    // gives -20 to 60.
    const bool hasMax = Key(definition, "primary_turret_max_angle").IsOk();
    Real(definition, "primary_turret_max_angle", mPrimaryTurretMaxAngle);
    if (hasMax) {
        mPrimaryTurretMinAngle = -mPrimaryTurretMaxAngle;
    }
    Real(definition, "primary_turret_min_angle", mPrimaryTurretMinAngle);
    Real(definition, "wheels_speed", mWheelsSpeed);
    Real(definition, "max_wheel_rotation", mMaxWheelRotation);
    Real(definition, "weapon_turning_speed", mWeaponTurningSpeed);
    File(definition, "mesh", mMesh);
    File(definition, "mesh_firstperson", mMeshFirstPerson);
    File(definition, "mesh_low", mMeshLow);
    Name(definition, "weapon", mWeapon);
    mPrimaryTurretIn = ParseTurretMode(Key(definition, "primary_turret_in"), mPrimaryTurretIn);
    mSecondaryTurretIn = ParseTurretMode(Key(definition, "secondary_turret_in"), mSecondaryTurretIn);
    Bool(definition, "static", mStatic);
    // Read into a copy so the range can be checked first; a negative radius or one from 10000 up
    // leaves the old value.
    float pickup = mPickupRadius;
    Real(definition, "pickup_distance", pickup);
    if (pickup >= 0.0f && pickup < 1.0e4f) {
        mPickupRadius = pickup;
    }
    Real(definition, "max_pitch_angle", mMaxPitch);
    Real(definition, "min_pitch_angle", mMinPitch);
    Name(definition, "death_fx", mDeathFx);
    Bool(definition, "leave_vehicle_on_death", mLeaveVehicleOnDeath);
    Bool(definition, "always_use_camera", mAlwaysUseCamera);
    Real(definition, "camera_inertia", mCameraInertia);
    Real(definition, "damage_multiplier", mDamageMultiplier);
    Bool(definition, "autotarget", mAutoTarget);
    Bool(definition, "obstacle_on_death", mObstacleOnDeath);
    Name(definition, "material", mMaterial);
    Real(definition, "mesh_low_distance", mLODDistance);
    Real(definition, "damage_life", mDamageLife);
    Name(definition, "damage_FX", mDamageFX);
    Real(definition, "fire_damage_life", mFireDamageLife);
    Name(definition, "fire_damage_FX", mFireDamageFX);
    Bool(definition, "camera_follows_vehicle", mCameraFollowsVehicle);
    Bool(definition, "vehicle_follows_animation", mFollowsAnimation);
    Bool(definition, "custom_FOV", mCustomFOV);
    Real(definition, "FOV_aim", mFOVAim);
    Real(definition, "FOV_no_aim", mFOVNoAim);
    Real(definition, "suspension", mSuspension);
    Real(definition, "suspension_damaged", mSuspensionDamaged);
    Bool(definition, "always_first_person", mAlwaysFirstPerson);
    Lock(definition, "frame", mFrameSprite);
    Bool(definition, "shield", mShieldWanted);
    Name(definition, "shield_material", mShieldMaterial);
    Lock(definition, "sounds", mSounds);
    Bool(definition, "player_autoheal", mPlayerAutoheal);
    Real(definition, "life", mLife);
    Name(definition, "primary_weapon_node", mPrimaryWeaponNode);
    Name(definition, "secondary_weapon_node", mSecondaryWeaponNode);
    Name(definition, "primary_turret_node", mPrimaryTurretNode);
    Name(definition, "body_node", mBodyNode);
    Name(definition, "secondary_turret_node", mSecondaryTurretNode);
    Name(definition, "gunner_node", mGunnerNode);
    Name(definition, "front_left_wheel", mFrontLeftWheel);
    Name(definition, "front_right_wheel", mFrontRightWheel);
    Name(definition, "damage_helper", mDamageHelper);
    Name(definition, "fire_damage_helper", mFireDamageHelper);
    Real(definition, "shoot_origin_offset", mShootOriginOffset);
    Name(definition, "back_wheels", mBackWheels);
    Name(definition, "camera", mCameraNode);
    Name(definition, "cannon", mCannonNode);
    Lock(definition, "weapons_vulnerable_to", mWeaponsVulnerableTo);
    Lock(definition, "movementFX", mMovementFX);
    Lock(definition, "pickupicon", mPickupIcon);
    Bool(definition, "disable_physics", mDisablePhysics);
    Bool(definition, "front_pivot", mFrontPivot);
    Real(definition, "aiming_suspension", mAimingSuspension);
    // An array sets the two kicks separately and may hold just the first; a single number sets
    // both. Each value is checked for being finite, as in Real.
    const res::CResLock kick = Key(definition, "suspension_shoot");
    if (kick.Type() == res::eArray) {
        if (kick.Size() > 0) {
            const float third = ReadReal(kick[0u], mSuspensionShoot[0]);
            if (std::isfinite(third)) mSuspensionShoot[0] = third;
        }
        if (kick.Size() > 1) {
            const float first = ReadReal(kick[1u], mSuspensionShoot[1]);
            if (std::isfinite(first)) mSuspensionShoot[1] = first;
        }
    } else if (kick.IsOk()) {
        const float both = ReadReal(kick, mSuspensionShoot[0]);
        if (std::isfinite(both)) {
            mSuspensionShoot[0] = both;
            mSuspensionShoot[1] = both;
        }
    }
}

// Must run exactly once after loading: the detail distance is squared and the angles are scaled in
// place, so a second call would square and scale them again. `hud` may be null, in which case no
// sprites are registered, and `weapons` may be null too.
void CVehicle::Init(const TEntityName& name, const GPosQuat<float>& pose, const CWeaponLibrary* weapons, CHUD* hud) {
    mName = name;
    mInitialPose = pose;
    mInitialised = true;
    mFrameSpriteId = -1;
    // From here on the field holds a square, 400 for a distance of 20, and has to be compared with
    // squared distances.
    mLODDistance = mLODDistance * mLODDistance;
    if (hud != nullptr) {
        mSprites = &hud->Sprites();
        if (mFrameSprite.IsOk()) {
            mFrameSpriteId = hud->Sprites().Register(mFrameSprite, false);
        }
        if (mPickupIcon.IsOk()) {
            mPickupIconSpriteId = hud->Sprites().Register(mPickupIcon, false);
        }
    }
    if (mShieldWanted) {
        mShield = dtl::CRefPtr<CShield>(new CShield());
        if (mShield) {
            mShield->mMaterial = mShieldMaterial;
        }
    }
    if (mSounds.IsOk()) {
        for (int i = 0; i < 8; ++i) {
            mEngineSounds[i].Load(mSounds(TEntityName(kSoundKeys[i])));
        }
    }
    // -1 stands for "not set" in both turret limits, so it is left unscaled here.
    if (mPrimaryTurretMaxAngle != -1.0f) {
        mPrimaryTurretMaxAngle *= kDegrees;
    }
    // A minimum that wasn't set becomes the mirror of the maximum, which is already in radians: a
    // maximum of 45 degrees is 0.785 and gives -0.785. The maximum therefore has to be converted
    // first.
    if (mPrimaryTurretMinAngle == -1.0f) {
        mPrimaryTurretMinAngle = -mPrimaryTurretMaxAngle;
    } else {
        mPrimaryTurretMinAngle *= kDegrees;
        if (mPrimaryTurretMinAngle == -1.0f) {
            mPrimaryTurretMinAngle = -mPrimaryTurretMaxAngle;
        }
    }
    mCurrentSpeed = 0.0f;
    // Both pitch limits are kept as magnitudes, so a template may write the lower one as 20 or -20
    // and get 0.349 either way.
    mMaxPitch = std::fabs(mMaxPitch) * kDegrees;
    mMinPitch = std::fabs(mMinPitch) * kDegrees;
    // A list in the template replaces the weapon classes and names held so far instead of adding
    // to them; without an array they stay.
    if (mWeaponsVulnerableTo.Type() == res::eArray) {
        mWeaponClassMask = 0;
        mVulnerableTemplates.clear();
        const uint32_t count = mWeaponsVulnerableTo.Size();
        for (uint32_t i = 0; i < count; ++i) {
            const res::CResLock element = mWeaponsVulnerableTo[i];
            if (element.Type() != res::eId) {
                continue;
            }
            const TEntityName weapon = ReadStrId(element, TEntityName());
            const int32_t weaponClass = CWeapon::GetClassFromName(weapon);
            // A name that is no weapon class is taken for a single template. It is kept if the
            // library knows it, or unchecked when there is no library.
            if (weaponClass < 0) {
                if (weapons == nullptr || weapons->GetWeaponTemplate(weapon)) {
                    mVulnerableTemplates.push_back(weapon);
                }
            } else if (weaponClass < 16) {
                // One bit for each class, so class 3 sets 0x8. The mask has sixteen bits, which is
                // why classes from 16 up are passed over.
                mWeaponClassMask = uint16_t(mWeaponClassMask | (1u << uint32_t(weaponClass)));
            }
        }
    }
    if (mStatic) {
        mStaticYaw = Quat2Yaw(pose.mQuat);
    }
    if (mMovementFX.Type() == res::eDict) {
        mMovementEffect = ReadStrId(mMovementFX(TEntityName("FX_Name")), TEntityName());
        const res::CResLock helpers = mMovementFX(TEntityName("Helpers"));
        if (helpers.Type() == res::eArray) {
            const uint32_t count = helpers.Size();
            for (uint32_t i = 0; i < count; ++i) {
                const TEntityName helper = ReadStrId(helpers[i], TEntityName());
                if (!helper.IsEmpty()) {
                    mMovementHelpers.push_back(helper);
                }
            }
        }
    }
}

// Looks up all the nodes of one mesh. The set is emptied first, so frames of a mesh attached
// earlier don't linger, and a missing mesh leaves it empty.
void CVehicle::BindSet(TMeshSet& set, const gfxScnObj& object, int32_t meshType) {
    set = TMeshSet();
    gfxScnFrame top = object.GetFrame();
    if (top.IsEmpty()) {
        return;
    }
    set.mFrames[eRoleTop] = top;
    if (!mFollowsAnimation) {
        top.SetAnimable(false, false);
    }
    struct TNode {
        ERole role;
        const TEntityName* name;
        bool still;
    };
    // The last column marks the nodes whose animation is switched off when they are found; wheels
    // and camera keep theirs. The primary weapon's node fills two roles, because aiming has a
    // fallback below and the weapon role has none.
    const TNode nodes[] = {
        {eRoleBody, &mBodyNode, true},
        {eRolePrimaryTurret, &mPrimaryTurretNode, true},
        {eRolePrimaryAim, &mPrimaryWeaponNode, true},
        {eRoleSecondaryTurret, &mSecondaryTurretNode, true},
        {eRolePrimaryWeapon, &mPrimaryWeaponNode, true},
        {eRoleSecondaryWeapon, &mSecondaryWeaponNode, true},
        {eRoleFrontLeftWheel, &mFrontLeftWheel, false},
        {eRoleFrontRightWheel, &mFrontRightWheel, false},
        {eRoleBackWheels, &mBackWheels, false},
        {eRoleCamera, &mCameraNode, false},
        {eRoleCannon, &mCannonNode, true},
    };
    for (const TNode& node : nodes) {
        if (node.name->IsEmpty()) {
            continue;
        }
        gfxScnFrame found = top.FindChild(*node.name, true);
        if (!found.IsEmpty() && node.still) {
            found.SetAnimable(false, false);
        }
        set.mFrames[node.role] = found;
    }
    // Without a weapon node, or when the mesh lacks it, aiming turns the turret's frame instead.
    // This has to follow the loop, which fills both.
    if (set.mFrames[eRolePrimaryAim].IsEmpty()) {
        set.mFrames[eRolePrimaryAim] = set.mFrames[eRolePrimaryTurret];
    }
    set.mFrames[eRolePrimaryMuzzle] = top.FindChild(TEntityName("Helper_VH_FireA"), true);
    set.mFrames[eRoleSecondaryMuzzle] = top.FindChild(TEntityName("Helper_VH_FireB"), true);
    set.mFrames[eRoleDamageHelper] = top.FindChild(mDamageHelper, true);
    set.mFrames[eRoleFireHelper] = top.FindChild(mFireDamageHelper, true);
    // Helpers the mesh doesn't have are left out, so an index into mHelpers need not match one
    // into mMovementHelpers.
    for (const TEntityName& name : mMovementHelpers) {
        const gfxScnFrame helper = top.FindChild(name, true);
        if (!helper.IsEmpty()) {
            set.mHelpers.push_back(helper);
        }
    }
    CreateMuzzles(set, meshType);
}

// Puts muzzle flashes on the helpers of the set just bound. It reaches the graphics manager and
// world through the entity's level, so without an entity or a level it does nothing.
void CVehicle::CreateMuzzles(TMeshSet& set, int32_t meshType) {
    const IEntityLevel* level =
        mEntityState != nullptr && mEntityState->GetEntity() != nullptr ? CEntity(mEntityState->GetEntity()).GetLevel()
                                                                           : nullptr;
    gfx::CManager* manager = level != nullptr ? level->GetGfxManager() : nullptr;
    gfx::CWorld* world = level != nullptr ? level->GetGfxWorld() : nullptr;
    if (manager == nullptr || world == nullptr) {
        return;
    }
    const ERole roles[2] = {eRolePrimaryMuzzle, eRoleSecondaryMuzzle};
    for (int muzzle = 0; muzzle < 2; ++muzzle) {
        gfxScnFrame helper = set.mFrames[roles[muzzle]];
        if (helper.IsEmpty()) {
            continue;
        }
        helper.SetAnimable(false, false);
        // Slot 2 is the primary gun and 3 the secondary. The flashes of all three meshes go to the
        // same list for a gun, told apart by the mesh type.
        AddMuzzleFlashes(*mEntityState, muzzle == 0 ? 2u : 3u, meshType, helper, *manager, *world, &mMuzzles[muzzle]);
        mMuzzlesCreated = true;
    }
}

// Binds the vehicle to the state that carries its meshes. Passing null only drops the stored
// state; the frames bound before stay as they are.
void CVehicle::AttachGfxObjects(CEntityState* state) {
    // Stored before the sets are bound, because CreateMuzzles reads it from within BindSet.
    mEntityState = state;
    if (state == nullptr) {
        return;
    }
    CEntityImpl* entity = state->GetEntity();
    mAwareness = entity != nullptr ? &CEntity(entity).GetAwareness() : nullptr;
    // The rider's animator: its aim mode shows the vehicle's aiming frame.
    mAnimator = entity != nullptr ? CEntity(entity).GetAnimator() : nullptr;
    BindSet(mSets[eSetFirstPerson], state->GetGfxScnObj(eMeshVehicleFirstPerson), eMeshVehicleFirstPerson);
    BindSet(mSets[eSetNormal], state->GetGfxScnObj(eMeshVehicle), eMeshVehicle);
    BindSet(mSets[eSetLow], state->GetGfxScnObj(eMeshVehicleLow), eMeshVehicleLow);
    const bool hasNormal = !state->GetGfxScnObj(eMeshVehicle).GetFrame().IsEmpty();
    const bool hasLow = !state->GetGfxScnObj(eMeshVehicleLow).GetFrame().IsEmpty();
    const bool hasFirst = !state->GetGfxScnObj(eMeshVehicleFirstPerson).GetFrame().IsEmpty();
    // The normal set is filled in before the low one, which may copy it: with only a first-person
    // mesh, all three sets end up with that mesh's frames.
    if (!hasNormal) {
        mSets[eSetNormal] = mSets[eSetFirstPerson];
    }
    if (!hasLow) {
        mSets[eSetLow] = mSets[eSetNormal];
    } else if (!hasFirst) {
        mSets[eSetFirstPerson] = mSets[eSetNormal];
    }
    const GPosQuat<float>& pose = state->GetPhyPosQuat();
    // Position and heading come from the physics pose only on the first attachment; a later one
    // keeps where the vehicle has moved since.
    if (mFirstPositionPending) {
        mPosition = mRequestedPosition = pose.mPos;
        mFirstPositionPending = false;
    }
    if (mFirstHeadingPending) {
        mHeadingYaw = Quat2Yaw(pose.mQuat);
        mHeadingDirection = Yaw2Direction(mHeadingYaw);
        mFirstHeadingPending = false;
    }
    if (mHideOriginalMesh && state->GetVehicleGeom() != nullptr) {
        mPhyGeom = state->GetVehicleGeom();
    }
    const IEntityLevel* level = entity != nullptr ? CEntity(entity).GetLevel() : nullptr;
    // Without a level the vehicle falls back to the shared physics universe, so the pointer is set
    // either way.
    mPhyWorld = level != nullptr ? level->GetEntityPhyWorld() : phyUniverse();
}

// The controller is kept as a plain pointer and isn't owned. A new rider starts the view's
// alignment over, whatever was left of the last one's.
void CVehicle::AttachPlayerController(IVehicleRider* controller) {
    mPlayerController = controller;
    mViewAlignmentPending = true;
    mViewAlignmentCounter = 0;
}

void CVehicle::SetPosition(const GVec3<float>& p) { mPosition = mRequestedPosition = p; }

// Does more than SetPosition: it also asks for the suspension to be reset and raises a counter, so
// a teleport to the spot where the vehicle already stands can still be noticed.
void CVehicle::OnTeleport(const GVec3<float>& position) {
    mPosition = mRequestedPosition = position;
    mSuspensionResetPending = true;
    mTeleportedTo = position;
    ++mTeleports;
}

// Refused while the first-person set has no top frame, so the current set can't switch to an empty
// one. Called before AttachGfxObjects has bound the meshes, it leaves the flag off.
void CVehicle::SetFirstPerson(bool on) { mFirstPerson = on && !mSets[eSetFirstPerson].mFrames[eRoleTop].IsEmpty(); }

// First person wins over low detail when both flags are set.
const CVehicle::TMeshSet& CVehicle::GetCurrentSet() const {
    if (mFirstPerson) return mSets[eSetFirstPerson];
    if (mLowDetail) return mSets[eSetLow];
    return mSets[eSetNormal];
}

gfxScnFrame CVehicle::GetMuzzleFrame() const {
    return GetCurrentSet().mFrames[mActiveWeapon == 0 ? eRolePrimaryMuzzle : eRoleSecondaryMuzzle];
}

// Leaves `out` untouched when there is no top frame; the overload below relies on this to keep the
// pose's rotation as its fallback.
void CVehicle::GetVehicleRot(numeric::TQuaternion<float>* out) const {
    const gfxScnFrame top = GetTopFrame();
    if (out != nullptr && !top.IsEmpty()) {
        *out = top.GetRot();
    }
}

numeric::TQuaternion<float> CVehicle::GetVehicleRot() const {
    numeric::TQuaternion<float> rotation = GetPose().mQuat;
    GetVehicleRot(&rotation);
    return rotation;
}

// An owned vehicle is where its owner's physics puts it; without an owner it stands at the pose
// given to Init.
GPosQuat<float> CVehicle::GetPose() const {
    return mOwner ? mOwner.GetState().GetPhyPosQuat() : mInitialPose;
}

// A weapon counts either by its class bit or by its template's name. The range check comes before
// the shift, since a class below 0 can't be shifted by.
bool CVehicle::IsVulnerableToWeapon(const CEntityWeapon* weapon) const {
    if (weapon == nullptr) {
        return false;
    }
    if (weapon->mClass >= 0 && weapon->mClass < 16 && (mWeaponClassMask & (1u << uint32_t(weapon->mClass))) != 0) {
        return true;
    }
    for (const TEntityName& name : mVulnerableTemplates) {
        if (name == weapon->mName) {
            return true;
        }
    }
    return false;
}

// The names follow the order of the sound states, so a new state needs its name at the same place.
// A number outside the table gives an empty name.
TEntityName CVehicle::GetSoundStateNameByType(int32_t state) {
    static const char* const kNames[] = {"eSoundNone",     "eSoundStartup", "eSoundIdle",
                                         "eSoundMovingUp", "eSoundMoving",  "eSoundMovingDown"};
    return state >= 0 && state < 6 ? TEntityName(kNames[state]) : TEntityName();
}

CFXManager* CVehicle::FX() const {
    if (mEntityState == nullptr || mEntityState->GetEntity() == nullptr) {
        return nullptr;
    }
    const IEntityLevel* level = CEntity(mEntityState->GetEntity()).GetLevel();
    return level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
}

// Takes the state the caller wants and moves at most one step towards it, so it has to be called
// again and again to get through a ramp. With three ramp steps, asking an idle engine to move
// gives speeding up at level 1, then at level 2, then moving. A call may also change nothing while
// the current sound is still due.
void CVehicle::SetSoundState(ESoundState wanted) {
    const ESoundState current = mSoundStateValue;
    if (wanted == current) {
        return;
    }
    ESoundState next = wanted;
    bool keepPlaying = false;
    if (wanted == eSoundIdle) {
        if (current == eSoundMoving) {
            next = eSoundMovingDown;
        } else if (current == eSoundMovingUp) {
            next = mRampLevel != 0 ? eSoundMovingDown : eSoundIdle;
            // Changing direction in the middle of a ramp shortens the wait for the current sound
            // to 10 ticks, a third of a second, so the engine answers sooner.
            mSoundDuration = 10;
        } else if (current == eSoundMovingDown) {
            next = mRampLevel != 0 ? eSoundMovingDown : eSoundIdle;
        }
    } else if (wanted == eSoundMoving) {
        if (current == eSoundMovingDown) {
            next = mRampLevel + 1 < mRampSteps ? eSoundMovingUp : eSoundMoving;
            mSoundDuration = 10;
        } else if (current == eSoundMovingUp) {
            next = mRampLevel + 1 < mRampSteps ? eSoundMovingUp : eSoundMoving;
        } else if (current == eSoundIdle) {
            next = eSoundMovingUp;
        } else if (current == eSoundStartup) {
            // The start-up sound plays on by itself.
            next = eSoundMoving;
            // Forgetting the id without removing the effect leaves the start-up sound running
            // while the moving sound begins over it.
            mEngineEffect = -1;
            keepPlaying = true;
        }
    }
    CFXManager* fx = FX();
    if (!keepPlaying && mEngineEffect != -1) {
        // Idle and moving sounds are cut at once, the others are held for their length. The return
        // comes before the ramp level changes, so a call that has to wait doesn't use up a step.
        if (mEntityState != nullptr && current != eSoundIdle && current != eSoundMoving &&
            mEntityState->GetTickCounter() - mSoundStartTick < mSoundDuration) {
            return;
        }
        if (fx != nullptr) {
            fx->RemoveEffect(uint32_t(mEngineEffect), 0.0f, false);
        }
        mEngineEffect = -1;
    }
    const TSound* sound = nullptr;
    switch (next) {
        case eSoundStartup:
            sound = &mEngineSounds[0];
            break;
        case eSoundIdle:
            // Idling starts the ramp over, so the next departure begins from level 0.
            mRampLevel = 0;
            sound = &mEngineSounds[1];
            break;
        case eSoundMovingUp:
            // The level stops one below the number of steps; the choice of state above tests the
            // same limit to tell when the ramp is done.
            if (mRampLevel + 1 < mRampSteps) ++mRampLevel;
            sound = mRampLevel >= 1 && mRampLevel <= 8 ? &mEngineSounds[3] : nullptr;
            break;
        case eSoundMoving:
            sound = &mEngineSounds[2];
            break;
        case eSoundMovingDown:
            if (mRampLevel != 0) --mRampLevel;
            sound = mRampLevel <= 7 ? &mEngineSounds[4] : nullptr;
            break;
        default:
            break;
    }
    // A manager that isn't null also proves that there is an entity state with an entity, as FX()
    // checks both; the lines below use them without asking again.
    if (sound != nullptr && fx != nullptr && !sound->mName.IsEmpty()) {
        const CEntity entity(mEntityState->GetEntity());
        if (entity.GetType() == eEntityPlayer) {
            fx->mSoundTagOverride = TEntityName("player_vehicle");
        }
        const uint32_t id = fx->AddLocalEffect(entity, sound->mName, false);
        // The manager gives 0 for an effect that didn't start, but "no effect" is -1 in this
        // field, so the value is translated.
        mEngineEffect = id != 0 ? int32_t(id) : -1;
        std::printf("vehicle %s: engine %s plays %s%s at tick %u\n", mName.GetText(),
                    GetSoundStateNameByType(next).GetText(), sound->mName.GetText(),
                    id == 0 ? " (not started)" : fx->EffectPlaysSound(id) ? "" : " (silent)",
                    mEntityState->GetTickCounter());
        mSoundStartTick = mEntityState->GetTickCounter();
        mSoundDuration = sound->mDuration;
    }
    // The state moves on even when there was no sound to play, so a vehicle without engine sounds
    // goes through the same states.
    mSoundStateValue = next;
    mSoundState = GetSoundStateNameByType(next);
}

void CVehicle::OnStart(bool start) {
    if (start) {
        SetSoundState(eSoundStartup);
    }
}

// Takes down the damage and fire effects after asking for silence. Their ids use 0 for none,
// unlike the engine's -1, and are cleared even when there is no manager to remove them from.
void CVehicle::OnFinish() {
    SetSoundState(eSoundNone);
    CFXManager* fx = FX();
    for (uint32_t* effect : {&mDamageEffect, &mFireEffect}) {
        if (*effect != 0 && fx != nullptr) {
            fx->RemoveEffect(*effect, 0.0f, false);
        }
        *effect = 0;
    }
}

}  // namespace GR4
}  // namespace vdl
