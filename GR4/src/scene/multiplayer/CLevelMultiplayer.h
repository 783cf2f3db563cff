// The network logic of a running multiplayer match: one per match level, the
// same class on every device. On the session's host it is the match server
// and the match's authority (game player ids, spawn positions, every
// player's place and life as the host holds them, damage, kills, scores,
// clock, end of match); on every other device a client. Each device
// simulates its own player and broadcasts what that player does. Main
// thread only; the device is reached through the IMatchWorld given to Init.
//
// Entity ids: the owning game player id in the top 4 bits
// (entity/EntityIds.h).
//
// Messages: the match's message table (MatchMessages.h) is the only binding
// of a match message on a device; each record is decoded once, by its row's
// handler here, which hands what it accepted to the remote player's copy or
// projectile (IMatchWorld::GetNetPlayer, GetNetProjectile). Every match
// message is kept off the engine's relay: the host relays what it accepted
// itself.
//
// Trust: a record a client sends "for its player" must name the player of
// the connection it came over (game player id or session id) and decode to
// finite values naming table entries; records only the host may send
// (players, kills, scores, clock, end, answers) are taken from the host's
// link only and never from a client. Each refused record is logged once, on
// the device that refused it ("refused <message> from \"Name\": <reason>").
//
// Authority (the host, CMatchAuthority and CMatchDamage): the host checks
// every record that moves state against its own level and the players'
// rules, not only against the sender's other claims. A move counts only
// within the run speed and the time passed (plus the latency allowance
// below) and not through the level's geometry; beyond that the sender is
// put back where the host holds him. A shot counts only from where its
// sender can be (his last accepted place, his speed and the time passed,
// not through geometry), with a weapon he holds, no faster than its fire
// rate; its hit only along a line the host's level leaves clear to a point
// by the victim, within the weapon's range and damage. A blast counts only
// from a projectile the host saw its sender launch with a projectile weapon
// he holds, burst where it could have flown in the time, and only for that
// weapon's blast. The host applies the damage itself and decides each kill
// from the life it holds (the victim's own device shows the hit first, and
// may only report less life, never more); a victim's device that never
// reports its death dies all the same. Nothing that moves the match's state
// is taken after the end of the match.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "level/ILevelMultiplayer.h"
#include "scene/multiplayer/CMatchAuthority.h"
#include "scene/multiplayer/CMatchDamage.h"
#include "scene/multiplayer/CMatchLink.h"
#include "scene/multiplayer/CMatchOutcome.h"
#include "scene/multiplayer/CMatchPickups.h"
#include "scene/multiplayer/CMatchRoster.h"
#include "scene/multiplayer/CMatchSpawns.h"
#include "scene/multiplayer/IMatchWorld.h"
#include "scene/multiplayer/MatchMessages.h"
#include "scene/controllers/NetFeeds.h"
#include "com/comGameSession.h"
#include "krt/net/krtNetInt64.h"

namespace vdl {
namespace GR4 {

// A player row as the debug watches show it.
struct TPlayerWatch {
    char name[64] = {};
    float life = 0.0f;
    int32_t respawns = 0;
};
// "[Name:'%s' Life:%g Respawns:%d]".
char* PropToStr(char* buffer, int size, const TPlayerWatch& value);

class CLevelMultiplayer : public ILevelMultiplayer {
public:
    static constexpr uint32_t kTicksPerSecond = 30;
    static_assert(CMatchOutcome::kTicksPerSecond == kTicksPerSecond, "the clock counts the match's ticks");
    static_assert(CMatchPickups::kMaxDisabledTicks == kTicksPerSecond * 4, "pick-ups stay off four seconds");
    // A joiner whose level is loaded waits this long for the host to create
    // its player, then gives the match up as a join that timed out.
    static constexpr uint32_t kHostWaitTicks = kTicksPerSecond * 30;

    // The host's tolerances for latency and jitter are CMatchAuthority's.
    static_assert(CMatchAuthority::kTicksPerSecond == kTicksPerSecond, "the host's checks count the match's ticks");
    static_assert(CMatchSpawns::kRestTicks == kTicksPerSecond, "a spawn area rests a second");

