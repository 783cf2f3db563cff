/*
 * Holds the present condition of one entity: life and last hit, alertness, pose and shapes, weapon
 * slots, scene meshes and muzzle flashes. The owning record, reached through mEntity, supplies
 * type, id and level, and the getters for these cope with its being null. Weapon changes are
 * followed by HoldCurrentWeapon and changes to the main meshes by NoteMainMeshes, so what is
 * derived from the arrays stays in step. SetVisible works out afresh which meshes show, and so
 * runs after a switch of detail level. Muzzle flashes take two steps: SetMuzzleVisibility picks
 * one and UpdateMuzzle shows and ends it.
 */
#include "entity/CEntityState.h"

#include <algorithm>
#include <cmath>

#include "data/CDifficultySettings.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/IEntityProgress.h"
#include "entity/CEntityWeapon.h"
#include "entity/IEntityHud.h"
#include "entity/IEntityMatch.h"
#include "entity/IEntityVehicle.h"
#include "entity/TraceRay.h"
#include "utils/GameMath.h"
#include "gfx/gfxScnFrame.h"
#include "VdlExt/game/GameUtils.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

// Pi / 4 radians, or 45 degrees: the angle AddDamage hands to SameDirection when it decides
// whether a hit on the player takes the back factor.
constexpr float kBackAngle = 0.7853982f;

}  // namespace

void TDamageReceived::Set(int32_t attackerType, float damage, CEntityWeapon* weapon, const GVec3<float>& source,
                          bool flag) {
    // The class is copied out of the weapon, so a reader of the record needs no weapon to test it.
    mWeaponClass = weapon != nullptr ? weapon->mClass : static_cast<int32_t>(eWeaponClassNone);
    mWeapon = weapon;
    mDamage = damage;
    mValid = true;
    mSource = source;
    mFlag = flag;
    mAttackerType = attackerType;
}

void TDamageReceived::Reset() {
    // The weapon reference is carried over the reset, while the other fields go back to their
    // defaults.
    const TWeaponRef weapon = mWeapon;
    *this = TDamageReceived();
    mWeapon = weapon;
}

CEntityState::CEntityState() = default;
CEntityState::~CEntityState() {
    RemoveAllMuzzles();
    DestroyShapes();
}

void CEntityState::DestroyShapes() {
    for (phyGeom& shape : mOwnedShapes) {
        // The user data points into this state, so it is cleared before the shape goes. The three
        // raw pointers below refer to the same shapes as mOwnedShapes and have to be nulled with
        // them.
        if (shape.IsOk()) {
            shape.SetUserData(nullptr);
            shape.Destroy();
        }
        shape = phyGeom();
    }
    mGeom = nullptr;
    mTargetVolume = nullptr;
    mLogicSphere = nullptr;
}

void CEntityState::DetachMeshes() {
    // Only the links are cut here: the handles stay in their arrays, so the meshes can be linked
    // again. The muzzles, in contrast, are dropped from their lists.
    for (gfxScnObj& object : mObjects) {
        object.GetFrame().UnLink();
    }
    for (gfxScnObj& mesh : mWeaponMeshes) {
        mesh.GetFrame().UnLink();
    }
    RemoveAllMuzzles();
}

// Takes ownership of the three shapes and points their user data at mUserData, a member, so this
// state must stay at its address while they live. mEntity has to be set beforehand, as it is
// copied into that data.
void CEntityState::TakeShapes(const phyGeom& physics, const phyGeom& target, const phyGeom& logicSphere) {
    mUserData.mKind = TPhyUserData::eEntity;
    mUserData.mObject = mEntity;
    const phyGeom shapes[3] = {physics, target, logicSphere};
    phy::CGeom** slots[3] = {&mGeom, &mTargetVolume, &mLogicSphere};
    for (int i = 0; i < 3; ++i) {
        // An old shape is destroyed unless the same one is handed in again. The comparison goes
        // slot by slot, so a shape must come back in the slot it had; in another one it could be
        // destroyed before it is stored.
        if (mOwnedShapes[i].IsOk() && mOwnedShapes[i].GetRecord() != shapes[i].GetRecord()) {
            mOwnedShapes[i].SetUserData(nullptr);
            mOwnedShapes[i].Destroy();
        }
        mOwnedShapes[i] = shapes[i];
        *slots[i] = shapes[i].IsOk() ? phyGeom::GetImp(shapes[i]) : nullptr;
        if (shapes[i].IsOk()) {
            shapes[i].SetUserData(&mUserData);
        }
    }
}

EEntityType CEntityState::GetEntityType() const { return mEntity != nullptr ? mEntity->mType : eEntityNone; }

const IEntityLevel* CEntityState::GetLevel() const { return mEntity != nullptr ? mEntity->mLevel : nullptr; }

void CEntityState::TeleportPhyPosition(const GVec3<float>& position) {
    // Previous and current position become equal, so the jump does not read as movement, and the
    // next RecordPhyPose measures from here. The rotation is kept.
    mPrevPhyPos = position;
    mPhyPose.mPos = position;
    mPoseRecorded = true;
}

bool CEntityState::IsLevelEntity() const {
    const IEntityLevel* level = GetLevel();
    return mLevelEntity && !(level != nullptr && level->IsMultiplayer());
}

// Decides by entity type alone, for play outside a match. Player and ally never hurt each other,
// and enemies hurt each other only with explosions: an enemy's bullet is refused by another enemy,
// its explosion is not.
bool CEntityState::IsFriendlyFire(uint32_t /*attackerId*/, int32_t attackerType, const CEntityWeapon* weapon) const {
    const EEntityType self = GetEntityType();
    if (self == eEntityAlly && attackerType == eEntityPlayer) {
        return true;
    }
    if (self == eEntityPlayer && attackerType == eEntityAlly) {
        return true;
    }
    if (self == eEntityEnemy && attackerType == eEntityEnemy) {
        return weapon == nullptr || weapon->mClass != eWeaponClassExplosion;
    }
    return false;
}

