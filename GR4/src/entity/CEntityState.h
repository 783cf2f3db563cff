// Everything an entity is: life and damage, alertness, senses, physics mode
// and poses, weapons by slot, scene objects by mesh type, muzzles and level
// of detail.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/IEntityPuppeteer.h"
#include "entity/CEntityWeapon.h"
#include "entity/IEntityHud.h"
#include "entity/IEntityVehicle.h"
#include "dtl/CRefPtr.h"
#include "gal/TColor.h"
#include "gfx/CScnObj.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "phy/phyQueries.h"

namespace vdl {
namespace phy {
class CGeom;
}
namespace GR4 {

struct TDamageReceived {
    int32_t mWeaponClass = eWeaponClassNone;
    // Held: a projectile's blast weapon goes with the projectile, while the
    // camera and the script's kill waits read the last damage's weapon later.
    TWeaponRef mWeapon;
    float mDamage = 0.0f;
    bool mValid = false;
    GVec3<float> mSource{0.0f, 0.0f, 0.0f};
    bool mFlag = false;
    int32_t mAttackerType = eEntityNone;

    void Set(int32_t attackerType, float damage, CEntityWeapon* weapon, const GVec3<float>& source, bool flag);
    void Reset();
};

// The light an entity's ambient colour is made from: where it was taken and
// its colour; invalid until the level lights the entity.
struct TEntityLighting {
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    gal::TColor mColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool mValid = false;
};

struct TSoundHeard {
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    int32_t mSound = eAISoundNone;
    float mDistanceSq = 0.0f;
    int32_t mWeaponClass = eWeaponClassNone;
};

// Muzzle classes: 0 and 1 for character weapons, 2 and 3 for vehicles.
struct TMuzzle {
    gfxScnObj mObject;
    int32_t mMeshType = eMeshCharacter;
};

// What an entity offers as a weapon pick-up, as seen by another entity.
struct TPickupWeaponInfo {
    float mDistanceSq = 0.0f;
    TWeaponRef mWeapons[2];  // slots 0 and 3
    CEntity mEntity;
    uint32_t mId = 0;
};

class CEntityState {
public:
    static constexpr uint32_t kMuzzleClasses = 4;

    CEntityState();
    ~CEntityState();
    CEntityState(const CEntityState&) = delete;
    CEntityState& operator=(const CEntityState&) = delete;

    void SetEntity(CEntityImpl* entity) { mEntity = entity; }
    CEntityImpl* GetEntity() const { return mEntity; }
    // The level of the entity the state is of; null without either.
    const IEntityLevel* GetLevel() const;
    EEntityType GetEntityType() const;

    // --- life and damage
    float GetLife() const { return mLife; }
    void SetLife(float life) { mLife = life; }
    float GetMaxLife() const { return mMaxLife; }
    void SetMaxLife(float life) { mMaxLife = life; }
    bool IsFriendlyFire(uint32_t attackerId, int32_t attackerType, const CEntityWeapon* weapon) const;
    // True when the hit killed the entity (for the player as attacker: the
    // counts-as-kill flag).
    bool AddDamage(uint32_t attackerId, int32_t attackerType, float damage, const GVec3<float>& source,
                   const GVec3<float>& impact, CEntityWeapon* weapon, bool flag, bool local);
    void ClearDamage();
    const TDamageReceived& GetDamageReceived() const { return mDamage; }
    void SetDamageMultiplier(float m) { mDamageMultiplier = m; }
    void SetInvulnerable(bool v) { mInvulnerable = v; }
    void SetCountsAsKill(bool v) { mCountsAsKill = v; }
    // The id credited with the damage this entity deals (a projectile
    // carries its launcher's); the entity's own id unless set.
    void SetDamageCreditId(int32_t id) { mDamageCreditId = id; }
    uint32_t GetDamageCreditId() const;
    // The spawn that made this character; empty for none.
    void SetSpawnName(const TEntityName& name) { mSpawnName = name; }
    const TEntityName& GetSpawnName() const { return mSpawnName; }
    bool GetCountsAsKill() const { return mCountsAsKill; }
    // The HUD this entity's damage is shown on (the player's: its
    // controller stores it each frame); null: none. Not owned.
    void SetHud(IEntityHud* hud) { mHud = hud; }
    IEntityHud* GetHud() const { return mHud; }

