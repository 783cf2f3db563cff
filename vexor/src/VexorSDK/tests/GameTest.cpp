#include "VexorSDK/gamemanager/game.h"

#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The client's game fed by the fake server's notifications through the
// game-manager proxy and the game manager API, as a signed-in client gets
// them: its roster, counts, teams, hosts and listeners.
namespace {

using Vexor::GameManager::Game;
using Vexor::GameManager::GameManagerAPI;
using Vexor::GameManager::Player;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using vexortest::FakeGamePlayer;
using VexorTest::MakePlayer;
typedef std::vector<std::string> Log;

const uint32_t kLocalId = 1;
const uint32_t kHostId = 2;
const uint32_t kGameId = 77;
enum : int32_t { RESERVED = 0, QUEUED = 1, CONNECTING = 2, CONNECTED = 4 };

FakeGame RosterGame(int32_t topology = 130) {
    FakeGame game;
    game.gameId = kGameId;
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

class GameTest : public VexorTest::HublessGameApiTest {
protected:
    void SetUp() override { makeApi(kLocalId); }
    // The server's join of the local user: the game, as the API builds it.
    Game* join(const FakeGame& game, const std::vector<FakeGamePlayer>& roster) {
        notify(20, FakeGameManager::NotifyJoinGamePayload(game, roster));
        return mApi->getGameById(game.gameId);
    }
    void joining(const FakeGamePlayer& player, uint32_t gameId = kGameId) {
        notify(21, FakeGameManager::NotifyPlayerJoiningPayload(gameId, player));
    }
    void removed(uint32_t playerId, int32_t reason = 6, uint16_t titleContext = 0) {
        notify(40, FakeGameManager::NotifyPlayerRemovedPayload(kGameId, playerId, reason, titleContext));
    }
};

// The reference model: each player's standing, slot, slot type and team.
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
            if (!entry.second.queued && entry.second.slotId == slotId)
                return entry.first;
        }
        return 0;
    }
    void erase(uint32_t playerId) {
        players.erase(playerId);
        queue.erase(std::remove(queue.begin(), queue.end(), playerId), queue.end());
    }
    void seat(uint32_t playerId, const ModelPlayer& player) {
        uint32_t earlier = occupant(player.slotId);
        if (earlier && earlier != playerId)
            erase(earlier);
        players[playerId] = player;
    }
    // A NotifyPlayerJoining as the API routes it: reserved joins are dropped.
    void join(const FakeGamePlayer& rep) {
        if (rep.state == RESERVED)
            return;
        auto found = players.find(rep.playerId);
        bool queued = rep.state == QUEUED;
        ModelPlayer next{queued, rep.slotId, rep.slotType, rep.teamIndex};
        if (found != players.end()) {
            if (!found->second.queued || queued)
                return;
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
    ASSERT_EQ(game.getQueuedPlayerCount(), model.queue.size());
    for (uint16_t i = 0; i < game.getQueuedPlayerCount(); ++i)
        EXPECT_EQ(game.getQueuedPlayerByIndex(i)->getId(), model.queue[i]) << "queue order at " << i;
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
            if (entry.second.teamIndex < teamSizes.size())
                ++teamSizes[entry.second.teamIndex];
        }
    }
    EXPECT_EQ(game.getPlayerSlotCount(Vexor::GameManager::SLOT_PUBLIC), slotCounts[0]) << "public count = recount";
    EXPECT_EQ(game.getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), slotCounts[1]) << "private count = recount";
    for (uint16_t i = 0; i < game.getTeamIdCount(); ++i) {
        EXPECT_EQ(game.getTeamSizeByIndex(i), teamSizes[i]) << "team " << i << " size = recount";
        EXPECT_EQ(game.getTeamIdByIndex(i), model.teamIds[i]);
        EXPECT_EQ(game.getTeamSize(model.teamIds[i]), teamSizes[i]) << "the team-id map knows every id";
    }
    ASSERT_NE(game.getLocalPlayer(), nullptr);
    EXPECT_TRUE(game.containsPlayer(game.getLocalPlayer())) << "the local player is in the roster";
    EXPECT_EQ(game.getLocalPlayer()->getId(), kLocalId);
    if (game.getHostPlayer()) {
        EXPECT_TRUE(game.containsPlayer(game.getHostPlayer())) << "the host player is in the roster";
        EXPECT_EQ(game.getHostPlayer()->getId(), kHostId);
    } else {
        EXPECT_EQ(model.players.count(kHostId) && !model.players.at(kHostId).queued, false)
            << "an active host is the host player";
    }
}

