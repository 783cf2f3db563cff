// Games and players for the game tests, decoded from the fake server's own
// Heat payloads (written apart from the SDK's encoder).
#pragma once

#include "VexorSDK/gamemanager/game.h"

#include "online/FakeGameManager.h"

#include "HeatTestSupport.h"

#include <memory>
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

}  // namespace VexorTest

namespace VexorTest {

// A network adapter that records each call as "<operation> <player id>" and
// answers every connect with `connectError`, inside the call.
class RecordingNetworkAdapter : public Vexor::VexorNetworkAdapter::GameNetworkAdapter {
public:
    void startGame(uint32_t, const Vexor::GameManager::Game& game, const GameCb&) override {
        calls.push_back("startGame " + std::to_string(game.getId()));
    }
    void peerConnectPlayer(uint32_t, const Vexor::GameManager::Player& endpoint, const ConnectCb& callback) override {
        calls.push_back("peerConnect " + std::to_string(endpoint.getId()));
        callback(connectError, endpoint.getId());
    }
    void hostConnectPlayer(uint32_t, const Vexor::GameManager::Player& endpoint, const ConnectCb& callback) override {
        calls.push_back("hostConnect " + std::to_string(endpoint.getId()));
        callback(connectError, endpoint.getId());
    }
    void hostDestroyGame(uint32_t, const Vexor::GameManager::Game& game, const GameCb&) override {
        calls.push_back("hostDestroyGame " + std::to_string(game.getId()));
    }
    std::vector<std::string> calls;
    Vexor::VexorNetworkAdapter::GameNetworkError connectError = 0;
};

}  // namespace VexorTest