    // --- alertness
    int32_t GetAlertness() const { return mAlertness; }
    bool HasAlertnessChanged() const { return mAlertnessChanged; }
    void ClearAlertnessChanged() { mAlertnessChanged = false; }
    void SetAlertness(int32_t alertness, int32_t cause, int32_t delay);
    void OnTick();
    uint32_t GetTickCounter() const { return mTicks; }

    // --- hearing
    void SetHearingRange(float metres) { mHearingRange = metres; }
    float GetHearingRange() const { return mHearingRange; }
    // The distance is given plain and kept squared.
    void SetFocusOnShotDistance(float distance) { mFocusOnShotDistSq = distance * distance; }
    void AddSoundHeard(int32_t sound, const GVec3<float>& position, float distanceSq, int32_t weaponClass);
    const TSoundHeard* GetSoundHeard(int32_t sound) const;
    void ClearSoundsHeard() { mSounds.clear(); }
    int32_t GetTicksFromLastShotHeardFromPlayer() const { return Since(mLastPlayerShotTick); }
    int32_t GetTicksFromLastShotHeardFromAlly() const { return Since(mLastAllyShotTick); }

    // --- physics
    uint32_t GetPhysicsMode() const { return mPhysicsMode; }
    void SetPhysicsMode(uint32_t mode) { mPhysicsMode = mode; }
    phy::CGeom* GetPhyGeom() const { return mGeom; }
    const GPosQuat<float>& GetPhyPosQuat() const { return mPhyPose; }
    const GVec3<float>& GetPrevPhyPosition() const { return mPrevPhyPos; }
    bool IsPoseRecorded() const { return mPoseRecorded; }
    // Records a physics pose; the horizontal distance moved is kept.
    void RecordPhyPose(const GPosQuat<float>& pose);
    float GetMovedDistance() const { return mMovedDistance; }
    void SetPhyPosQuat(const GPosQuat<float>& pose) { mPhyPose = pose; }
    bool IsOnFloor() const { return mOnFloor; }
    void SetOnFloor(bool v, const GVec3<float>& normal) { mOnFloor = v; mFloorNormal = normal; }
    const GVec3<float>& GetFloorNormal() const { return mFloorNormal; }
    float GetPhy2Floor() const { return mPhy2Floor; }
    // The ground under the entity, as the level's last ground query found it.
    phyQueryGroundReport& GetGroundReport() { return mGroundReport; }
    void SetPhy2Floor(float d) { mPhy2Floor = d; }
    // The contacts the collision step found this tick: the ground's surface
    // value (-1 unknown), a wall (or, without one, the ground) and its unit
    // normal, and the entity last touched.
    int32_t GetGroundSurface() const { return mGroundSurface; }
    void SetGroundSurface(int32_t surface) { mGroundSurface = surface; }
    bool HasContact() const { return mContact; }
    const GVec3<float>& GetContactNormal() const { return mContactNormal; }
    void SetContact(bool contact, const GVec3<float>& normal) { mContact = contact; mContactNormal = normal; }
    CEntity GetLastTouched() const { return mLastTouched; }
    void SetLastTouched(CEntity entity) { mLastTouched = entity; }
    // Set by the animator while its animation carries the body over
    // obstacles: obstacle contacts are not resolved.
    bool IsOverObstacles() const { return mOverObstacles; }
    // A projectile's shooter (an entity id).
    uint32_t GetShooterId() const { return mShooterId; }
    void SetShooterId(uint32_t id) { mShooterId = id; }
    // The position is set outright (a teleport): the previous position is
    // the same and counts as recorded.
    void TeleportPhyPosition(const GVec3<float>& position);
    // Where the meshes' pose comes from: position 0 the body plus the mesh
    // offset, 1 the stored visual poses, 2 the scene objects' frames;
    // rotation 0 the character's yaw, 1 the body's rotation, 2 the stored
    // visual poses.
    int32_t GetPositionSource() const { return mPositionSource; }
    int32_t GetRotationSource() const { return mRotationSource; }
    TEntityLighting& GetLighting() { return mLighting; }
    void SetShapeHeight(float h) { mShapeHeight = h; }
    float GetHeading() const { return mHeading; }
    void SetHeading(float h) { mHeading = h; }
    float GetSpeedFactor() const { return mSpeedFactor; }
    void SetSpeedFactor(float s) { mSpeedFactor = s; }
    float GetCrouch() const { return mCrouch; }
    // The offset the animation gives the aimed-at point of this entity.
    const GVec3<float>& GetAimOffset() const { return mAimOffset; }
    void SetAimOffset(const GVec3<float>& offset) { mAimOffset = offset; }
    // The point the player's target assistance holds the view on; the
    // player's controller sets and clears it.
    bool HasAimAssistPoint() const { return mAimAssist; }
    const GVec3<float>& GetAimAssistPoint() const { return mAimAssistPoint; }
    void SetAimAssistPoint(bool on, const GVec3<float>& point) { mAimAssist = on; mAimAssistPoint = point; }
    // The value of the last eActionSetStateValue (0 none).
    uint32_t GetStateValue() const { return mStateValue; }
    void SetStateValue(uint32_t value) { mStateValue = value; }
    void SetCrouch(float c) { mCrouch = c; }
    // Pick-up items: 1 dog tag, 2 document, 4 none; the index among the
    // level's collectibles of that kind.
    int32_t GetCollectibleKind() const { return mCollectibleKind; }
    int32_t GetCollectibleIndex() const { return mCollectibleIndex; }
    void SetCollectible(int32_t kind, int32_t index) { mCollectibleKind = kind; mCollectibleIndex = index; }
    bool IsScenery() const { return mScenery; }
    // Placed by a level's collision and logic file; answers true only in a
    // single-player level.
    void SetLevelEntity(bool v) { mLevelEntity = v; }
    bool IsLevelEntity() const;
    void SetScenery(bool v) { mScenery = v; }

