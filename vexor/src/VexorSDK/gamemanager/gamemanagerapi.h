// The least game manager API: it owns the client's games (a map by id, from
// a pool of "Max Games") and game-browser lists (a map by list id, from a
// pool of its own), routes the game-manager proxy's notifications to them,
// builds a game's network hand-off once the server reports the join, and
// tells its listeners of destructions and list updates. It is also the
// hub's provider of user groups of type 0x40001, so group messages reach
// games. Games and lists live until destroyLocalGame or
// destroyGameBrowserList, or until the API ends (local clean-up: nothing is
// sent). Single-threaded, on the thread of the hub's idle.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/gamebrowserlist.h"
#include "VexorSDK/gamemanager/gamemanagerapilistener.h"
#include "VexorSDK/gamemanager/gamenetworkadapter.h"
#include "VexorSDK/gamemanager/gamesetupcontext.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/vexorhub.h"

#include "gamemanagercomponent.h"

#include <cstdint>

namespace Vexor {
namespace UserManager {
class UserManager;
}
namespace GameManager {

class GameManagerAPI : public API, public UserGroupProvider {
public:
    struct GameManagerApiParams {
        uint32_t mMaxGames = 0;                    // the game pool and each game's player pool; 0: none
        uint32_t mMaxGameBrowserGamesPerList = 0;  // each list's game pool; 0: none
        char mGameProtocolVersionString[65] = "match_any_protocol";
    };
    // (result, job id, the list or null, the server's text about the criteria).
    typedef Functor4<VexorError, JobId, GameBrowserList*, const char*> CreateGameBrowserListCb;

    // With a hub: its scheduler, its user manager and the game-manager proxy
    // of `userIndex` (created here when missing). Without one, the given
    // proxy and scheduler (each may be null: then nothing is sent, or
    // nothing is reported). The adapter is not owned and may be null.
    GameManagerAPI(VexorHub* hub, const GameManagerApiParams& params,
                   VexorNetworkAdapter::GameNetworkAdapter* adapter, MemoryGroupId memGroupId = MEM_GROUP_GAMEMANAGER,
                   uint32_t userIndex = 0, GameManager* component = nullptr, JobScheduler* scheduler = nullptr);
    ~GameManagerAPI() override;
    GameManagerAPI(const GameManagerAPI&) = delete;
    GameManagerAPI& operator=(const GameManagerAPI&) = delete;

    void logStartupParameters() const override;
    const GameManagerApiParams& getApiParams() const { return mParams; }
    uint32_t getUserIndex() const { return mUserIndex; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }
    GameManager* getGameManagerComponent() const { return mComponent; }
    JobScheduler* getScheduler() const { return mScheduler; }
    VexorNetworkAdapter::GameNetworkAdapter* getNetworkAdapter() const { return mNetworkAdapter; }
    // Null without a hub.
    UserManager::UserManager* getUserManager() const;
    // The id of the local user of the API's index, 0 when none is signed in.
    uint32_t getLocalUserId() const;
    // Stands in for the user manager's local user when the API has no hub.
    void setLocalUserId(uint32_t userId) { mLocalUserId = userId; }

    // Games. Null when the map already holds the id or no memory is left;
    // the context then stays the caller's.
    Game* createLocalGame(const ReplicatedGameData& data, const Game::Roster* roster, GameSetupContext* context);
    // Tells the listeners, ends the game's network (host or peer, by the
    // flags) and frees the game: the pointer is invalid afterwards.
    void destroyLocalGame(Game* game, bool wasTopologyHost, bool wasActive);
    Game* getGameById(uint32_t gameId) const;
    uint32_t getGameCount() const { return mGameMap.size(); }
    UserGroup* getUserGroupById(VexorObjectId id) override;

    // The end of a game's network set-up: the mesh hand-off starts (unless
    // the client hosts a dedicated server's game), the listeners hear of the
    // network, and the set-up is reported.
    void createGameNetworkCb(VexorNetworkAdapter::GameNetworkError error, Game* game);
    // Reports the end of set-up to the title and frees the game's context.
    void dispatchGameSetupCallback(Game* game, VexorError error);
    // The completion of the adapter's migration calls.
    void networkAdapterMigrateGameCb(VexorNetworkAdapter::GameNetworkError error, const Mesh* mesh);