// Refuses hits that do not count, scales the amount, records it in mDamage and only then takes it
// from mLife. The result tells whether a kill is to be counted, not whether damage was done: a
// deadly hit by the player gives false when mCountsAsKill is off.
bool CEntityState::AddDamage(uint32_t attackerId, int32_t attackerType, float d, const GVec3<float>& source,
                             const GVec3<float>& impact, CEntityWeapon* weapon, bool flag, bool local) {
    const EEntityType self = GetEntityType();
    const CEntityWeapon* part = weapon;
    const int32_t weaponClass = part != nullptr ? part->mClass : static_cast<int32_t>(eWeaponClassNone);
    const bool projectile =
        self == eEntityNetworkProjectile || self == eEntityAIProjectile || self == eEntityPlayerProjectile;
    // Written as a negated comparison so that a NaN life is refused along with zero. Projectiles
    // also ignore weapons that hurt by touch.
    if (!(mLife > 0.0f) || (projectile && weaponClass == eWeaponClassOnTouch)) {
        return false;
    }
    const IEntityLevel* level = GetLevel();
    // In a match the match decides between players.
    const bool match = level != nullptr && level->IsMultiplayer();
    const int32_t weaponIndex = part != nullptr ? part->mTemplateIndex : -1;
    const uint32_t selfId = mEntity != nullptr ? mEntity->mId : 0u;
    if (match ? level->GetMatch().IsFriendlyFire(attackerId, selfId, weaponIndex)
              : IsFriendlyFire(attackerId, attackerType, weapon)) {
        return false;
    }
    // A NaN or infinite amount would spread into mLife and stay there, so it stops here.
    if (!std::isfinite(d)) {
        return false;
    }
    // A vehicle takes only the weapons it lists; nothing without a weapon.
    IEntityVehicle* vehicle = GetVehicle();
    if (vehicle != nullptr && !vehicle->IsVulnerableToWeapon(weapon)) {
        return false;
    }
    // An invulnerable entity still goes on with zero damage: the hit is recorded and the
    // attacker's tick noted, but the block that lowers life is skipped.
    d = mInvulnerable ? 0.0f : d * mDamageMultiplier;
    if (self == eEntityPlayer && level != nullptr) {
        // The player's front is where the eyes look when they are valid, else where the body
        // points. Either vector may have zero length, for example with the source at the player's
        // own position; it then has no direction to normalize and the factor is left out.
        const GVec3<float> facing = mEyeValid ? mLookAt - mPhyPose.mPos : GetForward();
        const GVec3<float> toSource = source - mPhyPose.mPos;
        if (Dot(facing, facing) > 0.0f && Dot(toSource, toSource) > 0.0f &&
            !SameDirection(Normalize(facing), Normalize(toSource), kBackAngle)) {
            d *= level->GetGameParams().mPlayerBackDamageFactor;
        }
    }
    if (level != nullptr) {
        const CDifficultySettings& difficulty = level->GetDifficulty();
        // The difficulty level is clamped to the last table entry. Its factor divides, so it acts
        // as extra health: with a factor of 2, a hit of 40 takes 20. An enemy with a vehicle uses
        // the vehicle table instead of its own.
        const uint32_t at = std::min(difficulty.GetLevel(), CDifficultySettings::kLevels - 1);
        float divisor = 1.0f;
        if (self == eEntityEnemy) {
            divisor = HasVehicle() ? difficulty.mAI.vehicleHealth[at] : difficulty.mAI.health[at];
        } else if (self == eEntityAlly) {
            divisor = difficulty.mAlly.health[at];
        }
        // The settings keep factors positive and finite; stay safe anyway.
        if (divisor > 0.0f && std::isfinite(divisor)) {
            d /= divisor;
        }
    }
    // Records the scaled amount, even when it is zero, over the hit before it. Of several hits
    // between two clearings, the last one is what remains to be read.
    mDamage.Set(attackerType, d, weapon, source, flag);
    if (attackerType == eEntityPlayer) {
        IEntityHud* hud = level != nullptr ? level->GetHUD() : nullptr;
        if (hud != nullptr && d > 0.0f && mLife > 0.0f) hud->ShowHitMarker(level->GetGameParams().mTargetImpactTime);
        mLastPlayerDamageTick = static_cast<int32_t>(mTicks);
    } else if (attackerType == eEntityAlly) {
        mLastAllyDamageTick = static_cast<int32_t>(mTicks);
    }
    bool killed = false;
    // A remote player's life in a match is what its own device reports: a
    // hit here shows and is reported, with the life it would leave.
    const bool remotePlayer = match && self == eEntityNetworkPlayer;
    if (d > 0.0f) {
        // Damage equal to the life left is deadly: with 30 left, a hit of 30 or of 50 kills, and
        // the subtraction below stops at 0 in both cases.
        if (d >= mLife && !remotePlayer) {
            killed = attackerType == eEntityPlayer ? mCountsAsKill : true;
            // The player shooting down a rocket in flight.
            const CEntityWeapon* carried = self == eEntityAIProjectile ? GetCurrentWeapon() : nullptr;
            if (attackerType == eEntityPlayer && carried != nullptr && carried->mKind == eWeaponClassRocket) {
                if (IEntityProgress* progress = IEntityProgress::Get()) progress->OnRocketShotDown();
            }
        }
        const float lifeAfter = mLife - std::min(d, mLife);
        if (!remotePlayer) mLife = lifeAfter;
        if (self == eEntityPlayer && level != nullptr && !level->IsMultiplayer() &&
            level->GetGameParams().mGodMode && mLife <= 0.0f) {
            // In god mode outside a match, a deadly hit leaves the player with a life of 1, and
            // the kill is taken back.
            mLife = 1.0f;
            killed = false;
        }
        if (self == eEntityPlayer) {
            if (IEntityProgress* progress = IEntityProgress::Get()) progress->OnPlayerDamage(d);
        }
        if (IEntityHud* hud = mHud) {
            hud->ShowDamageMark(source);
            // The strength is ten times the share of full life lost, and at least 0.4. With a full
            // life of 100, a hit of 5 gives 0.5 and a hit of 2 gives 0.2, raised to 0.4.
            const float strength = mMaxLife > 0.0f ? d * 10.0f / mMaxLife : 0.4f;
            hud->DamageReceived(std::max(strength, 0.4f), vehicle != nullptr && !vehicle->IsStaticVehicle());
        }
        // A hit that came over the network is the attacker's device's to tell.
        if (match && !local && mEntity->mLevel != nullptr) {
            mEntity->mLevel->GetMatch().NotifyDamage(attackerId, selfId, d, source, impact, weaponIndex, flag, lifeAfter);
        }
    }
    if (vehicle != nullptr) {
        // Points from the source towards the body. When both are at the same place the effect gets
        // a zero vector, since there is nothing to normalize.
        const GVec3<float> way = mPhyPose.mPos - source;
        vehicle->SetDamageFX(mLife, d, Dot(way, way) > 0.0f ? Normalize(way) : GVec3<float>(0.0f, 0.0f, 0.0f));
    }
    return killed;
}


