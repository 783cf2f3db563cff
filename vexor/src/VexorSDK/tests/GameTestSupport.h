// Games and players for the game tests, decoded from the fake server's own
// Heat payloads (written apart from the SDK's encoder); a recording network
// adapter and a listener that hears nothing unless told.
#pragma once

#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "online/FakeGameManager.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"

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

// A game of a hub-less API, made from the fake server's record; the API
// frees it unless the test destroys it first.
inline Vexor::GameManager::Game* CreateTestGame(Vexor::GameManager::GameManagerAPI& api, const vexortest::FakeGame& game,
                                          const std::vector<vexortest::FakeGamePlayer>& roster,
                                          Vexor::GameManager::GameSetupContext* context = nullptr) {
    DecodedGame decoded(game, roster);
    EXPECT_TRUE(decoded.decoded);
    return api.createLocalGame(decoded.data(), &decoded.roster(), context);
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

// A network adapter that records each call as "<operation> <player or game
// id>" and answers every connect with `connectError`, inside the call.
class RecordingNetworkAdapter : public Vexor::VexorNetworkAdapter::GameNetworkAdapter {
public:
    void hostConnectPlayer(uint32_t, const Vexor::MeshEndpoint& endpoint, const ConnectCb& callback) override {
        calls.push_back("hostConnect " + std::to_string(endpoint.getId()));
        callback(connectError, endpoint.getId());
    }
    void peerConnectPlayer(uint32_t, const Vexor::MeshEndpoint& endpoint, const ConnectCb& callback) override {
        calls.push_back("peerConnect " + std::to_string(endpoint.getId()));
        callback(connectError, endpoint.getId());
    }
    void hostDisconnectPlayer(uint32_t, const Vexor::MeshEndpoint& endpoint, const ConnectCb&) override {
        calls.push_back("hostDisconnect " + std::to_string(endpoint.getId()));
    }
    void peerDisconnectPlayer(uint32_t, const Vexor::MeshEndpoint& endpoint, const ConnectCb&) override {
        calls.push_back("peerDisconnect " + std::to_string(endpoint.getId()));
    }
    void startGame(uint32_t, const Vexor::Mesh& mesh, const MeshCb&) override { record("startGame", mesh); }
    void endGame(uint32_t, const Vexor::Mesh& mesh, const MeshCb&) override { record("endGame", mesh); }
    void replayGame(const Vexor::Mesh& mesh, const ReplayCb& callback) override {
        record("replayGame", mesh);
        callback(0);
    }
    void resetGame(const Vexor::Mesh& mesh, const MeshCb&) override { record("resetGame", mesh); }
    void migrateTopologyHost(uint32_t, const Vexor::Mesh& mesh, const MeshCb& callback) override {
        record("migrateTopologyHost", mesh);
        callback(0, &mesh);
    }
    void migratePlatformHost(uint32_t, const Vexor::Mesh& mesh, const MeshCb& callback) override {
        record("migratePlatformHost", mesh);
        callback(0, &mesh);
    }
    void updateCapacity(const Vexor::Mesh& mesh) override { record("updateCapacity", mesh); }
    void hostDestroyGame(uint32_t, const Vexor::Mesh& mesh, const MeshCb&) override { record("hostDestroyGame", mesh); }
    void peerDestroyGame(uint32_t, const Vexor::Mesh& mesh, const MeshCb&) override { record("peerDestroyGame", mesh); }

    std::vector<std::string> calls;
    Vexor::VexorNetworkAdapter::GameNetworkError connectError = 0;

private:
    void record(const char* operation, const Vexor::Mesh& mesh) {
        calls.push_back(std::string(operation) + " " + std::to_string(mesh.getId()));
    }
};

// A hub-less game manager API fed through its own proxy, as a signed-in
// client's is fed by its connection; the proxy has no connection, so
// nothing can be sent. Everything the API keeps is freed by the test's end.
class HublessGameApiTest : public LeakCheckedTest {
protected:
    typedef Vexor::GameManager::GameManagerAPI GameManagerAPI;
    void makeApi(uint32_t localUserId, const GameManagerAPI::GameManagerApiParams& params,
                 Vexor::MemoryGroupId memGroupId = Vexor::MEM_GROUP_GAMEMANAGER, bool withProxy = true) {
        mApi.reset();  // before the next one installs its handlers
        mApi.reset(new GameManagerAPI(nullptr, params, &mAdapter, memGroupId, 0, withProxy ? &mProxy : nullptr));
        mApi->setLocalUserId(localUserId);
    }
    void makeApi(uint32_t localUserId, uint32_t maxGames = 2) {
        GameManagerAPI::GameManagerApiParams params;
        params.mMaxGames = maxGames;
        makeApi(localUserId, params);
    }
    void notify(uint16_t type, const std::vector<uint8_t>& payload) {
        mProxy.handleNotification(type, payload.data(), static_cast<uint32_t>(payload.size()));
    }
    void TearDown() override {
        mApi.reset();
        LeakCheckedTest::TearDown();
    }

    Vexor::GameManager::GameManager mProxy{nullptr};
    RecordingNetworkAdapter mAdapter;
    std::unique_ptr<GameManagerAPI> mApi;
};

}  // namespace VexorTest
