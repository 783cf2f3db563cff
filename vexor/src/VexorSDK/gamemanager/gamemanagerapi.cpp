#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "VexorSDK/debug.h"

#include <new>
#include <vector>

namespace Vexor {
namespace GameManager {

GameManagerAPI::GameManagerAPI(uint32_t userIndex, GameManager* component, JobScheduler* scheduler,
                               VexorNetworkAdapter::GameNetworkAdapter* adapter, const GameManagerApiParams& params,
                               MemoryGroupId memGroupId)
    : mGamePool(memGroupId),
      mListPool(memGroupId),
      mComponent(component),
      mScheduler(scheduler),
      mNetworkAdapter(adapter),
      mParams(params),
      mUserIndex(userIndex),
      mMemGroupId(memGroupId) {
    Debug::Logf("    Max Games: %u\n", params.mMaxGames);
    Debug::Logf("    Max GameBrowserGames (per list): %u\n", params.mMaxGameBrowserGamesPerList);
    if (params.mMaxGames != 0) {
        mGamePool.reserve(params.mMaxGames, "GameManagerAPI::GamePool");
    }
    if (!mComponent) {
        return;
    }
    mComponent->setNotifyJoinGameHandler(GameManager::NotifyJoinGameCb(this, &GameManagerAPI::onNotifyJoinGame));
    mComponent->setNotifyPlayerJoiningHandler(
        GameManager::NotifyPlayerJoiningCb(this, &GameManagerAPI::onNotifyPlayerJoining));
    mComponent->setNotifyPlayerRemovedHandler(
        GameManager::NotifyPlayerRemovedCb(this, &GameManagerAPI::onNotifyPlayerRemoved));
    mComponent->setNotifyQueueChangedHandler(
        GameManager::NotifyQueueChangedCb(this, &GameManagerAPI::onNotifyQueueChanged));
    mComponent->setNotifyGameStateChangeHandler(
        GameManager::NotifyGameStateChangeCb(this, &GameManagerAPI::onNotifyGameStateChange));
    mComponent->setNotifyGameCapacityChangeHandler(
        GameManager::NotifyGameCapacityChangeCb(this, &GameManagerAPI::onNotifyGameCapacityChange));
    mComponent->setNotifyGamePlayerStateChangeHandler(
        GameManager::NotifyGamePlayerStateChangeCb(this, &GameManagerAPI::onNotifyGamePlayerStateChange));
    mComponent->setNotifyGamePlayerTeamChangeHandler(
        GameManager::NotifyGamePlayerTeamChangeCb(this, &GameManagerAPI::onNotifyGamePlayerTeamChange));
    mComponent->setNotifyGameTeamIdChangeHandler(
        GameManager::NotifyGameTeamIdChangeCb(this, &GameManagerAPI::onNotifyGameTeamIdChange));
    mComponent->setNotifyAdminListChangeHandler(
        GameManager::NotifyAdminListChangeCb(this, &GameManagerAPI::onNotifyAdminListChange));
    mComponent->setNotifyGameRemovedHandler(
        GameManager::NotifyGameRemovedCb(this, &GameManagerAPI::onNotifyGameRemoved));
    mComponent->setNotifyGameListUpdateHandler(
        GameManager::NotifyGameListUpdateCb(this, &GameManagerAPI::onNotifyGameListUpdate));
    mComponent->setNotifyPlayerJoinCompletedHandler(
        GameManager::NotifyPlayerJoinCompletedCb(this, &GameManagerAPI::onNotifyPlayerJoinCompleted));
    mComponent->setNotifyHostMigrationStartHandler(
        GameManager::NotifyHostMigrationStartCb(this, &GameManagerAPI::onNotifyHostMigrationStart));
    mComponent->setNotifyHostMigrationFinishedHandler(
        GameManager::NotifyHostMigrationFinishedCb(this, &GameManagerAPI::onNotifyHostMigrationFinished));
}

GameManagerAPI::~GameManagerAPI() {
    if (mComponent) {
        mComponent->setNotifyJoinGameHandler(GameManager::NotifyJoinGameCb());
        mComponent->setNotifyPlayerJoiningHandler(GameManager::NotifyPlayerJoiningCb());
        mComponent->setNotifyPlayerRemovedHandler(GameManager::NotifyPlayerRemovedCb());
        mComponent->setNotifyQueueChangedHandler(GameManager::NotifyQueueChangedCb());
        mComponent->setNotifyGameStateChangeHandler(GameManager::NotifyGameStateChangeCb());
        mComponent->setNotifyGameCapacityChangeHandler(GameManager::NotifyGameCapacityChangeCb());
        mComponent->setNotifyGamePlayerStateChangeHandler(GameManager::NotifyGamePlayerStateChangeCb());
        mComponent->setNotifyGamePlayerTeamChangeHandler(GameManager::NotifyGamePlayerTeamChangeCb());
        mComponent->setNotifyGameTeamIdChangeHandler(GameManager::NotifyGameTeamIdChangeCb());
        mComponent->setNotifyAdminListChangeHandler(GameManager::NotifyAdminListChangeCb());
        mComponent->setNotifyGameRemovedHandler(GameManager::NotifyGameRemovedCb());
        mComponent->setNotifyGameListUpdateHandler(GameManager::NotifyGameListUpdateCb());
        mComponent->setNotifyPlayerJoinCompletedHandler(GameManager::NotifyPlayerJoinCompletedCb());
        mComponent->setNotifyHostMigrationStartHandler(GameManager::NotifyHostMigrationStartCb());
        mComponent->setNotifyHostMigrationFinishedHandler(GameManager::NotifyHostMigrationFinishedCb());
    }
    // Local clean-up: nothing is sent to the server.
    for (auto& entry : mGameMap) {
        mGamePool.free(entry.second);
    }
    for (auto& entry : mGameBrowserListMap) {
        mListPool.free(entry.second);
    }
}

Game* GameManagerAPI::createLocalGame(const ReplicatedGameData& data, const Game::Roster* roster) {
    if (mGameMap.count(data.getGameId())) {
        Debug::Logf("[GMGR] Warning: game(%u) already exists; not created again.\n", data.getGameId());
        return nullptr;
    }
    void* memory = mGamePool.alloc("OverflowMem");
    if (!memory) {
        Debug::Logf("[GMGR] Warning: no memory for game(%u); skipped.\n", data.getGameId());
        return nullptr;
    }
    Game* game = new (memory) Game(mLocalUserId, data, roster, mMemGroupId, mParams.mMaxGames != 0);
    mGameMap[game->getId()] = game;
    game->setNetwork(mNetworkAdapter, mUserIndex, mComponent);
    game->setScheduler(mScheduler, Game::DestroyLocalGameFn(this, &GameManagerAPI::destroyLocalGame));
    return game;
}

void GameManagerAPI::destroyLocalGame(Game* game) {
    auto found = game ? mGameMap.find(game->getId()) : mGameMap.end();
    if (found == mGameMap.end() || found->second != game) {
        return;
    }
    mGameMap.erase(found);
    game->destroyGameNetwork();
    mGamePool.free(game);
}

Game* GameManagerAPI::getGameById(uint32_t gameId) const {
    auto found = mGameMap.find(gameId);
    return found == mGameMap.end() ? nullptr : found->second;
}

GameBrowserList* GameManagerAPI::createGameBrowserList(GameBrowserList::ListType listType, uint32_t listCapacity,
                                                       const GetGameListResponse& response) {
    if (mGameBrowserListMap.count(response.getListId())) {
        return nullptr;
    }
    void* memory = mListPool.alloc("OverflowMem");
    if (!memory) {
        return nullptr;
    }
    GameBrowserList* list = new (memory)
        GameBrowserList(mListeners, listType, listCapacity, response, mParams.mMaxGameBrowserGamesPerList, mMemGroupId);
    mGameBrowserListMap[list->getListId()] = list;
    return list;
}

void GameManagerAPI::destroyGameBrowserList(GameBrowserList* list) {
    auto found = list ? mGameBrowserListMap.find(list->getListId()) : mGameBrowserListMap.end();
    if (found == mGameBrowserListMap.end() || found->second != list) {
        return;
    }
    mGameBrowserListMap.erase(found);
    mListPool.free(list);
}

GameBrowserList* GameManagerAPI::getGameBrowserListById(uint32_t listId) const {
    auto found = mGameBrowserListMap.find(listId);
    return found == mGameBrowserListMap.end() ? nullptr : found->second;
}

Game* GameManagerAPI::findGame(uint32_t gameId, const char* notificationName) const {
    Game* game = getGameById(gameId);
    if (!game) {
        Debug::Logf("[GMGR] Warning: dropping async %s for unknown game(%u)\n", notificationName, gameId);
    }
    return game;
}

void GameManagerAPI::onNotifyJoinGame(const NotifyJoinGame* notification) {
    if (notification->getJoinErr() != 0) {
        return;
    }
    Game* game = createLocalGame(notification->getGameData(), &notification->getGameRoster());
    if (game && mNetworkAdapter && !game->isDedicatedServerHost()) {
        game->startJoiningPeerMesh();
    }
}

void GameManagerAPI::onNotifyPlayerJoining(const NotifyPlayerJoining* notification) {
    Game* game = findGame(notification->getGameId(), "NotifyPlayerJoining");
    if (!game) {
        return;
    }
    const ReplicatedGamePlayer& rep = notification->getJoiningPlayer();
    if (rep.getPlayerState() == RESERVED) {
        return;
    }
    Player* existing = game->getPlayerById(rep.getPlayerId());
    if (existing && existing->isLocalPlayer() && existing->isQueued() && rep.getPlayerState() != QUEUED) {
        if (!game->addPlayer(rep)) {
            Debug::Logf("[GAME] Unable to add joining player from queue for game(%u:%s).\n", game->getId(),
                        game->getName());
            return;
        }
        game->startJoiningPeerMesh();
        return;
    }
    game->onNotifyPlayerJoining(rep);
}

void GameManagerAPI::onNotifyPlayerRemoved(const NotifyPlayerRemoved* notification) {
    Game* game = findGame(notification->getGameId(), "NotifyPlayerRemoved");
    if (game && game->onPlayerRemoved(notification->getPlayerId(), notification->getPlayerRemovedReason())) {
        destroyLocalGame(game);
    }
}

void GameManagerAPI::onNotifyQueueChanged(const NotifyQueueChanged* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyQueueChanged")) {
        const auto& ids = notification->getPlayerIdList();
        game->onNotifyQueueChanged(std::vector<uint32_t>(ids.begin(), ids.end()));
    }
}

void GameManagerAPI::onNotifyGameStateChange(const NotifyGameStateChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameStateChange")) {
        game->onNotifyGameStateChanged(notification->getNewGameState());
    }
}

