#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamemanagererrors.h"
#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"

#include <new>

namespace Vexor {
namespace GameManager {

namespace {

const uint32_t kTimeoutMs = 10000;
const uint32_t kCreationLimitMs = 86400000;

GameManager* proxyOf(VexorHub* hub, uint32_t userIndex) {
    if (!hub)
        return nullptr;
    GameManager::createComponent(hub);
    ComponentManager* components = hub->getComponentManager(userIndex);
    return components ? static_cast<GameManager*>(components->getComponent(GameManager::COMPONENT_ID)) : nullptr;
}

// Holds the title's callback while a list's creation is out; the reply finds
// it by its id. Expiring or cancelled first, it reports so itself.
class CreateGameBrowserListJob : public Job {
public:
    explicit CreateGameBrowserListJob(const GameManagerAPI::CreateGameBrowserListCb& callback) : mCallback(callback) {}
    void execute() override { mCallback(SDK_ERR_RPC_TIMEOUT, getId(), nullptr, ""); }
    void cancel() override { mCallback(SDK_ERR_RPC_CANCELED, getId(), nullptr, ""); }
    const GameManagerAPI::CreateGameBrowserListCb& getCallback() const { return mCallback; }

private:
    GameManagerAPI::CreateGameBrowserListCb mCallback;
};

}  // namespace

GameManagerAPI::GameManagerAPI(VexorHub* hub, const GameManagerApiParams& params,
                               VexorNetworkAdapter::GameNetworkAdapter* adapter, MemoryGroupId memGroupId,
                               uint32_t userIndex, GameManager* component, JobScheduler* scheduler)
    : API(hub),
      mGamePool(memGroupId),
      mListPool(memGroupId),
      mGameMap(memGroupId, "GameManagerAPI::mGameMap"),
      mGameBrowserListMap(memGroupId, "GameManagerAPI::mGameBrowserListMap"),
      mComponent(component ? component : proxyOf(hub, userIndex)),
      mScheduler(scheduler ? scheduler : (hub ? hub->getScheduler() : nullptr)),
      mNetworkAdapter(adapter),
      mParams(params),
      mUserIndex(userIndex),
      mMemGroupId(memGroupId) {
    mParams.mGameProtocolVersionString[sizeof(mParams.mGameProtocolVersionString) - 1] = 0;
    logStartupParameters();
    if (mParams.mMaxGames != 0) {
        mGamePool.reserve(mParams.mMaxGames, "GameManagerAPI::GamePool");
        mGameMap.reserve(mParams.mMaxGames);
    }
    installHandlers(true);
    if (hub)
        hub->addUserGroupProvider(Game::OBJECT_TYPE, this);
}

GameManagerAPI::~GameManagerAPI() {
    if (getVexorHub())
        getVexorHub()->removeUserGroupProvider(Game::OBJECT_TYPE, this);
    installHandlers(false);
    if (mScheduler)
        mScheduler->removeByAssociatedObject(this);
    // Local clean-up: nothing is sent to the server.
    for (auto& entry : mGameBrowserListMap)
        mListPool.free(entry.second);
    mGameBrowserListMap.clear();
    for (auto& entry : mGameMap)
        mGamePool.free(entry.second);
    mGameMap.clear();
}

void GameManagerAPI::logStartupParameters() const {
    Debug::Logf("    Max Games: %u\n", mParams.mMaxGames);
    Debug::Logf("    Max GameBrowserGames (per list): %u\n", mParams.mMaxGameBrowserGamesPerList);
}

UserManager::UserManager* GameManagerAPI::getUserManager() const {
    return getVexorHub() ? getVexorHub()->getUserManager() : nullptr;
}

uint32_t GameManagerAPI::getLocalUserId() const {
    const UserManager::User* user = localUser(mUserIndex);
    if (user)
        return user->getId();
    return getVexorHub() ? 0 : mLocalUserId;
}

void GameManagerAPI::installHandlers(bool install) {
    GameManager* proxy = mComponent;
    if (!proxy)
        return;
#define VEXOR_GAMEMANAGER_HANDLER(Name, Record) \
    proxy->set##Name##Handler(install ? GameManager::Name##Cb(this, &GameManagerAPI::on##Name) : GameManager::Name##Cb())
    VEXOR_GAMEMANAGER_HANDLER(NotifyMatchmakingFinished, NotifyMatchmakingFinished);
    VEXOR_GAMEMANAGER_HANDLER(NotifyMatchmakingAsyncStatus, NotifyMatchmakingAsyncStatus);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameRemoved, NotifyGameRemoved);
    VEXOR_GAMEMANAGER_HANDLER(NotifyJoinGame, NotifyJoinGame);
    VEXOR_GAMEMANAGER_HANDLER(NotifyPlayerJoining, NotifyPlayerJoining);
    VEXOR_GAMEMANAGER_HANDLER(NotifyPlayerJoinCompleted, NotifyPlayerJoinCompleted);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGroupPreJoinedGame, NotifyGroupPreJoinedGame);
    VEXOR_GAMEMANAGER_HANDLER(NotifyPlayerRemoved, NotifyPlayerRemoved);
    VEXOR_GAMEMANAGER_HANDLER(NotifyQueueChanged, NotifyQueueChanged);
    VEXOR_GAMEMANAGER_HANDLER(NotifyHostMigrationFinished, NotifyHostMigrationFinished);
    VEXOR_GAMEMANAGER_HANDLER(NotifyHostMigrationStart, NotifyHostMigrationStart);
    VEXOR_GAMEMANAGER_HANDLER(NotifyPlatformHostInitialized, NotifyPlatformHostInitialized);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameAttribChange, NotifyGameAttribChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyPlayerAttribChange, NotifyPlayerAttribChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyPlayerCustomDataChange, NotifyPlayerCustomDataChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameStateChange, NotifyGameStateChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameSettingsChange, NotifyGameSettingsChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameCapacityChange, NotifyGameCapacityChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameReset, NotifyGameReset);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameReportingIdChange, NotifyGameReportingIdChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGamePlayerStateChange, NotifyGamePlayerStateChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGamePlayerTeamChange, NotifyGamePlayerTeamChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameTeamIdChange, NotifyGameTeamIdChange);
    VEXOR_GAMEMANAGER_HANDLER(NotifyGameListUpdate, NotifyGameListUpdate);
    VEXOR_GAMEMANAGER_HANDLER(NotifyAdminListChange, NotifyAdminListChange);
