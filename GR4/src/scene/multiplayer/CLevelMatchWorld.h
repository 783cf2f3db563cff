// The match world over a real level: entities by world key over the level's
// entity list, the HUD singleton, the front end's settings, states and
// translations, the statistics, the lobby's match configuration and the
// match's score board. Owned by the level's match (CLevelMatch); main thread
// only. Kills and the end of the match go to the multiplayer log as well.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scene/multiplayer/IMatchWorld.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CLevelImpl;
class CLevelMultiplayer;
struct TLobby;

class CLevelMatchWorld : public IMatchWorld, public IShotListener {
public:
    // None is owned; all outlive the world. `lobby` names the lobby's match
    // configuration (null: none).
    CLevelMatchWorld(CLevelImpl& level, CScoreBoard& board, const TLobby* lobby)
        : mLevel(level), mBoard(board), mLobby(lobby) {}
    ~CLevelMatchWorld() override;

    // The match the device's shots and projectiles go to while it runs
    // (null: none); the world is the shot listener meanwhile.
    void SetMatch(CLevelMultiplayer* match);
    void OnShoot(uint32_t shooter, const GVec3<float>& at) override;
    void OnProjectileCreated(int32_t templateIndex, uint32_t projectile, const GVec3<float>& velocity,
                             bool notGrenade) override;
    void OnProjectileExplosion(uint32_t projectile, const GPosQuat<float>& at) override;

    // The entity's key (0 for none or one the match does not know).
    TMatchEntity KeyOf(const CEntityImpl* entity) const;
    // The entity's key, made when it has none (0 for none).
    TMatchEntity Adopt(CEntityImpl* entity);
    CEntityImpl* EntityOf(TMatchEntity key) const;
    // The level destroys the entity: its key goes; returned, 0 for none.
    TMatchEntity Forget(const CEntityImpl* entity);

    CMatchConfig* GetMatchConfig() override;
    CScoreBoard& GetScoreBoard() override;
    uint32_t GetElapsedTicks() const override;
    uint32_t GetClockMs() const override;
    bool IsLoading() const override;
    void GetSpawnAreas(std::vector<GPosQuat<float>>& out) const override;
    bool IsLineClear(const GVec3<float>& from, const GVec3<float>& to) const override;
    TPlayerRules GetPlayerRules() const override;
    uint32_t RandomUnsigned(uint32_t low, uint32_t high) override;
    float RandomReal(float low, float high) override;
    bool IsIPad() const override;

    TMatchEntity CreatePlayerEntity(const TCreatePlayerInfo& record, const char* name, bool local) override;
    bool GetEntity(TMatchEntity entity, TMatchEntityInfo& out) const override;
    void SetEntityId(TMatchEntity entity, uint32_t id) override;
    void SetEntityLife(TMatchEntity entity, float life) override;
    void RemoveEntity(TMatchEntity entity) override;
    bool IsNetPlayer(TMatchEntity entity) const override;
    void SetNetPlayerGameId(TMatchEntity entity, uint8_t gamePlayerId) override;
    void UpdateNetPlayerFromFlags(TMatchEntity entity, uint8_t flags) override;
    INetPlayerFeed* GetNetPlayer(TMatchEntity entity) override;
    INetProjectileFeed* GetNetProjectile(uint32_t id) override;
    void ApplyDamage(TMatchEntity victim, TMatchEntity attacker, const TDamageInfo& damage) override;
    void SelectWeaponSlot(TMatchEntity entity, uint32_t slot) override;
    void Teleport(TMatchEntity entity, const GVec3<float>& position) override;
    void DisableControls(TMatchEntity entity) override;
    uint32_t GetLocalTargetId() const override;
    void EmptyPickupGrenades() override;
    bool GetWeapon(int32_t index, TMatchWeapon& out) const override;
    bool GetPickup(uint32_t id, TMatchPickup& out) const override;
    void SetPickupActive(uint32_t id, bool active) override;
    void GetPickups(std::vector<uint32_t>& out) const override;
    bool DropWeapons(TMatchEntity local, uint32_t id) override;
    bool CreatePickup(const TPickupWeaponRecord& record, bool secondary) override;
    void SetPickupRounds(uint32_t id, const uint16_t rounds[4]) override;
    void TakePickup(TMatchEntity taker, uint32_t pickup) override;
    bool GetProjectile(uint32_t id, GPosQuat<float>& pose, GVec3<float>& velocity) const override;
    void PickupResult(TMatchEntity taker, uint32_t pickup, bool ammunitionOnly, bool granted) override;
    bool IsEntityLive(uint32_t id) const override;
    void RemoveEntityById(uint32_t id) override;
    void GrenadeReturnResult(TMatchEntity local, uint32_t grenade, bool granted) override;
    bool IsCharacter(int32_t index) const override;