void CEntityState::ClearDamage() {
    // Without life left the record stays, so the last blow can still be read. AddDamage no longer
    // overwrites it, because it refuses hits on an entity without life.
    if (mLife > 0.0f) {
        mDamage.Reset();
    }
}

// The new alertness is readable at once; the delay only holds back mAlertnessChanged. With -1 the
// flag is raised here, and with a delay of 3 it is raised by the third OnTick.
void CEntityState::SetAlertness(int32_t alertness, int32_t cause, int32_t delay) {
    mAlertness = alertness;
    mAlertnessCause = cause;
    mAlertnessDelay = delay;
    if (delay == -1) {
        mAlertnessChanged = true;
    }
}

void CEntityState::OnTick() {
    ++mTicks;
    if (mAlertnessDelay > 0) {
        --mAlertnessDelay;
    }
    if (mAlertnessDelay == 0) {
        mAlertnessChanged = true;
        // Back to -1, so the flag is raised once per change and not again on each later tick. A
        // delay of 0 also gets here, on the first tick after SetAlertness.
        mAlertnessDelay = -1;
    }
}

void CEntityState::AddSoundHeard(int32_t sound, const GVec3<float>& position, float distanceSq,
                                 int32_t weaponClass) {
    TSoundHeard heard;
    heard.mPosition = position;
    heard.mSound = sound;
    heard.mDistanceSq = distanceSq;
    heard.mWeaponClass = weaponClass;
    mSounds.push_back(heard);
    // Both sides are squared distances, and the limit itself still counts as near. Farther shots
    // stay in the list but do not touch the last-shot ticks.
    if (distanceSq <= mFocusOnShotDistSq) {
        if (sound == eAISoundPlayerShoot) {
            mLastPlayerShotTick = static_cast<int32_t>(mTicks);
        } else if (sound == eAISoundAllyShoot) {
            mLastAllyShotTick = static_cast<int32_t>(mTicks);
        }
    }
}

// Gives the earliest entry of that kind. The pointer leads into mSounds, so it holds only until
// the list next changes.
const TSoundHeard* CEntityState::GetSoundHeard(int32_t sound) const {
    for (const TSoundHeard& heard : mSounds) {
        if (heard.mSound == sound) {
            return &heard;
        }
    }
    return nullptr;
}

void CEntityState::RecordPhyPose(const GPosQuat<float>& pose) {
    // The first pose ever recorded is compared with itself, so an entity does not seem to have
    // moved in from the origin.
    const GVec3<float> previous = mPoseRecorded ? mPhyPose.mPos : pose.mPos;
    mPhyPose = pose;
    const float dx = pose.mPos.x - previous.x;
    const float dy = pose.mPos.y - previous.y;
    // Counts horizontal movement only: a step of 3 in x and 4 in y gives 5, whatever the change in
    // height.
    mMovedDistance = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::sqrt(dx * dx + dy * dy);
    mPrevPhyPos = previous;
    mPoseRecorded = true;
}

GVec3<float> CEntityState::GetForward() const { return Quat2Direction(mPhyPose.mQuat); }

GVec3<float> CEntityState::GetEye() const {
    // Without valid eyes the eye is taken 1.4 above the body position.
    return mEyeValid ? mEye : mPhyPose.mPos + GVec3<float>(0.0f, 0.0f, 1.4f);
}

GVec3<float> CEntityState::GetLookAt(bool fromPhysics) const {
    // The result is a point, not a direction: without valid eyes, or when physics is asked for, it
    // lies just ahead of the body position. Subtract the position to get a direction.
    return (mEyeValid && !fromPhysics) ? mLookAt : mPhyPose.mPos + GetForward();
}

uint32_t CEntityState::GetDamageCreditId() const {
    // A negative credit id means none was set, and the entity's own id is used.
    if (mDamageCreditId >= 0) {
        return uint32_t(mDamageCreditId);
    }
    return mEntity != nullptr ? mEntity->mId : 0u;
}

// Where shots start, chosen by mShootOriginMode. The muzzle mode needs a bullet weapon and a
// helper node in the character mesh, and otherwise continues into the body mode.
GVec3<float> CEntityState::GetShootOrigin() const {
    const GVec3<float>& position = mPhyPose.mPos;
    switch (mShootOriginMode) {
        case eShootOriginMuzzle: {
            const CEntityWeapon* weapon = GetCurrentWeapon();
            if (weapon != nullptr && IsBulletClass(weapon->mClass)) {
                // When both character slots are empty their objects could compare equal, so the
                // low one must also be present to count as in use.
                const bool low = GetCharacterObject().Get() == mObjects[eMeshCharacterLow].Get() &&
                                 !mObjects[eMeshCharacterLow].IsEmpty();
                // The node is looked up once and kept, separately for the full and the low mesh.
                // SelectWeapon, SetGfxScnObj and ShowDestroyedMesh empty the entries, since a node
                // kept from a replaced mesh would give a wrong position.
                gfxScnFrame& helper = mMuzzleHelpers[low ? 1 : 0];
                if (helper.IsEmpty()) {
                    const gfxScnFrame mesh = GetCharacterObject().GetFrame();
                    helper = mesh.FindChild("Helper_WeaponFireA_LW", true);
                    if (helper.IsEmpty()) {
                        helper = mesh.FindChild("Helper_WeaponFireA", true);
                    }
                }
                if (!helper.IsEmpty()) {
                    return helper.GetPos();
                }
            }
        }
            // Falls back to the body.
            [[fallthrough]];
        case eShootOriginBody: {
            // The offset turns with the body, while crouching lowers the result straight down. For
            // an upright player with valid eyes and an mCrouch of 0.3, the origin is 0.375 above
            // the body position.
            const float h = (GetEntityType() == eEntityPlayer && mEyeValid) ? 0.675f : 0.35f;
            return position + mPhyPose.mQuat.Rotate(GVec3<float>(-0.15f, 0.0f, h)) - GVec3<float>(0.0f, 0.0f, mCrouch);
        }
        case eShootOriginHeadingOffset:
            // Only the heading is used, so a pitched or rolled body does not tilt the offset. The
            // next mode adds it along the world axes, and the one after takes it as a world
            // position.
            return position + Yaw2Quat(Quat2Yaw(mPhyPose.mQuat)).Rotate(mShootOriginOffset);
        case eShootOriginOffset:
            return position + mShootOriginOffset;
        case eShootOriginPoint:
            return mShootOriginOffset;
        default:
            return GVec3<float>(0.0f, 0.0f, 0.0f);
    }
}