    struct TPlayerStatus {
        uint16_t position[3] = {0, 0, 0};  // halves last sent
        uint16_t angles[3] = {0, 0, 0};
        bool moving = false;
        float life = 0.0f;
        uint32_t lastSentTick = 0;
    };

    CLevelMultiplayer();
    ~CLevelMultiplayer() override;
    CLevelMultiplayer(const CLevelMultiplayer&) = delete;
    CLevelMultiplayer& operator=(const CLevelMultiplayer&) = delete;

    // Lifecycle, called by the level's match (CLevelMatch). `world` outlives the match; false when
    // the session is not live or has no players (the match then does nothing).
    bool Init(const comGameSession& session, IMatchWorld* world);
    void NotifyLevelLoaded();
    void OnTick();
    // Usable twice; nothing when not initialised.
    void End();
    // The entity left the level: rows holding it lose it.
    void OnEntityDeath(TMatchEntity entity) { mRoster.OnEntityDeath(entity); }
    void GameSessionResults(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                            const comGameSession::TStr& text);

    // ILevelMultiplayer.
    void RespawnPlayer() override;
    // A level whose match never started (no session) has no match to end.
    void EndOfMatch(bool forced) override {
        if (mInitialised) mOutcome.End(forced);
    }

    // Queries.
    bool IsInitialised() const { return mInitialised; }
    // Initialised on a session that is still live.
    bool HasLiveSession() const { return mInitialised && Session().IsOk(); }
    bool IsServer() const { return mLink.IsServer(); }
    bool IsEndOfMatch() const { return mOutcome.IsEnded(); }
    uint32_t GetNextPlayerEntityId() const { return mRoster.NextPlayerEntityId(); }
    const TMatchPlayer* GetPlayerInfo(const krtNetInt64& id) const { return mRoster.Find(id); }
    TMatchPlayer* GetPlayerInfo(const krtNetInt64& id) { return mRoster.Find(id); }
    TMatchPlayer* GetMyPlayerInfo() { return mRoster.Own(mLink.OwnId()); }
    int32_t GetPlayerRespawnCount(const krtNetInt64& id) const { return mRoster.RespawnCount(id); }
    bool IsPlayerConnected(const krtNetInt64& id) const { return GetPlayerInfo(id) != nullptr; }
    std::string GetPlayerName(const krtNetInt64& id) const { return mLink.PlayerName(id); }
    const comPlayerInfo* GetComPlayerInfo(const krtNetInt64& id) const { return mLink.PlayerOf(id); }
    bool IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const;
    // One debug watch per player row, on every running watches service:
    // "CLevelMultiplayer/0x<this>/mPlayers/<session id>/<entity id>". The
    // match runs it as a watch updater from the loaded level to End.
    void UpdateWatches();