TEST_F(GameTest, RandomRosterChangesMatchTheModel) {
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&random](uint32_t count) { return static_cast<uint32_t>(random() % count); };
        // A reserved player sits in the first roster: it is active and counts.
        Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0, 0, 0, 10),
                                         MakePlayer(kHostId, CONNECTED, 1, 0, 1, 20),
                                         MakePlayer(12, RESERVED, 7, 1, 0, 10)});
        ASSERT_NE(game, nullptr);
        Model model;
        model.players[kLocalId] = {false, 0, 0, 0};
        model.players[kHostId] = {false, 1, 0, 1};
        model.players[12] = {false, 7, 1, 0};
        CheckAgainstModel(*game, model, "start");
        for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
            uint32_t kind = pick(7);
            std::string name = "step " + std::to_string(step) + " kind " + std::to_string(kind);
            uint32_t playerId = 2 + pick(11);  // never the local player: its removal ends the game
            if (kind <= 1) {
                static const int32_t kStates[] = {RESERVED, QUEUED, QUEUED, CONNECTING, CONNECTED};
                uint16_t teamIndex = pick(4) == 0 ? 0xFFFF : static_cast<uint16_t>(pick(2));
                FakeGamePlayer rep = MakePlayer(playerId, kStates[pick(5)], static_cast<uint8_t>(1 + pick(7)),
                                                static_cast<int32_t>(pick(2)), teamIndex);
                joining(rep);
                model.join(rep);
            } else if (kind == 2) {
                removed(playerId);
                model.erase(playerId);
            } else if (kind == 3) {
                std::vector<uint32_t> order;
                for (uint32_t n = pick(6); n > 0; --n)
                    order.push_back(2 + pick(11));
                notify(41, FakeGameManager::NotifyQueueChangedPayload(kGameId, order));
                std::vector<uint32_t> queue;
                for (uint32_t id : order) {
                    if (std::find(model.queue.begin(), model.queue.end(), id) != model.queue.end() &&
                        std::find(queue.begin(), queue.end(), id) == queue.end())
                        queue.push_back(id);
                }
                for (uint32_t id : model.queue) {
                    if (std::find(queue.begin(), queue.end(), id) == queue.end())
                        queue.push_back(id);
                }
                model.queue = queue;
            } else if (kind == 4) {
                uint16_t teamIndex = pick(4) == 0 ? 0xFFFF : static_cast<uint16_t>(pick(3));  // 2: no such team
                notify(117, FakeGameManager::NotifyGamePlayerTeamChangePayload(kGameId, playerId, 0, teamIndex));
                auto found = model.players.find(playerId);
                if (found != model.players.end() && (teamIndex == 0xFFFF || teamIndex < 2))
                    found->second.teamIndex = teamIndex;
            } else if (kind == 5) {
                uint16_t teamIndex = static_cast<uint16_t>(pick(2));
                uint16_t teamId = static_cast<uint16_t>(30 + pick(3));
                if (teamId == model.teamIds[1 - teamIndex])
                    continue;  // distinct ids keep the id lookups of the check meaningful
                notify(118, FakeGameManager::NotifyGameTeamIdChangePayload(kGameId, teamIndex, 0, teamId));
                model.teamIds[teamIndex] = teamId;
            } else {
                uint16_t publicSlots = static_cast<uint16_t>(4 + pick(3));
                uint16_t privateSlots = static_cast<uint16_t>(pick(3));
                std::vector<std::pair<uint16_t, uint16_t>> teams = {{4, static_cast<uint16_t>(40 + pick(2))},
                                                                    {4, static_cast<uint16_t>(42 + pick(2))}};
                notify(111, FakeGameManager::NotifyGameCapacityChangePayload(kGameId, publicSlots, privateSlots, teams));
                model.teamIds = {teams[0].second, teams[1].second};
                EXPECT_EQ(game->getPlayerCapacity(Vexor::GameManager::SLOT_PRIVATE), privateSlots);
            }
            CheckAgainstModel(*game, model, name);
        }
        mApi->destroyLocalGame(game, false, true);
    }
}

// What a listener hears, one line per call.
struct Recorder : VexorTest::QuietGameListener {
    void onPreGame(Game*) override { log.push_back("preGame"); }
    void onGameStarted(Game*) override { log.push_back("started"); }
    void onGameEnded(Game*) override { log.push_back("ended"); }
    void onGameReset(Game*) override { log.push_back("reset"); }
    void onReturnDServerToPool(Game*) override { log.push_back("toPool"); }
    void onGameAttributeUpdated(Game*, const Vexor::GameManager::GameBase::AttributeMap* changed) override {
        log.push_back("attributes " + std::to_string(changed->size()));
    }
    void onGameSettingUpdated(Game*) override { log.push_back("settings"); }
    void onPlayerCapacityUpdated(Game*) override { log.push_back("capacity"); }
    void onGameTeamIdUpdated(Game*, uint16_t index, uint16_t id) override {
        log.push_back("teamId " + std::to_string(index) + "=" + std::to_string(id));
    }
    void onPlayerJoining(Player* p) override { log.push_back("joining " + std::to_string(p->getId())); }
    void onPlayerJoiningQueue(Player* p) override { log.push_back("joiningQueue " + std::to_string(p->getId())); }
    void onPlayerJoinComplete(Player* p) override { log.push_back("joinComplete " + std::to_string(p->getId())); }
    void onQueueChanged(Game*) override { log.push_back("queue"); }
    void onPlayerJoinedFromQueue(Player* p) override { log.push_back("fromQueue " + std::to_string(p->getId())); }
    void onPlayerRemoved(Game*, const Player* p, Vexor::GameManager::PlayerRemovedReason reason,
                         uint16_t context) override {
        log.push_back("removed " + std::to_string(p->getId()) + " " + std::to_string(int(reason)) + " " +
                      std::to_string(context));
    }
    void onAdminListChanged(Game*, const Player* admin, Vexor::GameManager::UpdateAdminListOperation operation,
                            uint32_t updater) override {
        log.push_back("admins " + std::to_string(admin ? admin->getId() : 0) + " " + std::to_string(int(operation)) +
                      " " + std::to_string(updater));
    }
    void onPlayerAttributeUpdated(Player* p) override { log.push_back("playerAttributes " + std::to_string(p->getId())); }
    void onPlayerTeamUpdated(Player* p, uint16_t index, uint16_t id) override {
        log.push_back("playerTeam " + std::to_string(p->getId()) + " from " + std::to_string(index) + "/" +
                      std::to_string(id));
    }
    void onPlayerCustomDataUpdated(Player* p) override { log.push_back("customData " + std::to_string(p->getId())); }
    void onHostMigrationStarted(Game* g) override {
        log.push_back(std::string("migrationStarted") + (g->isMigratingPlatformHost() ? " platform" : ""));
    }
    void onHostMigrationEnded(Game* g) override {
        log.push_back(std::string("migrationEnded") + (g->isMigratingPlatformHost() ? " platform" : ""));
    }
    void onNetworkCreated(Game*) override { log.push_back("network"); }
    Log log;
};