GVec3<float> CEntityState::GetHelperPosition(const char* node) const {
    const gfxScnFrame helper = GetMainObject().GetFrame().FindChild(node, true);
    // A missing node gives the body position, so a caller cannot tell from the result that the
    // node was not found.
    return helper.IsEmpty() ? mPhyPose.mPos : helper.GetPos();
}

bool CEntityState::HasHead() const { return !GetCharacterObject().GetFrame().FindChild("head", true).IsEmpty(); }

GVec3<float> CEntityState::GetHeadPosition() const {
    const gfxScnFrame head = GetCharacterObject().GetFrame().FindChild("head", true);
    if (head.IsEmpty()) {
        return mPhyPose.mPos;
    }
    // The point is moved 0.13 along the head node's own x axis, so it follows the head as it
    // turns.
    return head.GetPos() + head.GetRot().Rotate(GVec3<float>(0.13f, 0.0f, 0.0f));
}

void CEntityState::SetVehicle(IEntityVehicle* vehicle) {
    // mHeldVehicle is the plain pointer to what mVehicle refers to, and other methods test one and
    // then use the other, so both change together. The vehicle attaches its objects last, when
    // this state already names it.
    mVehicle = vehicle;
    mHeldVehicle = mVehicle.Get();
    if (vehicle != nullptr) vehicle->AttachGfxObjects(this);
}

TWeaponRef CEntityState::GetWeapon(int32_t slot) const {
    if (slot < 0 || slot >= eWeaponCount) {
        return TWeaponRef();
    }
    return mWeapons[slot];
}

void CEntityState::SetWeapon(int32_t slot, CEntityWeapon* weapon) {
    if (slot >= 0 && slot < eWeaponCount) {
        mWeapons[slot] = weapon;
        // The slot just filled may be the current one, so the held weapon is brought up to date.
        HoldCurrentWeapon();
    }
}

void CEntityState::RemoveWeapon(int32_t slot) {
    if (slot < 0 || slot >= eWeaponCount) {
        return;
    }
    // The mesh is unlinked before its handle is replaced, while its frame can still be reached
    // through this slot. mCurrentSlot is not changed, even when it is the slot being emptied.
    mWeaponMeshes[slot].GetFrame().UnLink();
    mWeaponMeshes[slot] = gfxScnObj();
    mWeapons[slot].Reset();
    HoldCurrentWeapon();
}

void CEntityState::SelectWeapon(int32_t slot) {
    // eWeaponNone passes this test: it hides all weapon meshes and shows none.
    if (slot < eWeaponNone || slot >= eWeaponCount) {
        return;
    }
    for (gfxScnObj& mesh : mWeaponMeshes) {
        mesh.SetVisible(false, true);
    }
    if (slot >= 0) {
        mWeaponMeshes[slot].SetVisible(true, true);
    }
    mMuzzleHelpers[0] = gfxScnFrame();
    mMuzzleHelpers[1] = gfxScnFrame();
    // Coming from no weapon, the new slot also becomes the previous one, so that a return to the
    // previous slot has somewhere to go. Otherwise it is the slot being left: going from
    // eWeaponPrimary0 to eWeaponPrimary1 keeps eWeaponPrimary0.
    mPreviousSlot = mCurrentSlot == eWeaponNone ? slot : mCurrentSlot;
    mCurrentSlot = slot;
    HoldCurrentWeapon();
    if (slot == eWeaponPrimary0 || slot == eWeaponPrimary1) {
        mLastPrimarySlot = slot;
    }
}

// Turns a slot or a code into a slot without selecting it. With eWeaponPrimary1 used last, code 1
// gives eWeaponUnderslung1. A result outside the slots becomes eWeaponNone, but the slot returned
// may be empty, which the caller has to check.
int32_t CEntityState::ResolveWeaponSet(bool slotGiven, int32_t value) const {
    int32_t slot = value;
    if (!slotGiven) {
        switch (value) {
            case 0:
                slot = mLastPrimarySlot;
                break;
            case 1:
                slot = mLastPrimarySlot == eWeaponPrimary1 ? eWeaponUnderslung1 : eWeaponUnderslung0;
                break;
            case 2:
                slot = mPreviousSlot;
                break;
            default:
                break;
        }
    }
    return slot >= 0 && slot < eWeaponCount ? slot : int32_t(eWeaponNone);
}

CEntityWeapon* CEntityState::GetWeaponByTemplateIndex(int32_t index) const {
    for (const TWeaponRef& weapon : mWeapons) {
        if (weapon && weapon.Get()->mTemplateIndex == index) {
            return weapon.Get();
        }
    }
    return nullptr;
}

void CEntityState::SetWeaponMesh(int32_t slot, const gfxScnObj& mesh) {
    if (slot >= 0 && slot < eWeaponCount) {
        mWeaponMeshes[slot] = mesh;
    }
}

const gfxScnObj& CEntityState::GetWeaponMesh(int32_t slot) const {
    // One shared empty object answers a slot out of range, so the returned reference stays valid.
    static const gfxScnObj kNone;
    return (slot >= 0 && slot < eWeaponCount) ? mWeaponMeshes[slot] : kNone;
}

uint32_t CEntityState::GetWeaponMeshCount() const {
    uint32_t count = 0;
    for (const gfxScnObj& mesh : mWeaponMeshes) {
        count += mesh.IsEmpty() ? 0u : 1u;
    }
    return count;
}

void CEntityState::SetGfxScnObj(int32_t type, const gfxScnObj& object) {
    if (type < 0 || type >= eMeshCount) {
        return;
    }
    mObjects[type] = object;
    // Must follow the assignment, since it reads mObjects to refresh mHasMainMeshes.
    NoteMainMeshes();
    SetObjAmbientColor(mObjects[type], gal::TColor(0.5f, 0.5f, 0.5f, 1.0f));
    if (type == eMeshCharacter || type == eMeshCharacterLow) {
        // The two character mesh types serve as indices into the helper cache. The entry is
        // emptied because its node belongs to the mesh just replaced.
        mMuzzleHelpers[type] = gfxScnFrame();
    }
    const bool startsHidden = type == eMeshCharacterLow || type == eMeshDestroyed || type == eMeshDestroyedLow;
    mObjects[type].SetVisible(mVisible && !startsHidden, true);
}

const gfxScnObj& CEntityState::GetGfxScnObj(int32_t type) const {
    static const gfxScnObj kNone;
    return (type >= 0 && type < eMeshCount) ? mObjects[type] : kNone;
}

int32_t CEntityState::GetMeshType() const {
    if (mVehicle) {
        return GetVehicleMeshType();
    }
    return mLowDetail ? eMeshCharacterLow : eMeshCharacter;
}