#undef VEXOR_GAMEMANAGER_HANDLER
}

// ---------------------------------------------------------------------------
// Games

Game* GameManagerAPI::createLocalGame(const ReplicatedGameData& data, const Game::Roster* roster,
                                      GameSetupContext* context) {
    if (mGameMap.find(data.getGameId()) != mGameMap.end()) {
        Debug::Logf("[GMGR] Warning: game(%u) already exists; not created again.\n", data.getGameId());
        return nullptr;
    }
    void* memory = mGamePool.alloc("OverflowMem");
    if (!memory) {
        Debug::Logf("[GMGR] Warning: no memory for game(%u); skipped.\n", data.getGameId());
        return nullptr;
    }
    Game* game = new (memory) Game(*this, data, roster, context, mMemGroupId);
    if (!mGameMap.insert(std::make_pair(game->getId(), game)).second) {
        Debug::Logf("[GMGR] Warning: no memory to hold game(%u); skipped.\n", data.getGameId());
        mGamePool.free(game);
        return nullptr;
    }
    return game;
}

void GameManagerAPI::destroyLocalGame(Game* game, bool wasTopologyHost, bool wasActive) {
    if (!game)
        return;
    auto found = mGameMap.find(game->getId());
    if (found == mGameMap.end() || found->second != game)
        return;
    Debug::Logf("[GMGR] Destroying local game representation for game(%u:%s)\n", game->getId(), game->getName());
    mGameMap.erase(found);
    GameSetupContext* context = game->getGameSetupContext();
    if (context && context->isCallbackOnError())
        dispatchGameSetupCallback(game, ERR_SYSTEM);
    mListeners.dispatch(&GameManagerAPIListener::onGameDestructing, this, game);
    if (mNetworkAdapter) {
        if (wasTopologyHost)
            mNetworkAdapter->hostDestroyGame(mUserIndex, *game, VexorNetworkAdapter::GameNetworkAdapter::MeshCb());
        else if (wasActive)
            mNetworkAdapter->peerDestroyGame(mUserIndex, *game, VexorNetworkAdapter::GameNetworkAdapter::MeshCb());
    }
    mGamePool.free(game);
}

