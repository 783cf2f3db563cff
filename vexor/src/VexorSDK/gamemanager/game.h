// The client's live copy of one online game that the local user belongs to.
// The game owns its players: the active ones by slot id, the queued ones in
// queue order, all allocated from its own pool. Its roster, counts and teams
// change only through the server's notifications (the on* handlers), which
// change the copy first and tell the listeners afterwards. Single-threaded:
// everything runs on the thread of the hub's idle.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/gamemanager/gamenetworkadapter.h"
#include "VexorSDK/gamemanager/player.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/usergroup.h"
#include "VexorSDK/vexorerrors.h"

#include <map>
#include <vector>

namespace Vexor {
namespace GameManager {

class Game;
class GameManager;

// A title's listener of one game. Players handed to a call stay valid for
// that call only; a listener may add or remove listeners from inside a call.
class GameListener {
public:
    virtual ~GameListener() = default;
    virtual void onGameStateChanged(Game*) {}
    virtual void onPlayerJoinComplete(Player*) {}
    virtual void onHostMigrationStarted(Game*) {}
    virtual void onHostMigrationEnded(Game*) {}
    virtual void onPlayerJoining(Player*) {}
    virtual void onPlayerJoiningQueue(Player*) {}
    virtual void onQueueChanged(Game*) {}
    virtual void onPlayerRemoved(Game*, const Player*, PlayerRemovedReason) {}
    virtual void onPlayerCapacityUpdated(Game*) {}
    virtual void onPlayerTeamUpdated(Player*, uint16_t /*previousTeamIndex*/, uint16_t /*previousTeamId*/) {}
    virtual void onGameTeamIdUpdated(Game*, uint16_t /*teamIndex*/, uint16_t /*newTeamId*/) {}
    virtual void onAdminListChanged(Game*, const Player*, UpdateAdminListOperation, uint32_t /*updaterId*/) {}
};

class Game : public GameBase, public UserGroup {
public:
    typedef Functor2<VexorError, Game*> ChangeGameStateCb;
    typedef Functor3<VexorError, Game*, const Player*> KickPlayerCb;
    // Called by the owner after a successful destroy; the game is gone after it.
    typedef Functor1<Game*> DestroyLocalGameFn;

    enum : VexorObjectType { OBJECT_TYPE = 0x40001 };
    typedef TdfStructVector<ReplicatedGamePlayer> Roster;

    // `localUserId` names the local user's player. `reserveMemory` reserves the
    // roster and the player pool for the game's player and queue capacities.
    Game(uint32_t localUserId, const ReplicatedGameData& data, const Roster* roster, MemoryGroupId memGroupId,
         bool reserveMemory);
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The game id; the 64-bit object id (type 0x40001, entity the game id) is
    // getVexorObjectId.
    using GameBase::getId;
    VexorObjectId getVexorObjectId() const { return UserGroup::getId(); }

    // Roster.
    void initRoster(const Roster& roster);
    Player* addPlayer(const ReplicatedGamePlayer& rep);
    // Takes the player out of its container; the caller frees it.
    void removePlayerFromRoster(Player* player);
    bool containsPlayer(const Player* player) const;

    // Lookups; null when the game holds no such player.
    Player* getActivePlayerById(uint32_t playerId) const;
    Player* getQueuedPlayerById(uint32_t playerId) const;
    Player* getPlayerById(uint32_t playerId) const;
    Player* getActivePlayerByIndex(uint16_t index) const;
    Player* getQueuedPlayerByIndex(uint16_t index) const;
    Player* getPlayerByIndex(uint16_t index) const;
    uint16_t getQueuedPlayerIndex(const Player* player) const;
    uint16_t getActivePlayerCount() const { return static_cast<uint16_t>(mActivePlayers.size()); }
    uint16_t getQueuedPlayerCount() const { return static_cast<uint16_t>(mQueuedPlayers.size()); }
    uint16_t getPlayerCount() const override { return static_cast<uint16_t>(mActivePlayers.size() + mQueuedPlayers.size()); }
    Player* getLocalPlayer() const { return mLocalPlayer; }
    Player* getHostPlayer() const { return mTopologyHostPlayer; }
    TeamInfo* getTeamByIndex(uint16_t index);
    TeamInfo* getTeamById(uint16_t teamId);
    uint16_t getTeamSize(uint16_t teamId);

    uint32_t getHostId() const { return mTopologyHostId; }
    uint8_t getHostSlotId() const { return mTopologyHostSlotId; }
    int32_t getNetworkTopology() const { return mNetworkTopology; }
    bool isTopologyHost() const;
    bool isHosting() const { return isTopologyHost(); }
    bool isDedicatedServer() const;
    bool isPeerToPeer() const;
    bool isDedicatedServerHost() const { return isDedicatedServer() && isTopologyHost(); }
    // Byte count of the kept persisted-game-id secret; the bytes are never shown.
    uint32_t getPersistedGameIdSecretSize() const { return static_cast<uint32_t>(mPersistedGameIdSecret.size()); }

    void addListener(GameListener* listener) { mDispatcher.addDispatchee(listener); }
    void removeListener(GameListener* listener) { mDispatcher.removeDispatchee(listener); }