// Picks the vehicle mesh to show from those present. The inside view wins when asked for and
// loaded, then the full mesh or its low version by detail level. Without a full mesh the low one
// is used at any distance, and the inside mesh is the last resort, which may be empty.
const gfxScnObj& CEntityState::GetVehicleObject() const {
    const gfxScnObj& full = mObjects[eMeshVehicle];
    const gfxScnObj& low = mObjects[eMeshVehicleLow];
    const gfxScnObj& inside = mObjects[eMeshVehicleFirstPerson];
    if (mFirstPersonVehicle && !inside.IsEmpty()) {
        return inside;
    }
    if (!full.IsEmpty()) {
        return mLowDetail && !low.IsEmpty() ? low : full;
    }
    return !low.IsEmpty() ? low : inside;
}

int32_t CEntityState::GetVehicleMeshType() const {
    if (mFirstPersonVehicle) {
        return eMeshVehicleFirstPerson;
    }
    return mLowDetail ? eMeshVehicleLow : eMeshVehicle;
}

// Recomputes whether there is any character or vehicle mesh. It walks the types from
// eMeshCharacter to eMeshVehicleFirstPerson by number, so these have to stay consecutive, and it
// must run after each change to one of them.
void CEntityState::NoteMainMeshes() {
    mHasMainMeshes = false;
    for (int32_t type = eMeshCharacter; type <= eMeshVehicleFirstPerson; ++type) {
        mHasMainMeshes = mHasMainMeshes || !mObjects[type].IsEmpty();
    }
}

const gfxScnObj& CEntityState::GetMainObject() const {
    return HasVehicleMesh() ? GetVehicleObject() : GetCharacterObject();
}

GPosQuat<float> CEntityState::GetSceneObjectPose() const { return GetMainObject().GetFrame().GetPosRot(); }

void CEntityState::SetVisible(bool visible) {
    mVisible = visible;
    UpdateAmbientColor();
    // Everything is hidden first and the meshes in use are shown afterwards, so nothing stays
    // visible from an earlier detail level, view or vehicle.
    for (int32_t type = 0; type <= eMeshDestroyedLow; ++type) {
        mObjects[type].SetVisible(false, true);
    }
    gfxScnObj& shadow = mObjects[eMeshShadow];
    shadow.SetCullable(true, true);
    shadow.SetVisible(false, true);
    if (visible) {
        const bool vehicleMesh = HasVehicleMesh();
        // The rider's mesh stays hidden when the vehicle asks for it. mVehicle is tested before
        // mHeldVehicle is used, since a vehicle mesh can exist without a vehicle.
        if (!(vehicleMesh && mVehicle && mHeldVehicle->HidesRiderMesh())) {
            gfxScnObj character = GetCharacterObject();
            character.SetVisible(true, true);
            // The player's mesh is the one kept out of culling.
            character.SetCullable(GetEntityType() != eEntityPlayer, true);
        }
        if (vehicleMesh) {
            gfxScnObj shown = GetVehicleObject();
            shown.SetVisible(true, true);
            // Showing the vehicle shows what hangs under it: the character
            // mesh not in use is hidden again.
            if (mVehicle && mHeldVehicle->HasGunnerNode() && !mObjects[eMeshCharacter].IsEmpty() &&
                !mObjects[eMeshCharacterLow].IsEmpty()) {
                const bool low = GetCharacterObject().Get() == mObjects[eMeshCharacterLow].Get();
                mObjects[low ? eMeshCharacter : eMeshCharacterLow].SetVisible(false, true);
            }
        }
    }
    if (!shadow.IsEmpty()) {
        shadow.SetVisible(true, true);
    }
    // With no weapon selected the weapon meshes are left alone; SelectWeapon hid them when it took
    // eWeaponNone.
    if (mCurrentSlot != eWeaponNone) {
        for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
            mWeaponMeshes[slot].SetVisible(visible && slot == mCurrentSlot, true);
        }
    }
}

void CEntityState::UpdateLOD(float distance) {
    // Without any low mesh there is nothing to switch to, so the flag is dropped and the distance
    // is not looked at.
    if (mObjects[eMeshCharacterLow].IsEmpty() && mObjects[eMeshVehicleLow].IsEmpty()) {
        mLowDetail = false;
        return;
    }
    // A NaN distance would compare as near and could switch the mesh, so the present detail level
    // is kept.
    if (std::isnan(distance)) {
        return;
    }
    const bool low = distance >= mLODDistance;
    if (low == mLowDetail) {
        return;
    }
    // Fetched before the flag changes, because GetCharacterObject answers by mLowDetail.
    const gfxScnObj previous = GetCharacterObject();
    mLowDetail = low;
    const gfxScnObj& current = GetCharacterObject();
    if (GetEntityType() != eEntityPlayer && !mObjects[eMeshCharacter].IsEmpty() &&
        !mObjects[eMeshCharacterLow].IsEmpty()) {
        gfxScnFrame prop = current.GetFrame().FindChild("Prop1", true);
        if (!prop.IsEmpty()) {
            for (gfxScnObj& mesh : mWeaponMeshes) {
                if (!mesh.IsEmpty()) {
                    // Unlinking leaves the world pose as the local one: the
                    // weapon hangs at the new prop as it did at the old.
                    mesh.GetFrame().UnLink();
                    prop.Link(mesh.GetFrame());
                    mesh.GetFrame().SetLocalPosRot(GVec3<float>(0.0f, 0.0f, 0.0f), GQuat(0.0f, 0.0f, 0.0f, 1.0f));
                }
            }
        }
        // The mesh coming into use takes over the pose of the one going out, so the character does
        // not jump at the switch.
        current.GetFrame().SetPosRot(previous.GetFrame().GetPosRot());
    }
    SetVisible(mVisible);
}

const gfxScnObj& CEntityState::GetCharacterObject() const {
    // The entity's type last: most characters have no low-detail mesh shown.
    const bool low = mLowDetail && !mObjects[eMeshCharacterLow].IsEmpty() && GetEntityType() != eEntityPlayer;
    return mObjects[low ? eMeshCharacterLow : eMeshCharacter];
}

void CEntityState::SetVisualPosQuat(int32_t type, const GPosQuat<float>& pose) {
    if (type >= 0 && type < eMeshCount) {
        // Two poses are kept for each mesh type: the newest at index 1 and the one before it at
        // index 0. Each call shifts them, so calling twice with one pose makes both equal.
        mVisualPoses[type][0] = mVisualPoses[type][1];
        mVisualPoses[type][1] = pose;
    }
}

