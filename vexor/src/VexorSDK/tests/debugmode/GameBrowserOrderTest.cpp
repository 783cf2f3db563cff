// The default orders of listed games and of their players, sorted by the
// standard library in its debug mode (this executable is built with
// _GLIBCXX_DEBUG), which checks in every sort that the comparator is a
// strict weak order. The records are built with the SDK's own setters: no
// standard container crosses into code built without the debug mode.
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Vexor::GameManager;

#ifndef _GLIBCXX_DEBUG
#error "the order checks need the standard library's debug mode"
#endif

// Every group's memory from malloc, counted back to nothing.
class MallocAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t size, const char*, uint32_t) override {
        ++mLive;
        // malloc(0) may return null, which a caller would read as a failed allocation, so a
        // request of zero bytes gets one.
        return malloc(size ? size : 1);
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    // A null block is not counted, because no Alloc() handed it out; counting it would push mLive
    // below the true number of live blocks.
    void Free(void* block, uint32_t) override {
        if (block) {
            --mLive;
            free(block);
        }
    }
    int mLive = 0;
};

// One row of input for notify(), for a game or a player. The fit score of a player row is not
// read.
struct Named {
    uint32_t id;
    uint32_t fitScore;
    const char* name;
};

// Each test starts with a fresh API and an empty local list with id 1. notify() hands updates
// straight to the list's handler, so no server takes part.
class GameBrowserOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the API is built, so that the blocks it allocates are counted and later freed
        // by the same allocator.
        Vexor::Allocator::setAllocator(&mAllocator);
        mApi = new GameManagerAPI(nullptr, GameManagerAPI::GameManagerApiParams(), nullptr, Vexor::MEM_GROUP_GAMEBROWSER);
        GetGameListResponse response(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        response.setListId(1);
        mList = mApi->createLocalGameBrowserList(GameBrowserList::LIST_TYPE_SNAPSHOT, 50, response);
    }
    void TearDown() override {
        // The API goes first, then the count is checked, and only then is the allocator unset: the
        // frees during deletion still have to reach it.
        delete mApi;
        EXPECT_EQ(mAllocator.mLive, 0) << "every game and player is freed";
        Vexor::Allocator::setAllocator(nullptr);
    }
    // One listed game per entry; the first also lists the players.
    void notify(const std::vector<Named>& games, const std::vector<Named>& players) {
        NotifyGameListUpdate update(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        update.setListId(1);
        for (const Named& each : games) {
            GameBrowserGameData* game = update.getUpdatedGames().pull_back();
            game->setGameId(each.id);
            game->setFitScore(each.fitScore);
            game->setGameName(each.name);
            // `each` is a reference into the vector, so its address equals that of front() for the
            // first entry alone.
            if (&each != &games.front())
                continue;
            for (const Named& who : players) {
                GameBrowserPlayerData* player = game->getGameRoster().pull_back();
                player->setPlayerId(who.id);
                player->setPlayerName(who.name);
            }
        }
        mList->onNotifyGameListUpdate(&update);
    }

    MallocAllocator mAllocator;
    GameManagerAPI* mApi = nullptr;
    GameBrowserList* mList = nullptr;
};

TEST_F(GameBrowserOrderTest, GamesByFitThenFoldedNameThenNameThenId) {
    ASSERT_NE(mList, nullptr);
    notify({{1, 3, "charlie"}, {2, 7, "zulu"}, {3, 3, "Bravo"}, {4, 3, "alpha"}, {5, 3, "Alpha"}, {6, 3, "Alpha"},
            {7, 3, "bravo"}, {8, 0, ""}},
           {});
    std::vector<GameBrowserGame*> sorted(mList->getDefaultGameView().begin(), mList->getDefaultGameView().end());
    for (int round = 0; round < 3; ++round) {
        // Reversing gives every sort an input in the wrong order; from the second round on it is
        // the exact reverse of the expected result.
        std::reverse(sorted.begin(), sorted.end());
        std::sort(sorted.begin(), sorted.end(), GameBrowserList::DefaultGameSortCompare());
        std::vector<uint32_t> ids;
        for (const GameBrowserGame* game : sorted)
            ids.push_back(game->getId());
        // Game 8 has an empty name, which would put it first among equal fits, yet its fit of 0
        // puts it last: fit outranks name. Games 5 and 6 share fit and name, so only the id
        // separates them.
        EXPECT_EQ(ids, (std::vector<uint32_t>{2, 5, 6, 4, 3, 7, 1, 8}))
            << "fit 7 first; then Alpha before alpha; equal names by id; Bravo before bravo";
    }
    // A different algorithm asks the same comparator about other pairs, here on input that is
    // already in order.
    std::stable_sort(sorted.begin(), sorted.end(), GameBrowserList::DefaultGameSortCompare());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), GameBrowserList::DefaultGameSortCompare()));
}

TEST_F(GameBrowserOrderTest, PlayersByFoldedNameThenNameThenId) {
    ASSERT_NE(mList, nullptr);
    // All players hang on the single game, since notify() gives a roster to the first entry only.
    notify({{1, 0, "game"}}, {{30, 0, "charlie"}, {31, 0, "Bravo"}, {32, 0, "alpha"}, {33, 0, "Alpha"},
                              {34, 0, "Alpha"}, {35, 0, ""}});
    const GameBrowserGame* game = mList->getGameById(1);
    ASSERT_NE(game, nullptr);
    std::vector<const GameBrowserPlayer*> sorted(game->getPlayerVector().begin(), game->getPlayerVector().end());
    std::reverse(sorted.begin(), sorted.end());
    std::sort(sorted.begin(), sorted.end(), GameBrowserGame::DefaultPlayerSortCompare());
    std::vector<uint32_t> ids;
    for (const GameBrowserPlayer* player : sorted)
        ids.push_back(player->getId());
    // With no fit score in the player order, the empty name of player 35 leads, unlike that of
    // game 8 in the other test.
    EXPECT_EQ(ids, (std::vector<uint32_t>{35, 33, 34, 32, 31, 30})) << "the empty name first, Alpha before alpha";
}

}  // namespace
