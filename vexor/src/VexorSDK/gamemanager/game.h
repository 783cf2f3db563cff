// The client's live copy of one online game that the local user belongs to,
// as an active player or waiting in the game's queue. It is the game data
// (GameBase), the mesh the network adapter works with, and a user group of
// object type 0x40001 named by the game id. The game owns its players: the
// active ones by slot id, the queued ones in queue order, all from its own
// pool. Its copy changes only through the server's notifications (the
// handlers below), which change the copy first and tell the listeners
// afterwards; a title operation only sends a request, and its result
// reaches the title's functor at a later scheduler pass, never inside the
// call. The game manager API creates, routes to and destroys games.
// Single-threaded: everything runs on the thread of the hub's idle.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/gamemanager/gamenetworkadapter.h"
#include "VexorSDK/gamemanager/gamesetupcontext.h"
#include "VexorSDK/gamemanager/parkedfunctors.h"
#include "VexorSDK/gamemanager/player.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/usergroup.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

namespace Vexor {
namespace UserManager {
class User;
}
namespace GameManager {

class Game;
class GameManagerAPI;

// A title's listener of one game. Every operation is called after the copy
// changed. Players handed to a call stay valid for that call only; a
// listener may add or remove listeners, or start title operations, from
// inside a call, but never destroy the game.
class GameListener {
public:
    virtual void onPreGame(Game* game) = 0;
    virtual void onGameStarted(Game* game) = 0;
    virtual void onGameEnded(Game* game) = 0;
    virtual void onGameReset(Game* game) = 0;
    virtual void onReturnDServerToPool(Game* game) = 0;
    // The changed entries only.
    virtual void onGameAttributeUpdated(Game* game, const GameBase::AttributeMap* changed) = 0;
    virtual void onGameSettingUpdated(Game* game) = 0;
    virtual void onPlayerCapacityUpdated(Game* game) = 0;
    virtual void onGameTeamIdUpdated(Game* game, uint16_t teamIndex, uint16_t newTeamId) = 0;
    virtual void onPlayerJoining(Player* player) = 0;
    virtual void onPlayerJoiningQueue(Player* player) = 0;
    virtual void onPlayerJoinComplete(Player* player) = 0;
    virtual void onQueueChanged(Game* game) = 0;
    virtual void onPlayerJoinedFromQueue(Player* player) = 0;
    // The player is freed right after the listeners return.
    virtual void onPlayerRemoved(Game* game, const Player* player, PlayerRemovedReason reason, uint16_t titleContext) = 0;
    // The admin player is null when the game does not hold it.
    virtual void onAdminListChanged(Game* game, const Player* adminPlayer, UpdateAdminListOperation operation,
                                    uint32_t updaterId) = 0;
    virtual void onPlayerAttributeUpdated(Player* player) = 0;
    virtual void onPlayerTeamUpdated(Player* player, uint16_t previousTeamIndex, uint16_t previousTeamId) = 0;
    virtual void onPlayerCustomDataUpdated(Player* player) = 0;
    virtual void onHostMigrationStarted(Game* game) = 0;
    virtual void onHostMigrationEnded(Game* game) = 0;
    virtual void onNetworkCreated(Game* game) = 0;
    virtual ~GameListener() = default;
};

class Game : public GameBase, public Mesh, public UserGroup {
public:
    enum : VexorObjectType { OBJECT_TYPE = 0x40001 };
    typedef TdfStructVector<ReplicatedGamePlayer> Roster;
    typedef TdfPrimitiveVector<uint16_t, false, 2, true> SlotCapacities;
    typedef TdfStructVector<TeamCapacity> TeamCapacityList;
    typedef TdfPrimitiveVector<uint32_t> PlayerIdList;
    typedef Functor2<VexorError, Game*> ChangeGameStateCb;
    typedef Functor3<VexorError, Game*, const Player*> KickPlayerCb;
    typedef Functor3<VexorError, Game*, uint32_t> BanPlayerCb;
    typedef Functor3<VexorError, Game*, Player*> ChangePlayerAdminListCb;

