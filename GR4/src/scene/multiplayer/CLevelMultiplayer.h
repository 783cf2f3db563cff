// The network logic of a running multiplayer match: one per match level, the
// same class on every device. On the session's host it is the match server
// (game player ids, spawn positions, kills, scores, clock, end of match); on
// every other device a client. Each device simulates its own player and
// broadcasts what that player does. Main thread only; the device is reached
// through the IMatchWorld given to Init.
//
// Entity ids: the top 4 bits are the owning game player id (1 to 15); a player
// entity's id is game player id << 28, entities a device makes take that id |
// the device's sequence, level entities have 0 there.
//
// Trust: every match message is kept off the engine's relay. A record that a
// client sends "for its player" must name the player of the connection it
// came over (game player id nibble or session id), decode to finite values
// and name table entries; the host then relays it itself. Records only the
// host may send (players, kills, scores, clock, end) are taken from the
// host's link only and never relayed from a client. Each refused record is
// counted and logged once, on the device that refused it.
//
// Authority: a device is the authority for its own player's life, position
// and score. A damage record is applied (on the victim's device) and relayed
// (by the host) only when it follows from what its sender could do: a shot it
// reported for a ray or shotgun hit (spent by the hit; a ray hurts one
// player) and the weapon held and in range, a blast of its projectile in
// flight near the victim for an explosion, the victim within reach for a
// knife, and never more damage than the weapon deals; the life the record
// claims is not used. A kill is decided by the host when the victim's own
// device reports the life it computed reaching 0, credited to the last hit
// the host accepted on that life (else a suicide).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "level/ILevelMultiplayer.h"
#include "scene/multiplayer/IMatchWorld.h"
#include "scene/multiplayer/MatchMessages.h"
#include "com/comGameSession.h"
#include "krt/net/krtNetInt64.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace vdl {
namespace GR4 {

struct THUDMultiplayerInfo;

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
    static constexpr uint32_t kTimeSyncTicks = kTicksPerSecond * 3;
    static constexpr uint32_t kScoresSyncTicks = kTicksPerSecond * 10;
    static constexpr uint32_t kPickupMaxDisabledTicks = kTicksPerSecond * 4;
    // Projectiles in flight kept per player.
    static constexpr uint32_t kMaxProjectilesPerPlayer = 64;
    // A shot or blast a damage record may follow from, as long as it is this
    // many level ticks old at most; a damage record waits this long for its
    // shot (a device may send the hit before the shot).
    static constexpr uint32_t kShotCreditTicks = kTicksPerSecond;
    static constexpr uint32_t kPendingDamageTicks = kTicksPerSecond / 2;
    // After the end the players stand still; this long after it, before
    // anyone leaves the end-of-match board, the copies have settled.
    static constexpr uint32_t kSettledTicks = kTicksPerSecond * 3 / 2;
    // Metres the positions a device saw may differ from this device's: the
    // victim from the point a ray hit, attacker and victim beyond the
    // weapon's range.
    static constexpr float kAimSlack = 3.0f;
    static constexpr float kReachSlack = 4.0f;
    // Ticks between two knife hits of one attacker on one victim.
    static constexpr uint32_t kKnifeTicks = 10;
    // Refusals logged per sender; past it, one line says they are not.
    static constexpr uint32_t kLoggedRefusalsPerSender = 100;
    // Dropped weapons a player leaves lying around.
    static constexpr size_t kMaxPickupsPerPlayer = 2;

    struct TPlayerInfo {
        krtNetInt64 id;
        TMatchEntity entity = 0;  // 0 while the player's entity is out of the level
        // The player entity's id (game player id << 28): kept while the
        // entity is out of the level, so the player keeps his game player id.
        uint32_t entityId = 0;
        uint32_t respawns = 0;
        int32_t character = 0;
    };
    struct TPlayerStatus {
        uint16_t position[3] = {0, 0, 0};  // halves last sent
        uint16_t angles[3] = {0, 0, 0};
        bool moving = false;
        float life = 0.0f;
        uint32_t lastSentTick = 0;
    };
    struct TProjectile {
        uint32_t id;
        uint32_t weapon;
    };
    struct TDisabledPickup {
        uint32_t id;
        uint32_t ticks;
        // The game player id granted the weapon (0: an ammunition grant, or
        // the grant was used); his WeaponPickedUp alone is believed.
        uint8_t grantee;
    };
    // The pick-up a remote player left in exchange for one he took.
    struct TWeaponDrop {
        uint32_t id;
        uint16_t rounds[4];  // loaded, spare; then the secondary mode's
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
    void OnEntityDeath(TMatchEntity entity);
    void GameSessionResults(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                            const comGameSession::TStr& text);

    // ILevelMultiplayer.
    void RespawnPlayer() override;
    void EndOfMatch(bool forced) override;

