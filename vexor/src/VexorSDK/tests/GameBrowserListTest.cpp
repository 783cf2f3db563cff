#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/vexorerrors.h"

#include "ConnectionTestSupport.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Game-browser lists of the game manager API fed with the fake server's
// notifications through the proxy; and a list made and fed over a real
// loopback connection, with a listed game's full-data download.
namespace {

using Vexor::GameManager::GameBrowserGame;
using Vexor::GameManager::GameBrowserList;
using Vexor::GameManager::GameManagerAPI;
using Vexor::GameManager::GameManagerAPIListener;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using vexortest::FakeGamePlayer;
using vexortest::HeatValue;
using VexorTest::MakePlayer;
typedef std::vector<uint32_t> Ids;
typedef Vexor::GameManager::GameManager Proxy;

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
        roster.back().attributes = {{"rank", std::to_string(id)}};
    }
    return FakeGameManager::BrowserGameRecord(ListedGame(gameId, name), roster, fitScore);
}

template <typename Games>
Ids IdsOf(const Games& games) {
    Ids ids;
    for (const GameBrowserGame* game : games)
        ids.push_back(game->getId());
    return ids;
}

Ids RosterOf(const GameBrowserGame* game) {
    Ids ids;
    for (const auto* player : game->getPlayerVector())
        ids.push_back(player->getId());
    return ids;
}

// Records each update; reads every game and player it is handed, removed
// ones included (ASan catches a read of a freed one).
struct Recorder : VexorTest::QuietApiListener {
    void onGameBrowserListUpdated(GameBrowserList*, const GameBrowserGameVector* removed,
                                  const GameBrowserGameVector* updated) override {
        removedIds.push_back(IdsOf(*removed));
        updatedIds.push_back(IdsOf(*updated));
        for (const GameBrowserGame* game : *removed) {
            removedRosters.push_back(RosterOf(game));
            for (const auto* player : game->getPlayerVector())
                names.push_back(std::string(player->getName()) + "=" + player->getPlayerAttributeValue("rank"));
        }
    }
    std::vector<Ids> removedIds;
    std::vector<Ids> updatedIds;
    std::vector<Ids> removedRosters;
    std::vector<std::string> names;
};

