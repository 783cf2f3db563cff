#include "VexorSDK/gamemanager/game.h"

#include "GameTestSupport.h"
#include "LeakCheckedTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <map>
#include <random>
#include <vector>

namespace {

using Vexor::GameManager::Game;
using Vexor::GameManager::Player;
using vexortest::FakeGame;
using vexortest::FakeGamePlayer;
using VexorTest::DecodedGame;
using VexorTest::DecodedPlayer;
using VexorTest::MakePlayer;

const uint32_t kLocalId = 1;
const uint32_t kHostId = 2;
enum : int32_t { RESERVED = 0, QUEUED = 1, CONNECTING = 2, CONNECTED = 4 };

FakeGame MakeGame(int32_t topology = 130) {
    FakeGame game;
    game.gameId = 77;
    game.name = "roster";
    game.publicSlots = 6;
    game.privateSlots = 2;
    game.maxPlayers = 8;
    game.queueCapacity = 4;
    game.topology = topology;
    game.hostId = kHostId;
    game.hostSlot = 1;
    game.persistedIdSecret = "top-secret";
    game.teams = {{4, 10, 0}, {4, 20, 1}};
    return game;
}

class GameTest : public VexorTest::LeakCheckedTest {
protected:
    std::unique_ptr<Game> makeGame(const FakeGame& game, const std::vector<FakeGamePlayer>& roster,
                                   uint32_t localId = kLocalId, bool reserve = true) {
        DecodedGame decoded(game, roster);
        EXPECT_TRUE(decoded.decoded);
        return std::unique_ptr<Game>(
            new Game(localId, decoded.data(), &decoded.roster(), Vexor::MEM_GROUP_GAMEMANAGER, reserve));
    }
    Player* join(Game& game, const FakeGamePlayer& player) {
        DecodedPlayer decoded(player);
        EXPECT_TRUE(decoded.decoded);
        return game.onNotifyPlayerJoining(decoded.rep);
    }
};

// The reference model: each player's standing, slot and team.
struct ModelPlayer {
    bool queued = false;
    uint8_t slotId = 0;
    int32_t slotType = 0;
    uint16_t teamIndex = 0xFFFF;
};

struct Model {
    std::map<uint32_t, ModelPlayer> players;
    std::vector<uint32_t> queue;
    std::vector<uint16_t> teamIds{10, 20};