    // Notifications from the local player, its weapons and entity state.
    void NotifyShoot(uint32_t shooterId, const GVec3<float>& target);
    void NotifySwapWeapon(uint32_t slot, uint32_t entityId);
    void NotifyReload();
    void NotifyCrouch();
    void NotifyStand();
    void NotifyGrenadeLaunch();
    void NotifyAimMode(bool on);
    void NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& vector1,
                      const GVec3<float>& vector2, int32_t weapon, bool headshot, float lifeAfter);
    void NotifyProjectileCreated(int32_t weapon, TMatchEntity projectile, const GVec3<float>& velocity, bool launched);
    void NotifyProjectileExplosion(uint32_t id, const GPosQuat<float>& pose);
    // A projectile this device simulates bounced.
    void NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose, const GVec3<float>& velocity);
    // Pick-ups and throw-backs (CMatchPickups).
    void NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, TMatchEntity left) {
        mPickups.NotifyWeaponPickedUp(local, takerId, taken, left);
    }
    void DropWeapon() { mPickups.DropWeapon(); }
    void ProcessPickupEntityRequest(TMatchEntity entity, uint32_t pickup, bool ammunitionOnly) {
        mPickups.ProcessPickupEntityRequest(entity, pickup, ammunitionOnly);
    }
    void ProcessGrenadeEntityRequest(uint32_t grenade) { mPickups.ProcessGrenadeEntityRequest(grenade); }

    // The one response of every match message this device binds: finds the
    // record's row, checks who may send it and when, and runs the row's
    // handler.
    void OnMatchMessage(krtNetResponseParams* params);

    // The parts that handle rows of their own.
    CMatchPickups& Pickups() { return mPickups; }
    CMatchOutcome& Outcome() { return mOutcome; }

    // The rows' handlers (MatchMessages.cpp's table names them, and the
    // parts' handlers of pick-ups, scores, the clock and the end).
    void OnMove(const TMatchMessage& message, krtNetResponseParams& params);
    void OnShot(const TMatchMessage& message, krtNetResponseParams& params);
    void OnState(const TMatchMessage& message, krtNetResponseParams& params);
    // Swap weapon and reload.
    void OnPlayerByte(const TMatchMessage& message, krtNetResponseParams& params);
    // Crouch, stand, grenade launch, aim mode on and off.
    void OnPosture(const TMatchMessage& message, krtNetResponseParams& params);
    void OnProjectileCollision(const TMatchMessage& message, krtNetResponseParams& params);
    void OnCreatePlayer(const TMatchMessage& message, krtNetResponseParams& params);
    void OnTeleport(const TMatchMessage& message, krtNetResponseParams& params);
    void OnDamage(const TMatchMessage& message, krtNetResponseParams& params);
    void OnRespawn(const TMatchMessage& message, krtNetResponseParams& params);
    void OnPlayerKilled(const TMatchMessage& message, krtNetResponseParams& params);
    void OnLevelLoaded(const TMatchMessage& message, krtNetResponseParams& params);
    void OnCreateProjectile(const TMatchMessage& message, krtNetResponseParams& params);
    void OnProjectileExplosion(const TMatchMessage& message, krtNetResponseParams& params);
    void OnRespawnRequest(const TMatchMessage& message, krtNetResponseParams& params);
    void OnRespawnResponse(const TMatchMessage& message, krtNetResponseParams& params);