TEST_F(GameTest, EachNotificationChangesTheCopyThenTellsTheListeners) {
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> payload;
        Log heard;
        Log adapter;
        std::function<void(Game&)> check;
    };
    FakeGame reset = RosterGame();
    reset.name = "again";
    reset.uuid = "uuid-2";
    reset.teams = {{4, 11, 0}, {4, 21, 1}};
    reset.hostId = 3;
    reset.hostSlot = 2;
    const std::vector<Case> cases = {
        {"state to pre-game", 100, FakeGameManager::NotifyGameStateChangePayload(kGameId, 130), {"preGame"}, {},
         [](Game& g) { EXPECT_EQ(g.getGameState(), Vexor::GameManager::PRE_GAME); }},
        {"the same state again", 100, FakeGameManager::NotifyGameStateChangePayload(kGameId, 130), {}, {}, nullptr},
        {"state to in-game", 100, FakeGameManager::NotifyGameStateChangePayload(kGameId, 131), {"started"},
         {"startGame 77"}, nullptr},
        {"state to post-game", 100, FakeGameManager::NotifyGameStateChangePayload(kGameId, 4), {"ended"},
         {"endGame 77"}, nullptr},
        {"state to resetable", 100, FakeGameManager::NotifyGameStateChangePayload(kGameId, 7), {"toPool"}, {}, nullptr},
        {"state to replay set-up on a member", 100, FakeGameManager::NotifyGameStateChangePayload(kGameId, 8), {}, {},
         nullptr},
        {"state to initializing", 100, FakeGameManager::NotifyGameStateChangePayload(kGameId, 1), {"reset"}, {},
         nullptr},
        {"attributes merge by name, case ignored", 80,
         FakeGameManager::NotifyGameAttribChangePayload(kGameId, {{"MAP", "dunes"}, {"mode", "ctf"}}),
         {"attributes 2"}, {},
         [](Game& g) {
             EXPECT_STREQ(g.getGameAttributeValue("map"), "dunes") << "the present name's value is replaced";
             EXPECT_STREQ(g.getGameAttributeValue("Mode"), "ctf");
             EXPECT_STREQ(g.getGameAttributeValue("rules"), "classic") << "names not carried keep their values";
         }},
        {"player attributes", 90, FakeGameManager::NotifyPlayerAttribChangePayload(kGameId, 3, {{"rank", "9"}}),
         {"playerAttributes 3"}, {},
         [](Game& g) { EXPECT_STREQ(g.getPlayerById(3)->getPlayerAttributeValue("RANK"), "9"); }},
        {"player attributes of nobody", 90, FakeGameManager::NotifyPlayerAttribChangePayload(kGameId, 99, {{"a", "b"}}),
         {}, {}, nullptr},
        {"custom data", 95, FakeGameManager::NotifyPlayerCustomDataChangePayload(kGameId, 3, "abc"), {"customData 3"},
         {}, [](Game& g) { EXPECT_EQ(g.getPlayerById(3)->getCustomData().getCount(), 3u); }},
        {"settings", 110, FakeGameManager::NotifyGameSettingsChangePayload(kGameId, 0x130), {"settings"}, {},
         [](Game& g) {
             EXPECT_TRUE(g.isHostMigrationEnabled());
             EXPECT_TRUE(g.isRanked());
             EXPECT_TRUE(g.isJoinInProgressSupported());
         }},
        {"player state changes the state only", 116, FakeGameManager::NotifyGamePlayerStateChangePayload(kGameId, 3, 3),
         {}, {},
         [](Game& g) {
             EXPECT_EQ(g.getActivePlayerById(3)->getPlayerState(), Vexor::GameManager::ACTIVE_MIGRATING);
         }},
        {"player team", 117, FakeGameManager::NotifyGamePlayerTeamChangePayload(kGameId, 3, 20, 1),
         {"playerTeam 3 from 0/10"}, {},
         [](Game& g) {
             EXPECT_EQ(g.getTeamSizeByIndex(0), 1);
             EXPECT_EQ(g.getTeamSizeByIndex(1), 2);
         }},
        {"team id", 118, FakeGameManager::NotifyGameTeamIdChangePayload(kGameId, 1, 20, 25), {"teamId 1=25"}, {},
         [](Game& g) {
             EXPECT_EQ(g.getTeamSize(25), 2);
             EXPECT_EQ(g.getTeamById(20), nullptr);
         }},
        {"team id of no team", 118, FakeGameManager::NotifyGameTeamIdChangePayload(kGameId, 5, 0, 26), {}, {}, nullptr},
        {"capacity", 111, FakeGameManager::NotifyGameCapacityChangePayload(kGameId, 5, 3, {{3, 10}, {5, 25}}),
         {"capacity"}, {"updateCapacity 77"},
         [](Game& g) {
             EXPECT_EQ(g.getPlayerCapacity(Vexor::GameManager::SLOT_PUBLIC), 5);
             EXPECT_EQ(g.getTeamCapacity(25), 5);
         }},
        {"capacity with a team missing changes the slots only", 111,
         FakeGameManager::NotifyGameCapacityChangePayload(kGameId, 6, 2, {{8, 30}}), {}, {},
         [](Game& g) {
             EXPECT_EQ(g.getPlayerCapacity(Vexor::GameManager::SLOT_PUBLIC), 6);
             EXPECT_EQ(g.getTeamIdByIndex(uint16_t(0)), 10) << "the teams are left alone";
         }},
        {"admin added", 202, FakeGameManager::NotifyAdminListChangePayload(kGameId, 3, 0, 1), {"admins 3 0 1"}, {},
         [](Game& g) { EXPECT_TRUE(g.isAdmin(3)); }},
        {"admin of nobody", 202, FakeGameManager::NotifyAdminListChangePayload(kGameId, 99, 0, 1), {}, {}, nullptr},
        {"admin removed", 202, FakeGameManager::NotifyAdminListChangePayload(kGameId, 3, 1, 1), {"admins 3 1 1"}, {},
         [](Game& g) { EXPECT_FALSE(g.isAdmin(3)); }},
        {"join complete", 30, FakeGameManager::NotifyPlayerJoinCompletedPayload(kGameId, 3), {"joinComplete 3"}, {},
         nullptr},
        {"join complete of nobody", 30, FakeGameManager::NotifyPlayerJoinCompletedPayload(kGameId, 98), {}, {},
         nullptr},
        {"platform host", 71, FakeGameManager::NotifyPlatformHostInitializedPayload(kGameId, 3), {}, {},
         [](Game& g) { EXPECT_EQ(g.getPlatformHostSlotId(), 3); }},
        {"reporting id", 113, FakeGameManager::NotifyGameReportingIdChangePayload(kGameId, 4711), {}, {},
         [](Game& g) { EXPECT_EQ(g.getGameReportingId(), 4711u); }},
        {"migration of both hosts", 70, FakeGameManager::NotifyHostMigrationStartPayload(kGameId, 3, 2, 2),
         {"migrationStarted platform"}, {"migratePlatformHost 77", "migrateTopologyHost 77"},
         [](Game& g) {
             EXPECT_EQ(g.getHostId(), 3u);
             EXPECT_EQ(g.getHostPlayer(), g.getPlayerById(3));
             EXPECT_EQ(g.getHostSlotId(), 2);
             EXPECT_EQ(g.getPlatformHostSlotId(), 2);
         }},
        {"migration finished", 60, FakeGameManager::NotifyHostMigrationFinishedPayload(kGameId),
         {"migrationEnded platform"}, {}, [](Game& g) { EXPECT_FALSE(g.isMigratingPlatformHost()); }},
        {"reset", 112, FakeGameManager::NotifyGameResetPayload(reset), {"reset"}, {"resetGame 77"},
         [](Game& g) {
             EXPECT_STREQ(g.getName(), "again");
             EXPECT_STREQ(g.getUUID(), "uuid-2");
             EXPECT_EQ(g.getTeamSize(11), 1) << "the roster is counted into the new teams";
             EXPECT_EQ(g.getActivePlayerCount(), 3) << "the roster stays";
         }},
        {"a queued player's removal", 40, FakeGameManager::NotifyPlayerRemovedPayload(kGameId, 4, 6, 0),
         {"removed 4 6 0", "queue"}, {}, [](Game& g) { EXPECT_EQ(g.getPlayerById(4), nullptr); }},
        {"an active player's removal", 40, FakeGameManager::NotifyPlayerRemovedPayload(kGameId, 3, 8, 5),
         {"removed 3 8 5"}, {"peerDisconnect 3"}, [](Game& g) { EXPECT_EQ(g.getHostPlayer(), nullptr); }},
        {"a removal of nobody", 40, FakeGameManager::NotifyPlayerRemovedPayload(kGameId, 97, 6, 0), {}, {}, nullptr},
        {"another game's notification", 100, FakeGameManager::NotifyGameStateChangePayload(78, 131), {}, {}, nullptr},
    };
    FakeGame data = RosterGame();
    data.attributes = {{"map", "harbour"}, {"rules", "classic"}};
    data.platformHostSlot = 1;  // the host's: this client is no platform host
    Game* game = join(data, {MakePlayer(kLocalId, CONNECTED, 0, 0, 0, 10), MakePlayer(kHostId, CONNECTED, 1, 0, 1, 20),
                             MakePlayer(3, CONNECTED, 2, 0, 0, 10), MakePlayer(4, QUEUED, 0)});
    ASSERT_NE(game, nullptr);
    Recorder recorder;
    game->addListener(&recorder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.log.clear();
        mAdapter.calls.clear();
        notify(c.type, c.payload);
        EXPECT_EQ(recorder.log, c.heard);
        EXPECT_EQ(mAdapter.calls, c.adapter);
        if (c.check)
            c.check(*game);
    }
    game->removeListener(&recorder);
}

