// A four-player SDK game of a hub-less game API (players 1 to 4 on slots 0
// to 3, or as many as asked), made the game-play keeper's current game, over
// in-memory links.
#pragma once

#include "online/client/GamePlay.h"
#include "online/client/tests/MemoryLinks.h"

#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {

class PeerGameTest : public VexorTest::HublessGameApiTest {
protected:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    enum : int32_t { CONNECTED = 4, PRE_GAME = 130, IN_GAME = 131 };
    enum : uint32_t { HOST = 1, A = 2, B = 3, C = 4 };

    void TearDown() override {
        GamePlay::get()->reset();
        VexorTest::HublessGameApiTest::TearDown();
    }
    // `hostId` 0 makes a game without host; players 1 to `players`, all connected.
    Game* makeGame(uint32_t localId, uint32_t hostId, int32_t topology = 0, const std::vector<uint32_t>& admins = {},
                   uint32_t players = 4, uint32_t gameId = 500, int32_t state = PRE_GAME) {
        makeApi(localId, VexorTest::ApiParams(&mAdapter, 2), Vexor::MEM_GROUP_GAMEMANAGER, !mProxyless);
        vexortest::FakeGame data;
        data.gameId = gameId;
        data.name = "relay";
        data.state = state;
        data.publicSlots = static_cast<uint16_t>(std::max<uint32_t>(8, players));
        data.maxPlayers = static_cast<uint16_t>(std::max<uint32_t>(8, players));
        data.topology = topology;
        data.hostId = hostId;
        data.admins = admins;
        std::vector<vexortest::FakeGamePlayer> roster;
        for (uint32_t id = HOST; id < HOST + players; ++id)
            roster.push_back(VexorTest::MakePlayer(id, CONNECTED, static_cast<uint8_t>(id - HOST)));
        Game* game = VexorTest::CreateTestGame(*mApi, data, roster);
        GamePlay::get()->useGameApi(mApi.get());
        if (game != nullptr)
            GamePlay::get()->setupGame(game);
        return game;
    }

    // Another game of the same API (made by makeGame first), in PRE_GAME,
    // hosted by player 1.
    Game* otherGame(uint32_t gameId, const std::vector<uint32_t>& players) {
        vexortest::FakeGame data;
        data.gameId = gameId;
        data.name = "other";
        data.state = PRE_GAME;
        data.publicSlots = 4;
        data.maxPlayers = 4;
        data.hostId = HOST;
        std::vector<vexortest::FakeGamePlayer> roster;
        for (uint32_t id : players)
            roster.push_back(VexorTest::MakePlayer(id, CONNECTED, static_cast<uint8_t>(roster.size())));
        return VexorTest::CreateTestGame(*mApi, data, roster);
    }

    MemoryLinks mLinks;
    // The next game's API has no proxy: with a scheduler, every request the
    // game makes is refused (SDK_ERR_NOT_CONNECTED) on the next pass.
    bool mProxyless = false;
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