const GPosQuat<float>& CEntityState::GetVisualPosQuat(int32_t type, bool previous) const {
    const int32_t t = (type >= 0 && type < eMeshCount) ? type : 0;
    return mVisualPoses[t][previous ? 0 : 1];
}

void CEntityState::PlaceMeshes(const GPosQuat<float>& pose) {
    if (HasVehicleMesh()) {
        // All vehicle meshes are moved, shown or not, so a change of view or detail level finds
        // them in place. Of the character meshes only the one in use is moved, and UpdateLOD
        // carries the pose across.
        for (int32_t type : {eMeshVehicleFirstPerson, eMeshVehicle, eMeshVehicleLow}) {
            mObjects[type].GetFrame().SetPosRot(pose);
        }
    } else {
        GetCharacterObject().GetFrame().SetPosRot(pose);
    }
}

void CEntityState::AddMuzzle(uint32_t muzzleClass, int32_t meshType, const gfxScnObj& object) {
    if (muzzleClass >= kMuzzleClasses) {
        return;
    }
    const CEntityWeapon* weapon = GetCurrentWeapon();
    // The weapon's scale and the state's multiply: 1.5 and 2 give 3. SetMuzzleScale uses the same
    // product when it rescales the muzzles.
    const float scale = (weapon != nullptr ? weapon->mMuzzleScale : 1.0f) * mMuzzleScale;
    gfxScnObj muzzle = object;
    muzzle.GetFrame().SetScale(GVec3<float>(scale, scale, scale));
    muzzle.SetVisible(false, true);
    mMuzzles[muzzleClass].push_back(TMuzzle{muzzle, meshType});
    // A flash in progress is ended, because mFlashIndex counts muzzles in the lists and one of
    // these has just changed.
    mFlashActive = false;
}

uint32_t CEntityState::GetCurrentMuzzleClass() const {
    // Classes 0 and 1 are used on foot, 2 and 3 with a vehicle, and the odd ones belong to
    // eWeaponPrimary1. With a vehicle and eWeaponPrimary1 current the class is 3.
    return (mVehicle ? 2u : 0u) + (mCurrentSlot == eWeaponPrimary1 ? 1u : 0u);
}

namespace {

// Character muzzles hang under mesh 0; a vehicle's under its mesh in use.
int32_t MuzzleMeshTypeInUse(const CEntityState& state) {
    return state.GetVehicle() != nullptr ? state.GetVehicleMeshType() : static_cast<int32_t>(eMeshCharacter);
}

}  // namespace

// Starts or stops a flash without touching any mesh; the change shows at the next UpdateMuzzle.
void CEntityState::SetMuzzleVisibility(bool on) {
    if (!on) {
        mFlashActive = false;
        return;
    }
    const int32_t inUse = MuzzleMeshTypeInUse(*this);
    int32_t n = 0;
    for (const TMuzzle& muzzle : mMuzzles[GetCurrentMuzzleClass()]) {
        // Only muzzles on the mesh in use are counted, and mFlashIndex is a position among these,
        // not an index into the list. UpdateMuzzle counts the same way.
        n += muzzle.mMeshType == inUse ? 1 : 0;
    }
    mFlashFramesLeft = 2;
    if (n == 0) {
        // Nothing to flash.
        mFlashActive = false;
        return;
    }
    // Which flash shows is a look: the level's effects draw it.
    int32_t index = static_cast<int32_t>(
        RandomUnsigned(EffectsRandom(mEntity != nullptr ? mEntity->mLevel : nullptr), 0, static_cast<uint32_t>(n - 1)));
    // Avoids showing the same flash twice running: with three muzzles, drawing 2 again gives 0.
    // With a single muzzle the step leads back to 0, so it is reused.
    if (index == mFlashIndex) {
        index = (index + 1) % n;
    }
    mFlashIndex = index;
    mFlashActive = true;
}

void CEntityState::UpdateMuzzle() {
    const int32_t inUse = MuzzleMeshTypeInUse(*this);
    const uint32_t muzzleClass = GetCurrentMuzzleClass();
    int32_t shown = -1;
    if (mFlashActive) {
        int32_t last = -1;
        int32_t position = 0;
        const std::vector<TMuzzle>& list = mMuzzles[muzzleClass];
        for (int32_t i = 0; i < static_cast<int32_t>(list.size()); ++i) {
            if (list[i].mMeshType != inUse) {
                continue;
            }
            last = i;
            if (position++ == mFlashIndex) {
                shown = i;
            }
        }
        // The mesh in use or the muzzle class may have changed since the flash was picked, leaving
        // fewer muzzles than mFlashIndex. The last fitting one is shown then.
        if (shown < 0) {
            shown = last;
        }
    }
    // Goes through all classes, not just the current one, so a flash left on by another weapon or
    // vehicle is switched off.
    for (uint32_t c = 0; c < kMuzzleClasses; ++c) {
        for (int32_t i = 0; i < static_cast<int32_t>(mMuzzles[c].size()); ++i) {
            mMuzzles[c][i].mObject.SetVisible(c == muzzleClass && i == shown, true);
        }
    }
    if (mFlashActive) {
        // A flash lasts two calls. The first finds 2 frames left and lowers them to 1; the second
        // still shows the flash but ends it, and the third hides the mesh.
        if (mFlashFramesLeft < 2) {
            mFlashActive = false;
        }
        --mFlashFramesLeft;
    }
}

void CEntityState::RemoveAllMuzzles() {
    for (std::vector<TMuzzle>& list : mMuzzles) {
        for (TMuzzle& muzzle : list) {
            muzzle.mObject.SetVisible(false, true);
            muzzle.mObject.GetFrame().UnLink();
        }
        list.clear();
    }
}

void CEntityState::SetMuzzleScale(float scale) {
    // A value that is not finite is ignored, and an unchanged one saves the walk over all muzzles.
    if (scale == mMuzzleScale || !std::isfinite(scale)) {
        return;
    }
    mMuzzleScale = scale;
    const CEntityWeapon* weapon = GetCurrentWeapon();
    const float s = scale * (weapon != nullptr ? weapon->mMuzzleScale : 1.0f);
    for (std::vector<TMuzzle>& list : mMuzzles) {
        for (TMuzzle& muzzle : list) {
            muzzle.mObject.GetFrame().SetScale(GVec3<float>(s, s, s));
        }
    }
}

void CEntityState::SetStoredWeapon(int32_t slot, CEntityWeapon* weapon) {
    if (slot >= 0 && slot < eWeaponCount) {
        mStoredWeapons[slot] = weapon;
        mStoredChanged = true;
    }
}