    uint32_t occupant(uint8_t slotId) const {
        for (const auto& entry : players) {
            if (!entry.second.queued && entry.second.slotId == slotId) {
                return entry.first;
            }
        }
        return 0;
    }
    void erase(uint32_t playerId) {
        players.erase(playerId);
        queue.erase(std::remove(queue.begin(), queue.end(), playerId), queue.end());
    }
    void seat(uint32_t playerId, const ModelPlayer& player) {
        uint32_t earlier = occupant(player.slotId);
        if (earlier && earlier != playerId) {
            erase(earlier);
        }
        players[playerId] = player;
    }
    void join(const FakeGamePlayer& rep) {
        auto found = players.find(rep.playerId);
        bool queued = rep.state == QUEUED;
        ModelPlayer next{queued, rep.slotId, rep.slotType, rep.teamIndex};
        if (found != players.end()) {
            if (!found->second.queued || queued) {
                return;
            }
            queue.erase(std::remove(queue.begin(), queue.end(), rep.playerId), queue.end());
            next.teamIndex = found->second.teamIndex;
            seat(rep.playerId, next);
        } else if (queued) {
            players[rep.playerId] = next;
            queue.push_back(rep.playerId);
        } else {
            seat(rep.playerId, next);
        }
    }
};

void CheckAgainstModel(Game& game, const Model& model, const std::string& step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(game.getPlayerCount(), model.players.size()) << "every player is held once";
    for (uint16_t i = 0; i < game.getQueuedPlayerCount(); ++i) {
        ASSERT_LT(i, model.queue.size());
        EXPECT_EQ(game.getQueuedPlayerByIndex(i)->getId(), model.queue[i]) << "queue order at " << i;
    }
    EXPECT_EQ(game.getQueuedPlayerCount(), model.queue.size());
    uint32_t slotCounts[2] = {0, 0};
    std::vector<uint32_t> teamSizes(game.getTeamIdCount(), 0);
    for (const auto& entry : model.players) {
        Player* player = game.getPlayerById(entry.first);
        ASSERT_NE(player, nullptr) << "player " << entry.first << " is in the game";
        EXPECT_TRUE(game.containsPlayer(player));
        bool inQueue = game.getQueuedPlayerById(entry.first) != nullptr;
        bool inRoster = game.getActivePlayerById(entry.first) != nullptr;
        EXPECT_NE(inQueue, inRoster) << "player " << entry.first << " is in exactly one container";
        EXPECT_EQ(inQueue, entry.second.queued);
        EXPECT_EQ(player->getTeamIndex(), entry.second.teamIndex);
        if (!entry.second.queued) {
            EXPECT_EQ(player->getSlotId(), entry.second.slotId);
            ++slotCounts[entry.second.slotType];
            if (entry.second.teamIndex < teamSizes.size()) {
                ++teamSizes[entry.second.teamIndex];
            }
        }
    }
    EXPECT_EQ(game.getPlayerSlotCount(Vexor::GameManager::SLOT_PUBLIC), slotCounts[0]) << "public count = recount";
    EXPECT_EQ(game.getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), slotCounts[1]) << "private count = recount";
    for (uint16_t i = 0; i < game.getTeamIdCount(); ++i) {
        EXPECT_EQ(game.getTeamByIndex(i)->mTeamSize, teamSizes[i]) << "team " << i << " size = recount";
        EXPECT_EQ(game.getTeamByIndex(i)->mTeamId, model.teamIds[i]);
        EXPECT_EQ(game.getTeamById(model.teamIds[i]) != nullptr, true) << "the team-id map knows every id";
    }
    if (game.getLocalPlayer()) {
        EXPECT_TRUE(game.containsPlayer(game.getLocalPlayer())) << "the local player is in the roster";
    }
    if (game.getHostPlayer()) {
        EXPECT_TRUE(game.containsPlayer(game.getHostPlayer())) << "the host player is in the roster";
        EXPECT_EQ(game.getHostPlayer()->getId(), kHostId);
    }
}