TEST_F(GameTest, TheLocalPlayersRemovalEndsTheGameAfterTheListeners) {
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0), MakePlayer(kHostId, CONNECTED, 1)});
    ASSERT_NE(game, nullptr);
    struct Ending : VexorTest::QuietGameListener {
        void onPlayerRemoved(Game* g, const Player* p, Vexor::GameManager::PlayerRemovedReason, uint16_t) override {
            seen = p->getId() == kLocalId && g->getLocalPlayer() == p;
        }
        bool seen = false;
    } ending;
    struct Destructing : VexorTest::QuietApiListener {
        void onGameDestructing(GameManagerAPI*, Game* g) override { ids.push_back(g->getId()); }
        std::vector<uint32_t> ids;
    } destructing;
    mApi->addListener(&destructing);
    game->addListener(&ending);
    mAdapter.calls.clear();
    removed(kLocalId);
    EXPECT_TRUE(ending.seen) << "the listeners hear of the local player while it is still whole";
    EXPECT_EQ(destructing.ids, std::vector<uint32_t>{kGameId});
    EXPECT_EQ(mApi->getGameById(kGameId), nullptr) << "then the API destroys the game";
    EXPECT_EQ(mAdapter.calls, Log{"peerDestroyGame 77"}) << "a member ends its peer network";
    mApi->removeListener(&destructing);
}