    // --- points
    void SetEyeData(const GVec3<float>& eye, const GVec3<float>& lookAt) { mEye = eye; mLookAt = lookAt; mEyeValid = true; }
    GVec3<float> GetEye() const;
    bool IsEyeDataValid() const { return mEyeValid; }
    GVec3<float> GetLookAt(bool fromPhysics) const;
    // The local -y axis of the physics rotation.
    GVec3<float> GetForward() const;
    void SetShootOrigin(int32_t mode, const GVec3<float>& offset) { mShootOriginMode = mode; mShootOriginOffset = offset; }
    // By the shoot origin mode; the muzzle mode falls back to the body when
    // the current weapon fires no bullets or the mesh has no fire helper; an
    // unknown mode gives (0, 0, 0).
    GVec3<float> GetShootOrigin() const;
    // The "head" node of the character mesh in use plus 0.13 along its x
    // axis; the physics position without one.
    GVec3<float> GetHeadPosition() const;
    bool HasHead() const;
    // The world position of the named node under the main mesh in use; the
    // physics position without one.
    GVec3<float> GetHelperPosition(const char* node) const;

    // --- weapons
    TWeaponRef GetWeapon(int32_t slot) const;
    // The weapon of the current slot (null for none or no slot).
    CEntityWeapon* GetCurrentWeapon() const { return mHeldWeapon; }
    void SetWeapon(int32_t slot, CEntityWeapon* weapon);
    void RemoveWeapon(int32_t slot);
    void SelectWeapon(int32_t slot);
    int32_t GetCurrentSlot() const { return mCurrentSlot; }
    int32_t GetPreviousSlot() const { return mPreviousSlot; }
    int32_t GetLastPrimarySlot() const { return mLastPrimarySlot; }
    // The slot a weapon-set action names: the value as a slot when
    // `slotGiven`, else a code (0 the last primary slot, 1 its under-slung
    // weapon, 2 the previous slot; any other value stands for a slot); -1
    // when that is no slot.
    int32_t ResolveWeaponSet(bool slotGiven, int32_t value) const;
    CEntityWeapon* GetWeaponByTemplateIndex(int32_t index) const;
    void SetWeaponMesh(int32_t slot, const gfxScnObj& mesh);
    const gfxScnObj& GetWeaponMesh(int32_t slot) const;
    uint32_t GetWeaponMeshCount() const;
    // Moves the weapons, their meshes (hidden, detached) and the muzzle lists
    // aside while the entity drives; RestoreWeapons brings them back under
    // the character mesh's "Prop1" and selects the stored slot.
    void StoreCurrentWeapons();
    void RestoreWeapons();
    void SetStoredWeapon(int32_t slot, CEntityWeapon* weapon);
    TWeaponRef GetStoredWeapon(int32_t slot) const;
    bool HasStoredSetChanged() const { return mStoredChanged; }
    // The current weapon reloads (nothing without one).
    void Reload();
    // Bullets of the current weapon: loaded, and loaded plus spare.
    uint32_t GetLoadedBullets() const;
    uint32_t BulletsLeft() const;
    // Spare bullets of each weapon named like one of the pick-up's take the
    // pick-up's bullets, up to "max_cartridges" cartridges; true when any did.
    bool PickupAmmoRefill(const TPickupWeaponInfo& info);