Game* GameManagerAPI::getGameById(uint32_t gameId) const {
    auto found = mGameMap.find(gameId);
    return found == mGameMap.end() ? nullptr : found->second;
}

UserGroup* GameManagerAPI::getUserGroupById(VexorObjectId id) {
    if (getVexorObjectType(id) != Game::OBJECT_TYPE)
        return nullptr;
    return getGameById(getEntityId(id));
}

void GameManagerAPI::createGameNetworkCb(VexorNetworkAdapter::GameNetworkError error, Game* game) {
    if (!game)
        return;
    if (error == 0) {
        if (!game->isDedicatedServerHost())
            game->startJoiningPeerMesh();
        game->dispatch(&GameListener::onNetworkCreated, game);
    }
    dispatchGameSetupCallback(game, error == 0 ? ERR_OK : ERR_SYSTEM);
}

void GameManagerAPI::dispatchGameSetupCallback(Game* game, VexorError error) {
    GameSetupContext* context = game ? game->getGameSetupContext() : nullptr;
    if (!context)
        return;
    if (context->getDispatchType() == GameSetupContext::QUEUE) {
        if (Player* local = game->getLocalPlayer())
            game->dispatch(&GameListener::onPlayerJoinedFromQueue, local);
    }
    GameSetupContext::SetupCb callback = context->getCallback();
    game->clearGameSetupContext();
    callback(error, error == ERR_OK ? game : nullptr);
}

void GameManagerAPI::networkAdapterMigrateGameCb(VexorNetworkAdapter::GameNetworkError error, const Mesh* mesh) {
    if (error != 0)
        Debug::Logf("[GMGR] Warning: the network adapter could not migrate game(%u): %d\n", mesh ? mesh->getId() : 0u,
                    int(error));
}

// ---------------------------------------------------------------------------
// Game-browser lists

JobId GameManagerAPI::createGameBrowserList(const GameBrowserList::GameBrowserListParameters& parameters,
                                            const CreateGameBrowserListCb& callback) {
    if (!mScheduler)
        return JobId();
    if (parameters.mListCapacity == 0) {
        return mScheduler->scheduleFunctor(callback, GAMEBROWSER_ERR_INVALID_CAPACITY, JobId(),
                                           static_cast<GameBrowserList*>(nullptr),
                                           "Error: GameBrowserList capacity must be >= 1.", this);
    }
    CreateGameBrowserListJob* job = newJob<CreateGameBrowserListJob>("CreateGameBrowserListJob", callback);
    if (!job)
        return JobId();
    JobId creationId = mScheduler->scheduleJob(job, callback.getObject(), kCreationLimitMs);
    GameManager* component = mComponent;
    if (!component) {
        mScheduler->cancelJob(creationId);
        return creationId;
    }
    GetGameListRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setListCapacity(parameters.mListCapacity);
    request.setListConfigName(parameters.mListConfigName.c_str());
    parameters.mListCriteria.copyInto(request.getListCriteria(), true);
    request.setIgnoreGameEntryCriteria(parameters.mIgnoreGameEntryCriteria ? 1 : 0);
    request.setIgnoreGameJoinMethod(parameters.mIgnoreGameJoinMethod ? 1 : 0);
    request.setGameProtocolVersionString(mParams.mGameProtocolVersionString);
    typedef RpcJob3<GetGameListResponse, MatchmakingCriteriaError, JobId, uint32_t, uint32_t>::FunctorType Reply;
    Reply reply(this, &GameManagerAPI::internalCreateGameListCb);
    const uint32_t listType = static_cast<uint32_t>(parameters.mListType);
    if (parameters.mListType == GameBrowserList::LIST_TYPE_SUBSCRIPTION)
        component->getGameListSubscription(request, reply, creationId, listType, parameters.mListCapacity, JobId(),
                                           kTimeoutMs);
    else
        component->getGameListSnapshot(request, reply, creationId, listType, parameters.mListCapacity, JobId(),
                                       kTimeoutMs);
    return creationId;
}