private:
    friend struct CLevelMultiplayerProbe;

    // --- messages (CLevelMultiplayer.cpp) ---
    comGameSession& Session() { return mLink.Session(); }
    const comGameSession& Session() const { return mLink.Session(); }
    void RegisterNetworkMsgs();
    // A client's level-loaded message, once its id is known.
    void SendLevelLoaded();
    // The record names the sender's player by its game player id (on the
    // host); a client hears every player through the host.
    bool IsFromGamePlayer(const krtNetResponseParams& params, uint8_t gamePlayerId) const {
        return mLink.IsFromGamePlayer(params, gamePlayerId, mRoster);
    }
    // The player a record about his own player names: on the host the
    // sender's row when the record names it (else refused, null); on a
    // client the row of that remote player (null for its own or an
    // unknown one, silently).
    TMatchPlayer* Speaker(const TMatchMessage& message, krtNetResponseParams& params, uint8_t gamePlayerId);
    TMatchPlayer* SpeakerById(const TMatchMessage& message, krtNetResponseParams& params, const krtNetInt64& id);
    // `sendersOwn`: the record names the sender's own player.
    TMatchPlayer* Heard(const TMatchMessage& message, krtNetResponseParams& params, bool sendersOwn, TMatchPlayer* row);
    // A projectile's record about its owner's projectile, decoded; null
    // when refused (or, on a client, its owner is this device).
    TMatchPlayer* ProjectileOwner(const TMatchMessage& message, krtNetResponseParams& params, TProjectileInfo& info);
    // Server: the session id a record holds, when it names its sender (else
    // the record is refused).
    bool ReadSenderId(const TMatchMessage& message, krtNetResponseParams& params, krtNetInt64& id);
    // `format` with its first "%s" replaced by `name` (never a printf
    // format), cut to `limit` bytes.
    static std::string ReplaceName(const std::string& format, const std::string& name, size_t limit);

    // --- movement and state (CLevelMultiplayerSync.cpp) ---
    bool Refresh_Position(TMatchPlayer& row, TPlayerStatus& status);
    void Refresh_State(TMatchPlayer& row, TPlayerStatus& status);
    void SetStatusFrom(const TMatchEntityInfo& entity);
    // The remote player's copy, when this device has one.
    INetPlayerFeed* CopyOf(const TMatchPlayer& row);

    // --- players (CLevelMultiplayerPlayers.cpp) ---
    TMatchEntity CreatePlayer(const TCreatePlayerInfo& record, bool respawn, bool broadcast);
    TMatchEntity CreatePlayerEntity(const TCreatePlayerInfo& record);
    void AddPlayer(const TCreatePlayerInfo& record, TMatchEntity entity, bool respawn);
    void FillCreatePlayerInfo(const TMatchPlayer* row, TCreatePlayerInfo* record);
    bool FillNewCreatePlayer(const krtNetInt64& id, TCreatePlayerInfo& record);
    void DoRespawn(const GPosQuat<float>& position);
    // False when the joiner must wait for a clear spawn spot.
    bool ProcessRcvdLevelLoaded(const krtNetInt64& id);
    // A created-player record from the host is one this device can hold.
    bool IsAcceptableCreatePlayer(const TCreatePlayerInfo& record) const;
    int32_t ConfiguredWeapon(const krtNetInt64& id) const;

    // --- damage and kills (CLevelMultiplayerDamage.cpp) ---
    // Checks the record and applies, relays or keeps it; `last` refuses what
    // still waits.
    bool ProcessDamage(CMatchDamage::TPending& pending, bool last);
    // ProcessDamage on every waiting hit (CMatchDamage::ProcessPending).
    void ProcessPendingDamage(bool expire);
    // The host: the hit as it decided it, on the life it holds and on every
    // device but the sender's (`show`: on its own entity as well).
    void ApplyAcceptedDamage(const TDamageInfo& info, const krtNetConnection& sender, bool show);
    // A client: the host's hit, shown (on a copy) or taken (on its own player).
    void ShowDamage(const TDamageInfo& info);
    // The host: a player's life is gone (its own entity's, or the life the
    // host holds of a remote one).
    void OnVictimDeath(const TMatchPlayer& victim);
    void OnPlayerKilled(uint8_t attacker, uint8_t victim, uint32_t weapon, bool headshot, uint32_t respawns);
    void ProcessPlayerKilled(const krtNetInt64& killer, const krtNetInt64& victim, uint32_t weapon, bool headshot);

    // --- lost players (CLevelMultiplayerMatch.cpp) ---
    void OnPlayerLost(const krtNetInt64& id);
    void OnConnectionError();
    void UpdatePlayerTags();

    bool mInitialised = false;
    IMatchWorld* mWorld = nullptr;
    uint32_t mStateTicks = 0;
    uint32_t mPositionTicks = 0;
    bool mConnectionErrorReported = false;
    bool mWaitingForOwnPlayer = false;
    uint32_t mOwnPlayerWaitTicks = 0;
    bool mRespawnRequested = false;
    bool mLevelLoaded = false;
    bool mLevelLoadedPending = false;
    // The session, its bindings of the table and the refusal log.
    CMatchLink mLink;
    CMatchRoster mRoster;
    CMatchAuthority mAuthority{mLink, mRoster};
    // The host's checks of damage records, the hits waiting for their shots
    // and the last hit on each life.
    CMatchDamage mDamage{mLink, mRoster, mAuthority};
    // The clock, the scores and the end.
    CMatchOutcome mOutcome{mLink, mRoster};
    CMatchPickups mPickups{mLink, mRoster, mAuthority};
    CMatchSpawns mSpawns{mRoster};
    std::vector<TMatchProjectile> mActiveProjectiles;
    std::vector<krtNetInt64> mEarlyLoadedPlayers;
    // Server: joiners whose level is loaded and who wait for a spawn spot
    // no living player stands on.
    std::vector<krtNetInt64> mWaitingJoiners;
    // Server: the joiners whose level-loaded message was served (a repeat
    // re-creates nothing).
    std::vector<krtNetInt64> mServedJoiners;
    // Server: per victim game player id, the respawn count of the life whose
    // kill was scored, so that hits in flight on a dying player score once.
    std::map<uint32_t, uint32_t> mKilledLives;
    TPlayerStatus mStatus;
    bool mWatching = false;
};

}  // namespace GR4
}  // namespace vdl