    // Server notifications. `onPlayerRemoved` returns true when the removed
    // player was the local player: the owner then destroys the game.
    Player* onNotifyPlayerJoining(const ReplicatedGamePlayer& rep);
    bool onPlayerRemoved(uint32_t playerId, PlayerRemovedReason reason);
    void onNotifyQueueChanged(const std::vector<uint32_t>& playerIds);
    void onNotifyGameStateChanged(GameState state);
    void onNotifyPlayerJoinComplete(uint32_t playerId);
    // A new host the game does not hold leaves the host player null.
    void onNotifyHostMigrationStart(uint32_t newHostId, uint8_t newHostSlotId, HostMigrationType type);
    void onNotifyHostMigrationFinish();
    bool isMigrating() const { return mIsMigrating; }
    bool isMigratingPlatformHost() const { return mIsMigratingPlatformHost; }
    void onNotifyGamePlayerStateChanged(uint32_t playerId, PlayerState state);
    void onNotifyGamePlayerTeamChanged(uint32_t playerId, uint16_t teamId, uint16_t teamIndex);
    void onNotifyGameTeamIdChanged(uint16_t teamIndex, uint16_t newTeamId);
    // `teamCapacities` holds (team id, capacity) in team order.
    void onNotifyGameCapacityChanged(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                                     const std::vector<std::pair<uint16_t, uint16_t>>& teamCapacities);
    void onNotifyAdminListChanged(uint32_t adminId, UpdateAdminListOperation operation, uint32_t updaterId);

    // Mesh hand-off. The adapter and the component proxy are not owned; a
    // null proxy leaves failed connections unreported.
    void setNetwork(VexorNetworkAdapter::GameNetworkAdapter* adapter, uint32_t userIndex, GameManager* component) {
        mNetworkAdapter = adapter;
        mUserIndex = userIndex;
        mComponent = component;
    }
    // Once the local client's network for the game exists.
    void startJoiningPeerMesh();
    void initiatePlayerConnections(const Player* joining);
    void gameNetworkConnectToPlayerCb(VexorNetworkAdapter::GameNetworkError error, uint32_t playerId);
    // Ends the game's network: the host's adapter call, made only when this
    // client really hosts (a dedicated server's game has no local player).
    void destroyGameNetwork();

    // Title operations. None changes the copy: the server's notifications
    // do. Each result reaches the functor at a later scheduler pass, never
    // inside the call; a functor still parked when the game is destroyed is
    // dropped. Without a scheduler or component nothing is sent or reported.
    void setScheduler(JobScheduler* scheduler, const DestroyLocalGameFn& destroyLocalGame) {
        mScheduler = scheduler;
        mDestroyLocalGame = destroyLocalGame;
    }
    void advanceGameState(GameState newState, const ChangeGameStateCb& callback);
    void initGameComplete(const ChangeGameStateCb& callback);
    void startGame(const ChangeGameStateCb& callback);
    void endGame(const ChangeGameStateCb& callback);
    void kickPlayer(const Player* player, const KickPlayerCb& callback, bool ban, uint16_t titleContext);
    void setPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                           const std::vector<std::pair<uint16_t, uint16_t>>& teamCapacities,
                           const ChangeGameStateCb& callback);
    void destroyGame(GameDestructionReason reason, const ChangeGameStateCb& callback);
    void leaveGame(const ChangeGameStateCb& callback);
    bool isDestructing() const { return mIsDestructing; }

    // Local checks of the title operations; ERR_OK means the request may go out.
    VexorError checkKickPlayer(const Player* player) const;
    // ERR_OK with `*needsSend` false: nothing changes and nothing is sent.
    VexorError checkPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                                   const std::vector<std::pair<uint16_t, uint16_t>>& teamCapacities,
                                   bool* needsSend);

private:
    void freePlayer(Player* player);
    void reportLater(const ChangeGameStateCb& callback, VexorError error, Game* game);
    uint32_t park(const FunctorBase& callback);
    // Takes the parked functor out; false when it has gone.
    bool unpark(uint32_t directoryId, FunctorBase& callback);
    void changeGameStateCb(VexorError error, JobId, uint32_t directoryId);
    void kickPlayerCb(VexorError error, JobId, uint32_t directoryId, uint32_t playerId);
    void destroyGameCb(const DestroyGameResponse*, VexorError error, JobId, uint32_t directoryId);
    void leaveGameCb(VexorError error, JobId, uint32_t directoryId);
    void dropFromSlot(Player* player);

    Dispatcher<GameListener, 8> mDispatcher;
    MemPool<Player> mPlayerPool;
    std::map<uint8_t, Player*> mActivePlayers;
    std::vector<Player*> mQueuedPlayers;
    Player* mTopologyHostPlayer = nullptr;
    Player* mLocalPlayer = nullptr;
    uint32_t mLocalUserId;
    uint8_t mTopologyHostSlotId;
    int32_t mNetworkTopology;
    MemoryGroupId mMemGroupId;
    std::vector<uint8_t> mPersistedGameIdSecret;
    VexorNetworkAdapter::GameNetworkAdapter* mNetworkAdapter = nullptr;
    GameManager* mComponent = nullptr;
    uint32_t mUserIndex = 0;
    JobScheduler* mScheduler = nullptr;
    DestroyLocalGameFn mDestroyLocalGame;
    std::vector<uint32_t> mParkedFunctorIds;  // the title's functors awaiting a reply
    bool mIsDestructing = false;
    bool mIsMigrating = false;
    bool mIsMigratingPlatformHost = false;
    uint8_t mPlatformHostSlotId = 0;
};

}  // namespace GameManager
}  // namespace Vexor
