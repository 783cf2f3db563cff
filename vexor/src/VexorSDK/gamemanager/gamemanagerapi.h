// The client side of the online service's game manager (component 4), one
// per hub, registered under API id 1. The title asks it to create, join or
// reset games, to run matchmaking sessions and game-browser lists, and to
// look up a user's games; it reads the component's census figures.
//
// Every operation returns a job id at once and reports only through the
// title's callback, later, from the job scheduler: a refusal found before
// anything is sent comes on the next idle under the returned id. Create,
// join, reset, matchmaking and list operations hold the callback in a job of
// 24 hours that the title may cancel (SDK_ERR_RPC_CANCELED, once). Requests
// time out after 10000 ms; the API's own bookkeeping requests carry an
// empty callback.
//
// The API owns the local games, the set-up contexts of games being entered,
// the matchmaking sessions, the browser lists and the census record. It
// follows the login of local user 0: the notification handlers are bound
// from CONNECT_TRANSITION on, the network adapter runs and census figures
// are taken while AUTHENTICATED, and leaving AUTHENTICATED drops every local
// object at once without telling listeners; the create and join jobs still
// open then hear SDK_ERR_NOT_CONNECTED once. Single-threaded, on the thread
// of the hub's idle; nothing locks.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/censusdata/censusdataapi.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/gamemanager/censusinfo.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/gamebrowserlist.h"
#include "VexorSDK/gamemanager/gamemanagerapilistener.h"
#include "VexorSDK/gamemanager/gamesetupcontext.h"
#include "VexorSDK/gamemanager/matchmakingsession.h"
#include "VexorSDK/gamemanager/parkedfunctors.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/gamenetworkadapter.h"

#include "gamemanagercomponent.h"

#include <cstdint>

