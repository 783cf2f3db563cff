// Games and players for the game tests, decoded from the fake server's own
// Heat payloads (written apart from the SDK's encoder); API parameters, a
// hub-less API with the recording network adapter, and listeners that hear
// nothing unless told.
#pragma once

#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "online/FakeGameManager.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordingNetworkAdapter.h"

#include <memory>
#include <string>
#include <vector>

namespace VexorTest {

// A create-game answer: game data and roster, as a new game takes them.
struct DecodedGame {
    DecodedGame(const vexortest::FakeGame& game, const std::vector<vexortest::FakeGamePlayer>& roster)
        : bytes(vexortest::FakeGameManager::CreateGameResponsePayload(game, roster)),
          response(Vexor::MEM_GROUP_FRAMEWORK_TEMP) {
        decoded = decodeBytes(bytes, response, true);
    }
    const Vexor::GameManager::ReplicatedGameData& data() const { return response.getGameData(); }
    const Vexor::GameManager::Game::Roster& roster() const { return response.getGameRoster(); }

    std::vector<uint8_t> bytes;
    Vexor::GameManager::CreateGameResponse response;
    bool decoded = false;
};

struct DecodedPlayer {
    explicit DecodedPlayer(const vexortest::FakeGamePlayer& player)
        : bytes(vexortest::EncodeHeat(vexortest::FakeGameManager::PlayerRecord(player))),
          rep(Vexor::MEM_GROUP_FRAMEWORK_TEMP) {
        decoded = decodeBytes(bytes, rep, true);
    }
    std::vector<uint8_t> bytes;
    Vexor::GameManager::ReplicatedGamePlayer rep;
    bool decoded = false;
};

inline vexortest::FakeGamePlayer MakePlayer(uint32_t playerId, int32_t state, uint8_t slotId, int32_t slotType = 0,
                                            uint16_t teamIndex = 0xFFFF, uint16_t teamId = 0xFFFF) {
    vexortest::FakeGamePlayer player;
    player.playerId = playerId;
    player.name = "player" + std::to_string(playerId);
    player.state = state;
    player.slotId = slotId;
    player.slotType = slotType;
    player.teamIndex = teamIndex;
    player.teamId = teamId;
    return player;
}

// Parameters with every reservation at `maxGames` (0: none) and the
// protocol text that matches any game's.
inline Vexor::GameManager::GameManagerAPI::GameManagerApiParams ApiParams(
    Vexor::VexorNetworkAdapter::GameNetworkAdapter* adapter, uint32_t maxGames = 2, uint32_t maxPerList = 0) {
    return Vexor::GameManager::GameManagerAPI::GameManagerApiParams(
        adapter, 0, maxGames, maxGames, maxPerList, maxGames, "match_any_protocol", Vexor::MEM_GROUP_GAMEMANAGER);
}

// Every operation does nothing; a test overrides what it listens for.
class QuietApiListener : public Vexor::GameManager::GameManagerAPIListener {
public:
    void onGameDestructing(Vexor::GameManager::GameManagerAPI*, Vexor::GameManager::Game*) override {}
    void onMatchmakingSessionFinished(Vexor::GameManager::MatchmakingResult, Vexor::GameManager::MatchmakingSession*,
                                      Vexor::GameManager::Game*) override {}
    void onMatchmakingAsyncStatus(Vexor::GameManager::MatchmakingSession*, const MatchmakingAsyncStatusList*) override {}
    void onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList*, const GameBrowserGameVector*,
                                  const GameBrowserGameVector*) override {}
    void onUserGroupJoinGame(Vexor::GameManager::Game*) override {}
};

// A game of a hub-less API, made from the fake server's record; the API
// frees it unless the test destroys it first.
inline Vexor::GameManager::Game* CreateTestGame(Vexor::GameManager::GameManagerAPI& api, const vexortest::FakeGame& game,
                                          const std::vector<vexortest::FakeGamePlayer>& roster,
                                          Vexor::GameManager::GameSetupContext* context = nullptr) {
    DecodedGame decoded(game, roster);
    EXPECT_TRUE(decoded.decoded);
    return api.createLocalGame(decoded.data(), decoded.roster(), context);
}