    // --- scene objects, visibility and level of detail
    void SetGfxScnObj(int32_t type, const gfxScnObj& object);
    const gfxScnObj& GetGfxScnObj(int32_t type) const;
    bool IsVisible() const { return mVisible; }
    void SetVisible(bool visible);
    // The vehicle's first-person mesh stands for it (when it has one); the
    // meshes are shown again by the visible flag.
    void SetVehicleFirstPerson(bool firstPerson) {
        mFirstPersonVehicle = firstPerson;
        SetVisible(mVisible);
    }
    void SetLODDistance(float d) { mLODDistance = d; }
    // Switches between the full and the low-detail character mesh at the
    // LOD distance (at exactly the distance: low detail).
    void UpdateLOD(float distance);
    int32_t GetMeshType() const;
    // 4 seen from inside, 3 at low detail, else 2.
    int32_t GetVehicleMeshType() const;
    // The inside mesh when seen from inside and there is one, else the full
    // vehicle mesh (the low one at low detail when both exist), else the low
    // one, else the inside one.
    const gfxScnObj& GetVehicleObject() const;
    // The low-detail character mesh when it is shown (never for the player),
    // else the full one.
    const gfxScnObj& GetCharacterObject() const;
    // Swaps in the destroyed meshes (types 5 and 6).
    void ShowDestroyedMesh();
    // Places the ground shadow under the entity on the floor; hidden off it.
    void UpdateShadow();
    // Applied to the character mesh in use, the main vehicle mesh and the
    // current weapon mesh; an unchanged colour is applied only when forced.
    void SetAmbientColor(const gal::TColor& colour, bool force);
    void UpdateAmbientColor();
    void SetVisualPosQuat(int32_t type, const GPosQuat<float>& pose);
    const GPosQuat<float>& GetVisualPosQuat(int32_t type, bool previous) const;
    const GVec3<float>& GetMeshPosition() const { return mMeshPosition; }
    void SetMeshPosition(const GVec3<float>& p) { mMeshPosition = p; }