TEST_F(GameTest, PromotionFromTheQueueTakesTheSlotAndKeepsTheTeam) {
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0)});
    ASSERT_NE(game, nullptr);
    Recorder recorder;
    game->addListener(&recorder);
    joining(MakePlayer(9, QUEUED, 0, 0, 1));
    Player* queued = game->getPlayerById(9);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->getQueueIndex(), 0);
    EXPECT_EQ(game->getTeamSizeByIndex(1), 0) << "a queued player counts in no team";
    joining(MakePlayer(9, CONNECTING, 5, 1));
    EXPECT_EQ(game->getActivePlayerById(9), queued) << "the same object is promoted";
    EXPECT_EQ(game->getQueuedPlayerIndex(queued), 0xFFFF);
    EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), 1);
    EXPECT_EQ(game->getTeamSizeByIndex(1), 1);
    EXPECT_EQ(recorder.log, (Log{"joiningQueue 9", "queue", "fromQueue 9"}))
        << "a promotion is no new join: queue change, then joined from the queue";
    recorder.log.clear();
    joining(MakePlayer(9, CONNECTED, 6));
    EXPECT_EQ(queued->getSlotId(), 5) << "a repeat changes nothing";
    EXPECT_TRUE(recorder.log.empty()) << "and tells nobody";
    joining(MakePlayer(kLocalId, CONNECTED, 3));
    EXPECT_EQ(game->getLocalPlayer()->getSlotId(), 0) << "the local user's own join changes nothing";
    game->removeListener(&recorder);
}

TEST_F(GameTest, TheLocalPlayerLeavingTheQueueGetsANewSetUpAndItsNetwork) {
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, QUEUED, 0), MakePlayer(kHostId, CONNECTED, 1),
                                     MakePlayer(3, CONNECTED, 2)});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->getLocalPlayer()->isQueued());
    EXPECT_TRUE(mAdapter.calls.empty()) << "a queued client connects to nobody";
    Recorder recorder;
    game->addListener(&recorder);
    joining(MakePlayer(kLocalId, CONNECTING, 4));
    EXPECT_EQ(recorder.log, (Log{"queue", "fromQueue 1", "network"}))
        << "the set-up ends with the network's creation, before the listeners hear of the network";
    EXPECT_EQ(mAdapter.calls, (Log{"joinGame 77", "peerConnect 2", "peerConnect 3"}))
        << "then it connects to every active member";
    EXPECT_EQ(game->getGameSetupContext(), nullptr) << "the set-up is over";
    game->removeListener(&recorder);
}