    // Queries.
    bool IsInitialised() const { return mInitialised; }
    bool IsServer() const;
    bool IsEndOfMatch() const { return mEndOfMatch; }
    static uint32_t GetParentEntityId(uint32_t id) { return id & 0xF0000000u; }
    static uint8_t GetParentEntityIdShort(uint32_t id) { return uint8_t(id >> 28); }
    uint32_t GetNextPlayerEntityId() const;
    uint32_t GetMyNextEntityId();
    const TPlayerInfo* GetPlayerInfo(const krtNetInt64& id) const;
    TPlayerInfo* GetPlayerInfo(const krtNetInt64& id);
    TPlayerInfo* GetPlayerInfoFromEntity(uint32_t entityId);
    TPlayerInfo* GetPlayerInfoByGamePlayerId(uint8_t gamePlayerId);
    TPlayerInfo* GetMyPlayerInfo();
    krtNetInt64 GetPlayerIdFromEntity(uint32_t entityId);
    TMatchEntity GetEntityFromGamePlayerId(uint8_t gamePlayerId);
    int32_t GetPlayerRespawnCount(const krtNetInt64& id) const;
    bool IsPlayerConnected(const krtNetInt64& id) const { return GetPlayerInfo(id) != nullptr; }
    std::string GetPlayerName(const krtNetInt64& id) const;
    const comPlayerInfo* GetComPlayerInfo(const krtNetInt64& id) const;
    bool IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const;
    const std::vector<TPlayerInfo>& GetPlayers() const { return mPlayers; }
    uint8_t GetMyGamePlayerId() const { return mMyGamePlayerId; }
    uint32_t GetElapsedMatchTicks() const { return mElapsedMatchTicks; }
    bool IsWaitingForOwnPlayer() const { return mWaitingForOwnPlayer; }
    bool IsRespawnRequested() const { return mRespawnRequested; }
    const std::vector<TProjectile>& GetActiveProjectiles() const { return mActiveProjectiles; }
    const std::vector<TDisabledPickup>& GetDisabledPickups() const { return mDisabledPickups; }
    const std::map<uint32_t, uint32_t>& GetPendingRemotePickups() const { return mPendingRemotePickups; }
    const std::map<uint32_t, TWeaponDrop>& GetWeaponDrops() const { return mWeaponDrops; }
    // One debug watch per player row, on every running watches service:
    // "CLevelMultiplayer/0x<this>/mPlayers/<session id>/<entity id>". The
    // match runs it as a watch updater from the loaded level to End.
    void UpdateWatches();
    // Records dropped for their sender or their contents.
    uint32_t GetRefusedCount() const { return mRefused; }
    // Damage records waiting for the shot or blast they follow from.
    size_t GetPendingDamageCount() const { return mPendingDamage.size(); }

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
    // A player took the pick-up `taken` (0xFFFFFFFF: unknown), leaving `left`
    // (0: none) in exchange; `local` for the device's own player.
    void NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, TMatchEntity left);
    // The local player's corpse drops his weapon as a pick-up on every device.
    void DropWeapon();
    // The entity's pending requests as the level hands them over each tick:
    // a pick-up (action 35) and a grenade throw-back (action 37).
    void ProcessPickupEntityRequest(TMatchEntity entity, uint32_t pickup, bool ammunitionOnly);
    void ProcessGrenadeEntityRequest(uint32_t grenade);

