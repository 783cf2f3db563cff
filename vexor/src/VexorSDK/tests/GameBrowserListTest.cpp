#include "VexorSDK/gamemanager/gamebrowserlist.h"

#include "GameTestSupport.h"
#include "LeakCheckedTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A game-browser list fed with notifications written by the fake server.
namespace {

using Vexor::GameManager::GameBrowserGame;
using Vexor::GameManager::GameBrowserList;
using Vexor::GameManager::GameManagerAPIListener;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using vexortest::FakeGamePlayer;
using vexortest::HeatValue;
using VexorTest::MakePlayer;
typedef std::vector<uint32_t> Ids;

FakeGame ListedGame(uint32_t gameId, const std::string& name = "listed") {
    FakeGame game;
    game.gameId = gameId;
    game.name = name;
    game.publicSlots = 8;
    game.privateSlots = 2;
    return game;
}

HeatValue Listed(uint32_t gameId, const Ids& playerIds, uint32_t fitScore = 0, const std::string& name = "listed") {
    std::vector<FakeGamePlayer> roster;
    for (uint32_t id : playerIds) {
        roster.push_back(MakePlayer(id, 4, 0));
    }
    return FakeGameManager::BrowserGameRecord(ListedGame(gameId, name), roster, fitScore);
}

Ids IdsOf(const std::vector<GameBrowserGame*>& games) {
    Ids ids;
    for (const GameBrowserGame* game : games) {
        ids.push_back(game->getId());
    }
    return ids;
}

Ids RosterOf(const GameBrowserGame* game) {
    Ids ids;
    for (const auto* player : game->getPlayerVector()) {
        ids.push_back(player->getId());
    }
    return ids;
}

// Records each update; reads every game and player it is handed.
struct Recorder : GameManagerAPIListener {
    void onGameBrowserListUpdated(GameBrowserList*, const GameBrowserGameVector* removed,
                                  const GameBrowserGameVector* updated) override {
        removedIds.push_back(IdsOf(*removed));
        updatedIds.push_back(IdsOf(*updated));
        for (const GameBrowserGame* game : *removed) {
            removedRosters.push_back(RosterOf(game));  // still valid during the call
        }
    }
    std::vector<Ids> removedIds;
    std::vector<Ids> updatedIds;
    std::vector<Ids> removedRosters;
};

class GameBrowserListTest : public VexorTest::LeakCheckedTest {
protected:
    void makeList(uint32_t maxGames = 4) {
        std::vector<uint8_t> bytes = FakeGameManager::GetGameListResponsePayload(5, 100);
        Vexor::GameManager::GetGameListResponse response(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        ASSERT_TRUE(VexorTest::decodeBytes(bytes, response, true));
        mList.reset(new GameBrowserList(mListeners, GameBrowserList::LIST_TYPE_SUBSCRIPTION, 50, response, maxGames,
                                        Vexor::MEM_GROUP_GAMEBROWSER));
        mListeners.addDispatchee(&mRecorder);
    }
    void notify(const std::vector<HeatValue>& games, const Ids& removed, uint8_t isFinal = 0) {
        std::vector<uint8_t> bytes = FakeGameManager::NotifyGameListUpdatePayload(5, games, removed, isFinal);
        Vexor::GameManager::NotifyGameListUpdate notification(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        ASSERT_TRUE(VexorTest::decodeBytes(bytes, notification, true));
        mList->onNotifyGameListUpdate(notification);
    }
    void TearDown() override {
        mList.reset();
        VexorTest::LeakCheckedTest::TearDown();
    }

    Vexor::Dispatcher<GameManagerAPIListener, 8> mListeners;
    Recorder mRecorder;
    std::unique_ptr<GameBrowserList> mList;
};

TEST_F(GameBrowserListTest, UpdatesAndRemovalsInOneNotification) {
    makeList();
    notify({Listed(5, {1}), Listed(3, {2}), Listed(9, {3})}, {});
    EXPECT_EQ(IdsOf(mList->getDefaultGameView()), (Ids{5, 3, 9})) << "arrival order";
    GameBrowserGame* seven = nullptr;
    notify({Listed(3, {2, 4}), Listed(7, {8})}, {});
    seven = mList->getGameById(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(IdsOf(mList->getDefaultGameView()), (Ids{5, 3, 9, 7})) << "an update keeps its place";

    // Removed and updated in one notification: the old object is reported
    // removed (and freed after the call), a new one is appended.
    notify({Listed(7, {8, 9})}, {7, 3, 1234});
    EXPECT_EQ(mRecorder.removedIds.back(), (Ids{7, 3})) << "an unknown id is skipped";
    EXPECT_EQ(mRecorder.removedRosters.back(), (Ids{2, 4})) << "a removed game's players are valid during the call";
    EXPECT_EQ(mRecorder.updatedIds.back(), (Ids{7}));
    EXPECT_EQ(IdsOf(mList->getDefaultGameView()), (Ids{5, 9, 7}));
    EXPECT_EQ(mList->getGameById(3), nullptr);
    EXPECT_EQ(RosterOf(mList->getGameById(7)), (Ids{8, 9}));

    // The same game twice: one object, reported twice, with the later data.
    notify({Listed(11, {1}), Listed(11, {2})}, {});
    EXPECT_EQ(mRecorder.updatedIds.back(), (Ids{11, 11}));
    EXPECT_EQ(RosterOf(mList->getGameById(11)), (Ids{2}));
    EXPECT_EQ(std::count(mList->getDefaultGameView().begin(), mList->getDefaultGameView().end(),
                         mList->getGameById(11)),
              1);
}

TEST_F(GameBrowserListTest, RosterMergeKeepsOrderAndAppendsNewPlayersById) {
    makeList(0);  // every game an overflow allocation
    notify({Listed(1, {10, 20, 30})}, {});
    const auto* thirty = mList->getGameById(1)->getPlayerVector()[2];
    notify({Listed(1, {30, 40, 10, 40})}, {});
    EXPECT_EQ(RosterOf(mList->getGameById(1)), (Ids{10, 30, 40}));
    EXPECT_EQ(mList->getGameById(1)->getPlayerVector()[1], thirty) << "a kept player is updated in place";
    notify({Listed(1, {})}, {});
    EXPECT_TRUE(mList->getGameById(1)->getPlayerVector().empty());
}

TEST_F(GameBrowserListTest, FinalFlagFollowsTheLatestNotification) {
    makeList();
    EXPECT_FALSE(mList->isFinalUpdate());
    const uint8_t flags[] = {1, 0, 2, 0};
    const bool expected[] = {true, false, true, false};
    for (size_t i = 0; i < 4; ++i) {
        notify({}, {}, flags[i]);
        EXPECT_EQ(mList->isFinalUpdate(), expected[i]) << "flag " << int(flags[i]);
    }
    EXPECT_EQ(mRecorder.updatedIds.size(), 4u) << "an empty notification still reaches the listeners";
}

TEST_F(GameBrowserListTest, PlayerTotalsAreSummedInThirtyTwoBits) {
    makeList();
    FakeGame big = ListedGame(1);
    big.publicSlots = 65535;
    big.privateSlots = 2;
    HeatValue record = FakeGameManager::BrowserGameRecord(big, {});
    for (auto& member : record.members) {
        if (member.first == 0xC23BB4) {  // PlayerCounts
            member.second.elements[0].number = 65535;
            member.second.elements[1].number = 2;
        }
    }
    notify({record}, {});
    const GameBrowserGame* game = mList->getGameById(1);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getPlayerCountTotal(), 65537u) << "not 1";
    EXPECT_EQ(game->getPlayerCount(), 65535) << "saturated";
    EXPECT_EQ(game->getMaxPlayerCapacity(), 65535) << "a capacity total saturates too";
}

TEST_F(GameBrowserListTest, FullDataWithoutGamesLeavesTheGameAlone) {
    makeList();
    notify({Listed(1, {10, 20}, 9)}, {});
    GameBrowserGame* game = mList->getGameById(1);
    Vexor::GameManager::GetFullGameDataResponse empty(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(game->applyFullGameData(empty), Vexor::ERR_SYSTEM);
    EXPECT_EQ(RosterOf(game), (Ids{10, 20}));

    FakeGame full = ListedGame(1, "full");
    std::vector<uint8_t> bytes = FakeGameManager::GetFullGameDataResponsePayload(full, {MakePlayer(20, 4, 0),
                                                                                       MakePlayer(30, 4, 1)});
    Vexor::GameManager::GetFullGameDataResponse response(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, response, true));
    EXPECT_EQ(game->applyFullGameData(response), Vexor::ERR_OK);
    EXPECT_STREQ(game->getName(), "full");
    EXPECT_EQ(RosterOf(game), (Ids{20, 30}));
    EXPECT_EQ(game->getFitScore(), 9u) << "the fit score stays";
    notify({}, {});  // the dropped player is freed here (LeakCheckedTest, ASan)
}

TEST_F(GameBrowserListTest, DefaultOrderIsAStrictWeakOrder) {
    makeList();
    notify({Listed(1, {}, 3, "charlie"), Listed(2, {}, 7, "zulu"), Listed(3, {}, 3, "Bravo"),
            Listed(4, {}, 3, "alpha"), Listed(5, {}, 3, "Alpha"), Listed(6, {}, 3, "Alpha")},
           {});
    std::vector<GameBrowserGame*> sorted = mList->getDefaultGameView();
    // std::sort checks the comparator's consistency under _GLIBCXX_DEBUG.
    std::sort(sorted.begin(), sorted.end(), GameBrowserGame::DefaultGameSortCompare());
    EXPECT_EQ(IdsOf(sorted), (Ids{2, 5, 6, 4, 3, 1}));
    GameBrowserGame::DefaultGameSortCompare less;
    for (GameBrowserGame* a : sorted) {
        EXPECT_FALSE(less(a, a)) << "irreflexive";
        for (GameBrowserGame* b : sorted) {
            EXPECT_FALSE(less(a, b) && less(b, a)) << "asymmetric";
        }
    }
}

}  // namespace