TEST_F(GameTest, APlayerInAnOccupiedSlotReplacesTheEarlierOne) {
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0), MakePlayer(5, CONNECTED, 3, 0, 0)});
    ASSERT_NE(game, nullptr);
    joining(MakePlayer(6, CONNECTED, 3, 1));
    EXPECT_EQ(game->getPlayerById(5), nullptr) << "the earlier player is removed (and freed: LeakCheckedTest)";
    EXPECT_NE(game->getPlayerById(6), nullptr);
    EXPECT_EQ(game->getActivePlayerCount(), 2);
    EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PUBLIC), 1);
    EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), 1);
    EXPECT_EQ(game->getTeamSizeByIndex(0), 0);
}

TEST_F(GameTest, FaultRows) {
    // A player of another game, in a slot that this game occupies, is foreign.
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0), MakePlayer(kHostId, CONNECTED, 1)});
    FakeGame otherData = RosterGame();
    otherData.gameId = 78;
    Game* other = join(otherData, {MakePlayer(kLocalId, CONNECTED, 0), MakePlayer(50, CONNECTED, 1)});
    ASSERT_NE(game, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(game->containsPlayer(other->getPlayerById(50))) << "a slot holding another player does not contain it";
    EXPECT_TRUE(game->containsPlayer(game->getPlayerById(kHostId)));

    // Two teams of the unassigned id are both updated, and the id map is rebuilt.
    FakeGame shared = RosterGame();
    shared.gameId = 79;
    shared.teams = {{4, 0xFFFE, 0}, {4, 0xFFFE, 1}};
    Game* teams = join(shared, {MakePlayer(kLocalId, CONNECTED, 0, 0, 1, 0xFFFE)});
    ASSERT_NE(teams, nullptr);
    EXPECT_EQ(teams->getTeamSize(0xFFFE), 1) << "the id maps to the later team";
    notify(111, FakeGameManager::NotifyGameCapacityChangePayload(79, 8, 0, {{5, 0xFFFE}, {3, 0xFFFE}}));
    EXPECT_EQ(teams->getTeamCapacityByIndex(0), 5);
    EXPECT_EQ(teams->getTeamCapacityByIndex(1), 3) << "the second team of the same id is updated too";
    notify(111, FakeGameManager::NotifyGameCapacityChangePayload(79, 8, 0, {{4, 30}, {4, 31}}));
    EXPECT_EQ(teams->getTeamById(31), teams->getTeamByIndex(1)) << "the id map is rebuilt";
    EXPECT_EQ(teams->getTeamById(0xFFFE), nullptr) << "the old id is gone";
    EXPECT_EQ(teams->getTeamSize(31), 1);
}

TEST_F(GameTest, RefusedChangesLeaveCountsAndListsAlone) {
    FakeGame data = RosterGame();
    data.admins = {kLocalId};
    Game* game = join(data, {MakePlayer(kLocalId, CONNECTED, 0, 0, 0, 10), MakePlayer(3, CONNECTED, 2, 0, 7, 99)});
    ASSERT_NE(game, nullptr);
    // Player 3 sits on a team index the game does not have: its move is refused whole.
    notify(117, FakeGameManager::NotifyGamePlayerTeamChangePayload(kGameId, 3, 20, 1));
    EXPECT_EQ(game->getTeamSizeByIndex(1), 0) << "the new team is not counted when the old one is unknown";
    EXPECT_EQ(game->getPlayerById(3)->getTeamIndex(), 7);
    notify(117, FakeGameManager::NotifyGamePlayerTeamChangePayload(kGameId, kLocalId, 0, 5));
    EXPECT_EQ(game->getTeamSizeByIndex(0), 1) << "an unknown new team changes nothing";

    // Admin rights cannot pass to a player the game does not hold.
    notify(202, FakeGameManager::NotifyAdminListChangePayload(kGameId, 42, 2, kLocalId));
    EXPECT_EQ(game->getAdminList().size(), 1u) << "the updater keeps its rights";
    EXPECT_TRUE(game->isAdmin(kLocalId));
    notify(202, FakeGameManager::NotifyAdminListChangePayload(kGameId, 3, 2, 42));
    EXPECT_TRUE(game->isAdmin(kLocalId)) << "an updater who is no admin passes nothing on";
    notify(202, FakeGameManager::NotifyAdminListChangePayload(kGameId, 3, 2, kLocalId));
    EXPECT_FALSE(game->isAdmin(kLocalId));
    EXPECT_TRUE(game->isAdmin(3));
}

TEST_F(GameTest, OnlyTheHostOrAServerResetIntoTheGameKeepsThePersistedIdSecret) {
    Game* member = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0), MakePlayer(kHostId, CONNECTED, 1)});
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->getPersistedGameIdSecretSize(), 0u);
    mApi->destroyLocalGame(member, false, true);

    mApi->setLocalUserId(kHostId);
    Game* host = join(RosterGame(), {MakePlayer(kHostId, CONNECTED, 1)});
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isTopologyHost());
    EXPECT_EQ(host->getPersistedGameIdSecretSize(), 10u);
    mApi->destroyLocalGame(host, true, true);

    // A join by the server's own reset, its job still held.
    Vexor::JobScheduler& scheduler = useScheduler();
    makeApi(kLocalId);
    using Vexor::GameManager::JoinGameJob;
    JoinGameJob* job = Vexor::newJob<JoinGameJob>("JoinGameJob", JoinGameJob::TitleCb(), true);
    scheduler.scheduleJob(job, nullptr, 86400000);
    Game* reset = VexorTest::CreateTestGame(
        *mApi, RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0), MakePlayer(kHostId, CONNECTED, 1)},
        Vexor::GameManager::GameSetupContext::create(*mApi, *job));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->getPersistedGameIdSecretSize(), 10u) << "a server that joined by its own reset keeps it";
    scheduler.removeJob(job);
}