namespace Vexor {
class CensusValue;
class UserIdentification;
namespace UserManager {
class User;
class UserManager;
}  // namespace UserManager
namespace GameManager {

class GameManagerAPI : public API,
                       public UserGroupProvider,
                       public VexorNetworkAdapter::GameNetworkListener,
                       public CensusData::CensusConsumerListener {
public:
    enum : uint16_t { API_ID = 1 };
    // The name under which every game's network goes online, and its peer-link port.
    static const char* const GAME_NETWORK_NAME;  // "QXO/Vexor/GameManager"
    enum : int32_t { GAME_NETWORK_PORT = 1899 };

    // Handed back to the join's answer: a title's join has a job, a join
    // that follows a group's pre-join has none.
    enum JoinReason : uint32_t { JOIN_REASON_TITLE_REQUEST = 0, JOIN_REASON_GROUP_PRE_JOIN = 1 };

    typedef VexorNetworkAdapter::GameNetworkAdapter GameNetworkAdapter;
    typedef GameNetworkAdapter::GameNetworkError GameNetworkError;
    typedef CreateGameJob::TitleCb CreateGameCb;
    typedef JoinGameJob::TitleCb JoinGameCb;
    typedef MatchmakingSessionJob::TitleCb StartMatchmakingSessionCb;
    typedef CreateGameBrowserListJob::TitleCb CreateGameBrowserListCb;
    typedef Functor3<VexorError, JobId, const GetMatchmakingConfigResponse*> GetMatchmakingConfigCb;
    typedef Functor3<VexorError, JobId, const GameBrowserDataList*> LookupGamesByUserCb;

    struct GameManagerApiParams {
        // Every member, in order, then the memory group of the protocol text.
        GameManagerApiParams(GameNetworkAdapter* networkAdapter, uint16_t gameListenPort,
                             uint32_t maxMatchmakingSessions, uint32_t maxGameBrowserLists,
                             uint32_t maxGameBrowserGamesPerList, uint32_t maxGames,
                             const char* gameProtocolVersionString, MemoryGroupId memGroupId);
        GameManagerApiParams(const GameManagerApiParams& other);
        GameManagerApiParams& operator=(const GameManagerApiParams&) = delete;
        void logParameters() const;

        // Used, not owned.
        GameNetworkAdapter* mNetworkAdapter;
        // Deprecated: copied into the hub's game port when not 0.
        uint16_t mGameListenPort;
        // Initial reservations: 0 reserves nothing and limits nothing.
        uint32_t mMaxMatchmakingSessions;
        uint32_t mMaxGameBrowserLists;
        uint32_t mMaxGameBrowserGamesPerList;
        uint32_t mMaxGames;
        // Carried by every create, join, reset, matchmaking and list request.
        TdfString<65> mGameProtocolVersionString;
    };

    // Creates and registers the hub's API (a second call only logs); either
    // allocator may be null. The title then reaches it through the hub.
    static void createAPI(VexorHub* hub, const GameManagerApiParams& params,
                          QX::Allocator::ICoreAllocator* gameManagerAllocator = nullptr,
                          QX::Allocator::ICoreAllocator* gameBrowserAllocator = nullptr);
    GameManagerAPI(VexorHub* hub, const GameManagerApiParams& params, MemoryGroupId memGroupId);
    // Without a hub, for driving games and lists in tests: the given proxy
    // and scheduler (either may be null: then nothing is sent, or nothing is
    // reported), no login to follow, handlers bound at once.
    GameManagerAPI(const GameManagerApiParams& params, MemoryGroupId memGroupId, GameManager* component,
                   JobScheduler* scheduler);
    ~GameManagerAPI() override;
    GameManagerAPI(const GameManagerAPI&) = delete;
    GameManagerAPI& operator=(const GameManagerAPI&) = delete;

    // Parameters and the objects the API works with.
    void logStartupParameters() const override;
    const GameManagerApiParams& getApiParams() const { return mApiParams; }
    GameManager* getGameManagerComponent() const { return mGameManagerComponent; }
    GameNetworkAdapter* getNetworkAdapter() const { return mNetworkAdapter; }
    UserManager::UserManager* getUserManager() const { return mUserManager; }
    JobScheduler* getScheduler() const { return mScheduler; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }
    // Always 0: the API serves local user 0.
    uint32_t getUserIndex() const { return 0; }
    // The local user's id, 0 when none is signed in.
    uint32_t getLocalUserId() const;
    // Stands in for the user manager's local user when the API has no hub.
    void setLocalUserId(uint32_t userId) { mLocalUserId = userId; }
    const char* getGameProtocolVersionString() const { return mApiParams.mGameProtocolVersionString.c_str(); }
    // At most 64 characters are kept.
    void setGameProtocolVersionString(const char* text) { mApiParams.mGameProtocolVersionString.set(text); }

    // Lookups.
    Game* getGameById(uint32_t gameId) const;
    // In ascending id order; null past the last game.
    Game* getGameByIndex(uint32_t index) const;
    uint32_t getGameCount() const { return mGameMap.size(); }
    UserGroup* getUserGroupById(VexorObjectId id) override;

    // Checks of the title's teams: the joining team index must name one of
    // the capacities, or be 0xFFFF with no capacities given.
    VexorError validateTeamCapacities(const Game::TeamCapacityList& teamCapacities, uint16_t joiningTeamIndex) const;
    // The first position of the team id, 0xFFFF when none carries it.
    uint16_t pickTeamIndexForTeamId(const Game::TeamCapacityList& teamCapacities, uint16_t teamId) const;
    static void setSlotCapacitiesVector(Game::SlotCapacities& slotCapacities, const uint16_t (&capacities)[MAX_SLOT_TYPE]);
    void initUpdateGameSessionRequest(const Game& game, UpdateGameSessionRequest& request) const;
    // A debug override of the connection's QoS data; nothing is sent.
    void setNetworkQosInfoDebug(const SetNetworkQosRequest& request);

    // Listeners.
    void addListener(GameManagerAPIListener* listener) { mDispatcher.addDispatchee(listener); }
    virtual void removeListener(GameManagerAPIListener* listener) { mDispatcher.removeDispatchee(listener); }

    // Set-up contexts of games whose request was answered but whose local
    // game does not exist yet. A second context for a game replaces (and
    // frees) the first; the caller of remove owns what it gets.
    void addGameSetupContextToMap(uint32_t gameId, GameSetupContext* context);
    GameSetupContext* getGameSetupContextFromMap(uint32_t gameId) const;
    GameSetupContext* removeGameSetupContextFromMap(uint32_t gameId);
    uint32_t getGameSetupContextCount() const { return mGameSetupContextMap.size(); }

    // Frees every local game, session, list and context and empties the
    // census attributes, without telling anybody.
    void destroyLocalData();
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;

    // Creating, joining and resetting games.
    JobId createGame(const Game::CreateGameParameters& parameters, const CreateGameCb& titleCb,
                     const UserGroup* userGroup = nullptr);
    JobId joinGameById(uint32_t gameId, JoinMethod joinMethod, const JoinGameCb& titleCb,
                       SlotType slotType = SLOT_PUBLIC, const GameBase::AttributeMap* playerAttributes = nullptr,
                       const UserGroup* userGroup = nullptr, uint16_t joiningTeamId = GameBase::INVALID_TEAM_ID,
                       uint16_t joiningTeamIndex = GameBase::INVALID_TEAM_ID);
    JobId joinGameByUsername(const char* userName, JoinMethod joinMethod, const JoinGameCb& titleCb,
                             SlotType slotType = SLOT_PUBLIC, const GameBase::AttributeMap* playerAttributes = nullptr,
                             const UserGroup* userGroup = nullptr, uint16_t joiningTeamId = GameBase::INVALID_TEAM_ID,
                             uint16_t joiningTeamIndex = GameBase::INVALID_TEAM_ID);
    JobId joinGameByVexorId(uint32_t userId, JoinMethod joinMethod, const JoinGameCb& titleCb,
                            SlotType slotType = SLOT_PUBLIC, const GameBase::AttributeMap* playerAttributes = nullptr,
                            const UserGroup* userGroup = nullptr, uint16_t joiningTeamId = GameBase::INVALID_TEAM_ID,
                            uint16_t joiningTeamIndex = GameBase::INVALID_TEAM_ID);
    // The user must not be null.
    JobId joinGameByUser(const UserManager::User* user, JoinMethod joinMethod, const JoinGameCb& titleCb,
                         SlotType slotType = SLOT_PUBLIC, const GameBase::AttributeMap* playerAttributes = nullptr,
                         const UserGroup* userGroup = nullptr, uint16_t joiningTeamId = GameBase::INVALID_TEAM_ID,
                         uint16_t joiningTeamIndex = GameBase::INVALID_TEAM_ID);
    JobId resetDedicatedServer(const Game::ResetGameParameters& parameters, const JoinGameCb& titleCb,
                               const GameBase::AttributeMap* playerAttributes = nullptr,
                               const UserGroup* userGroup = nullptr);
    JobId joinGameInternal(const UserIdentification* user, uint32_t gameId, JoinMethod joinMethod,
                           const JoinGameCb& titleCb, SlotType slotType, uint16_t joiningTeamId,
                           uint16_t joiningTeamIndex, const GameBase::AttributeMap* playerAttributes,
                           const UserGroup* userGroup, JoinReason reason);

    // Local games: set-up and tear-down. A game whose id is held already is
    // returned unchanged; the context passed in is then freed and its job
    // told ERR_SYSTEM.
    Game* createLocalGame(const ReplicatedGameData& data, const Game::Roster& roster, GameSetupContext* context);
    void initGameNetwork(Game& game, const GameNetworkAdapter::IdCb& completion);
    void createGameNetworkCb(GameNetworkError error, unsigned int gameId);
    // Reports the end of the game's set-up to whoever waits and frees its
    // context; nothing for a game without context or with a cancelled one.
    void dispatchGameSetupCallback(Game& game, VexorError error);
    // Destroys (HOST_LEAVING) or leaves the game on the server, telling nobody.
    void cancelGameSetupSilently(Game& game, bool destroy);
    // Tells the listeners, ends the game's network (host or peer, by the
    // flags; neither: no network was started) and frees the game.
    void destroyLocalGame(Game* game, bool destroyAsTopologyHost, bool destroyAsPeer);

    // Peer-network events (the adapter's listener) and host migration.
    void gameNetworkCreated(const Mesh* mesh, GameNetworkError error) override;
    void gameNetworkDestroyed(const Mesh* mesh, GameNetworkError error) override;
    void connectedToHost(const Mesh* mesh, GameNetworkError error) override;
    void disconnectedFromHost(const Mesh* mesh, bool act, GameNetworkError error) override;
    void connectedToPeer(const MeshEndpoint* endpoint, GameNetworkError error) override;
    void disconnectedFromPeer(const MeshEndpoint* endpoint, bool act, GameNetworkError error) override;
    void sendUpdateMeshConnection(uint32_t gameId, uint32_t targetPlayerId, PlayerNetConnectionStatus status) const;
    void networkAdapterMigrateGameCb(GameNetworkError error, unsigned int gameId);

    // Matchmaking.
    JobId startMatchmakingSession(const MatchmakingSession::MatchmakingSessionParameters& parameters,
                                  const StartMatchmakingSessionCb& titleCb, const UserGroup* userGroup = nullptr);
    JobId getMatchmakingConfig(const GetMatchmakingConfigCb& titleCb);
    MatchmakingSession* getMatchmakingSessionById(uint32_t sessionId) const;
    MatchmakingSession* getMatchmakingSessionByIndex(uint32_t index) const;
    uint32_t getMatchmakingSessionCount() const { return mMatchmakingSessionList.size(); }
    // Tells the listeners of the session's end and frees it.
    void dispatchNotifyMatchmakingFinished(MatchmakingSession& session, Game* game);

    // Game-browser lists and lookups.
    JobId createGameBrowserList(const GameBrowserList::GameBrowserListParameters& parameters,
                                const CreateGameBrowserListCb& titleCb);
    // The list of a successful reply, entered in the list map; null when
    // the id is held already or no memory is left.
    GameBrowserList* createLocalGameBrowserList(GameBrowserList::ListType listType, uint32_t listCapacity,
                                                const GetGameListResponse& response);
    // Ends the server's list and frees this one; null does nothing.
    void destroyGameBrowserList(GameBrowserList* list);
    GameBrowserList* getGameBrowserListById(uint32_t listId) const;
    // In ascending list-id order; null past the last list.
    GameBrowserList* getGameBrowserListByIndex(uint32_t index) const;
    uint32_t getGameBrowserListCount() const { return mGameBrowserListMap.size(); }
    void dispatchOnGameBrowserListUpdated(GameBrowserList* list,
                                          const GameManagerAPIListener::GameBrowserGameVector* removed,
                                          const GameManagerAPIListener::GameBrowserGameVector* updated) const;
    // The user must not be null.
    JobId lookupGamesByUser(const UserManager::User* user, const TdfString<17>& listConfigName,
                            const LookupGamesByUserCb& titleCb);

    // Census figures of the game manager.
    void onCensusDataUpdate(const CensusData::CensusDataByIndexMap* census) override;
    void parseGameManagerCensusData(uint16_t index, const CensusValue& value);
    void clearCensusData();
    const GameManagerCensusData& getCensusData() const { return mCensusData; }

    // Notification handlers, bound on the proxy while connecting or connected.
    void setupNotificationHandlers();
    void clearNotificationHandlers();
    void onNotifyJoinGame(const NotifyJoinGame* notification);
    void onNotifyGroupPreJoinedGame(const NotifyGroupPreJoinedGame* notification);
    void onNotifyPlayerJoining(const NotifyPlayerJoining* notification);
    void onNotifyPlayerJoinComplete(const NotifyPlayerJoinCompleted* notification);
    void onNotifyPlayerRemoved(const NotifyPlayerRemoved* notification);
    void onNotifyGameReset(const NotifyGameReset* notification);
    void onNotifyGameStateChanged(const NotifyGameStateChange* notification);
    void onNotifyGameCapacityChanged(const NotifyGameCapacityChange* notification);
    void onNotifyGameReportingIdChanged(const NotifyGameReportingIdChange* notification);
    void onNotifyGameAdminListChange(const NotifyAdminListChange* notification);
    void onNotifyQueueChanged(const NotifyQueueChanged* notification);
    void onNotifyGameAttributeChanged(const NotifyGameAttribChange* notification);
    void onNotifyGameSettingChanged(const NotifyGameSettingsChange* notification);
    void onNotifyGameTeamIdChanged(const NotifyGameTeamIdChange* notification);
    void onNotifyGameRemoved(const NotifyGameRemoved* notification);
    void onNotifyPlatformHostInitialized(const NotifyPlatformHostInitialized* notification);
    void onNotifyHostMigrationStart(const NotifyHostMigrationStart* notification);
    void onNotifyHostMigrationFinished(const NotifyHostMigrationFinished* notification);
    void onNotifyPlayerCustomDataChanged(const NotifyPlayerCustomDataChange* notification);
    void onNotifyGamePlayerStateChanged(const NotifyGamePlayerStateChange* notification);
    void onNotifyPlayerAttributeChanged(const NotifyPlayerAttribChange* notification);
    void onNotifyGamePlayerTeamChanged(const NotifyGamePlayerTeamChange* notification);
    void onNotifyMatchmakingFinished(const NotifyMatchmakingFinished* notification);
    void onNotifyMatchmakingAsyncStatus(const NotifyMatchmakingAsyncStatus* notification);
    void onNotifyGameListUpdate(const NotifyGameListUpdate* notification);
    // True when it handled the local player's move from the game's queue into the game.
    bool handleNotifyQueuedPlayerJoining(const ReplicatedGamePlayer& player, Game& game);

private:
    // The title jobs the API made and has not seen end, so that leaving
    // AUTHENTICATED can complete the create and join jobs still open.
    enum TitleJobKind : uint8_t { TITLE_JOB_CREATE, TITLE_JOB_JOIN, TITLE_JOB_MATCHMAKING, TITLE_JOB_LIST };
    struct TitleJob {
        JobId id;
        Job* job;
        TitleJobKind kind;
    };
    void trackTitleJob(Job* job, TitleJobKind kind);
    // The job of that id and kind while the scheduler still holds it, else null.
    Job* findTitleJob(JobId id, TitleJobKind kind);
    // Removes and deletes the job (it must be held by the scheduler).
    void finishTitleJob(Job* job);
    void completeOpenTitleJobs(VexorError error);

    JobId refuseCreate(const CreateGameCb& titleCb, VexorError error);
    JobId refuseJoin(const JoinGameCb& titleCb, VexorError error);
    JobId refuseJoinWithGame(const JoinGameCb& titleCb, uint32_t gameId);
    bool isQosPingSiteLatencyRetrieved() const;
    bool hasLocalUser() const;
    const char* getLocalUserName() const;
    bool localUserHasObjectId(VexorObjectId id) const;

    // Builds the game or gives back the one of that id (`created` false); a
    // context that no game takes is freed, its job told ERR_SYSTEM.
    Game* createLocalGame(const ReplicatedGameData& data, const Game::Roster& roster, GameSetupContext* context,
                          bool& created);
    void abandonSetupContext(GameSetupContext* context);
    void internalFinalizeGameCreationCb(VexorError error, JobId jobId, unsigned int gameId);
    void internalCreateGameCb(const CreateGameResponse* response, VexorError error, JobId jobId, JobId createJobId);
    void internalJoinGameCb(const JoinGameResponse* response, const EntryCriteriaError* errorRecord, VexorError error,
                            JobId jobId, unsigned int gameId, JobId joinJobId, JoinReason reason);
    void internalResetGameCb(const JoinGameResponse* response, VexorError error, JobId jobId, JobId joinJobId);
    void sendRemovePlayer(uint32_t gameId, uint32_t playerId, PlayerRemovedReason reason) const;
    void internalStartMatchmakingCb(const StartMatchmakingResponse* response, const MatchmakingCriteriaError* errorRecord,
                                    VexorError error, JobId jobId, JobId matchmakingJobId);
    void internalGetMatchmakingConfigCb(const GetMatchmakingConfigResponse* response, VexorError error, JobId jobId,
                                        unsigned int directoryId);
    void internalCreateGameListCb(const GetGameListResponse* response, const MatchmakingCriteriaError* errorRecord,
                                  VexorError error, JobId jobId, JobId creationJobId, GameBrowserList::ListType listType,
                                  unsigned int listCapacity);
    void internalLookupGamesByUserCb(const GameBrowserDataList* response, VexorError error, JobId jobId,
                                     unsigned int directoryId);
    // The proxy when requests can be sent and their results reported: a
    // hub-less API without a scheduler sends nothing.
    GameManager* sender() const { return mScheduler ? mGameManagerComponent : nullptr; }
    // The local game that is this mesh, when it is a game of the API.
    Game* gameOfMesh(const Mesh* mesh) const;
    void reserveStorage();

    typedef Vexor::vector_map<uint32_t, GameSetupContext*, qxstl::less<uint32_t>> GameSetupContextMap;
    typedef Vexor::vector_map<uint32_t, Game*, qxstl::less<uint32_t>> GameMap;
    typedef Vexor::vector_map<uint32_t, GameBrowserList*, qxstl::less<uint32_t>> GameBrowserListMap;

    GameManagerApiParams mApiParams;
    GameManager* mGameManagerComponent;
    UserManager::UserManager* mUserManager;
    GameSetupContextMap mGameSetupContextMap;
    GameMap mGameMap;
    MemPool<Game> mGamePool;
    MemPool<MatchmakingSession> mMatchmakingSessionPool;
    MemPool<GameBrowserList> mGameBrowserListPool;
    Vexor::vector<MatchmakingSession*> mMatchmakingSessionList;
    GameBrowserListMap mGameBrowserListMap;
    GameNetworkAdapter* mNetworkAdapter;
    GameManagerCensusData mCensusData;
    MemoryGroupId mMemGroupId;
    Dispatcher<GameManagerAPIListener, 8> mDispatcher;

    JobScheduler* mScheduler;
    Vexor::vector<TitleJob> mTitleJobs;
    // The title functors of the configuration and lookup requests still out.
    ParkedFunctors mParkedTitleCbs;
    uint32_t mLocalUserId = 0;
    bool mHandlersBound = false;
};

}  // namespace GameManager
}  // namespace Vexor