void GameManagerAPI::internalCreateGameListCb(const GetGameListResponse* response, const MatchmakingCriteriaError* error,
                                              VexorError result, JobId, JobId creationId, uint32_t listType,
                                              uint32_t listCapacity) {
    Job* job = mScheduler ? mScheduler->getJob(creationId) : nullptr;
    if (!job) {
        // Nobody waits for the list: the server drops it.
        if (result == ERR_OK && response && mComponent) {
            DestroyGameListRequest request(MEM_GROUP_FRAMEWORK_TEMP);
            request.setListId(response->getListId());
            mComponent->destroyGameList(request, GameManager::DestroyGameListCb(), JobId(), kTimeoutMs);
        }
        return;
    }
    CreateGameBrowserListCb callback = static_cast<CreateGameBrowserListJob*>(job)->getCallback();
    mScheduler->removeJob(job);
    if (result != ERR_OK || !response) {
        callback(result != ERR_OK ? result : ERR_SYSTEM, creationId, nullptr, error ? error->getErrMessage() : "");
        return;
    }
    GameBrowserList::ListType type =
        listType == GameBrowserList::LIST_TYPE_SUBSCRIPTION ? GameBrowserList::LIST_TYPE_SUBSCRIPTION
                                                            : GameBrowserList::LIST_TYPE_SNAPSHOT;
    GameBrowserList* list = createLocalGameBrowserList(type, listCapacity, *response);
    callback(list ? ERR_OK : ERR_SYSTEM, creationId, list, "");
}

GameBrowserList* GameManagerAPI::createLocalGameBrowserList(GameBrowserList::ListType listType, uint32_t listCapacity,
                                                            const GetGameListResponse& response) {
    if (mGameBrowserListMap.find(response.getListId()) != mGameBrowserListMap.end())
        return nullptr;
    void* memory = mListPool.alloc("OverflowMem");
    if (!memory)
        return nullptr;
    GameBrowserList* list = new (memory) GameBrowserList(this, listType, listCapacity, &response, mMemGroupId);
    if (!mGameBrowserListMap.insert(std::make_pair(list->getListId(), list)).second) {
        mListPool.free(list);
        return nullptr;
    }
    return list;
}

void GameManagerAPI::destroyGameBrowserList(GameBrowserList* list) {
    if (!list)
        return;
    auto found = mGameBrowserListMap.find(list->getListId());
    if (found == mGameBrowserListMap.end() || found->second != list)
        return;
    if (mComponent) {
        DestroyGameListRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        request.setListId(list->getListId());
        mComponent->destroyGameList(request, GameManager::DestroyGameListCb(), JobId(), kTimeoutMs);
    }
    mGameBrowserListMap.erase(found);
    mListPool.free(list);
}

GameBrowserList* GameManagerAPI::getGameBrowserListById(uint32_t listId) const {
    auto found = mGameBrowserListMap.find(listId);
    return found == mGameBrowserListMap.end() ? nullptr : found->second;
}

void GameManagerAPI::dispatchOnGameBrowserListUpdated(GameBrowserList* list,
                                                      const GameManagerAPIListener::GameBrowserGameVector* removed,
                                                      const GameManagerAPIListener::GameBrowserGameVector* updated) {
    mListeners.dispatch(&GameManagerAPIListener::onGameBrowserListUpdated, list, removed, updated);
}

// ---------------------------------------------------------------------------
// Notifications

Game* GameManagerAPI::findGame(uint32_t gameId, const char* notificationName) const {
    Game* game = getGameById(gameId);
    if (!game)
        Debug::Logf("[GMGR] Warning: dropping async %s for unknown game(%u)\n", notificationName, gameId);
    return game;
}