TEST_F(GameTest, RandomRosterChangesMatchTheModel) {
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&random](uint32_t count) { return static_cast<uint32_t>(random() % count); };
        std::unique_ptr<Game> game = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0, 0, 0, 10),
                                                           MakePlayer(kHostId, CONNECTED, 1, 0, 1, 20)});
        Model model;
        model.players[kLocalId] = {false, 0, 0, 0};
        model.players[kHostId] = {false, 1, 0, 1};
        CheckAgainstModel(*game, model, "start");
        for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
            uint32_t kind = pick(7);
            std::string name = "step " + std::to_string(step) + " kind " + std::to_string(kind);
            uint32_t playerId = 2 + pick(10);  // never the local player: its removal ends the game
            if (kind <= 1) {
                static const int32_t kStates[] = {RESERVED, QUEUED, QUEUED, CONNECTING, CONNECTED};
                uint16_t teamIndex = pick(4) == 0 ? 0xFFFF : static_cast<uint16_t>(pick(2));
                FakeGamePlayer rep = MakePlayer(playerId, kStates[pick(5)], static_cast<uint8_t>(1 + pick(7)),
                                                static_cast<int32_t>(pick(2)), teamIndex);
                join(*game, rep);
                model.join(rep);
            } else if (kind == 2) {
                bool known = model.players.count(playerId) != 0;
                EXPECT_FALSE(game->onPlayerRemoved(playerId, Vexor::GameManager::PLAYER_LEFT));
                if (known) {
                    model.erase(playerId);
                }
            } else if (kind == 3) {
                std::vector<uint32_t> order;
                for (uint32_t n = pick(6); n > 0; --n) {
                    order.push_back(2 + pick(10));
                }
                game->onNotifyQueueChanged(order);
                std::vector<uint32_t> queue;
                for (uint32_t id : order) {
                    if (std::find(model.queue.begin(), model.queue.end(), id) != model.queue.end() &&
                        std::find(queue.begin(), queue.end(), id) == queue.end()) {
                        queue.push_back(id);
                    }
                }
                for (uint32_t id : model.queue) {
                    if (std::find(queue.begin(), queue.end(), id) == queue.end()) {
                        queue.push_back(id);
                    }
                }
                model.queue = queue;
            } else if (kind == 4) {
                uint16_t teamIndex = pick(4) == 0 ? 0xFFFF : static_cast<uint16_t>(pick(3));  // 2: no such team
                game->onNotifyGamePlayerTeamChanged(playerId, 0, teamIndex);
                auto found = model.players.find(playerId);
                bool newKnown = teamIndex == 0xFFFF || teamIndex < 2;
                if (found != model.players.end() && newKnown) {
                    found->second.teamIndex = teamIndex;
                }
            } else if (kind == 5) {
                uint16_t teamIndex = static_cast<uint16_t>(pick(2));
                uint16_t teamId = static_cast<uint16_t>(30 + pick(3));
                if (teamId == model.teamIds[1 - teamIndex]) {
                    continue;  // distinct ids keep the id lookups of the check meaningful
                }
                game->onNotifyGameTeamIdChanged(teamIndex, teamId);
                model.teamIds[teamIndex] = teamId;
            } else {
                uint16_t slots[2] = {static_cast<uint16_t>(4 + pick(3)), static_cast<uint16_t>(pick(3))};
                std::vector<std::pair<uint16_t, uint16_t>> teams = {{static_cast<uint16_t>(40 + pick(2)), 4},
                                                                    {static_cast<uint16_t>(42 + pick(2)), 4}};
                game->onNotifyGameCapacityChanged(slots, teams);
                model.teamIds = {teams[0].first, teams[1].first};
                EXPECT_EQ(game->getPlayerCapacity(Vexor::GameManager::SLOT_PRIVATE), slots[1]);
            }
            CheckAgainstModel(*game, model, name);
        }
    }
}

TEST_F(GameTest, PromotionFromTheQueueTakesTheSlotAndKeepsTheTeam) {
    std::unique_ptr<Game> game = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0)});
    struct Counter : Vexor::GameManager::GameListener {
        void onPlayerJoining(Player*) override { ++joining; }
        void onQueueChanged(Game*) override { ++queueChanged; }
        int joining = 0;
        int queueChanged = 0;
    } counter;
    game->addListener(&counter);
    Player* queued = join(*game, MakePlayer(9, QUEUED, 0, 0, 1));
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(game->getQueuedPlayerIndex(queued), 0);
    EXPECT_EQ(game->getTeamByIndex(1)->mTeamSize, 0) << "a queued player counts in no team";
    EXPECT_EQ(join(*game, MakePlayer(9, CONNECTING, 5, 1)), queued) << "the same object is promoted";
    EXPECT_EQ(game->getQueuedPlayerIndex(queued), 0xFFFF);
    EXPECT_EQ(game->getActivePlayerById(9), queued);
    EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), 1);
    EXPECT_EQ(game->getTeamByIndex(1)->mTeamSize, 1);
    EXPECT_EQ(counter.joining, 0) << "a promotion is no new join";
    EXPECT_EQ(counter.queueChanged, 1);
    EXPECT_EQ(join(*game, MakePlayer(9, CONNECTED, 6)), queued) << "a repeat changes nothing";
    EXPECT_EQ(queued->getSlotId(), 5);
    game->removeListener(&counter);
}