class GameBrowserListTest : public VexorTest::HublessGameApiTest {
protected:
    void makeList(uint32_t maxGames = 4) {
        makeApi(0, VexorTest::ApiParams(&mAdapter, 0, maxGames), Vexor::MEM_GROUP_GAMEBROWSER);
        std::vector<uint8_t> bytes = FakeGameManager::GetGameListResponsePayload(5, 100);
        Vexor::GameManager::GetGameListResponse response(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        ASSERT_TRUE(VexorTest::decodeBytes(bytes, response, true));
        mList = mApi->createLocalGameBrowserList(GameBrowserList::LIST_TYPE_SUBSCRIPTION, 50, response);
        ASSERT_NE(mList, nullptr);
        EXPECT_EQ(mList->getMaxPossibleFitScore(), 100u);
        mApi->addListener(&mRecorder);
    }
    void notify(const std::vector<HeatValue>& games, const Ids& removed, uint8_t isFinal = 0, uint32_t listId = 5) {
        HublessGameApiTest::notify(201, FakeGameManager::NotifyGameListUpdatePayload(listId, games, removed, isFinal));
    }

    Recorder mRecorder;
    GameBrowserList* mList = nullptr;
};

TEST_F(GameBrowserListTest, UpdatesAndRemovalsInOneNotification) {
    makeList();
    notify({Listed(5, {1}), Listed(3, {2}), Listed(9, {3})}, {});
    EXPECT_EQ(IdsOf(mList->getDefaultGameView()), (Ids{5, 3, 9})) << "arrival order";
    notify({Listed(3, {2, 4}), Listed(7, {8})}, {});
    ASSERT_NE(mList->getGameById(7), nullptr);
    EXPECT_EQ(IdsOf(mList->getDefaultGameView()), (Ids{5, 3, 9, 7})) << "an update keeps its place";

    // Removed and updated in one notification: the old object is reported
    // removed (and freed after the call), a new one is appended.
    const GameBrowserGame* oldSeven = mList->getGameById(7);
    notify({Listed(7, {8, 9})}, {7, 3, 1234});
    EXPECT_EQ(mRecorder.removedIds.back(), (Ids{7, 3})) << "an unknown id is skipped";
    EXPECT_EQ(mRecorder.removedRosters.back(), (Ids{2, 4})) << "a removed game's players are valid during the call";
    EXPECT_EQ(mRecorder.names.back(), "player4=4");
    EXPECT_EQ(mRecorder.updatedIds.back(), (Ids{7}));
    EXPECT_EQ(IdsOf(mList->getDefaultGameView()), (Ids{5, 9, 7})) << "the new seven at the end";
    EXPECT_NE(mList->getGameById(7), nullptr);
    (void)oldSeven;  // freed: only its address may be compared
    EXPECT_EQ(mList->getGameById(3), nullptr);
    EXPECT_EQ(RosterOf(mList->getGameById(7)), (Ids{8, 9}));

    // The same game twice: one object, reported twice, with the later data.
    notify({Listed(11, {1}), Listed(11, {2})}, {});
    EXPECT_EQ(mRecorder.updatedIds.back(), (Ids{11, 11}));
    EXPECT_EQ(RosterOf(mList->getGameById(11)), (Ids{2}));
    EXPECT_EQ(std::count(mList->getDefaultGameView().begin(), mList->getDefaultGameView().end(),
                         mList->getGameById(11)),
              1);

    // A notification for a list nobody holds changes nothing.
    const size_t heard = mRecorder.updatedIds.size();
    notify({Listed(12, {1})}, {5}, 1, 6);
    EXPECT_EQ(mRecorder.updatedIds.size(), heard);
    EXPECT_NE(mList->getGameById(5), nullptr);
    EXPECT_FALSE(mList->isFinalUpdate());
}

TEST_F(GameBrowserListTest, RosterMergeKeepsOrderAndAppendsNewPlayersById) {
    makeList(0);  // every game an overflow allocation
    notify({Listed(1, {10, 20, 30})}, {});
    const auto* thirty = mList->getGameById(1)->getPlayerVector()[2];
    notify({Listed(1, {30, 40, 10, 40})}, {});
    EXPECT_EQ(RosterOf(mList->getGameById(1)), (Ids{10, 30, 40}));
    EXPECT_EQ(mList->getGameById(1)->getPlayerVector()[1], thirty) << "a kept player is updated in place";
    EXPECT_EQ(mList->getGameById(1)->getPlayerCount(), 4) << "the count is the record's, not the roster's";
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
    EXPECT_EQ(game->getPlayerCapacityTotal(), 65537u);
    EXPECT_EQ(game->getMaxPlayerCapacity(), 65535) << "a capacity total saturates too";
}

TEST_F(GameBrowserListTest, ListedGameDataAndOrders) {
    makeList();
    FakeGame data = ListedGame(1, "Bravo");
    data.publicSlots = 4;
    data.privateSlots = 2;
    data.hostId = 30;
    data.attributes = {{"Mode", "ctf"}};
    data.teams = {{3, 7, 0}, {3, 9, 1}};
    data.hostAddresses = {{"host.example", 3659}};
    std::vector<FakeGamePlayer> roster = {MakePlayer(30, 4, 0, 0, 1, 9), MakePlayer(31, 4, 1, 1)};
    roster[0].name = "charlie";
    roster[1].name = "Alpha";
    notify({FakeGameManager::BrowserGameRecord(data, roster, 7)}, {});
    const GameBrowserGame* game = mList->getGameById(1);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getMaxPlayerCapacity(), 6) << "a listed game's maximum is its total capacity";
    EXPECT_EQ(game->getPlayerCapacityTotal(), 6u);
    EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), 1);
    EXPECT_EQ(game->getTeamSize(9), 1) << "a listed game's team sizes are the record's";
    EXPECT_STREQ(game->getGameAttributeValue("MODE"), "ctf");
    EXPECT_NE(game->getNetworkAddress(), nullptr);
    EXPECT_EQ(game->getFitScore(), 7u);
    EXPECT_EQ(game->getPlayerById(31)->getTeamIndex(), 0xFFFF);
    EXPECT_EQ(game->getPlayerById(31)->getCustomData().getCount(), 0u) << "a listed player has no custom data";
    EXPECT_STREQ(game->getPlayerById(30)->getName(), "charlie");
    std::vector<const Vexor::GameManager::GameBrowserPlayer*> players(game->getPlayerVector().begin(),
                                                                       game->getPlayerVector().end());
    std::sort(players.begin(), players.end(), GameBrowserGame::DefaultPlayerSortCompare());
    EXPECT_EQ(players.front()->getId(), 31u) << "Alpha before charlie, case ignored";
}

// Over loopback: the API asks the fake server for a list, gets it with its
// first update, downloads a listed game's full data and ends the list.
class GameBrowserLoopbackTest : public VexorTest::ConnectionTest {
protected:
    void SetUp() override {
        VexorTest::ConnectionTest::SetUp();
        createProxies<Proxy>();
        connect();
        for (uint32_t id : {40u, 41u}) {
            vexortest::FakeGameEntry entry;
            entry.game = ListedGame(id, "table-" + std::to_string(id));
            entry.roster = {MakePlayer(id * 10, 4, 0), MakePlayer(id * 10 + 1, 4, 1)};
            mGames.games.push_back(entry);
        }
        mGames.serve(mServer);
        mApi.reset(new GameManagerAPI(VexorTest::ApiParams(nullptr, 0), Vexor::MEM_GROUP_GAMEBROWSER, proxyOf<Proxy>(0),
                                      mHub->getScheduler()));
    }
    void TearDown() override {
        mApi.reset();
        for (int extra = 0; extra < 20; ++extra)
            pass();
        VexorTest::ConnectionTest::TearDown();
    }
    void onList(Vexor::VexorError error, Vexor::JobId, GameBrowserList* list, const char* text) {
        mErrors.push_back(error);
        mList = list;
        mTexts.push_back(text ? text : "(null)");
    }
    void onDownload(Vexor::VexorError error, GameBrowserGame* game) {
        mErrors.push_back(error);
        mDownloaded = game;
    }
    GameManagerAPI::CreateGameBrowserListCb listed() {
        return GameManagerAPI::CreateGameBrowserListCb(this, &GameBrowserLoopbackTest::onList);
    }
    GameBrowserGame::DownloadFullDataCb downloaded() {
        return GameBrowserGame::DownloadFullDataCb(this, &GameBrowserLoopbackTest::onDownload);
    }