    // --- muzzles
    void AddMuzzle(uint32_t muzzleClass, int32_t meshType, const gfxScnObj& object);
    // 2 with a vehicle, plus 1 while slot 1 is current.
    uint32_t GetCurrentMuzzleClass() const;
    // On a shot: picks a flash among the muzzles in use. Without one, no flash.
    void SetMuzzleVisibility(bool on);
    void UpdateMuzzle();
    void RemoveAllMuzzles();
    // Rescales every muzzle by s times the current weapon's muzzle scale.
    void SetMuzzleScale(float scale);
    // The weapon laser's effect id (-1: none), which the scene's laser step
    // keeps (scene/CEntityStateLaser.h).
    int32_t GetLaserEffect() const { return mLaserEffect; }
    void SetLaserEffect(int32_t id) { mLaserEffect = id; }
    // The laser's origin and unit direction: the current weapon mesh's laser
    // helper when it has one, else the shoot origin towards the look-at point.
    void GetLaserPosDirection(GVec3<float>& direction, GVec3<float>& position) const;

    // --- vehicle, logic volumes and the handles the state keeps
    // The vehicle this entity is or drives.
    IEntityVehicle* GetVehicle() const { return mHeldVehicle; }
    // Holds the vehicle and binds it to this state's meshes and physics.
    void SetVehicle(IEntityVehicle* vehicle);
    bool HasVehicle() const { return mVehicleGeom != nullptr; }
    // A character rides (or mans) the vehicle its state holds; a vehicle
    // entity (a pick-up item) holds its own.
    bool IsInVehicle() const { return mHeldVehicle != nullptr && GetEntityType() != eEntityPickupItem; }
    // 0 on foot, 1 in a moving vehicle, 3 at a static one; the seat flag is 1
    // at a static vehicle.
    void SetVehicleSeat(int32_t mode, int32_t flag) { mVehicleSeatMode = mode; mVehicleSeatFlag = flag; }
    const GVec3<float>& GetVehicleMeshOffset() const { return mVehicleMeshOffset; }
    void SetVehicleMeshOffset(const GVec3<float>& offset) { mVehicleMeshOffset = offset; }
    // The heading of the vehicle this entity rides or is, written by the
    // vehicle every tick for the game camera.
    void SetVehicleYaw(float yaw) { mVehicleYaw = yaw; }
    // The driver's body stands for no collision of its own while it rides.
    bool IsRiding() const { return mRiding; }
    void SetRiding(bool riding) { mRiding = riding; }
    // The vehicle muzzle lists (classes 2 and 3) are emptied.
    void RemoveVehicleMuzzles();
    phy::CGeom* GetVehicleGeom() const { return mVehicleGeom; }
    void SetVehicleGeom(phy::CGeom* geom) { mVehicleGeom = geom; }
    // Takes the entity's own shapes (any may be empty); they are destroyed
    // with the state. Each carries the entity as its physics user data.
    void TakeShapes(const phyGeom& physics, const phyGeom& target, const phyGeom& logicSphere);
    // Destroys the shapes the entity owns (it leaves the level).
    void DestroyShapes();
    // Takes every mesh, weapon mesh and muzzle off the scene graph.
    void DetachMeshes();
    // The record the entity's shapes carry as their user data.
    TPhyUserData* GetPhyUserDataRecord() { return &mUserData; }
    // What the pick-up offers `asker`: its slots 0 and 3, the squared
    // distance between their bodies (0 without an asker), itself and its id.
    void GetPickupWeaponInfo(const CEntityImpl* asker, TPickupWeaponInfo& out) const;
    phy::CGeom* GetTargetVolume() const { return mTargetVolume; }
    phy::CGeom* GetLogicSphere() const { return mLogicSphere; }
    // 0 disables, 1 enables the logic sphere and the targetable volume; other
    // values change nothing.
    void EnableLogicVolumes(int32_t enable);
    CEntity GetContactEntity() const { return mContactEntity; }
    void SetContactEntity(CEntity entity) { mContactEntity = entity; }
    CEntity GetLaserTarget() const { return mLaserTarget; }
    void SetLaserTarget(CEntity entity) { mLaserTarget = entity; }
    uint32_t ForgetEntity(const CEntity& gone);

