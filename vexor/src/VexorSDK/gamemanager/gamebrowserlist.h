// The client's mirror of a server-side game list. The list owns its games:
// a map by id and a view in arrival order hold the same games. A
// notification applies removals, then updates, then the final flag, tells
// the listeners, and only then frees the removed games and dropped players.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/gamemanager/gamebrowsergame.h"
#include "VexorSDK/gamemanager/gamemanagerapilistener.h"
#include "VexorSDK/memorypool.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Vexor {
namespace GameManager {

class GameBrowserList {
public:
    enum ListType { LIST_TYPE_SNAPSHOT = 0, LIST_TYPE_SUBSCRIPTION = 1 };

    // `listeners` (not owned) hear of every update; `maxGames` reserves the
    // game pool (0: every game is its own allocation).
    GameBrowserList(Dispatcher<GameManagerAPIListener, 8>& listeners, ListType listType, uint32_t listCapacity,
                    const GetGameListResponse& response, uint32_t maxGames, MemoryGroupId memGroupId);
    ~GameBrowserList();
    GameBrowserList(const GameBrowserList&) = delete;
    GameBrowserList& operator=(const GameBrowserList&) = delete;

    uint32_t getListId() const { return mListId; }
    ListType getListType() const { return mListType; }
    uint32_t getListCapacity() const { return mListCapacity; }
    uint32_t getMaxPossibleFitScore() const { return mMaxPossibleFitScore; }
    bool isFinalUpdate() const { return mIsFinalUpdate; }
    GameBrowserGame* getGameById(uint32_t gameId) const;
    const std::vector<GameBrowserGame*>& getDefaultGameView() const { return mDefaultGameView; }

    void onNotifyGameListUpdate(const NotifyGameListUpdate& notification);
    // Takes ownership of a player dropped from a roster.
    void queuePlayerForDelete(GameBrowserPlayer* player) { mRemovedPlayerList.push_back(player); }

private:
    GameBrowserGame* updateGame(const GameBrowserGameData& data);
    GameBrowserGame* removeGame(uint32_t gameId);
    void freeRemovedPlayers();

    Dispatcher<GameManagerAPIListener, 8>& mListeners;
    MemPool<GameBrowserGame> mGamePool;
    uint32_t mListId;
    ListType mListType;
    uint32_t mListCapacity;
    uint32_t mMaxPossibleFitScore;
    bool mIsFinalUpdate = false;
    std::map<uint32_t, GameBrowserGame*> mGameBrowserGameMap;
    std::vector<GameBrowserGame*> mDefaultGameView;
    std::vector<GameBrowserPlayer*> mRemovedPlayerList;
};

}  // namespace GameManager
}  // namespace Vexor
