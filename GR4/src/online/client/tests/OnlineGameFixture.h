// Signed in over the fake online server, whose game manager serves a game
// table; the game controllers start clean and end clean.
#pragma once

#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/tests/SignedInFixture.h"

#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "GameTestSupport.h"
#include "online/FakeGameManager.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {

class OnlineGameTest : public SignedInTest {
protected:
    enum : uint32_t { LOCAL = 4242 };
    void SetUp() override {
        SignedInTest::SetUp();
        ResetGames();
        mGames.userIdByIndex[0] = LOCAL;
        mGames.userNameByIndex[0] = "Vandrel";
        mGames.serve(mServer);
    }
    void TearDown() override {
        SignedInTest::TearDown();
        ResetGames();
    }
    static void ResetGames() {
        GameManagement::get()->reset();
        GamePlay::get()->reset();
    }
    // A table game in PRE_GAME, peer-hosted, with these players (slot by order).
    vexortest::FakeGameEntry& table(uint32_t gameId, const std::vector<uint32_t>& players) {
        vexortest::FakeGameEntry entry;
        entry.game.gameId = gameId;
        entry.game.name = "table";
        entry.game.state = Vexor::GameManager::PRE_GAME;
        entry.game.publicSlots = 4;
        entry.game.maxPlayers = 4;
        entry.game.settings = 0x107;
        entry.game.protocolVersionText = "match_any_protocol";
        entry.game.hostId = players.empty() ? 0 : players.front();
        for (uint32_t id : players) {
            vexortest::FakeGamePlayer player =
                VexorTest::MakePlayer(id, Vexor::GameManager::ACTIVE_CONNECTED, static_cast<uint8_t>(entry.roster.size()));
            player.gameId = gameId;
            entry.roster.push_back(player);
        }
        mGames.games.push_back(entry);
        return mGames.games.back();
    }
    // The last request of the game manager's `command`, decoded; false when none came.
    bool lastRequest(uint16_t command, vexortest::HeatValue* record) const {
        const vexortest::WireFrame* found = nullptr;
        for (const vexortest::WireFrame& frame : mServer.requests())
            if (frame.component == 4 && frame.command == command)
                found = &frame;
        return found != nullptr && vexortest::DecodeHeat(found->payload, record);
    }
    Vexor::GameManager::GameManagerAPI* api() const { return hub()->getGameManagerAPI(); }

    vexortest::FakeGameManager mGames;
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