    // Network handlers.
    void Callback_LevelLoaded(krtNetResponseParams* params);
    void Callback_CreatePlayer(krtNetResponseParams* params);
    void Callback_PlayerRespawn(krtNetResponseParams* params);
    void Callback_RespawnRequest(krtNetResponseParams* params);
    void Callback_RespawnResponse(krtNetResponseParams* params);
    void Callback_POWTeleport(krtNetResponseParams* params);
    void Callback_PlayerDamage(krtNetResponseParams* params);
    void Callback_PlayerKilled(krtNetResponseParams* params);
    void Callback_EndOfMatch(krtNetResponseParams* params);
    void Callback_PlayerScore(krtNetResponseParams* params);
    void Callback_ElapsedMatchTicks(krtNetResponseParams* params);
    void Callback_CreateProjectile(krtNetResponseParams* params);
    void Callback_ProjectileExplosion(krtNetResponseParams* params);
    void Callback_PickupRequest(krtNetResponseParams* params);
    void Callback_PickupResponse(krtNetResponseParams* params);
    void Callback_ReturnGrenadeRequest(krtNetResponseParams* params);
    void Callback_ReturnGrenadeResponse(krtNetResponseParams* params);
    void Callback_WeaponPickedUp(krtNetResponseParams* params);
    void Callback_CreatePickupWeapon(krtNetResponseParams* params);
    // The host's check of the own-player records the match does not handle
    // itself (movement, shots, state, weapons, posture): relayed when good.
    void Callback_RelayOwnPlayerRecord(krtNetResponseParams* params);
    // A client's look at the shots the host relays (the damage they allow).
    void Callback_PlayerShoot(krtNetResponseParams* params);

private:
    // --- messages (CLevelMultiplayer.cpp) ---
    void RegisterNetworkMsgs();
    // A client's level-loaded message, once its id is known.
    void SendLevelLoaded();
    void Broadcast(const char* name, krtNetData data);
    void SendToServer(const char* name, krtNetData data);
    void SendToPlayer(const krtNetInt64& id, const char* name, const krtNetData& data);
    // The host passes an accepted record to every client but its sender.
    void RelayToOthers(const krtNetResponseParams& params);
    void RelayToOthers(const char* name, const krtNetData& data, const krtNetConnection& sender);
    // Who sent the record: the sender's session id on the host, the host's on
    // a client; comPlayerIdInvalid for a connection that is no player's.
    krtNetInt64 SenderOf(const krtNetResponseParams& params) const;
    // A client takes host records from the host's link only.
    bool IsFromHost(const krtNetResponseParams& params) const;
    // The record names the sender's player by its game player id (on the
    // host); a client hears every player through the host.
    bool IsFromGamePlayer(const krtNetResponseParams& params, uint8_t gamePlayerId) const;
    bool IsFromSessionPlayer(const krtNetResponseParams& params, const krtNetInt64& id) const;
    // Server: the session id a record holds, when it names its sender (else
    // the record is refused).
    bool ReadSenderId(const krtNetResponseParams* params, krtNetInt64& id);
    // Counts the record and logs it once: "refused <message> from <sender>",
    // and ": <reason>" when given.
    void Refuse(const krtNetResponseParams& params, const char* reason = nullptr);
    void RefuseRecord(const char* message, const krtNetConnection& sender, const char* reason);
    // The session player's name of a sender on the host, "the host" on a client.
    std::string SenderName(const krtNetConnection& sender) const;
    // `format` with its first "%s" replaced by `name` (never a printf
    // format), cut to `limit` bytes.
    static std::string ReplaceName(const std::string& format, const std::string& name, size_t limit);
    bool IsTeamMatch() const;

    // --- movement and state (CLevelMultiplayerSync.cpp) ---
    bool Refresh_Position(TPlayerInfo& row, TPlayerStatus& status);
    void Refresh_State(TPlayerInfo& row, TPlayerStatus& status);
    void SetStatusFrom(const TMatchEntityInfo& entity);

    // --- players (CLevelMultiplayerPlayers.cpp) ---
    TMatchEntity CreatePlayer(const TCreatePlayerInfo& record, bool respawn, bool broadcast);
    TMatchEntity CreatePlayerEntity(const TCreatePlayerInfo& record);
    void AddPlayer(const TCreatePlayerInfo& record, TMatchEntity entity, bool respawn);
    bool GetNextSpawnPos(const krtNetInt64& id, GPosQuat<float>* out);
    void FillCreatePlayerInfo(const TPlayerInfo* row, TCreatePlayerInfo* record);
    void FillNewCreatePlayer(const krtNetInt64& id, TCreatePlayerInfo& record);
    void DoRespawn(const GPosQuat<float>& position);
    void ProcessRcvdLevelLoaded(const krtNetInt64& id);
    // A created-player record from the host is one this device can hold.
    bool IsAcceptableCreatePlayer(const TCreatePlayerInfo& record) const;
    int32_t ConfiguredWeapon(const krtNetInt64& id) const;

    // --- damage and kills (CLevelMultiplayerDamage.cpp) ---
    struct TShotCredit {
        uint8_t shooter;
        uint32_t tick;
        GVec3<float> point;  // the point a shot aimed at, or a blast's centre
        bool blast;
        uint16_t hurt;  // a bit per victim game player id it hurt
    };
    struct TPendingDamage {
        TDamageInfo info;
        krtNetData data;  // as it came, for the relay
        krtNetConnection sender;
        uint32_t tick;
    };
    enum EDamageCheck { eDamageAccepted, eDamageWaiting, eDamageRefused };
    // The last accepted hit on a victim's life (the host credits its death).
    struct TLastHit {
        uint8_t attacker;
        uint8_t weapon;
        bool headshot;
        uint32_t respawns;
    };
    void AddShotCredit(uint8_t shooter, const GVec3<float>& point, bool blast);
    EDamageCheck CheckDamage(const TDamageInfo& info, const char*& reason);
    // Checks the record and applies, relays or keeps it; `last` refuses what
    // still waits.
    bool ProcessDamage(TPendingDamage& pending, bool last);
    void ApplyAcceptedDamage(const TPendingDamage& pending);
    void ProcessPendingDamage(bool expire);
    // The host: the victim's own device says its player's life is gone.
    void OnVictimDeath(const TPlayerInfo& victim);
    void OnPlayerKilled(uint8_t attacker, uint8_t victim, uint32_t weapon, bool headshot, uint32_t respawns);
    void ProcessPlayerKilled(const krtNetInt64& killer, const krtNetInt64& victim, uint32_t weapon, bool headshot);