TWeaponRef CEntityState::GetStoredWeapon(int32_t slot) const {
    return (slot >= 0 && slot < eWeaponCount) ? mStoredWeapons[slot] : TWeaponRef();
}

// Moves weapons and meshes out of the slots and remembers the current slot; the muzzle lists are
// copied and also stay in use. Whatever was stored before is overwritten, so a second call without
// a RestoreWeapons in between would store the emptied slots.
void CEntityState::StoreCurrentWeapons() {
    mStoredSlot = mCurrentSlot;
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        mStoredWeapons[slot] = mWeapons[slot];
        mWeapons[slot].Reset();
        mStoredWeaponMeshes[slot] = mWeaponMeshes[slot];
        mWeaponMeshes[slot] = gfxScnObj();
        // The mesh has already moved to the stored array, so it is hidden and unlinked through
        // that handle.
        mStoredWeaponMeshes[slot].SetVisible(false, true);
        mStoredWeaponMeshes[slot].GetFrame().UnLink();
    }
    for (uint32_t c = 0; c < kMuzzleClasses; ++c) {
        mStoredMuzzles[c] = mMuzzles[c];
    }
    HoldCurrentWeapon();
}

void CEntityState::RestoreWeapons() {
    gfxScnFrame prop = GetCharacterObject().GetFrame().FindChild("Prop1", true);
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        mWeapons[slot] = mStoredWeapons[slot];
        mStoredWeapons[slot].Reset();
        mWeaponMeshes[slot] = mStoredWeaponMeshes[slot];
        mStoredWeaponMeshes[slot] = gfxScnObj();
        // The meshes were unlinked when stored and are hung at the hand node of the character mesh
        // in use. If the node is missing they stay unlinked.
        if (!mWeaponMeshes[slot].IsEmpty() && !prop.IsEmpty()) {
            prop.Link(mWeaponMeshes[slot].GetFrame());
        }
    }
    for (uint32_t c = 0; c < kMuzzleClasses; ++c) {
        mMuzzles[c] = mStoredMuzzles[c];
    }
    // A changed set keeps the meshes it has; the factory rebuilds them.
    mStoredChanged = false;
    const int32_t slot = mStoredSlot;
    // Set before SelectWeapon runs, so that mPreviousSlot becomes the restored slot and not the
    // one used in the meantime.
    mCurrentSlot = slot;
    HoldCurrentWeapon();
    SelectWeapon(slot);
}

void CEntityState::Reload() {
    if (CEntityWeapon* weapon = GetCurrentWeapon()) {
        weapon->Reload();
    }
}

uint32_t CEntityState::GetLoadedBullets() const {
    const CEntityWeapon* weapon = GetCurrentWeapon();
    return weapon != nullptr ? weapon->mLoadedBullets : 0;
}

uint32_t CEntityState::BulletsLeft() const {
    const CEntityWeapon* weapon = GetCurrentWeapon();
    return weapon != nullptr ? weapon->mLoadedBullets + weapon->mSpareBullets : 0;
}

// Describes the weapons this entity offers: its first primary and that one's under-slung weapon.
// The distance is squared and is 0 when nobody asks.
void CEntityState::GetPickupWeaponInfo(const CEntityImpl* asker, TPickupWeaponInfo& out) const {
    out.mWeapons[0] = mWeapons[eWeaponPrimary0];
    out.mWeapons[1] = mWeapons[eWeaponUnderslung0];
    out.mDistanceSq = 0.0f;
    if (asker != nullptr) {
        const GVec3<float> d = asker->mState.GetPhyPosQuat().mPos - mPhyPose.mPos;
        out.mDistanceSq = Dot(d, d);
    }
    out.mEntity = CEntity(mEntity);
    out.mId = mEntity != nullptr ? mEntity->mId : 0;
}

void CEntityState::RemoveVehicleMuzzles() {
    // Classes 2 and 3 are the ones GetCurrentMuzzleClass gives with a vehicle.
    mMuzzles[2].clear();
    mMuzzles[3].clear();
}

bool CEntityState::PickupAmmoRefill(const TPickupWeaponInfo& info) {
    bool refilled = false;
    for (const TWeaponRef& held : mWeapons) {
        CEntityWeapon* weapon = held.Get();
        if (weapon == nullptr) {
            continue;
        }
        CEntityWeapon* source = nullptr;
        for (const TWeaponRef& offered : info.mWeapons) {
            CEntityWeapon* candidate = offered.Get();
            // Ammunition passes only between weapons of the same name. The weapon itself is ruled
            // out as a source, since its own bullets would be counted twice and then cleared.
            if (candidate != nullptr && candidate != weapon && candidate->mName == weapon->mName) {
                source = candidate;
                break;
            }
        }
        if (source == nullptr) {
            continue;
        }
        // Computed in 64 bits so that neither product nor sum can wrap. With 4 cartridges of 30
        // the room is 120: holding 100 spare and taking 20 loaded and 60 spare makes 180, so 120
        // are kept. The source is emptied all the same, and the loaded bullets of the receiver do
        // not change.
        const uint64_t room = static_cast<uint64_t>(weapon->mCartridgeCapacity) * weapon->mMaxCartridges;
        const uint64_t total = static_cast<uint64_t>(weapon->mSpareBullets) + source->mLoadedBullets +
                               source->mSpareBullets;
        weapon->mSpareBullets = static_cast<uint32_t>(std::min(room, total));
        source->mLoadedBullets = 0;
        source->mSpareBullets = 0;
        refilled = true;
    }
    return refilled;
}