    // What the title fills before asking the API to create a game.
    struct CreateGameParameters {
        explicit CreateGameParameters(MemoryGroupId memGroupId = MEM_GROUP_GAMEMANAGER);
        int32_t mGameProtocolVersion = 0;
        TdfString<33> mGameName;
        GameSettings mGameSettings;
        int32_t mNetworkTopology = 1;  // CLIENT_SERVER_DEDICATED
        int32_t mVoipNetwork = 0;
        AttributeMap mGameAttributes;
        AttributeMap mMeshAttributes;
        uint16_t mMaxPlayerCapacity = 8;
        uint16_t mPlayerCapacity[MAX_SLOT_TYPE] = {8, 0};
        TeamCapacityList mTeamCapacities;
        uint16_t mQueueCapacity = 0;
        SlotType mJoiningSlotType = SLOT_PUBLIC;
        uint16_t mJoiningTeamId = INVALID_TEAM_ID;
        uint16_t mJoiningTeamIndex = INVALID_TEAM_ID;
        EntryCriteriaMap mEntryCriteriaMap;
        bool mIgnoreEntryCriteriaWithInvite = false;
        TdfString<65> mGamePingSiteAlias;
        TdfString<256> mGameStatusUrl;
        TdfString<37> mPersistedGameId;
        TdfBlob mPersistedGameIdSecret;
        uint32_t mReservedDynamicDSGameId = 0;
    };
    // What the title fills before resetting a dedicated server.
    struct ResetGameParameters {
        explicit ResetGameParameters(MemoryGroupId memGroupId = MEM_GROUP_GAMEMANAGER);
        TdfString<33> mGameName;
        GameSettings mGameSettings;
        int32_t mNetworkTopology = DEDICATED_PEER_MESH;  // every caller sets it
        AttributeMap mGameAttributes;
        uint16_t mPlayerCapacity[MAX_SLOT_TYPE] = {8, 0};
        TeamCapacityList mTeamCapacities;
        uint16_t mQueueCapacity = 0;
        SlotType mJoiningSlotType = SLOT_PUBLIC;
        uint16_t mJoiningTeamId = INVALID_TEAM_ID;
        uint16_t mJoiningTeamIndex = INVALID_TEAM_ID;
        EntryCriteriaMap mEntryCriteriaMap;
        bool mIgnoreEntryCriteriaWithInvite = false;
        TdfString<37> mPersistedGameId;
        TdfBlob mPersistedGameIdSecret;
    };

    // The API is the only caller: it owns the game and hands it the set-up
    // context (owned from then on; may be null). A null roster is empty.
    Game(GameManagerAPI& api, const ReplicatedGameData& data, const Roster* roster, GameSetupContext* context,
         MemoryGroupId memGroupId);
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Mesh.
    uint32_t getMeshType() const override { return MESH_TYPE_GAME; }
    uint8_t getHostSlotId() const override { return mTopologyHostSlotId; }
    uint8_t getPlatformHostSlotId() const override { return mPlatformHostSlotId; }
    const char* getName() const override { return GameBase::getName(); }
    uint32_t getId() const override { return GameBase::getId(); }
    const char* getUUID() const override { return mUUID.c_str(); }
    uint32_t getHostId() const override { return mTopologyHostId; }
    int32_t getNetworkTopology() const override { return mNetworkTopology; }
    int32_t getVoipTopology() const override { return GameBase::getVoipTopology(); }
    bool isMigrating() const override { return mIsMigrating; }
    bool isReplaySetup() const override { return mGameState == REPLAY_SETUP; }
    bool isMigratingPlatformHost() const override { return mIsMigratingPlatformHost; }
    bool isHosting() const override { return isTopologyHost(); }
    bool isPlatformHost() const override;
    const MeshEndpoint* getMeshEndpointByIndex(uint16_t index) const override { return getActivePlayerByIndex(index); }
    uint16_t getMeshEndpointCount() const override { return getActivePlayerCount(); }
    uint32_t getMeshEndpointCapacity(uint16_t& publicCapacity, uint16_t& privateCapacity) const override;
    bool isRanked() const override { return mGameSettings.getRanked(); }
    const MeshEndpoint* getMeshEndpointById(uint32_t id) const override { return getActivePlayerById(id); }
    const MeshEndpoint* getMeshEndpointByName(const char* name) const override { return getActivePlayerByName(name); }
    const NetworkAddress* getNetworkAddress() const override { return GameBase::getNetworkAddress(); }
    const MeshEndpoint* getHostMeshEndpoint() const override { return mTopologyHostPlayer; }
    bool isHostMigrationEnabled() const override { return mGameSettings.getHostMigratable(); }
    const MeshEndpoint* getLocalMeshEndpoint() const override { return mLocalPlayer; }
    const MeshAttributes& getMeshAttributes() const override { return mMeshAttributes; }
    bool isJoinInProgressSupported() const override { return mGameSettings.getJoinInProgressSupported(); }