TEST_F(GameTest, WithoutAReservationEveryPlayerIsAnOverflowAllocation) {
    makeApi(kLocalId, 0);
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0)});
    ASSERT_NE(game, nullptr);
    for (uint32_t id = 10; id < 16; ++id)
        joining(MakePlayer(id, id % 2 ? QUEUED : CONNECTED, static_cast<uint8_t>(id - 8)));
    EXPECT_EQ(game->getPlayerCount(), 7);
    EXPECT_EQ(game->getPlayerByIndex(game->getActivePlayerCount())->getId(), 11u) << "an index past the active: queue";
    EXPECT_EQ(game->getPlayerByIndex(game->getPlayerCount()), nullptr);
    EXPECT_EQ(game->getQueuedPlayerIndex(game->getActivePlayerById(10)), 0xFFFF) << "an active player is not queued";
    EXPECT_EQ(game->getQueuedPlayerIndex(nullptr), 0xFFFF);
}

// Every allocation of a join, in turn, fails: the join is skipped or made
// whole, the roster's counts stay right, and nothing leaks.
TEST_F(GameTest, AFailedAllocationSkipsTheJoinAndKeepsTheRosterWhole) {
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0, 0, 0, 10), MakePlayer(kHostId, CONNECTED, 1)});
    ASSERT_NE(game, nullptr);
    FakeGamePlayer newcomer = MakePlayer(9, CONNECTED, 4, 1, 1, 20);
    newcomer.attributes = {{"rank", "3"}, {"skin", "red"}};
    newcomer.customData = "abc";
    const std::vector<uint8_t> payload = FakeGameManager::NotifyPlayerJoiningPayload(kGameId, newcomer);
    bool joinedWhole = false;
    int failedRounds = 0;
    for (int failAt = 0; failAt < 200 && !joinedWhole; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " fails");
        mAllocator.mFailAfter = mAllocator.mAllocs + failAt;
        notify(21, payload);
        mAllocator.mFailAfter = -1;
        Player* player = game->getPlayerById(9);
        joinedWhole = player && player->getPlayerAttributeMap().size() == 2 && player->getCustomData().getCount() == 3;
        failedRounds += joinedWhole ? 0 : 1;
        EXPECT_EQ(game->getActivePlayerCount(), player ? 3 : 2);
        EXPECT_EQ(game->getPlayerSlotCount(Vexor::GameManager::SLOT_PRIVATE), player ? 1 : 0);
        EXPECT_EQ(game->getTeamSizeByIndex(1), player ? 1 : 0);
        if (player)
            removed(9);
        EXPECT_EQ(game->getPlayerById(9), nullptr);
    }
    EXPECT_TRUE(joinedWhole) << "with memory enough the player joins whole";
    EXPECT_GT(failedRounds, 5) << "the join takes several allocations, each failed in turn";
}

// Each listener logs "<name>:<event>" and may act on the game from inside a call.
struct ActingListener : VexorTest::QuietGameListener {
    void onQueueChanged(Game* game) override {
        log->push_back(name + ":queue");
        if (action) {
            std::function<void(Game&)> once = action;
            action = nullptr;
            once(*game);
        }
    }
    std::string name;
    Log* log = nullptr;
    std::function<void(Game&)> action;
};