// Every operation does nothing; a test overrides what it listens for.
class QuietGameListener : public Vexor::GameManager::GameListener {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    void onPreGame(Game*) override {}
    void onGameStarted(Game*) override {}
    void onGameEnded(Game*) override {}
    void onGameReset(Game*) override {}
    void onReturnDServerToPool(Game*) override {}
    void onGameAttributeUpdated(Game*, const Vexor::GameManager::GameBase::AttributeMap*) override {}
    void onGameSettingUpdated(Game*) override {}
    void onPlayerCapacityUpdated(Game*) override {}
    void onGameTeamIdUpdated(Game*, uint16_t, uint16_t) override {}
    void onPlayerJoining(Player*) override {}
    void onPlayerJoiningQueue(Player*) override {}
    void onPlayerJoinComplete(Player*) override {}
    void onQueueChanged(Game*) override {}
    void onPlayerJoinedFromQueue(Player*) override {}
    void onPlayerRemoved(Game*, const Player*, Vexor::GameManager::PlayerRemovedReason, uint16_t) override {}
    void onAdminListChanged(Game*, const Player*, Vexor::GameManager::UpdateAdminListOperation, uint32_t) override {}
    void onPlayerAttributeUpdated(Player*) override {}
    void onPlayerTeamUpdated(Player*, uint16_t, uint16_t) override {}
    void onPlayerCustomDataUpdated(Player*) override {}
    void onHostMigrationStarted(Game*) override {}
    void onHostMigrationEnded(Game*) override {}
    void onNetworkCreated(Game*) override {}
};

// A hub-less game manager API fed through its own proxy, as a signed-in
// client's is fed by its connection; the proxy has no connection, so
// nothing can be sent, and without a scheduler of the test's nothing is
// reported. Everything the API keeps is freed by the test's end.
class HublessGameApiTest : public LeakCheckedTest {
protected:
    typedef Vexor::GameManager::GameManagerAPI GameManagerAPI;
    void makeApi(uint32_t localUserId, const GameManagerAPI::GameManagerApiParams& params,
                 Vexor::MemoryGroupId memGroupId = Vexor::MEM_GROUP_GAMEMANAGER, bool withProxy = true) {
        mApi.reset();  // before the next one installs its handlers
        mApi.reset(new GameManagerAPI(params, memGroupId, withProxy ? &mProxy : nullptr, mScheduler.get()));
        mApi->setLocalUserId(localUserId);
    }
    // The next API made reports through a scheduler of the test's own, pumped by pumpScheduler.
    Vexor::JobScheduler& useScheduler() {
        if (!mScheduler)
            mScheduler.reset(new Vexor::JobScheduler(Vexor::MEM_GROUP_FRAMEWORK));
        return *mScheduler;
    }
    void pumpScheduler() { mScheduler->idle(0, 0); }
    void makeApi(uint32_t localUserId, uint32_t maxGames = 2) {
        makeApi(localUserId, ApiParams(&mAdapter, maxGames));
    }
    // The recording adapter reports the network of a game whose set-up waits for it.
    void networkCreated(uint32_t gameId, Vexor::VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error =
                                             Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_OK) {
        EXPECT_TRUE(mAdapter.reportNetworkCreated(mApi->getGameById(gameId), error));
    }
    void notify(uint16_t type, const std::vector<uint8_t>& payload) {
        mProxy.handleNotification(type, payload.data(), static_cast<uint32_t>(payload.size()));
    }
    HublessGameApiTest() { mAdapter.createAtOnce = true; }
    void TearDown() override {
        mApi.reset();
        mScheduler.reset();
        LeakCheckedTest::TearDown();
    }

    Vexor::GameManager::GameManager mProxy{nullptr};
    // Every game's network comes up inside its host or join call unless a test says otherwise.
    RecordingNetworkAdapter mAdapter;
    std::unique_ptr<Vexor::JobScheduler> mScheduler;
    std::unique_ptr<GameManagerAPI> mApi;
};

}  // namespace VexorTest