    // User group: object type 0x40001, entity the game id.
    VexorObjectId getVexorObjectId() const { return UserGroup::getId(); }
    uint32_t getVexorEntityId() const { return getId(); }

    // Roster, driven by the constructor and the notification handlers.
    void initRoster(const Roster& roster);
    // The player, added, promoted from the queue or already held; null when
    // a promoted player is not in the queue or no memory is left.
    Player* addPlayer(const ReplicatedGamePlayer& rep);
    // Takes the player out of its container; the caller frees it.
    void removePlayerFromRoster(Player* player);
    // True only for this game's own active or queued player object.
    bool containsPlayer(const Player* player) const;

    // Lookups: null when the game holds no such player.
    Player* getActivePlayerById(uint32_t playerId) const;
    Player* getQueuedPlayerById(uint32_t playerId) const;
    Player* getPlayerById(uint32_t playerId) const;
    Player* getActivePlayerByUser(const UserManager::User* user) const;
    Player* getQueuedPlayerByUser(const UserManager::User* user) const;
    Player* getPlayerByUser(const UserManager::User* user) const;
    // Through the user manager's cached user of that name.
    Player* getActivePlayerByName(const char* name) const;
    Player* getQueuedPlayerByName(const char* name) const;
    Player* getPlayerByName(const char* name) const;
    Player* getActivePlayerByIndex(uint16_t index) const;
    Player* getQueuedPlayerByIndex(uint16_t index) const;
    // The active players first, then the queue.
    Player* getPlayerByIndex(uint16_t index) const;
    // 0xFFFF for null or a player not in the queue.
    uint16_t getQueuedPlayerIndex(const Player* player) const;
    uint16_t getActivePlayerCount() const { return static_cast<uint16_t>(mActivePlayers.size()); }
    uint16_t getQueuedPlayerCount() const { return static_cast<uint16_t>(mQueuedPlayers.size()); }
    uint16_t getPlayerCount() const override {
        return static_cast<uint16_t>(mActivePlayers.size() + mQueuedPlayers.size());
    }
    Player* getLocalPlayer() const { return mLocalPlayer; }
    Player* getHostPlayer() const { return mTopologyHostPlayer; }
    TeamInfo* getTeamByIndex(uint16_t teamIndex) { return teamAt(teamIndex); }
    // Null for INVALID_TEAM_ID or an id the team-id map does not hold.
    TeamInfo* getTeamById(uint16_t teamId);

    // A game with no local player hosts nothing, whatever its host player.
    bool isTopologyHost() const { return mLocalPlayer != nullptr && mLocalPlayer == mTopologyHostPlayer; }
    bool isDedicatedServer() const;
    bool isPeerToPeer() const;
    bool isDedicatedServerHost() const { return isDedicatedServer() && isTopologyHost(); }
    bool isDestructing() const { return mIsDestructing; }
    bool getRanked() const { return isRanked(); }
    HostMigrationType getHostMigrationType() const { return mHostMigrationType; }

    GameManagerAPI* getGameManagerAPI() const { return mGameManagerApi; }
    GameSetupContext* getGameSetupContext() const { return mGameSetupContext; }
    // Frees the set-up context, if any.
    void clearGameSetupContext();
    uint32_t getGameReportingId() const { return mGameReportingId; }
    void setGameReportingId(uint32_t gameReportingId) { mGameReportingId = gameReportingId; }
    uint32_t getSharedSeed() const { return mSharedSeed; }
    bool getIgnoreEntryCriteriaWithInvite() const { return mIgnoreEntryCriteriaWithInvite; }
    // Byte count of the kept persisted-game-id secret; the bytes are never shown.
    uint32_t getPersistedGameIdSecretSize() const { return mPersistedGameIdSecret.getCount(); }

    void addListener(GameListener* listener) { mDispatcher.addDispatchee(listener); }
    virtual void removeListener(GameListener* listener) { mDispatcher.removeDispatchee(listener); }

