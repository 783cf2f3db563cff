// The fake service's game table when a client's connection is lost: its
// players leave every game, an emptied game is forgotten, the others' stay.
#include "online/FakeGameManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vexortest::FakeGameEntry;
using vexortest::FakeGamePlayer;

FakeGamePlayer Member(uint32_t playerId, uint32_t connection) {
    FakeGamePlayer player;
    player.playerId = playerId;
    player.connection = connection;
    return player;
}

FakeGameEntry Game(uint32_t gameId, const std::vector<FakeGamePlayer>& roster, const std::vector<uint32_t>& admins) {
    FakeGameEntry entry;
    entry.game.gameId = gameId;
    entry.game.admins = admins;
    entry.roster = roster;
    return entry;
}

// "game: player ... / admins ..." for each game of the table, in order.
std::string TableText(const vexortest::FakeGameManager& games) {
    std::string text;
    for (const FakeGameEntry& entry : games.games) {
        text += std::to_string(entry.game.gameId) + ":";
        for (const FakeGamePlayer& player : entry.roster)
            text += " " + std::to_string(player.playerId);
        text += " /";
        for (uint32_t admin : entry.game.admins)
            text += " " + std::to_string(admin);
        text += ";";
    }
    return text;
}

TEST(FakeGameManager, ALostConnectionTakesItsPlayersOutOfEveryGame) {
    const struct {
        const char* name;
        uint32_t lost;
        std::string expected;
    } cases[] = {
        {"the host's connection: it leaves both its games, the emptied one is forgotten", 1,
         "1001: 4343 7 /;"},
        {"the joiner's connection: the host's games stay as they were but for it", 2,
         "1000: 4242 / 4242;1001: 4242 7 / 4242;"},
        {"a connection nobody plays on changes nothing", 3, "1000: 4242 / 4242;1001: 4242 4343 7 / 4242;"},
        {"connection 0 (the test's own players) changes nothing", 0,
         "1000: 4242 / 4242;1001: 4242 4343 7 / 4242;"},
    };
    for (const auto& row : cases) {
        vexortest::FakeGameManager games;
        games.games.push_back(Game(1000, {Member(4242, 1)}, {4242}));
        games.games.push_back(Game(1001, {Member(4242, 1), Member(4343, 2), Member(7, 0)}, {4242}));
        games.connectionLost(row.lost);
        EXPECT_EQ(TableText(games), row.expected) << row.name;
    }
}

}  // namespace