void GameManagerAPI::onNotifyGameCapacityChange(const NotifyGameCapacityChange* notification) {
    Game* game = findGame(notification->getGameId(), "NotifyGameCapacityChange");
    if (!game) {
        return;
    }
    uint16_t slots[MAX_SLOT_TYPE] = {0, 0};
    const auto& capacities = notification->getSlotCapacities();
    for (uint32_t slot = 0; slot < MAX_SLOT_TYPE && slot < capacities.size(); ++slot) {
        slots[slot] = capacities[slot];
    }
    std::vector<std::pair<uint16_t, uint16_t>> teams;
    teams.reserve(notification->getTeamCapacities().size());
    for (const TeamCapacity* team : notification->getTeamCapacities()) {
        if (team) {
            teams.emplace_back(team->getTeamId(), team->getTeamCapacity());
        }
    }
    game->onNotifyGameCapacityChanged(slots, teams);
}

void GameManagerAPI::onNotifyGamePlayerStateChange(const NotifyGamePlayerStateChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGamePlayerStateChange")) {
        game->onNotifyGamePlayerStateChanged(notification->getPlayerId(), notification->getPlayerState());
    }
}

void GameManagerAPI::onNotifyGamePlayerTeamChange(const NotifyGamePlayerTeamChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGamePlayerTeamChange")) {
        game->onNotifyGamePlayerTeamChanged(notification->getPlayerId(), notification->getTeamId(),
                                            notification->getTeamIndex());
    }
}

