// The least game manager API: it owns the client's games (a map by id, from
// a pool of "Max Games") and game-browser lists, routes the game-manager
// proxy's notifications to them, and tells its listeners of list updates.
// Games and lists live until destroyLocalGame / destroyGameBrowserList or the
// API's end. Single-threaded, on the thread of the hub's idle.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/gamebrowserlist.h"
#include "VexorSDK/gamemanager/gamemanagerapilistener.h"
#include "VexorSDK/gamemanager/gamenetworkadapter.h"
#include "VexorSDK/memorypool.h"

#include "gamemanagercomponent.h"

#include <cstdint>
#include <map>

namespace Vexor {
namespace GameManager {

class GameManagerAPI {
public:
    struct GameManagerApiParams {
        uint32_t mMaxGames = 0;                    // 0: no reservation
        uint32_t mMaxGameBrowserGamesPerList = 0;  // 0: no reservation
    };

    // `component` (the user's proxy), `scheduler` (the hub's) and `adapter`
    // are not owned; each may be null.
    GameManagerAPI(uint32_t userIndex, GameManager* component, JobScheduler* scheduler,
                   VexorNetworkAdapter::GameNetworkAdapter* adapter,
                   const GameManagerApiParams& params, MemoryGroupId memGroupId);
    ~GameManagerAPI();
    GameManagerAPI(const GameManagerAPI&) = delete;
    GameManagerAPI& operator=(const GameManagerAPI&) = delete;

    // The local user's id, which names the local player of each game.
    void setLocalUserId(uint32_t userId) { mLocalUserId = userId; }
    uint32_t getUserIndex() const { return mUserIndex; }
    GameManager* getGameManagerComponent() const { return mComponent; }
    VexorNetworkAdapter::GameNetworkAdapter* getNetworkAdapter() const { return mNetworkAdapter; }

    // Null when the map already holds the id or no memory is left.
    Game* createLocalGame(const ReplicatedGameData& data, const Game::Roster* roster);
    void destroyLocalGame(Game* game);
    Game* getGameById(uint32_t gameId) const;
    uint32_t getGameCount() const { return static_cast<uint32_t>(mGameMap.size()); }

    GameBrowserList* createGameBrowserList(GameBrowserList::ListType listType, uint32_t listCapacity,
                                           const GetGameListResponse& response);
    void destroyGameBrowserList(GameBrowserList* list);
    GameBrowserList* getGameBrowserListById(uint32_t listId) const;

    void addListener(GameManagerAPIListener* listener) { mListeners.addDispatchee(listener); }
    void removeListener(GameManagerAPIListener* listener) { mListeners.removeDispatchee(listener); }

    // Notification handlers, installed on the proxy by the constructor.
    void onNotifyJoinGame(const NotifyJoinGame* notification);
    void onNotifyPlayerJoining(const NotifyPlayerJoining* notification);
    void onNotifyPlayerRemoved(const NotifyPlayerRemoved* notification);
    void onNotifyQueueChanged(const NotifyQueueChanged* notification);
    void onNotifyGameStateChange(const NotifyGameStateChange* notification);
    void onNotifyGameCapacityChange(const NotifyGameCapacityChange* notification);
    void onNotifyGamePlayerStateChange(const NotifyGamePlayerStateChange* notification);
    void onNotifyGamePlayerTeamChange(const NotifyGamePlayerTeamChange* notification);
    void onNotifyGameTeamIdChange(const NotifyGameTeamIdChange* notification);
    void onNotifyAdminListChange(const NotifyAdminListChange* notification);
    void onNotifyGameRemoved(const NotifyGameRemoved* notification);
    void onNotifyPlayerJoinCompleted(const NotifyPlayerJoinCompleted* notification);
    void onNotifyHostMigrationStart(const NotifyHostMigrationStart* notification);
    void onNotifyHostMigrationFinished(const NotifyHostMigrationFinished* notification);
    void onNotifyGameListUpdate(const NotifyGameListUpdate* notification);

private:
    Game* findGame(uint32_t gameId, const char* notificationName) const;

    Dispatcher<GameManagerAPIListener, 8> mListeners;
    MemPool<Game> mGamePool;
    MemPool<GameBrowserList> mListPool;
    std::map<uint32_t, Game*> mGameMap;
    std::map<uint32_t, GameBrowserList*> mGameBrowserListMap;
    GameManager* mComponent;
    JobScheduler* mScheduler;
    VexorNetworkAdapter::GameNetworkAdapter* mNetworkAdapter;
    GameManagerApiParams mParams;
    uint32_t mUserIndex;
    uint32_t mLocalUserId = 0;
    MemoryGroupId mMemGroupId;
};

}  // namespace GameManager
}  // namespace Vexor
