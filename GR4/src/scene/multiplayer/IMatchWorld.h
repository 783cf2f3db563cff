// The match logic's only path to its device: the level and its entities, the
// HUD, the front end's settings and states, the statistics, the match
// configuration and the score board. A level's match implements it over the
// real objects (CLevelMatchWorld); tests and benchmarks run several devices
// in one process, each with a world of its own. Main thread only.
//
// Entities are named by a world key: not 0, it stands for one entity for as
// long as that entity is in the level, whatever id the match gives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/controllers/NetFeeds.h"
#include "scene/controllers/PlayerRules.h"
#include "scene/multiplayer/MatchMessages.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CMatchConfig;
class CScoreBoard;
struct THUDMultiplayerInfo;

using TMatchEntity = uint32_t;  // 0: none
// The weapon slots of an entity.
constexpr uint32_t kMatchWeaponSlots = 9;

// What the match reads of an entity.
struct TMatchEntityInfo {
    uint32_t id = 0;
    GPosQuat<float> pose;
    float speed = 0.0f;      // current movement speed; moving when above 0
    float life = 0.0f;
    float maxLife = 0.0f;
    float floorHeight = 0.0f;  // from the body's centre down to its feet
    bool removalPending = false;
    std::string name;
    uint8_t flags = 0;  // as TCreatePlayerInfo's: bit 0 crouched, 1 aim mode, 2 secondary mode
    int32_t weapons[2] = {-1, -1};  // template indexes in slots 0 and 1
    uint32_t selectedSlot = 0;
    // The selected slot's weapon: template (-1 none), rounds loaded and spare.
    int32_t selectedWeapon = -1;
    uint32_t loaded = 0;
    uint32_t spare = 0;
    // Every slot's weapon template, -1 for an empty slot.
    int32_t held[kMatchWeaponSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// What the match reads of a weapon template.
struct TMatchWeapon {
    int32_t weaponClass = 0;  // the weapon data's "class" (0 pistol ... 7 knife, 8 shotgun, 9 explosion)
    uint32_t capacity = 0;    // cartridge
    // The most one hit deals (the larger of "damage" and "damage_player"),
    // the headshot multiplier, and how far it reaches (metres; a blast's
    // outer radius).
    float damage = 0.0f;
    float headshotMultiplier = 1.0f;
    float range = 0.0f;
    // Ticks between two of its shots, 1 at least: the larger of its
    // "recharge" and its "fire_rate".
    uint32_t fireInterval = 1;
    // Its holder's walking factor ("player_speed_factor").
    float speedFactor = 1.0f;
    // A projectile weapon's: the template of the blast its projectile sets
    // off (-1: it launches none), the speed it leaves with along a straight
    // line (metres a tick; 0 for a thrown or lobbed one, whose speed follows
    // its target) and, for a lobbed one, how far it carries.
    int32_t blast = -1;
    float launchSpeed = 0.0f;
    // Kill icon and picture: normal, iPad, headshot. Pictures are file texts.
    int32_t icons[3] = {0, 0, 0};
    std::string pictures[3];
};

constexpr int32_t kWeaponClassRocket = 4;
constexpr int32_t kWeaponClassGrenade = 5;
constexpr int32_t kWeaponClassGrenadeLauncher = 6;
constexpr int32_t kWeaponClassKnife = 7;
constexpr int32_t kWeaponClassShotgun = 8;
constexpr int32_t kWeaponClassExplosion = 9;

// One weapon a pick-up holds: template (-1 none), rounds loaded and spare.
struct TMatchPickupWeapon {
    int32_t weapon = -1;
    uint16_t loaded = 0;
    uint16_t spare = 0;
};

// What the match reads of a weapon pick-up (entity type 5).
struct TMatchPickup {
    bool active = false;      // its item puppeteer's flag: an inactive pick-up cannot be taken
    uint32_t rounds = 0;      // loaded + spare of its weapons
    int32_t weapon = -1;      // its slot 0 weapon's template
    GPosQuat<float> pose;
    TMatchPickupWeapon weapons[2];  // slot 0 and slot 3 (the secondary mode)
};

class IMatchWorld {
public:
    virtual ~IMatchWorld() = default;

    // The device's match configuration and score board; null configuration:
    // none. Both outlive the match.
    virtual CMatchConfig* GetMatchConfig() = 0;
    virtual CScoreBoard& GetScoreBoard() = 0;

    // Level.
    virtual uint32_t GetElapsedTicks() const = 0;
    // The engine clock in milliseconds (wrapping; compare by subtraction): it
    // runs on while the level drops ticks its frames were too slow to run.
    virtual uint32_t GetClockMs() const = 0;
    virtual bool IsLoading() const = 0;
    // The logic map's spawn areas in order.
    virtual void GetSpawnAreas(std::vector<GPosQuat<float>>& out) const = 0;
    // The segment meets none of the level's geometry (entities left out):
    // the level's own ray query.
    virtual bool IsLineClear(const GVec3<float>& from, const GVec3<float>& to) const = 0;
    // The rules every player's controller plays by in this level.
    virtual TPlayerRules GetPlayerRules() const = 0;
    // The game's seeded generator; both bounds included.
    virtual uint32_t RandomUnsigned(uint32_t low, uint32_t high) = 0;
    virtual float RandomReal(float low, float high) = 0;
    virtual bool IsIPad() const = 0;

    // Entities. The created player holds the record's weapons (and their
    // secondary modes), the hand grenades, the selected slot, and its
    // controller: the local player's for `local`, else a network player's
    // configured for the record's session id.
    virtual TMatchEntity CreatePlayerEntity(const TCreatePlayerInfo& record, const char* name, bool local) = 0;
    // False for a key that names no entity in the level.
    virtual bool GetEntity(TMatchEntity entity, TMatchEntityInfo& out) const = 0;
    virtual void SetEntityId(TMatchEntity entity, uint32_t id) = 0;
    virtual void SetEntityLife(TMatchEntity entity, float life) = 0;
    // Queues the removal action; the entity leaves at its tick.
    virtual void RemoveEntity(TMatchEntity entity) = 0;
    // A network player's controller: false for any other entity.
    virtual bool IsNetPlayer(TMatchEntity entity) const = 0;
    virtual void SetNetPlayerGameId(TMatchEntity entity, uint8_t gamePlayerId) = 0;
    virtual void UpdateNetPlayerFromFlags(TMatchEntity entity, uint8_t flags) = 0;
    // What a remote player's copy takes from the match; null for any other
    // entity. Valid until the entity leaves the level.
    virtual INetPlayerFeed* GetNetPlayer(TMatchEntity entity) = 0;
    // A remote player's projectile of that id in the level; null for none.
    virtual INetProjectileFeed* GetNetProjectile(uint32_t id) = 0;
    // The hit as the entity state applies it (a network damage).
    virtual void ApplyDamage(TMatchEntity victim, TMatchEntity attacker, const TDamageInfo& damage) = 0;
    // The weapon-set intention action selecting `slot`.
    virtual void SelectWeaponSlot(TMatchEntity entity, uint32_t slot) = 0;
    // The teleport intention action to `position`.
    virtual void Teleport(TMatchEntity entity, const GVec3<float>& position) = 0;
    virtual void DisableControls(TMatchEntity entity) = 0;
    // The local player's current target (its awareness); 0 for none.
    virtual uint32_t GetLocalTargetId() const = 0;
    // Empties the hand-grenade slot of the level's pick-ups.
    virtual void EmptyPickupGrenades() = 0;
    virtual bool GetWeapon(int32_t index, TMatchWeapon& out) const = 0;
    // Pick-ups and grenades by entity id. False for an entity that is not in
    // the level or has a pending removal.
    virtual bool GetPickup(uint32_t id, TMatchPickup& out) const = 0;
    virtual void SetPickupActive(uint32_t id, bool active) = 0;
    // The ids of the level's pick-ups without a pending removal.
    virtual void GetPickups(std::vector<uint32_t>& out) const = 0;
    // The local player's corpse drops its weapons as one pick-up of id `id`;
    // false when it held none to drop.
    virtual bool DropWeapons(TMatchEntity local, uint32_t id) = 0;
    // A "pickup_weapon" entity at the record's pose with its id, the weapon
    // (and with `secondary` the secondary-mode weapon) and their rounds, its
    // blinking mesh; false when none could be made. The indexes name weapons.
    virtual bool CreatePickup(const TPickupWeaponRecord& record, bool secondary) = 0;
    // Rounds loaded and spare of the pick-up's slot 0 and slot 3 weapons.
    virtual void SetPickupRounds(uint32_t id, const uint16_t rounds[4]) = 0;
    // The taker's entity takes the pick-up now (a remote player killed before
    // his own exchange took place here).
    virtual void TakePickup(TMatchEntity taker, uint32_t pickup) = 0;
    // A projectile in the level: its pose and its puppeteer's velocity.
    virtual bool GetProjectile(uint32_t id, GPosQuat<float>& pose, GVec3<float>& velocity) const = 0;
    // The pick-up result action (type 36) for the taker's entity.
    virtual void PickupResult(TMatchEntity taker, uint32_t pickup, bool ammunitionOnly, bool granted) = 0;
    virtual bool IsEntityLive(uint32_t id) const = 0;
    // The removal action for the entity of that id, when there is one.
    virtual void RemoveEntityById(uint32_t id) = 0;
    // The throw-back result action (type 38) for the local player's entity.
    virtual void GrenadeReturnResult(TMatchEntity local, uint32_t grenade, bool granted) = 0;
    // An index of the multiplayer character library.
    virtual bool IsCharacter(int32_t index) const = 0;

    // HUD.
    virtual void SetHUDInfo(const THUDMultiplayerInfo& info) = 0;
    virtual void AddHUDPlayer(uint32_t entityId, const char* name, const GVec3<float>& position, bool friendly) = 0;
    virtual void RemoveHUDPlayer(uint32_t entityId) = 0;
    virtual void UpdateHUDPlayer(uint32_t entityId, const GVec3<float>& position, const GVec3<float>& local,
                                 bool target) = 0;
    virtual void SetHUDPlayerVisible(uint32_t entityId, bool visible) = 0;
    // A message of kind 3 for 150 ticks.
    virtual void AddHUDMessage(const char* text) = 0;
    // `victim` empty and `icon` -1 for a suicide.
    virtual void AddHUDKill(const char* killer, const char* victim, int32_t icon) = 0;
    virtual void ResetHUD() = 0;

    // Front end.
    virtual void QueueAction(const char* action) = 0;
    virtual void RaiseAction(const char* action) = 0;
    virtual float GetSetting(const char* key) const = 0;
    virtual void SetSetting(const char* key, float value) = 0;
    virtual void SetSettingText(const char* key, const char* text) = 0;
    // The translation of `key`, or the key itself.
    virtual std::string Translate(const char* key) const = 0;
    // Clears the match level's god mode (no other level's, not the game's
    // tuning); true when it was on.
    virtual bool ClearGodMode() = 0;

    // Statistics.
    virtual void OnMissionStart() = 0;
    // 0 forced, 1 won, 2 lost.
    virtual void OnMPLevelEnd(int32_t winStatus) = 0;
    virtual void OnMPConnectionError() = 0;
    virtual void OnMPPlayerDeath(int32_t weaponClass, int32_t weapon) = 0;
    virtual void OnMPPlayerKill(int32_t weaponClass, int32_t weapon, bool headshot) = 0;
    virtual void OnMPPlayerRespawn(int32_t weapon) = 0;
    virtual void OnMPPlayerPickedUpWeapon(int32_t weapon) = 0;

    // The end of the match was processed on this device (`forced`: the UI
    // ended it), after the score board holds the final scores.
    virtual void OnMatchEnded(bool forced) = 0;
    // A player of the match left it; `entity` is his, still in the level.
    virtual void OnPlayerLeft(TMatchEntity entity) = 0;
    // The players have stood still a while after the end of the match.
    virtual void OnMatchSettled() = 0;
    // A record the match refused, as one line ("refused MsgId_PlayerDamage
    // from \"A\": no shot it fired").
    virtual void LogRefusal(const char* line) = 0;
};

}  // namespace GR4
}  // namespace vdl