    // The pose of the main scene object in use, when there is one.
    bool HasRecordedSceneObjectPose() const { return HasMainObject(); }
    // Whether the main scene object in use is set.
    bool HasMainObject() const { return mHasMainMeshes && !GetMainObject().IsEmpty(); }
    // Whether any main mesh is set: without, there is no main object, and
    // none is looked for.
    bool HasMainMeshes() const { return mHasMainMeshes; }
    GPosQuat<float> GetSceneObjectPose() const;
    const gfxScnObj& GetMainObject() const;
    // Places the frame's meshes: the vehicle meshes (4, 2, 3) when there is a
    // vehicle mesh, else the character mesh in use.
    void PlaceMeshes(const GPosQuat<float>& pose);
    bool HasVehicleMesh() const { return !mObjects[eMeshVehicle].IsEmpty() || !mObjects[eMeshVehicleFirstPerson].IsEmpty(); }

private:
    // Its tests read the damage clocks, muzzles, flashes and detail, and wire
    // shapes in, through CEntityStateProbe.
    friend struct CEntityStateProbe;

    int32_t Since(int32_t tick) const { return tick < 0 ? -1 : static_cast<int32_t>(mTicks) - tick; }
    // Refresh the values kept for the tick: every write of `mWeapons` or
    // `mCurrentSlot` calls the first, every write of the character and
    // vehicle meshes (types 0 to 4) the second.
    void HoldCurrentWeapon() {
        mHeldWeapon = (mCurrentSlot >= 0 && mCurrentSlot < eWeaponCount) ? mWeapons[mCurrentSlot].Get() : nullptr;
    }
    void NoteMainMeshes();

    // What every tick reads, kept together (plain values only, so the
    // members' destruction order stays as it was), in the order the steps
    // read it. The pointer `mVehicle` holds, the physics mode and the flags
    // come first, beside the entity's puppeteers on the record's first line:
    // the awareness step reads nothing else of the state, and the visual
    // steps' checks read nothing else of the next line. Then what the
    // character's physics step reads, up to the pose, so that it fetches one
    // line fewer of the state; then what the visual step adds, up to the held
    // weapon; then what the pose record and the start of the tick keep.
    IEntityVehicle* mHeldVehicle = nullptr;
    uint32_t mPhysicsMode = 0;
    bool mOnFloor = false;
    // Whether any mesh of types 0 to 4 is set: without, the main object is
    // none, and every visual step asks.
    bool mHasMainMeshes = false;
    bool mPoseRecorded = false;
    bool mAlertnessChanged = false;
    CEntityImpl* mEntity = nullptr;
    phy::CGeom* mGeom = nullptr;
    phy::CGeom* mLogicSphere = nullptr;
    phy::CGeom* mTargetVolume = nullptr;
    float mPhy2Floor = 0.0f;
    GPosQuat<float> mPhyPose;
    float mMovedDistance = 0.0f;
    float mSpeedFactor = 1.0f;
    float mLife = 100.0f;
    int32_t mCurrentSlot = 0;
    // The pointer `mWeapons[mCurrentSlot]` holds (every frame of the
    // animator asks).
    CEntityWeapon* mHeldWeapon = nullptr;
    GVec3<float> mPrevPhyPos{0.0f, 0.0f, 0.0f};
    int32_t mAlertnessDelay = -1;
    phy::CGeom* mVehicleGeom = nullptr;
    TEntityLighting mLighting;
    bool mLowDetail = false;
    uint32_t mTicks = 0;