TEST_F(GameTest, APlayerInAnOccupiedSlotReplacesTheEarlierOne) {
    std::unique_ptr<Game> game = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0),
                                                       MakePlayer(5, CONNECTED, 3, 0, 0)});
    Player* later = join(*game, MakePlayer(6, CONNECTED, 3, 1));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(game->getPlayerById(5), nullptr) << "the earlier player is removed (and freed: LeakCheckedTest)";
    EXPECT_EQ(game->getActivePlayerCount(), 2);
    EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PUBLIC), 1);
    EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), 1);
    EXPECT_EQ(game->getTeamByIndex(0)->mTeamSize, 0);
}

TEST_F(GameTest, FaultRows) {
    // A player of another game in an occupied slot of this one is foreign.
    std::unique_ptr<Game> game = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0),
                                                       MakePlayer(kHostId, CONNECTED, 1)});
    FakeGame otherData = MakeGame();
    otherData.gameId = 78;
    std::unique_ptr<Game> other = makeGame(otherData, {MakePlayer(50, CONNECTED, 1)});
    Player* foreign = other->getPlayerById(50);
    ASSERT_NE(foreign, nullptr);
    EXPECT_FALSE(game->containsPlayer(foreign)) << "a slot holding another player does not contain this one";
    EXPECT_EQ(game->checkKickPlayer(foreign), 0x00650004) << "GAMEMANAGER_ERR_PLAYER_NOT_FOUND";
    EXPECT_EQ(game->checkKickPlayer(game->getLocalPlayer()), 0x006B0004) << "no kicking oneself";
    EXPECT_EQ(game->checkKickPlayer(game->getPlayerById(kHostId)), Vexor::ERR_OK);

    // 65535 + 2 is 65537, not 1.
    bool send = true;
    uint16_t wrapping[2] = {65535, 2};
    EXPECT_EQ(game->checkPlayerCapacity(wrapping, {{10, 65535}, {20, 2}}, &send), 0x00E70004)
        << "GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_LARGE";
    EXPECT_FALSE(send);
    uint16_t fitting[2] = {4, 2};
    EXPECT_EQ(game->checkPlayerCapacity(fitting, {{10, 3}, {20, 3}}, &send), Vexor::ERR_OK);
    EXPECT_TRUE(send);

    // A dedicated server's game without a local player hosts nothing.
    FakeGame dedicated = MakeGame(1);
    dedicated.hostId = 0;
    std::unique_ptr<Game> server = makeGame(dedicated, {MakePlayer(60, CONNECTED, 0)}, 0);
    EXPECT_EQ(server->getLocalPlayer(), nullptr);
    EXPECT_EQ(server->getHostPlayer(), nullptr);
    EXPECT_FALSE(server->isTopologyHost()) << "no local player: never the host";
    EXPECT_FALSE(server->isDedicatedServerHost());
}

TEST_F(GameTest, CapacityChangeUpdatesEveryTeamOfASharedId) {
    FakeGame data = MakeGame();
    data.teams = {{4, 0xFFFE, 0}, {4, 0xFFFE, 1}};
    std::unique_ptr<Game> game = makeGame(data, {MakePlayer(kLocalId, CONNECTED, 0, 0, 1, 0xFFFE)});
    uint16_t slots[2] = {8, 0};
    game->onNotifyGameCapacityChanged(slots, {{0xFFFE, 5}, {0xFFFE, 3}});
    EXPECT_EQ(game->getTeamByIndex(0)->mTeamCapacity, 5);
    EXPECT_EQ(game->getTeamByIndex(1)->mTeamCapacity, 3) << "the second team of the same id is updated too";
    game->onNotifyGameCapacityChanged(slots, {{30, 4}, {31, 4}});
    ASSERT_NE(game->getTeamById(31), nullptr) << "the id map is rebuilt";
    EXPECT_EQ(game->getTeamById(31), game->getTeamByIndex(1));
    EXPECT_EQ(game->getTeamById(0xFFFE), nullptr) << "the old id is gone";
    EXPECT_EQ(game->getTeamSize(31), 1);
}