    // Server notifications, called by the API once it found the game.
    void onNotifyPlayerJoiningQueue(const ReplicatedGamePlayer& rep);
    // The game takes the context.
    void onNotifyPlayerJoiningFromQueue(const ReplicatedGamePlayer& rep, GameSetupContext* context);
    void onNotifyPlayerJoining(const ReplicatedGamePlayer& rep);
    void onNotifyPlayerJoinComplete(const NotifyPlayerJoinCompleted& notification);
    // The local player's removal destroys the game through the API: the
    // game is gone when this returns.
    void onPlayerRemoved(uint32_t playerId, PlayerRemovedReason reason, uint16_t titleContext);
    void onNotifyQueueChanged(const PlayerIdList& playerIds);
    void onNotifyHostMigrationStart(uint32_t newHostId, uint8_t newHostSlotId, HostMigrationType type);
    void onNotifyHostMigrationFinish();
    void initPlatformHostSlotId(uint8_t slotId);
    void onNotifyGameAttributeChanged(const AttributeMap& attributes);
    void onNotifyPlayerAttributeChanged(uint32_t playerId, const AttributeMap& attributes);
    void onNotifyPlayerCustomDataChanged(uint32_t playerId, const TdfBlob& customData);
    void onNotifyGameStateChanged(GameState state);
    void onNotifyGameSettingsChanged(const GameSettings& settings);
    void onNotifyGameCapacityChanged(const SlotCapacities& slotCapacities, const TeamCapacityList& teamCapacities);
    void onNotifyGameReset(const ReplicatedGameData& data);
    void onNotifyGamePlayerStateChanged(uint32_t playerId, PlayerState state);
    void onNotifyGamePlayerTeamChanged(uint32_t playerId, uint16_t teamId, uint16_t teamIndex);
    void onNotifyGameTeamIdChanged(uint16_t teamIndex, uint16_t newTeamId);
    void onNotifyGameAdminListChange(uint32_t adminPlayerId, UpdateAdminListOperation operation, uint32_t updaterId);

    // Peer mesh hand-off: once the local client's network for the game exists.
    void startJoiningPeerMesh();
    void initiatePlayerConnections(const Player* joiningPlayer);
    // The completion of every connect call; may run inside the call.
    void gameNetworkConnectToPlayerCb(VexorNetworkAdapter::GameNetworkError error, uint32_t playerId);

    // Title operations.
    void advanceGameState(GameState newState, const ChangeGameStateCb& callback);
    void initGameComplete(const ChangeGameStateCb& callback);
    void startGame(const ChangeGameStateCb& callback);
    void endGame(const ChangeGameStateCb& callback);
    void resetDedicatedServer(const ChangeGameStateCb& callback);
    void replayGame(const ChangeGameStateCb& callback);
    void returnDedicatedServerToPool(const ChangeGameStateCb& callback);
    // After a successful destroy the functor runs with the game, which the
    // API frees right after it returns.
    void destroyGame(GameDestructionReason reason, const ChangeGameStateCb& callback);
    void leaveGame(const ChangeGameStateCb& callback, const UserGroup* userGroup = nullptr);
    void kickPlayer(const Player* player, const KickPlayerCb& callback, bool ban = false, uint16_t titleContext = 0);
    void banUser(uint32_t userId, const BanPlayerCb& callback, uint16_t titleContext = 0);
    void migrateHostToPlayer(const Player* player, const ChangeGameStateCb& callback);
    void addPlayerToAdminList(Player* player, const ChangePlayerAdminListCb& callback);
    void removePlayerFromAdminList(Player* player, const ChangePlayerAdminListCb& callback);
    void migratePlayerAdminList(Player* player, const ChangePlayerAdminListCb& callback);
    void setPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE], const ChangeGameStateCb& callback);
    void setPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE], const TeamCapacityList& teamCapacities,
                           const ChangeGameStateCb& callback);
    // The map must not be null.
    void setGameAttributeMap(const AttributeMap* attributes, const ChangeGameStateCb& callback);
    void setGameAttributeValue(const char* name, const char* value, const ChangeGameStateCb& callback);
    void changeTeamIdAtIndex(uint16_t teamIndex, uint16_t newTeamId, const ChangeGameStateCb& callback);
    void changeTeamId(uint16_t oldTeamId, uint16_t newTeamId, const ChangeGameStateCb& callback);
    void setGameSettings(const GameSettings& settings, const ChangeGameStateCb& callback);