    GPosQuat<float> mVisualPoses[eMeshCount][2];
    GVec3<float> mEye{0.0f, 0.0f, 0.0f};
    GVec3<float> mLookAt{0.0f, 0.0f, 0.0f};
    bool mEyeValid = false;
    int32_t mShootOriginMode = eShootOriginMuzzle;
    GVec3<float> mShootOriginOffset{0.0f, 0.0f, 0.0f};
    // Fire helpers found under the full and the low character mesh.
    mutable gfxScnFrame mMuzzleHelpers[2];
    GVec3<float> mFloorNormal{0.0f, 0.0f, 0.0f};

    int32_t mLastPrimarySlot = 0;
    int32_t mPreviousSlot = eWeaponNone;
    TWeaponRef mWeapons[eWeaponCount];
    gfxScnObj mWeaponMeshes[eWeaponCount];
    TWeaponRef mStoredWeapons[eWeaponCount];
    gfxScnObj mStoredWeaponMeshes[eWeaponCount];
    std::vector<TMuzzle> mStoredMuzzles[kMuzzleClasses];
    int32_t mStoredSlot = eWeaponNone;
    bool mStoredChanged = false;
    gal::TColor mAmbientColor{1.0f, 1.0f, 1.0f, 1.0f};

    float mMaxLife = 100.0f;
    float mCrouch = 0.0f;
    GVec3<float> mAimOffset{0.0f, 0.0f, 0.0f};
    int32_t mDamageCreditId = -1;
    TEntityName mSpawnName;
    uint32_t mStateValue = 0;
    bool mAimAssist = false;
    GVec3<float> mAimAssistPoint{0.0f, 0.0f, 0.0f};
    int32_t mAlertness = eAlertnessSleeping;
    int32_t mAlertnessCause = eAlertCauseNone;
    phyQueryGroundReport mGroundReport;
    float mShapeHeight = 0.0f;
    TDamageReceived mDamage;
    float mDamageMultiplier = 1.0f;
    bool mInvulnerable = false;
    std::vector<TSoundHeard> mSounds;
    phyGeom mOwnedShapes[3];
    TPhyUserData mUserData;
    TVehicleRef mVehicle;
    CEntity mContactEntity;
    CEntity mLaserTarget;
    bool mFirstPersonVehicle = false;
    // Kept with the flag above, so that the record keeps its size.
    bool mRiding = false;
    bool mContact = false;
    bool mOverObstacles = false;
    int32_t mLaserEffect = -1;
    int32_t mVehicleSeatMode = 0;
    int32_t mVehicleSeatFlag = 0;
    GVec3<float> mVehicleMeshOffset{0.0f, 0.0f, 0.0f};
    float mVehicleYaw = 0.0f;
    int32_t mGroundSurface = -1;
    GVec3<float> mContactNormal{0.0f, 0.0f, 0.0f};
    CEntity mLastTouched;
    uint32_t mShooterId = 0xFFFFFFFFu;
    int32_t mPositionSource = 0;
    int32_t mRotationSource = 0;

    gfxScnObj mObjects[eMeshCount];
    std::vector<TMuzzle> mMuzzles[kMuzzleClasses];
    bool mFlashActive = false;
    float mMuzzleScale = 1.0f;
    int32_t mFlashFramesLeft = 0;
    int32_t mFlashIndex = -1;

    GVec3<float> mMeshPosition{0.0f, 0.0f, 0.0f};
    float mHeading = 0.0f;
    bool mVisible = false;
    bool mScenery = false;
    bool mLevelEntity = false;
    int32_t mCollectibleKind = 4;
    int32_t mCollectibleIndex = -1;
    float mLODDistance = 7.0f;
    bool mCountsAsKill = true;
    float mHearingRange = 15.0f;
    float mFocusOnShotDistSq = 1.0f;
    int32_t mLastPlayerDamageTick = -1;
    int32_t mLastAllyDamageTick = -1;
    int32_t mLastPlayerShotTick = -1;
    int32_t mLastAllyShotTick = -1;
    IEntityHud* mHud = nullptr;
};

}  // namespace GR4
}  // namespace vdl