TEST_F(GameTest, ListenersMayChangeTheListenersDuringADispatch) {
    Vexor::GameManager::Game::PlayerIdList none(Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test ids");
    struct Case {
        const char* name;
        int listeners;
        // Sets up the acting listener's action; `extra` is a listener not yet added.
        std::function<void(std::vector<ActingListener>&, ActingListener& extra)> arrange;
        Log first;   // log of the first queue change
        Log second;  // log of the next one
    };
    const std::vector<Case> cases = {
        {"self-removal", 3,
         [](std::vector<ActingListener>& l, ActingListener&) {
             ActingListener* self = &l[1];
             l[1].action = [self](Game& game) { game.removeListener(self); };
         },
         {"0:queue", "1:queue", "2:queue"}, {"0:queue", "2:queue"}},
        {"addition during dispatch joins afterwards", 2,
         [](std::vector<ActingListener>& l, ActingListener& extra) {
             l[0].action = [&extra](Game& game) { game.addListener(&extra); };
         },
         {"0:queue", "1:queue"}, {"0:queue", "1:queue", "x:queue"}},
        {"remove and re-add during dispatch", 3,
         [](std::vector<ActingListener>& l, ActingListener&) {
             ActingListener* target = &l[2];
             l[0].action = [target](Game& game) {
                 game.removeListener(target);
                 game.addListener(target);
             };
         },
         {"0:queue", "1:queue"}, {"0:queue", "1:queue", "2:queue"}},
        {"nine listeners", 9, [](std::vector<ActingListener>&, ActingListener&) {},
         {"0:queue", "1:queue", "2:queue", "3:queue", "4:queue", "5:queue", "6:queue", "7:queue", "8:queue"},
         {"0:queue", "1:queue", "2:queue", "3:queue", "4:queue", "5:queue", "6:queue", "7:queue", "8:queue"}},
        {"nested dispatch", 2,
         [&none](std::vector<ActingListener>& l, ActingListener&) {
             l[0].action = [&none](Game& game) { game.onNotifyQueueChanged(none); };
         },
         {"0:queue", "0:queue", "1:queue", "1:queue"}, {"0:queue", "1:queue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0)});
        ASSERT_NE(game, nullptr);
        Log log;
        std::vector<ActingListener> listeners(static_cast<size_t>(c.listeners));
        for (size_t i = 0; i < listeners.size(); ++i) {
            listeners[i].name = std::to_string(i);
            listeners[i].log = &log;
            game->addListener(&listeners[i]);
        }
        game->addListener(&listeners[0]);  // a second add of the same listener holds it once
        ActingListener extra;
        extra.name = "x";
        extra.log = &log;
        c.arrange(listeners, extra);
        notify(41, FakeGameManager::NotifyQueueChangedPayload(kGameId, {}));
        EXPECT_EQ(log, c.first);
        log.clear();
        notify(41, FakeGameManager::NotifyQueueChangedPayload(kGameId, {}));
        EXPECT_EQ(log, c.second);
        mApi->destroyLocalGame(game, false, true);
    }
}

TEST_F(GameTest, MigrationToSomeoneWhoIsNoActivePlayerIsIgnored) {
    Game* game = join(RosterGame(), {MakePlayer(kLocalId, CONNECTED, 0), MakePlayer(kHostId, CONNECTED, 1),
                                     MakePlayer(8, QUEUED, 0)});
    ASSERT_NE(game, nullptr);
    const uint32_t hostBefore = game->getHostId();
    const Player* hostPlayerBefore = game->getHostPlayer();
    for (uint32_t newHost : {99u, 8u}) {
        SCOPED_TRACE(newHost);
        notify(70, FakeGameManager::NotifyHostMigrationStartPayload(kGameId, newHost, 4, 2));
        EXPECT_FALSE(game->isMigrating()) << "no migration to a stranger or a queued player";
        EXPECT_FALSE(game->isMigratingPlatformHost());
        EXPECT_EQ(game->getHostId(), hostBefore) << "the host stays";
        EXPECT_EQ(game->getHostPlayer(), hostPlayerBefore);
    }
    notify(70, FakeGameManager::NotifyHostMigrationStartPayload(kGameId, kLocalId, 0, 2));
    EXPECT_TRUE(game->isMigrating());
    EXPECT_TRUE(game->isTopologyHost());
    EXPECT_TRUE(game->isMigratingPlatformHost());
    EXPECT_TRUE(game->isPlatformHost());
    notify(60, FakeGameManager::NotifyHostMigrationFinishedPayload(kGameId));
    EXPECT_FALSE(game->isMigrating());
    EXPECT_FALSE(game->isMigratingPlatformHost());
}

TEST_F(GameTest, LookupsByIndexNameAndTeam) {
    FakeGame data = RosterGame();
    data.hostAddresses = {{"host.example", 3659}};
    Game* game = join(data, {MakePlayer(kLocalId, CONNECTED, 4), MakePlayer(kHostId, CONNECTED, 1),
                             MakePlayer(8, QUEUED, 0)});
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getActivePlayerByIndex(0)->getId(), kHostId) << "active players by slot";
    EXPECT_EQ(game->getMeshEndpointByIndex(1), game->getLocalPlayer());
    EXPECT_EQ(game->getMeshEndpointCount(), 2);
    EXPECT_EQ(game->getMeshEndpointById(8), nullptr) << "a queued player is no endpoint";
    EXPECT_EQ(game->getHostMeshEndpoint(), game->getHostPlayer());
    uint16_t publicSlots = 0;
    uint16_t privateSlots = 0;
    EXPECT_EQ(game->getMeshEndpointCapacity(publicSlots, privateSlots), 8u);
    EXPECT_EQ(publicSlots, 6);
    EXPECT_EQ(privateSlots, 2);
    EXPECT_EQ(game->getTeamById(0xFFFF), nullptr);
    EXPECT_EQ(game->getTeamIdByIndex(uint16_t(2)), 0xFFFF);
    EXPECT_EQ(game->getPlayerByName("player1"), nullptr) << "without a user manager no user is cached";
    ASSERT_NE(game->getNetworkAddress(), nullptr);
    EXPECT_EQ(game->getVexorObjectId(), Vexor::getVexorObjectId(Game::OBJECT_TYPE, kGameId));
    EXPECT_EQ(mApi->getUserGroupById(game->getVexorObjectId()), static_cast<Vexor::UserGroup*>(game));
}

}  // namespace