TEST_F(GameTest, RefusedChangesLeaveCountsAndListsAlone) {
    FakeGame data = MakeGame();
    data.admins = {kLocalId};
    std::unique_ptr<Game> game = makeGame(data, {MakePlayer(kLocalId, CONNECTED, 0, 0, 0, 10),
                                                 MakePlayer(3, CONNECTED, 2, 0, 7, 99)});
    // Player 3 sits on a team index the game does not have: its move is refused whole.
    game->onNotifyGamePlayerTeamChanged(3, 20, 1);
    EXPECT_EQ(game->getTeamByIndex(1)->mTeamSize, 0) << "the new team is not counted when the old one is unknown";
    EXPECT_EQ(game->getPlayerById(3)->getTeamIndex(), 7);
    game->onNotifyGamePlayerTeamChanged(kLocalId, 0, 5);
    EXPECT_EQ(game->getTeamByIndex(0)->mTeamSize, 1) << "an unknown new team changes nothing";

    // Admin rights cannot pass to a player the game does not hold.
    game->onNotifyAdminListChanged(42, Vexor::GameManager::GM_ADMIN_MIGRATED, kLocalId);
    EXPECT_EQ(game->getAdminList(), std::vector<uint32_t>{kLocalId}) << "the updater keeps its rights";
    game->onNotifyAdminListChanged(3, Vexor::GameManager::GM_ADMIN_MIGRATED, kLocalId);
    EXPECT_EQ(game->getAdminList(), std::vector<uint32_t>{3});
}

TEST_F(GameTest, OnlyTheHostKeepsThePersistedIdSecret) {
    std::unique_ptr<Game> member = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0),
                                                         MakePlayer(kHostId, CONNECTED, 1)});
    EXPECT_EQ(member->getPersistedGameIdSecretSize(), 0u);
    std::unique_ptr<Game> host = makeGame(MakeGame(), {MakePlayer(kHostId, CONNECTED, 1)}, kHostId);
    EXPECT_TRUE(host->isTopologyHost());
    EXPECT_EQ(host->getPersistedGameIdSecretSize(), 10u);
}

TEST_F(GameTest, WithoutAReservationEveryPlayerIsAnOverflowAllocation) {
    std::unique_ptr<Game> game = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0)}, kLocalId, false);
    for (uint32_t id = 10; id < 16; ++id) {
        ASSERT_NE(join(*game, MakePlayer(id, id % 2 ? QUEUED : CONNECTED, static_cast<uint8_t>(id - 8))), nullptr);
    }
    EXPECT_EQ(game->getPlayerCount(), 7);
    EXPECT_EQ(game->getPlayerByIndex(game->getActivePlayerCount())->getId(), 11u) << "index past the active: queue";
    EXPECT_EQ(game->getPlayerByIndex(game->getPlayerCount()), nullptr);
    EXPECT_TRUE(game->onPlayerRemoved(kLocalId, Vexor::GameManager::PLAYER_LEFT)) << "the local player's removal";
    EXPECT_EQ(game->getLocalPlayer(), nullptr);
}


// Each listener logs "<name>:<event>" and may act on the game from inside a call.
struct ActingListener : Vexor::GameManager::GameListener {
    void onQueueChanged(Game* game) override {
        log->push_back(name + ":queue");
        if (action) {
            std::function<void(Game&)> once = action;
            action = nullptr;
            once(*game);
        }
    }
    std::string name;
    std::vector<std::string>* log = nullptr;
    std::function<void(Game&)> action;
};

