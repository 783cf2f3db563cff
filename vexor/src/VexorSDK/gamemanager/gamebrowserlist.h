// The client's mirror of a server-side game list. The list owns its games:
// a map by id and a view in arrival order hold the same games. A
// notification applies removals, then updates, then the final flag, has the
// API tell its listeners, and only then frees the removed games and the
// dropped players, so everything a listener can reach stays valid for the
// call. Only the game manager API creates and destroys lists.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/gamemanager/gamebrowsergame.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"

#include "gamebrowser.h"
#include "matchmaker.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class GameManagerAPI;

class GameBrowserList {
public:
    enum ListType { LIST_TYPE_SNAPSHOT = 0, LIST_TYPE_SUBSCRIPTION = 1 };

    // What the title fills before asking the API for a list.
    struct GameBrowserListParameters {
        explicit GameBrowserListParameters(MemoryGroupId memGroupId = MEM_GROUP_GAMEBROWSER);
        ListType mListType = LIST_TYPE_SNAPSHOT;
        uint32_t mListCapacity = 50;  // the API refuses 0
        TdfString<17> mListConfigName;
        MatchmakingCriteriaData mListCriteria;
        bool mIgnoreGameEntryCriteria = false;
        bool mIgnoreGameJoinMethod = true;
    };

    // Called by the API only, in a slot of its list pool.
    GameBrowserList(GameManagerAPI* api, ListType listType, uint32_t listCapacity, const GetGameListResponse* response,
                    MemoryGroupId memGroupId);
    ~GameBrowserList();
    GameBrowserList(const GameBrowserList&) = delete;
    GameBrowserList& operator=(const GameBrowserList&) = delete;

    // Has the API end the server's list and free this one: gone on return.
    void destroy();

    uint32_t getListId() const { return mListId; }
    ListType getListType() const { return mListType; }
    uint32_t getListCapacity() const { return mListCapacity; }
    uint32_t getMaxPossibleFitScore() const { return mMaxPossibleFitScore; }
    bool isFinalUpdate() const { return mIsFinalUpdate; }
    GameManagerAPI* getGameManagerAPI() const { return mGameManagerApi; }
    GameBrowserGame* getGameById(uint32_t gameId) const;
    // Arrival order; updates keep a game's place.
    const Vexor::vector<GameBrowserGame*>& getDefaultGameView() const { return mDefaultGameView; }

    void onNotifyGameListUpdate(const NotifyGameListUpdate* notification);
    // Takes a player dropped from a roster; it is freed after the next dispatch.
    void queuePlayerForDelete(GameBrowserPlayer* player);

    // Higher fit first, then names with ASCII case folded, then names byte by
    // byte, then the lower id: a strict order in which distinct games differ.
    struct DefaultGameSortCompare {
        bool operator()(const GameBrowserGame* a, const GameBrowserGame* b) const;
    };

private:
    GameBrowserGame* updateGame(const GameBrowserGameData* data);
    GameBrowserGame* removeGame(uint32_t gameId);
    void freeRemovedPlayers();

    GameManagerAPI* mGameManagerApi;
    MemPool<GameBrowserGame> mGamePool;
    uint32_t mListId;
    ListType mListType;
    uint32_t mListCapacity;
    uint32_t mMaxPossibleFitScore;
    bool mIsFinalUpdate = false;
    Vexor::vector_map<uint32_t, GameBrowserGame*, qxstl::less<uint32_t>> mGameBrowserGameMap;
    Vexor::vector<GameBrowserGame*> mDefaultGameView;
    // Newest last; the order of freeing does not matter.
    Vexor::vector<GameBrowserPlayer*> mRemovedPlayerList;
    MemoryGroupId mMemGroupId;
};

}  // namespace GameManager
}  // namespace Vexor