// Puts the wreck in place of the intact mesh, and does nothing when there is none. An entity with
// a vehicle mesh swaps the two pairs; otherwise the wreck takes over the character slots.
void CEntityState::ShowDestroyedMesh() {
    if (mObjects[eMeshDestroyed].IsEmpty()) {
        return;
    }
    if (!mObjects[eMeshVehicle].IsEmpty()) {
        // A swap keeps the intact meshes in the destroyed slots, so a second call would bring them
        // back.
        std::swap(mObjects[eMeshVehicle], mObjects[eMeshDestroyed]);
        std::swap(mObjects[eMeshVehicleLow], mObjects[eMeshDestroyedLow]);
        NoteMainMeshes();
        for (int32_t type : {eMeshVehicle, eMeshVehicleLow, eMeshDestroyed, eMeshDestroyedLow}) {
            mObjects[type].SetVisible(false, true);
        }
        const int32_t inUse = mLowDetail && !mObjects[eMeshVehicleLow].IsEmpty() ? eMeshVehicleLow : eMeshVehicle;
        mObjects[inUse].SetVisible(true, true);
        return;
    }
    const bool visible = mVisible;
    // Hides the old meshes while they can still be reached through the slots. The wish for
    // visibility is saved above because this call overwrites mVisible.
    SetVisible(false);
    // The pose is read before the character slots are overwritten, so the wreck stands where the
    // character stood. Without a character mesh the wreck keeps its own.
    const GPosQuat<float> pose = mObjects[eMeshCharacter].IsEmpty()
                                     ? mObjects[eMeshDestroyed].GetFrame().GetPosRot()
                                     : mObjects[eMeshCharacter].GetFrame().GetPosRot();
    mObjects[eMeshCharacter] = mObjects[eMeshDestroyed];
    mObjects[eMeshCharacterLow] = mObjects[eMeshDestroyedLow];
    mObjects[eMeshDestroyed] = gfxScnObj();
    mObjects[eMeshDestroyedLow] = gfxScnObj();
    NoteMainMeshes();
    // The kept helper nodes belong to the meshes just replaced and must be looked up anew.
    mMuzzleHelpers[0] = gfxScnFrame();
    mMuzzleHelpers[1] = gfxScnFrame();
    for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
        mObjects[type].GetFrame().SetPosRot(pose);
    }
    SetVisible(visible);
}

void CEntityState::UpdateShadow() {
    gfxScnObj& shadow = mObjects[eMeshShadow];
    if (shadow.IsEmpty()) {
        return;
    }
    if (!mOnFloor) {
        shadow.SetVisible(false, true);
        return;
    }
    shadow.SetVisible(true, true);
    GPosQuat<float> pose;
    pose.mPos = mPhyPose.mPos;
    // The shadow lies 0.05 above the floor, clear of its surface: at a height of 10 with the floor
    // 1 below, it is placed at 9.05.
    pose.mPos.z = mPhyPose.mPos.z - mPhy2Floor + 0.05f;
    // The rotation taking the up axis onto the floor normal.
    GVec3<float> n = mFloorNormal;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero or non-finite normal gives no direction, and the shadow keeps the default rotation.
    if (length > 1e-6f && std::isfinite(length)) {
        n = GVec3<float>(n.x / length, n.y / length, n.z / length);
        const GVec3<float> axis(-n.y, n.x, 0.0f);  // (0, 0, 1) x n
        const float sinAngle = std::sqrt(axis.x * axis.x + axis.y * axis.y);
        if (sinAngle > 1e-6f) {
            // The length of the axis is the sine of the angle and n.z its cosine. A normal of
            // (0.6, 0, 0.8) gives the axis (0, 0.6, 0) and atan2(0.6, 0.8), about 0.64 radians or
            // 37 degrees.
            const float angle = std::atan2(sinAngle, n.z);
            pose.mQuat = GQuat::FromAxisAngle(GVec3<float>(axis.x / sinAngle, axis.y / sinAngle, 0.0f), angle);
        } else if (n.z < 0.0f) {
            pose.mQuat = GQuat::FromAxisAngle(GVec3<float>(1.0f, 0.0f, 0.0f), 3.14159265f);
        }
    }
    shadow.GetFrame().SetPosRot(pose);
}

void CEntityState::SetAmbientColor(const gal::TColor& colour, bool force) {
    // SetGfxScnObj gives a new mesh a plain grey, so an unchanged colour reaches that mesh only
    // when forced, or through SetVisible.
    if (colour == mAmbientColor && !force) {
        return;
    }
    mAmbientColor = colour;
    UpdateAmbientColor();
}

// Colours only the meshes in use. SetVisible calls it for that reason, so a mesh brought in by
// UpdateLOD gets the current colour.
void CEntityState::UpdateAmbientColor() {
    SetObjAmbientColor(GetCharacterObject(), mAmbientColor);
    if (HasVehicleMesh()) {
        SetObjAmbientColor(GetVehicleObject(), mAmbientColor);
    }
    if (mCurrentSlot >= 0 && mCurrentSlot < eWeaponCount) {
        SetObjAmbientColor(mWeaponMeshes[mCurrentSlot], mAmbientColor);
    }
}

void CEntityState::GetLaserPosDirection(GVec3<float>& direction, GVec3<float>& position) const {
    const gfxScnObj& mesh = GetWeaponMesh(mCurrentSlot);
    const char* helperName = GetEntityType() == eEntityPlayer ? "helper_laser_hg" : "helper_laser_lw";
    const gfxScnFrame helper = mesh.IsEmpty() ? gfxScnFrame() : mesh.GetFrame().FindChild(helperName, true);
    if (!helper.IsEmpty()) {
        position = helper.GetPos();
        // A quarter turn about the helper's x axis, which brings the local (0, -1, 0) of the next
        // step onto its z axis.
        const GQuat rotation = helper.GetRot() * GQuat(-0.70710678f, 0.0f, 0.0f, 0.70710678f);
        direction = rotation.Rotate(GVec3<float>(0.0f, -1.0f, 0.0f));
        return;
    }
    position = GetShootOrigin();
    // Without a helper the beam starts at the shoot origin, but its direction is taken from the
    // body position to the look-at point. With no valid eyes, or a length that cannot be divided
    // by, the body's forward direction is used.
    const GVec3<float> toLookAt = GetLookAt(false) - mPhyPose.mPos;
    const float length = Length(toLookAt);
    direction = (mEyeValid && length > 0.0f && std::isfinite(length)) ? toLookAt * (1.0f / length) : GetForward();
}

void CEntityState::EnableLogicVolumes(int32_t enable) {
    // Values other than 0 and 1 leave the volumes as they are. The physics shape in mGeom is not
    // affected by this switch.
    if (enable != 0 && enable != 1) {
        return;
    }
    for (phy::CGeom* geom : {mLogicSphere, mTargetVolume}) {
        if (geom != nullptr) {
            geom->SetEnabled(enable == 1);
        }
    }
}

uint32_t CEntityState::ForgetEntity(const CEntity& gone) {
    uint32_t cleared = 0;
    for (CEntity* handle : {&mContactEntity, &mLaserTarget, &mLastTouched}) {
        // Empty handles are passed over, so they are neither compared nor counted.
        if (*handle && *handle == gone) {
            *handle = CEntity();
            ++cleared;
        }
    }
    if (mVehicle) {
        // The vehicle's own handles are cleared too and added to the count.
        cleared += mHeldVehicle->ForgetEntity(gone);
    }
    return cleared;
}

}  // namespace GR4
}  // namespace vdl