    void SetHUDInfo(const THUDMultiplayerInfo& info) override;
    void AddHUDPlayer(uint32_t entityId, const char* name, const GVec3<float>& position, bool friendly) override;
    void RemoveHUDPlayer(uint32_t entityId) override;
    void UpdateHUDPlayer(uint32_t entityId, const GVec3<float>& position, const GVec3<float>& local,
                         bool target) override;
    void SetHUDPlayerVisible(uint32_t entityId, bool visible) override;
    void AddHUDMessage(const char* text) override;
    void AddHUDKill(const char* killer, const char* victim, int32_t icon) override;
    void ResetHUD() override;

    void QueueAction(const char* action) override;
    void RaiseAction(const char* action) override;
    float GetSetting(const char* key) const override;
    void SetSetting(const char* key, float value) override;
    void SetSettingText(const char* key, const char* text) override;
    std::string Translate(const char* key) const override;
    bool ClearGodMode() override;

    void OnMissionStart() override;
    void OnMPLevelEnd(int32_t winStatus) override;
    void OnMPConnectionError() override;
    void OnMPPlayerDeath(int32_t weaponClass, int32_t weapon) override;
    void OnMPPlayerKill(int32_t weaponClass, int32_t weapon, bool headshot) override;
    void OnMPPlayerRespawn(int32_t weapon) override;
    void OnMPPlayerPickedUpWeapon(int32_t weapon) override;
    void OnMatchEnded(bool forced) override;
    // Where this device last saw each player, its own and the remote ones:
    // one "position" line each, once the players stood still a while after
    // the end of the match; for a player who left before, as he left; for
    // the others, should the match not have settled, as the level's match
    // ends.
    void OnPlayerLeft(TMatchEntity entity) override;
    void OnMatchSettled() override { LogPositions(); }
    void LogPositions();
    void LogRefusal(const char* line) override;

private:
    CEntityImpl* PickupEntity(uint32_t id) const;
    // The player's name as typed for a player entity, else the entity's name.
    std::string NameOf(TMatchEntity key, const CEntityImpl& entity) const;

    CLevelImpl& mLevel;
    CScoreBoard& mBoard;
    const TLobby* mLobby;
    CLevelMultiplayer* mMatch = nullptr;
    std::map<TMatchEntity, CEntityImpl*> mEntities;
    TMatchEntity mNextKey = 1;
    // Player entities' names as typed: entity names are case-blind shared
    // strings, so "Host" reads back as whichever case was interned first.
    std::map<TMatchEntity, std::string> mPlayerNames;
    // Per weapon template, its kill pictures' HUD sprites (registered once).
    mutable std::map<int32_t, std::vector<int32_t>> mKillIcons;
    // The weapons that hits from the network name, one per template: an
    // entity's damage record keeps its weapon by pointer, so they live as
    // long as the world.
    std::map<uint32_t, dtl::CRefPtr<CWeapon>> mDamageWeapons;
    // Each entity's position at the tick it was first read in, and the metres
    // it moved since the tick of the read before (its speed all that tick).
    struct TLastRead {
        uint32_t tick = 0;
        GVec3<float> position{0.0f, 0.0f, 0.0f};
        float speed = 0.0f;
    };
    mutable std::map<TMatchEntity, TLastRead> mLastReads;
    // Logs the player's position once.
    void LogPosition(TMatchEntity key);
    // The players whose last position is logged.
    std::set<TMatchEntity> mPositionLogged;
};

}  // namespace GR4
}  // namespace vdl
