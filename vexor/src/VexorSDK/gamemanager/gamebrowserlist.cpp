#include "VexorSDK/gamemanager/gamebrowserlist.h"

#include <algorithm>
#include <new>

namespace Vexor {
namespace GameManager {

GameBrowserList::GameBrowserList(Dispatcher<GameManagerAPIListener, 8>& listeners, ListType listType,
                                 uint32_t listCapacity, const GetGameListResponse& response, uint32_t maxGames,
                                 MemoryGroupId memGroupId)
    : mListeners(listeners),
      mGamePool(memGroupId),
      mListId(response.getListId()),
      mListType(listType),
      mListCapacity(listCapacity),
      mMaxPossibleFitScore(response.getMaxPossibleFitScore()) {
    if (maxGames != 0) {
        mGamePool.reserve(maxGames, "GameBrowserList::GamePool");
    }
}

GameBrowserList::~GameBrowserList() {
    for (auto& entry : mGameBrowserGameMap) {
        mGamePool.free(entry.second);
    }
    freeRemovedPlayers();
}

GameBrowserGame* GameBrowserList::getGameById(uint32_t gameId) const {
    auto found = mGameBrowserGameMap.find(gameId);
    return found == mGameBrowserGameMap.end() ? nullptr : found->second;
}

void GameBrowserList::onNotifyGameListUpdate(const NotifyGameListUpdate& notification) {
    GameManagerAPIListener::GameBrowserGameVector removed;
    removed.reserve(notification.getRemovedGameList().size());
    for (uint32_t gameId : notification.getRemovedGameList()) {
        if (GameBrowserGame* game = removeGame(gameId)) {
            removed.push_back(game);
        }
    }
    GameManagerAPIListener::GameBrowserGameVector updated;
    updated.reserve(notification.getUpdatedGames().size());
    for (const GameBrowserGameData* data : notification.getUpdatedGames()) {
        if (!data) {
            continue;
        }
        if (GameBrowserGame* game = updateGame(*data)) {
            updated.push_back(game);
        }
    }
    mIsFinalUpdate = notification.getIsFinalUpdate() != 0;
    mListeners.dispatch(&GameManagerAPIListener::onGameBrowserListUpdated, this,
                        static_cast<const GameManagerAPIListener::GameBrowserGameVector*>(&removed),
                        static_cast<const GameManagerAPIListener::GameBrowserGameVector*>(&updated));
    for (GameBrowserGame* game : removed) {
        mGamePool.free(game);
    }
    freeRemovedPlayers();
}

GameBrowserGame* GameBrowserList::updateGame(const GameBrowserGameData& data) {
    if (GameBrowserGame* game = getGameById(data.getGameId())) {
        game->update(data);
        return game;
    }
    void* memory = mGamePool.alloc("OverflowMem");
    if (!memory) {
        return nullptr;  // no memory: the game is skipped
    }
    GameBrowserGame* game = new (memory) GameBrowserGame(*this, data);
    mGameBrowserGameMap[game->getId()] = game;
    mDefaultGameView.push_back(game);
    return game;
}

GameBrowserGame* GameBrowserList::removeGame(uint32_t gameId) {
    auto found = mGameBrowserGameMap.find(gameId);
    if (found == mGameBrowserGameMap.end()) {
        return nullptr;
    }
    GameBrowserGame* game = found->second;
    mGameBrowserGameMap.erase(found);
    mDefaultGameView.erase(std::find(mDefaultGameView.begin(), mDefaultGameView.end(), game));
    return game;
}

void GameBrowserList::freeRemovedPlayers() {
    for (GameBrowserPlayer* player : mRemovedPlayerList) {
        delete player;
    }
    mRemovedPlayerList.clear();
}

}  // namespace GameManager
}  // namespace Vexor