void GameManagerAPI::onNotifyJoinGame(const NotifyJoinGame* notification) {
    const ReplicatedGameData& data = notification->getGameData();
    if (notification->getJoinErr() != 0) {
        Debug::Logf("[GMGR] Warning: join of game(%u) failed with error(%u); dropped.\n", data.getGameId(),
                    notification->getJoinErr());
        return;
    }
    GameSetupContext::DispatchType dispatchType = GameSetupContext::JOIN;
    if (notification->getMatchmakingSessionId() != 0)
        dispatchType = GameSetupContext::MATCHMAKING;
    else if (getLocalUserId() != 0 && data.getTopologyHostInfo().getPlayerId() == getLocalUserId())
        dispatchType = GameSetupContext::CREATE;
    GameSetupContext* context = GameSetupContext::create(dispatchType);
    Game* game = createLocalGame(data, &notification->getGameRoster(), context);
    if (!game) {
        GameSetupContext::destroy(context);
        return;
    }
    // A queued client's network is built when it leaves the queue; any other
    // starts its hand-off now.
    if (game->getLocalPlayer() && game->getLocalPlayer()->isQueued())
        dispatchGameSetupCallback(game, ERR_OK);
    else
        createGameNetworkCb(0, game);
}

void GameManagerAPI::onNotifyGameRemoved(const NotifyGameRemoved* notification) {
    Game* game = findGame(notification->getGameId(), "NotifyGameRemoved");
    // Members learn of the end through their own removal; a dedicated
    // server's client, which has no player of its own, learns it here.
    if (game && (game->isDedicatedServerHost() || !game->getLocalPlayer()))
        destroyLocalGame(game, game->isTopologyHost(), true);
}

void GameManagerAPI::onNotifyPlayerJoining(const NotifyPlayerJoining* notification) {
    Game* game = findGame(notification->getGameId(), "NotifyPlayerJoining");
    if (!game)
        return;
    const ReplicatedGamePlayer& rep = notification->getJoiningPlayer();
    if (rep.getPlayerState() == QUEUED) {
        game->onNotifyPlayerJoiningQueue(rep);
        return;
    }
    if (rep.getPlayerState() == RESERVED)
        return;
    Player* held = game->getPlayerById(rep.getPlayerId());
    if (held && held->isLocalPlayer() && held->isQueued() && rep.getPlayerState() == ACTIVE_CONNECTING) {
        GameSetupContext* context = GameSetupContext::create(GameSetupContext::QUEUE);
        game->onNotifyPlayerJoiningFromQueue(rep, context);
        createGameNetworkCb(0, game);
        return;
    }
    game->onNotifyPlayerJoining(rep);
}

void GameManagerAPI::onNotifyPlayerJoinCompleted(const NotifyPlayerJoinCompleted* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyPlayerJoinCompleted"))
        game->onNotifyPlayerJoinComplete(*notification);
}