private:
    friend class Player;
    friend class GameManagerAPI;
    template <typename... Params, typename... Args>
    void dispatch(void (GameListener::*method)(Params...), Args... args) {
        mDispatcher.dispatch(method, args...);
    }
    uint32_t getLocalUserId() const;
    uint32_t getUserIndex() const;
    VexorNetworkAdapter::GameNetworkAdapter* getNetworkAdapter() const;
    JobScheduler* getScheduler() const;
    void freePlayer(Player* player);
    void dropFromSlot(Player* player);
    bool isLocalUserActive() const;

    // Local results through a job of the scheduler, associated with the game.
    void reportLater(const ChangeGameStateCb& callback, VexorError error, Game* game);
    template <typename Callback, typename Value>
    void reportValueLater(const Callback& callback, VexorError error, Value value);
    uint32_t park(const FunctorBase& callback);
    void setPlayerCapacityInternal(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                                   const TeamCapacityList& teamCapacities, const ChangeGameStateCb& callback);
    void sendAdminListChange(uint16_t command, Player* player, const ChangePlayerAdminListCb& callback);
    void sendGameAttributes(const AttributeMap& attributes, const ChangeGameStateCb& callback);
    void sendTeamIdChange(uint16_t teamIndex, uint16_t oldTeamId, uint16_t newTeamId, const ChangeGameStateCb& callback);

    // Reply callbacks, bound to the game.
    void changeGameStateCb(VexorError error, JobId jobId, uint32_t directoryId);
    void destroyGameCb(const DestroyGameResponse* response, VexorError error, JobId jobId, uint32_t directoryId);
    void leaveGameCb(VexorError error, JobId jobId, uint32_t directoryId);
    void migrateHostCb(VexorError error, JobId jobId, uint32_t directoryId);
    void setPlayerCapacityCb(VexorError error, JobId jobId, uint32_t directoryId);
    void internalSetGameAttributeCb(VexorError error, JobId jobId, uint32_t directoryId);
    void changeGameTeamIdCb(VexorError error, JobId jobId, uint32_t directoryId);
    void internalSetGameSettingsCb(VexorError error, JobId jobId, uint32_t directoryId);
    void internalRemovePlayerCallback(VexorError error, JobId jobId, uint32_t directoryId, uint32_t playerId);
    void internalUpdateAdminPlayerCb(VexorError error, JobId jobId, uint32_t directoryId, uint32_t playerId);
    void internalBanUserCallback(VexorError error, JobId jobId, uint32_t directoryId, uint32_t userId);
    void answerWithGame(VexorError error, uint32_t directoryId);
    void updateMeshConnectionCb(VexorError error, JobId jobId);
    void replaySetup();
    void internalReplaySetupCb(VexorNetworkAdapter::GameNetworkError error);

    typedef Vexor::vector_map<uint8_t, Player*, qxstl::less<uint8_t>> ActivePlayerMap;
    typedef Vexor::vector<Player*> PlayerQueue;

    TdfString<37> mUUID;
    Dispatcher<GameListener, 8> mDispatcher;
    MemPool<Player> mPlayerPool;
    ActivePlayerMap mActivePlayers;
    PlayerQueue mQueuedPlayers;
    Player* mTopologyHostPlayer = nullptr;
    MeshAttributes mMeshAttributes;
    uint8_t mTopologyHostSlotId;
    uint8_t mPlatformHostSlotId;
    Player* mLocalPlayer = nullptr;
    GameManagerAPI* mGameManagerApi;
    int32_t mNetworkTopology;
    bool mIsDestructing = false;
    bool mIsMigrating = false;
    bool mIsMigratingPlatformHost = false;
    uint32_t mGameReportingId;
    bool mIgnoreEntryCriteriaWithInvite;
    HostMigrationType mHostMigrationType = TOPOLOGY_HOST_MIGRATION;
    MemoryGroupId mMemGroupId;
    GameSetupContext* mGameSetupContext;
    TdfBlob mPersistedGameIdSecret;
    uint32_t mSharedSeed;
    ParkedFunctors mParked;
};

}  // namespace GameManager
}  // namespace Vexor
