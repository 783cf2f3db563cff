/*
 * Carries out one list's notifications, keeping the id map and the arrival-order view in step. A
 * game enters both containers or neither, and leaves both before anyone is told of its removal.
 * Memory goes back late: removed games wait in a local vector and dropped players in the list's
 * queue until the API's dispatch has returned. The pool supplies the slots for the games, while
 * players go back to the allocator of the list's memory group.
 */
#include "VexorSDK/gamemanager/gamebrowserlist.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include <new>

namespace Vexor {
namespace GameManager {

GameBrowserList::GameBrowserListParameters::GameBrowserListParameters(MemoryGroupId memGroupId)
    : mListConfigName("default", memGroupId), mListCriteria(memGroupId) {}

GameBrowserList::GameBrowserList(GameManagerAPI* api, ListType listType, uint32_t listCapacity,
                                 const GetGameListResponse* response, MemoryGroupId memGroupId)
    : mGameManagerApi(api),
      mGamePool(memGroupId),
      mListId(response->getListId()),
      mListType(listType),
      mListCapacity(listCapacity),
      mMaxPossibleFitScore(response->getMaxPossibleFitScore()),
      mGameBrowserGameMap(memGroupId, "GameBrowserList::mGameBrowserGameMap"),
      mDefaultGameView(memGroupId, "GameBrowserList::mDefaultGameView"),
      mRemovedPlayerList(memGroupId, "GameBrowserList::mRemovedPlayerList"),
      mMemGroupId(memGroupId) {
    // Without an API, or with a limit of 0, nothing is reserved up front, and the map and pool
    // take memory as games arrive.
    uint32_t maxGames = api ? api->getApiParams().mMaxGameBrowserGamesPerList : 0;
    if (maxGames != 0) {
        mGameBrowserGameMap.reserve(maxGames);
        mGamePool.reserve(maxGames, "GameBrowserList::GamePool");
    }
}

GameBrowserList::~GameBrowserList() {
    // The player queue is emptied last, so a player queued while the games are being freed is
    // still released.
    for (auto& entry : mGameBrowserGameMap)
        mGamePool.free(entry.second);
    mGameBrowserGameMap.clear();
    mDefaultGameView.clear();
    freeRemovedPlayers();
}

void GameBrowserList::destroy() {
    if (mGameManagerApi)
        mGameManagerApi->destroyGameBrowserList(this);
}

GameBrowserGame* GameBrowserList::getGameById(uint32_t gameId) const {
    auto found = mGameBrowserGameMap.find(gameId);
    return found == mGameBrowserGameMap.end() ? nullptr : found->second;
}

void GameBrowserList::queuePlayerForDelete(GameBrowserPlayer* player) {
    if (!mRemovedPlayerList.push_back(player)) {
        // No room to defer: freed now, which a later dispatch cannot notice.
        player->~GameBrowserPlayer();
        Allocator::getAllocator(mMemGroupId)->Free(player, sizeof(GameBrowserPlayer));
    }
}

void GameBrowserList::onNotifyGameListUpdate(const NotifyGameListUpdate* notification) {
    GameManagerAPIListener::GameBrowserGameVector removed(
        MEM_GROUP_FRAMEWORK_TEMP, "GameBrowserList::onNotifyGameListUpdate::removedGameVector");
    removed.reserve(notification->getRemovedGameList().size());
    for (uint32_t gameId : notification->getRemovedGameList()) {
        // An id the list doesn't hold gives null and is skipped. The same goes for an id sent
        // twice: the first pass took it out of the map, so the game can't be collected and freed
        // twice.
        if (GameBrowserGame* game = removeGame(gameId)) {
            if (!removed.push_back(game))
                mGamePool.free(game);  // nobody can be told of it: freed at once
        }
    }
    GameManagerAPIListener::GameBrowserGameVector updated(MEM_GROUP_FRAMEWORK_TEMP,
                                                          "onNofityGameListUpdate.updatedGameList");
    updated.reserve(notification->getUpdatedGames().size());
    for (const GameBrowserGameData* data : notification->getUpdatedGames()) {
        if (!data)
            continue;
        // Removals have already run, so an id in both parts of a notification ends as a new object
        // at the back of the view.
        if (GameBrowserGame* game = updateGame(data))
            updated.push_back(game);
    }
    // Set before the dispatch, so a listener that asks isFinalUpdate() gets the answer for this
    // notification.
    mIsFinalUpdate = notification->getIsFinalUpdate() != 0;
    if (mGameManagerApi)
        mGameManagerApi->dispatchOnGameBrowserListUpdated(this, &removed, &updated);
    for (GameBrowserGame* game : removed)
        mGamePool.free(game);
    freeRemovedPlayers();
}

// A known game is changed in place, so its pointer and its place in the view stay. A new one is
// built in a pool slot and entered in the map, then the view; if either step fails, the earlier
// ones are undone and null is returned.
GameBrowserGame* GameBrowserList::updateGame(const GameBrowserGameData* data) {
    if (GameBrowserGame* game = getGameById(data->getGameId())) {
        game->update(data);
        return game;
    }
    void* memory = mGamePool.alloc("OverflowMem");
    if (!memory) {
        Debug::Logf("[GameBrowser]: no memory for game(%u) of list(%u); skipped.\n", data->getGameId(), mListId);
        return nullptr;
    }
    GameBrowserGame* game = new (memory) GameBrowserGame(this, data, mMemGroupId);
    if (!mGameBrowserGameMap.insert(std::make_pair(game->getId(), game)).second) {
        mGamePool.free(game);
        return nullptr;
    }
    if (!mDefaultGameView.push_back(game)) {
        mGameBrowserGameMap.erase(mGameBrowserGameMap.find(game->getId()));
        mGamePool.free(game);
        return nullptr;
    }
    return game;
}

GameBrowserGame* GameBrowserList::removeGame(uint32_t gameId) {
    auto found = mGameBrowserGameMap.find(gameId);
    if (found == mGameBrowserGameMap.end())
        return nullptr;
    GameBrowserGame* game = found->second;
    mGameBrowserGameMap.erase(found);
    // The view isn't sorted by id, so the game is searched for. The loop must stop after the
    // erase, which shifts the later entries.
    for (GameBrowserGame** viewed = mDefaultGameView.begin(); viewed != mDefaultGameView.end(); ++viewed) {
        if (*viewed == game) {
            mDefaultGameView.erase(viewed);
            break;
        }
    }
    return game;
}

void GameBrowserList::freeRemovedPlayers() {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    for (GameBrowserPlayer* player : mRemovedPlayerList) {
        player->~GameBrowserPlayer();
        allocator->Free(player, sizeof(GameBrowserPlayer));
    }
    mRemovedPlayerList.clear();
}

// Fit 80 sorts before fit 50 whatever the names. At equal fit and equal names, id 7 sorts before
// id 9.
bool GameBrowserList::DefaultGameSortCompare::operator()(const GameBrowserGame* a, const GameBrowserGame* b) const {
    if (a->getFitScore() != b->getFitScore())
        return a->getFitScore() > b->getFitScore();
    int names = CompareNames(a->getName(), b->getName());
    return names != 0 ? names < 0 : a->getId() < b->getId();
}

}  // namespace GameManager
}  // namespace Vexor
