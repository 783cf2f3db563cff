// Kinds and small records shared by the entities, their parts and the level.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

using TEntityName = krt::HashString<krt::CHStrMgrNS>;

enum EEntityType : int32_t {
    eEntityPlayer = 0,
    eEntityAlly = 1,
    eEntityEnemy = 2,
    eEntityNetworkPlayer = 3,
    eEntityNetworkProjectile = 4,
    eEntityPickupItem = 5,
    eEntityAIProjectile = 6,
    eEntityPlayerProjectile = 7,
    eEntityExplosive = 8,
    eEntityNone = 10,
};

enum EPuppeteerType : int32_t {
    ePuppeteerItem = 0,
    ePuppeteerExplosive = 1,
    ePuppeteerCollision = 2,
    ePuppeteerCharacter = 3,
    ePuppeteerAnimator = 4,
    ePuppeteerProjectile = 5,
};

enum EControllerType : int32_t {
    eControllerAI = 0,
    eControllerCorpse = 1,
    eControllerPlayer = 2,
    eControllerProjectile = 3,
    eControllerNetPlayer = 4,
    eControllerNetCorpse = 5,
    eControllerNetProjectile = 6,
};

enum EAlertness : int32_t {
    eAlertnessSleeping = 1,
    eAlertnessAwake = 2,
    eAlertnessAlerted = 3,
};

enum EAlertnessChangeCause : int32_t {
    eAlertCausePlayerCreated = 0,
    eAlertCausePickupCreated = 1,
    eAlertCauseAllyCreated = 2,
    eAlertCauseExplosiveCreated = 3,
    eAlertCauseProjectileCreated = 4,
    eAlertCauseTargetVisible = 5,
    eAlertCauseHitReceived = 6,
    eAlertCauseStage = 7,
    eAlertCausePickupPicked = 8,
    eAlertCauseAIParam = 9,
    eAlertCauseAllyEnabled = 10,
    eAlertCauseSoundHeard = 11,
    eAlertCauseLaserDetection = 12,
    eAlertCauseNone = -1,
};

// Weapon slots; 7 is the hand grenade.
enum EWeapon : int32_t {
    eWeaponNone = -1,
    eWeaponPrimary0 = 0,
    eWeaponPrimary1 = 1,
    eWeaponSecondary = 2,
    eWeaponUnderslung0 = 3,
    eWeaponSlot4 = 4,
    eWeaponSlot5 = 5,
    eWeaponSlot6 = 6,
    eWeaponHandGrenade = 7,
    eWeaponUnderslung1 = 8,
    eWeaponCount = 9,
};

// Scene objects of an entity: 0 character, 1 character low detail, 2 vehicle,
// 3 vehicle low detail, 4 vehicle first person, 5 and 6 destroyed vehicle,
// 7 shadow.
enum EMeshType : int32_t {
    eMeshCharacter = 0,
    eMeshCharacterLow = 1,
    eMeshVehicle = 2,
    eMeshVehicleLow = 3,
    eMeshVehicleFirstPerson = 4,
    eMeshDestroyed = 5,
    eMeshDestroyedLow = 6,
    eMeshShadow = 7,
    eMeshCount = 8,
};

enum EWeaponClass : int32_t {
    eWeaponClassNone = -1,
    eWeaponClassPistol = 0,
    eWeaponClassAssault = 1,
    eWeaponClassAssaultHeavy = 2,
    eWeaponClassSniper = 3,
    eWeaponClassRocket = 4,
    eWeaponClassGrenade = 5,
    eWeaponClassGrenadeLauncher = 6,
    eWeaponClassKnife = 7,
    eWeaponClassShotgun = 8,
    eWeaponClassExplosion = 9,
    eWeaponClassC4Explosive = 10,
    eWeaponClassC4Detonator = 11,
    eWeaponClassOnTouch = 12,
    eWeaponClassAirStrike = 13,
};

// The weapon class of a "class" name, eWeaponClassNone for another name.
int32_t GetWeaponClassFromName(const TEntityName& name);
// The name of a weapon class; "UnkownClass" outside the table.
const char* GetWeaponClassName(int32_t weaponClass);

// The entity type's name as logs write it ("player", "ally", "enemy",
// "network_player", "network_projectile", "pickup_item", "ai_projectile",
// "player_projectile", "explosive"); "none" for any other value.
const char* GetEntityTypeName(int32_t type);

// What the level's log notes the first time it happens in a level.
enum class EFirst : uint8_t {
    Entity = 0,    // an entity of a template made
    Shot = 1,      // a weapon fired
    Pickup = 2,    // a pick-up taken
    Boarding = 3,  // a vehicle boarded
};

// The kind's name as the log writes it ("entity", "shot", "pickup", "boarding").
const char* GetFirstName(EFirst kind);

inline bool IsBulletClass(int32_t weaponClass) {
    return (weaponClass >= eWeaponClassPistol && weaponClass <= eWeaponClassSniper) ||
           weaponClass == eWeaponClassShotgun;
}

enum EAISound : int32_t {
    eAISoundNone = -1,
    eAISoundPlayerShoot = 0,
    eAISoundPlayerProjectile = 1,
    eAISoundPlayerStep = 2,
    eAISoundPlayerStepCrouch = 3,
    eAISoundAllyShoot = 4,
};

enum EShootOriginMode : int32_t {
    eShootOriginBody = 0,
    eShootOriginMuzzle = 1,
    eShootOriginHeadingOffset = 2,
    eShootOriginOffset = 3,
    eShootOriginPoint = 4,
};

}  // namespace GR4
}  // namespace vdl