    // --- pick-ups and throw-backs (CLevelMultiplayerPickups.cpp) ---
    void ProcessPickupRequest(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly);
    void ProcessPickupResponse(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly, bool granted);
    void DisablePickup(uint32_t pickup, uint8_t grantee);
    void UpdateDisabledPickups();
    // Server: the weapon of the pick-up was granted to that player and not
    // yet taken.
    bool IsGrantedTo(uint32_t pickup, uint8_t gamePlayerId) const;
    // A killed player's pending exchange happens now; his untaken grants lapse.
    void OnPickupsOfKilled(uint8_t gamePlayerId);
    // `target` comPlayerIdInvalid: everyone.
    void SendCreatePickupWeapon(uint32_t pickup, const krtNetInt64& target);
    void CheckPlayerPickupsLimit(uint32_t id);
    void NoteTakenLevelPickup(uint32_t pickup);
    bool IsTakenLevelPickup(uint32_t pickup) const;
    bool ProcessGrenadeReturnRequest(const krtNetInt64& requester, uint32_t grenade);
    void ProcessGrenadeReturnResponse(uint8_t gamePlayerId, uint32_t grenade, bool granted);

    // --- clock, scores, end (CLevelMultiplayerMatch.cpp) ---
    void SendRemainingTimeSync(const krtNetInt64& id);
    void SendScores(const krtNetInt64& id);
    TVictoryInfo FillVictoryConditions(bool forced) const;
    void UpdateVictorySettings(const TVictoryInfo& record);
    void PublishTeamVictorySettings();
    void OnEndOfMatch(const TVictoryInfo& record);
    void FillHUDInfo(THUDMultiplayerInfo& info);
    void OnPlayerLost(const krtNetInt64& id);
    void OnConnectionError();
    void UpdatePlayerTags();

    bool mInitialised = false;
    IMatchWorld* mWorld = nullptr;
    uint32_t mStateTicks = 0;
    uint32_t mPositionTicks = 0;
    uint32_t mElapsedMatchTicks = 0;
    uint32_t mTimeSyncTicks = 0;
    uint32_t mScoreSyncTicks = 0;
    bool mEndOfMatch = false;
    uint32_t mTicksSinceEnd = 0;
    bool mConnectionErrorReported = false;
    bool mWaitingForOwnPlayer = false;
    bool mRespawnRequested = false;
    bool mLevelLoaded = false;
    bool mLevelLoadedPending = false;
    comGameSession mSession;
    krtNetMsgDescContainer mMsgDescs;
    std::vector<TPlayerInfo> mPlayers;
    TPlayerInfo* mMyPlayerInfo = nullptr;
    uint8_t mMyGamePlayerId = 255;
    uint32_t mNextEntitySeq = 1;
    std::vector<TProjectile> mActiveProjectiles;
    std::vector<krtNetInt64> mEarlyLoadedPlayers;
    // Server: the joiners whose level-loaded message was served (a repeat
    // re-creates nothing).
    std::vector<krtNetInt64> mServedJoiners;
    // Server: per victim game player id, the respawn count of the life whose
    // kill was scored, so that hits in flight on a dying player score once.
    std::map<uint32_t, uint32_t> mKilledLives;
    std::vector<uint32_t> mPickupRequests;
    // Game player id -> the pick-up he took that his entity here has not yet.
    std::map<uint32_t, uint32_t> mPendingRemotePickups;
    // Pick-up taken by a remote player -> what he left in exchange.
    std::map<uint32_t, TWeaponDrop> mWeaponDrops;
    std::vector<TDisabledPickup> mDisabledPickups;
    // Server: the pick-ups placed in the level that a player took; a late
    // joiner, who loaded them all, is told each is gone.
    std::vector<uint32_t> mTakenLevelPickups;
    // The owner's device: grenades whose throw-back was granted once.
    std::vector<uint32_t> mReturnedGrenades;
    TPlayerStatus mStatus;
    std::vector<uint32_t> mSpawnAreaLastUse;
    uint32_t mRefused = 0;
    // Refusals logged per sender connection.
    std::map<const void*, uint32_t> mLoggedRefusals;
    std::vector<TShotCredit> mShotCredits;
    std::vector<TPendingDamage> mPendingDamage;
    std::map<uint32_t, TLastHit> mLastHits;  // by victim game player id
    std::map<uint32_t, uint32_t> mKnifeHits;   // (attacker << 4 | victim) -> level tick
    bool mWatching = false;
};

}  // namespace GR4
}  // namespace vdl