    vexortest::FakeGameManager mGames;
    std::unique_ptr<GameManagerAPI> mApi;
    Recorder mRecorder;
    GameBrowserList* mList = nullptr;
    GameBrowserGame* mDownloaded = nullptr;
    std::vector<Vexor::VexorError> mErrors;
    std::vector<std::string> mTexts;
};

TEST_F(GameBrowserLoopbackTest, ListUpdateDownloadAndEnd) {
    mApi->addListener(&mRecorder);
    GameBrowserList::GameBrowserListParameters refused;
    refused.mListCapacity = 0;
    mApi->createGameBrowserList(refused, listed());
    EXPECT_TRUE(mErrors.empty()) << "never inside the call";
    pass();
    ASSERT_EQ(mErrors.size(), 1u);
    EXPECT_EQ(mErrors[0], Vexor::GAMEBROWSER_ERR_INVALID_CAPACITY);
    EXPECT_EQ(mTexts[0], "Error: GameBrowserList capacity must be >= 1.");
    EXPECT_TRUE(mServer.requests().empty()) << "nothing is sent";

    mErrors.clear();
    GameBrowserList::GameBrowserListParameters parameters;
    parameters.mListType = GameBrowserList::LIST_TYPE_SUBSCRIPTION;
    mApi->createGameBrowserList(parameters, listed());
    ASSERT_TRUE(passUntil([&] { return !mRecorder.updatedIds.empty(); }));
    ASSERT_EQ(mErrors.size(), 1u);
    EXPECT_EQ(mErrors[0], Vexor::ERR_OK);
    ASSERT_NE(mList, nullptr);
    EXPECT_EQ(mServer.requests().back().command, 101) << "a subscription";
    EXPECT_EQ(mList->getListType(), GameBrowserList::LIST_TYPE_SUBSCRIPTION);
    EXPECT_EQ(mList->getListCapacity(), 50u);
    EXPECT_EQ(IdsOf(mList->getDefaultGameView()), (Ids{40, 41}));
    EXPECT_TRUE(mList->isFinalUpdate());

    // The table changes; the download brings the full data and roster, not the fit score.
    mGames.find(40)->game.name = "renamed";
    mGames.find(40)->roster.push_back(MakePlayer(402, 4, 2));
    mErrors.clear();
    GameBrowserGame* game = mList->getGameById(40);
    game->downloadAllDataFields(downloaded());
    EXPECT_TRUE(mErrors.empty());
    ASSERT_TRUE(passUntil([&] { return !mErrors.empty(); }));
    EXPECT_EQ(mErrors[0], Vexor::ERR_OK);
    EXPECT_EQ(mDownloaded, game);
    EXPECT_STREQ(game->getName(), "renamed");
    EXPECT_EQ(RosterOf(game), (Ids{400, 401, 402}));
    EXPECT_EQ(game->getFitScore(), 80u) << "the fit score stays";

    // A reply without games changes nothing and says so.
    mErrors.clear();
    vexortest::FakeScript empty;
    mServer.script(4, 103, empty);
    game->downloadAllDataFields(downloaded());
    ASSERT_TRUE(passUntil([&] { return !mErrors.empty(); }));
    EXPECT_EQ(mErrors[0], Vexor::ERR_SYSTEM);
    EXPECT_STREQ(game->getName(), "renamed");

    // A download whose game goes first answers nobody.
    mErrors.clear();
    mGames.serve(mServer);
    game->downloadAllDataFields(downloaded());
    mServer.clearRequests();
    mList->destroy();
    ASSERT_TRUE(passUntil([&] { return mServer.requests().size() == 2; }));
    EXPECT_EQ(mServer.requests()[1].command, 102) << "destroyGameList, after the download";
    for (int extra = 0; extra < 50; ++extra)
        pass();
    EXPECT_TRUE(mErrors.empty()) << "no callback reaches a freed game";
    EXPECT_EQ(mApi->getGameBrowserListById(1), nullptr);
    mApi->removeListener(&mRecorder);
}

}  // namespace