TEST_F(GameTest, ListenersMayChangeTheListenersDuringADispatch) {
    struct Case {
        const char* name;
        int listeners;
        // Set up the acting listener's action; `extra` is a listener not yet added.
        std::function<void(Game&, std::vector<ActingListener>&, ActingListener& extra)> arrange;
        std::vector<std::string> first;   // log of the first queue change
        std::vector<std::string> second;  // log of the next one
    };
    const std::vector<Case> cases = {
        {"self-removal", 3,
         [](Game&, std::vector<ActingListener>& l, ActingListener&) {
             ActingListener* self = &l[1];
             l[1].action = [self](Game& game) { game.removeListener(self); };
         },
         {"0:queue", "1:queue", "2:queue"}, {"0:queue", "2:queue"}},
        {"addition during dispatch joins afterwards", 2,
         [](Game&, std::vector<ActingListener>& l, ActingListener& extra) {
             l[0].action = [&extra](Game& game) { game.addListener(&extra); };
         },
         {"0:queue", "1:queue"}, {"0:queue", "1:queue", "x:queue"}},
        {"remove and re-add during dispatch", 3,
         [](Game&, std::vector<ActingListener>& l, ActingListener&) {
             ActingListener* target = &l[2];
             l[0].action = [target](Game& game) {
                 game.removeListener(target);
                 game.addListener(target);
             };
         },
         {"0:queue", "1:queue"}, {"0:queue", "1:queue", "2:queue"}},
        {"nine listeners", 9, [](Game&, std::vector<ActingListener>&, ActingListener&) {},
         {"0:queue", "1:queue", "2:queue", "3:queue", "4:queue", "5:queue", "6:queue", "7:queue", "8:queue"},
         {"0:queue", "1:queue", "2:queue", "3:queue", "4:queue", "5:queue", "6:queue", "7:queue", "8:queue"}},
        {"nested dispatch", 2,
         [](Game&, std::vector<ActingListener>& l, ActingListener&) {
             l[0].action = [](Game& game) { game.onNotifyQueueChanged({}); };
         },
         {"0:queue", "0:queue", "1:queue", "1:queue"}, {"0:queue", "1:queue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Game> game = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0)});
        std::vector<std::string> log;
        std::vector<ActingListener> listeners(static_cast<size_t>(c.listeners));
        for (size_t i = 0; i < listeners.size(); ++i) {
            listeners[i].name = std::to_string(i);
            listeners[i].log = &log;
            game->addListener(&listeners[i]);
        }
        ActingListener extra;
        extra.name = "x";
        extra.log = &log;
        c.arrange(*game, listeners, extra);
        game->onNotifyQueueChanged({});
        EXPECT_EQ(log, c.first);
        log.clear();
        game->onNotifyQueueChanged({});
        EXPECT_EQ(log, c.second);
        for (ActingListener& listener : listeners) {
            game->removeListener(&listener);
        }
        game->removeListener(&extra);
    }
}

TEST_F(GameTest, MigrationToAnAbsentHostLeavesNoHostPlayer) {
    std::unique_ptr<Game> game = makeGame(MakeGame(), {MakePlayer(kLocalId, CONNECTED, 0),
                                                       MakePlayer(kHostId, CONNECTED, 1),
                                                       MakePlayer(8, QUEUED, 0)});
    game->onNotifyPlayerJoinComplete(99);  // dropped with a warning
    game->onNotifyHostMigrationStart(99, 4, Vexor::GameManager::TOPOLOGY_HOST_MIGRATION);
    EXPECT_TRUE(game->isMigrating());
    EXPECT_EQ(game->getHostId(), 99u);
    EXPECT_EQ(game->getHostPlayer(), nullptr) << "no player of that id";
    EXPECT_FALSE(game->isTopologyHost());
    game->onNotifyHostMigrationStart(8, 0, Vexor::GameManager::TOPOLOGY_HOST_MIGRATION);
    EXPECT_EQ(game->getHostPlayer(), nullptr) << "a queued player is no host";
    game->onNotifyHostMigrationStart(kLocalId, 0, Vexor::GameManager::TOPOLOGY_PLATFORM_HOST_MIGRATION);
    EXPECT_TRUE(game->isTopologyHost());
    EXPECT_TRUE(game->isMigratingPlatformHost());
    game->onNotifyHostMigrationFinish();
    EXPECT_FALSE(game->isMigrating());
    EXPECT_FALSE(game->isMigratingPlatformHost());
}

}  // namespace