void GameManagerAPI::onNotifyGroupPreJoinedGame(const NotifyGroupPreJoinedGame* notification) {
    Debug::Logf("[GMGR] dropping NotifyGroupPreJoinedGame for game(%u): user-group joins are not made here.\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyPlayerRemoved(const NotifyPlayerRemoved* notification) {
    // The local player's removal destroys the game inside the call.
    if (Game* game = findGame(notification->getGameId(), "NotifyPlayerRemoved"))
        game->onPlayerRemoved(notification->getPlayerId(), notification->getPlayerRemovedReason(),
                              notification->getPlayerRemovedTitleContext());
}

void GameManagerAPI::onNotifyQueueChanged(const NotifyQueueChanged* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyQueueChanged"))
        game->onNotifyQueueChanged(notification->getPlayerIdList());
}

void GameManagerAPI::onNotifyHostMigrationFinished(const NotifyHostMigrationFinished* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyHostMigrationFinished"))
        game->onNotifyHostMigrationFinish();
}

void GameManagerAPI::onNotifyHostMigrationStart(const NotifyHostMigrationStart* notification) {
    Game* game = findGame(notification->getGameId(), "NotifyHostMigrationStart");
    // A queued local player takes no part in a migration.
    if (game && !(game->getLocalPlayer() && game->getLocalPlayer()->isQueued()))
        game->onNotifyHostMigrationStart(notification->getNewHostId(), notification->getNewHostSlotId(),
                                         notification->getMigrationType());
}

void GameManagerAPI::onNotifyPlatformHostInitialized(const NotifyPlatformHostInitialized* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyPlatformHostInitialized"))
        game->initPlatformHostSlotId(notification->getPlatformHostSlotId());
}

void GameManagerAPI::onNotifyGameAttribChange(const NotifyGameAttribChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameAttribChange"))
        game->onNotifyGameAttributeChanged(notification->getGameAttribs());
}

void GameManagerAPI::onNotifyPlayerAttribChange(const NotifyPlayerAttribChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyPlayerAttribChange"))
        game->onNotifyPlayerAttributeChanged(notification->getPlayerId(), notification->getPlayerAttribs());
}

void GameManagerAPI::onNotifyPlayerCustomDataChange(const NotifyPlayerCustomDataChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyPlayerCustomDataChange"))
        game->onNotifyPlayerCustomDataChanged(notification->getPlayerId(), notification->getCustomData());
}

void GameManagerAPI::onNotifyGameStateChange(const NotifyGameStateChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameStateChange"))
        game->onNotifyGameStateChanged(notification->getNewGameState());
}

void GameManagerAPI::onNotifyGameSettingsChange(const NotifyGameSettingsChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameSettingsChange"))
        game->onNotifyGameSettingsChanged(notification->getGameSettings());
}

void GameManagerAPI::onNotifyGameCapacityChange(const NotifyGameCapacityChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameCapacityChange"))
        game->onNotifyGameCapacityChanged(notification->getSlotCapacities(), notification->getTeamCapacities());
}

void GameManagerAPI::onNotifyGameReset(const NotifyGameReset* notification) {
    if (Game* game = findGame(notification->getGameData().getGameId(), "NotifyGameReset"))
        game->onNotifyGameReset(notification->getGameData());
}

void GameManagerAPI::onNotifyGameReportingIdChange(const NotifyGameReportingIdChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameReportingIdChange"))
        game->setGameReportingId(notification->getGameReportingId());
}

void GameManagerAPI::onNotifyGamePlayerStateChange(const NotifyGamePlayerStateChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGamePlayerStateChange"))
        game->onNotifyGamePlayerStateChanged(notification->getPlayerId(), notification->getPlayerState());
}

void GameManagerAPI::onNotifyGamePlayerTeamChange(const NotifyGamePlayerTeamChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGamePlayerTeamChange"))
        game->onNotifyGamePlayerTeamChanged(notification->getPlayerId(), notification->getTeamId(),
                                            notification->getTeamIndex());
}

void GameManagerAPI::onNotifyGameTeamIdChange(const NotifyGameTeamIdChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameTeamIdChange"))
        game->onNotifyGameTeamIdChanged(notification->getTeamIndex(), notification->getNewTeamId());
}

void GameManagerAPI::onNotifyAdminListChange(const NotifyAdminListChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyAdminListChange"))
        game->onNotifyGameAdminListChange(notification->getAdminPlayerId(), notification->getOperation(),
                                          notification->getUpdaterPlayerId());
}

void GameManagerAPI::onNotifyGameListUpdate(const NotifyGameListUpdate* notification) {
    GameBrowserList* list = getGameBrowserListById(notification->getListId());
    if (!list) {
        Debug::Logf("[GMGR] Warning: dropping async NotifyGameListUpdate for unknown gameList(%u)",
                    notification->getListId());
        return;
    }
    list->onNotifyGameListUpdate(notification);
}

// This API starts no matchmaking session, so every session id is unknown.
void GameManagerAPI::onNotifyMatchmakingFinished(const NotifyMatchmakingFinished* notification) {
    Debug::Logf("[GMGR] dropping NotifyMatchmakingFinished for unknown or canceled matchmakingSessionId %u\n",
                notification->getSessionId());
}

void GameManagerAPI::onNotifyMatchmakingAsyncStatus(const NotifyMatchmakingAsyncStatus* notification) {
    Debug::Logf("[GMGR] dropping async matchmaking status notification for %s matchmaking session(%u).\n", "null",
                notification->getMatchmakingSessionId());
}

}  // namespace GameManager
}  // namespace Vexor