    // Game-browser lists. A capacity of 0 is refused through the callback;
    // otherwise command 101 (subscription) or 100 goes out and the callback
    // gets the new list. Returns the creation's job id.
    JobId createGameBrowserList(const GameBrowserList::GameBrowserListParameters& parameters,
                                const CreateGameBrowserListCb& callback);
    // The list of a successful reply, entered in the list map; null when the
    // id is held already or no memory is left.
    GameBrowserList* createLocalGameBrowserList(GameBrowserList::ListType listType, uint32_t listCapacity,
                                                const GetGameListResponse& response);
    // Sends command 102 and frees the list; null does nothing.
    void destroyGameBrowserList(GameBrowserList* list);
    GameBrowserList* getGameBrowserListById(uint32_t listId) const;
    void dispatchOnGameBrowserListUpdated(GameBrowserList* list,
                                          const GameManagerAPIListener::GameBrowserGameVector* removed,
                                          const GameManagerAPIListener::GameBrowserGameVector* updated);

    void addListener(GameManagerAPIListener* listener) { mListeners.addDispatchee(listener); }
    void removeListener(GameManagerAPIListener* listener) { mListeners.removeDispatchee(listener); }

    // Notification handlers, installed on the proxy for the API's lifetime.
    void onNotifyJoinGame(const NotifyJoinGame* notification);
    void onNotifyGameRemoved(const NotifyGameRemoved* notification);
    void onNotifyPlayerJoining(const NotifyPlayerJoining* notification);
    void onNotifyPlayerJoinCompleted(const NotifyPlayerJoinCompleted* notification);
    void onNotifyGroupPreJoinedGame(const NotifyGroupPreJoinedGame* notification);
    void onNotifyPlayerRemoved(const NotifyPlayerRemoved* notification);
    void onNotifyQueueChanged(const NotifyQueueChanged* notification);
    void onNotifyHostMigrationFinished(const NotifyHostMigrationFinished* notification);
    void onNotifyHostMigrationStart(const NotifyHostMigrationStart* notification);
    void onNotifyPlatformHostInitialized(const NotifyPlatformHostInitialized* notification);
    void onNotifyGameAttribChange(const NotifyGameAttribChange* notification);
    void onNotifyPlayerAttribChange(const NotifyPlayerAttribChange* notification);
    void onNotifyPlayerCustomDataChange(const NotifyPlayerCustomDataChange* notification);
    void onNotifyGameStateChange(const NotifyGameStateChange* notification);
    void onNotifyGameSettingsChange(const NotifyGameSettingsChange* notification);
    void onNotifyGameCapacityChange(const NotifyGameCapacityChange* notification);
    void onNotifyGameReset(const NotifyGameReset* notification);
    void onNotifyGameReportingIdChange(const NotifyGameReportingIdChange* notification);
    void onNotifyGamePlayerStateChange(const NotifyGamePlayerStateChange* notification);
    void onNotifyGamePlayerTeamChange(const NotifyGamePlayerTeamChange* notification);
    void onNotifyGameTeamIdChange(const NotifyGameTeamIdChange* notification);
    void onNotifyAdminListChange(const NotifyAdminListChange* notification);
    void onNotifyGameListUpdate(const NotifyGameListUpdate* notification);
    void onNotifyMatchmakingFinished(const NotifyMatchmakingFinished* notification);
    void onNotifyMatchmakingAsyncStatus(const NotifyMatchmakingAsyncStatus* notification);

private:
    Game* findGame(uint32_t gameId, const char* notificationName) const;
    void installHandlers(bool install);
    void internalCreateGameListCb(const GetGameListResponse* response, const MatchmakingCriteriaError* error,
                                  VexorError result, JobId jobId, JobId creationId, uint32_t listType,
                                  uint32_t listCapacity);

    Dispatcher<GameManagerAPIListener, 8> mListeners;
    MemPool<Game> mGamePool;
    MemPool<GameBrowserList> mListPool;
    Vexor::vector_map<uint32_t, Game*, qxstl::less<uint32_t>> mGameMap;
    Vexor::vector_map<uint32_t, GameBrowserList*, qxstl::less<uint32_t>> mGameBrowserListMap;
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