void GameManagerAPI::onNotifyGameTeamIdChange(const NotifyGameTeamIdChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyGameTeamIdChange")) {
        game->onNotifyGameTeamIdChanged(notification->getTeamIndex(), notification->getNewTeamId());
    }
}

void GameManagerAPI::onNotifyAdminListChange(const NotifyAdminListChange* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyAdminListChange")) {
        game->onNotifyAdminListChanged(notification->getAdminPlayerId(), notification->getOperation(),
                                       notification->getUpdaterPlayerId());
    }
}

void GameManagerAPI::onNotifyGameRemoved(const NotifyGameRemoved* notification) {
    // Members learn of the end through their own removal; a server without a
    // player of its own learns it here.
    Game* game = findGame(notification->getGameId(), "NotifyGameRemoved");
    if (game && !game->getLocalPlayer()) {
        destroyLocalGame(game);
    }
}

void GameManagerAPI::onNotifyPlayerJoinCompleted(const NotifyPlayerJoinCompleted* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyPlayerJoinCompleted")) {
        game->onNotifyPlayerJoinComplete(notification->getPlayerId());
    }
}

void GameManagerAPI::onNotifyHostMigrationStart(const NotifyHostMigrationStart* notification) {
    Game* game = findGame(notification->getGameId(), "NotifyHostMigrationStart");
    // A queued local player takes no part in a migration.
    if (game && !(game->getLocalPlayer() && game->getLocalPlayer()->isQueued())) {
        game->onNotifyHostMigrationStart(notification->getNewHostId(), notification->getNewHostSlotId(),
                                         notification->getMigrationType());
    }
}

void GameManagerAPI::onNotifyHostMigrationFinished(const NotifyHostMigrationFinished* notification) {
    if (Game* game = findGame(notification->getGameId(), "NotifyHostMigrationFinished")) {
        game->onNotifyHostMigrationFinish();
    }
}

void GameManagerAPI::onNotifyGameListUpdate(const NotifyGameListUpdate* notification) {
    GameBrowserList* list = getGameBrowserListById(notification->getListId());
    if (!list) {
        Debug::Logf("[GMGR] Warning: dropping async NotifyGameListUpdate for unknown gameList(%u)",
                    notification->getListId());
        return;
    }
    list->onNotifyGameListUpdate(*notification);
}

}  // namespace GameManager
}  // namespace Vexor
